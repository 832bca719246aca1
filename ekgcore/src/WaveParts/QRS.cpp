#include "ekgcore/WaveParts/QRS.h"

#include <cmath>

namespace EKGCore::WaveParts {

QRS::QRS(double duration, std::array<double, 3> axisArray, std::array<double, 3> axisArray2, double rHeight,
         double sHeight, double qHeight, double rTime, double sTime, double qRoundness, double qPower,
         double rRoundness, double rPower, double sRoundness, double sPower) noexcept
    : WavePart(PartKind::QRS, duration, axisArray[1], axisArray2[1]),
      rHeight(rHeight),
      sHeight(sHeight),
      qHeight(qHeight),
      rTime(rTime),
      sTime(sTime),
      qRoundness(qRoundness),
      qPower(qPower),
      rRoundness(rRoundness),
      rPower(rPower),
      sRoundness(sRoundness),
      sPower(sPower),
      axisArray(axisArray),
      axisArray2(axisArray2) {
    // R and S together may not exceed the complex; S gives way, Q gets the rest.
    const double s = rTime + sTime > 1.0 ? 1.0 - rTime : sTime;
    qTime = 1.0 - rTime - s;
    qRoundTime = duration * qRoundness * qTime;
    qSlopeTime = qTime * duration - qRoundTime;
    qRoundHeight = qHeight * qRoundness;
    qSlopeConstant = std::pow(qHeight - qRoundHeight, 1.0 / qPower) / qSlopeTime;
    rRoundTime = duration * rRoundness * rTime;
    rSlopeTime = duration * rTime - rRoundTime;
    rRoundHeight = rHeight * rRoundness;
    rSlopeConstant = std::pow(rHeight - rRoundHeight, 1.0 / rPower) / rSlopeTime;
    sRoundTime = s * duration * sRoundness;
    sSlopeTime = s * duration - sRoundTime;
    sRoundHeight = sHeight * sRoundness;
    sSlopeConstant = std::pow(sHeight - sRoundHeight, 1.0 / sPower) / sSlopeTime;
}

} // namespace EKGCore::WaveParts
