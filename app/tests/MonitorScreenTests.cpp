// The monitor screen run headless on the simulated clock, driven by scripts as a trainee and
// an instructor would drive it, and checked through the event log and the screen's nodes.
#include "app/MonitorScreen.h"
#include "app/ScriptCommands.h"
#include "ecg/EKGManager.h"
#include "monitor/EcgGain.h"
#include "monitor/GraphController.h"
#include "monitor/OverlappingWaveFormDisplay.h"
#include "platform/HeadlessScript.h"
#include "platform/Label.h"
#include "platform/Node.h"
#include "platform/Polyline.h"
#include "platform/SoundChannel.h"

#include "monitor/TriggeredWaveformDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <fstream>
#include <regex>
#include <set>
#include <string>

namespace {

using nlohmann::json;

// One monitor of its own (its clock starts at 0) with its event log captured.
class Session {
public:
    Session() { EKGManager::ResetState(); }
    ~Session() {
        app.scene().Clear();
        EKGManager::ResetState();
    }

    void Build(const app::Settings& settings = {}) {
        app::BuildMonitorScreen(app, settings);
        app.scene().eventLog().Capture(true);
    }
    // Plays the script and runs at least `seconds` of simulated time; the run's exit status.
    int Play(const std::string& text, double seconds = 0) {
        app::AddScriptCommands(script);
        script.Parse(text, "test-script");
        platform::HeadlessOptions o;
        o.seconds = seconds;
        o.script = &script;
        return platform::RunHeadless(app, o);
    }

    platform::Node& Node(const std::string& name) {
        platform::Node* n = app.scene().FindByName(name, true);
        EXPECT_NE(n, nullptr) << name;
        return *n;
    }
    GraphController& Graph() { return *Node("Graph").GetComponent<GraphController>(); }

    // Events of a type matching every given field, in the order written.
    std::vector<json> Events(const std::string& type, const json& fields = json::object()) {
        std::vector<json> out;
        for (const json& e : app.scene().eventLog().captured()) {
            if (e.value("type", "") != type) continue;
            bool match = true;
            for (auto& [k, v] : fields.items()) match = match && e.contains(k) && e[k] == v;
            if (match) out.push_back(e);
        }
        return out;
    }
    // The first such event at or after time t (null when none).
    json First(const std::string& type, const json& fields, double t = 0) {
        for (const json& e : Events(type, fields))
            if (e["t"].get<double>() >= t - 1e-9) return e;
        return nullptr;
    }
    // The heart-rate readout's last value written up to time t.
    int RateAt(double t) {
        int rate = -1;
        for (const json& e : Events("readout", {{"name", "HR"}}))
            if (e["t"].get<double>() <= t && e["text"] != "--") rate = std::stoi(e["text"].get<std::string>());
        return rate;
    }

    platform::App app;
    platform::HeadlessScript script;
};

class MonitorScreen : public ::testing::Test, public Session {};

// A session of keys and clinical states: each press reaches its component by node name, and
// the readouts, the banner's alarms and the tones follow in the event log.
TEST_F(MonitorScreen, KeysAndVitalsShowInTheEventLog) {
    Build();
    ASSERT_EQ(Play(R"(
at 6 vitals hr=130 rhythm="Sinus Tachycardia"
at 14 click AlarmReset
at 15 click EcgGain2
at 16 click ToggleCapnography
at 16 vitals respwave=CAPNORMAL etco2=40
at 17 click VolOnOff
at 18 vitals hr=0 rhythm="Asystole" spo2=0
)",
                   24),
              0);

    // Learnt ECG of the starting patient: 80/min, no alarm.
    EXPECT_NEAR(RateAt(6), 80, 2);
    const json tachy = First("alarm", {{"source", "banner"}, {"name", "TACHY"}, {"state", "raised"}}, 6);
    ASSERT_FALSE(tachy.is_null());
    EXPECT_EQ(tachy["priority"], "medium");
    EXPECT_LT(tachy["t"].get<double>(), 10);
    EXPECT_NEAR(RateAt(14), 130, 3);
    EXPECT_GE(First("alarm", {{"source", "banner"}, {"state", "raised"}})["t"].get<double>(), 6)
        << "no alarm for the starting patient, also while its ECG is learnt";

    // The silence key stops the alarm tone at once.
    EXPECT_FALSE(First("press", {{"name", "AlarmReset"}}, 14).is_null());
    const json stop = First("tone", {{"name", "alarm"}, {"state", "stop"}}, 14);
    ASSERT_FALSE(stop.is_null());
    EXPECT_NEAR(stop["t"].get<double>(), 14, 0.02);

    // Gain x2: 20 mm/mV, the calibration pulse twice as tall, detection unchanged.
    auto* gain = Node("Monitor").GetComponent<EcgGain>();
    EXPECT_EQ(gain->gain(), 2);
    auto& cal = *Node("Calibration").GetComponent<platform::Polyline>();
    EXPECT_NEAR(cal.GetY(2), 2 * 10 * 5.9f, 0.01f);
    EXPECT_NEAR(RateAt(18), 130, 3);

    // Capnography on: the EtCO2 readout is shown and the strip plays the capnogram.
    EXPECT_TRUE(Node("CapnoPanel").isShownInHierarchy());
    EXPECT_EQ(Node("RespStrip").GetComponent<OverlappingWaveFormDisplay>()->waveType(), WaveformId::CAPNORMAL);
    EXPECT_FALSE(First("readout", {{"name", "EtCO2"}, {"text", "40"}}, 16).is_null());

    // Volume off: every tone channel silent.
    for (const auto& channel : Graph().audioSources()) EXPECT_EQ(channel->volume(), 0);

    // Asystole: high priority, after the two seconds without a QRS; the flatline tone.
    const json asystole = First("alarm", {{"source", "banner"}, {"name", "ASYSTOLE"}, {"state", "raised"}}, 18);
    ASSERT_FALSE(asystole.is_null());
    EXPECT_EQ(asystole["priority"], "high");
    EXPECT_GT(asystole["t"].get<double>(), 19.5);
    EXPECT_LT(asystole["t"].get<double>(), 21.5);
    EXPECT_FALSE(First("tone", {{"name", "flatline"}, {"state", "start"}}, 18).is_null());
    EXPECT_FALSE(First("readout", {{"name", "SpO2"}, {"text", "0"}}, 18).is_null());
}

// The ECG runs in real time at any fixed step: one second on the screen is one second of ECG
// (the detected rate is the set one), and the sweep covers 25 mm/s at the display's density.
// Reads the newest point the pleth strip drew, once a frame.
struct PlethProbe : platform::Component {
    TriggeredWaveformDisplay* pleth = nullptr;
    std::vector<std::pair<double, float>> samples; // (time, height above the baseline)
    void OnLateFrame() override {
        const int newest = pleth->posIndex - 1;
        if (newest >= 0 && newest < pleth->waveRenderer->positionCount())
            samples.emplace_back(clock().timeAsDouble(),
                                 std::fabs(pleth->waveRenderer->GetY(newest) - pleth->baseline));
    }
};

// The pleth follows the ECG on the screen beat by beat: every upstroke comes after a QRS the
// monitor detected, one upstroke a beat, at 60 and at 140/min.
TEST_F(MonitorScreen, EveryPlethUpstrokeFollowsADetectedQrs) {
    for (const char* rate : {"60", "140"}) {
        Build();
        std::vector<double> qrs;
        platform::Clock& clock = app.scene().clock();
        const double learnt = clock.timeAsDouble() + 5; // the monitor has learnt the ECG by then
        auto& probe = app.scene().CreateNode("PlethProbe").AddComponent<PlethProbe>();
        probe.pleth = Node("PlethStrip").GetComponent<TriggeredWaveformDisplay>();
        const auto beat =
            Graph().heartData.OnHeartPeak.Subscribe([&](EKG::HeartWaveform*) { qrs.push_back(clock.timeAsDouble()); });
        ASSERT_EQ(Play(std::string("at 0 vitals rhythm=\"Normal Sinus\" hr=") + rate, 12), 0);
        Graph().heartData.OnHeartPeak.Unsubscribe(beat);

        float top = 0;
        for (const auto& [t, h] : probe.samples) top = std::max(top, h);
        ASSERT_GT(top, 0) << rate << "/min: the pleth never left its baseline";
        // An upstroke: the curve passes half its height on the way up, from near its
        // baseline (the dicrotic wave after the notch is no new pulse).
        std::vector<double> upstrokes;
        bool low = true;
        for (const auto& [t, h] : probe.samples) {
            if (low && h >= top / 2) upstrokes.push_back(t);
            low = h < top / 5 || (low && h < top / 2);
        }

        ASSERT_GE(qrs.size(), 8u) << rate;
        const double beatSeconds = 60.0 / std::stod(rate);
        int checked = 0;
        for (double u : upstrokes) {
            if (u < learnt) continue;
            const auto after = std::upper_bound(qrs.begin(), qrs.end(), u);
            ASSERT_NE(after, qrs.begin()) << "an upstroke at " << u << " s with no QRS before it";
            EXPECT_LT(u - *(after - 1), beatSeconds) << rate << "/min, upstroke at " << u << " s";
            ++checked;
        }
        const auto beatsAfter5 = std::count_if(qrs.begin(), qrs.end(), [&](double t) { return t >= learnt; });
        EXPECT_NEAR(checked, beatsAfter5, 1) << rate << "/min: one upstroke a beat";
        app.scene().Clear();
        EKGManager::ResetState();
    }
}

TEST(MonitorScreenGeometry, EcgInRealTimeAndPaperTrueAtAnyStepAndDensity) {
    struct Case {
        float fixedStep, pixelsPerMm;
    };
    for (const Case c : {Case{0.004f, 5.9f}, Case{0.002f, 5.9f}, Case{0.01f, 8.0f}}) {
        SCOPED_TRACE("fixed step " + std::to_string(c.fixedStep) + ", " + std::to_string(c.pixelsPerMm) + " /mm");
        Session m;
        app::Settings s;
        s.fixedStep = c.fixedStep;
        s.monitor.pixelsPerMm = c.pixelsPerMm;
        m.Build(s);
        platform::App& app = m.app;
        for (int f = 0; f < 8 * 60; ++f) app.Frame(1.0 / 60);
        EXPECT_NEAR(m.RateAt(8), 80, 2);

        GraphController& g = m.Graph();
        const float before = g.duration() * g.width();
        for (int f = 0; f < 60; ++f) app.Frame(1.0 / 60);
        float travelled = g.duration() * g.width() - before;
        if (travelled < 0) travelled += g.width();
        EXPECT_NEAR(travelled, 25 * c.pixelsPerMm, 25 * c.pixelsPerMm * 0.02f);
        // One point per fixed step, so that no step's sample is drawn over by the next (two
        // samples on one point would drop R peaks and make the complexes uneven).
        const float stepsPerSweep = g.width() / (25 * c.pixelsPerMm * c.fixedStep);
        const int points = g.heartData.lineRenderer()->positionCount();
        EXPECT_GE(points, stepsPerSweep);
        EXPECT_LT(points, stepsPerSweep * 1.005f);
        // 1 mV at x1 is 10 mm, on the trace and on the calibration pulse.
        EXPECT_NEAR(g.heartData.verticalScale * 80, 10 * c.pixelsPerMm, 1e-3f);
        EXPECT_NEAR(m.Node("Calibration").GetComponent<platform::Polyline>()->GetY(2), 10 * c.pixelsPerMm, 1e-3f);
    }
}

// Portrait is a layout of its own: the waves stacked across the whole width, the numerics
// below them; and the temperature in the unit of the settings.
TEST_F(MonitorScreen, PortraitStacksTheWavesAboveTheNumerics) {
    app::Settings s;
    s.portrait = true;
    s.monitor.fahrenheit = true;
    Build(s);
    for (int f = 0; f < 30; ++f) app.Frame(1.0 / 60);
    EXPECT_EQ(app.scene().screen().canvasSize().x, 800);
    const platform::Rect& ecg = Node("EcgLane").rect();
    const platform::Rect& resp = Node("RespLane").rect();
    const platform::Rect& hr = Node("HR").rect();
    EXPECT_EQ(ecg.width(), 800);
    EXPECT_LT(resp.anchoredPosition.y, ecg.anchoredPosition.y);
    EXPECT_LT(hr.anchoredPosition.y + hr.height(), resp.anchoredPosition.y + 1);
    EXPECT_EQ(Node("Temp").Find("Value")->GetComponent<platform::Label>()->text(), "98.6");
}

// docs/script.md lists the clickable nodes of the monitor: each is there and takes a click.
TEST_F(MonitorScreen, TheDocumentedNodesCanBeClicked) {
    std::ifstream in(std::string(BEDSIDE_SOURCE_DIR) + "/docs/script.md");
    ASSERT_TRUE(in);
    std::set<std::string> names;
    bool section = false;
    const std::regex row(R"(^\| `([A-Za-z0-9]+)` \|)");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("## ", 0) == 0) section = line.find("monitor screen") != std::string::npos;
        std::smatch m;
        if (section && std::regex_search(line, m, row)) names.insert(m[1]);
    }
    ASSERT_GE(names.size(), 7u);
    Build();
    std::string text;
    double t = 1;
    for (const auto& n : names) text += "at " + std::to_string(t += 0.5) + " click " + n + "\n";
    EXPECT_EQ(Play(text), 0);
    for (const auto& n : names) EXPECT_FALSE(First("press", {{"name", n}}).is_null()) << n;
}

// Script lines that cannot be carried out name their line; vitals are checked when read.
TEST_F(MonitorScreen, BadScriptLinesNameTheirLine) {
    app::AddScriptCommands(script);
    for (const char* bad : {"at 1 vitals hr=fast", "at 1 vitals pulse=80", "at 1 vitals", "at 1 vitals 80",
                            "at 1 vitals rhythm=\"No Such Rhythm\""}) {
        try {
            platform::HeadlessScript s;
            app::AddScriptCommands(s);
            s.Parse(std::string("# comment\n") + bad, "bad.txt");
            ADD_FAILURE() << bad << " was accepted";
        } catch (const platform::ScriptError& e) {
            EXPECT_EQ(e.line(), 2) << bad;
            EXPECT_NE(std::string(e.what()).find("bad.txt:2:"), std::string::npos) << e.what();
        }
    }
    Build();
    EXPECT_EQ(Play("at 0.5 click NoSuchKey\n"), 2);
}

} // namespace

// The settings decide whether a rate set over a rhythm's own fits its intervals: by default
// the QT of the sinus rhythm shortens at 150/min; a controller that sends definitions tuned
// to their rate turns that off and gets the rate alone.
TEST(MonitorScreenRate, TheSettingDecidesWhetherTheIntervalsFollowTheRate) {
    auto valueAfter = [](bool adapt, const std::string& name) {
        Session s;
        app::Settings settings;
        settings.monitor.adaptIntervalsToRate = adapt;
        app::ShowScreen(s.app, "monitor", settings);
        EXPECT_EQ(s.Play("at 0 vitals rhythm=\"Normal Sinus\" hr=150", 1), 0);
        double value = NAN;
        for (const auto& p : *EKGManager::ekgDefinition()->Props)
            if (p.Name == name) value = p.Value;
        return value;
    };
    EXPECT_LT(valueAfter(true, "St") + valueAfter(true, "T"), 300);
    EXPECT_EQ(valueAfter(false, "St"), 153);
    EXPECT_EQ(valueAfter(false, "T"), 195);
    EXPECT_EQ(valueAfter(false, "Rate"), 150);
    EKGManager::adaptIntervalsToRate(true);
}
