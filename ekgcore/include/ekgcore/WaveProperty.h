#pragma once

#include <string>
#include <utility>

namespace EKGCore {

// A handle naming one rhythm property by its unique name.
class WaveProperty {
public:
    WaveProperty() = default;
    explicit WaveProperty(std::string uName) : UName(std::move(uName)) {}

    std::string UName;

    static WaveProperty Heart_Rate() { return WaveProperty("Rate"); }

    friend bool operator==(const WaveProperty&, const WaveProperty&) = default;
};

} // namespace EKGCore
