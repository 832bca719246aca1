#pragma once
// The screens `bedside` can show, by name, and the settings they are built from.

#include "platform/App.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace app {

struct Settings {
    float fixedStep = 0.004f; // seconds per fixed step (one ECG sample per step on the demo)
    bool portrait = false;
    float demoRate = 72; // beats per minute the demo starts with
};

using ScreenBuilder = std::function<void(platform::App&, const Settings&)>;

// Name -> builder. "demo" is always there.
const std::map<std::string, ScreenBuilder>& Screens();
std::vector<std::string> ScreenNames();

} // namespace app
