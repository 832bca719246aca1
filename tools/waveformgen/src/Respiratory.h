#pragma once
// The plethysmogram, the respiration curve and the nine capnograms.

#include "Strip.h"

#include <vector>

namespace waveformgen {

Strip MakePleth();
Strip MakeResp();
// Every capnography id, CAPNORMAL .. CAPSEDAT.
std::vector<Strip> MakeCapnograms();

// What the monitor multiplies a capnogram by for an end-tidal reading c (mmHg) is
// c / 20 x this factor. Each file is written at 2 / factor times its curve in mmHg
// (for an end-tidal reading of 40), so that every capnogram's end-tidal level lands at
// the same height for the same reading.
double CapnographyHeightFactor(WaveformId id);

} // namespace waveformgen
