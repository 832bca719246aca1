/*
 * Puts a rhythm tuning panel beside a working monitor. The monitor is built first, because the
 * panel hangs on its root and uses its bindings to show the current rhythm's name. The sliders are
 * not made here: GenerateRythmWave receives a parent node and a template, and SliderRow fills in
 * each copy made from that template. The rows sit in a clipped, scrolling list.
 */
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

constexpr float kRowHeight = 56;
constexpr float kValueWidth = 90;

// One labelled slider: the property's name at the left, its value at the right, the slider
// below them, across the panel's width.
void SliderRow(Node& copy) {
    // The height is two bands of 28: a text line of 24 with 4 above it, and a slider of 24 with 4
    // below it. A taller font or slider needs a larger kRowHeight.
    copy.rect().sizeDelta = {300, kRowHeight};
    auto& control = copy.AddComponent<SliderControls>();

    Node& title = copy.CreateChild("Title");
    title.rect().anchorMin = {0, 1};
    title.rect().anchorMax = {1, 1};
    title.rect().pivot = {0, 1};
    title.rect().anchoredPosition = {10, -4};
    // With anchors at both sides this is a difference from the row's width. A row of 300 gives a
    // title of 190 that starts at 10 and ends at 200, just where the value, 90 wide with a margin
    // of 10, begins.
    title.rect().sizeDelta = {-(kValueWidth + 20), 24};
    auto& titleText = title.AddComponent<Label>();
    titleText.fontSize(18);
    titleText.color(kNibpWhite);
    titleText.alignment = TextAnchor::UpperLeft;
    titleText.richText(false);
    titleText.raycastTarget = false;
    // SliderControls and SliderDisplayValue find their parts through these pointers, so a row must
    // have its label, slider and value linked before it is used.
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
    // Stretched like the title: 24 less than the row, centred, leaves 12 free at each end.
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
    // The monitor at the left, the tuning panel at the right (at the bottom in portrait).
    const MonitorBesidePanel L = MonitorBesidePanelFor(settings.portrait, 72);
    Scene& scene = app.scene();
    scene.Build([&] {
        MonitorParts mon = BuildMonitor(app, settings, L.monitor);
        Node& panel = Place(*mon.root, "TuningPanel", L.panel);
        Fill(panel, kPanel);
        Rule(panel, "Rule", {0, 0, L.panel.w, L.panel.h});
        Text(panel, "Title", {12, L.panel.h - 36, L.panel.w - 24, 28}, "<b>Rhythm tuning</b>", 20, kCaption);
        auto& rhythm = Text(panel, "Rhythm", {12, L.panel.h - 62, L.panel.w - 24, 24}, "", 18, kEcgGreen);
        rhythm.richText(false);
        // There may be no current definition; the name is then empty and the label is cleared
        // instead of keeping the last rhythm.
        mon.bindings->each.push_back([label = Handle<Label>(&rhythm)] {
            const auto definition = EKGManager::ekgDefinition();
            const std::string name = definition ? definition->Name : std::string();
            if (label && label->text() != name) label->text(name);
        });

        // The list ends 68 below the panel's top, 6 under the rhythm line, and starts 8 above the
        // panel's bottom.
        Node& list = Place(panel, "Sliders", {0, 8, L.panel.w, L.panel.h - 76});
        list.AddComponent<ClipRect>();
        auto& scroll = list.AddComponent<ScrollView>();
        Node& content = list.CreateChild("Properties");
        // Fixed to the list's top edge across its full width, with the pivot at the top, so that
        // added rows extend the content downwards and the first row stays in place.
        content.rect().anchorMin = {0, 1};
        content.rect().anchorMax = {1, 1};
        content.rect().pivot = {0, 1};
        auto& layout = content.AddComponent<VerticalLayout>();
        layout.spacing = 4;
        scroll.content = &content;

        auto& tuning = panel.AddComponent<GenerateRythmWave>();
        tuning.parentControl = &content;
        // Hands over SliderRow as the recipe for a row; the number of rows is left to the tuning
        // component, and a change to a row's look belongs in SliderRow.
        tuning.sliderTemplate = Template{"Property", SliderRow};
    });
}

} // namespace app
