// The tuning and 12-lead screens run headless: a slider moved by script changes lead II from
// the next beat on; over a real link on loopback, the controller's print-out name, load time and
// 12-lead switch open the print-out and reveal it over that time.

#include "LinkedScreen.h"
#include "app/ScriptCommands.h"
#include "app/TuningScreen.h"
#include "app/TwelveLeadScreen.h"
#include "ecg/EKGDisplay.h"
#include "ecg/EKGManager.h"
#include "net/Catalogue.h"
#include "net/NetworkController.h"
#include "net/NetworkHandler.h"
#include "net/RecordCodec.h"
#include "net/Records.h"
#include "platform/Clock.h"
#include "platform/HeadlessScript.h"
#include "platform/Node.h"
#include "platform/UiInput.h"
#include "platform/net/NetworkManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;

std::vector<json> Events(platform::App& app, const std::string& type, const json& fields = json::object()) {
    std::vector<json> out;
    for (const json& e : app.scene().eventLog().captured()) {
        if (e.value("type", "") != type) continue;
        bool match = true;
        for (auto& [k, v] : fields.items()) match = match && e.contains(k) && e[k] == v;
        if (match) out.push_back(e);
    }
    return out;
}

class Screens : public ::testing::Test {
protected:
    Screens() { EKGManager::ResetState(); }
    ~Screens() override {
        app.scene().Clear();
        EKGManager::ResetState();
    }
    int Play(const std::string& text, double seconds = 0) {
        app.scene().eventLog().Capture(true);
        app::AddScriptCommands(script);
        script.Parse(text, "test-script");
        platform::HeadlessOptions o;
        o.seconds = seconds;
        o.script = &script;
        return platform::RunHeadless(app, o);
    }
    platform::App app;
    platform::HeadlessScript script;
};

// "Rate" dragged to 95 on the tuning panel: one tuning line, the rhythm's entry 95, and the
// beats of lead II 60/95 s apart from the second beat after the change; a script's slider
// reaches a property below the panel's fold.
TEST_F(Screens, TuningRateTo95SpeedsUpLeadIIWithinABeat) {
    app::BuildTuningScreen(app, {});
    ASSERT_EQ(Play(R"(
at 6 drag "Slider Rate" 0.475
at 12 slider Nseed 12
)",
                   14),
              0);
    const auto tuning = Events(app, "tuning");
    ASSERT_EQ(tuning.size(), 2u);
    EXPECT_EQ(tuning[0]["name"], "Rate");
    EXPECT_EQ(tuning[0]["value"], 95);
    EXPECT_EQ(tuning[1]["name"], "Nseed");
    std::map<std::string, double> entries;
    for (const auto& p : *EKGManager::ekgDefinition()->Props) entries[p.Name] = p.Value;
    EXPECT_EQ(entries["Rate"], 95);
    EXPECT_EQ(entries["Nseed"], 12);
    std::vector<double> beats;
    for (const json& e : Events(app, "tone", {{"name", "beat"}, {"state", "start"}}))
        if (e["t"].get<double>() > 6 && e["t"].get<double>() < 12) beats.push_back(e["t"].get<double>());
    ASSERT_GE(beats.size(), 6u);
    for (std::size_t i = 1; i + 1 < beats.size(); ++i)
        EXPECT_NEAR(beats[i + 1] - beats[i], 60.0 / 95, 0.03) << "beat " << i;
}

// A slider line the panel cannot carry out stops the run naming it.
TEST_F(Screens, TuningScriptErrors) {
    app::BuildTuningScreen(app, {});
    EXPECT_EQ(Play("at 1 slider NoSuchProperty 3\n"), 2);
    EXPECT_THROW(script.Parse("at 1 slider Rate fast\n", "bad"), std::exception);
}

// The 12-lead screen's keys: a tap beside the window does nothing while the print-out loads
// and closes it once complete; the close key closes it and the 12-lead key brings it back.
TEST_F(Screens, TwelveLeadKeys) {
    app::BuildTwelveLeadScreen(app, {});
    ASSERT_EQ(Play(R"(
at 0 printout "Normal Sinus"
at 0 loadtime 3
at 1 treatments ekg12=on
at 5 click CloseEKGDisplay
at 6 click ToggleEKGDisplay
)",
                   7),
              0);
    auto* window = app.scene().FindByName("EKGImageWindow", true);
    EXPECT_TRUE(window->shown());
    auto tapBeside = [&] {
        app.input().PointerDown({20, 400});
        app.input().PointerUp({20, 400});
        app.scene().Step(0.02);
    };
    EKGDisplay::ins()->SetEKGDisplay(true);
    for (int i = 0; i < 10; ++i) app.scene().Step(0.02);
    ASSERT_TRUE(EKGDisplay::ins()->loadingImage);
    tapBeside();
    EXPECT_TRUE(window->shown()) << "not while loading";
    for (int i = 0; i < 160; ++i) app.scene().Step(0.02);
    tapBeside();
    EXPECT_FALSE(window->shown());

    std::vector<std::string> states;
    for (const json& e : Events(app, "twelve_lead")) states.push_back(e["state"]);
    EXPECT_EQ(states, (std::vector<std::string>{"on", "loading", "shown", "closed", "window", "on", "loading", "shown",
                                                "closed"}));
    EXPECT_FALSE(Events(app, "press", {{"name", "DismissEKGDisplay"}}).empty());
}

// The 12-lead screen linked to a controller of our own: the active patient's state names the
// print-out, the load time arrives as its notification, and the 12-lead switch opens it.
class TwelveLeadLink : public apptest::LinkedScreen {
protected:
    TwelveLeadLink() : LinkedScreen("twelve-lead-test", 10) {
        EXPECT_TRUE(host.StartHost());
        app::Settings screen;
        screen.net = settings;
        screen.link.connect = "127.0.0.1:" + std::to_string(host.hostPort());
        app::BuildTwelveLeadScreen(app, screen);
        app.scene().eventLog().Capture(true);
    }
    void Treatments(bool ekg12) {
        Call("NetworkController", "RpcInitTreatments", {false, true, false, false, false, false, false, ekg12});
    }
};

TEST_F(TwelveLeadLink, TheControllersPrintOutRevealsOverItsLoadTime) {
    ASSERT_TRUE(RunUntil([&] {
        for (auto* c : NetworkController::All(app.scene()))
            if (c->isOwned()) return host.Objects().size() == 1;
        return false;
    })) << "the device never linked";
    Call("NetworkController", "RpcSetCharactersToLoad",
         {platform::net::ByteArray{
             ObjectSerilazer::SerializeToByteArray(CharactersToLoad({CharacterToLoad("1 Alex", "1", "Male03")}))}});
    Treatments(false);
    ASSERT_TRUE(RunUntil([&] { return NetworkHandler::ins()->ecgActive; }));

    ClinicalState s;
    s.animationName = "Idle";
    s._vitalSigns.HR = 72;
    s._vitalSigns.SaO2 = 97;
    s._vitalSigns.spo2Amp = 100;
    s._vitalSigns.RR = 14;
    s._vitalSigns.temp = 98.6f;
    s._vitalSigns.dBP = 80;
    s._vitalSigns.sBP = 120;
    s._vitalSigns.respWaveId = 3;
    s._vitalSigns.ecgPrintOut = "Anterior MI";
    s._vitalSigns.ekgDefinition = std::make_shared<EKG::EKGDefinition>(EKGManager::waveDefinition());
    Call("NetworkController", "RpcSetClinicalStates",
         {platform::net::ByteArray{ObjectSerilazer::SerializeToByteArray(PatientClinicalStates({{"1 Alex", s}}))}});
    Call("NetworkVitals", "RpcEKG12LoadTime", {2.0f});
    ASSERT_TRUE(RunUntil([&] { return EKGDisplay::ins()->ekgPrintOutName == "Anterior MI"; }));
    ASSERT_TRUE(RunUntil([&] { return EKGDisplay::ins()->fillDuration == 2.0f; }));

    Treatments(true);
    ASSERT_TRUE(RunUntil([&] { return !Events(app, "twelve_lead", {{"state", "shown"}}).empty(); }));
    const auto loading = Events(app, "twelve_lead", {{"state", "loading"}});
    const auto shown = Events(app, "twelve_lead", {{"state", "shown"}});
    ASSERT_EQ(loading.size(), 1u);
    EXPECT_EQ(loading[0]["name"], "Anterior MI");
    EXPECT_NEAR(shown[0]["t"].get<double>() - loading[0]["t"].get<double>(), 2.0, 0.05);
    EXPECT_TRUE(app.scene().FindByName("EKGImageWindow", true)->shown());
    EXPECT_TRUE(app.scene().FindByName("CloseEKGDisplay", true)->shown());
}

} // namespace
