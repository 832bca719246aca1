// The tuning panel on a scene of its own: one slider per property of the current rhythm, each
// change written into the manager's definition.
#include "ecg/EKGManager.h"
#include "ecg/GenerateRythmWave.h"
#include "ecg/SliderControls.h"
#include "ecg/SliderDisplayValue.h"
#include "platform/Label.h"
#include "platform/Node.h"
#include "platform/Scene.h"
#include "platform/Slider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using EKGCore::WavePropertyDefinition;

class Tuning : public ::testing::Test {
protected:
    void SetUp() override {
        EKGManager::ResetState();
        m_sub = platform::ScopedSubscription<EKGManager*>(EKGManager::OnDefinitionChanged(),
                                                          [this](EKGManager*) { ++changes; });
    }
    void TearDown() override {
        m_sub.Reset();
        scene.Clear();
        EKGManager::ResetState();
    }

    // The panel as a screen composes it, over the given rhythm (the manager's when empty).
    void Build(std::vector<WavePropertyDefinition> props = {}) {
        scene.Build([&] {
            platform::Node& root = scene.CreateNode("Tuning");
            // The manager starts on "Normal Sinus"; a test's own rhythm replaces it.
            root.CreateChild("EKGManager").AddComponent<EKGManager>();
            if (!props.empty()) {
                EKGCore::WaveDefinition d;
                d.Name = "Test";
                d.Props = std::move(props);
                EKGManager::UpdateRhythms(d);
            }
            panel = &root.AddComponent<GenerateRythmWave>();
            panel->parentControl = &root.CreateChild("Content");
            panel->sliderTemplate =
                platform::Template{"Property", [](platform::Node& copy) {
                                       auto& control = copy.AddComponent<SliderControls>();
                                       control.text = &copy.CreateChild("Title").AddComponent<platform::Label>();
                                       platform::Node& track = copy.CreateChild("Track");
                                       control.slider = &track.AddComponent<platform::Slider>();
                                       auto& display = track.AddComponent<SliderDisplayValue>();
                                       display.self = control.slider;
                                       display.valueText = &copy.CreateChild("Value").AddComponent<platform::Label>();
                                   }};
        });
        scene.eventLog().Capture(true);
        scene.Step(0.02);
        scene.Step(0.02);
    }
    std::string ValueText(const std::string& property) {
        return scene.FindByName(GenerateRythmWave::TuningNodeName(property), true)
            ->Find("Value")
            ->GetComponent<platform::Label>()
            ->text();
    }
    static double Entry(const std::string& name) {
        for (const auto& p : *EKGManager::ekgDefinition()->Props)
            if (p.Name == name) return p.Value;
        return -1;
    }

    platform::Scene scene;
    GenerateRythmWave* panel = nullptr;
    int changes = 0;

private:
    platform::ScopedSubscription<EKGManager*> m_sub;
};

// Whole numbers get whole-number sliders, fractions continuous ones, all from 0 to 200; a
// value outside that span widens it rather than being shown as a value it is not.
TEST_F(Tuning, SliderKindsAndSpans) {
    Build({{80.0, {}, {}, "Rate"}, {0.12, {}, {}, "PWidth"}, {304.0, {}, {}, "SAxis"}, {-0.7, {}, {}, "St1"}});
    struct Case {
        const char* name;
        bool whole;
        float min, max, value;
        const char* text;
    };
    const Case cases[] = {
        {"Rate", true, 0, 200, 80, "80"},
        {"PWidth", false, 0, 200, 0.12f, "0.12"},
        {"SAxis", true, 0, 304, 304, "304"},
        {"St1", false, -0.7f, 200, -0.7f, "-0.7"},
    };
    ASSERT_EQ(panel->controls.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        SliderControls* control = panel->controls[i].get();
        ASSERT_EQ(control, panel->ControlOf(c.name)) << "in property order";
        EXPECT_EQ(control->text->text(), c.name);
        const platform::Slider& s = *control->slider;
        EXPECT_EQ(s.node().name(), GenerateRythmWave::TuningSliderName(c.name));
        EXPECT_EQ(s.wholeNumbers(), c.whole);
        EXPECT_EQ(s.minValue(), c.min);
        EXPECT_EQ(s.maxValue(), c.max);
        EXPECT_EQ(s.value(), c.value);
        EXPECT_EQ(ValueText(c.name), c.text);
    }
    EXPECT_EQ(changes, 0) << "building the panel changes nothing";
}

// Every change of a slider is one change of the definition: "Rate" to 95 makes the manager's
// entry 95; the same value again changes nothing; a whole-number slider rounds.
TEST_F(Tuning, MovingASliderRewritesTheCurrentRhythm) {
    Build();
    EXPECT_EQ(panel->controls.size(), EKGManager::waveDefinition().Props.size());
    platform::Slider& rate = *panel->ControlOf("Rate")->slider;
    EXPECT_TRUE(rate.wholeNumbers());
    EXPECT_EQ(rate.maxValue(), 200);

    rate.value(95);
    EXPECT_EQ(Entry("Rate"), 95);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(ValueText("Rate"), "95");
    rate.value(95);
    EXPECT_EQ(changes, 1);
    rate.value(101.4f);
    EXPECT_EQ(Entry("Rate"), 101);
    EXPECT_EQ(changes, 2);

    SliderControls& width = *panel->ControlOf("Irregularity");
    ASSERT_FALSE(width.slider->wholeNumbers());
    width.Value(0.25);
    EXPECT_EQ(Entry("Irregularity"), static_cast<double>(0.25f));
    EXPECT_EQ(changes, 3);

    const auto& log = scene.eventLog().captured();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0]["type"], "tuning");
    EXPECT_EQ(log[0]["name"], "Rate");
    EXPECT_EQ(log[0]["value"], 95);
}

// The panel is built once: a later rhythm does not rebuild it.
TEST_F(Tuning, ThePanelIsBuiltOnce) {
    Build({{80.0, {}, {}, "Rate"}});
    EKGCore::WaveDefinition other;
    other.Props = {{60.0, {}, {}, "Rate"}, {1.0, {}, {}, "Pr"}};
    EKGManager::UpdateRhythms(other);
    scene.Step(0.02);
    ASSERT_EQ(panel->controls.size(), 1u);
    EXPECT_EQ(panel->controls[0]->slider->value(), 80);
}

} // namespace
