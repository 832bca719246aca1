#pragma once

#include <cstddef>
#include <limits>

#include "ekgcore/EKGData/IRhythmProperty.h"
#include "ekgcore/EKGData/RhythmProperties.h"
#include "ekgcore/Leads/BuiltInLeadAngles.h"
#include "ekgcore/Leads/LeadGeometry.h"

namespace EKGCore::Leads {

// One lead of a layout: its two angles and, per plane, the two nearest
// reference properties with the blend weight for the ST level, the PR level,
// interference and baseline wander. Holds the properties, not their values,
// so a write to the rhythm shows at the next sample. The level readers are
// called on every sample; they are inline and read four values at most.
class LeadInfo {
public:
    LeadInfo(EKGData::RhythmProperties& properties, double limbAxis, double precordialAxis);

    // The lead's limb and precordial angles, fixed at construction.
    double Angle() const noexcept { return angle_; }
    double PrecordialAngle() const noexcept { return precordialAngle_; }

    double STEValue() const { return blend(lst1, lst2, lstOverAmount); }
    double STEPrecordialValue() const { return blend(pst1, pst2, pstOverAmount); }
    double PREValue() const { return blend(lpr1, lpr2, lprOverAmount); }
    double PREPrecordialValue() const { return blend(ppr1, ppr2, pprOverAmount); }
    double NoiseValue() const { return blend(lNoise1, lNoise2, lNoiseOverAmount); }
    double NoisePrecordialValue() const { return blend(pNoise1, pNoise2, pNoiseOverAmount); }
    double NoiseBaselineValue() const { return blend(lNoise21, lNoise22, lNoise2OverAmount); }
    double NoiseBaselinePrecordialValue() const { return blend(pNoise21, pNoise22, pNoise2OverAmount); }
    // Interference and baseline amplitude of this lead, blended by its limb share.
    double CombinedNoiseValue() const { return limbUnder_ * NoisePrecordialValue() + limbPercent_ * NoiseValue(); }
    double CombinedBaselineValue() const {
        return limbUnder_ * NoiseBaselinePrecordialValue() + limbPercent_ * NoiseBaselineValue();
    }

    // Same limb share as WavePart::GetLimbPercent.
    static double GetNoiseLimbPercent(double angle, double precordialAngle) noexcept {
        return LimbPercent(angle, precordialAngle);
    }

    // Clock-independent geometry, computed once with the same functions the wave
    // parts use, so cached products equal the direct formulas bit for bit.
    double LimbPercentValue() const noexcept { return limbPercent_; }
    double Gain() const noexcept { return gain_; }
    bool IsV1() const noexcept { return isV1_; }

    // Position of this lead in its layout, rows first (0, 1, ...); npos for a
    // lead built outside a layout. Lets per-lead caches use arrays.
    static constexpr std::size_t npos = std::numeric_limits<std::size_t>::max();
    std::size_t LayoutIndex() const noexcept { return layoutIndex_; }
    void LayoutIndex(std::size_t index) noexcept { layoutIndex_ = index; }

    // Signed angle from leadAngle to propAngle, in [-180, 180): a reference
    // straight opposite the lead counts as clockwise (the lower side).
    static double angleBetween(double propAngle, double leadAngle) noexcept;

    // Picks the nearest reference on each side of axis (diff 0 counts as the
    // lower side; ties go to the first in insertion order) and the blend weight.
    static void setupProp(EKGData::RhythmProperties& props, double axis, EKGData::IRhythmProperty*& lowProp,
                          EKGData::IRhythmProperty*& highProp, double& overAmount,
                          const ReferenceAngles& referenceLeads);

    // Reference properties and blend weights (weight of the second property).
    EKGData::IRhythmProperty* lst1 = nullptr;
    EKGData::IRhythmProperty* lst2 = nullptr;
    double lstOverAmount = 0.0;
    EKGData::IRhythmProperty* pst1 = nullptr;
    EKGData::IRhythmProperty* pst2 = nullptr;
    double pstOverAmount = 0.0;
    EKGData::IRhythmProperty* lpr1 = nullptr;
    EKGData::IRhythmProperty* lpr2 = nullptr;
    double lprOverAmount = 0.0;
    EKGData::IRhythmProperty* ppr1 = nullptr;
    EKGData::IRhythmProperty* ppr2 = nullptr;
    double pprOverAmount = 0.0;
    EKGData::IRhythmProperty* lNoise1 = nullptr;
    EKGData::IRhythmProperty* lNoise2 = nullptr;
    double lNoiseOverAmount = 0.0;
    EKGData::IRhythmProperty* pNoise1 = nullptr;
    EKGData::IRhythmProperty* pNoise2 = nullptr;
    double pNoiseOverAmount = 0.0;
    EKGData::IRhythmProperty* lNoise21 = nullptr;
    EKGData::IRhythmProperty* lNoise22 = nullptr;
    double lNoise2OverAmount = 0.0;
    EKGData::IRhythmProperty* pNoise21 = nullptr;
    EKGData::IRhythmProperty* pNoise22 = nullptr;
    double pNoise2OverAmount = 0.0;

private:
    // v1 * (1 - w) + v2 * w, read at the time of the call.
    static double blend(const EKGData::IRhythmProperty* p1, const EKGData::IRhythmProperty* p2, double over) {
        return p1->Value() * (1.0 - over) + p2->Value() * over;
    }

    double angle_;
    double precordialAngle_;
    double limbPercent_;
    double limbUnder_;
    double gain_;
    bool isV1_;
    std::size_t layoutIndex_ = npos;
};

} // namespace EKGCore::Leads
