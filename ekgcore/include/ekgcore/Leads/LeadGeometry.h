#pragma once

#include <cmath>

namespace EKGCore::Leads {

// Folds a direction into [-90, 90] so that a direction and its opposite give
// the same result (115 -> -65, -150 -> 30). fmod keeps the dividend's sign,
// like the remainder the engine was tuned with.
inline double FoldAngle(double x) noexcept {
    double f = std::fmod(x + 180.0, 360.0) - 180.0;
    if (f < -180.0) f += 360.0;
    if (std::fabs(f) > 90.0) {
        f = std::fmod(x, 360.0) - 180.0;
        if (f < -180.0) f += 360.0;
    }
    return f;
}

// Share of the limb plane in a lead, in [0, 1]: 1 for limb leads, 0 for chest
// leads, 0.5 when both folded angles are within a degree of 0 (lead I).
inline double LimbPercent(double axis, double precordialAxis) noexcept {
    const double b = FoldAngle(precordialAxis);
    const double d = std::fabs(FoldAngle(axis));
    const double e = std::fabs(b) + d;
    return e > 1.0 ? d / e : 0.5;
}

// Lead-kind gain for a limb share L: 1.5 for limb leads, 2.45 for chest leads.
inline double LeadGain(double limbPercent) noexcept {
    return (1.0 - limbPercent) * 2.45 + limbPercent * 1.5;
}

// The one lead whose P wave is drawn biphasic. Exact comparison on purpose:
// (0, 115.5) is an ordinary chest lead.
inline bool IsV1Lead(double axis, double precordialAxis) noexcept {
    return axis == 0.0 && precordialAxis == 115.0;
}

// The one lead that shows the P-wave notch (its depth and width are the
// "Lead II" dip properties). Exact, like IsV1Lead.
inline bool IsLeadII(double axis, double precordialAxis) noexcept {
    return axis == 60.0 && precordialAxis == 0.0;
}

} // namespace EKGCore::Leads
