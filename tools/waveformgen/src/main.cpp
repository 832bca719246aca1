// waveformgen: writes the 24 recorded-waveform CSV files the monitor reads, and a PNG of
// each as the library loads it.
//
//   waveformgen --out assets/waveforms [--png docs/waveforms] [--only NAME ...]
//
// The output depends on nothing but this program and the engine, so regenerating gives the
// same bytes.

#include "Cardiac.h"
#include "Respiratory.h"
#include "Sheet.h"
#include "Strip.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    CLI::App app{"Writes the recorded-waveform CSV files and their picture sheet"};
    std::string out;
    std::string png;
    std::vector<std::string> only;
    app.add_option("--out", out, "folder for the CSV files")->required();
    app.add_option("--png", png, "folder for one PNG per file");
    app.add_option("--only", only, "ids to write (default: all)");
    CLI11_PARSE(app, argc, argv);

    try {
        std::vector<waveformgen::Strip> strips = waveformgen::MakeCardiacStrips();
        strips.push_back(waveformgen::MakePleth());
        strips.push_back(waveformgen::MakeResp());
        for (auto& s : waveformgen::MakeCapnograms()) strips.push_back(std::move(s));
        std::sort(strips.begin(), strips.end(), [](const auto& a, const auto& b) { return a.id < b.id; });

        for (const auto& strip : strips) {
            const std::string name{WaveformIdName(strip.id)};
            if (!only.empty() && std::find(only.begin(), only.end(), name) == only.end()) continue;
            waveformgen::WriteCsv(out, strip);
            std::string line = fmt::format("{:<14}{:>6} rows", name, strip.samples.size());
            if (!png.empty()) {
                const auto summary = waveformgen::DrawSheet(strip, out, png);
                line += fmt::format("  {:>6} samples {:7.2f} s  {:>4} beats", summary.samples, summary.seconds,
                                    summary.beats);
            }
            std::cout << line << '\n';
        }
    } catch (const std::exception& e) {
        std::cerr << "waveformgen: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
