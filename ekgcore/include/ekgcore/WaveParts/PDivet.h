#pragma once

#include "ekgcore/WaveParts/WavePart.h"

namespace EKGCore::WaveParts {

// A notch in a P wave: half a sine of width drawTime, centred in the P's span.
// CalcOffset gives the notch's (positive) depth like any shape. Divets are not
// projected like the other parts (their directions stay 0): the notch is drawn
// in lead II only, as a dip below the P wave, with that lead's gain; every other
// lead shows nothing. With the default depth and width of 0 nothing is drawn.
class PDivet final : public WavePart {
public:
    PDivet(double pLength, double height, double fraction) noexcept
        : WavePart(PartKind::PDivet, pLength, 0.0, 0.0), drawTime(pLength * fraction),
          waitTime((pLength - pLength * fraction) * 0.5), height(height) {}

    double CalcOffset(double, double) const override { return Shape(); }
    double Shape() const noexcept override {
        const double t = currentTime;
        // Open interval: 0 at both ends, and a zero width never divides.
        if (waitTime < t && t < waitTime + drawTime) return std::sin((t - waitTime) * 3.14 / drawTime) * height;
        return 0.0;
    }

    // Whether a lead shows divets at all.
    static bool DrawnIn(double leadAxis, double leadPrecordial) noexcept {
        return Leads::IsLeadII(leadAxis, leadPrecordial);
    }
    // The notch's contribution to a lead at the current clock: below the
    // baseline in lead II, 0 elsewhere.
    double GetDipOffset(double leadAxis, double leadPrecordial) const noexcept {
        if (!DrawnIn(leadAxis, leadPrecordial)) return 0.0;
        return DipFromShape(Shape(), Leads::LeadGain(GetLimbPercent(leadAxis, leadPrecordial)));
    }
    // The same from a shape value and the lead's gain, for cached callers.
    static double DipFromShape(double shape, double gain) noexcept { return -(shape * gain); }

    double drawTime, waitTime, height;
};

} // namespace EKGCore::WaveParts
