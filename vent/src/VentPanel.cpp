/*
 * Builds the whole ventilator control panel as a tree of nodes under one root and connects it to
 * the ventilator. Small helpers each create a value, key, panel or menu row and return plain
 * pointers into that tree; Build calls them and then links the pieces in both directions, so that
 * keys know their parameters and menus and the ventilator knows its labels and panels. Order
 * matters: values and panels come before the keys that refer to them, and the mode is applied once
 * all labels are connected. Lookup tables supply the dial ranges, the choosable texts and the
 * preset settings.
 */
#include "vent/VentPanel.h"

#include "platform/Operations.h"

#include <array>
#include <type_traits>
#include <utility>

namespace {

// Dial steps of the standard layout. Pressures in cmH2O, volumes in mL, rates a minute, the
// I:E ratio in tenths (1:1.0 to 1:5.0), SpO2 and FiO2 in percent.
constexpr std::array kRanges = {
    VentParameterRange{"Fi02", 21, 100, 1},
    VentParameterRange{"PIP", 5, 80, 1},
    VentParameterRange{"PEEP", 0, 30, 1},
    VentParameterRange{"Vt", 50, 2000, 10},
    VentParameterRange{"BPM", 4, 60, 1},
    VentParameterRange{"IERatio", 10, 50, 1},
    VentParameterRange{"Mode", 0, 2, 1},
    VentParameterRange{"Adjunt", 0, 1, 1},
    VentParameterRange{"PPV", 0, 1, 1},
    VentParameterRange{"HRLowAlarm", 20, 200, 5},
    VentParameterRange{"HRHighAlarm", 40, 250, 5},
    VentParameterRange{"Sp02LowAlarm", 50, 100, 1},
    VentParameterRange{"PIPLowAlarm", 0, 80, 1},
    VentParameterRange{"PIPHighAlarm", 10, 100, 1},
    VentParameterRange{"BPMLowAlarm", 0, 60, 1},
    VentParameterRange{"BPMHighAlarm", 4, 80, 1},
    VentParameterRange{"VtLowAlarm", 0, 2000, 10},
    VentParameterRange{"VtHighAlarm", 100, 3000, 10},
};

platform::Color Black() {
    return {0, 0, 0, 1};
}

// Decides which parameter component a value gets, and with it how the label's text is turned into
// a number for the dial.
enum class Kind { Integer, Options, Ratio };

// Any tag not named here, even an unknown one, counts as a whole number, so a new value with texts
// or decimals needs a line of its own.
Kind KindOf(std::string_view tag) {
    if (tag == "Mode" || tag == "Adjunt" || tag == "PPV") return Kind::Options;
    if (tag == "IERatio") return Kind::Ratio;
    return Kind::Integer;
}

// A value: its node carries the tag and the parameter, a hidden black background and the label
// drawn over it.
VentPanel::Value MakeValue(platform::Node& parent, std::string_view tag, const Ventilator& vent) {
    // The returned pointers refer to nodes and components in the tree under parent; the struct can
    // be copied freely, but must not be used after that tree is gone.
    VentPanel::Value v;
    v.node = &parent.CreateChild(std::string(tag));
    v.node->tag(std::string(tag));
    v.node->rect().sizeDelta = {120, 40};
    auto& bg = v.node->CreateChild("Highlight");
    bg.rect().Stretch();
    v.background = &bg.AddComponent<platform::ImageView>();
    v.background->color(Black());
    // Stays hidden until ToggleBlackBG shows it for the selected parameter.
    bg.Hide();
    auto& text = v.node->CreateChild("Text");
    text.rect().Stretch();
    v.label = &text.AddComponent<platform::Label>();
    v.label->color(Black());
    // What the ventilator holds now (it writes its labels itself from then on).
    v.label->text(vent.CurrentText(tag).value_or(std::string()));

    SelectableParameter* param = nullptr;
    switch (KindOf(tag)) {
    case Kind::Options: {
        auto& m = v.node->AddComponent<ModeSelectable>();
        // The texts have to be in place before the parameter's StartStep runs, because that gives
        // up with an error on an empty list.
        m.modeOptions = VentParameterOptions(tag);
        param = &m;
        break;
    }
    case Kind::Ratio:
        param = &v.node->AddComponent<IESelectable>();
        break;
    case Kind::Integer:
        param = &v.node->AddComponent<SelectableParameter>();
        break;
    }
    // A tag without a row in the table keeps the component's own default limits and increment.
    if (const auto* r = FindVentParameterRange(tag)) {
        param->minValue = r->minValue;
        param->maxValue = r->maxValue;
        param->increment = r->increment;
    }
    // Label and background sit on child nodes, so the parameter is handed both directly instead of
    // searching its own node.
    param->text = v.label;
    param->BGImage = v.background;
    v.param = param;
    return v;
}

// The node is named after its operation. What a press does is added by the caller, which puts a
// further component on the same node and passes it the button.
VentPanel::Key MakeKey(platform::Node& parent, const char* operation, std::string_view caption) {
    VentPanel::Key k;
    k.node = &parent.CreateChild(operation);
    k.node->rect().sizeDelta = {110, 60};
    k.node->AddComponent<platform::ImageView>();
    k.button = &k.node->AddComponent<platform::Button>();
    auto& text = k.node->CreateChild("Caption");
    text.rect().Stretch();
    k.caption = &text.AddComponent<platform::Label>();
    k.caption->text(std::string(caption));
    k.caption->color(Black());
    // Keeps the caption from catching the pointer, so that a press on the text still reaches the
    // button below it.
    k.caption->raycastTarget = false;
    return k;
}

template <typename Button>
VentPanel::ParameterKey MakeParameterKey(platform::Node& parent, const char* operation, std::string_view caption,
                                         std::string_view tag, std::initializer_list<const VentPanel::Value*> params) {
    VentPanel::ParameterKey k;
    // Fills only the part shared with plain keys; the parameter key's own pointer is set at the
    // end.
    static_cast<VentPanel::Key&>(k) = MakeKey(parent, operation, caption);
    k.node->tag(std::string(tag));
    auto& key = k.node->AddComponent<Button>();
    key.button = k.button;
    // The menu key's own operation opens the menu; its click still runs the cycle.
    if constexpr (!std::is_same_v<Button, MenuButton>) key.RegisterCycleOperation(operation);
    // The order of the arguments becomes the order of the key's list. Only the param pointers are
    // copied, so the Value structs need not outlive this call.
    for (const auto* p : params) key.listOfSelectableParameters.emplace_back(p->param);
    k.key = &key;
    return k;
}

// One line of a panel: highlight, name, and for a limit its value.
VentPanel::Entry MakeEntry(platform::Node& panel, std::string_view name, SelectableOption& option) {
    VentPanel::Entry e;
    // The row is built on the node that already carries the option, so the caller has to create
    // node and option first.
    e.node = &option.node();
    e.node->rect().sizeDelta = {300, 44};
    auto& bg = e.node->CreateChild("Highlight");
    bg.rect().Stretch();
    e.background = &bg.AddComponent<platform::ImageView>();
    e.background->color(Black());
    bg.Hide();
    auto& text = e.node->CreateChild("Name");
    text.rect().Stretch();
    e.name = &text.AddComponent<platform::Label>();
    e.name->text(std::string(name));
    e.name->color(Black());
    // The option gets its highlight and name directly, as both live on child nodes.
    option.BGImage = e.background;
    option.myText = e.name;
    (void)panel;
    return e;
}

// The title is the first row of the panel, an option that cannot be selected. It therefore takes
// index 0 in both the menu's list and entries, and the first real row has index 1. The panel
// starts hidden.
VentPanel::Panel MakePanel(platform::Node& parent, std::string_view tag, std::string_view title) {
    VentPanel::Panel p;
    p.node = &parent.CreateChild(std::string(tag) + "Panel");
    p.node->tag(std::string(tag));
    p.node->rect().sizeDelta = {320, 260};
    p.node->AddComponent<platform::ImageView>();
    p.menu = &p.node->AddComponent<ContextMenu>();
    auto& head = p.node->CreateChild("Title");
    auto& headOption = head.AddComponent<SelectableOption>();
    headOption.isSelectable = false;
    VentPanel::Entry e = MakeEntry(*p.node, title, headOption);
    e.option = &headOption;
    p.title = e.name;
    p.menu->listOfSelectableOptions.emplace_back(&headOption);
    p.entries.push_back(e);
    p.node->Hide();
    return p;
}

// Adds a row whose value can be edited in place: the value's node hangs under the row's node, and
// selectableParam ties the option to it. The same pointers also go to out, which gives Build a
// direct way to the label.
void AddLimit(VentPanel::Panel& panel, std::string_view name, std::string_view tag, VentPanel::Value& out,
              const Ventilator& vent) {
    auto& n = panel.node->CreateChild(std::string(tag) + "Entry");
    auto& option = n.AddComponent<SelectableOption>();
    VentPanel::Entry e = MakeEntry(*panel.node, name, option);
    e.option = &option;
    e.value = MakeValue(n, tag, vent);
    option.selectableParam = e.value.param;
    out = e.value;
    // Both lists grow together, here and in the other helpers that add rows, so one index means
    // the same row in each. In the airway pressure panel that is 0 for the title, 1 for Low and 2
    // for High.
    panel.menu->listOfSelectableOptions.emplace_back(&option);
    panel.entries.push_back(e);
}

// Adds a row that stands for an operation on another node. Only the target's address is kept, so
// the target has to live as long as the row.
void AddCommand(VentPanel::Panel& panel, std::string_view name, const char* operation, platform::Node& target) {
    auto& n = panel.node->CreateChild(operation);
    auto& option = n.AddComponent<SelectableOption>();
    option.operation = operation;
    option.operationTarget = &target;
    VentPanel::Entry e = MakeEntry(*panel.node, name, option);
    e.option = &option;
    panel.menu->listOfSelectableOptions.emplace_back(&option);
    panel.entries.push_back(e);
}

// Adds a row that stands for a set of settings. Settings and ventilator are kept by address, so a
// temporary must not be passed here.
void AddSettings(VentPanel::Panel& panel, std::string_view name, VentSettings& settings, Ventilator& vent) {
    auto& n = panel.node->CreateChild(std::string(name));
    auto& option = n.AddComponent<SelectableMenuOption>();
    option.ventSettings = &settings;
    option.ventilator = &vent;
    VentPanel::Entry e = MakeEntry(*panel.node, name, option);
    e.option = &option;
    panel.menu->listOfSelectableOptions.emplace_back(&option);
    panel.entries.push_back(e);
}

platform::Node& Overlay(platform::Node& parent, const char* name) {
    auto& n = parent.CreateChild(name);
    n.rect().Stretch();
    // Alpha 0 makes the image invisible while it still covers the whole parent.
    n.AddComponent<platform::ImageView>().color({0, 0, 0, 0});
    n.Hide();
    return n;
}

} // namespace

// The view refers to a constant table that lasts as long as the program, so callers may keep it.
std::span<const VentParameterRange> VentParameterRanges() {
    return kRanges;
}

// Returns a pointer into the constant table, or null for an unknown tag. The comparison is exact,
// and the tags are written with the digit zero: "Fi02" is found, the caption's spelling "FiO2" is
// not.
const VentParameterRange* FindVentParameterRange(std::string_view tag) {
    for (const auto& r : kRanges)
        if (r.tag == tag) return &r;
    return nullptr;
}

// A text's position is the number the dial works with: in "Mode", 0 is "AC" and 2 is "CPAP". A
// text added here also needs a higher maximum in kRanges, because ModeSelectable lowers a maximum
// that is too large but does not raise one that is too small. Other tags get an empty list.
std::vector<std::string> VentParameterOptions(std::string_view tag) {
    if (tag == "Mode") return {"AC", "SIMV", "CPAP"};
    if (tag == "Adjunt") return {"(P)", "(V)"};
    if (tag == "PPV") return {"PPV", "PS"};
    return {};
}

// The order here is the order of the rows in the start menu, where they follow the last settings.
std::vector<VentPreset> StandardVentPresets() {
    std::vector<VentPreset> out;
    VentSettingsValues vc;
    vc.mode = "AC";
    vc.adjunct = "(V)";
    vc.Vt = 450;
    vc.BPM = 14;
    vc.PEEP = 5;
    vc.Fi02 = 40;
    vc.IERatio = "2.0";
    vc.PIP = 25;
    out.push_back({"Adult Volume Control", vc});

    // The same patient in pressure control: PIP 25 is 20 above the PEEP of 5.
    VentSettingsValues pc = vc;
    pc.adjunct = "(P)";
    out.push_back({"Adult Pressure Control", pc});

    // Starts from the defaults rather than from the adult settings, so Vt, the I:E ratio and the
    // remaining alarm limits keep their default values.
    VentSettingsValues cpap;
    cpap.mode = "CPAP";
    cpap.adjunct = "(P)";
    cpap.PPV = "PPV";
    cpap.PEEP = 5;
    // Equal to PEEP, so the pressure above PEEP is 5 - 5 = 0. The low pressure limit of 3 stays
    // below that level.
    cpap.PIP = 5;
    cpap.PIPLowAlarm = 3;
    cpap.Fi02 = 30;
    cpap.BPM = 12;
    out.push_back({"CPAP", cpap});
    return out;
}

// Expects a ventilator that outlives the panel, since many components keep its address. In return
// the ventilator gets pointers into the tree, so root has to stay alive while it uses them. A
// second call would add a second set of nodes and point the ventilator at that one.
VentPanel VentPanel::Build(platform::Node& root, Ventilator& vent) {
    VentPanel p;
    p.vent = &vent;
    p.values = &root.CreateChild("VentValues");
    p.keys = &root.CreateChild("VentKeys");
    p.panels = &root.CreateChild("VentPanels");
    auto& records = root.CreateChild("VentSettings");

    // --- sounds first: the keys click through the manager ---
    auto& soundNode = root.CreateChild("VentSounds");
    p.sounds = &soundNode.AddComponent<VentSoundsManager>();
    p.sounds->clickSound = &soundNode.AddComponent<platform::SoundChannel>();

    // --- values ---
    p.mode = MakeValue(*p.values, "Mode", vent);
    p.adjunct = MakeValue(*p.values, "Adjunt", vent);
    p.ppv = MakeValue(*p.values, "PPV", vent);
    p.fi02 = MakeValue(*p.values, "Fi02", vent);
    p.pip = MakeValue(*p.values, "PIP", vent);
    p.peep = MakeValue(*p.values, "PEEP", vent);
    p.vt = MakeValue(*p.values, "Vt", vent);
    p.bpm = MakeValue(*p.values, "BPM", vent);
    p.ieRatio = MakeValue(*p.values, "IERatio", vent);
    // MakeValue has already filled these labels from the ventilator; from here on the ventilator
    // can reach them itself.
    vent.textMode = p.mode.label;
    vent.textAdjunct = p.adjunct.label;
    vent.textPPV = p.ppv.label;
    vent.textFi02 = p.fi02.label;
    vent.pipTMP = p.pip.label;
    vent.textPEEP = p.peep.label;
    vent.VtTMP = p.vt.label;
    vent.BPMTMP = p.bpm.label;
    vent.textIERatio = p.ieRatio.label;

    // --- context panels with the alarm limits ---
    p.pipPanel = MakePanel(*p.panels, "PIP", "Airway Pressure Limits");
    AddLimit(p.pipPanel, "Low", "PIPLowAlarm", p.pipLow, vent);
    AddLimit(p.pipPanel, "High", "PIPHighAlarm", p.pipHigh, vent);
    p.bpmPanel = MakePanel(*p.panels, "BPM", "Breath Rate Limits");
    AddLimit(p.bpmPanel, "Low", "BPMLowAlarm", p.bpmLow, vent);
    AddLimit(p.bpmPanel, "High", "BPMHighAlarm", p.bpmHigh, vent);
    p.vtPanel = MakePanel(*p.panels, "Vt", "Tidal Volume Limits");
    AddLimit(p.vtPanel, "Low", "VtLowAlarm", p.vtLow, vent);
    AddLimit(p.vtPanel, "High", "VtHighAlarm", p.vtHigh, vent);
    p.hrSp02Panel = MakePanel(*p.panels, "HR", "Heart Rate / SpO2 Limits");
    AddLimit(p.hrSp02Panel, "HR Low", "HRLowAlarm", p.hrLow, vent);
    AddLimit(p.hrSp02Panel, "HR High", "HRHighAlarm", p.hrHigh, vent);
    // SpO2 shares the heart rate panel and has a low limit only.
    AddLimit(p.hrSp02Panel, "SpO2 Low", "Sp02LowAlarm", p.sp02Low, vent);
    vent.PIPCtxMenuPanel = p.pipPanel.node;
    vent.BPMCtxMenuPanel = p.bpmPanel.node;
    vent.VtCtxMenuPanel = p.vtPanel.node;
    vent.HRSp02CtxMenuPanel = p.hrSp02Panel.node;
    vent.textPIPLowAlarm = p.pipLow.label;
    vent.textPIPHighAlarm = p.pipHigh.label;
    vent.textBPMLowAlarm = p.bpmLow.label;
    vent.textBPMHighAlarm = p.bpmHigh.label;
    vent.textVtLowAlarm = p.vtLow.label;
    vent.textVtHighAlarm = p.vtHigh.label;
    vent.textHRLowAlarm = p.hrLow.label;
    vent.textHRHighAlarm = p.hrHigh.label;
    vent.textSp02LowAlarm = p.sp02Low.label;

    // --- the menu ---
    auto& displayNode = root.CreateChild(platform::ops::kToggleDisplay);
    p.displayToggle = &displayNode.AddComponent<VentDisplayToggle>();
    p.menu = MakePanel(*p.panels, "Menu", "Menu");
    AddCommand(p.menu, "Pulse Oximeter On/Off", platform::ops::kTogglePulseOximeter, vent.node());
    AddCommand(p.menu, "Display Portrait/Landscape", platform::ops::kToggleDisplay, displayNode);
    vent.menuPanel = p.menu.node;

    // --- the start menu: last settings, then the presets ---
    p.lastSettings = &records.CreateChild("LastSettings").AddComponent<VentSettings>();
    vent.lastSettings = p.lastSettings;
    p.startMenu = MakePanel(*p.panels, ContextMenu::START_MENU_TAG, "Select Settings");
    AddSettings(p.startMenu, "Last Settings", *p.lastSettings, vent);
    for (const auto& preset : StandardVentPresets()) {
        auto& s = records.CreateChild(preset.name).AddComponent<VentSettings>();
        // Copies only the values; the rest of the component stays as it was created. The row can
        // then refer to this record after the temporary list of presets is gone.
        static_cast<VentSettingsValues&>(s) = preset.values;
        p.presets.push_back(&s);
        AddSettings(p.startMenu, preset.name, s, vent);
    }
    vent.startMenuPanel = p.startMenu.node;

    // --- plateau pressure panel ---
    p.pplatPanel = &p.panels->CreateChild("PPLATPanel");
    p.pplatPanel->tag("PPLAT");
    p.pplatPanel->rect().sizeDelta = {320, 120};
    p.pplatPanel->AddComponent<platform::ImageView>();
    p.pplatPanel->AddComponent<SetTimeoutOnEnable>().ventilator = &vent;
    auto& pplatText = p.pplatPanel->CreateChild("PPLAT");
    pplatText.rect().Stretch();
    p.pplatText = &pplatText.AddComponent<platform::Label>();
    p.pplatText->color(Black());
    p.pplatPanel->Hide();
    vent.PPLATPanel = p.pplatPanel;
    vent.textPPLAT = p.pplatText;

    // --- keys ---
    auto& k = *p.keys;
    // One key serves three values, in the order PPV, mode, adjunct. This differs from the order in
    // which the values were created.
    p.modeKey =
        MakeParameterKey<ParameterButton>(k, platform::ops::kCycleMode, "MODE", "Mode", {&p.ppv, &p.mode, &p.adjunct});
    p.fi02Key = MakeParameterKey<ParameterButton>(k, platform::ops::kCycleFi02, "FiO2", "Fi02", {&p.fi02});
    p.pipKey = MakeParameterKey<ParameterButton>(k, platform::ops::kCyclePIP, "PIP", "PIP", {&p.pip});
    p.peepKey = MakeParameterKey<ParameterButton>(k, platform::ops::kCyclePEEP, "PEEP", "PEEP", {&p.peep});
    p.vtKey = MakeParameterKey<ParameterButton>(k, platform::ops::kCycleVt, "Vt", "Vt", {&p.vt});
    p.bpmKey = MakeParameterKey<ParameterButton>(k, platform::ops::kCycleBPM, "RATE", "BPM", {&p.bpm});
    p.ieKey = MakeParameterKey<ParameterButton>(k, platform::ops::kCycleIERatio, "I:E", "IERatio", {&p.ieRatio});
    // This key has no value of its own; it only leads to the panel with the limits.
    p.hrKey = MakeParameterKey<ParameterButton>(k, platform::ops::kCycleHR, "HR/SpO2", "HR", {});
    p.menuKey = MakeParameterKey<MenuButton>(k, platform::ops::kToggleMenu, "MENU", "Menu", {});
    // Possible only now that both keys and panels exist. The keys for mode, FiO2, PEEP and I:E get
    // no menu.
    p.pipKey.key->contextMenu = p.pipPanel.menu;
    p.bpmKey.key->contextMenu = p.bpmPanel.menu;
    p.vtKey.key->contextMenu = p.vtPanel.menu;
    p.hrKey.key->contextMenu = p.hrSp02Panel.menu;
    p.menuKey.key->contextMenu = p.menu.menu;
    for (auto* key :
         {&p.modeKey, &p.fi02Key, &p.pipKey, &p.peepKey, &p.vtKey, &p.bpmKey, &p.ieKey, &p.hrKey, &p.menuKey})
        key->key->ventilator = &vent;

    p.manualBreathKey = MakeKey(k, platform::ops::kShowPPLAT, "MAN BREATH");
    p.manualBreath = &p.manualBreathKey.node->AddComponent<ManualBrthPPlatButton>();
    p.manualBreath->button = p.manualBreathKey.button;
    p.manualBreath->ventilator = &vent;

    // The left key keeps RotaryDial's default direction and only the right one is changed. In
    // SelectableParameter::Step a dial value of 1 means up.
    p.dialLeftKey = MakeKey(k, platform::ops::kDialLeft, "\u25C0");
    p.dialLeft = &p.dialLeftKey.node->AddComponent<RotaryDial>();
    p.dialLeft->button = p.dialLeftKey.button;
    p.dialLeft->ventilator = &vent;
    p.dialRightKey = MakeKey(k, platform::ops::kDialRight, "\u25B6");
    p.dialRight = &p.dialRightKey.node->AddComponent<RotaryDial>();
    p.dialRight->isRightBtn = true;
    p.dialRight->direction = +1;
    p.dialRight->button = p.dialRightKey.button;
    p.dialRight->ventilator = &vent;

    // --- pop-up box (over the keys' overlays) ---
    p.popupNode = &p.panels->CreateChild("PopupBox");
    p.popupNode->rect().sizeDelta = {500, 240};
    p.popupNode->AddComponent<platform::ImageView>();
    p.popup = &p.popupNode->AddComponent<VentPopupBox>();
    p.popup->ventilator = &vent;
    auto& title = p.popupNode->CreateChild("Title");
    p.popup->title = &title.AddComponent<platform::Label>();
    auto& descr = p.popupNode->CreateChild("Description");
    p.popup->description = &descr.AddComponent<platform::Label>();
    p.popupNode->Hide();

    p.confirmKey = MakeKey(k, platform::ops::kConfirm, "ACCEPT");
    p.confirm = &p.confirmKey.node->AddComponent<ConfirmButton>();
    p.confirm->button = p.confirmKey.button;
    p.confirm->popupBox = p.popup;
    p.confirm->ventilator = &vent;
    p.cancelKey = MakeKey(k, platform::ops::kCancel, "CANCEL");
    p.cancel = &p.cancelKey.node->AddComponent<CancelButton>();
    p.cancel->button = p.cancelKey.button;
    p.cancel->ventilator = &vent;

    // --- overlays over the parameter keys while the start menu or a pop-up is up ---
    p.btnsDisabler1 = &Overlay(k, "ButtonsDisabler1");
    p.btnsDisabler2 = &Overlay(k, "ButtonsDisabler2");
    vent.btnsDisabler1 = p.btnsDisabler1;
    vent.btnsDisabler2 = p.btnsDisabler2;

    // --- derived readouts ---
    p.auxNode = &root.CreateChild("VentAux");
    p.aux = &p.auxNode->AddComponent<AuxiliaryParameters>();
    p.aux->ventilator = &vent;
    // Pairs the address of each readout field with its node name, so one loop can create the label
    // and store it in the right field.
    for (auto [field, name] :
         {std::pair{&p.aux->Vmin, "Vmin"}, std::pair{&p.aux->Ti, "Ti"}, std::pair{&p.aux->MAP, "MAP"}}) {
        auto& label = p.auxNode->CreateChild(name).AddComponent<platform::Label>();
        label.color(Black());
        *field = &label;
    }

    // --- power: off panel, splash, switch (outside the overlays) ---
    p.offPanel = &root.CreateChild("OffPanel");
    p.offPanel->rect().Stretch();
    p.offPanel->AddComponent<platform::ImageView>().color(Black());
    p.splashPanel = &root.CreateChild("Splash");
    p.splashPanel->rect().Stretch();
    p.splashPanel->AddComponent<platform::ImageView>();
    auto& splash = p.splashPanel->AddComponent<SplashScreen>();
    auto& splashText = p.splashPanel->CreateChild("SplashText");
    splashText.rect().sizeDelta = {600, 120};
    // At scale 0 the text cannot be seen at first. SplashScreen is given the node rather than the
    // label, so it can reach this scale.
    splashText.rect().scale = {0, 0};
    p.splashText = &splashText.AddComponent<platform::Label>();
    splash.splashText = &splashText;
    p.splashPanel->Hide();

    // Hangs on the root instead of the keys' node and is created after the off panel and the
    // splash.
    p.powerKey = MakeKey(root, platform::ops::kTogglePower, "POWER");
    p.power = &p.powerKey.node->AddComponent<OnOffSwitch>();
    p.power->button = p.powerKey.button;
    p.power->offPanel = p.offPanel;
    p.power->splashPanel = p.splashPanel;
    p.power->lastVentSettings = p.lastSettings;
    p.power->startMenu = p.startMenu.menu;
    p.power->ventilator = &vent;
    p.powerKey.node->rect().scale = {-1, 1}; // off
    // The new labels get the mode's look and selectable flags (also when the ventilator started
    // before the panel was built).
    vent.UpdateMode();
    // No component holds the address of p or its members, only of nodes and components in the
    // tree, so returning it by value leaves every link valid.
    return p;
}
