#pragma once

#include <array>

#include "ekgcore/WaveParts/WavePart.h"

namespace EKGCore::WaveParts {

// A QRS complex in three phases (Q, R, S), each with its own directions. Every
// phase's magnitude is positive; the axis factor decides up or down.
class QRS final : public WavePart {
public:
    // axisArray / axisArray2: limb and precordial directions of Q, R, S. The
    // base directions are set to R's (unused: QRS has its own GetAxisMod).
    QRS(double duration, std::array<double, 3> axisArray, std::array<double, 3> axisArray2, double rHeight,
        double sHeight, double qHeight, double rTime, double sTime, double qRoundness, double qPower, double rRoundness,
        double rPower, double sRoundness, double sPower)
    noexcept;

    double CalcOffset(double, double) const override { return Shape(); }

    double Shape() const noexcept override {
        const double t = currentTime;
        const double d = duration;
        const double a = d * qTime;
        if (t < a) {
            if (t < qSlopeTime) return qSign * std::pow(t * qSlopeConstant, qPower);
            return qHeight - qRoundHeight + qRoundHeight * std::sin((t - qSlopeTime) * 1.07 / qRoundTime);
        }
        if (t < d * (qTime + rTime)) {
            if (t < a + rSlopeTime) return rSign * std::pow((t - a) * rSlopeConstant, rPower);
            // No crest (roundness 0): the phase's two bounds can still differ by
            // rounding, and a clock that lands between them would read 0 / 0 in
            // the sine; it gets the value where the slope ends.
            if (rRoundTime == 0.0) return rHeight - rRoundHeight;
            return rHeight - rRoundHeight + rRoundHeight * std::sin((t - rSlopeTime - a) * 1.07 / rRoundTime);
        }
        const double u = t - d * (qTime + rTime);
        // The crest divides by the stored sTime, even where it was limited.
        if (u < sRoundTime) return sHeight * std::sin((d - t) * 1.07 / (d * sTime));
        return sSign * std::pow((d - t) * sSlopeConstant, sPower);
    }

    // 0 Q, 1 R, 2 S, by the same bounds as Shape().
    int CurrentPhase() const noexcept override {
        const double t = currentTime;
        if (t < duration * qTime) return 0;
        if (t < duration * (qTime + rTime)) return 1;
        return 2;
    }
    // Q projects in the limb plane only, so chest leads show no Q.
    double PhaseAxisMod(int phase, double limbPercent, double leadAxis, double leadPrecordial) const noexcept override {
        if (phase == 0) return limbPercent * std::cos(std::fabs(leadAxis - axisArray[0]) * 3.141592653589793 / 180.0);
        const auto i = static_cast<std::size_t>(phase == 1 ? 1 : 2);
        return AxisModFor(limbPercent, leadAxis, leadPrecordial, axisArray[i], axisArray2[i]);
    }

    double rHeight, sHeight, qHeight, rTime, sTime, qRoundness, qPower, rRoundness, rPower, sRoundness, sPower;
    std::array<double, 3> axisArray;
    std::array<double, 3> axisArray2;
    double qTime, qRoundTime, qSlopeTime, qRoundHeight, qSlopeConstant;
    double rRoundTime, rSlopeTime, rRoundHeight, rSlopeConstant;
    double sRoundTime, sSlopeTime, sRoundHeight, sSlopeConstant;
    // +1, or -1 for a phase whose height is below its crest share (the QRS
    // height swing can push heights below 0): the slope constants are taken
    // from the magnitude and the slope keeps its sign, so such a phase is drawn
    // inverted instead of as NaN. Exactly 1 for ordinary heights.
    double qSign = 1.0, rSign = 1.0, sSign = 1.0;
};

} // namespace EKGCore::WaveParts
