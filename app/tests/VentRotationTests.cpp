// The ventilator's display switched between landscape and portrait while it runs: the panel is
// built again in the other layout after the frame, and what the trainee set and the alarms
// the centre holds are the same on the new panel; the switch is no settings change.

#include "app/ScreenCommands.h"
#include "app/ScriptCommands.h"
#include "app/VentScreen.h"
#include "ecg/EKGManager.h"
#include "monitor/MonitorControl.h"
#include "platform/HeadlessScript.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "platform/Node.h"
#include "vent/AlarmLeds.h"
#include "vent/AlarmMsgCenter.h"
#include "vent/PanelWidgets.h"
#include "vent/Ventilator.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using nlohmann::json;
using platform::Orientation;

class VentSession {
public:
    VentSession() {
        EKGManager::ResetState();
        app::BuildVentScreen(app, settings);
        app.scene().eventLog().Capture(true);
    }
    ~VentSession() {
        app.scene().Clear();
        EKGManager::ResetState();
    }
    // Runs the script's lines (times from the start of the session) as the headless loop
    // does, frame by frame, until a frame after the last one.
    void Play(const std::string& text) {
        platform::HeadlessScript script;
        app::AddScriptCommands(script, settings);
        app::AddScreenCommand(script, settings);
        script.Parse(text, "test-script");
        const double end = script.endTime() + 2 * kFrame;
        while (now() < end) {
            script.RunDue(app, now());
            app.Frame(kFrame);
        }
    }
    double now() { return app.scene().clock().frameTime(); }
    static constexpr double kFrame = 1.0 / 60;
    std::vector<json> Events(const std::string& type, double from = 0) {
        std::vector<json> out;
        for (const json& e : app.scene().eventLog().captured())
            if (e.value("type", "") == type && e.value("t", 0.0) >= from) out.push_back(e);
        return out;
    }
    platform::Node* Node(const std::string& name) { return app.scene().FindByName(name, true); }
    std::string Text(const std::string& name) {
        platform::Node* n = Node(name);
        auto* l = n ? n->GetComponent<platform::Label>() : nullptr;
        return l ? l->text() : "<no label " + name + ">";
    }
    AlarmMsgCenter* Centre() { return app.scene().FindOfType<AlarmMsgCenter>(true); }
    Orientation orientation() { return app.scene().screen().orientation(); }
    platform::Color Light() {
        platform::Node* n = Node("DisplayLight");
        auto* image = n ? n->GetComponent<platform::ImageView>() : nullptr;
        return image ? image->color() : platform::Color{};
    }
    // The service codes the centre lists, each with its muted flag.
    std::vector<std::pair<int, bool>> Listed() {
        std::vector<std::pair<int, bool>> out;
        if (auto* c = Centre())
            for (const Alarm* a : c->listOfDisplayedAlarms()) out.emplace_back(a->serviceCode, a->IsMuted());
        return out;
    }

    app::Settings settings;
    platform::App app;
};

const platform::Color kGreen{0, 1, 0, 1};

// What the trainee set before the switch and must find after it.
void ExpectTheTraineesVentilator(VentSession& s, const char* where) {
    SCOPED_TRACE(where);
    Ventilator* v = Ventilator::Instance();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->isOn);
    // The volume-control preset, FiO2 raised to 45 %.
    EXPECT_EQ(v->SettingsReport(), "45;25;5;450;14;AC;(V)");
    EXPECT_EQ(v->currentModeText->text(), "AC(V)");
    EXPECT_EQ(v->textFi02->text(), "45");
    EXPECT_EQ(v->BPMTMP->text(), "14");
    EXPECT_EQ(v->textAdjunct->text(), "(V)");
    EXPECT_EQ(v->lastSettings->PIP, 36); // saved when switched off
    EXPECT_EQ(v->lastSettings->adjunct, "(P)");
    EXPECT_FALSE(v->isPulseOximeterAttached);
    EXPECT_EQ(v->HRTMP->text(), "stby");
    EXPECT_EQ(v->MAP, 12);
    EXPECT_EQ(v->PPLAT, 26);
    EXPECT_EQ(v->textMAP->text(), "12");
    // Switched on without the splash or the start menu; the side panels are shown.
    EXPECT_FALSE(s.Node("Splash")->shown());
    EXPECT_FALSE(s.Node("OffPanel")->shown());
    EXPECT_FALSE(v->startMenuPanel->shown());
    EXPECT_TRUE(s.Node("LeftPanel")->shown());
    EXPECT_FALSE(s.Node("GreenLED")->Find("Off")->shown()); // lit
    // The monitor's silenced bell never shows over the ventilator (the monitor built again may be muted).
    platform::Node* bell = s.Node("AlarmsSilenced");
    EXPECT_TRUE(!bell || !bell->isShownInHierarchy());
    // The muted PEEP leak and the failed self check, the latter shown in the open centre.
    EXPECT_EQ(s.Listed(), (std::vector<std::pair<int, bool>>{{2090, true}, {1001, false}}));
    ASSERT_NE(s.Centre(), nullptr);
    EXPECT_TRUE(s.Centre()->isShown());
    EXPECT_EQ(s.Centre()->currentAlarm()->serviceCode, 1001);
    EXPECT_EQ(s.Text("Description"), "Self Check Failure");
    // The rhythm and vitals the monitor had.
    ASSERT_NE(MonitorControl::ins(), nullptr);
    EXPECT_EQ(MonitorControl::ins()->vitals().heartBPM, 118);
}

TEST(VentRotation, TheMenusDisplayEntryTurnsThePanelWithTheTraineesState) {
    VentSession s;
    s.Play("at 0 vitals hr=118 spo2=95 rhythm=\"Atrial Fibrillation\"\n"
           "at 1 click TogglePower\n"
           "at 4.5 click Confirm\n" // Last Settings: the defaults
           "at 5 click CyclePIP\n"
           "at 5.2 dial +3\n"
           "at 5.4 click Confirm\n"   // PIP 36
           "at 6 click TogglePower\n" // off: the last settings are saved
           "at 7 click TogglePower\n" // on again: splash, start menu
           "at 10.5 dial +1\n"        // Adult Volume Control
           "at 10.7 click Confirm\n"  //
           "at 11 click CycleFi02\n"  //
           "at 11.2 dial +5\n"        //
           "at 11.4 click Confirm\n"  // FiO2 45
           "at 12 click ToggleMenu\n" //
           "at 12.2 click Confirm\n"  // the pulse oximeter off
           "at 12.4 click Cancel\n"   // the menu closed
           "at 13 vent alarm=\"PEEP Leak\" map=12 pplat=26\n"
           "at 14 click Cancel\n" // muted for 120 s
           "at 15 vent alarm=\"Self Check Failure\"\n");
    ASSERT_EQ(s.orientation(), Orientation::Landscape);
    EXPECT_EQ(s.Light(), platform::Color::White());
    ASSERT_FALSE(Ventilator::Instance()->isPulseOximeterAttached);
    ASSERT_EQ(s.Listed(), (std::vector<std::pair<int, bool>>{{2090, true}, {1001, false}}));
    const auto definition = EKGManager::ekgDefinition();
    ASSERT_NE(definition, nullptr);
    platform::Node* oldHousing = s.Node("VentHousing");
    const std::size_t reports = s.Events("command").size();

    // The high-priority alarm locks the keys beside the display: the window's menu key, then
    // the dial to the display entry and confirm.
    s.Play("at 16 key m\n"
           "at 16.2 dial +1\n"
           "at 16.4 click Confirm\n");
    EXPECT_EQ(s.orientation(), Orientation::Portrait);
    platform::Node* housing = s.Node("VentHousing");
    ASSERT_NE(housing, nullptr);
    EXPECT_NE(housing, oldHousing);
    EXPECT_EQ(housing->rect().size(), (platform::Vec2{800, 1232}));
    EXPECT_EQ(s.Light(), kGreen);
    EXPECT_TRUE(s.Node("PortraitLayout")->shown());
    ExpectTheTraineesVentilator(s, "portrait");
    EXPECT_EQ(EKGManager::ekgDefinition(), definition);
    // The mute runs on from where it was (muted at 14 s for 120 s).
    Alarm* leak = s.Centre()->table()->Find(2090);
    EXPECT_NEAR(leak->muteCountDown, 120 - (s.now() - 14), 0.05);
    // No settings report and no alarm raised again for the switch; one line says it happened.
    EXPECT_EQ(s.Events("command").size(), reports);
    EXPECT_TRUE(s.Events("ventAlarm", 16).empty());
    ASSERT_EQ(s.Events("ventDisplay").size(), 1u);
    EXPECT_EQ(s.Events("ventDisplay")[0]["orientation"], "portrait");
    EXPECT_NEAR(s.Events("ventDisplay")[0]["t"].get<double>(), 16.4, 0.05);

    // And back, the same way.
    s.Play("at 18 key m\n"
           "at 18.2 dial +1\n"
           "at 18.4 click Confirm\n");
    EXPECT_EQ(s.orientation(), Orientation::Landscape);
    EXPECT_EQ(s.Node("VentHousing")->rect().size(), (platform::Vec2{1280, 752}));
    EXPECT_EQ(s.Light(), platform::Color::White());
    EXPECT_FALSE(s.Node("PortraitLayout")->shown());
    ExpectTheTraineesVentilator(s, "landscape again");
    EXPECT_EQ(s.Events("command").size(), reports);
    EXPECT_EQ(s.Events("ventDisplay").size(), 2u);
    // The rebuilt panel works: the cancel key still mutes nothing high, the dial steps the row.
    s.Play("at 20 dial -1\n");
    EXPECT_EQ(s.Centre()->currentAlarm()->serviceCode, 2090);
}

// An edit in progress is given up (the value as set, nothing reported); a switch undone in the
// same frame builds nothing; a ventilator switched off stays off; the switch back to landscape
// from elsewhere (VentOffTempBtn) builds the landscape panel.
TEST(VentRotation, EditsAreCancelledAndOffStaysOff) {
    VentSession s;
    s.Play("at 1 click TogglePower\n"
           "at 4.5 click Confirm\n"
           "at 4.7 vent alarm=\"PEEP Leak\"\n"
           "at 4.8 click Cancel\n" // muted: the centre closes, the red LED blinks
           "at 5 click CycleFi02\n"
           "at 5.2 dial +4\n");
    ASSERT_EQ(Ventilator::Instance()->textFi02->text(), "25");
    ASSERT_FALSE(s.Centre()->isShown());
    const std::size_t reports = s.Events("command").size();
    platform::Node* before = s.Node("VentHousing");

    // Switched and switched back before the frame ends: the panel stays.
    s.app.scene().screen().orientation(Orientation::Portrait);
    s.app.scene().screen().orientation(Orientation::Landscape);
    s.Play("at 5.5 vitals hr=80\n");
    EXPECT_EQ(s.Node("VentHousing"), before);
    EXPECT_EQ(Ventilator::Instance()->textFi02->text(), "25"); // still being edited

    s.app.scene().screen().orientation(Orientation::Portrait);
    s.Play("at 6 vitals hr=80\n");
    EXPECT_NE(s.Node("VentHousing"), before);
    Ventilator* v = Ventilator::Instance();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->isOn);
    EXPECT_EQ(v->Fi02, 21);
    EXPECT_EQ(Ventilator::Instance()->textFi02->text(), "21");
    EXPECT_EQ(v->selectedParam(), nullptr);
    EXPECT_EQ(s.Events("command").size(), reports);
    // The muted alarm is still listed, the centre closed, its LED blinking.
    EXPECT_EQ(s.Listed(), (std::vector<std::pair<int, bool>>{{2090, true}}));
    EXPECT_FALSE(s.Centre()->isShown());
    EXPECT_TRUE(s.app.scene().FindOfType<LEDIndicatorsManager>(true)->IsBlinking(LEDIndicatorsManager::Red));
    EXPECT_TRUE(s.Events("ventCentre", 5.5).empty());
    // The dial steps nothing edited: no value is selected on the new panel.
    s.Play("at 6.5 dial +2\n"
           "at 7 vitals hr=80\n");
    EXPECT_EQ(Ventilator::Instance()->textFi02->text(), "21");

    // Off, then back to landscape as the landscape button does it.
    s.Play("at 8 click TogglePower\n");
    ASSERT_FALSE(Ventilator::Instance()->isOn);
    s.app.scene().Build([&] { s.app.scene().CreateNode("Landscape").AddComponent<VentOffTempBtn>(); });
    s.app.scene().FindOfType<VentOffTempBtn>()->Off();
    s.Play("at 9 vitals hr=80\n");
    EXPECT_EQ(s.orientation(), Orientation::Landscape);
    EXPECT_EQ(s.Node("VentHousing")->rect().size(), (platform::Vec2{1280, 752}));
    v = Ventilator::Instance();
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(v->isOn);
    EXPECT_TRUE(s.Node("OffPanel")->shown());
    EXPECT_FALSE(s.Node("Splash")->shown());
    EXPECT_FALSE(s.Node("LeftPanel")->shown());
    EXPECT_EQ(v->lastSettings->Fi02, 21);
    EXPECT_EQ(s.Events("command").size(), reports);
}

} // namespace

// The monitor runs behind the ventilator's panel for its pleth and numbers: a bradycardia is
// the ventilator's to raise (its centre, its tone), not the monitor's banner and tones too.
TEST(VentScreen, TheMonitorBehindThePanelNeitherShowsNorSoundsItsAlarms) {
    VentSession s;
    s.Play("at 0 vitals hr=25 spo2=97\n"
           "at 1 click TogglePower\n"
           "at 4.5 click Confirm\n"
           "at 12 vitals hr=26\n");
    const auto vent = s.Events("ventAlarm");
    ASSERT_FALSE(vent.empty()) << "the ventilator raised no heart-rate alarm";
    EXPECT_EQ(vent.front()["description"], "Heart Rate Low");
    for (const json& e : s.Events("tone")) EXPECT_NE(e.value("source", ""), "traces") << e.dump();
    for (const json& e : s.Events("alarm")) EXPECT_NE(e.value("source", ""), "banner") << e.dump();
    EXPECT_EQ(s.Node("AlarmBanner"), nullptr);
    EXPECT_FALSE(s.Events("tone").empty()) << "the ventilator's own alarm tone";
}
