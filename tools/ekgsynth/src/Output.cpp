#include "Output.h"

#include <charconv>
#include <ostream>

#include <nlohmann/json.hpp>

namespace ekgsynth {

std::string FormatNumber(double v) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

void WriteCsv(std::ostream& out, const Strip& strip) {
    std::string line = "t_ms";
    for (const auto& r : strip.rows) line += ',' + r.Title();
    out << line << '\n';
    const std::size_t n = strip.SampleCount();
    for (std::size_t i = 0; i < n; ++i) {
        line = FormatNumber(strip.TimeOf(i));
        for (const auto& row : strip.voltages) {
            line += ',';
            line += FormatNumber(row[i]);
        }
        line += '\n';
        out << line;
    }
}

void WriteJson(std::ostream& out, const Strip& strip) {
    nlohmann::json j;
    j["interval_ms"] = strip.intervalMs;
    j["duration_ms"] = strip.durationMs;
    j["samples"] = strip.SampleCount();
    j["rhythm"] = strip.rhythm ? nlohmann::json(*strip.rhythm) : nlohmann::json(nullptr);
    j["noise"] = strip.noise;
    auto& t = j["t_ms"] = nlohmann::json::array();
    for (std::size_t i = 0; i < strip.SampleCount(); ++i) t.push_back(strip.TimeOf(i));
    auto& rows = j["rows"] = nlohmann::json::array();
    for (std::size_t r = 0; r < strip.rows.size(); ++r) {
        rows.push_back(
            {{"title", strip.rows[r].Title()}, {"leads", strip.rows[r].names}, {"values", strip.voltages[r]}});
    }
    out << j.dump() << '\n';
}

} // namespace ekgsynth
