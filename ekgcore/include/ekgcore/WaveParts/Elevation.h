#pragma once

#include "ekgcore/WaveParts/WavePart.h"

namespace EKGCore::WaveParts {

// An ST or PR segment level: constant over its duration, its height taken from
// the lead's interpolated levels at each sample rather than from a shape.
class Elevation final : public WavePart {
public:
    Elevation(double duration, double axis, double axis2) noexcept
        : WavePart(PartKind::Elevation, duration, axis, axis2) {}

    double CalcOffset(double, double) const override { return 0.0; }
    double Shape() const noexcept override { return 0.0; }

    using WavePart::Combine;
    using WavePart::GetAxisOffset;
    // ((1 - L) * precordialElevation + L * elevation) * GetMod * GetAxisMod.
    double GetAxisOffset(double leadAxis, double leadPrecordial, double elevation, double precordialElevation) const {
        return Combine(GetLimbPercent(leadAxis, leadPrecordial), GetMod(leadAxis, leadPrecordial),
                       GetAxisMod(leadAxis, leadPrecordial), elevation, precordialElevation);
    }
    // The same with the lead's cached limb share, gain and this part's axis factor.
    static double Combine(double limbPercent, double gain, double axisMod, double elevation,
                          double precordialElevation) noexcept {
        return ((1.0 - limbPercent) * precordialElevation + limbPercent * elevation) * gain * axisMod;
    }
};

} // namespace EKGCore::WaveParts
