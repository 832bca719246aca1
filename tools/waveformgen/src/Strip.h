#pragma once
// One recorded waveform as the generator writes it: its rows, the header and units
// lines, and how the picture sheet shows it.

#include "monitor/WaveformId.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace waveformgen {

// How the time column is written: "m:ss.fff" under a clock-style units token, or plain
// seconds under a units line that starts with "sec".
enum class TimeForm { Clock, Seconds };

struct Strip {
    WaveformId id{};
    std::string timeLabel = "Elapsed time";
    std::string label;     // header label of the sample column
    std::string valueUnit; // second token of the units line
    TimeForm timeForm = TimeForm::Clock;
    double interval = 0.008; // seconds between rows
    int decimals = 4;
    std::vector<double> samples;

    // Picture sheet: file value = plotScale x plotted value; plotted in plotUnit.
    double plotScale = 1.0;
    std::string plotUnit;
};

// The file's text: header line, units line, one row per sample. Deterministic: the same
// samples give the same bytes on every run.
std::string CsvText(const Strip& strip);
void WriteCsv(const std::filesystem::path& folder, const Strip& strip);
std::string FileName(WaveformId id);

// A small deterministic random source (SplitMix64), so that the files never depend on
// a library's generator.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t Next();
    // Uniform in [0, 1).
    double Uniform();
    // Uniform in [lo, hi).
    double Uniform(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
    // Standard normal (Box-Muller).
    double Gaussian();

private:
    std::uint64_t m_state;
};

} // namespace waveformgen
