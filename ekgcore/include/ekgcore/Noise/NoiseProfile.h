#pragma once

#include <string>
#include <utility>
#include <vector>

namespace EKGCore {

// A noise preset: when OverrideDefault is set it replaces every noise amplitude
// and both speeds of the rhythm (values clamped to each property's range by
// the core), then applies LeadOverrides.
class NoiseProfile {
public:
    // Per-property amplitudes, applied in this order after the blanket values.
    using Overrides = std::vector<std::pair<std::string, double>>;

    explicit NoiseProfile(bool overrideDefault) : overrideDefault_(overrideDefault) {}
    NoiseProfile(bool overrideDefault, double interferenceValue, double baselineValue, double interferenceFrequency,
                 double baselineFrequency, double globalScale = 1.0, Overrides leadOverrides = {})
        : interferenceValue_(interferenceValue), baselineValue_(baselineValue),
          interferenceFrequency_(interferenceFrequency), baselineFrequency_(baselineFrequency),
          globalScale_(globalScale), leadOverrides_(std::move(leadOverrides)), overrideDefault_(overrideDefault) {}

    double InterferenceValue() const noexcept { return interferenceValue_; }
    double BaselineValue() const noexcept { return baselineValue_; }
    double InterferenceFrequency() const noexcept { return interferenceFrequency_; }
    double BaselineFrequency() const noexcept { return baselineFrequency_; }
    double GlobalScale() const noexcept { return globalScale_; }
    const Overrides& LeadOverrides() const noexcept { return leadOverrides_; }
    bool OverrideDefault() const noexcept { return overrideDefault_; }
    void OverrideDefault(bool value) noexcept { overrideDefault_ = value; }

    double ScaledInterferenceValue() const noexcept { return interferenceValue_ * globalScale_; }
    double ScaledBaselineValue() const noexcept { return baselineValue_ * globalScale_; }

private:
    double interferenceValue_ = 0.0;
    double baselineValue_ = 0.0;
    double interferenceFrequency_ = 55.0;
    double baselineFrequency_ = 203.0;
    double globalScale_ = 1.0;
    Overrides leadOverrides_;
    bool overrideDefault_;
};

} // namespace EKGCore
