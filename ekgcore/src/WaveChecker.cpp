#include "ekgcore/WaveChecker.h"

#include "ekgcore/WaveAdder.h"

namespace EKGCore {

namespace {
double draw(EKGData::RhythmProperties& props) {
    return props.IseedProp().RandomValue();
}
} // namespace

void WaveChecker::CheckWaves(double delta, EKGData::RhythmProperties& props, EKGTimingGlobalStruct& timing) {
    CheckP(delta, props, timing);
    CheckQRS(delta, props, timing);
    CheckT(delta, props, timing);
    CheckPR(delta, props, timing);
}

void WaveChecker::StartP(EKGData::RhythmProperties& props, EKGTimingGlobalStruct& timing) {
    const double k = timing.PSinceConductionLoss;
    const double a = draw(props);
    const double b = draw(props);
    const double aVariation = props.AVariationProp().Value();
    const double pr = props.PrProp().Value();
    timing.ExtraPR = k * props.PrChangeProp().Value() / props.CConductionProp().Value() + a * aVariation * pr * 0.5 -
                     b * aVariation * pr * 0.5;
    timing.PSinceConductionLoss += 1;
    timing.PSinceConduction += 1;
    if (props.VRatioProp().Value() == 1) timing.NeedPR = true;
    timing.TimeSinceT = -1000000;
    if (timing.CreatedQRS) timing.TimeSinceP = -timing.ExtraPR;
    timing.CreatedQRS = false;
}

void WaveChecker::CheckP(double delta, EKGData::RhythmProperties& props, EKGTimingGlobalStruct& timing) {
    timing.TimeSinceT += delta;
    // Ectopic atrial beats only once the last T wave has had its full length.
    if (timing.TimeSinceT > props.TProp().Value()) {
        if (draw(props) < props.PJCChanceProp().Value() * delta / timing.RR()) {
            timing.TimeSinceP = 0;
            StartP(props, timing);
            WaveAdder::AddPJC(props, timing);
        }
        if (draw(props) < props.PACChanceProp().Value() * delta / timing.RR()) {
            timing.TimeSinceP = 0;
            StartP(props, timing);
            WaveAdder::AddPAC(props, timing);
        }
    }
    if (props.CConductionProp().Value() == 1 || timing.PSinceConduction > 1) timing.PSinceConductionLoss = 0;

    const bool due =
        (timing.TimeSinceT > timing.TpTime && props.VRatioProp().Value() == 1) || timing.TimeSinceP > timing.RR();
    if (!due) return;

    if (draw(props) > props.PSuccessProp().Value()) {
        if (draw(props) > props.PaSuccessProp().Value()) {
            WaveAdder::AddAPacer(props, timing);
            timing.TimeSinceP = 0;
            WaveAdder::AddP(props, timing);
            StartP(props, timing);
            return;
        }
    }
    // Failed P: no wave; the next attempt waits, scaled by the seed's number.
    const double x = props.QrsProp().Value() - timing.RR() + props.TProp().Value() + props.PrProp().Value();
    timing.TimeSinceT = props.IseedProp().Value() * props.PRRVariationProp().Value() * x - x;
}

void WaveChecker::CheckQRS(double delta, EKGData::RhythmProperties& props, EKGTimingGlobalStruct& timing) {
    const double t = timing.TimeSinceT;
    timing.TimeSinceP += delta;
    timing.TimeSincePVC += delta;

    if (t > props.TProp().Value()) {
        const double r = draw(props);
        const double ratio = props.PVCRatioProp().Value();
        const bool fire = r < props.PVCChanceProp().Value() * delta / timing.RR() ||
                          (ratio > 0 && timing.TimeSincePVC > ratio * timing.RR());
        if (fire) {
            timing.TimeSinceQRS = 0;
            timing.TimeSinceP = -1000000;
            timing.PSinceConduction = 0;
            timing.NeedST = true;
            timing.CreatedQRS = true;
            timing.NeedT = true;
            WaveAdder::AddPVC(props, timing);
            timing.TimeSincePVC = 0;
            timing.TimeSinceT = -1000000;
        }
    }

    const double vRatio = props.VRatioProp().Value();
    if (vRatio != 1) {
        if (timing.TimeSinceQRS > timing.RR() / vRatio) {
            WaveAdder::AddQRS(props, timing);
            timing.PSinceConduction = 0;
            timing.TimeSinceQRS = 0;
            timing.NeedST = true;
            timing.CreatedQRS = true;
            timing.NeedT = true;
        }
        return;
    }

    if (timing.TimeSinceP > props.PrProp().Value() + timing.ExtraPR) {
        const double cConduction = props.CConductionProp().Value();
        const double loss = cConduction < 0.5 ? timing.PSinceConduction : timing.PSinceConductionLoss;
        const bool allowed = !(loss > 1 / (1 - cConduction));
        const double r = draw(props);
        if (allowed && r > props.RConductionProp().Value()) {
            timing.TimeSinceQRS = 0;
            timing.TimeSinceP = -100000;
            timing.PSinceConduction = 0;
            timing.NeedST = true;
            timing.CreatedQRS = true;
            timing.NeedT = true;
            WaveAdder::AddQRS(props, timing);
        } else {
            timing.PSinceConductionLoss = 0;
            timing.TimeSinceT = 0;
            timing.TimeSinceP = -100000;
        }
    }
}

void WaveChecker::CheckT(double delta, EKGData::RhythmProperties& props, EKGTimingGlobalStruct& timing) {
    timing.TimeSinceQRS += delta;
    CheckST(delta, props, timing);
    if ((timing.TimeSinceQRS > props.StProp().Value() || timing.TimeSinceT > timing.RR()) && timing.NeedT) {
        WaveAdder::AddT(props, timing);
        timing.TimeSinceT = 0;
        timing.NeedT = false;
    }
}

void WaveChecker::CheckST(double /*delta*/, EKGData::RhythmProperties& props, EKGTimingGlobalStruct& timing) {
    if (timing.TimeSinceQRS > props.QrsProp().Value() && timing.NeedST) {
        WaveAdder::AddST(props, timing);
        timing.NeedST = false;
    }
}

void WaveChecker::CheckPR(double /*delta*/, EKGData::RhythmProperties& props, EKGTimingGlobalStruct& timing) {
    if (timing.TimeSinceP > 0 && timing.NeedPR) {
        WaveAdder::AddPR(props, timing);
        timing.NeedPR = false;
    }
}

} // namespace EKGCore
