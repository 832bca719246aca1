#pragma once
// One labelled slider of the tuning panel: it edits one rhythm property and reports every
// change of its slider as (property handle, value) to whoever listens.

#include "ekgcore/WaveProperty.h"
#include "platform/Component.h"
#include "platform/Event.h"
#include "platform/Handle.h"

#include <string>
#include <utility>

namespace platform {
class Label;
class Slider;
} // namespace platform

class SliderControls : public platform::Component {
public:
    using PropertyValue = std::pair<EKGCore::WaveProperty, double>;

    double StartValue = 0;
    double MinRange = 0;
    double MaxRange = 1;
    bool isRange = false; // kept with the others; nothing reads it
    bool isWholeNumber = true;
    // Raised (sender, (waveProperty, value)) on every change of the slider.
    platform::Event<SliderControls*, const PropertyValue&> OnSliderValueChanged;
    EKGCore::WaveProperty waveProperty;
    platform::Handle<platform::Label> text;
    platform::Handle<platform::Slider> slider;

    // The slider's value (it holds a 32-bit float); 0 without a slider.
    double Value() const;
    void Value(double value);
    void SetTitle(const std::string& title);
    // Raises OnSliderValueChanged with GenerateWaveProperty() when anyone listens.
    void OnValueChanged();
    PropertyValue GenerateWaveProperty() const;

    // Range, start value and whole-number rounding go to the slider; from then on every change
    // of the slider is reported.
    void OnStart() override;
};
