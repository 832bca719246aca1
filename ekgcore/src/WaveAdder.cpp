/*
 * Builds the parts of the trace from the rhythm's properties and appends them to the lists in the
 * timing struct, with ST and PR elevations kept apart from the waves. The checker decides when a
 * part is due; the code here also corrects the timing clocks where a part's drawn width or a
 * capture failure shifts what follows. Random spread comes from the seed property's single
 * sequence, so adding, dropping or reordering a draw changes the later values of a rhythm.
 */
#include "ekgcore/WaveAdder.h"

#include <cmath>
#include <memory>

#include "ekgcore/WaveChecker.h"
#include "ekgcore/WaveParts/Elevation.h"
#include "ekgcore/WaveParts/PDivet.h"
#include "ekgcore/WaveParts/PWave.h"
#include "ekgcore/WaveParts/PacerSpike.h"
#include "ekgcore/WaveParts/QRS.h"
#include "ekgcore/WaveParts/QrsLobe.h"
#include "ekgcore/WaveParts/TWave.h"

namespace EKGCore {

using namespace WaveParts;

namespace {

double draw(EKGData::RhythmProperties& props) {
    return props.IseedProp().RandomValue();
}

// The values of one varied P wave: sinus or premature atrial.
struct PShape {
    double length, variation, height, axis, axis2, roundness, power, power2, roundShift;
    double flip = 0; // chance that the wave's polarity is the opposite of the last one's
};

// Spreads length and direction by differences of two draws, scaled by the variation: length 100,
// variation 0.1, a 0.8 and b 0.3 give 105. One shift goes to both axes, so the wave turns as a
// whole. PInverted lives in the timing struct and so carries over from one P to the next.
void addVariedP(const PShape& s, EKGData::RhythmProperties& props, EKGTimingGlobalStruct& timing) {
    // Separate declarators are evaluated left to right, which fixes the order of the draws; as
    // arguments of one function call they would have no set order.
    const double a = draw(props), b = draw(props), c = draw(props), d = draw(props), e = draw(props);
    const double duration = s.length + s.variation * (a - b) * s.length;
    double shift = c * 90 * s.variation - d * 90 * s.variation;
    // Drawn only when asked for, so that rhythms without it keep their sequence of draws.
    if (s.flip > 0 && draw(props) < s.flip) timing.PInverted = !timing.PInverted;
    // The flip test is repeated so that a shape without flipping, such as a PAC's, ignores a
    // polarity left inverted by an earlier P.
    if (s.flip > 0 && timing.PInverted) shift += 180;
    const double height = s.height + e * s.variation * s.height;
    timing.Waves.push_back(std::make_unique<PWave>(duration, s.axis + shift, s.axis2 + shift, height, s.roundness,
                                                   s.power, s.power2, s.roundShift, props.V1UpProp().Value(),
                                                   props.V1DownProp().Value()));
}

// The shape values of one ventricular complex before its random spread.
struct ComplexShape {
    double width, variation;
    double rTime, sTime, rRoundness, sRoundness;
    double qAxis, rAxis, sAxis, qAxis2, rAxis2, sAxis2;
    double rH, sH, qH;
    double qRoundness, qPower, rPower, sPower;
};

// Draws the 14 values of a complex's spread, in their fixed order, and builds
// it. Heights follow the slow swing of TVariation.
std::unique_ptr<QRS> makeComplex(const ComplexShape& s, EKGData::RhythmProperties& props,
                                 const EKGTimingGlobalStruct& timing) {
    double r[15];
    // All 14 are drawn even when the variation is 0, so the variation does not alter how far the
    // sequence advances.
    for (int i = 1; i <= 14; ++i) r[i] = draw(props);
    const double v = s.variation;
    const double rTime = (r[1] - r[2]) * 0.5 * v + s.rTime;
    const double sTime = (r[3] - r[4]) * 0.5 * v + s.sTime;
    const double rRoundness = (r[5] - r[6]) * 0.5 * v + s.rRoundness;
    const double sRoundness = (r[7] - r[8]) * 0.5 * v + s.sRoundness;
    const double rShift = r[9] * 90 * v - r[10] * 90 * v;
    const double sShift = r[11] * 90 * v - r[12] * 90 * v;
    const double duration = s.width + v * (r[13] - r[14]) * s.width;
    // The Q axis gets no shift; R and S each turn by their own amount, the same in both sets of
    // axes.
    const std::array<double, 3> axes{s.qAxis, s.rAxis + rShift, s.sAxis + sShift};
    const std::array<double, 3> axes2{s.qAxis2, s.rAxis2 + rShift, s.sAxis2 + sShift};
    // Swings between plus and minus twice TVariation: at 0.1 the three heights run from 0.8 to 1.2
    // times their set values.
    const double w = 2 * std::sin(timing.TotalTime / props.TFrequencyProp().Value()) * props.TVariationProp().Value();
    return std::make_unique<QRS>(duration, axes, axes2, s.rH + w * s.rH, s.sH + w * s.sH, s.qH + w * s.qH, rTime, sTime,
                                 s.qRoundness, s.qPower, rRoundness, s.rPower, sRoundness, s.sPower);
}

} // namespace

void WaveAdder::AddP(EKGData::RhythmProperties& props, EKGTimingGlobalStruct& timing) {
    addVariedP({props.PProp().Value(), props.AVariationProp().Value(), props.PHProp().Value(),
                props.PAxisProp().Value(), props.PAxis2Prop().Value(), props.PRoundnessProp().Value(),
                props.PPowerProp().Value(), props.PPower2Prop().Value(), props.PRoundShiftProp().Value(),
                props.PFlipProp().Value()},
               props, timing);
    // Divets run beside the P wave on their own clocks; they are not summed.
    timing.Dips.push_back(
        std::make_unique<PDivet>(props.PProp().Value(), props.IIDipProp().Value(), props.IILengthProp().Value()));
}

// Passes no flip value, so it stays 0: a PAC neither draws for polarity nor changes PInverted.
void WaveAdder::AddPAC(EKGData::RhythmProperties& props, EKGTimingGlobalStruct& timing) {
    addVariedP({props.PACpProp().Value(), props.PACVariationProp().Value(), props.PACpHProp().Value(),
                props.PACpAxisProp().Value(), props.PACpAxis2Prop().Value(), props.PACpRoundnessProp().Value(),
                props.PACpPowerProp().Value(), props.PACpPower2Prop().Value(), props.PACpRoundShiftProp().Value()},
               props, timing);
}

// Makes no draws; the P has two thirds of the normal length (90 gives 60). It must run after
// StartP, which can overwrite TimeSinceP and would wipe out the head start added here, 100 ms for
// a PR of 140.
void WaveAdder::AddPJC(EKGData::RhythmProperties& props, EKGTimingGlobalStruct& timing) {
    timing.Waves.push_back(std::make_unique<PWave>(
        props.PProp().Value() / 1.5, props.PJCAxisProp().Value(), props.PJCAxis2Prop().Value(), props.PHProp().Value(),
        props.PRoundnessProp().Value(), props.PPowerProp().Value(), props.PPower2Prop().Value(),
        props.PRoundShiftProp().Value(), props.V1UpProp().Value(), props.V1DownProp().Value()));
    // A junctional impulse reaches the ventricles sooner.
    timing.TimeSinceP += props.PrProp().Value() / 1.4;
}

void WaveAdder::AddAPacer(EKGData::RhythmProperties& props, EKGTimingGlobalStruct& timing) {
    // A spike of amplitude 0 is still added as a wave; it is only left out of the count.
    if (props.ApAmpProp().Value() != 0) ++timing.PacerSpikeCount;
    timing.Waves.push_back(
        std::make_unique<PacerSpike>(props.ApAmpProp().Value(), props.PAxisProp().Value(), props.PAxis2Prop().Value()));
}

void WaveAdder::AddQRS(EKGData::RhythmProperties& props, EKGTimingGlobalStruct& timing) {
    // PvSuccess is a threshold the draw has to exceed, so a higher value means fewer captured
    // complexes.
    if (draw(props) > props.PvSuccessProp().Value()) {
        const double qrs = props.QrsProp().Value();
        // QrsTwist turns every axis of the complex with run time (torsades).
        const double twistRate = props.QrsTwistProp().Value();
        // TotalTime is in ms, so the rate is in degrees per second: 50 at 8000 ms is 400, which
        // wraps to 40.
        const double twist = twistRate != 0 ? std::fmod(twistRate * timing.TotalTime / 1000, 360.0) : 0.0;
        auto turn = [twist](double axis) { return twist != 0 ? axis + twist : axis; };
        auto complex = makeComplex(
            {qrs, props.VVariationProp().Value(), props.RTimeProp().Value(), props.STimeProp().Value(),
             props.RRoundnessProp().Value(), props.SRoundnessProp().Value(), turn(props.QAxisProp().Value()),
             turn(props.RAxisProp().Value()), turn(props.SAxisProp().Value()), turn(props.QAxis2Prop().Value()),
             turn(props.RAxis2Prop().Value()), turn(props.SAxis2Prop().Value()), props.RHProp().Value(),
             props.SHProp().Value(), props.QHProp().Value(), props.QRoundnessProp().Value(), props.QPowerProp().Value(),
             props.RPowerProp().Value(), props.SPowerProp().Value()},
            props, timing);
        // ST and T are timed from the end of the complex: a complex wider than
        // Qrs holds them off by the difference, a narrower one brings them in.
        timing.TimeSinceQRS -= complex->duration - qrs;
        timing.Waves.push_back(std::move(complex));
        if (props.QrsLobeHProp().Value() > 0)
            timing.Waves.push_back(
                std::make_unique<QrsLobe>(props.QrsLobeDelayProp().Value(), props.QrsLobeWidthProp().Value(),
                                          turn(props.QrsLobeAxisProp().Value()), turn(props.QrsLobeAxis2Prop().Value()),
                                          props.QrsLobeHProp().Value()));
    } else {
        // Capture failure: no complex; conduction is tried again an RR later.
        timing.TimeSinceQRS = -100000;
        // Overrides the -100000 that CheckQRS has just set when the P drives conduction: with PR
        // 160 and RR 1000 the clock restarts at -840 and reaches the PR again after 1000 ms.
        timing.TimeSinceP = props.PrProp().Value() - timing.RR();
    }
    // Stands outside the branch, so the spike is added after a capture failure as well.
    if (props.VpAmpProp().Value() != 0) ++timing.PacerSpikeCount;
    timing.Waves.push_back(
        std::make_unique<PacerSpike>(props.VpAmpProp().Value(), props.RAxisProp().Value(), props.RAxis2Prop().Value()));
}

// Has no capture test and ignores the twist. The caller must set TimeSinceQRS to 0 first: with a
// complex of 160 and Qrs 90 it ends at -70, so the ST, due once the clock passes 90, starts 160 ms
// after the complex began.
void WaveAdder::AddPVC(EKGData::RhythmProperties& props, EKGTimingGlobalStruct& timing) {
    auto complex =
        makeComplex({props.PVCProp().Value(), props.PVCVariationProp().Value(), props.PVCrTimeProp().Value(),
                     props.PVCsTimeProp().Value(), props.PVCrRoundnessProp().Value(), props.PVCsRoundnessProp().Value(),
                     props.PVCqAxisProp().Value(), props.PVCrAxisProp().Value(), props.PVCsAxisProp().Value(),
                     props.PVCqAxis2Prop().Value(), props.PVCrAxis2Prop().Value(), props.PVCsAxis2Prop().Value(),
                     props.PVCrHProp().Value(), props.PVCsHProp().Value(), props.PVCqHProp().Value(),
                     props.PVCqRoundnessProp().Value(), props.PVCqPowerProp().Value(), props.PVCrPowerProp().Value(),
                     props.PVCsPowerProp().Value()},
                    props, timing);
    // ST and T are timed from the end of the wide complex: the ST starts when
    // the complex ends and the T follows after the usual ST distance.
    timing.TimeSinceQRS -= complex->duration - props.QrsProp().Value();
    timing.Waves.push_back(std::move(complex));
    // Makes the next AddT use the PVC's T values.
    timing.PVCT = true;
}

// Spans from the end of the complex to the end of the T: St 120, Qrs 90 and T 160 give 190.
void WaveAdder::AddST(EKGData::RhythmProperties& props, EKGTimingGlobalStruct& timing) {
    timing.Sts.push_back(
        std::make_unique<Elevation>(props.StProp().Value() - props.QrsProp().Value() + props.TProp().Value(),
                                    props.TAxisProp().Value(), props.TAxis2Prop().Value()));
}

// Runs a fifth of Qrs past the PR interval, into the complex: 160 and 90 give 178.
void WaveAdder::AddPR(EKGData::RhythmProperties& props, EKGTimingGlobalStruct& timing) {
    timing.Prs.push_back(std::make_unique<Elevation>(props.PrProp().Value() + props.QrsProp().Value() * 0.2,
                                                     props.PAxisProp().Value(), props.PAxis2Prop().Value()));
}

// At a rate of 0 no T wave is added and PVCT is left as it is, but the wait until the next P is
// still drawn.
void WaveAdder::AddT(EKGData::RhythmProperties& props, EKGTimingGlobalStruct& timing) {
    if (props.RateProp().Value() > 0) {
        if (timing.PVCT) {
            timing.Waves.push_back(std::make_unique<TWave>(
                props.TPVCProp().Value(), props.PVCtAxisProp().Value(), props.PVCtAxis2Prop().Value(),
                props.PVCtHProp().Value(), props.PVCtRoundnessProp().Value(), props.PVCtPowerProp().Value(),
                props.PVCtPower2Prop().Value(), props.PVCtRoundShiftProp().Value()));
        } else {
            timing.Waves.push_back(std::make_unique<TWave>(
                props.TProp().Value(), props.TAxisProp().Value(), props.TAxis2Prop().Value(), props.THProp().Value(),
                props.TRoundnessProp().Value(), props.TPowerProp().Value(), props.TPower2Prop().Value(),
                props.TRoundShiftProp().Value()));
        }
        timing.PVCT = false;
    }
    const double r = draw(props);
    const double tp = timing.Tp();
    // A Tp of 400 with irregularity 0.2 gives 360 for a draw of 0, 400 for 0.5 and close to 440
    // near 1.
    timing.TpTime = tp - (tp * 0.5 - tp * r) * props.IrregularityProp().Value();
    if (props.RespCycleProp().Value() > 0) timing.TpTime += WaveChecker::Breathing(props, timing);
}

} // namespace EKGCore
