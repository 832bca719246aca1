/*
 * Advances the rhythm's clocks by one step and starts a wave when its clock passes its limit,
 * leaving the building to WaveAdder. In the usual cycle a P is due a drawn wait after the T, the
 * QRS follows the PR interval, and ST and T are timed from the QRS; VRatio other than 1 or the
 * atrial clock frees the QRS or the P from that chain. Large negative clock values keep an event
 * from firing until another re-arms it, and the Need flags stop a part from being added twice.
 */
#include "ekgcore/WaveChecker.h"

#include "ekgcore/WaveAdder.h"

#include <cmath>

namespace EKGCore {

namespace {
double draw(EKGData::RhythmProperties& props) {
    return props.IseedProp().RandomValue();
}
} // namespace

// The order matters: each clock is advanced in one of the steps, and a later step sees what an
// earlier one started, so a P begun in CheckP already gets this delta in CheckQRS.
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
    // Decay 0.5 and a count of 3 give 1 + 0.5 + 0.25 = 1.75 steps; a decay of 1 needs its own case
    // because the formula would divide 0 by 0.
    const double decay = props.PrChangeDecayProp().Value();
    // With a decay below 1 each widening step is that fraction of the one before.
    const double steps = decay == 1 ? k : (1 - std::pow(decay, k)) / (1 - decay);
    timing.ExtraPR = steps * props.PrChangeProp().Value() / props.CConductionProp().Value() +
                     a * aVariation * pr * 0.5 - b * aVariation * pr * 0.5;
    timing.PBlocked = timing.TimeSinceVentricle < props.AVRefractoryProp().Value();
    timing.PSinceConductionLoss += 1;
    timing.PSinceConduction += 1;
    if (props.VRatioProp().Value() == 1) timing.NeedPR = true;
    // Holds off the T-to-P wait until the next T wave or dropped P sets this clock back to 0.
    timing.TimeSinceT = -1000000;
    if (timing.CreatedQRS) timing.TimeSinceP = -timing.ExtraPR;
    timing.CreatedQRS = false;
}

// Swings by RR times RespDepth either way: RR 1000 and depth 0.05 add 50 ms a quarter into the
// cycle.
double WaveChecker::Breathing(const EKGData::RhythmProperties& props, const EKGTimingGlobalStruct& timing) {
    const double cycle = props.RespCycleProp().Value();
    if (!(cycle > 0)) return 0;
    return timing.RR() * props.RespDepthProp().Value() * std::sin(2 * 3.141592653589793 * timing.TotalTime / cycle);
}

void WaveChecker::CheckP(double delta, EKGData::RhythmProperties& props, EKGTimingGlobalStruct& timing) {
    timing.TimeSinceT += delta;
    timing.TimeSinceSinusP += delta;
    timing.TimeSinceVentricle += delta;
    // Ectopic atrial beats only once the last T wave has had its full length.
    if (timing.TimeSinceT > props.TProp().Value()) {
        // Scaling by delta / RR spreads the chance over a beat, whatever the step size: 0.1 with a
        // delta of 4 and an RR of 800 is 0.0005 per call.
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

    const bool atrialClock = props.AtrialClockProp().Value() >= 0.5;
    const bool due = atrialClock ? timing.TimeSinceSinusP > timing.SinusPP
                                 : (timing.TimeSinceT > timing.TpTime && props.VRatioProp().Value() == 1) ||
                                       timing.TimeSinceP > timing.RR();
    if (!due) return;
    if (atrialClock) {
        // The sinus node keeps its own time, whether or not this P comes to be.
        timing.TimeSinceSinusP = 0;
        const double rr = timing.RR();
        timing.SinusPP = rr * (1 - props.IrregularityProp().Value() * (0.5 - draw(props))) + Breathing(props, timing);
    }

    // Both draws must exceed their thresholds, so higher values give fewer P waves.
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
    // RR 800, Qrs 90, T 160 and PR 150 make x -400: a factor of 0 puts the clock at 400, a factor
    // of 1 at 0, which means a longer wait.
    timing.TimeSinceT = props.IseedProp().Value() * props.PRRVariationProp().Value() * x - x;
}

void WaveChecker::CheckQRS(double delta, EKGData::RhythmProperties& props, EKGTimingGlobalStruct& timing) {
    const double t = timing.TimeSinceT;
    timing.TimeSinceP += delta;
    timing.TimeSincePVC += delta;

    // TimeSinceQRS is zeroed before AddPVC, which shifts it by the extra width. The large negative
    // TimeSinceP keeps a P under way from conducting, and zeroing TimeSinceVentricle makes the AV
    // refractory period count from this beat.
    auto firePVC = [&] {
        timing.TimeSinceQRS = 0;
        timing.TimeSinceP = -1000000;
        timing.PSinceConduction = 0;
        timing.NeedST = true;
        timing.CreatedQRS = true;
        timing.NeedT = true;
        WaveAdder::AddPVC(props, timing);
        timing.TimeSinceVentricle = 0;
        timing.TimeSincePVC = 0;
        timing.TimeSinceT = -1000000;
    };
    // Inside a run (PVCRunLength), the next complex follows the last one a PVCRunCycle later.
    if (timing.PVCRunLeft > 0 && timing.TimeSincePVC > props.PVCRunCycleProp().Value()) {
        --timing.PVCRunLeft;
        firePVC();
    }

    const double early = props.PVCEarlyProp().Value();
    if (t > (early != 0 ? props.TProp().Value() - early : props.TProp().Value())) {
        const double r = draw(props);
        const double ratio = props.PVCRatioProp().Value();
        const bool fire = r < props.PVCChanceProp().Value() * delta / timing.RR() ||
                          (ratio > 0 && timing.TimeSincePVC > ratio * timing.RR());
        if (fire) {
            firePVC();
            // A run of PVCRunLength complexes when that is 2 (a couplet), else of 3 to
            // PVCRunLength; this one is the first.
            const double longest = std::floor(props.PVCRunLengthProp().Value());
            if (longest >= 2) {
                const double length = longest == 2 ? 2 : 3 + std::floor(draw(props) * (longest - 2));
                timing.PVCRunLeft = length - 1;
            }
        }
    }

    const double vRatio = props.VRatioProp().Value();
    if (vRatio != 1) {
        // An RR of 200 with VRatio 0.25 gives a QRS every 800 ms, whatever the P waves do.
        if (timing.TimeSinceQRS > timing.RR() / vRatio) {
            WaveAdder::AddQRS(props, timing);
            timing.TimeSinceVentricle = 0;
            timing.PSinceConduction = 0;
            // Zeroed after AddQRS, so neither its width correction nor its capture-failure value
            // disturbs this clock.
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
        // CConduction 0.75 lets counts up to 4 through and drops at 5; at 1 the quotient is
        // infinite and no count is too high.
        const bool allowed = !(loss > 1 / (1 - cConduction));
        const double r = draw(props);
        if (allowed && r > props.RConductionProp().Value() && !timing.PBlocked) {
            // The clocks are reset before AddQRS because it shifts TimeSinceQRS by the width and,
            // on capture failure, replaces both.
            timing.TimeSinceQRS = 0;
            timing.TimeSinceP = -100000;
            timing.PSinceConduction = 0;
            timing.NeedST = true;
            timing.CreatedQRS = true;
            timing.NeedT = true;
            WaveAdder::AddQRS(props, timing);
            timing.TimeSinceVentricle = 0;
        } else {
            timing.PSinceConductionLoss = 0;
            // On the atrial clock a dropped P also restarts the run count, so the PR
            // widens from the first beat after the pause.
            if (props.AtrialClockProp().Value() >= 0.5) timing.PSinceConduction = 0;
            // No T follows a dropped P, so the T-to-P wait is started from here.
            timing.TimeSinceT = 0;
            timing.TimeSinceP = -100000;
        }
    }
}

// CheckST runs first so that the ST is added ahead of the T. TimeSinceT is zeroed once AddT has
// drawn the wait it will be measured against.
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
    // After a widened PR TimeSinceP can start below 0, which holds the PR elevation back.
    if (timing.TimeSinceP > 0 && timing.NeedPR) {
        WaveAdder::AddPR(props, timing);
        timing.NeedPR = false;
    }
}

} // namespace EKGCore
