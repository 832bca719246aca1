#include "app/VentScreen.h"

#include "app/MonitorScreen.h"
#include "app/ScreenCommands.h"
#include "app/ScreenParts.h"

#include "monitor/AlarmBanner.h"
#include "monitor/GraphController.h"
#include "monitor/MonitorControl.h"
#include "monitor/MonitorEventLog.h"
#include "net/PatientManager.h"
#include "platform/Button.h"
#include "platform/EventLog.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "platform/Layout.h"
#include "platform/Log.h"
#include "platform/Node.h"
#include "platform/Operations.h"
#include "platform/Polyline.h"
#include "platform/Scene.h"
#include "platform/Screen.h"
#include "platform/SoundChannel.h"
#include "platform/Tones.h"
#include "platform/UiInput.h"
#include "vent/AlarmLeds.h"
#include "vent/AlarmMsgCenter.h"
#include "vent/VentPanel.h"
#include "vent/Ventilator.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

using namespace platform;

namespace app {
namespace {

// The housing and the display. The display is a monochrome panel: values in black ink, the
// values that cannot be edited in the current mode ghosted in the ventilator's dimmed colour,
// the value being edited inverted (that colour on black).
const Color kHousing = Color::Hex("#2C3237");
const Color kHousingEdge = Color::Hex("#3C444B");
const Color kBezel = Color::Hex("#101315");
const Color kLcd = Color::Hex("#9FAA6E");
const Color kInk = Color::Black();
const Color kLcdRule = Color::Hex("#7F8A55");
const Color kVentKey = Color::Hex("#48525A");
const Color kVentKeyText = Color::Hex("#E8ECEE");
const Color kPrint = Color::Hex("#AEB7BD"); // lettering printed on the housing
const Color kLedRed = Color::Hex("#FF3B30");
const Color kLedYellow = Color::Hex("#FFC21A");
const Color kLedGreen = Color::Hex("#34E05A");
const Color kLedOff = Color::Hex("#1A1E21");

// Canvas units of the pressure graph per cmH2O, and the height of 0 cmH2O above the graph's
// bottom. The reference lines sit at ((value / 5) * 30 - 130) above their anchor, which is
// therefore 130 units over the zero line.
constexpr float kUnitsPerCmH2O = 6;
constexpr float kZeroY = 38;
constexpr float kLineAnchorAboveZero = 130;

// Where the parts go, in the display's frame (y upward) and on the canvas.
struct VentLayout {
    Area housing; // under the top bar
    Area lcd;     // the display, on the canvas
    Area header;  // in the display: the mode line, minute volume and inspiratory time
    Area centre;  // the pressure and pleth panels, which the alarm centre replaces
    Area pressure, pleth;
    Area values;                             // the set values
    Area footer;                             // mode settings, MAP, plateau pressure, HR and SpO2
    std::vector<Area> leftKeys, rightKeys;   // canvas
    Area leds, dial, confirm, cancel, power; // canvas
};

VentLayout LayoutFor(bool portrait) {
    VentLayout l;
    if (!portrait) {
        l.housing = {0, 0, 1280, 752};
        l.lcd = {140, 92, 780, 636};
        const float keyW = 108, keyH = 92, gap = 22;
        for (int i = 0; i < 5; ++i) {
            const float y = l.lcd.top() - 20 - keyH - static_cast<float>(i) * (keyH + gap);
            l.leftKeys.push_back({18, y, keyW, keyH});
            l.rightKeys.push_back({l.lcd.right() + 14, y, keyW, keyH});
        }
        const float px = l.lcd.right() + 14 + keyW + 18, pw = 1280 - px - 14;
        l.leds = {px, 640, pw, 88};
        l.dial = {px + (pw - 190) / 2, 360, 190, 190};
        l.confirm = {px + 4, 230, pw / 2 - 10, 80};
        l.cancel = {px + pw / 2 + 6, 230, pw / 2 - 10, 80};
        l.power = {px + (pw - 120) / 2, 60, 120, 110};
    } else {
        l.housing = {0, 0, 800, 1232};
        l.lcd = {24, 560, 752, 648};
        const float keyW = 136, keyH = 84, gap = 18;
        for (int i = 0; i < 5; ++i) {
            const float x = 24 + static_cast<float>(i) * (keyW + gap);
            l.leftKeys.push_back({x, 452, keyW, keyH});
            l.rightKeys.push_back({x, 452 - keyH - gap, keyW, keyH});
        }
        l.leds = {24, 220, 250, 80};
        l.dial = {300, 80, 210, 210};
        l.confirm = {570, 210, 200, 80};
        l.cancel = {570, 110, 200, 80};
        l.power = {60, 30, 120, 100};
    }
    const float w = l.lcd.w, h = l.lcd.h;
    l.header = {0, h - 58, w, 58};
    l.footer = {0, 0, w, 108};
    const float valuesW = portrait ? 236 : 232;
    l.values = {w - valuesW, l.footer.top(), valuesW, l.header.y - l.footer.top()};
    l.centre = {0, l.footer.top(), w - valuesW - 6, l.header.y - l.footer.top()};
    const float plethH = portrait ? 156 : 146;
    l.pleth = {0, l.centre.y, l.centre.w, plethH};
    l.pressure = {0, l.centre.y + plethH, l.centre.w, l.centre.h - plethH};
    return l;
}

Area Inside(Area outer, Area inner) {
    return {outer.x + inner.x, outer.y + inner.y, inner.w, inner.h};
}

ImageView& Image(Node& parent, const std::string& name, Area a, const SpritePtr& sprite, Color c) {
    Node& n = Place(parent, name, a);
    auto& image = n.AddComponent<ImageView>();
    image.sprite = sprite;
    image.color(c);
    image.raycastTarget = false;
    return image;
}

// ---- drawn parts ----

SpritePtr CircleSprite(int size, const char* name) {
    return Draw(size, size, name, [size](cairo_t* cr) {
        const double r = size / 2.0;
        cairo_arc(cr, r, r, r - 1, 0, 2 * std::numbers::pi);
        cairo_fill(cr);
    });
}

// The dial: a knurled knob with a pointer notch, shaded from the upper left.
SpritePtr KnobSprite(int size) {
    return Draw(size, size, "vent-knob", [size](cairo_t* cr) {
        const double c = size / 2.0, r = size / 2.0 - 2;
        cairo_pattern_t* rim = cairo_pattern_create_linear(0, 0, size, size);
        cairo_pattern_add_color_stop_rgb(rim, 0, 0.55, 0.58, 0.61);
        cairo_pattern_add_color_stop_rgb(rim, 1, 0.10, 0.11, 0.12);
        cairo_set_source(cr, rim);
        cairo_arc(cr, c, c, r, 0, 2 * std::numbers::pi);
        cairo_fill(cr);
        cairo_pattern_destroy(rim);
        // Knurls round the edge.
        cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
        cairo_set_line_width(cr, 2);
        for (int i = 0; i < 48; ++i) {
            const double a = i * 2 * std::numbers::pi / 48;
            cairo_move_to(cr, c + std::cos(a) * (r - 10), c + std::sin(a) * (r - 10));
            cairo_line_to(cr, c + std::cos(a) * (r - 1), c + std::sin(a) * (r - 1));
        }
        cairo_stroke(cr);
        cairo_pattern_t* cap = cairo_pattern_create_radial(c * 0.7, c * 0.7, 4, c, c, r - 12);
        cairo_pattern_add_color_stop_rgb(cap, 0, 0.42, 0.45, 0.48);
        cairo_pattern_add_color_stop_rgb(cap, 1, 0.20, 0.22, 0.24);
        cairo_set_source(cr, cap);
        cairo_arc(cr, c, c, r - 12, 0, 2 * std::numbers::pi);
        cairo_fill(cr);
        cairo_pattern_destroy(cap);
        // The pointer notch at the top.
        cairo_set_source_rgb(cr, 0.92, 0.93, 0.94);
        cairo_set_line_width(cr, 5);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_move_to(cr, c, 22);
        cairo_line_to(cr, c, 46);
        cairo_stroke(cr);
    });
}

SpritePtr TickSprite() {
    return Draw(48, 48, "vent-tick", [](cairo_t* cr) {
        cairo_set_line_width(cr, 7);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_move_to(cr, 8, 26);
        cairo_line_to(cr, 19, 37);
        cairo_line_to(cr, 40, 12);
        cairo_stroke(cr);
    });
}

SpritePtr CrossSprite() {
    return Draw(48, 48, "vent-cross", [](cairo_t* cr) {
        cairo_set_line_width(cr, 7);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_move_to(cr, 11, 11);
        cairo_line_to(cr, 37, 37);
        cairo_move_to(cr, 37, 11);
        cairo_line_to(cr, 11, 37);
        cairo_stroke(cr);
    });
}

// The standby symbol: a broken ring with a bar.
SpritePtr PowerSprite() {
    return Draw(64, 64, "vent-power", [](cairo_t* cr) {
        cairo_set_line_width(cr, 6);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_arc(cr, 32, 35, 22, -std::numbers::pi / 2 + 0.7, 1.5 * std::numbers::pi - 0.7);
        cairo_stroke(cr);
        cairo_move_to(cr, 32, 6);
        cairo_line_to(cr, 32, 32);
        cairo_stroke(cr);
    });
}

// A bell, crossed out for a muted alarm.
SpritePtr BellSprite(bool muted) {
    return Draw(48, 48, muted ? "vent-bell-muted" : "vent-bell", [muted](cairo_t* cr) {
        cairo_move_to(cr, 10, 36);
        cairo_curve_to(cr, 14, 30, 12, 12, 24, 9);
        cairo_curve_to(cr, 36, 12, 34, 30, 38, 36);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_arc(cr, 24, 40, 4, 0, 2 * std::numbers::pi);
        cairo_fill(cr);
        if (muted) {
            cairo_set_line_width(cr, 4);
            cairo_move_to(cr, 6, 6);
            cairo_line_to(cr, 42, 44);
            cairo_stroke(cr);
        }
    });
}

// A warning triangle with one, two or three marks: the priority of the listed alarms.
SpritePtr PrioritySprite(int marks) {
    static const char* names[] = {"", "vent-prio-1", "vent-prio-2", "vent-prio-3"};
    return Draw(96, 40, names[marks], [marks](cairo_t* cr) {
        cairo_move_to(cr, 20, 2);
        cairo_line_to(cr, 38, 38);
        cairo_line_to(cr, 2, 38);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_rectangle(cr, 18, 14, 4, 13);
        cairo_rectangle(cr, 18, 30, 4, 4);
        cairo_fill(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        for (int i = 0; i < marks; ++i) {
            cairo_rectangle(cr, 48 + i * 16, 8, 8, 22);
            cairo_rectangle(cr, 48 + i * 16, 32, 8, 6);
        }
        cairo_fill(cr);
    });
}

// A slot of the alarm list: a box (outline or filled), or the curve symbol of the pleth slot.
SpritePtr SlotSprite(bool filled, bool curve) {
    static const char* names[2][2] = {{"vent-slot", "vent-slot-pleth"}, {"vent-slot-bold", "vent-slot-pleth-bold"}};
    return Draw(36, 28, names[filled][curve], [filled, curve](cairo_t* cr) {
        cairo_set_line_width(cr, 3);
        cairo_rectangle(cr, 2, 2, 32, 24);
        if (filled) {
            cairo_fill(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        } else {
            cairo_stroke(cr);
        }
        if (curve) {
            cairo_set_line_width(cr, 3);
            cairo_move_to(cr, 6, 18);
            cairo_curve_to(cr, 12, 4, 16, 4, 18, 14);
            cairo_curve_to(cr, 20, 22, 26, 22, 30, 12);
            cairo_stroke(cr);
        }
    });
}

SpritePtr HeartSprite() {
    return Draw(40, 40, "vent-heart", [](cairo_t* cr) {
        cairo_move_to(cr, 20, 36);
        cairo_curve_to(cr, 2, 24, 0, 12, 6, 7);
        cairo_curve_to(cr, 12, 2, 19, 5, 20, 11);
        cairo_curve_to(cr, 21, 5, 28, 2, 34, 7);
        cairo_curve_to(cr, 40, 12, 38, 24, 20, 36);
        cairo_fill(cr);
    });
}

// ---- display parts ----

Label& Ink(Node& parent, const std::string& name, Area a, std::string text, float size,
           TextAnchor anchor = TextAnchor::UpperLeft, bool bold = false) {
    return Text(parent, name, a, std::move(text), size, kInk, anchor, bold);
}

// An edited value of the panel put into place: its node (highlight and label) over `a`.
void PlaceValue(const VentPanel::Value& v, Node& parent, Area a, float size,
                TextAnchor anchor = TextAnchor::MiddleRight) {
    v.node->SetParent(&parent);
    v.node->rect().SetBottomLeft(a.x, a.y, a.w, a.h);
    v.label->fontSize(size);
    v.label->alignment = anchor;
    v.label->fontStyle(FontStyle::Bold);
    v.label->raycastTarget = false;
    v.background->cornerRadius = 3;
    v.background->raycastTarget = false;
}

// A set value of the display: its name and unit small at the top, the value large under them.
void ValueCell(Node& parent, const VentPanel::Value& v, Area a, const std::string& title, const std::string& unit,
               float size) {
    Node& cell = Place(parent, v.node->tag() + "Cell", a);
    Ink(cell, "Title", {6, a.h - 26, a.w - 12, 22}, "<b>" + title + "</b>", 17);
    if (!unit.empty()) Ink(cell, "Unit", {6, a.h - 46, a.w - 12, 20}, unit, 13);
    PlaceValue(v, cell, {4, 6, a.w - 8, a.h - 52}, size);
}

// A context panel, the menu or the start menu: display-coloured, its title line on top, its
// entries under it in a row (the alarm limits) or a column (the menus).
void DressPanel(const VentPanel::Panel& p, Node& parent, Area a, bool column) {
    p.node->SetParent(&parent);
    p.node->rect().SetBottomLeft(a.x, a.y, a.w, a.h);
    auto* bg = p.node->GetComponent<ImageView>();
    bg->color(kLcd);
    bg->raycastTarget = true; // covers what lies under it
    Fill(Place(*p.node, "Frame", {0, a.h - 2, a.w, 2}), kInk);
    const float titleH = 34;
    const std::size_t n = p.entries.size() > 1 ? p.entries.size() - 1 : 1;
    for (std::size_t i = 0; i < p.entries.size(); ++i) {
        const VentPanel::Entry& e = p.entries[i];
        Area at;
        if (i == 0) {
            at = {6, a.h - titleH - 2, a.w - 12, titleH - 2};
        } else if (column) {
            const float h = std::min(52.0f, (a.h - titleH - 16) / static_cast<float>(n));
            at = {16, a.h - titleH - 8 - static_cast<float>(i) * (h + 4), std::min(a.w - 32, 420.0f), h};
        } else {
            const float w = (a.w - 24) / static_cast<float>(n);
            at = {12 + static_cast<float>(i - 1) * w, 14, w - 10, std::min(60.0f, a.h - titleH - 24)};
        }
        e.node->rect().SetBottomLeft(at.x, at.y, at.w, at.h);
        e.background->cornerRadius = 3;
        e.background->raycastTarget = false;
        e.name->fontSize(i == 0 ? 19 : 20);
        e.name->alignment = TextAnchor::MiddleLeft;
        e.name->raycastTarget = false;
        if (i == 0) e.name->fontStyle(FontStyle::Bold);
        if (Node* name = e.name->node().parent() == e.node ? &e.name->node() : nullptr)
            name->rect().Stretch(10, 0, e.value.node ? at.w * 0.45f : 10, 0);
        if (e.value.node) {
            // The entry's highlight behind its name only: the value has a highlight of its own.
            e.background->node().rect().Stretch(0, 0, at.w * 0.45f, 0);
            e.value.node->rect().SetBottomLeft(at.w * 0.55f, 2, at.w * 0.45f - 4, at.h - 4);
            e.value.label->fontSize(28);
            e.value.label->alignment = TextAnchor::MiddleRight;
            e.value.label->fontStyle(FontStyle::Bold);
            e.value.label->raycastTarget = false;
            e.value.background->cornerRadius = 3;
            e.value.background->raycastTarget = false;
        }
    }
}

// A key of the housing: a raised membrane key.
void DressKey(const VentPanel::Key& k, Node& parent, Area a, const std::string& caption, float size = 19) {
    k.node->SetParent(&parent);
    k.node->rect().SetBottomLeft(a.x, a.y, a.w, a.h);
    auto* bg = k.node->GetComponent<ImageView>();
    bg->color(kVentKey);
    bg->cornerRadius = 10;
    k.button->targetGraphic = bg;
    Fill(Place(*k.node, "Edge", {6, 4, a.w - 12, 3}), Color::Hex("#2A3136"));
    k.caption->node().SetAsLastSibling();
    k.caption->node().rect().Stretch(4, 8, 4, 4);
    k.caption->text(caption);
    k.caption->fontSize(size);
    k.caption->color(kVentKeyText);
    k.caption->alignment = TextAnchor::MiddleCenter;
    k.caption->fontStyle(FontStyle::Bold);
    k.caption->wrap(true);
}

struct Leds {
    Node* green = nullptr; // the "off" covers: hidden while the LED is lit
    Node* yellow = nullptr;
    Node* red = nullptr;
};

Leds BuildLeds(Node& parent, Area a) {
    Leds leds;
    Node& box = Place(parent, "AlarmLeds", a);
    const auto lit = CircleSprite(40, "vent-led");
    const auto halo = CircleSprite(56, "vent-led-glow");
    struct One {
        const char* name;
        const char* caption;
        Color color;
        Node** cover;
    };
    const One all[] = {{"RedLED", "ALARM", kLedRed, &leds.red},
                       {"YellowLED", "CAUTION", kLedYellow, &leds.yellow},
                       {"GreenLED", "POWER", kLedGreen, &leds.green}};
    for (int i = 0; i < 3; ++i) {
        const One& o = all[i];
        const float third = a.w / 3;
        const Area at{third * static_cast<float>(i) + (third - 40) / 2, a.h - 44, 40, 40};
        Node& led = Place(box, o.name, at);
        // Lit under, the dark cover on top: the cover is what the LED manager shows and hides.
        Image(led, "Lit", {0, 0, 40, 40}, lit, o.color);
        Image(led, "Glow", {-8, -8, 56, 56}, halo, o.color.WithAlpha(0.25f));
        Node& cover = Place(led, "Off", {-8, -8, 56, 56});
        Image(cover, "Housing", {0, 0, 56, 56}, halo, kHousing);
        Image(cover, "Dark", {8, 8, 40, 40}, lit, kLedOff);
        *o.cover = &cover;
        Text(box, std::string(o.name) + "Caption", {third * static_cast<float>(i), 0, third, 30}, o.caption, 12, kPrint,
             TextAnchor::MiddleCenter, true);
    }
    return leds;
}

// Copies the monitor's heart rate and SpO2 into the ventilator once the monitor has its
// starting patient, so that the limit alarms do not see the zeros of a ventilator that has
// not copied them yet (the ventilator's own copy runs every second from the first second on).
class VentStartVitals : public Component {
public:
    Handle<Ventilator> vent;
    void OnStart() override {
        if (vent) vent->CheckVitals();
    }
};

// What the trainee set and sees on the ventilator, kept while its screen is built again in
// the other orientation. An edit in progress is not kept (the value goes back to the setting,
// as cancel would give it back), nor an open menu or limit panel: the settings are the
// ventilator's, which change only on confirm.
struct VentCarry {
    bool on = false;
    bool startMenuOpen = false;
    VentSettingsValues settings;
    VentSettingsValues lastSettings;
    bool pulseOximeter = true;
    std::int32_t map = 9;
    std::int32_t pplat = 25;
    std::shared_ptr<AlarmTable> alarms;
    std::vector<int> listed;    // the centre's list, by service code, in its order
    std::size_t shownIndex = 0; // the centre's selection (the list's size: the curves' slot)
    bool centreShown = false;
    MonitorPatient patient;
};

VentCarry TakeVent(const Ventilator& vent, const AlarmMsgCenter& centre) {
    VentCarry c;
    c.on = vent.isOn;
    c.startMenuOpen = vent.startMenuPanel && vent.startMenuPanel->shown();
    c.settings = vent.CurrentSettings();
    if (const VentSettings* last = vent.lastSettings.get()) c.lastSettings = *last;
    c.pulseOximeter = vent.isPulseOximeterAttached;
    c.map = vent.MAP;
    c.pplat = vent.PPLAT;
    c.alarms = centre.table();
    for (const Alarm* a : centre.listOfDisplayedAlarms()) c.listed.push_back(a->serviceCode);
    c.shownIndex = centre.currentIndx();
    c.centreShown = centre.isShown();
    c.patient = TakeMonitorPatient();
    return c;
}

// The parts of a built ventilator screen that the carried state goes into.
struct VentBuilt {
    Ventilator* vent = nullptr;
    AlarmMsgCenter* centre = nullptr;
    VentPanel panel;
};

// Puts the carried state into a screen just built (and started): no settings report, no
// splash, no alarm raised again.
void GiveVent(const VentCarry& c, VentBuilt& built) {
    Ventilator& vent = *built.vent;
    AlarmMsgCenter& centre = *built.centre;
    GiveMonitorPatient(c.patient);
    vent.RestoreSettings(c.settings);
    if (VentSettings* last = vent.lastSettings.get()) static_cast<VentSettingsValues&>(*last) = c.lastSettings;
    vent.AttachPulseOximter(c.pulseOximeter);
    vent.SetMAP(c.map);
    vent.SetPPLAT(c.pplat);
    if (c.on && built.panel.power)
        built.panel.power->Resume();
    else
        vent.UpdateMode();
    vent.CheckVitals();
    if (c.alarms) {
        centre.Attach(c.alarms);
        for (int code : c.listed)
            if (Alarm* a = c.alarms->Find(code); a && a->IsActive()) centre.HandleAlarms(*a);
        const auto listed = static_cast<long>(centre.listOfDisplayedAlarms().size());
        if (listed > 0) {
            const long to = std::min(static_cast<long>(c.shownIndex), listed);
            for (long at = listed - 1; at != to; at += to > at ? 1 : -1) centre.CycleAlarms(to > at ? 1 : -1);
        }
        // With only muted alarms listed, the centre's first frame closes it again (before it is
        // drawn) and blinks their LED, as muting them did.
    }
    if (c.on && c.startMenuOpen && built.panel.power) built.panel.power->ResetStartupMenu();
}

void BuildVent(App& app, const Settings& settings, const VentCarry* carry);

// Builds the ventilator's screen again in the other orientation when the display is switched
// (the menu's display entry, or a switch back to landscape): after the frame, with the
// trainee's state carried over.
class VentRotation : public Component {
public:
    App* app = nullptr;
    Settings settings;
    Orientation built = Orientation::Landscape;
    Handle<Ventilator> vent;
    Handle<AlarmMsgCenter> centre;

    void OnCreate() override {
        Subscribe(scene().screen().OnOrientationChanged, [this](Orientation) { Queue(); });
    }

private:
    void Queue() {
        if (m_queued || !app) return;
        m_queued = true;
        app->AfterFrame([self = Handle<VentRotation>(this)] {
            if (self) self->Rebuild();
        });
    }
    void Rebuild() {
        m_queued = false;
        const Orientation now = scene().screen().orientation();
        if (now == built || !vent || !centre) return; // switched and switched back
        // Everything needed after the clearing is copied out first: this component goes with it.
        const VentCarry carry = TakeVent(*vent, *centre);
        Settings next = settings;
        next.portrait = now == Orientation::Portrait;
        App& a = *app;
        const char* name = next.portrait ? "portrait" : "landscape";
        Log::Info("The ventilator's display turned to {}: its panel is laid out again", name);
        a.scene().Clear();
        a.input().UnbindAllKeys();
        BuildVent(a, next, &carry);
        a.scene().eventLog().Write("ventDisplay", {{"orientation", name}});
    }

    bool m_queued = false;
};

void BuildVent(App& app, const Settings& settings, const VentCarry* carry) {
    PrepareScreen(app, settings);
    const bool portrait = settings.portrait;
    const VentLayout L = LayoutFor(portrait);
    const Area plethOnCanvas = Inside(L.lcd, L.pleth);

    // The monitor's parts drive the heart rate, SpO2 and the pleth curve; only its top bar and
    // its pleth lane are shown, the lane inside the ventilator's display.
    MonitorLayout ml = MonitorLayoutFor(portrait);
    ml.ecg.w = plethOnCanvas.w;
    ml.pleth = plethOnCanvas;
    ml.cover = plethOnCanvas;

    Scene& scene = app.scene();
    VentBuilt built;
    scene.Build([&] {
        MonitorParts mon = BuildMonitor(app, settings, ml);
        Node& root = *mon.root;
        std::vector<Node*> monitorNodes;
        for (const auto& child : root.children()) monitorNodes.push_back(child.get());
        for (const char* name :
             {"EcgLane", "RespLane", "PlethRule", "RespRule", "HR", "SpO2", "NIBP", "RR", "EtCO2Box", "Temp", "KeyBar"})
            if (Node* n = root.Find(name)) n->Hide();
        // The monitor's alarm banner (BRADY, TACHY, ...) is not the ventilator's: its alarms
        // are the centre's, so the banner goes, and with it its event-log lines.
        if (auto* banner = mon.topBar->GetComponent<AlarmBanner>()) banner->enabled(false);
        if (Node* banner = mon.topBar->Find("AlarmBanner")) banner->Destroy();
        // The monitor's silenced bell follows the monitor's alarm mute every frame, which a
        // hidden node would not stop: the ventilator has alarms of its own, so the bell goes.
        if (Node* bell = mon.topBar->Find("AlarmsSilenced")) bell->Destroy();
        // The ventilator sounds its own alarms; the monitor behind it stays quiet.
        mon.graph->enableBeep = false;
        mon.graph->sounds = false;

        // ---- housing and display ----
        Node& housing = Place(root, "VentHousing", L.housing);
        Fill(housing, kHousing);
        Fill(Place(housing, "TopEdge", {0, L.housing.h - 4, L.housing.w, 4}), kHousingEdge);
        Node& bezel = Place(housing, "Bezel", {L.lcd.x - 10, L.lcd.y - 10, L.lcd.w + 20, L.lcd.h + 20});
        Fill(bezel, kBezel).cornerRadius = 8;
        Node& lcd = Place(housing, "Display", L.lcd);
        Fill(lcd, kLcd);
        lcd.AddComponent<ClipRect>();
        // What the power switch reveals once the start-up has run.
        // The pleth curve lies under the panels: the pleth panel is clear over it, the alarm
        // centre and the menus cover it. It is never hidden, so that its sweep keeps time with
        // the monitor's beats while something covers it.
        Node& plethUnder = Place(lcd, "PlethCurve", L.pleth);
        Node& leftPanel = Place(lcd, "LeftPanel", {0, 0, L.lcd.w, L.lcd.h});
        Node& rightPanel = Place(lcd, "RightPanel", {0, 0, L.lcd.w, L.lcd.h});

        Node& ventNode = root.CreateChild("Ventilator");
        auto& vent = ventNode.AddComponent<Ventilator>();
        vent.ventBreath = &ventNode.AddComponent<SoundChannel>();
        vent.ventBreath->clip(Tones::Beep("vent-breath", 220, 0.6f, 0.08f));
        VentPanel panel = VentPanel::Build(ventNode, vent);
        built.vent = &vent;
        built.panel = panel;
        ventNode.AddComponent<VentStartVitals>().vent = &vent;
        panel.pplatText->text(std::to_string(vent.PPLAT));

        // ---- header: the mode line, minute volume and inspiratory time ----
        Node& header = Place(leftPanel, "Header", L.header);
        Fill(Place(header, "Rule", {0, 0, L.header.w, 2}), kInk);
        vent.currentModeText =
            &Ink(header, "CurrentMode", {14, 4, 220, L.header.h - 8}, "AC(P)", 34, TextAnchor::MiddleLeft, true);
        vent.contextMenuText =
            &Ink(header, "ContextMenu", {240, 4, 200, L.header.h - 8}, "", 20, TextAnchor::MiddleLeft);
        {
            // The panel's derived readouts, put into the top line (the mean airway pressure
            // has its own place in the footer).
            const float x = L.header.w - 330, y = 6, h = L.header.h - 12;
            auto place = [&](const Handle<Label>& label, Area a) {
                Label* l = label.get();
                if (!l) return;
                l->node().SetParent(&header);
                l->node().rect().SetBottomLeft(a.x, a.y, a.w, a.h);
                l->fontSize(24);
                l->fontStyle(FontStyle::Bold);
                l->alignment = TextAnchor::MiddleRight;
                l->color(kInk);
                l->raycastTarget = false;
            };
            Ink(header, "VminTitle", {x, y, 60, h}, "<b>V\u0307E</b>", 17, TextAnchor::MiddleLeft);
            place(panel.aux->Vmin, {x + 40, y, 70, h});
            Ink(header, "VminUnit", {x + 114, y, 50, h}, "L/min", 14, TextAnchor::MiddleLeft);
            Ink(header, "TiTitle", {x + 180, y, 30, h}, "<b>Ti</b>", 17, TextAnchor::MiddleLeft);
            place(panel.aux->Ti, {x + 206, y, 80, h});
            Ink(header, "TiUnit", {x + 290, y, 30, h}, "s", 14, TextAnchor::MiddleLeft);
            if (Label* map = panel.aux->MAP.get()) map->node().Hide();
        }

        // ---- the alarm centre (under the panels, which show over it on its pleth slot) ----
        Node& centreNode = Place(leftPanel, "AlarmCentre", L.centre);
        auto& centreBg = Fill(centreNode, kLcd);
        centreBg.raycastTarget = true;
        auto& centre = centreNode.AddComponent<AlarmMsgCenter>();
        built.centre = &centre;
        centre.audioSrc = &centreNode.AddComponent<SoundChannel>();
        centre.ventilator = &vent;
        vent.alarms(&centre);
        {
            const float w = L.centre.w, h = L.centre.h;
            // The priority of the list, the shown alarm's sound state, the slots.
            std::array<Node*, 5> icons{};
            for (int i = 0; i < 3; ++i)
                icons[static_cast<std::size_t>(i)] = &Image(centreNode, "Priority" + std::to_string(i + 1),
                                                            {12, h - 48, 96, 40}, PrioritySprite(i + 1), kInk)
                                                          .node();
            icons[3] = &Image(centreNode, "Sounding", {118, h - 46, 36, 36}, BellSprite(false), kInk).node();
            icons[4] = &Image(centreNode, "Muted", {118, h - 46, 36, 36}, BellSprite(true), kInk).node();
            for (std::size_t i = 0; i < icons.size(); ++i) {
                centre.icons[i] = icons[i];
                icons[i]->Hide();
            }
            const auto outline = SlotSprite(false, false), bold = SlotSprite(true, false),
                       pleth = SlotSprite(false, true), plethBold = SlotSprite(true, true);
            const int slots = static_cast<int>(AlarmMsgCenter::MAX_LISTED) + 1;
            for (int i = 0; i < slots; ++i) {
                Node& slot = Place(centreNode, "Slot" + std::to_string(i),
                                   {w - static_cast<float>(slots - i) * 42 - 8, h - 42, 36, 28});
                auto& icon = slot.AddComponent<AlarmIcon>();
                icon.outline = &Image(slot, "Outline", {0, 0, 36, 28}, outline, kInk).node();
                icon.bold = &Image(slot, "Bold", {0, 0, 36, 28}, bold, kInk).node();
                icon.pleth = &Image(slot, "Pleth", {0, 0, 36, 28}, pleth, kInk).node();
                icon.plethBold = &Image(slot, "PlethBold", {0, 0, 36, 28}, plethBold, kInk).node();
                icon.SetOutline();
                slot.Hide();
                centre.selectionIcons.push_back(&icon);
            }
            Fill(Place(centreNode, "Rule", {8, h - 56, w - 16, 2}), kInk);
            Node& texts = Place(centreNode, "AlarmText", {0, 0, w, h - 58});
            centre.alarmTextHolder = &texts;
            const float th = h - 58;
            centre.descrText =
                &Ink(texts, "Description", {16, th - 56, w - 32, 48}, "", 34, TextAnchor::MiddleLeft, true);
            auto& instructions = Ink(texts, "Instructions", {16, 96, w - 32, th - 160}, "", 21);
            instructions.wrap(true);
            instructions.richText(false);
            centre.instructionsText = &instructions;
            centre.ifNotResolvedText =
                &Ink(texts, "IfNotResolved", {16, 46, w - 32, 40}, "", 21, TextAnchor::MiddleLeft);
            centre.serviceCodeText =
                &Ink(texts, "ServiceCode", {16, 8, w - 32, 32}, "", 18, TextAnchor::MiddleRight, true);
            Ink(texts, "ServiceCaption", {16, 8, 200, 32}, "Service code", 16, TextAnchor::MiddleLeft);
        }
        centreNode.Hide();
        // The event log: the centre opening and closing, as seen at the end of each frame.
        mon.bindings->each.push_back([n = Handle<Node>(&centreNode), shown = carry && carry->centreShown]() mutable {
            if (!n || n->shown() == shown) return;
            shown = n->shown();
            n->scene().eventLog().Write("ventCentre", {{"state", shown ? "shown" : "hidden"}});
        });

        // ---- pressure panel: one breath with its reference lines ----
        Node& pressure = Place(leftPanel, "PressurePanel", L.pressure);
        auto& pressureBg = Fill(pressure, kLcd);
        vent.pressurePanel = &pressure;
        centre.pressurePanel = &pressure;
        centre.pressurePanelImage = &pressureBg;
        {
            const float w = L.pressure.w, h = L.pressure.h;
            const float gx = 64, gw = w - gx - 24;
            Ink(pressure, "Title", {12, h - 30, 300, 26}, "<b>Paw</b>  cmH2O", 18);
            // Axis with a tick every 10 cmH2O.
            Fill(Place(pressure, "Axis", {gx, kZeroY, 2, h - kZeroY - 30}), kInk);
            Fill(Place(pressure, "Baseline", {gx, kZeroY, gw, 2}), kInk);
            for (int p = 0; p <= 40; p += 10) {
                const float y = kZeroY + static_cast<float>(p) * kUnitsPerCmH2O;
                if (y > h - 34) break;
                Fill(Place(pressure, "Tick" + std::to_string(p), {gx - 8, y - 1, 8, 2}), kInk);
                Ink(pressure, "TickLabel" + std::to_string(p), {gx - 48, y - 10, 36, 20}, std::to_string(p), 15,
                    TextAnchor::MiddleRight);
            }
            Ink(pressure, "Time", {gx, 6, gw, 24}, "one breath", 14, TextAnchor::MiddleRight);
            // The curve: point i at x = i, y = cmH2O, scaled by the node's size.
            Node& curveNode = Place(pressure, "PressureWave", {gx + 4, kZeroY, gw / 99.0f, kUnitsPerCmH2O});
            auto& curve = curveNode.AddComponent<Polyline>();
            curve.relativeSize = true;
            curve.color(kInk);
            curve.lineThickness = 3;
            vent.pressureWaveLine = &curve;
            // The reference lines: their anchor is 130 units above the zero line.
            Node& lines = Place(pressure, "ReferenceLines", {gx + 8, kZeroY + kLineAnchorAboveZero, gw, 1});
            auto line = [&](const char* name, Handle<Label>& target) {
                Label& l = Ink(lines, name, {2, 0, gw, 24}, "", 22, TextAnchor::MiddleLeft);
                l.node().rect().pivot = {0, 0.5f};
                l.richText(false);
                target = &l;
            };
            line("PEEPLine", vent.PEEPLineText);
            line("PIPLine", vent.PIPLineText);
            line("HighAlarmLine", vent.highAlarmLineText);
            Fill(Place(pressure, "Rule", {0, 0, w, 1}), kLcdRule);
        }

        // ---- pleth panel: the monitor's pleth lane, in ink ----
        Node& plethPanel = Place(leftPanel, "PlethPanel", L.pleth);
        auto& plethBg = Fill(plethPanel, kLcd.WithAlpha(0));
        vent.plethPanel = &plethPanel;
        centre.plethPanel = &plethPanel;
        centre.plethPanelImage = &plethBg;
        if (Node* lane = root.Find("PlethLane")) {
            lane->SetParent(&plethUnder);
            lane->rect().SetBottomLeft(0, 0, L.pleth.w, L.pleth.h);
            if (Node* strip = lane->Find("PlethStrip")) {
                if (auto* line = strip->GetComponent<Polyline>()) {
                    line->color(kInk);
                    // No curve without the pulse oximeter (the sweep runs on, unseen).
                    mon.bindings->each.push_back([l = Handle<Polyline>(line), v = Handle<Ventilator>(&vent)] {
                        if (!l || !v) return;
                        const Color c = v->isPulseOximeterAttached ? kInk : kInk.WithAlpha(0);
                        if (l->color() != c) l->color(c);
                    });
                }
                if (Node* bar = strip->Find("Eraser"))
                    if (auto* img = bar->GetComponent<ImageView>()) img->color(kLcd);
            }
            if (Node* title = lane->Find("Title"))
                if (auto* label = title->GetComponent<Label>()) {
                    label->color(kInk);
                    label->fontSize(18);
                    label->text("<b>Pleth</b>");
                }
        }

        // ---- the context panels over the pleth panel; the menus over both panels ----
        DressPanel(panel.pipPanel, leftPanel, L.pleth, false);
        DressPanel(panel.bpmPanel, leftPanel, L.pleth, false);
        DressPanel(panel.vtPanel, leftPanel, L.pleth, false);
        DressPanel(panel.hrSp02Panel, leftPanel, L.pleth, false);
        DressPanel(panel.menu, leftPanel, L.centre, true);
        DressPanel(panel.startMenu, leftPanel, L.centre, true);
        {
            Node& pplat = *panel.pplatPanel;
            pplat.SetParent(&leftPanel);
            pplat.rect().SetBottomLeft(L.pleth.x, L.pleth.y, L.pleth.w, L.pleth.h);
            auto* bg = pplat.GetComponent<ImageView>();
            bg->color(kLcd);
            bg->raycastTarget = true;
            Fill(Place(pplat, "Frame", {0, L.pleth.h - 2, L.pleth.w, 2}), kInk);
            Ink(pplat, "Title", {10, L.pleth.h - 34, L.pleth.w - 20, 30}, "<b>Inspiratory hold</b>", 19);
            Ink(pplat, "Caption", {16, 20, 260, 60}, "Plateau pressure  cmH2O", 20, TextAnchor::MiddleLeft);
            panel.pplatText->node().rect().SetBottomLeft(280, 14, 160, 70);
            panel.pplatText->node().SetAsLastSibling();
            panel.pplatText->fontSize(52);
            panel.pplatText->alignment = TextAnchor::MiddleRight;
            panel.pplatText->fontStyle(FontStyle::Bold);
        }

        // ---- the set values ----
        Node& values = Place(rightPanel, "Values", L.values);
        Fill(Place(values, "Rule", {0, 0, 2, L.values.h}), kInk);
        {
            const float cw = (L.values.w - 4) / 2, ch = L.values.h / 3;
            auto at = [&](int col, int row) {
                return Area{4 + static_cast<float>(col) * cw, L.values.h - static_cast<float>(row + 1) * ch, cw, ch};
            };
            ValueCell(values, panel.pip, at(0, 0), "PIP", "cmH2O", 46);
            ValueCell(values, panel.peep, at(1, 0), "PEEP", "cmH2O", 46);
            ValueCell(values, panel.vt, at(0, 1), "Vt", "mL", 40);
            ValueCell(values, panel.bpm, at(1, 1), "Rate", "b/min", 46);
            ValueCell(values, panel.ieRatio, at(0, 2), "I:E", "1:", 40);
            ValueCell(values, panel.fi02, at(1, 2), "FiO2", "%", 46);
            for (int i = 1; i < 3; ++i)
                Fill(Place(values, "Row" + std::to_string(i), {4, ch * static_cast<float>(i), L.values.w, 1}),
                     kLcdRule);
            Fill(Place(values, "Col", {4 + cw, 0, 1, L.values.h}), kLcdRule);
        }

        // ---- footer: the mode settings, MAP and plateau pressure, HR and SpO2 ----
        Node& footer = Place(rightPanel, "Footer", L.footer);
        Fill(Place(footer, "Rule", {0, L.footer.h - 2, L.footer.w, 2}), kInk);
        {
            const float h = L.footer.h - 2;
            const float modeW = 250;
            Ink(footer, "ModeTitle", {10, h - 26, modeW, 22}, "<b>Mode</b>", 17);
            PlaceValue(panel.mode, footer, {6, 10, 100, 48}, 26, TextAnchor::MiddleCenter);
            PlaceValue(panel.adjunct, footer, {110, 10, 64, 48}, 26, TextAnchor::MiddleCenter);
            PlaceValue(panel.ppv, footer, {178, 10, 66, 48}, 26, TextAnchor::MiddleCenter);
            Fill(Place(footer, "Sep1", {modeW, 6, 1, h - 12}), kLcdRule);
            const float mx = modeW + 10;
            Ink(footer, "MAPTitle", {mx, h - 26, 120, 22}, "<b>MAP</b>  cmH2O", 15);
            vent.textMAP = &Ink(footer, "MAP", {mx, 6, 110, h - 34}, "9", 40, TextAnchor::MiddleRight, true);
            Ink(footer, "PPLATTitle", {mx + 136, h - 26, 130, 22}, "<b>Pplat</b>  cmH2O", 15);
            // The last plateau pressure, as the inspiratory-hold panel shows it.
            auto& pplat = Ink(footer, "Pplat", {mx + 136, 6, 110, h - 34}, "", 40, TextAnchor::MiddleRight, true);
            mon.bindings->each.push_back([from = Handle<Label>(panel.pplatText), to = Handle<Label>(&pplat)] {
                if (from && to && to->text() != from->text()) to->text(from->text());
            });
            const float bx = mx + 270;
            Fill(Place(footer, "Sep2", {bx - 10, 6, 1, h - 12}), kLcdRule);
            // HR and SpO2 in the dimmed colour on the black block of the pulse oximeter; without
            // the oximeter the block goes and "stby" shows in black ink under black titles.
            const float bw = L.footer.w - bx - 8;
            const Area area{bx, 6, bw, h - 12};
            Node& standby = Place(footer, "HRSpO2Standby", area);
            Ink(standby, "HRTitle", {8, h - 40, 60, 22}, "<b>HR</b>", 15);
            Ink(standby, "SpO2Title", {bw / 2 + 8, h - 40, 80, 22}, "<b>SpO2</b>  %", 15);
            Node& block = Place(footer, "HRSpO2", area);
            Fill(block, kInk).cornerRadius = 4;
            vent.bloodPreassure = &block;
            Text(block, "HRTitle", {8, h - 40, 60, 22}, "<b>HR</b>", 15, Ventilator::DIMMED);
            Text(block, "SpO2Title", {bw / 2 + 8, h - 40, 80, 22}, "<b>SpO2</b>  %", 15, Ventilator::DIMMED);
            Node& heart = Place(block, "HeartIcon", {60, h - 40, 20, 20});
            auto& heartImage = heart.AddComponent<ImageView>();
            heartImage.sprite = HeartSprite();
            heartImage.color(Ventilator::DIMMED);
            heartImage.raycastTarget = false;
            auto& blink = heart.AddComponent<HeartBlink>();
            blink.image = &heartImage;
            vent.heartIcon = &blink;
            Node& readings = Place(footer, "HRSpO2Values", area);
            vent.HRTMP = &Text(readings, "HR", {8, 2, bw / 2 - 16, h - 40}, "--", 40, Ventilator::DIMMED,
                               TextAnchor::MiddleRight, true);
            vent.Sp02TMP = &Text(readings, "Sp02", {bw / 2 + 8, 2, bw / 2 - 16, h - 40}, "--", 40, Ventilator::DIMMED,
                                 TextAnchor::MiddleRight, true);
        }

        // ---- the display switched off, the splash, the pop-up box ----
        panel.offPanel->SetParent(&lcd);
        panel.offPanel->rect().Stretch();
        panel.offPanel->GetComponent<ImageView>()->color(Color::Hex("#1B1F17"));
        panel.splashPanel->SetParent(&lcd);
        panel.splashPanel->rect().Stretch();
        panel.splashPanel->GetComponent<ImageView>()->color(kLcd);
        panel.splashText->text("<b>VENTILATOR</b>");
        panel.splashText->fontSize(54);
        panel.splashText->color(kInk);
        panel.splashText->alignment = TextAnchor::MiddleCenter;
        Ink(*panel.splashPanel, "SelfTest", {0, L.lcd.h / 2 - 90, L.lcd.w, 40}, "Self test ...", 22,
            TextAnchor::MiddleCenter);
        {
            Node& box = *panel.popupNode;
            box.SetParent(&lcd);
            box.rect().SetBottomLeft((L.lcd.w - 500) / 2, (L.lcd.h - 240) / 2, 500, 240);
            auto* bg = box.GetComponent<ImageView>();
            bg->color(kLcd);
            bg->raycastTarget = true;
            Fill(Place(box, "Frame", {0, 236, 500, 4}), kInk);
            panel.popup->title->node().rect().SetBottomLeft(16, 180, 468, 44);
            panel.popup->title->fontSize(26);
            panel.popup->title->fontStyle(FontStyle::Bold);
            panel.popup->title->color(kInk);
            panel.popup->description->node().rect().SetBottomLeft(16, 16, 468, 156);
            panel.popup->description->fontSize(20);
            panel.popup->description->color(kInk);
            panel.popup->description->wrap(true);
        }

        // ---- keys beside the display ----
        const std::vector<std::pair<const VentPanel::Key*, const char*>> left = {{&panel.modeKey, "MODE"},
                                                                                 {&panel.fi02Key, "O2 %"},
                                                                                 {&panel.pipKey, "PIP"},
                                                                                 {&panel.peepKey, "PEEP"},
                                                                                 {&panel.vtKey, "Vt"}};
        const std::vector<std::pair<const VentPanel::Key*, const char*>> right = {
            {&panel.bpmKey, "RATE"},
            {&panel.ieKey, "I:E"},
            {&panel.hrKey, "HR SpO2 LIMITS"},
            {&panel.manualBreathKey, "MANUAL BREATH"},
            {&panel.menuKey, "MENU"}};
        for (std::size_t i = 0; i < L.leftKeys.size(); ++i) {
            DressKey(*left[i].first, housing, L.leftKeys[i], left[i].second);
            DressKey(*right[i].first, housing, L.rightKeys[i], right[i].second);
        }
        // The input-blocking overlays over the two rows of parameter keys.
        for (auto [overlay, keys] :
             {std::pair{panel.btnsDisabler1, &L.leftKeys}, {panel.btnsDisabler2, &L.rightKeys}}) {
            const Area first = keys->front(), last = keys->back();
            const float x0 = std::min(first.x, last.x), y0 = std::min(first.y, last.y);
            const float x1 = std::max(first.right(), last.right()), y1 = std::max(first.top(), last.top());
            overlay->SetParent(&housing);
            overlay->rect().SetBottomLeft(x0, y0, x1 - x0, y1 - y0);
            overlay->SetAsLastSibling();
        }

        // ---- LEDs, dial, confirm, cancel, power ----
        Leds leds = BuildLeds(housing, L.leds);
        auto& events = ventNode.AddComponent<VentilatorEvents>();
        auto& ledManager = ventNode.AddComponent<LEDIndicatorsManager>();
        ledManager.events = &events;
        ledManager.greenLED = leds.green;
        ledManager.yellowLED = leds.yellow;
        ledManager.redLED = leds.red;

        Node& dial = Place(housing, "Dial", L.dial);
        Image(dial, "Knob", {0, 0, L.dial.w, L.dial.h}, KnobSprite(static_cast<int>(L.dial.w)), Color::White());
        // The dial keys: the left and the right half of the knob.
        for (const VentPanel::Key* k : {&panel.dialLeftKey, &panel.dialRightKey}) {
            const bool rightKey = k == &panel.dialRightKey;
            k->node->SetParent(&dial);
            k->node->rect().SetBottomLeft(rightKey ? L.dial.w / 2 : 0, 0, L.dial.w / 2, L.dial.h);
            auto* hit = k->node->GetComponent<ImageView>();
            hit->color(Color::White().WithAlpha(0));
            k->button->targetGraphic = hit;
            k->caption->text("");
            const float ax = rightKey ? L.dial.right() - 40 : L.dial.x;
            Text(housing, rightKey ? "TurnRight" : "TurnLeft", {ax, L.dial.y - 36, 40, 32},
                 rightKey ? "\u25B6" : "\u25C0", 22, kPrint, TextAnchor::MiddleCenter);
        }
        DressKey(panel.confirmKey, housing, L.confirm, "");
        Image(*panel.confirmKey.node, "Tick", {(L.confirm.w - 44) / 2, (L.confirm.h - 44) / 2, 44, 44}, TickSprite(),
              kLedGreen);
        DressKey(panel.cancelKey, housing, L.cancel, "");
        Image(*panel.cancelKey.node, "Cross", {(L.cancel.w - 44) / 2, (L.cancel.h - 44) / 2, 44, 44}, CrossSprite(),
              Color::Hex("#FF6A5C"));
        DressKey(panel.powerKey, housing, L.power, "");
        Image(*panel.powerKey.node, "Symbol", {(L.power.w - 52) / 2, (L.power.h - 52) / 2 + 4, 52, 52}, PowerSprite(),
              kVentKeyText);
        {
            // The switch flips (scale -1) while off: about its middle, so that it stays in place.
            Rect& r = panel.powerKey.node->rect();
            r.pivot = {0.5f, 0.5f};
            r.anchoredPosition = {L.power.x + L.power.w / 2, L.power.y + L.power.h / 2};
        }
        panel.power->leftPanel = &leftPanel;
        panel.power->rightPanel = &rightPanel;

        // The display's orientation: the menu's entry switches it, with a light in the entry
        // (green in portrait); the screen is then built again in the other layout.
        {
            Node& layout = ventNode.CreateChild("PortraitLayout");
            layout.shown(portrait);
            panel.displayToggle->panelToToggle = &layout;
            for (const VentPanel::Entry& e : panel.menu.entries) {
                if (e.name->text() != "Display Portrait/Landscape") continue;
                const Vec2 size = e.node->rect().size();
                const Area ring{size.x - 44, (size.y - 30) / 2, 30, 30};
                Image(*e.node, "DisplayLightRing", ring, CircleSprite(30, "vent-display-ring"), kInk);
                panel.displayToggle->toggleLight =
                    &Image(*e.node, "DisplayLight", {ring.x + 4, ring.y + 4, 22, 22},
                           CircleSprite(22, "vent-display-light"), portrait ? Color{0, 1, 0, 1} : Color::White());
            }
            auto& rotation = ventNode.AddComponent<VentRotation>();
            rotation.app = &app;
            rotation.settings = settings;
            rotation.built = portrait ? Orientation::Portrait : Orientation::Landscape;
            rotation.vent = &vent;
            rotation.centre = &centre;
        }

        // Keyboard shortcuts of the window: the dial, confirm, cancel, the power switch and the
        // menu; the monitor's own (gain, capnography, volume, beep) go with its hidden parts.
        UiInput& input = app.input();
        for (const char* key : {"1", "2", "3", "c", "m", "b"}) input.UnbindKey(key);
        input.BindKey("left", panel.dialLeftKey.node, ops::kDialLeft);
        input.BindKey("right", panel.dialRightKey.node, ops::kDialRight);
        input.BindKey("return", panel.confirmKey.node, ops::kConfirm);
        input.BindKey("backspace", panel.cancelKey.node, ops::kCancel);
        input.BindKey("o", panel.powerKey.node, ops::kTogglePower);
        input.BindKey("m", panel.menuKey.node, ops::kToggleMenu);

        // The monitor follows the set breath rate; clinical states reach the ventilator.
        mon.control->vent(&vent);
        if (auto* patients = PatientManager::ins()) patients->vent(&vent);

        // The housing under the monitor's top bar and panels: every node the monitor made is
        // drawn after it again, in its order.
        for (Node* n : monitorNodes)
            if (n->parent() == &root) n->SetAsLastSibling();
    });
    if (carry && built.vent && built.centre) {
        scene.RunStarts();
        GiveVent(*carry, built);
    }
}

} // namespace

void BuildVentScreen(App& app, const Settings& settings) {
    BuildVent(app, settings, nullptr);
}

} // namespace app
