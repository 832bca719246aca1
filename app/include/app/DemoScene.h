#pragma once
// The demonstration monitor: a sweeping lead II trace from the synthesis engine, a pleth curve
// that follows its beats, numeric readouts, a heart icon that fills at each beat, a radial
// measurement countdown, a fading banner, a button that beeps and a slider for the rate.

#include "app/Screens.h"
#include "platform/App.h"

namespace app {

void BuildDemoScene(platform::App& app, const Settings& settings);

} // namespace app
