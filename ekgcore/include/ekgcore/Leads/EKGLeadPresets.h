#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ekgcore/Leads/EKGLead.h"

namespace EKGCore {

// The 18 standard leads. Each accessor returns a new lead.
class EKGLeadPresets {
public:
    EKGLeadPresets() = delete;

    static Leads::EKGLead LeadI() { return {0, 0}; }
    static Leads::EKGLead LeadII() { return {60, 0}; }
    static Leads::EKGLead LeadIII() { return {120, 0}; }
    static Leads::EKGLead LeadAVR() { return {-150, 0}; }
    static Leads::EKGLead LeadAVL() { return {-30, 0}; }
    static Leads::EKGLead LeadAVF() { return {90, 0}; }
    // The only lead that shows the biphasic P wave (exactly 0 and 115).
    static Leads::EKGLead LeadV1() { return {0, 115}; }
    static Leads::EKGLead LeadV2() { return {0, 75}; }
    static Leads::EKGLead LeadV3() { return {0, 50}; }
    static Leads::EKGLead LeadV4() { return {0, 30}; }
    static Leads::EKGLead LeadV5() { return {0, 15}; }
    static Leads::EKGLead LeadV6() { return {0, -10}; }
    // Five degrees off the V7 reference angle (-45), so its levels mix V7 and V6 6 : 1.
    static Leads::EKGLead LeadV7() { return {0, -40}; }
    static Leads::EKGLead LeadV8() { return {0, -70}; }
    static Leads::EKGLead LeadV9() { return {0, -85}; }
    static Leads::EKGLead LeadV3R() { return {0, 135}; }
    static Leads::EKGLead LeadV4R() { return {0, 150}; }
    static Leads::EKGLead LeadV5R() { return {0, 170}; }

    // Look-up for tools and settings by the usual lead name ("I", "aVR", "V4R";
    // case-insensitive). Empty when the name is not one of the 18.
    static std::optional<Leads::EKGLead> ByName(std::string_view name);
    // The 18 names in the order above.
    static const std::vector<std::string>& Names();
};

} // namespace EKGCore
