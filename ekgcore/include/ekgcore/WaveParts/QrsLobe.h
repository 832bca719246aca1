#pragma once

#include <cmath>

#include "ekgcore/WaveParts/WavePart.h"

namespace EKGCore::WaveParts {

// An extra lobe of a ventricular complex, started with it: nothing for `delay` ms, then a
// smooth hump height x sin^2 over `width` ms in its own direction. Drawn only for rhythms
// that ask for it (QrsLobeH): a terminal R' of right bundle branch block, or an early
// slurred delta wave of pre-excitation.
class QrsLobe final : public WavePart {
public:
    QrsLobe(double delay, double width, double axis, double axis2, double height) noexcept
        : WavePart(PartKind::QrsLobe, delay + width, axis, axis2), delay_(delay), width_(width), height_(height) {}

    double CalcOffset(double, double) const override { return Shape(); }
    double Shape() const noexcept override {
        const double t = currentTime - delay_;
        if (t <= 0 || t >= width_) return 0;
        const double s = std::sin(3.141592653589793 * t / width_);
        return height_ * s * s;
    }

private:
    double delay_, width_, height_;
};

} // namespace EKGCore::WaveParts
