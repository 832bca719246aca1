#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ekgcore/Leads/EKGLead.h"

namespace ekgsynth {

// One requested row: the leads it shows one after another, with their names as
// printed (canonical spelling, "aVR" rather than "avr").
struct LeadRow {
    std::vector<std::string> names;
    std::vector<EKGCore::Leads::EKGLead> leads;

    // Column title: the names joined with '/', e.g. "I/aVR/V1/V4".
    std::string Title() const;
};

// Parses "I,aVR,V1,V4;II": commas separate the leads of one row, semicolons
// separate rows. Blanks around names are ignored, names are case-insensitive.
// Throws std::invalid_argument with a one-line message on an empty row, an
// empty name or an unknown lead.
std::vector<LeadRow> ParseLeadRows(std::string_view text);

// The engine's layout for those rows.
std::vector<std::vector<EKGCore::Leads::EKGLead>> ToLayout(const std::vector<LeadRow>& rows);

} // namespace ekgsynth
