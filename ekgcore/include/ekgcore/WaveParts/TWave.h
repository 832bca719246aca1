#pragma once

#include "ekgcore/WaveParts/WavePart.h"

namespace EKGCore::WaveParts {

// A T wave: rise, rounded crest, fall.
class TWave final : public WavePart {
public:
    TWave(double duration, double axis, double axis2, double height, double roundness, double power, double secondPower,
          double roundShift) noexcept;

    double CalcOffset(double, double) const override { return Shape(); }
    double Shape() const noexcept override {
        return detail::RoundedWaveValue(currentTime, duration, slopeTime, roundTime, height, roundHeight, power,
                                        secondPower, slopeConstant, secondSlopeConstant);
    }

    double height, roundness, power, secondPower, roundShift;
    double roundTime, slopeTime, secondSlopeTime, roundHeight, slopeConstant, secondSlopeConstant;
};

} // namespace EKGCore::WaveParts
