#pragma once

#include <string>

#include "Output.h"
#include "ekgpaper/StripRenderer.h"

namespace ekgsynth {

// The strip as the shared renderer draws it: the rows' lead names as titles, a header naming
// the rhythm, the property writes and the noise. Reads strip's samples in place.
ekgpaper::PaperStrip ToPaperStrip(const Strip& strip);

// Writes the strip to whichever of the two paths is not empty.
void WritePaper(const Strip& strip, const ekgpaper::PaperSettings& paper, const std::string& pngPath,
                const std::string& pdfPath);

} // namespace ekgsynth
