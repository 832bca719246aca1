#pragma once

#include <cmath>

#include "ekgcore/Leads/LeadGeometry.h"

namespace EKGCore::WaveParts {

enum class PartKind : unsigned char { PWave, QRS, TWave, PDivet, PacerSpike, Elevation, QrsLobe };

// One visible element of the ECG with its own clock. Its voltage in a lead is
// GetAxisMod * CalcOffset * GetMod, grouped as (axisMod * shape) * gain.
//
// Parts are owned by the core's lists as std::unique_ptr<WavePart>: one heap
// object per wave (not per sample), stable while other parts are added or
// removed. The classes are final, so a caller that switches on Kind() and
// casts reaches the inline shape code without virtual dispatch.
//
// Caching. Apart from V1's P wave the shape does not depend on the lead, and
// apart from the QRS phases the axis factor and gain do not depend on the
// clock. A summing loop may therefore evaluate
//     Shape() (or ShapeV1() for a V1 lead when HasV1Shape())  once per part and sample,
//     PhaseAxisMod(phase, L, axis, precordial)                once per part, lead and phase,
//     Leads::LeadGain(L)                                      once per lead,
// with L = GetLimbPercent(axis, precordial) (LeadInfo::LimbPercentValue()),
// and combine them with Combine(axisMod, shape, gain). CalcOffset, GetAxisMod,
// GetMod and GetAxisOffset are built from exactly these functions, so both
// paths give identical doubles (given no FMA contraction, which the build's
// ISO mode turns off).
class WavePart {
public:
    WavePart(PartKind kind, double duration, double axis, double precordialAxis) noexcept
        : duration(duration), axis(axis), precordialAxis(precordialAxis), kind_(kind) {}
    virtual ~WavePart() = default;
    WavePart(const WavePart&) = default;
    WavePart& operator=(const WavePart&) = default;

    // Shape value at the current clock in the lead (leadAxis, leadPrecordial).
    virtual double CalcOffset(double leadAxis, double leadPrecordial) const = 0;
    // Lead-kind gain: 1.5 in limb leads, 2.45 in chest leads.
    virtual double GetMod(double leadAxis, double leadPrecordial) const {
        return Leads::LeadGain(GetLimbPercent(leadAxis, leadPrecordial));
    }
    // Projection of the part's direction onto the lead, in [-1, 1].
    virtual double GetAxisMod(double leadAxis, double leadPrecordial) const {
        return PhaseAxisMod(CurrentPhase(), GetLimbPercent(leadAxis, leadPrecordial), leadAxis, leadPrecordial);
    }

    // Advances the clock; true once the part has ended (duration <= clock).
    bool CalcTime(double delta) noexcept {
        currentTime += delta;
        return duration <= currentTime;
    }

    double GetAxisOffset(double leadAxis, double leadPrecordial) const {
        return Combine(GetAxisMod(leadAxis, leadPrecordial), CalcOffset(leadAxis, leadPrecordial),
                       GetMod(leadAxis, leadPrecordial));
    }

    // Share of the limb plane in a lead (1 limb, 0 chest, 0.5 lead I).
    static double GetLimbPercent(double leadAxis, double leadPrecordial) noexcept {
        return Leads::LimbPercent(leadAxis, leadPrecordial);
    }

    // The product of the three factors, in the one grouping both paths use.
    static double Combine(double axisMod, double shape, double gain) noexcept { return axisMod * shape * gain; }

    // --- For callers that cache per lead (see the class comment).
    PartKind Kind() const noexcept { return kind_; }
    // Shape value for every lead except V1 when HasV1Shape().
    virtual double Shape() const noexcept = 0;
    // The V1 shape (PWave); other parts return Shape().
    virtual double ShapeV1() const noexcept { return Shape(); }
    bool HasV1Shape() const noexcept { return kind_ == PartKind::PWave; }
    // Number of clock phases with their own axis factor (QRS: Q, R, S), and the current one.
    int PhaseCount() const noexcept { return kind_ == PartKind::QRS ? 3 : 1; }
    virtual int CurrentPhase() const noexcept { return 0; }
    // Axis factor of a phase for a lead with limb share limbPercent.
    virtual double PhaseAxisMod(int phase, double limbPercent, double leadAxis, double leadPrecordial) const noexcept {
        (void)phase;
        return AxisModFor(limbPercent, leadAxis, leadPrecordial, axis, precordialAxis);
    }

    // L * cos(|leadAxis - partAxis| deg) + (1 - L) * cos(|leadPrecordial - partPrecordial| deg).
    static double AxisModFor(double limbPercent, double leadAxis, double leadPrecordial, double partAxis,
                             double partPrecordial) noexcept {
        return limbPercent * std::cos(std::fabs(leadAxis - partAxis) * 3.141592653589793 / 180.0) +
               (1.0 - limbPercent) * std::cos(std::fabs(leadPrecordial - partPrecordial) * 3.141592653589793 / 180.0);
    }

    double duration;       // ms; the part ends when its clock reaches it
    double axis;           // limb-plane direction, degrees
    double precordialAxis; // precordial-plane direction, degrees
    double currentTime = 0.0;

private:
    PartKind kind_;
};

namespace detail {

// Rise, rounded crest, fall: the shape of T waves, and of P waves in every lead
// but V1. Holds the shape parameters and the constants derived from them once.
struct RoundedShape {
    RoundedShape(double duration, double height, double roundness, double power, double secondPower,
                 double roundShift) noexcept
        : height(height), roundness(roundness), power(power), secondPower(secondPower), roundShift(roundShift),
          roundTime(duration * roundness), slopeTime((duration - duration * roundness) * roundShift),
          secondSlopeTime(duration - slopeTime - roundTime), roundHeight(height * roundness),
          slopeConstant(std::pow(height - roundHeight, 1.0 / power) / slopeTime),
          secondSlopeConstant(std::pow(height - roundHeight, 1.0 / secondPower) / secondSlopeTime) {}

    double ValueAt(double t, double duration) const noexcept {
        if (t < slopeTime) return std::pow(t * slopeConstant, power);
        if (t > slopeTime + roundTime) return std::pow((duration - t) * secondSlopeConstant, secondPower);
        // No crest (roundness 0): the one clock value that lands here is where rise
        // and fall meet; 0 / 0 inside the sine would give NaN.
        if (roundTime == 0.0) return height - roundHeight;
        // 3.14, not pi: the crest does not quite return to the crest height.
        return height - roundHeight + roundHeight * std::sin((t - slopeTime) * 3.14 / roundTime);
    }

    double height, roundness, power, secondPower, roundShift;
    // Declared in the order they are derived: each uses the ones above it.
    double roundTime, slopeTime, secondSlopeTime, roundHeight, slopeConstant, secondSlopeConstant;
};

} // namespace detail

} // namespace EKGCore::WaveParts
