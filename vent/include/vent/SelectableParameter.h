#pragma once
// The editable values of the ventilator's front panel. Each sits on the node of the label that
// shows it; the node's tag names the setting as Ventilator::UpdateParam knows it ("PIP",
// "Fi02", "Mode", "Adjunt", "IERatio", "HRLowAlarm", ...).
//
// A parameter key selects a value (highlighted: #C4D08A text on its black background), the
// dial steps it between minValue and maxValue (wrapping at both ends), the confirm key applies
// it through Ventilator::UpdateParam, and the cancel key, or five seconds without a dial
// click, gives the label back the ventilator's current setting.
//
// SelectableParameter holds an integer shown in plain decimal; ModeSelectable a text chosen
// from a list (its values are positions in modeOptions); IESelectable the I:E ratio in tenths
// ("2.0" is 20).

#include "vent/Ventilator.h"

#include "platform/Component.h"
#include "platform/Handle.h"
#include "platform/ImageView.h"
#include "platform/Label.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class SelectableParameter : public platform::Component, public IVentilatorParameter {
public:
    // Seconds a selection lasts without a dial click.
    static constexpr float UNSELECT_SECONDS = 5;
    // The highlighted look: this colour on the black background.
    static constexpr platform::Color SELECTED_TEXT = Ventilator::DIMMED;
    static constexpr platform::Color UNSELECTED_TEXT = Ventilator::NORMAL;

    bool isSelectable = true; // switched by Ventilator::UpdateMode
    bool isSelected = false;  // set when a parameter key reaches it
    std::int32_t minValue = 0;
    std::int32_t maxValue = 500;
    std::int32_t increment = 1;
    std::int32_t newValue = 0; // the value being dialled
    std::int32_t defValue = 0; // the value shown when the parameter started
    std::int32_t oldValue = 0; // the value cancelling falls back to without a ventilator
    float unselectTimer = 0;   // seconds until the selection times out (0: not running)
    // The text colours highlighted and not (the background is shown only while highlighted).
    platform::Color selectedColor = SELECTED_TEXT;
    platform::Color unselectedColor = UNSELECTED_TEXT;

    // The label showing the value; the one on this node when unset.
    platform::Handle<platform::Label> text;
    // The black highlight background (shown while selected).
    platform::Handle<platform::ImageView> BGImage;
    // The ventilator edited; Ventilator::Instance() when unset.
    platform::Handle<Ventilator> ventilator;

    // The setting's name (the node's tag).
    const std::string& tag() const;
    Ventilator* vent() const;
    // The label's current text (empty without a label).
    std::string shownText() const;

    // Reads the label into defValue and oldValue (a text that is not an integer is logged and
    // changes nothing); unhighlights.
    virtual void StartStep();
    // Shows the restore value, unselects, highlights the open context panel's entry again and
    // restarts the last key's cycle.
    virtual void Cancel();
    // Unhighlights, shows the restore value and ends the selection.
    void UnSelectAndCancel() override;
    // Steps the shown value: +1 up by increment (past maxValue to minValue), anything else down
    // (below minValue to maxValue). Restarts the five seconds. False (and nothing changed) when
    // the shown text cannot be read.
    virtual bool ChangeValue(int dialValue);

    // Highlights and becomes the ventilator's selectedParam for five seconds.
    void Select();
    // Applies the shown text (Ventilator::UpdateParam with the tag); false when the ventilator
    // dropped it.
    bool Confirm();
    void UnSelect();
    // The highlighted look on or off; nothing for a parameter that cannot be selected.
    void ToggleBlackBG(bool on);

    void OnCreate() override;
    void OnStart() override;
    void OnShow() override;
    // Hidden while edited (its panel closed under it): the edit is cancelled.
    void OnHide() override;
    void OnFixedStep() override;

protected:
    platform::Label* label() const;
    // The text cancelling shows: the ventilator's current setting, else oldValue's text.
    virtual std::string RestoreText() const;
    // The shown text as the dial's integer; nullopt (logged) when it is not one.
    virtual std::optional<std::int32_t> ReadShown() const;
    virtual std::string Format(std::int32_t value) const;
    void Show(const std::string& value);
    // Steps value by one dial click within the range.
    std::int32_t Step(std::int32_t value, int dialValue) const;
    void ResetLastKey();
    void HighlightOpenContextEntry();

private:
    bool m_started = false;
};

// A text chosen from modeOptions (the modes, the adjuncts, the CPAP labels); minValue and
// maxValue bound the positions.
class ModeSelectable : public SelectableParameter {
public:
    std::vector<std::string> modeOptions;

    // Shows the ventilator's current text when it is one of the options, else modeOptions[0].
    void StartStep() override;

protected:
    std::string RestoreText() const override;
    std::optional<std::int32_t> ReadShown() const override;
    std::string Format(std::int32_t value) const override;
};

// The I:E ratio, dialled in tenths: "2.9" up one click is "3.0".
class IESelectable : public SelectableParameter {
public:
    // The text shown when the parameter started.
    std::string oldValueText;

    void StartStep() override;

    // "2.9" as 29; nullopt for a text that is not a number with one decimal.
    static std::optional<std::int32_t> ParseTenths(std::string_view text);
    static std::string FormatTenths(std::int32_t tenths);

protected:
    std::string RestoreText() const override;
    std::optional<std::int32_t> ReadShown() const override;
    std::string Format(std::int32_t value) const override;
};
