#pragma once
// The tuning panel: one slider per property of the current rhythm, built once when the panel
// starts, in the order of the definition. Each slider change is written into the current
// definition (EKGManager::UpdateRhythms), which redraws every trace that follows it.
//
// Each copy of the template is named TuningNodeName(property) and its slider's node
// TuningSliderName(property) ("Slider Rate"), so that scripts and tests find them by name.
//
// A slider spans the property's range, 0 to 200 where it has none (the manager's rhythms carry
// none). A value outside that span widens it just enough to hold the value, so that a slider
// never shows a value the property does not have (an axis of 304 degrees, an ST shift of -0.7).

#include "ecg/SliderControls.h"
#include "ekgcore/WaveDefinition.h"
#include "platform/Component.h"
#include "platform/Handle.h"
#include "platform/Template.h"

#include <string>
#include <vector>

namespace platform {
class Node;
}

class GenerateRythmWave : public platform::Component {
public:
    static constexpr double DEFAULT_MIN = 0;
    static constexpr double DEFAULT_MAX = 200;

    // One labelled slider: a SliderControls somewhere in the copy, its slider and title set.
    platform::Template sliderTemplate;
    platform::Handle<platform::Node> parentControl;         // where the copies go
    std::vector<platform::Handle<SliderControls>> controls; // in property order

    static std::string TuningNodeName(const std::string& property) { return "Tuning " + property; }
    static std::string TuningSliderName(const std::string& property) { return "Slider " + property; }

    void OnStart() override;
    // Builds the sliders for the given definition (OnStart uses the manager's current one).
    void Build(const EKGCore::WaveDefinition& definition);
    // Writes the slider's property into the current definition; a "tuning" line in the event log.
    void OnSliderValueChanged(SliderControls* sender, const SliderControls::PropertyValue& definition);
    // The slider of a property; null when the panel has none.
    SliderControls* ControlOf(const std::string& property) const;
};
