#pragma once

#include <string>
#include <vector>

#include "ekgcore/WavePropertyDefinition.h"

namespace EKGCore {

// One rhythm: its catalogue key, texts and the property values it sets. Props
// may name any subset of the catalogue, in any order; loading leaves every
// property it does not name untouched.
struct WaveDefinition {
    std::string Name;
    std::string Description;
    std::string Category;
    double Difficulty = 0.0;
    std::vector<WavePropertyDefinition> Props;

    friend bool operator==(const WaveDefinition&, const WaveDefinition&) = default;
};

} // namespace EKGCore
