/*
 * Finds lead presets by name, ignoring case, and lists the known names. Both operations read the
 * same table of names and factory functions, so an entry added there shows up in each.
 */
#include "ekgcore/Leads/EKGLeadPresets.h"

#include <algorithm>
#include <cctype>

namespace EKGCore {

namespace {
struct NamedLead {
    const char* name;
    Leads::EKGLead (*make)();
};
const NamedLead kLeads[] = {
    {"I", EKGLeadPresets::LeadI},     {"II", EKGLeadPresets::LeadII},   {"III", EKGLeadPresets::LeadIII},
    {"aVR", EKGLeadPresets::LeadAVR}, {"aVL", EKGLeadPresets::LeadAVL}, {"aVF", EKGLeadPresets::LeadAVF},
    {"V1", EKGLeadPresets::LeadV1},   {"V2", EKGLeadPresets::LeadV2},   {"V3", EKGLeadPresets::LeadV3},
    {"V4", EKGLeadPresets::LeadV4},   {"V5", EKGLeadPresets::LeadV5},   {"V6", EKGLeadPresets::LeadV6},
    {"V7", EKGLeadPresets::LeadV7},   {"V8", EKGLeadPresets::LeadV8},   {"V9", EKGLeadPresets::LeadV9},
    {"V3R", EKGLeadPresets::LeadV3R}, {"V4R", EKGLeadPresets::LeadV4R}, {"V5R", EKGLeadPresets::LeadV5R},
};

// The size test comes first because std::equal reads as many characters from b as a has. It also
// keeps V3 from matching V3R.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values other than EOF, hence the casts to
               // unsigned char.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}
} // namespace

// The lead is made only on a match, so "avr" yields the aVR preset, while an empty or unknown name
// yields nullopt.
std::optional<Leads::EKGLead> EKGLeadPresets::ByName(std::string_view name) {
    for (const auto& l : kLeads)
        if (equalsIgnoreCase(l.name, name)) return l.make();
    return std::nullopt;
}

const std::vector<std::string>& EKGLeadPresets::Names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const auto& l : kLeads) v.emplace_back(l.name);
        return v;
    }();
    return names;
}

} // namespace EKGCore
