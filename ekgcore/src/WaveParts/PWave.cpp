#include "ekgcore/WaveParts/PWave.h"

#include <algorithm>
#include <cmath>

namespace EKGCore::WaveParts {

PWave::PWave(double duration, double axis, double axis2, double height, double roundness, double power,
             double secondPower, double roundShift, double v1Up, double v1Down) noexcept
    : WavePart(PartKind::PWave, duration, axis, axis2),
      RoundedShape(duration, height, roundness, power, secondPower, roundShift), v1Up(v1Up), v1Down(v1Down) {}

double PWave::ShapeV1() const noexcept {
    const double t = currentTime;
    if (t < slopeTime * 0.5) return v1Up * std::pow(2.0 * t * slopeConstant, power);
    // The crest starts lower than the rise ends: v1Up scales the height only.
    if (t < (slopeTime + roundTime) * 0.5)
        return v1Up * height - roundHeight + roundHeight * std::sin(2.0 * 3.14 * (t - slopeTime) / roundTime);
    // Bounded by roundShift (a fraction), not roundTime; usually empty.
    if (t < (slopeTime + secondSlopeTime + roundShift) * 0.5) {
        // Where the segment is not empty its base can dip below 0 (no crest) or
        // the rise constant be infinite (no rise, roundShift 0); neither may
        // reach the trace as NaN or infinity, so the segment stays at 0 there.
        const double v = v1Up * std::pow(std::max(0.0, (duration - 2.0 * t) * slopeConstant), secondPower);
        if (!std::isfinite(v)) return 0.0;
        // The segment is taken with the rise's constant, which is steep when the
        // rise is short: with a crest under about 0.4 of the wave it would climb
        // to many times the wave's height. It goes no higher than the rise does.
        return std::min(v, v1Up * (height - roundHeight));
    }
    return -(v1Down * height * std::sin(6.28 * (t - duration * 0.5) / duration));
}

} // namespace EKGCore::WaveParts
