#pragma once
// The picture sheet: one PNG per waveform file, drawn from the record the library makes of it.

#include "Strip.h"

#include <filesystem>
#include <string>

namespace waveformgen {

struct SheetSummary {
    std::size_t samples = 0; // after the library's resampling
    double seconds = 0.0;    // at 0.008 s per drawn point
    int beats = 0;           // beat starts the sweep display would detect (0 when it does not)
};

// Loads the file of strip.id from csvFolder through the waveform library and writes
// pngFolder/<ID>.png.
SheetSummary DrawSheet(const Strip& strip, const std::filesystem::path& csvFolder,
                       const std::filesystem::path& pngFolder);

} // namespace waveformgen
