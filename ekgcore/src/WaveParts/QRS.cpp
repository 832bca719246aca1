#include "ekgcore/WaveParts/QRS.h"

#include <cmath>

namespace EKGCore::WaveParts {

namespace {
// base^(1 / power) / slopeTime for base >= 0; for a negative base the same
// from its magnitude, with sign set to -1.
double slopeConstant(double base, double power, double slopeTime, double& sign) {
    if (base < 0.0) {
        sign = -1.0;
        base = -base;
    }
    return std::pow(base, 1.0 / power) / slopeTime;
}
} // namespace

QRS::QRS(double duration, std::array<double, 3> axisArray, std::array<double, 3> axisArray2, double rHeight,
         double sHeight, double qHeight, double rTime, double sTime, double qRoundness, double qPower,
         double rRoundness, double rPower, double sRoundness, double sPower) noexcept
    : WavePart(PartKind::QRS, duration, axisArray[1], axisArray2[1]), rHeight(rHeight), sHeight(sHeight),
      qHeight(qHeight), rTime(rTime), sTime(sTime), qRoundness(qRoundness), qPower(qPower), rRoundness(rRoundness),
      rPower(rPower), sRoundness(sRoundness), sPower(sPower), axisArray(axisArray), axisArray2(axisArray2) {
    // R and S together may not exceed the complex; S gives way, Q gets the rest.
    const double s = rTime + sTime > 1.0 ? 1.0 - rTime : sTime;
    qTime = 1.0 - rTime - s;
    qRoundTime = duration * qRoundness * qTime;
    qSlopeTime = qTime * duration - qRoundTime;
    qRoundHeight = qHeight * qRoundness;
    qSlopeConstant = slopeConstant(qHeight - qRoundHeight, qPower, qSlopeTime, qSign);
    rRoundTime = duration * rRoundness * rTime;
    rSlopeTime = duration * rTime - rRoundTime;
    rRoundHeight = rHeight * rRoundness;
    rSlopeConstant = slopeConstant(rHeight - rRoundHeight, rPower, rSlopeTime, rSign);
    sRoundTime = s * duration * sRoundness;
    sSlopeTime = s * duration - sRoundTime;
    sRoundHeight = sHeight * sRoundness;
    sSlopeConstant = slopeConstant(sHeight - sRoundHeight, sPower, sSlopeTime, sSign);
}

} // namespace EKGCore::WaveParts
