#pragma once
// The 12-lead view on the bedside monitor: a "12-Lead" key with its indicator in the key bar,
// and over the screen, once the controller app switches the view on, the window with the
// patient's 12-lead print-out revealed over the load time ("loading" blinks meanwhile), or,
// when there is no print-out of that name, the error panel for five seconds.
//
// Clickable nodes (docs/script.md): those of the monitor screen, ToggleEKGDisplay (the
// 12-lead key: the window back), CloseEKGDisplay (the window's close key, once the picture is
// complete) and DismissEKGDisplay (beside the window, once the picture is complete).

#include "app/MonitorScreen.h"
#include "app/Screens.h"
#include "platform/App.h"

namespace app {

// The 12-lead view over a monitor built by BuildMonitor (inside the caller's build batch):
// its key goes at mon.nextKeyX of the key bar.
void BuildTwelveLead(platform::App& app, const MonitorParts& mon);

void BuildTwelveLeadScreen(platform::App& app, const Settings& settings);

} // namespace app
