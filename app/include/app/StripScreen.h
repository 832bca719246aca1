#pragma once
// The multi-lead strip screen: the current rhythm as a 12-lead printout (four rows: I aVR V1
// V4, II aVL V2 V5, III aVF V3 V6 and a lead II rhythm strip) on ECG paper coming out of the
// recorder, still or sweeping, and printed to PDF and PNG.
//
// Clickable nodes (docs/script.md): StaticMode, MovingMode, PrintStrip.

#include "app/Screens.h"
#include "platform/App.h"

#include <filesystem>

namespace app {

void BuildStripScreen(platform::App& app, const Settings& settings);

// Where prints go: strip.prints_folder, else prints/ in the user's data folder.
std::filesystem::path PrintsFolder(const Settings& settings);

} // namespace app
