#pragma once
// The ventilator's front-panel keys. Each is a component on the key's node; with `button` set
// it follows that button's press and release itself, and it answers the named operations of
// platform::ops (for key bindings and scripts):
//
//   ParameterButton      kCycleSelectable (a click), kPressAndHold, kOnRelease
//   MenuButton           kToggleMenu, kCycleSelectable, kPressAndHold, kOnRelease
//   ManualBrthPPlatButton kPressAndHold, kOnRelease
//   RotaryDial           kDialLeft / kDialRight (one click), kPressAndHold, kOnRelease
//   ConfirmButton        kConfirm
//   CancelButton         kCancel
//
// A parameter key steps through its parameters from position 1 on (position 0 comes after
// the last), skipping those the mode makes unselectable; held for three seconds it opens its
// context panel (named by its tag) and the release that follows selects nothing. The dial
// steps the edited parameter, else the open panel's entries, else the alarm centre's list;
// held, it repeats after half a second, at most every dialHoldRate seconds.

#include "vent/ContextMenu.h"
#include "vent/SelectableParameter.h"
#include "vent/Ventilator.h"

#include "platform/Button.h"
#include "platform/Component.h"
#include "platform/Handle.h"

#include <cstdint>
#include <vector>

class VentPopupBox;

class ParameterButton : public platform::Component {
public:
    // Seconds of holding that open the key's context panel.
    static constexpr float LONG_PRESS_SECONDS = 3;

    bool btnPressed = false;
    std::vector<platform::Handle<SelectableParameter>> listOfSelectableParameters;
    int currentIndx = 0;
    float holdBtnTime = 0;
    bool justTurnedOnCtxMnu = false;
    // The context panel the long press opens (selected once shown); optional.
    platform::Handle<ContextMenu> contextMenu;
    platform::Handle<platform::Button> button; // followed when set
    platform::Handle<Ventilator> ventilator;   // Ventilator::Instance() when unset

    ParameterButton();
    Ventilator* vent() const;
    // Also answers this operation with a click (each key has its own, platform::ops::kCyclePIP...).
    void RegisterCycleOperation(const char* name);

    // A click: the next selectable parameter of this key.
    void CycleSelectable();
    void PressAndHold();
    void OnRelease();
    // Opens the key's context panel (UpdateDisplayedPanels with the tag) and selects it.
    void OpenContextPanel();

    void OnStart() override;
    void OnFrame() override;

protected:
    // Seconds of holding before the panel opens.
    virtual float LongPressSeconds() const { return LONG_PRESS_SECONDS; }

private:
    bool m_opened = false; // the panel was opened during this press
};

// The menu key: opens the menu (its tag, "Menu") in the first frame of a press.
class MenuButton : public ParameterButton {
public:
    MenuButton();
    void ToggleMenu();

protected:
    float LongPressSeconds() const override { return 0; }
};

// The manual-breath key: held over three seconds it shows the plateau pressure panel.
class ManualBrthPPlatButton : public platform::Component {
public:
    static constexpr float HOLD_SECONDS = 3;
    bool btnPressed = false;
    float holdBtnTime = 0;
    platform::Handle<platform::Button> button;
    platform::Handle<Ventilator> ventilator;

    ManualBrthPPlatButton();
    void PressAndHold();
    void OnRelease();
    void OnStart() override;
    void OnFrame() override;
};

// One key of the rotary dial. A press dials once at once; holding repeats (see above).
class RotaryDial : public platform::Component {
public:
    static constexpr float REPEAT_AFTER_SECONDS = 0.5f;

    bool isRightBtn = false;
    int direction = -1; // +1 for the right key (set from isRightBtn when the key starts)
    bool btnPressed = false;
    float holdBtnTime = 0;
    float dialHoldRate = 0.1f;
    double lastShot = 0; // clock time of the last repeat
    platform::Handle<platform::Button> button;
    platform::Handle<Ventilator> ventilator;

    RotaryDial();
    void DialLeft() { Dial(-1); }
    void DialRight() { Dial(+1); }
    void Dial(int dir);
    void PressAndHold();
    void OnRelease();

    void OnStart() override;
    void OnFrame() override;

private:
    std::int64_t m_pressNs = 0;
    std::int64_t m_lastShotNs = 0;
};

class ConfirmButton : public platform::Component {
public:
    platform::Handle<VentPopupBox> popupBox;
    platform::Handle<platform::Button> button;
    platform::Handle<Ventilator> ventilator;

    ConfirmButton();
    void Confirm();
    void OnStart() override;
};

class CancelButton : public platform::Component {
public:
    platform::Handle<platform::Button> button;
    platform::Handle<Ventilator> ventilator;

    CancelButton();
    void Cancel();
    void OnStart() override;
};
