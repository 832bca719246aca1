/*
 * Looks up noise profiles by name, ignoring the caller's case, and lists the names. One table
 * serves both, and its order is the order of the list.
 */
#include "ekgcore/Noise/NoiseSelector.h"

#include <algorithm>
#include <cctype>

namespace EKGCore {

namespace {
struct NamedProfile {
    const char* name;
    NoiseProfile (*make)();
};
// Names here must be lower case, because ByName lowers only the caller's characters: "Tremor"
// matches "tremor", but an entry with a capital would never match.
const NamedProfile kProfiles[] = {
    {"default", NoiseSelector::Default}, {"none", NoiseSelector::None},     {"clean", NoiseSelector::Clean},
    {"noisy", NoiseSelector::Noisy},     {"wander", NoiseSelector::Wander}, {"tremor", NoiseSelector::Tremor},
};
} // namespace

std::optional<NoiseProfile> NoiseSelector::ByName(std::string_view name) {
    for (const auto& p : kProfiles) {
        const std::string_view n = p.name;
        if (n.size() == name.size() && std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
                return a == std::tolower(static_cast<unsigned char>(b));
            }))
            return p.make();
    }
    return std::nullopt;
}

const std::vector<std::string>& NoiseSelector::Names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const auto& p : kProfiles) v.emplace_back(p.name);
        return v;
    }();
    return names;
}

} // namespace EKGCore
