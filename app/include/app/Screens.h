#pragma once
// The screens `bedside` can show, by name, and the settings they are built from.

#include "platform/App.h"
#include "platform/SettingsFile.h"
#include "platform/net/NetSettings.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace app {

// The keys, defaults and ranges are listed in docs/settings.md.
struct MonitorSettings {
    // Canvas units per millimetre of the display: 1280 over the display's width in mm
    // (217 mm on a 10-inch tablet). The sweep speed and the ECG gain are drawn true to paper.
    float pixelsPerMm = 5.9f;
    bool fahrenheit = false; // temperature arrives in degrees F; shown in degrees C unless set
    float ecgGain = 1;       // x0.5, x1 or x2: 5, 10 or 20 mm/mV
    float hrAlarmLow = 60;   // heart-rate alarm range, beats per minute
    float hrAlarmHigh = 100;
    // The patient shown until the first vitals arrive, in the `vitals` words of docs/script.md.
    std::string startVitals = kStartVitals;
    // A heart rate set over a rhythm's own also fits its PR, ST and T to the rate; off for a
    // controller that sends definitions already tuned to their rate.
    bool adaptIntervalsToRate = true;

    static constexpr const char* kStartVitals =
        "hr=80 spo2=97 spo2amp=100 rr=14 etco2=36 temp=98.6 sbp=120 dbp=80 rhythm=\"Normal Sinus\"";

    bool operator==(const MonitorSettings&) const = default;
};

// The guided AED panel ([aed] in the settings file).
struct AedSettings {
    bool voice = true; // speak the prompts (they are shown as text either way)

    bool operator==(const AedSettings&) const = default;
};

// The multi-lead strip's printer ([strip] in the settings file).
struct StripSettings {
    std::string printsFolder; // where printed strips are kept; empty: UserDataFolder()/prints

    bool operator==(const StripSettings&) const = default;
};

// How the device reaches the controller app (the rest of [net] is platform::net::NetSettings).
struct LinkSettings {
    std::string connect;            // "HOST:PORT" (or "HOST": port net.port); empty: search the network
    std::string discovery = "auto"; // "auto" (search in a window, not headless), "on", "off"
    bool demo = true;               // the demo loop plays while a controller is wanted but not connected

    bool operator==(const LinkSettings&) const = default;
};

struct Settings {
    float fixedStep = 0.004f; // seconds per fixed step (one ECG sample per step)
    bool portrait = false;
    std::string dataFolder;        // empty: the usual lookup (platform::DataFolder)
    std::string logLevel = "info"; // --log-level and SPDLOG_LEVEL win
    std::string logFile;           // empty: standard error only
    std::string eventsFile;        // the event log (docs/events.md); empty: none. --events wins.
    MonitorSettings monitor;
    AedSettings aed;
    StripSettings strip;
    platform::net::NetSettings net;
    LinkSettings link;
    // Not a key: set by `bedside` when it opens a window. net.discovery "auto" searches only
    // then, so headless runs and tests join a controller only when asked.
    bool window = false;

    bool operator==(const Settings&) const = default;
};

// Reads every key of the application but [log] (the [net] table too), by the file's rules:
// absent keys keep the values in `s`, bad ones are logged and clamped or ignored. Does not warn
// about unknown keys; the caller does once everything has been read.
void ReadSettings(platform::SettingsFile& file, Settings& s);
// Only [log]; ReadSettings reads every other key. [log] comes first so that what the rest of
// the file has to say reaches the log file.
void ReadLogSettings(platform::SettingsFile& file, Settings& s);

using ScreenBuilder = std::function<void(platform::App&, const Settings&)>;

// Name -> builder. "monitor" is always there and is the default.
const std::map<std::string, ScreenBuilder>& Screens();
std::vector<std::string> ScreenNames();

// Replaces what the app shows by the screen of that name: everything of the old screen goes
// first (its components, routines, delayed calls, sounds and key bindings).
// std::invalid_argument for an unknown name, before anything changes.
void ShowScreen(platform::App& app, const std::string& name, const Settings& settings);

} // namespace app
