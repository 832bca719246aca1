#include "app/VentScreen.h"

#include "app/MonitorScreen.h"
#include "app/ScreenParts.h"

#include "monitor/GraphController.h"
#include "monitor/MonitorControl.h"
#include "monitor/MonitorEventLog.h"
#include "net/PatientManager.h"
#include "platform/Button.h"
#include "platform/EventLog.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "platform/Layout.h"
#include "platform/Node.h"
#include "platform/Operations.h"
#include "platform/Polyline.h"
#include "platform/Scene.h"
#include "platform/SoundChannel.h"
#include "platform/Tones.h"
#include "vent/AlarmLeds.h"
#include "vent/AlarmMsgCenter.h"
#include "vent/Ventilator.h"

#include <cairo.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using namespace platform;

namespace app {
namespace {

// The front panel's key names (to be taken from platform::ops once the panel lands).
namespace keyops {
inline constexpr const char* kCycleMode = "CycleMode";
inline constexpr const char* kCycleFi02 = "CycleFi02";
inline constexpr const char* kCyclePIP = "CyclePIP";
inline constexpr const char* kCyclePEEP = "CyclePEEP";
inline constexpr const char* kCycleVt = "CycleVt";
inline constexpr const char* kCycleBPM = "CycleBPM";
inline constexpr const char* kCycleIERatio = "CycleIERatio";
inline constexpr const char* kCycleHR = "CycleHR";
inline constexpr const char* kShowPPLAT = "ShowPPLAT";
inline constexpr const char* kToggleMenu = "ToggleMenu";
inline constexpr const char* kDialLeft = "DialLeft";
inline constexpr const char* kDialRight = "DialRight";
inline constexpr const char* kConfirm = "Confirm";
inline constexpr const char* kCancel = "Cancel";
inline constexpr const char* kTogglePower = "TogglePower";
} // namespace keyops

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
    Area header;  // in the display: the mode line and the alarm indicators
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
        l.leds = {24, 150, 250, 160};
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

// A set value of the display: its name and unit small at the top, the value large under them,
// with the black highlight a selection shows behind it.
struct ValueCell {
    Node* cell = nullptr;
    ImageView* highlight = nullptr;
    Label* value = nullptr;
};

ValueCell Value(Node& parent, const std::string& tag, Area a, const std::string& title, const std::string& unit,
                const std::string& initial, float size) {
    ValueCell v;
    v.cell = &Place(parent, tag + "Cell", a);
    Ink(*v.cell, "Title", {6, a.h - 26, a.w - 12, 22}, "<b>" + title + "</b>", 17);
    if (!unit.empty()) Ink(*v.cell, "Unit", {6, a.h - 46, a.w - 12, 20}, unit, 13);
    Node& hl = Place(*v.cell, "Highlight", {4, 4, a.w - 8, a.h - 32});
    v.highlight = &Fill(hl, kInk);
    v.highlight->cornerRadius = 3;
    hl.Hide();
    v.value = &Ink(*v.cell, "Value", {4, 4, a.w - 12, a.h - 32}, initial, size, TextAnchor::MiddleRight, true);
    v.value->node().tag(tag);
    return v;
}

// A small labelled value (the alarm limits, the mode settings) with its highlight.
ValueCell SmallValue(Node& parent, const std::string& tag, Area a, const std::string& title,
                     const std::string& initial) {
    ValueCell v;
    v.cell = &Place(parent, tag + "Cell", a);
    const float vx = title.empty() ? 0 : a.w * 0.55f;
    if (!title.empty()) Ink(*v.cell, "Title", {4, 0, vx, a.h}, title, 16, TextAnchor::MiddleLeft);
    Node& hl = Place(*v.cell, "Highlight", {vx + 2, 2, a.w - vx - 4, a.h - 4});
    v.highlight = &Fill(hl, kInk);
    v.highlight->cornerRadius = 3;
    hl.Hide();
    v.value = &Ink(*v.cell, "Value", {vx + 2, 0, a.w - vx - 8, a.h}, initial, 24,
                   title.empty() ? TextAnchor::MiddleCenter : TextAnchor::MiddleRight, true);
    v.value->node().tag(tag);
    return v;
}

// A panel over the pleth panel (a context panel) or over both panels (the menu, the start
// menu): display-coloured, with a title line.
Node& DisplayPanel(Node& parent, const std::string& name, Area a, const std::string& title) {
    Node& p = Place(parent, name, a);
    auto& bg = Fill(p, kLcd);
    bg.raycastTarget = true; // covers what lies under it
    Fill(Place(p, "Frame", {0, a.h - 2, a.w, 2}), kInk);
    Ink(p, "Title", {10, a.h - 32, a.w - 20, 28}, "<b>" + title + "</b>", 18);
    p.Hide();
    return p;
}

// A key of the housing: a raised membrane key named after what it does.
Button& VentKey(Node& parent, const std::string& name, Area a, const std::string& caption, float size = 19) {
    Node& n = Place(parent, name, a);
    auto& bg = n.AddComponent<ImageView>();
    bg.color(kVentKey);
    bg.cornerRadius = 10;
    auto& button = n.AddComponent<Button>();
    button.targetGraphic = &bg;
    Fill(Place(n, "Edge", {6, 4, a.w - 12, 3}), Color::Hex("#2A3136"));
    auto& text =
        Text(n, "Caption", {4, 8, a.w - 8, a.h - 12}, caption, size, kVentKeyText, TextAnchor::MiddleCenter, true);
    text.wrap(true);
    return button;
}

struct Leds {
    Node* green = nullptr; // the "off" covers: hidden while the LED is lit
    Node* yellow = nullptr;
    Node* red = nullptr;
};

Leds BuildLeds(Node& parent, Area a) {
    Leds leds;
    Node& box = Place(parent, "AlarmLeds", a);
    const bool row = a.w > a.h;
    const auto lit = CircleSprite(40, "vent-led");
    struct One {
        const char* name;
        const char* caption;
        Color color;
        Node** cover;
    };
    const One all[] = {{"RedLED", "HIGH", kLedRed, &leds.red},
                       {"YellowLED", "MED / LOW", kLedYellow, &leds.yellow},
                       {"GreenLED", "POWER", kLedGreen, &leds.green}};
    for (int i = 0; i < 3; ++i) {
        const One& o = all[i];
        const Area at = row ? Area{a.w / 3 * static_cast<float>(i) + (a.w / 3 - 40) / 2, a.h - 44, 40, 40}
                            : Area{10, a.h - 48 - static_cast<float>(i) * 52, 40, 40};
        Node& led = Place(box, o.name, at);
        // Lit under, the dark cover on top.
        Image(led, "Lit", {0, 0, 40, 40}, lit, o.color);
        Image(led, "Glow", {-8, -8, 56, 56}, CircleSprite(56, "vent-led-glow"), o.color.WithAlpha(0.25f));
        Node& cover = Place(led, "Off", {-8, -8, 56, 56});
        Image(cover, "Housing", {0, 0, 56, 56}, CircleSprite(56, "vent-led-glow"), kHousing);
        Image(cover, "Dark", {8, 8, 40, 40}, lit, kLedOff);
        *o.cover = &cover;
        const Area cap = row ? Area{a.w / 3 * static_cast<float>(i), 0, a.w / 3, 30} : Area{58, at.y, a.w - 60, 40};
        Text(box, std::string(o.name) + "Caption", cap, o.caption, 12, kPrint,
             row ? TextAnchor::MiddleCenter : TextAnchor::MiddleLeft, true);
    }
    return leds;
}

} // namespace

void BuildVentScreen(App& app, const Settings& settings) {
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
    scene.Build([&] {
        MonitorParts mon = BuildMonitor(app, settings, ml);
        Node& root = *mon.root;
        std::vector<Node*> monitorNodes;
        for (const auto& child : root.children()) monitorNodes.push_back(child.get());
        for (const char* name :
             {"EcgLane", "RespLane", "PlethRule", "RespRule", "HR", "SpO2", "NIBP", "RR", "EtCO2Box", "Temp", "KeyBar"})
            if (Node* n = root.Find(name)) n->Hide();
        if (Node* banner = mon.topBar->Find("AlarmBanner")) banner->Hide();
        if (Node* bell = mon.topBar->Find("AlarmsSilenced")) bell->Hide();
        // The ventilator sounds its own alarms; the monitor behind it stays quiet.
        mon.graph->enableBeep = false;
        for (const auto& channel : mon.graph->audioSources())
            if (channel) channel->volume(0);

        // ---- housing ----
        Node& housing = Place(root, "VentPanel", L.housing);
        Fill(housing, kHousing);
        Fill(Place(housing, "TopEdge", {0, L.housing.h - 4, L.housing.w, 4}), kHousingEdge);
        Node& bezel = Place(housing, "Bezel", {L.lcd.x - 10, L.lcd.y - 10, L.lcd.w + 20, L.lcd.h + 20});
        Fill(bezel, kBezel).cornerRadius = 8;
        Node& lcd = Place(housing, "Display", L.lcd);
        Fill(lcd, kLcd);
        lcd.AddComponent<ClipRect>();

        Node& ventNode = root.CreateChild("Ventilator");
        auto& vent = ventNode.AddComponent<Ventilator>();
        vent.ventBreath = &ventNode.AddComponent<SoundChannel>();
        vent.ventBreath->clip(Tones::Beep("vent-breath", 220, 0.6f, 0.08f));

        // ---- header: the mode line, the alarm indicators ----
        Node& header = Place(lcd, "Header", L.header);
        Fill(Place(header, "Rule", {0, 0, L.header.w, 2}), kInk);
        vent.currentModeText =
            &Ink(header, "CurrentMode", {14, 4, 260, L.header.h - 8}, "AC(P)", 34, TextAnchor::MiddleLeft, true);
        vent.contextMenuText =
            &Ink(header, "ContextMenu", {280, 4, 200, L.header.h - 8}, "", 20, TextAnchor::MiddleLeft);

        // ---- the alarm centre (under the panels, which show over it on its pleth slot) ----
        Node& centreNode = Place(lcd, "AlarmCentre", L.centre);
        auto& centreBg = Fill(centreNode, kLcd);
        centreBg.raycastTarget = true;
        auto& centre = centreNode.AddComponent<AlarmMsgCenter>();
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
        mon.bindings->each.push_back([n = Handle<Node>(&centreNode), shown = false]() mutable {
            if (!n || n->shown() == shown) return;
            shown = n->shown();
            n->scene().eventLog().Write("ventCentre", {{"state", shown ? "shown" : "hidden"}});
        });

        // ---- pressure panel: one breath with its reference lines ----
        Node& pressure = Place(lcd, "PressurePanel", L.pressure);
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
        Node& plethPanel = Place(lcd, "PlethPanel", L.pleth);
        auto& plethBg = Fill(plethPanel, kLcd);
        vent.plethPanel = &plethPanel;
        centre.plethPanel = &plethPanel;
        centre.plethPanelImage = &plethBg;
        if (Node* lane = root.Find("PlethLane")) {
            lane->SetParent(&plethPanel);
            lane->rect().SetBottomLeft(0, 0, L.pleth.w, L.pleth.h);
            if (Node* strip = lane->Find("PlethStrip")) {
                if (auto* line = strip->GetComponent<Polyline>()) line->color(kInk);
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

        // ---- the set values ----
        Node& values = Place(lcd, "Values", L.values);
        Fill(Place(values, "Rule", {0, 0, 2, L.values.h}), kInk);
        {
            const float cw = (L.values.w - 4) / 2, ch = L.values.h / 3;
            auto at = [&](int col, int row) {
                return Area{4 + static_cast<float>(col) * cw, L.values.h - static_cast<float>(row + 1) * ch, cw, ch};
            };
            vent.pipTMP = Value(values, "PIP", at(0, 0), "PIP", "cmH2O", "33", 46).value;
            vent.textPEEP = Value(values, "PEEP", at(1, 0), "PEEP", "cmH2O", "5", 46).value;
            vent.VtTMP = Value(values, "Vt", at(0, 1), "Vt", "mL", "450", 40).value;
            vent.BPMTMP = Value(values, "BPM", at(1, 1), "Rate", "b/min", "12", 46).value;
            vent.textIERatio = Value(values, "IERatio", at(0, 2), "I:E", "1:", "2.0", 40).value;
            vent.textFi02 = Value(values, "Fi02", at(1, 2), "FiO2", "%", "21", 46).value;
            for (int i = 1; i < 3; ++i)
                Fill(Place(values, "Row" + std::to_string(i), {4, ch * i, L.values.w, 1}), kLcdRule);
            Fill(Place(values, "Col", {4 + cw, 0, 1, L.values.h}), kLcdRule);
        }

        // ---- footer: mode settings, MAP and plateau pressure, HR and SpO2 ----
        Node& footer = Place(lcd, "Footer", L.footer);
        Fill(Place(footer, "Rule", {0, L.footer.h - 2, L.footer.w, 2}), kInk);
        {
            const float h = L.footer.h - 2;
            const float modeW = portrait ? 250 : 250;
            Ink(footer, "ModeTitle", {10, h - 26, modeW, 22}, "<b>Mode</b>", 17);
            vent.textMode = SmallValue(footer, "Mode", {8, 10, 90, 48}, "", "AC").value;
            vent.textAdjunct = SmallValue(footer, "Adjunt", {100, 10, 70, 48}, "", "(P)").value;
            vent.textPPV = SmallValue(footer, "PPV", {172, 10, 72, 48}, "", "PPV").value;
            Fill(Place(footer, "Sep1", {modeW, 6, 1, h - 12}), kLcdRule);
            const float mx = modeW + 10;
            Ink(footer, "MAPTitle", {mx, h - 26, 120, 22}, "<b>MAP</b>  cmH2O", 15);
            vent.textMAP = &Ink(footer, "MAP", {mx, 6, 110, h - 34}, "9", 40, TextAnchor::MiddleRight, true);
            Ink(footer, "PPLATTitle", {mx + 136, h - 26, 130, 22}, "<b>Pplat</b>  cmH2O", 15);
            vent.textPPLAT = &Ink(footer, "PPLAT", {mx + 136, 6, 110, h - 34}, "25", 40, TextAnchor::MiddleRight, true);
            const float bx = mx + 270;
            Fill(Place(footer, "Sep2", {bx - 10, 6, 1, h - 12}), kLcdRule);
            // HR and SpO2 in the dimmed colour on black, "stby" in black without the sensor.
            Node& block = Place(footer, "HRSpO2", {bx, 6, L.footer.w - bx - 8, h - 12});
            auto& blockBg = Fill(block, kInk);
            blockBg.cornerRadius = 4;
            vent.bloodPreassure = &block;
            const float bw = L.footer.w - bx - 8;
            Text(block, "HRTitle", {8, h - 40, 60, 22}, "<b>HR</b>", 15, Ventilator::DIMMED);
            Text(block, "SpO2Title", {bw / 2 + 8, h - 40, 60, 22}, "<b>SpO2</b>  %", 15, Ventilator::DIMMED);
            vent.HRTMP = &Text(block, "HR", {8, 2, bw / 2 - 16, h - 40}, "--", 40, Ventilator::DIMMED,
                               TextAnchor::MiddleRight, true);
            vent.HRTMP->node().tag("HR");
            vent.Sp02TMP = &Text(block, "Sp02", {bw / 2 + 8, 2, bw / 2 - 16, h - 40}, "--", 40, Ventilator::DIMMED,
                                 TextAnchor::MiddleRight, true);
            vent.Sp02TMP->node().tag("Sp02");
            Node& heart = Place(block, "HeartIcon", {60, h - 40, 20, 20});
            auto& heartImage = heart.AddComponent<ImageView>();
            heartImage.sprite = HeartSprite();
            heartImage.color(Ventilator::DIMMED);
            heartImage.raycastTarget = false;
            auto& blink = heart.AddComponent<HeartBlink>();
            blink.image = &heartImage;
            vent.heartIcon = &blink;
            // "stby" is black ink: the block turns to the display's colour so that it reads.
            mon.bindings->each.push_back([bg = Handle<ImageView>(&blockBg), v = Handle<Ventilator>(&vent)] {
                if (!bg || !v) return;
                const Color c = v->isPulseOximeterAttached ? kInk : kLcd;
                if (bg->color() != c) bg->color(c);
            });
        }

        // ---- context panels over the pleth panel, the menu and the start menu over both ----
        const Area ctxArea = L.pleth;
        auto limitRow = [&](Node& panel, int i, const std::string& tag, const std::string& title,
                            const std::string& initial) {
            const float w = (ctxArea.w - 30) / 3;
            return SmallValue(panel, tag, {10 + static_cast<float>(i) * (w + 5), 20, w, 50}, title, initial).value;
        };
        Node& hrCtx = DisplayPanel(lcd, "HRSp02CtxMenuPanel", ctxArea, "Patient alarm limits");
        vent.HRSp02CtxMenuPanel = &hrCtx;
        vent.textHRLowAlarm = limitRow(hrCtx, 0, "HRLowAlarm", "HR low", "40");
        vent.textHRHighAlarm = limitRow(hrCtx, 1, "HRHighAlarm", "HR high", "130");
        vent.textSp02LowAlarm = limitRow(hrCtx, 2, "Sp02LowAlarm", "SpO2 low", "75");
        Node& pipCtx = DisplayPanel(lcd, "PIPCtxMenuPanel", ctxArea, "Airway pressure alarm limits");
        vent.PIPCtxMenuPanel = &pipCtx;
        vent.textPIPLowAlarm = limitRow(pipCtx, 0, "PIPLowAlarm", "Paw low", "10");
        vent.textPIPHighAlarm = limitRow(pipCtx, 1, "PIPHighAlarm", "Paw high", "40");
        Node& bpmCtx = DisplayPanel(lcd, "BPMCtxMenuPanel", ctxArea, "Breath rate alarm limits");
        vent.BPMCtxMenuPanel = &bpmCtx;
        vent.textBPMLowAlarm = limitRow(bpmCtx, 0, "BPMLowAlarm", "Rate low", "8");
        vent.textBPMHighAlarm = limitRow(bpmCtx, 1, "BPMHighAlarm", "Rate high", "25");
        Node& vtCtx = DisplayPanel(lcd, "VtCtxMenuPanel", ctxArea, "Tidal volume alarm limits");
        vent.VtCtxMenuPanel = &vtCtx;
        vent.textVtLowAlarm = limitRow(vtCtx, 0, "VtLowAlarm", "Vt low", "300");
        vent.textVtHighAlarm = limitRow(vtCtx, 1, "VtHighAlarm", "Vt high", "800");
        Node& modeCtx = DisplayPanel(lcd, "ModeCtxMenuPanel", ctxArea, "Mode");
        vent.ModeCtxMenuPanel = &modeCtx;
        Ink(modeCtx, "Help", {10, 10, ctxArea.w - 20, ctxArea.h - 50},
            "AC: assist/control   SIMV: synchronised intermittent mandatory   CPAP: continuous positive pressure", 16)
            .wrap(true);
        Node& fiCtx = DisplayPanel(lcd, "Fi02CtxMenuPanel", ctxArea, "Oxygen");
        vent.Fi02CtxMenuPanel = &fiCtx;
        Ink(fiCtx, "Help", {10, 10, ctxArea.w - 20, ctxArea.h - 50}, "FiO2 21 - 100 %", 18);
        Node& pplat = DisplayPanel(lcd, "PPLATPanel", ctxArea, "Inspiratory hold");
        vent.PPLATPanel = &pplat;
        Ink(pplat, "Help", {10, 10, ctxArea.w - 20, ctxArea.h - 50}, "Plateau pressure measured at end inspiration", 18)
            .wrap(true);
        Node& menu = DisplayPanel(lcd, "MenuPanel", L.centre, "Menu");
        vent.menuPanel = &menu;
        Node& start = DisplayPanel(lcd, "StartMenuPanel", L.centre, "Start up");
        vent.startMenuPanel = &start;
        Ink(start, "Prompt", {16, L.centre.h - 70, L.centre.w - 32, 30}, "Select settings and confirm", 20);

        // ---- keys beside the display ----
        struct KeyDef {
            const char* name;
            const char* caption;
        };
        const KeyDef left[] = {{keyops::kCycleMode, "MODE"},
                               {keyops::kCycleFi02, "O2 %"},
                               {keyops::kCyclePIP, "PIP"},
                               {keyops::kCyclePEEP, "PEEP"},
                               {keyops::kCycleVt, "Vt"}};
        const KeyDef right[] = {{keyops::kCycleBPM, "RATE"},
                                {keyops::kCycleIERatio, "I:E"},
                                {keyops::kCycleHR, "HR SpO2 LIMITS"},
                                {keyops::kShowPPLAT, "MANUAL BREATH"},
                                {keyops::kToggleMenu, "MENU"}};
        for (std::size_t i = 0; i < L.leftKeys.size(); ++i) {
            VentKey(housing, left[i].name, L.leftKeys[i], left[i].caption);
            VentKey(housing, right[i].name, L.rightKeys[i], right[i].caption);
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
        // Two hit areas, the left and the right half of the knob.
        for (bool rightKey : {false, true}) {
            const Area half{rightKey ? L.dial.w / 2 : 0, 0, L.dial.w / 2, L.dial.h};
            Node& key = Place(dial, rightKey ? keyops::kDialRight : keyops::kDialLeft, half);
            auto& hit = key.AddComponent<ImageView>();
            hit.color(Color::White().WithAlpha(0));
            auto& b = key.AddComponent<Button>();
            b.targetGraphic = &hit;
            const float ax = rightKey ? L.dial.right() - 40 : L.dial.x;
            Text(housing, rightKey ? "TurnRight" : "TurnLeft", {ax, L.dial.y - 36, 40, 32},
                 rightKey ? "\u25B6" : "\u25C0", 22, kPrint, TextAnchor::MiddleCenter);
        }
        Button& confirm = VentKey(housing, keyops::kConfirm, L.confirm, "");
        Image(confirm.node(), "Tick", {(L.confirm.w - 44) / 2, (L.confirm.h - 44) / 2, 44, 44}, TickSprite(),
              kLedGreen);
        Button& cancel = VentKey(housing, keyops::kCancel, L.cancel, "");
        Image(cancel.node(), "Cross", {(L.cancel.w - 44) / 2, (L.cancel.h - 44) / 2, 44, 44}, CrossSprite(),
              Color::Hex("#FF6A5C"));
        Button& power = VentKey(housing, keyops::kTogglePower, L.power, "");
        Image(power.node(), "Symbol", {(L.power.w - 52) / 2, (L.power.h - 52) / 2 + 4, 52, 52}, PowerSprite(),
              kVentKeyText);

        // ---- the display switched off, the splash ----
        Node& offPanel = Place(lcd, "OffPanel", {0, 0, L.lcd.w, L.lcd.h});
        Fill(offPanel, Color::Hex("#1B1F17")).raycastTarget = true;
        Node& splash = Place(lcd, "SplashPanel", {0, 0, L.lcd.w, L.lcd.h});
        Fill(splash, kLcd).raycastTarget = true;
        Ink(splash, "SplashText", {0, L.lcd.h / 2 - 10, L.lcd.w, 80}, "<b>VENTILATOR</b>", 54,
            TextAnchor::MiddleCenter);
        Ink(splash, "SelfTest", {0, L.lcd.h / 2 - 70, L.lcd.w, 40}, "Self test ...", 22, TextAnchor::MiddleCenter);
        splash.Hide();

        // The monitor follows the set breath rate; clinical states reach the ventilator.
        mon.control->vent(&vent);
        if (auto* patients = PatientManager::ins()) patients->vent(&vent);

        // The housing under the monitor's top bar and panels: every node the monitor made is
        // drawn after it again, in its order.
        for (Node* n : monitorNodes)
            if (n->parent() == &root) n->SetAsLastSibling();
    });
}

} // namespace app
