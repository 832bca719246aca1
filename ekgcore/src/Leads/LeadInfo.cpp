/*
 * Places one lead among the reference leads, for its limb axis and its precordial axis separately.
 * For each property family, setupProp picks the nearest reference on either side and a weight
 * between them. The constructor does this for the PR, ST, noise and baseline families, pairing
 * each axis with its own table.
 */
#include "ekgcore/Leads/LeadInfo.h"

#include <cmath>

namespace EKGCore::Leads {

// limbUnder_ and gain_ are computed from limbPercent_, so limbPercent_ must be declared before
// them in the class.
LeadInfo::LeadInfo(EKGData::RhythmProperties& properties, double limbAxis, double precordialAxis)
    : angle_(limbAxis), precordialAngle_(precordialAxis), limbPercent_(GetNoiseLimbPercent(limbAxis, precordialAxis)),
      limbUnder_(1.0 - limbPercent_), gain_(LeadGain(limbPercent_)), isV1_(IsV1Lead(limbAxis, precordialAxis)) {
    setupProp(properties, limbAxis, lpr1, lpr2, lprOverAmount, BuiltInLeadAngles::PRAngles());
    setupProp(properties, precordialAxis, ppr1, ppr2, pprOverAmount, BuiltInLeadAngles::PRPAngles());
    setupProp(properties, limbAxis, lst1, lst2, lstOverAmount, BuiltInLeadAngles::STAngles());
    setupProp(properties, precordialAxis, pst1, pst2, pstOverAmount, BuiltInLeadAngles::STPAngles());
    setupProp(properties, limbAxis, lNoise1, lNoise2, lNoiseOverAmount, BuiltInLeadAngles::NoiseAngles());
    setupProp(properties, precordialAxis, pNoise1, pNoise2, pNoiseOverAmount, BuiltInLeadAngles::NoisePAngles());
    setupProp(properties, limbAxis, lNoise21, lNoise22, lNoise2OverAmount, BuiltInLeadAngles::BaselineAngles());
    setupProp(properties, precordialAxis, pNoise21, pNoise22, pNoise2OverAmount, BuiltInLeadAngles::BaselinePAngles());
}

// Signed difference in degrees, from -180 up to but not including 180. For 120 against -150,
// fmod(450, 360) is 90 and the result is -90. A negative fmod result can fall below -180, which
// the extra turn corrects.
double LeadInfo::angleBetween(double propAngle, double leadAngle) noexcept {
    double d = std::fmod(propAngle - leadAngle + 180.0, 360.0) - 180.0;
    if (d < -180.0) d += 360.0;
    return d;
}

void LeadInfo::setupProp(EKGData::RhythmProperties& props, double axis, EKGData::IRhythmProperty*& lowProp,
                         EKGData::IRhythmProperty*& highProp, double& overAmount,
                         const ReferenceAngles& referenceLeads) {
    double lowest = -360.0;
    double highest = 360.0;
    for (const auto& [name, angle] : referenceLeads) {
        const double diff = angleBetween(angle, axis);
        // An exact hit has a difference of 0 and counts as the low side.
        if (diff > 0.0) {
            if (diff < highest) {
                highProp = &props.GetProp(name);
                highest = diff;
            }
        } else if (diff > lowest) {
            lowProp = &props.GetProp(name);
            lowest = diff;
        }
    }
    // A non-finite angle matches no reference; fall back to the first one alone
    // rather than leave a side unset.
    if (lowProp == nullptr) lowProp = &props.GetProp(referenceLeads.front().first);
    if (highProp == nullptr) highProp = lowProp;
    // For a limb axis of 45, the neighbours are 0 and 60, so lowest is -45, highest is 15 and the
    // weight is 45 / 60 = 0.75. An exact hit gives 0. highest is always positive, so the divisor
    // cannot be zero.
    overAmount = std::fabs(lowest) / (highest + std::fabs(lowest));
}

} // namespace EKGCore::Leads
