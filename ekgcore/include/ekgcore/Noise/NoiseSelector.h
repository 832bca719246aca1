#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ekgcore/Noise/NoiseProfile.h"

namespace EKGCore {

// The noise presets. Default leaves the rhythm's own noise values alone; the
// others override them (amplitudes for all 18 reference leads and both speeds).
class NoiseSelector {
public:
    NoiseSelector() = delete;

    // Does not apply: the rhythm's noise properties are used as they are.
    static NoiseProfile Default() { return NoiseProfile(false); }
    // No interference, no wander.
    static NoiseProfile None() { return NoiseProfile(true); }
    // A well-prepared patient: faint interference and wander.
    static NoiseProfile Clean() { return NoiseProfile(true, 3.0, 5.0, 55.0, 203.0); }
    // Poor electrode contact: strong interference and wander.
    static NoiseProfile Noisy() { return NoiseProfile(true, 25.0, 45.0, 55.0, 203.0); }
    // A restless or breathing patient: slow, large baseline wander.
    static NoiseProfile Wander() { return NoiseProfile(true, 4.0, 60.0, 55.0, 320.0); }
    // Muscle tremor: fast, strong interference on a steady baseline.
    static NoiseProfile Tremor() { return NoiseProfile(true, 30.0, 6.0, 18.0, 203.0); }

    // The preset of that name ("default", "none", "clean", "noisy", "wander",
    // "tremor"; case-insensitive), or empty.
    static std::optional<NoiseProfile> ByName(std::string_view name);
    // The names ByName accepts, "default" first.
    static const std::vector<std::string>& Names();
};

} // namespace EKGCore
