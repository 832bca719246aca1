#pragma once
// The recorded ECG strips, drawn by our own synthesis engine.

#include "Strip.h"

#include <vector>

namespace waveformgen {

// NORMAL .. DEFIB, every cardiac id.
std::vector<Strip> MakeCardiacStrips();

} // namespace waveformgen
