#pragma once
// The ventilator's power switch and its start-up splash.
//
// Switching on shows the splash (3 s), lights the green LED steadily, and opens the start
// menu (last settings or a preset); three seconds later the breath sound starts and the side
// panels appear. Switching off cancels a start-up still due, saves the settings into
// lastVentSettings, writes the defaults, shows the off panel, stops the breath sound and puts
// out the LEDs. Operations: kTogglePower (Toggle), kStartUp (the delayed start-up).

#include "vent/ContextMenu.h"
#include "vent/Ventilator.h"

#include "platform/Button.h"
#include "platform/Component.h"
#include "platform/Handle.h"
#include "platform/Node.h"
#include "platform/SoundChannel.h"

class SplashScreen;

class OnOffSwitch : public platform::Component {
public:
    static constexpr float SPLASH_SECONDS = 3;

    platform::Handle<platform::Node> offPanel;
    platform::Handle<platform::Node> leftPanel;
    platform::Handle<platform::Node> rightPanel;
    platform::Handle<platform::Node> splashPanel;
    platform::Handle<VentSettings> lastVentSettings;
    // The switch click; the sounds manager's click when unset.
    platform::Handle<platform::SoundChannel> clickSound;
    // The start menu ResetStartupMenu selects; found on the ventilator's startMenuPanel when unset.
    platform::Handle<ContextMenu> startMenu;
    platform::Handle<platform::Button> button;
    platform::Handle<Ventilator> ventilator;

    OnOffSwitch();
    Ventilator* vent() const;

    void Toggle();
    void TurnOn();
    void TurnOff();
    // Three seconds after switching on: the breath sound and the side panels.
    void StartUp();
    // Switched on as the ventilator already was before its screen was built again: no click,
    // no splash and no start menu; the green LED, the side panels and the breath sound at once.
    void Resume();
    // Opens the start menu with its first entry selected.
    void ResetStartupMenu();
    bool startUpPending() const;

    void OnStart() override;

private:
    void Click();
};

// The splash: each time it is shown it hides itself after three seconds; its text grows from
// nothing to full size by 0.01 a frame.
class SplashScreen : public platform::Component {
public:
    platform::Handle<platform::Node> splashText;

    SplashScreen();
    void Off();

    void OnShow() override;
    void OnFrame() override;
};
