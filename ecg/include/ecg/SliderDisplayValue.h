#pragma once
// The value text beside a slider: the slider's current value in the shortest text that
// reads back as the same 32-bit float ("95", "0.12").

#include "platform/Component.h"
#include "platform/Handle.h"

#include <string>

namespace platform {
class Label;
class Slider;
} // namespace platform

class SliderDisplayValue : public platform::Component {
public:
    platform::Handle<platform::Slider> self; // the slider beside it
    // Where the value is written on every change of the slider (set when composed).
    platform::Handle<platform::Label> valueText;

    // Writes the slider's value into displayText; nothing without a label or a slider.
    void SetText(platform::Label* displayText) const;
    // The text SetText writes for a value.
    static std::string FormatValue(float value);

    // Shows the value now and follows every change of the slider.
    void OnStart() override;
};
