#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "LeadRows.h"

namespace ekgsynth {

// What one run produced, with what is needed to label it.
struct Strip {
    std::vector<LeadRow> rows;
    std::vector<std::vector<double>> voltages; // one array per row, all of equal length
    double intervalMs = 0.0;
    double durationMs = 0.0;
    std::optional<std::string> rhythm; // catalogue name, when one was chosen
    std::string noise;                 // noise preset name
    std::vector<std::string> settings; // the NAME=VALUE property writes, for the strip's header

    std::size_t SampleCount() const { return voltages.empty() ? 0 : voltages.front().size(); }
    // Engine time of sample i: the end of the step that produced it.
    double TimeOf(std::size_t i) const { return static_cast<double>(i + 1) * intervalMs; }
};

// Shortest text that reads back as the same double.
std::string FormatNumber(double v);

// "t_ms,<row title>,...", then one line per sample.
void WriteCsv(std::ostream& out, const Strip& strip);

// {"interval_ms", "duration_ms", "samples", "rhythm", "noise", "t_ms": [...],
//  "rows": [{"title", "leads": [...], "values": [...]}]}
void WriteJson(std::ostream& out, const Strip& strip);

} // namespace ekgsynth
