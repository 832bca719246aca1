/*
 * Derives the timing and slope constants of a T wave once, at construction, from its duration,
 * height and shape parameters.
 */
#include "ekgcore/WaveParts/TWave.h"

#include <cmath>

namespace EKGCore::WaveParts {

TWave::TWave(double duration, double axis, double axis2, double height, double roundness, double power,
             double secondPower, double roundShift) noexcept
    : WavePart(PartKind::TWave, duration, axis, axis2), height(height), roundness(roundness), power(power),
      secondPower(secondPower), roundShift(roundShift) {
    roundTime = duration * roundness;
    // roundShift divides what the crest leaves: duration 200, roundness 0.5 and roundShift 0.6
    // give 100 of crest, 60 here and 40 below.
    slopeTime = (duration - duration * roundness) * roundShift;
    secondSlopeTime = duration - slopeTime - roundTime;
    roundHeight = height * roundness;
    slopeConstant = std::pow(height - roundHeight, 1.0 / power) / slopeTime;
    secondSlopeConstant = std::pow(height - roundHeight, 1.0 / secondPower) / secondSlopeTime;
}

} // namespace EKGCore::WaveParts
