// The ventilator screen of bedside (the real application, headless, scripted as a trainee
// would work it) against bedside-instructor over loopback: switching on, the start menu, a
// PIP dialled past its maximum and confirmed, the settings reports the instructor receives,
// and the ventilator alarms the scenario raises, with their LEDs, tones and muting.

#include "Processes.h"

#include "vent/VentPanel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using e2e::Process;
using e2e::ReadEvents;
using e2e::ReadFile;
using nlohmann::json;

namespace {

const std::string kBedside = BEDSIDE_PATH;
const std::string kInstructor = INSTRUCTOR_PATH;

// The events of one type (and, when given, with field == value).
std::vector<json> Of(const std::vector<json>& events, const std::string& type, const char* field = nullptr,
                     const json& value = nullptr) {
    std::vector<json> out;
    for (const auto& e : events)
        if (e["type"] == type && (!field || (e.contains(field) && e[field] == value))) out.push_back(e);
    return out;
}

std::optional<double> FirstAt(const std::vector<json>& events, double after = -1) {
    for (const auto& e : events)
        if (e["t"].get<double>() >= after) return e["t"].get<double>();
    return std::nullopt;
}

std::string Plus(int n) {
    std::string text = n > 0 ? std::string(1, '+') : std::string();
    text += std::to_string(n);
    return text;
}

TEST(VentEndToEnd, SettingsReportsAndScenarioAlarms) {
    namespace fs = std::filesystem;
    const std::string dir = std::string(TEST_TMP_DIR) + "/vent-e2e-" + std::to_string(::getpid());
    fs::remove_all(dir);
    fs::create_directories(dir + "/no-user-config");
    fs::create_directories(dir + "/device");

    const std::string key = "vent-e2e-" + std::to_string(::getpid());
    const auto port = e2e::FreeUdpPort();
    ASSERT_NE(port, 0);
    const std::string config = dir + "/bedside.toml";
    std::ofstream(config) << "[net]\nport = " << port << "\nconnection_key = \"" << key << "\"\ndiscovery = \"off\"\n";

    // One patient on this device: a quiet state, then the PEEP leak, then a self-check failure.
    const std::string device = "0123456789abcdef0123456789abcd0e";
    const std::string scenario = dir + "/scenario.toml";
    std::ofstream(scenario) << "[[patient]]\nname = \"Robin Vent\"\nmodel = \"Adult\"\nclothing = \"2\"\n"
                            << "treatments = { ecg = true, pads = false }\ndevices = [\"" << device << "\"]\n"
                            << "[[patient.state]]\nat = 0\nhr = 80\nspo2 = 97\nmap = 11\npplat = 22\n"
                            << "[[patient.state]]\nat = 9\nhr = 80\nspo2 = 97\nmap = 12\npplat = 23\n"
                            << "vent_alarm = \"PEEP Leak\"\n"
                            << "[[patient.state]]\nat = 16\nhr = 80\nspo2 = 97\nmap = 12\npplat = 23\n"
                            << "vent_alarm = \"Self Check Failure\"\n";

    // The trainee: switch on, resume the last settings (the defaults on a first start), then
    // PIP from 33 up past its maximum (it wraps to its minimum) and on to 30, and confirm.
    const VentParameterRange* pip = FindVentParameterRange("PIP");
    ASSERT_NE(pip, nullptr);
    ASSERT_EQ(pip->increment, 1);
    ASSERT_LE(pip->minValue, 30);
    ASSERT_GE(pip->maxValue, 33);
    const std::string script = dir + "/vent.txt";
    std::ofstream(script) << "at 1 click TogglePower\n"
                          << "at 4.5 click Confirm\n"
                          << "at 5.5 click CyclePIP\n"
                          << "at 5.7 dial " << Plus(pip->maxValue - 33) << "\n"
                          << "at 5.9 dial +1\n"
                          << "at 6.1 dial " << Plus(30 - pip->minValue) << "\n"
                          << "at 6.5 click Confirm\n"
                          // the PEEP leak arrives about 9 s after the link is up
                          << "at 13 click Cancel\n"
                          // the self-check failure about 16 s after
                          << "at 20 click Cancel\n";

    Process instructor(
        {kInstructor, "--scenario", scenario, "--config", config, "--bind", "127.0.0.1", "--duration", "60"}, {},
        dir + "/instructor.jsonl", dir + "/instructor.err");
    ASSERT_TRUE(e2e::WaitForText(dir + "/instructor.jsonl", "\"ready\"")) << ReadFile(dir + "/instructor.err");

    std::ofstream(dir + "/device/device-id") << device << "\n";
    const std::string eventsFile = dir + "/device/events.jsonl";
    Process bedside({kBedside, "--headless", "--realtime", "--screen", "vent", "--seconds", "23", "--config", config,
                     "--connect", "127.0.0.1:" + std::to_string(port), "--script", script, "--events", eventsFile},
                    {{"BEDSIDE_USER_DIR", dir + "/device"}, {"XDG_CONFIG_HOME", dir + "/no-user-config"}},
                    dir + "/device/out.txt", dir + "/device/err.txt");
    const auto status = bedside.Wait(90);
    ASSERT_TRUE(status.has_value()) << "bedside did not end";
    EXPECT_EQ(*status, 0) << ReadFile(dir + "/device/err.txt");
    instructor.Kill(SIGTERM);
    ASSERT_EQ(instructor.Wait(10), 0) << ReadFile(dir + "/instructor.err");

    const auto events = ReadEvents(eventsFile);
    const auto host = ReadEvents(dir + "/instructor.jsonl");
    ASSERT_FALSE(events.empty());

    // ---- settings reports: one per change, seven fields, as the instructor received them ----
    std::vector<std::string> received;
    for (const auto& e : Of(host, "command", "name", "CmdSendVentParameters")) {
        EXPECT_EQ(e["device"], device);
        ASSERT_EQ(e["args"].size(), 1u) << e.dump();
        received.push_back(e["args"][0].get<std::string>());
    }
    EXPECT_EQ(received, (std::vector<std::string>{"21;33;5;450;12;AC;(P)", "21;30;5;450;12;AC;(P)"}));
    // The device's own lines for what it sent, the same two.
    std::vector<std::string> sent;
    for (const auto& e : Of(events, "command", "name", "NetworkController.CmdSendVentParameters"))
        sent.push_back(e["args"][0].get<std::string>());
    EXPECT_EQ(sent, received);
    // And the ventilator's own line for each report it made.
    std::vector<std::string> reported;
    for (const auto& e : Of(events, "command", "name", "CmdSendVentParameters")) reported.push_back(e["text"]);
    EXPECT_EQ(reported, received);

    // ---- the PEEP leak: raised, listed, red LED, medium tone ----
    const auto peep = Of(events, "ventAlarm", "code", 2090);
    ASSERT_FALSE(peep.empty()) << "the PEEP leak never reached the ventilator";
    EXPECT_EQ(peep[0]["event"], "raised");
    EXPECT_EQ(peep[0]["description"], "PEEP Leak");
    EXPECT_EQ(peep[0]["priority"], "medium");
    const double raisedAt = peep[0]["t"].get<double>();
    EXPECT_LT(raisedAt, 13) << "raised too late for the mute that follows";
    // Raised once, however many states name it.
    EXPECT_EQ(Of(peep, "ventAlarm", "event", "raised").size(), 1u);
    const auto centreShown = FirstAt(Of(events, "ventCentre", "state", "shown"), raisedAt);
    ASSERT_TRUE(centreShown.has_value()) << "the alarm centre did not open";
    EXPECT_LT(*centreShown - raisedAt, 0.1);
    const auto medium = FirstAt(Of(Of(events, "tone", "source", "vent-alarm"), "tone", "name", "medium"), raisedAt);
    ASSERT_TRUE(medium.has_value()) << "no medium-priority tone";
    bool redOn = false;
    for (const auto& e : Of(events, "ventLed", "led", "red"))
        if (e["t"].get<double>() >= raisedAt && e["on"] == true && e["blink"] == 1.0) redOn = true;
    EXPECT_TRUE(redOn) << "the red LED was not triggered for a medium alarm";
    bool greenOn = false;
    for (const auto& e : Of(events, "ventLed", "led", "green"))
        if (e["on"] == true && e["t"].get<double>() < 2) greenOn = true;
    EXPECT_TRUE(greenOn) << "the green LED did not light on switching on";

    // ---- muting the only medium alarm hides the centre within one frame ----
    const auto muted = Of(peep, "ventAlarm", "event", "muted");
    ASSERT_EQ(muted.size(), 1u);
    const double mutedAt = muted[0]["t"].get<double>();
    EXPECT_NEAR(mutedAt, 13, 0.1);
    const auto hidden = FirstAt(Of(events, "ventCentre", "state", "hidden"), mutedAt);
    ASSERT_TRUE(hidden.has_value()) << "the centre stayed open after the mute";
    EXPECT_LE(*hidden - mutedAt, 0.05) << "more than a frame after the mute";
    bool toneStopped = false;
    for (const auto& e : Of(Of(events, "tone", "source", "vent-alarm"), "tone", "state", "stop"))
        if (e["t"].get<double>() >= mutedAt && e["t"].get<double>() - mutedAt <= 0.05) toneStopped = true;
    EXPECT_TRUE(toneStopped) << "the tone did not stop with the mute";

    // ---- the high-priority alarm cannot be muted: the centre stays, with its tone ----
    const auto self = Of(events, "ventAlarm", "code", 1001);
    ASSERT_FALSE(self.empty()) << "the self-check failure never reached the ventilator";
    EXPECT_EQ(self[0]["event"], "raised");
    EXPECT_EQ(self[0]["priority"], "high");
    const double highAt = self[0]["t"].get<double>();
    EXPECT_LT(highAt, 20);
    EXPECT_TRUE(Of(self, "ventAlarm", "event", "muted").empty()) << "a high-priority alarm was muted";
    const auto high = FirstAt(Of(Of(events, "tone", "source", "vent-alarm"), "tone", "name", "high"), highAt);
    ASSERT_TRUE(high.has_value()) << "no high-priority tone";
    bool redFast = false;
    for (const auto& e : Of(events, "ventLed", "led", "red"))
        if (e["t"].get<double>() >= highAt && e["on"] == true && e["blink"] == 0.5) redFast = true;
    EXPECT_TRUE(redFast) << "the red LED did not blink fast for a high alarm";
    const auto closed = FirstAt(Of(events, "ventCentre", "state", "hidden"), highAt);
    EXPECT_FALSE(closed && *closed < 22) << "the centre closed while a high-priority alarm was active";
    // (The run's end at 23 s stops every sound.)
    for (const auto& e : Of(Of(events, "tone", "source", "vent-alarm"), "tone", "state", "stop")) {
        const double t = e["t"].get<double>();
        EXPECT_FALSE(t > highAt && t < 22) << "the high-priority tone stopped: " << e.dump();
    }

    if (!HasFailure()) fs::remove_all(dir);
}

} // namespace
