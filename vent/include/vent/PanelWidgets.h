#pragma once
// Smaller parts of the ventilator's front panel: the plateau pressure panel's time-out, the
// derived readouts (minute volume, inspiratory time), the display orientation switch, the
// pop-up box, and the sounds (key click, line sound).

#include "vent/Ventilator.h"

#include "platform/Component.h"
#include "platform/Handle.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "platform/Node.h"
#include "platform/SoundChannel.h"
#include "platform/SoundClip.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Closes the plateau pressure panel (UpdateDisplayedPanels("PPLAT", false)) a while after it
// was shown, counted in frame time.
class SetTimeoutOnEnable : public platform::Component {
public:
    float duration = 20;        // seconds the panel stays
    float timeoutInSeconds = 0; // seconds left
    platform::Handle<Ventilator> ventilator;

    void OnShow() override;
    void OnFrame() override;
};

// The readouts derived from the settings, refreshed every frame.
class AuxiliaryParameters : public platform::Component {
public:
    platform::Handle<platform::Label> Vmin; // minute volume, L/min
    platform::Handle<platform::Label> Ct;
    platform::Handle<platform::Label> MAP;
    platform::Handle<platform::Label> Ti; // inspiratory time, s
    platform::Handle<platform::Label> trigger;
    platform::Handle<platform::Label> cycleOff;
    platform::Handle<platform::Label> riseTime;
    platform::Handle<platform::Label> triggerValue;
    platform::Handle<platform::Label> CtValue;
    platform::Handle<platform::Label> cycleOffValue;
    platform::Handle<platform::Label> riseTimeValue;
    platform::Handle<Ventilator> ventilator;

    void UpdateMAP(std::string_view text);
    void UpdateCT(std::string_view text);
    void UpdateTrigger(std::string_view text);
    void UpdateRiseTime(std::string_view text);
    void UpdateCycleOff(std::string_view text);

    // Vt mL x BPM as litres a minute, in the shortest text of a 32-bit float ("5.4").
    static std::string MinuteVolumeText(std::int32_t vt, std::int32_t bpm);
    // The inspiratory time of one breath, 60 / BPM seconds split by the I:E ratio, as "0.00";
    // nullopt when the rate is not positive or the ratio is not a number.
    static std::optional<std::string> InspiratoryTimeText(std::int32_t bpm, std::string_view ieRatio);

    void OnFrame() override;
};

// Switches the ventilator display between landscape and portrait (kToggleDisplay).
class VentDisplayToggle : public platform::Component {
public:
    platform::Handle<platform::ImageView> toggleLight;
    platform::Handle<platform::Node> panelToToggle;

    VentDisplayToggle();
    void Toggle();
};

// Puts the screen back to landscape (kVentOff).
class VentOffTempBtn : public platform::Component {
public:
    VentOffTempBtn();
    void Off();
};

// A message box over the panel; the confirm key closes it. Shown on its own node.
class VentPopupBox : public platform::Component {
public:
    platform::Handle<platform::Label> title;
    platform::Handle<platform::Label> description;
    platform::Handle<Ventilator> ventilator;

    void Display(std::string_view titleText, std::string_view descr);
    void Close();
    bool isShown() const;
};

// The key click, one instance (a later one removes its own node). Without a clip set on
// clickSound the synthesised click is used.
class VentSoundsManager : public platform::Component {
public:
    platform::Handle<platform::SoundChannel> clickSound;

    ~VentSoundsManager() override;
    static VentSoundsManager* Instance();
    // Plays the click through the registered manager, when there is one.
    static void Click();

    void PlayClickSound();
    // A short key click: a few milliseconds of a damped 2.8 kHz tone.
    static platform::SoundClipPtr ClickClip();

    void OnCreate() override;
    void OnDestroy() override;
};

// A sound of its own, played on request (kPlaySound).
class ventLineSound : public platform::Component {
public:
    platform::Handle<platform::SoundChannel> audio;

    ventLineSound();
    void PlaySound();
};
