#pragma once
// Rhythm tuning: the bedside monitor (lead II, pleth, respiration, the numerics) beside a
// scrolling panel of sliders, one per property of the current rhythm, each with its value.
// A slider change rewrites the current rhythm at once, so lead II shows it within a beat.
//
// Nodes (docs/script.md): those of the monitor screen; each property's slider is named
// "Slider " and the property's name ("Slider Rate"), for `drag` and `slider`.

#include "app/Screens.h"
#include "platform/App.h"

namespace app {

void BuildTuningScreen(platform::App& app, const Settings& settings);

} // namespace app
