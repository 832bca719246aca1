#include "app/TuningScreen.h"

#include "app/MonitorScreen.h"
#include "app/ScreenParts.h"

#include "ecg/EKGManager.h"
#include "ecg/GenerateRythmWave.h"
#include "ecg/SliderControls.h"
#include "ecg/SliderDisplayValue.h"
#include "platform/Label.h"
#include "platform/Layout.h"
#include "platform/Node.h"
#include "platform/Scene.h"
#include "platform/Slider.h"
#include "platform/Template.h"

#include <string>

using namespace platform;

namespace app {
namespace {

const Color kPanel = Color::Hex("#0B1013");
const Color kTrack = Color::Hex("#26343C");

// The monitor at the left (as beside the defibrillator), the tuning panel at the right
// (at the bottom in portrait).
struct TuningLayout {
    MonitorLayout monitor;
    Area panel;
};

TuningLayout LayoutFor(bool portrait) {
    TuningLayout d;
    MonitorLayout& l = d.monitor;
    if (!portrait) {
        l.topBar = {0, 752, 1280, 48};
        l.keyBar = {0, 0, 1280, 68};
        const float waveW = 590, x0 = 594, colW = 370;
        l.ecg = {0, 452, waveW, 300};
        l.pleth = {0, 282, waveW, 170};
        l.resp = {0, 72, waveW, 210};
        l.hr = {x0, 522, colW, 230};
        l.spo2 = {x0, 372, colW, 150};
        l.nibp = {x0, 232, colW, 140};
        l.rr = {x0, 72, 104, 160};
        l.etco2 = {x0 + 104, 72, 138, 160};
        l.temp = {x0 + 242, 72, colW - 242, 160};
        d.panel = {x0 + colW + 4, 72, 1280 - (x0 + colW + 4), 752 - 72};
        l.cover = {0, 68, d.panel.x, 752 - 68};
    } else {
        l.topBar = {0, 1232, 800, 48};
        l.keyBar = {0, 0, 800, 68};
        l.ecg = {0, 952, 800, 280};
        l.pleth = {0, 812, 800, 140};
        l.resp = {0, 692, 800, 120};
        l.hr = {0, 512, 300, 180};
        l.spo2 = {300, 512, 240, 180};
        l.nibp = {540, 512, 260, 180};
        const float third = 800.0f / 3;
        l.rr = {0, 392, third, 120};
        l.etco2 = {third, 392, third, 120};
        l.temp = {2 * third, 392, 800 - 2 * third, 120};
        d.panel = {0, 72, 800, 392 - 72};
        l.cover = {0, 392, 800, 1232 - 392};
    }
    return d;
}

constexpr float kRowHeight = 56;
constexpr float kValueWidth = 90;

// One labelled slider: the property's name at the left, its value at the right, the slider
// below them, across the panel's width.
void SliderRow(Node& copy) {
    copy.rect().sizeDelta = {300, kRowHeight};
    auto& control = copy.AddComponent<SliderControls>();

    Node& title = copy.CreateChild("Title");
    title.rect().anchorMin = {0, 1};
    title.rect().anchorMax = {1, 1};
    title.rect().pivot = {0, 1};
    title.rect().anchoredPosition = {10, -4};
    title.rect().sizeDelta = {-(kValueWidth + 20), 24};
    auto& titleText = title.AddComponent<Label>();
    titleText.fontSize(18);
    titleText.color(kNibpWhite);
    titleText.alignment = TextAnchor::UpperLeft;
    titleText.richText(false);
    titleText.raycastTarget = false;
    control.text = &titleText;

    Node& value = copy.CreateChild("Value");
    value.rect().anchorMin = value.rect().anchorMax = {1, 1};
    value.rect().pivot = {1, 1};
    value.rect().anchoredPosition = {-10, -4};
    value.rect().sizeDelta = {kValueWidth, 24};
    auto& valueText = value.AddComponent<Label>();
    valueText.fontSize(18);
    valueText.color(kEcgGreen);
    valueText.alignment = TextAnchor::UpperRight;
    valueText.fontStyle(FontStyle::Bold);
    valueText.raycastTarget = false;

    Node& track = copy.CreateChild("Track");
    track.rect().anchorMin = {0, 0};
    track.rect().anchorMax = {1, 0};
    track.rect().pivot = {0.5f, 0};
    track.rect().anchoredPosition = {0, 4};
    track.rect().sizeDelta = {-24, 24};
    auto& slider = track.AddComponent<Slider>();
    slider.trackColor = kTrack;
    slider.fillColor = kEcgGreen.WithAlpha(0.8f);
    control.slider = &slider;
    auto& display = track.AddComponent<SliderDisplayValue>();
    display.self = &slider;
    display.valueText = &valueText;
}

} // namespace

void BuildTuningScreen(App& app, const Settings& settings) {
    PrepareScreen(app, settings);
    const TuningLayout L = LayoutFor(settings.portrait);
    Scene& scene = app.scene();
    scene.Build([&] {
        MonitorParts mon = BuildMonitor(app, settings, L.monitor);
        Node& panel = Place(*mon.root, "TuningPanel", L.panel);
        Fill(panel, kPanel);
        Rule(panel, "Rule", {0, 0, L.panel.w, L.panel.h});
        Text(panel, "Title", {12, L.panel.h - 36, L.panel.w - 24, 28}, "<b>Rhythm tuning</b>", 20, kCaption);
        auto& rhythm = Text(panel, "Rhythm", {12, L.panel.h - 62, L.panel.w - 24, 24}, "", 18, kEcgGreen);
        rhythm.richText(false);
        mon.bindings->each.push_back([label = Handle<Label>(&rhythm)] {
            const auto definition = EKGManager::ekgDefinition();
            const std::string name = definition ? definition->Name : std::string();
            if (label && label->text() != name) label->text(name);
        });

        Node& list = Place(panel, "Sliders", {0, 8, L.panel.w, L.panel.h - 76});
        list.AddComponent<ClipRect>();
        auto& scroll = list.AddComponent<ScrollView>();
        Node& content = list.CreateChild("Properties");
        content.rect().anchorMin = {0, 1};
        content.rect().anchorMax = {1, 1};
        content.rect().pivot = {0, 1};
        auto& layout = content.AddComponent<VerticalLayout>();
        layout.spacing = 4;
        scroll.content = &content;

        auto& tuning = panel.AddComponent<GenerateRythmWave>();
        tuning.parentControl = &content;
        tuning.sliderTemplate = Template{"Property", SliderRow};
    });
}

} // namespace app
