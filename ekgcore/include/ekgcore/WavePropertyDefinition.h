#pragma once

#include <optional>
#include <string>
#include <utility>

#include "ekgcore/Exceptions.h"
#include "ekgcore/WaveProperty.h"

namespace EKGCore {

// One named value inside a rhythm definition. Value may be absent, in which
// case the middle of the editor range stands in for it.
struct WavePropertyDefinition {
    std::optional<double> Value;
    std::optional<double> Min;
    std::optional<double> Max;
    std::string Name;

    WavePropertyDefinition() = default;
    WavePropertyDefinition(std::optional<double> value, std::optional<double> min, std::optional<double> max,
                           std::string name)
        : Value(value), Min(min), Max(max), Name(std::move(name)) {}

    EKGCore::WaveProperty WaveProperty() const { return EKGCore::WaveProperty(Name); }

    // The value to load: Value, else the range's mid-point. Always present when
    // it returns; throws InvalidOperationException when neither is available.
    std::optional<double> DefaultValue() const {
        if (Value) return Value;
        if (Min && Max) return (*Min + *Max) * 0.5;
        throw InvalidOperationException("The wave property has not been properly initialized and has no default value");
    }

    friend bool operator==(const WavePropertyDefinition&, const WavePropertyDefinition&) = default;
};

} // namespace EKGCore
