#pragma once
// The ventilator's front panel in its standard layout, built and wired in one call, for the
// screen to place and dress:
//
//   VentPanel panel = VentPanel::Build(root, vent);   // inside scene.Build, after the Ventilator
//   panel.pip.node->rect().SetBottomLeft(...);         // the screen lays out every node
//
// Build creates, under `root`, unplaced nodes for: the edited values (a Label with a
// SelectableParameter and a black background ImageView behind it, tagged as UpdateParam knows
// the setting), the parameter keys, menu key, manual-breath key, dial keys, confirm and cancel
// keys and power switch (each a platform::Button followed by its key component, the node named
// after the operation it answers), the alarm-limit context panels, the menu, the start menu
// with its presets, the plateau pressure panel, the splash, the off panel and the two
// input-blocking overlays; and it points the ventilator's label and panel handles at them.
// The screen supplies the rest and may re-parent any node. What it sets itself:
//   vent: ventBreath, the curve and reference lines, bloodPreassure, heartIcon, HRTMP, Sp02TMP,
//         textMAP, currentModeText, plethPanel, pressurePanel, ModeCtxMenuPanel and
//         Fi02CtxMenuPanel (optional: without them a long press of those keys opens nothing),
//         and its alarm centre (Ventilator::alarms);
//   power->leftPanel, power->rightPanel (shown three seconds after switching on);
//   displayToggle->panelToToggle, displayToggle->toggleLight.
// A VentilatorEvents and an LEDIndicatorsManager on the screen light the green LED.
// The overlays (btnsDisabler1/2) stretch over `keys`; the off panel and splash over `root`,
// with the power key drawn last so that it stays reachable.
//
// Keys and what they step through (a key starts at position 1; position 0 comes last):
//   CycleMode     PPV, Mode, Adjunt   (Mode first; PPV only in CPAP, Adjunt not in CPAP)
//   CycleFi02     Fi02
//   CyclePIP      PIP                 (long press: PIP alarm limits)
//   CyclePEEP     PEEP
//   CycleVt       Vt                  (long press: Vt alarm limits)
//   CycleBPM      BPM                 (long press: breath-rate alarm limits)
//   CycleIERatio  IERatio
//   CycleHR       (nothing)           (long press: heart rate and SpO2 alarm limits)
//   ToggleMenu    the menu: pulse oximeter on/off, display orientation
//
// Start menu presets (after "Last Settings", the settings saved when the ventilator was last
// switched off), each with the ventilator's default alarm limits unless noted:
//   "Adult Volume Control"   AC (V), Vt 450 mL, rate 14/min, PEEP 5, FiO2 40 %, I:E 1:2.0,
//                            PIP 25 cmH2O (shown, not set in volume control)
//   "Adult Pressure Control" AC (P), PIP 25 cmH2O (20 above PEEP 5), rate 14/min, FiO2 40 %,
//                            I:E 1:2.0, Vt 450 mL (shown, not set in pressure control)
//   "CPAP"                   CPAP PPV, PEEP/CPAP 5 cmH2O, FiO2 30 %, PIP 5 (no inspiratory
//                            rise: the curve stays at PEEP), low airway pressure limit 3,
//                            rate 12/min (spontaneous, not set)

#include "vent/ContextMenu.h"
#include "vent/OnOffSwitch.h"
#include "vent/PanelKeys.h"
#include "vent/PanelWidgets.h"
#include "vent/SelectableParameter.h"
#include "vent/Ventilator.h"

#include "platform/Button.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "platform/Node.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// How the dial steps one setting (by its UpdateParam tag). The I:E ratio is in tenths; the
// texts chosen from lists are positions in `options`.
struct VentParameterRange {
    std::string_view tag;
    std::int32_t minValue;
    std::int32_t maxValue;
    std::int32_t increment;
};

// Every setting of the standard layout.
std::span<const VentParameterRange> VentParameterRanges();
// The range of a tag; null when the layout has none.
const VentParameterRange* FindVentParameterRange(std::string_view tag);
// The texts of the list settings: "Mode", "Adjunt", "PPV" (empty for other tags).
std::vector<std::string> VentParameterOptions(std::string_view tag);

struct VentPreset {
    std::string name; // the start menu's entry
    VentSettingsValues values;
};
// The three presets above, in the start menu's order.
std::vector<VentPreset> StandardVentPresets();

struct VentPanel {
    // One edited value: the label (its node carries the tag) and its parameter.
    struct Value {
        platform::Node* node = nullptr;
        platform::Label* label = nullptr;
        platform::ImageView* background = nullptr; // a child of node, hidden unless selected
        SelectableParameter* param = nullptr;
    };
    // One key: its node (named after its operation) with a Button.
    struct Key {
        platform::Node* node = nullptr;
        platform::Button* button = nullptr;
        platform::Label* caption = nullptr; // the key's text, e.g. "PIP"
    };
    struct ParameterKey : Key {
        ParameterButton* key = nullptr;
    };
    // One entry of a panel: background, name and, for a limit, its value.
    struct Entry {
        platform::Node* node = nullptr;
        platform::ImageView* background = nullptr;
        platform::Label* name = nullptr;
        SelectableOption* option = nullptr;
        Value value; // empty for entries without a parameter
    };
    struct Panel {
        platform::Node* node = nullptr; // tagged with its panel name, hidden
        platform::Label* title = nullptr;
        ContextMenu* menu = nullptr;
        std::vector<Entry> entries; // entry 0 is the title line (not selectable)
    };

    Ventilator* vent = nullptr;

    // --- the values on the main view ---
    Value mode, adjunct, ppv, fi02, pip, peep, vt, bpm, ieRatio;
    // --- the alarm limits, inside their context panels ---
    Value hrLow, hrHigh, sp02Low, pipLow, pipHigh, bpmLow, bpmHigh, vtLow, vtHigh;

    // --- keys ---
    ParameterKey modeKey, fi02Key, pipKey, peepKey, vtKey, bpmKey, ieKey, hrKey;
    ParameterKey menuKey; // key is the MenuButton
    Key manualBreathKey;
    ManualBrthPPlatButton* manualBreath = nullptr;
    Key dialLeftKey, dialRightKey;
    RotaryDial* dialLeft = nullptr;
    RotaryDial* dialRight = nullptr;
    Key confirmKey, cancelKey;
    ConfirmButton* confirm = nullptr;
    CancelButton* cancel = nullptr;
    Key powerKey;
    OnOffSwitch* power = nullptr;

    // --- panels (the ventilator's handles point at them) ---
    Panel pipPanel, bpmPanel, vtPanel, hrSp02Panel; // "PIP", "BPM", "Vt", "HR"
    Panel menu;                                     // "Menu"
    Panel startMenu;                                // "StartMenu"; entry 1 is "Last Settings"
    platform::Node* pplatPanel = nullptr;           // with SetTimeoutOnEnable
    platform::Label* pplatText = nullptr;           // Ventilator::textPPLAT, inside pplatPanel
    platform::Node* splashPanel = nullptr;          // with SplashScreen, hidden
    platform::Label* splashText = nullptr;          // the splash's growing text
    platform::Node* offPanel = nullptr;             // shown while switched off
    platform::Node* btnsDisabler1 = nullptr;        // input-blocking overlays (hidden)
    platform::Node* btnsDisabler2 = nullptr;
    platform::Node* popupNode = nullptr; // VentPopupBox, hidden
    VentPopupBox* popup = nullptr;
    // The menu's display orientation command; the screen sets its panelToToggle and toggleLight.
    VentDisplayToggle* displayToggle = nullptr;
    // Minute volume, inspiratory time and mean airway pressure readouts (labels under `aux`).
    platform::Node* auxNode = nullptr;
    AuxiliaryParameters* aux = nullptr;

    // --- records and sounds ---
    VentSettings* lastSettings = nullptr;
    std::vector<VentSettings*> presets; // in StandardVentPresets order
    VentSoundsManager* sounds = nullptr;
    platform::Node* values = nullptr; // parent of the main values
    platform::Node* keys = nullptr;   // parent of the keys
    platform::Node* panels = nullptr; // parent of the panels

    // Builds the panel under root for this ventilator. Call inside the scene's Build, with
    // the ventilator created first.
    static VentPanel Build(platform::Node& root, Ventilator& vent);
};
