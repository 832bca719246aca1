// The ventilator's front panel in its standard layout on a real scene, driven through the
// keys' operations frame by frame: dialling and its wrap-around, the keys' cycles, long
// presses, the dial's hold repeat, confirm and cancel, the time-outs, the power switch with
// its splash and start menu, and the derived readouts.

#include "vent/VentPanel.h"

#include "vent/AlarmLeds.h"
#include "vent/AlarmMsgCenter.h"

#include "platform/AudioSystem.h"
#include "platform/Label.h"
#include "platform/Node.h"
#include "platform/Operations.h"
#include "platform/Scene.h"
#include "platform/SoundChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

namespace ops = platform::ops;
constexpr double kFrame = 0.02;

struct Rig {
    platform::Scene scene;
    Ventilator* vent = nullptr;
    VentPanel panel;
    platform::SoundChannel* breath = nullptr;
    platform::Node *left = nullptr, *right = nullptr, *green = nullptr;
    AlarmMsgCenter* amc = nullptr;

    Rig() {
        scene.clock().fixedDeltaTime(0.02f);
        scene.Build([&] {
            auto& root = scene.CreateNode("Vent");
            root.AddComponent<VentilatorEvents>();
            vent = &root.AddComponent<Ventilator>();
            panel = VentPanel::Build(root, *vent);
            auto& breathNode = root.CreateChild("Breath");
            breath = &breathNode.AddComponent<platform::SoundChannel>();
            breath->clip(VentSoundsManager::ClickClip());
            vent->ventBreath = breath;
            left = &root.CreateChild("Left");
            right = &root.CreateChild("Right");
            panel.power->leftPanel = left;
            panel.power->rightPanel = right;
            auto& leds = root.CreateChild("Leds").AddComponent<LEDIndicatorsManager>();
            green = &root.CreateChild("Green");
            leds.greenLED = green;
            auto& centre = root.CreateChild("AMC");
            centre.Hide();
            amc = &centre.AddComponent<AlarmMsgCenter>();
            vent->alarms(amc);
            // a patient in range of the default limits (no monitor to copy them from)
            vent->HR = 80;
            vent->Sp02 = 97;
        });
        scene.Step(kFrame);
    }

    void Frames(double seconds, double frame = kFrame) {
        for (double t = 0; t < seconds - 1e-9; t += frame) scene.Step(frame);
    }
    static void Ask(platform::Node* node, const char* op) { ASSERT_GT(node->Request(op), 0) << op; }
    void Click(const VentPanel::ParameterKey& key) { key.node->Request(ops::kCycleSelectable); }
    void Dial(int clicks) {
        for (int i = 0; i < std::abs(clicks); ++i)
            Ask(clicks > 0 ? panel.dialRightKey.node : panel.dialLeftKey.node,
                clicks > 0 ? ops::kDialRight : ops::kDialLeft);
    }
    void Confirm() { Ask(panel.confirmKey.node, ops::kConfirm); }
    void Cancel() { Ask(panel.cancelKey.node, ops::kCancel); }
    SelectableParameter* Edited() const { return dynamic_cast<SelectableParameter*>(vent->selectedParam()); }
    int Plays(const std::string& channel) const {
        const auto& rec = platform::AudioSystem::Of(const_cast<platform::Scene&>(scene)).record();
        return static_cast<int>(std::count_if(rec.begin(), rec.end(), [&](const platform::AudioRecord& r) {
            return r.kind == platform::AudioRecord::Kind::Play && r.channel == channel;
        }));
    }
    // Switches on and waits for the start menu's first entry.
    void PowerOn() {
        Ask(panel.powerKey.node, ops::kTogglePower);
        Frames(SPLASH + 0.1);
    }
    static constexpr double SPLASH = OnOffSwitch::SPLASH_SECONDS;
};

// --- dialling ---------------------------------------------------------------------------

struct DialCase {
    const char* what;
    const char* tag;
    int clicks;
    const char* start;
    const char* shown;
};

// The dial wraps at both ends of each range of the layout, and the I:E ratio steps in tenths.
TEST(VentPanelDial, StepsAndWrapsWithinEachRange) {
    const DialCase cases[] = {
        {"FiO2 up", "Fi02", +3, "21", "24"},
        {"FiO2 below 21 wraps to 100", "Fi02", -1, "21", "100"},
        {"PIP past its maximum wraps to the minimum", "PIP", +1, "80", "5"},
        {"PIP below its minimum wraps to the maximum", "PIP", -1, "5", "80"},
        {"Vt by 10 mL", "Vt", +2, "450", "470"},
        {"I:E 2.9 up is 3.0", "IERatio", +1, "2.9", "3.0"},
        {"I:E 1.0 down wraps to 5.0", "IERatio", -1, "1.0", "5.0"},
        {"mode CPAP up wraps to AC", "Mode", +1, "CPAP", "AC"},
        {"mode AC down wraps to CPAP", "Mode", -1, "AC", "CPAP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        SelectableParameter* param = nullptr;
        for (auto* v : {&rig.panel.fi02, &rig.panel.pip, &rig.panel.vt, &rig.panel.ieRatio, &rig.panel.mode})
            if (v->node->tag() == c.tag) param = v->param;
        ASSERT_NE(param, nullptr);
        param->isSelectable = true;
        param->text->text(c.start);
        param->Select();
        rig.Dial(c.clicks);
        EXPECT_EQ(param->shownText(), c.shown);
        EXPECT_EQ(rig.Edited(), param);
    }
}

// A parameter with the default range 0 to 500 (as PIP): 500 up shows 0, 0 down shows 500; a
// text that is not a whole number changes nothing.
TEST(VentPanelDial, DefaultRangeWrapsAndUnreadableTextKeepsItsState) {
    platform::Scene scene;
    SelectableParameter* p = nullptr;
    platform::Label* label = nullptr;
    scene.Build([&] {
        auto& n = scene.CreateNode("PIP");
        n.tag("PIP");
        label = &n.AddComponent<platform::Label>();
        label->text("500");
        p = &n.AddComponent<SelectableParameter>();
    });
    scene.Step(kFrame);
    EXPECT_EQ(p->defValue, 500);
    EXPECT_TRUE(p->ChangeValue(+1));
    EXPECT_EQ(label->text(), "0");
    EXPECT_TRUE(p->ChangeValue(-1));
    EXPECT_EQ(label->text(), "500");
    EXPECT_EQ(p->newValue, 500);

    for (const char* bad : {"abc", "", "4.5", "+3", "99999999999"}) {
        SCOPED_TRACE(bad);
        label->text(bad);
        p->unselectTimer = 0;
        EXPECT_FALSE(p->ChangeValue(+1));
        EXPECT_EQ(label->text(), bad);
        EXPECT_EQ(p->newValue, 500);
        EXPECT_EQ(p->unselectTimer, 0);
        p->StartStep();
        EXPECT_EQ(p->defValue, 500);
    }
}

TEST(VentPanelDial, RatioTextsInTenths) {
    EXPECT_EQ(IESelectable::ParseTenths("2.0"), 20);
    EXPECT_EQ(IESelectable::ParseTenths("2.9"), 29);
    EXPECT_EQ(IESelectable::ParseTenths("3"), 30);
    EXPECT_EQ(IESelectable::ParseTenths("-0.5"), -5);
    for (const char* bad : {"", ".", "2.", "2.25", "x.5", "2,0"}) EXPECT_FALSE(IESelectable::ParseTenths(bad)) << bad;
    EXPECT_EQ(IESelectable::FormatTenths(30), "3.0");
    EXPECT_EQ(IESelectable::FormatTenths(-5), "-0.5");
}

// Holding a dial key: one step at the press, none more in the first half second, then repeats
// never closer than 0.1 s, whatever the frames' lengths; each step clicks.
TEST(VentPanelDial, HoldRepeatsAfterHalfASecondAtMostTenTimesASecond) {
    Rig rig;
    rig.Click(rig.panel.fi02Key);
    ASSERT_EQ(rig.Edited(), rig.panel.fi02.param);
    const int clicksBefore = rig.Plays("VentSounds");
    const double pressed = rig.scene.clock().timeAsDouble();
    rig.Ask(rig.panel.dialRightKey.node, ops::kPressAndHold);
    EXPECT_EQ(rig.panel.fi02.label->text(), "22");

    std::vector<double> steps;
    int last = 22;
    const double frames[] = {0.013, 0.02, 0.037, 0.016, 0.051, 0.008};
    for (int i = 0; rig.scene.clock().timeAsDouble() - pressed < 2.0; ++i) {
        rig.scene.Step(frames[i % 6]);
        const int now = std::stoi(rig.panel.fi02.label->text());
        if (now != last) {
            EXPECT_EQ(now, last + 1);
            steps.push_back(rig.scene.clock().timeAsDouble() - pressed);
            last = now;
        }
    }
    rig.Ask(rig.panel.dialRightKey.node, ops::kOnRelease);
    rig.Frames(0.5);
    EXPECT_EQ(std::stoi(rig.panel.fi02.label->text()), last); // no more after the release

    ASSERT_GE(steps.size(), 10u);
    EXPECT_GE(steps.front(), 0.5 - 1e-9);
    EXPECT_LT(steps.front(), 0.6);
    for (std::size_t i = 1; i < steps.size(); ++i) EXPECT_GE(steps[i] - steps[i - 1], 0.1 - 1e-9) << i;
    EXPECT_EQ(rig.Plays("VentSounds") - clicksBefore, static_cast<int>(steps.size()) + 1);
}

// --- keys --------------------------------------------------------------------------------

// A key steps from position 1; an unselectable parameter is skipped; a key with nothing
// selectable selects nothing.
TEST(VentPanelKeys, ClicksSkipParametersThatCannotBeSelected) {
    Rig rig;
    std::vector<SelectableParameter*> params;
    ParameterButton* key = nullptr;
    rig.scene.Build([&] {
        auto& root = rig.scene.CreateNode("Extra");
        for (const char* tag : {"HRLowAlarm", "HRHighAlarm", "Sp02LowAlarm"}) {
            auto& n = root.CreateChild(tag);
            n.tag(tag);
            n.AddComponent<platform::Label>().text("50");
            params.push_back(&n.AddComponent<SelectableParameter>());
        }
        auto& k = root.CreateChild("Key");
        k.tag("Limits");
        key = &k.AddComponent<ParameterButton>();
        // three parameters, the one at position 1 (the first a click reaches) not selectable
        for (int i : {2, 0, 1}) key->listOfSelectableParameters.emplace_back(params[i]);
    });
    rig.scene.Step(kFrame);
    params[0]->isSelectable = false;
    key->CycleSelectable();
    EXPECT_EQ(rig.Edited(), params[1]);
    EXPECT_EQ(key->currentIndx, 2);
    key->CycleSelectable();
    EXPECT_EQ(rig.Edited(), params[2]); // wrapped to position 0
    for (auto* p : params) p->isSelectable = false;
    key->CycleSelectable();
    EXPECT_EQ(rig.Edited(), nullptr);
    EXPECT_EQ(params[2]->shownText(), "75"); // its edit cancelled: the ventilator's setting
}

// The mode key steps mode and adjunct in AC, mode and CPAP label in CPAP; a confirmed CPAP
// makes PIP, Vt and the rate unselectable, so their keys select nothing.
TEST(VentPanelKeys, ModeKeyFollowsTheMode) {
    Rig rig;
    auto& p = rig.panel;
    rig.Click(p.modeKey);
    EXPECT_EQ(rig.Edited(), p.mode.param);
    rig.Click(p.modeKey);
    EXPECT_EQ(rig.Edited(), p.adjunct.param);
    rig.Click(p.modeKey);
    EXPECT_EQ(rig.Edited(), p.mode.param); // PPV skipped outside CPAP
    rig.Dial(-1);
    EXPECT_EQ(p.mode.label->text(), "CPAP");
    rig.Confirm();
    EXPECT_EQ(rig.vent->mode, "CPAP");
    EXPECT_EQ(rig.Edited(), nullptr);
    EXPECT_EQ(p.modeKey.key->currentIndx, 0);
    rig.Click(p.modeKey);
    EXPECT_EQ(rig.Edited(), p.mode.param);
    rig.Click(p.modeKey);
    EXPECT_EQ(rig.Edited(), p.ppv.param); // the adjunct is hidden in CPAP
    for (auto* key : {&p.pipKey, &p.vtKey, &p.bpmKey}) {
        rig.Click(*key);
        EXPECT_EQ(rig.Edited(), nullptr) << key->node->name();
    }
    rig.Click(p.peepKey);
    EXPECT_EQ(rig.Edited(), p.peep.param);
}

// Held three seconds, a key opens its context panel; the release's click selects nothing; the
// dial then steps the panel's entries and the confirm key edits the chosen limit.
TEST(VentPanelKeys, LongPressOpensTheContextPanelAndItsReleaseSelectsNothing) {
    Rig rig;
    auto& p = rig.panel;
    rig.Ask(p.pipKey.node, ops::kPressAndHold);
    rig.Frames(2.9);
    EXPECT_FALSE(p.pipPanel.node->shown());
    rig.Frames(0.2);
    EXPECT_TRUE(p.pipPanel.node->shown());
    rig.Ask(p.pipKey.node, ops::kOnRelease);
    rig.Click(p.pipKey);
    EXPECT_EQ(rig.Edited(), nullptr);
    EXPECT_TRUE(p.pipPanel.node->shown());
    EXPECT_EQ(rig.vent->selectedCtxMnu.get(), p.pipPanel.node);
    EXPECT_TRUE(p.pipPanel.entries[1].option->isSelected); // "Low", after the title
    EXPECT_TRUE(p.pipPanel.entries[1].background->node().shown());

    rig.Dial(+1);
    EXPECT_TRUE(p.pipPanel.entries[2].option->isSelected);
    rig.Confirm();
    EXPECT_EQ(rig.Edited(), p.pipHigh.param);
    EXPECT_FALSE(p.pipPanel.entries[2].background->node().shown()); // the value's highlight shows
    rig.Dial(+5);
    rig.Confirm();
    EXPECT_EQ(rig.vent->PIPHighAlarm, 45);
    EXPECT_TRUE(p.pipPanel.entries[2].background->node().shown());
    rig.Cancel();
    EXPECT_FALSE(p.pipPanel.node->shown());
    EXPECT_EQ(rig.vent->selectedCtxMnu.get(), nullptr);

    // a plain click afterwards selects PIP again
    rig.Click(p.pipKey);
    EXPECT_EQ(rig.Edited(), p.pip.param);

    // a key whose panel the screen does not have opens nothing and leaves the pleth panel
    platform::Node* pleth = nullptr;
    rig.scene.Build([&] { pleth = &rig.scene.CreateNode("Pleth"); });
    rig.vent->plethPanel = pleth;
    rig.Ask(p.modeKey.node, ops::kPressAndHold);
    rig.Frames(3.1);
    rig.Ask(p.modeKey.node, ops::kOnRelease);
    rig.Click(p.modeKey);
    EXPECT_TRUE(pleth->shown());
    EXPECT_EQ(rig.vent->selectedCtxMnu.get(), nullptr);
}

// A list whose entries cannot be chosen selects nothing, and choosing does nothing.
TEST(VentPanelKeys, PanelWithoutSelectableEntriesSelectsNothing) {
    Rig rig;
    auto& panel = rig.panel.vtPanel;
    rig.vent->UpdateParam("Adjunt", "(V)"); // hides the tidal volume limits
    for (auto& e : panel.entries) EXPECT_FALSE(e.option->isSelectable && e.value.param && e.value.param->isSelectable);
    panel.node->Show();
    panel.menu->Select();
    for (auto& e : panel.entries) EXPECT_FALSE(e.option->isSelected);
    rig.Dial(+1);
    rig.Confirm();
    EXPECT_EQ(rig.Edited(), nullptr);
    EXPECT_EQ(rig.vent->VtLowAlarm, 300);
}

// --- confirm, cancel, time-outs ----------------------------------------------------------

// Cancelling shows the ventilator's current setting: after a confirmation without a dial
// click, after the label was hidden and shown, and after a preset was applied.
TEST(VentPanelEdit, CancelRestoresTheCurrentSetting) {
    Rig rig;
    auto& p = rig.panel;
    rig.Click(p.pipKey);
    rig.Dial(+3);
    rig.Confirm();
    EXPECT_EQ(rig.vent->PIP, 36);
    rig.Click(p.pipKey);
    rig.Confirm(); // without a dial click: applies what is shown
    EXPECT_EQ(rig.vent->PIP, 36);
    rig.Click(p.pipKey);
    rig.Dial(-10);
    rig.Cancel();
    EXPECT_EQ(p.pip.label->text(), "36");
    EXPECT_EQ(rig.Edited(), nullptr);

    p.values->Hide();
    rig.scene.Step(kFrame);
    p.values->Show();
    rig.scene.Step(kFrame);
    rig.Click(p.pipKey);
    rig.Dial(+1);
    rig.Cancel();
    EXPECT_EQ(p.pip.label->text(), "36");

    rig.vent->SetVentSettings(*p.presets[1]);
    rig.Click(p.ieKey);
    rig.Dial(+4);
    EXPECT_EQ(p.ieRatio.label->text(), "2.4");
    rig.Cancel();
    EXPECT_EQ(p.ieRatio.label->text(), "2.0");
    rig.Click(p.pipKey);
    rig.Dial(+1);
    rig.Cancel();
    EXPECT_EQ(p.pip.label->text(), "25");
}

// Five seconds after the last dial click the edit is cancelled; each click restarts them.
TEST(VentPanelEdit, SelectionTimesOutFiveSecondsAfterTheLastDialClick) {
    Rig rig;
    auto& p = rig.panel;
    rig.Click(p.fi02Key);
    rig.Frames(2);
    rig.Dial(+4);
    rig.Frames(4.9);
    EXPECT_EQ(rig.Edited(), p.fi02.param);
    EXPECT_EQ(p.fi02.label->text(), "25");
    rig.Frames(0.2);
    EXPECT_EQ(rig.Edited(), nullptr);
    EXPECT_EQ(p.fi02.label->text(), "21");
    EXPECT_FALSE(p.fi02.background->node().shown());
    EXPECT_EQ(rig.vent->Fi02, 21);
}

// A context panel closes ten seconds after it opened or after the last dial click in it,
// also while one of its limits is edited.
TEST(VentPanelEdit, ContextPanelTimesOutAfterTenSeconds) {
    Rig rig;
    auto& panel = rig.panel.bpmPanel;
    rig.Ask(rig.panel.bpmKey.node, ops::kPressAndHold);
    rig.Frames(3.1);
    rig.Ask(rig.panel.bpmKey.node, ops::kOnRelease);
    ASSERT_TRUE(panel.node->shown());
    rig.Frames(9.8);
    EXPECT_TRUE(panel.node->shown());
    rig.Frames(0.3);
    EXPECT_FALSE(panel.node->shown());
    EXPECT_EQ(rig.vent->selectedCtxMnu.get(), nullptr);

    rig.Ask(rig.panel.bpmKey.node, ops::kPressAndHold);
    rig.Frames(3.1);
    rig.Ask(rig.panel.bpmKey.node, ops::kOnRelease);
    rig.Confirm(); // edit the low limit
    ASSERT_EQ(rig.Edited(), rig.panel.bpmLow.param);
    for (int i = 0; i < 4; ++i) {
        rig.Frames(4);
        rig.Dial(+1);
    }
    EXPECT_TRUE(panel.node->shown()); // 16 s open, extended by each click
    rig.Frames(5.1);                  // the edit times out, then the panel
    EXPECT_EQ(rig.Edited(), nullptr);
    EXPECT_TRUE(panel.node->shown());
    rig.Frames(5);
    EXPECT_FALSE(panel.node->shown());
    EXPECT_EQ(rig.vent->BPMLowAlarm, 8);
}

// With nothing edited or open the dial steps the alarm centre's list, and the cancel key mutes
// the shown alarm.
TEST(VentPanelKeys, DialStepsTheAlarmCentreWhenNothingIsOpen) {
    Rig rig;
    rig.vent->TriggerAlarm("PEEP Leak");
    rig.vent->TriggerAlarm("Gas Intake Fault");
    rig.scene.Step(kFrame);
    ASSERT_TRUE(rig.amc->isShown());
    ASSERT_EQ(rig.amc->listOfDisplayedAlarms().size(), 2u);
    EXPECT_EQ(rig.amc->currentIndx(), 1u);
    rig.Dial(-1);
    EXPECT_EQ(rig.amc->currentIndx(), 0u);
    EXPECT_EQ(rig.amc->currentAlarm()->description, "PEEP Leak");
    rig.Cancel();
    EXPECT_TRUE(rig.amc->currentAlarm()->IsMuted());
    // a key's parameter takes the dial over
    rig.Click(rig.panel.peepKey);
    rig.Dial(+1);
    EXPECT_EQ(rig.amc->currentIndx(), 0u);
    EXPECT_EQ(rig.panel.peep.label->text(), "6");
}

// --- power -------------------------------------------------------------------------------

TEST(VentPanelPower, SwitchingOnShowsTheSplashThenBreathesAndOffersTheStartMenu) {
    Rig rig;
    auto& p = rig.panel;
    EXPECT_TRUE(p.offPanel->shown());
    EXPECT_FALSE(rig.left->shown());
    rig.Ask(p.powerKey.node, ops::kTogglePower);
    EXPECT_TRUE(rig.vent->isOn);
    EXPECT_FALSE(p.offPanel->shown());
    EXPECT_TRUE(p.splashPanel->shown());
    EXPECT_FALSE(rig.green->shown()); // the LED's cover is off: lit
    EXPECT_EQ(p.powerKey.node->rect().scale.x, 1);
    EXPECT_TRUE(p.startMenu.node->shown());
    EXPECT_TRUE(p.btnsDisabler1->shown());
    EXPECT_EQ(rig.vent->selectedCtxMnu.get(), p.startMenu.node);
    EXPECT_TRUE(p.startMenu.entries[1].option->isSelected); // "Last Settings"
    rig.Frames(2.9);
    EXPECT_EQ(rig.Plays("Breath"), 0);
    EXPECT_GT(p.splashText->node().rect().scale.x, 0.5f);
    rig.Frames(0.2);
    EXPECT_EQ(rig.Plays("Breath"), 1);
    EXPECT_TRUE(rig.left->shown());
    EXPECT_TRUE(rig.right->shown());
    EXPECT_FALSE(p.splashPanel->shown());
    rig.Frames(1);
    EXPECT_FALSE(rig.green->shown()); // steady, no blinking
    // the keys wait for the start menu
    rig.Click(p.pipKey);
    EXPECT_EQ(rig.Edited(), nullptr);
}

TEST(VentPanelPower, SwitchingOffDuringTheSplashCancelsTheStartUp) {
    Rig rig;
    auto& p = rig.panel;
    rig.Ask(p.powerKey.node, ops::kTogglePower);
    rig.Frames(1);
    rig.Ask(p.powerKey.node, ops::kTogglePower);
    EXPECT_FALSE(rig.vent->isOn);
    EXPECT_FALSE(p.power->startUpPending());
    EXPECT_FALSE(p.splashPanel->shown());
    EXPECT_TRUE(p.offPanel->shown());
    EXPECT_EQ(p.powerKey.node->rect().scale.x, -1);
    EXPECT_TRUE(rig.green->shown());
    EXPECT_FALSE(p.btnsDisabler1->shown());
    rig.Frames(3);
    EXPECT_EQ(rig.Plays("Breath"), 0);
    EXPECT_FALSE(rig.left->shown());
    EXPECT_FALSE(rig.right->shown());

    // on again: the splash gets its full three seconds
    rig.Ask(p.powerKey.node, ops::kTogglePower);
    rig.Frames(2.9);
    EXPECT_TRUE(p.splashPanel->shown());
    rig.Frames(0.2);
    EXPECT_EQ(rig.Plays("Breath"), 1);
}

struct PresetCase {
    int entry; // in the start menu, 1 = "Last Settings"
    const char* report;
    const char* ieRatio;
    const char* modeLine;
};

// Each start menu entry applies its settings and closes the menu; the last settings are those
// of the last switch-off.
TEST(VentPanelPower, StartMenuAppliesItsPresets) {
    const PresetCase cases[] = {
        {1, "21;28;5;450;12;AC;(P)", "2.0", "AC(P)"},
        {2, "40;25;5;450;14;AC;(V)", "2.0", "AC(V)"},
        {3, "40;25;5;450;14;AC;(P)", "2.0", "AC(P)"},
        {4, "30;5;5;450;12;CPAP;(P)", "2.0", "CPAP PPV"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        Rig rig;
        auto& p = rig.panel;
        platform::Label* modeLine = nullptr;
        rig.scene.Build([&] { modeLine = &rig.scene.CreateNode("ModeLine").AddComponent<platform::Label>(); });
        rig.vent->currentModeText = modeLine;
        rig.PowerOn();
        rig.Confirm(); // the last settings: the defaults
        rig.vent->UpdateParam("PIP", "28");
        rig.Ask(p.powerKey.node, ops::kTogglePower);
        EXPECT_EQ(rig.vent->PIP, 33);
        rig.PowerOn();
        EXPECT_EQ(rig.vent->PIP, 33); // the defaults until the menu is answered
        rig.Dial(c.entry - 1);
        EXPECT_TRUE(p.startMenu.entries[static_cast<std::size_t>(c.entry)].option->isSelected);
        rig.Cancel(); // the start menu cannot be dismissed
        EXPECT_TRUE(p.startMenu.node->shown());
        rig.Frames(10.5); // nor does it time out
        EXPECT_TRUE(p.startMenu.node->shown());
        rig.Confirm();
        EXPECT_EQ(rig.vent->SettingsReport(), c.report);
        EXPECT_EQ(rig.vent->IERatio, c.ieRatio);
        EXPECT_EQ(modeLine->text(), c.modeLine);
        EXPECT_FALSE(p.startMenu.node->shown());
        EXPECT_FALSE(p.btnsDisabler1->shown());
        EXPECT_EQ(rig.vent->selectedCtxMnu.get(), nullptr);
        EXPECT_EQ(p.pip.label->text(), std::to_string(rig.vent->PIP));
        // the applied mode decides what can be edited
        const bool cpap = rig.vent->mode == "CPAP", volume = rig.vent->adjunct == "(V)";
        EXPECT_EQ(p.pip.param->isSelectable, !cpap && !volume);
        EXPECT_EQ(p.vt.param->isSelectable, !cpap && volume);
        EXPECT_EQ(p.bpm.param->isSelectable, !cpap);
        EXPECT_EQ(p.ppv.param->isSelectable, cpap);
        rig.Frames(kFrame);
        EXPECT_FALSE(rig.vent->ActiveAlarmExists()); // each preset sits inside its limits
    }
}

// --- smaller parts ------------------------------------------------------------------------

TEST(VentPanelParts, PlateauPanelOpensOnAThreeSecondHoldAndClosesAfterTwenty) {
    Rig rig;
    auto& p = rig.panel;
    rig.Ask(p.manualBreathKey.node, ops::kPressAndHold);
    rig.Frames(2.9);
    EXPECT_FALSE(p.pplatPanel->shown());
    rig.Frames(0.2);
    EXPECT_TRUE(p.pplatPanel->shown());
    rig.Ask(p.manualBreathKey.node, ops::kOnRelease);
    rig.vent->SetPPLAT(28);
    EXPECT_EQ(p.pplatText->text(), "28");
    rig.Frames(19.8);
    EXPECT_TRUE(p.pplatPanel->shown());
    rig.Frames(0.3);
    EXPECT_FALSE(p.pplatPanel->shown());
}

struct TiCase {
    std::int32_t bpm;
    const char* ie;
    const char* ti; // nullptr: not shown
};

// The inspiratory time is a share of the breath's 60 / BPM seconds worked out in floating
// point: 25 a minute at 1:2.0 is 0.80 s.
TEST(VentPanelParts, DerivedReadouts) {
    const TiCase cases[] = {{25, "2.0", "0.80"}, {12, "2.0", "1.67"},  {14, "1.5", "1.71"},  {60, "1.0", "0.50"},
                            {0, "2.0", nullptr}, {-3, "2.0", nullptr}, {14, "two", nullptr}, {14, "-1.0", nullptr}};
    for (const auto& c : cases) {
        const auto ti = AuxiliaryParameters::InspiratoryTimeText(c.bpm, c.ie);
        if (c.ti)
            EXPECT_EQ(ti, std::optional<std::string>(c.ti)) << c.bpm << " " << c.ie;
        else
            EXPECT_FALSE(ti) << c.bpm << " " << c.ie;
    }
    EXPECT_EQ(AuxiliaryParameters::MinuteVolumeText(450, 12), "5.4");
    EXPECT_EQ(AuxiliaryParameters::MinuteVolumeText(500, 14), "7");
    EXPECT_EQ(AuxiliaryParameters::MinuteVolumeText(0, 14), "0");

    Rig rig;
    AuxiliaryParameters* aux = nullptr;
    platform::Label *vmin = nullptr, *ti = nullptr, *trigger = nullptr, *triggerSource = nullptr;
    rig.scene.Build([&] {
        auto& n = rig.scene.CreateNode("Aux");
        aux = &n.AddComponent<AuxiliaryParameters>();
        vmin = &n.CreateChild("Vmin").AddComponent<platform::Label>();
        ti = &n.CreateChild("Ti").AddComponent<platform::Label>();
        trigger = &n.CreateChild("Trigger").AddComponent<platform::Label>();
        triggerSource = &n.CreateChild("TriggerValue").AddComponent<platform::Label>();
        triggerSource->text("-2");
        aux->Vmin = vmin;
        aux->Ti = ti;
        aux->trigger = trigger;
        aux->triggerValue = triggerSource;
    });
    rig.vent->UpdateParam("BPM", "25");
    rig.scene.Step(kFrame);
    EXPECT_EQ(vmin->text(), "11.25");
    EXPECT_EQ(ti->text(), "0.80");
    EXPECT_EQ(trigger->text(), "-2");
}

TEST(VentPanelParts, MenuCommandsAndDisplayOrientation) {
    Rig rig;
    auto& p = rig.panel;
    platform::Node* portrait = nullptr;
    rig.scene.Build([&] { portrait = &rig.scene.CreateNode("Portrait"); });
    portrait->Hide();
    p.displayToggle->panelToToggle = portrait;
    rig.Ask(p.menuKey.node, ops::kPressAndHold);
    rig.scene.Step(kFrame);
    rig.Ask(p.menuKey.node, ops::kOnRelease);
    rig.Click(p.menuKey);
    ASSERT_TRUE(p.menu.node->shown());
    rig.Confirm(); // "Pulse Oximeter On/Off"
    EXPECT_FALSE(rig.vent->isPulseOximeterAttached);
    EXPECT_TRUE(p.menu.entries[1].background->node().shown()); // nothing edited: still highlighted
    rig.Dial(+1);
    rig.Confirm(); // "Display Portrait/Landscape"
    EXPECT_EQ(rig.scene.screen().orientation(), platform::Orientation::Portrait);
    EXPECT_TRUE(portrait->shown());
    rig.Confirm();
    EXPECT_EQ(rig.scene.screen().orientation(), platform::Orientation::Landscape);
    rig.Cancel();
    EXPECT_FALSE(p.menu.node->shown());

    // The key's own operation (a script's or a keyboard's) opens the menu as a press does.
    rig.Ask(p.menuKey.node, ops::kToggleMenu);
    EXPECT_TRUE(p.menu.node->shown());
}

TEST(VentPanelParts, ConfirmClosesThePopUpFirst) {
    Rig rig;
    auto& p = rig.panel;
    rig.Click(p.fi02Key);
    rig.Dial(+9);
    p.popup->Display("Check", "Oxygen supply");
    EXPECT_TRUE(p.btnsDisabler2->shown());
    rig.Confirm();
    EXPECT_FALSE(p.popupNode->shown());
    EXPECT_FALSE(p.btnsDisabler2->shown());
    EXPECT_EQ(rig.vent->Fi02, 21);
    rig.Confirm();
    EXPECT_EQ(rig.vent->Fi02, 30);
}

TEST(VentPanelParts, OneSoundsManager) {
    Rig rig;
    rig.scene.Build([&] { rig.scene.CreateNode("More").AddComponent<VentSoundsManager>(); });
    rig.scene.Step(kFrame);
    EXPECT_EQ(VentSoundsManager::Instance(), rig.panel.sounds);
    EXPECT_EQ(rig.scene.FindByName("More"), nullptr);
    const auto clip = VentSoundsManager::ClickClip();
    ASSERT_TRUE(clip);
    EXPECT_LT(clip->length(), 0.05);
    float peak = 0;
    for (float s : clip->samples()) peak = std::max(peak, std::abs(s));
    EXPECT_GT(peak, 0.1f);
    EXPECT_LE(peak, 1.0f);
    EXPECT_LT(std::abs(clip->samples().back()), 0.01f); // dies away: no click at its end
}

} // namespace
