/*
 * Reads the settings file into the Settings structure, with the two log keys apart from the rest
 * so that either group can be read without the other. Simple values go straight from the reader
 * into their field, with a range or word list. Values that need translating or checking first go
 * through a local, and the field is written after the test.
 */
#include "app/Screens.h"

#include "monitor/EcgGain.h"
#include "monitor/VitalSigns.h"
#include "net/CustomNetworkManager.h"
#include "platform/Log.h"

namespace app {

void ReadLogSettings(platform::SettingsFile& file, Settings& s) {
    file.Choice("log.level", s.logLevel, {"trace", "debug", "info", "warn", "warning", "error", "critical", "off"});
    file.Text("log.file", s.logFile);
}

void ReadSettings(platform::SettingsFile& file, Settings& s) {
    file.Number("platform.fixed_step", s.fixedStep, 0.001f, 0.1f, "s");
    // The file holds words and the structure a bool, so the current choice is turned into a word
    // first and turned back when Choice reports success.
    std::string orientation = s.portrait ? "portrait" : "landscape";
    if (file.Choice("platform.orientation", orientation, {"landscape", "portrait"}))
        s.portrait = orientation == "portrait";
    file.Text("platform.data_folder", s.dataFolder);
    file.Text("events.file", s.eventsFile);

    MonitorSettings& m = s.monitor;
    file.Number("monitor.pixels_per_mm", m.pixelsPerMm, 1.0f, 40.0f, "/mm");
    std::string unit = m.fahrenheit ? "fahrenheit" : "celsius";
    if (file.Choice("monitor.temperature_unit", unit, {"celsius", "fahrenheit"})) m.fahrenheit = unit == "fahrenheit";
    // The gain keys offer three steps; another value is taken to the nearest of them.
    float gain = m.ecgGain;
    // The range test comes first, then the step: 1.9 is within 0.5 to 2 but is stored as 2, with a
    // warning.
    if (file.Number("monitor.ecg_gain", gain, 0.5f, 2.0f)) {
        const float step = EcgGain::NearestStep(gain);
        if (step != gain) platform::Log::Warning("monitor.ecg_gain = {} is not 0.5, 1 or 2; using {}", gain, step);
        m.ecgGain = step;
    }
    // The limits are checked as a pair before either is stored. A low of 120 and a high of 100
    // each fit their own range, yet together they are refused and both former limits stay; equal
    // values are refused too.
    float low = m.hrAlarmLow, high = m.hrAlarmHigh;
    file.Number("monitor.hr_alarm_low", low, 20.0f, 250.0f, "/min");
    file.Number("monitor.hr_alarm_high", high, 25.0f, 300.0f, "/min");
    if (low < high) {
        m.hrAlarmLow = low;
        m.hrAlarmHigh = high;
    } else {
        platform::Log::Warning("monitor.hr_alarm_low = {} is not below monitor.hr_alarm_high = {}; using {}-{} /min",
                               low, high, m.hrAlarmLow, m.hrAlarmHigh);
    }
    // The parse result is dropped and the field stays text; the parse serves as a test, and its
    // exception's message becomes the complaint returned to the reader.
    file.Text("monitor.start_vitals", m.startVitals, [](const std::string& text) -> std::string {
        try {
            ParseVitalSigns(text);
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    });
    file.Flag("monitor.adapt_intervals_to_rate", m.adaptIntervalsToRate);
    file.Flag("aed.voice", s.aed.voice);
    file.Text("strip.prints_folder", s.strip.printsFolder);
    platform::net::ReadNetSettings(file, s.net);
    // Empty text passes, so the key may be left blank; the address is parsed only when there is
    // one.
    file.Text("net.connect", s.link.connect, [](const std::string& text) -> std::string {
        if (!text.empty() && !ParseHostAddress(text))
            return "is not HOST:PORT (a dotted IPv4 address, a port 1..65535)";
        return {};
    });
    file.Choice("net.discovery", s.link.discovery, {"auto", "on", "off"});
    file.Flag("net.demo", s.link.demo);
}

} // namespace app
