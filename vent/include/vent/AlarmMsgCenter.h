#pragma once
// The ventilator's alarm message centre: lists the active alarms in the order they became
// active, shows one at a time (description, instructions, what to do if unresolved, service
// code), sounds the tone of the highest listed priority, drives the LEDs, lets the dial step
// through the list (the slot after the last shows the pressure and pleth panels) and the
// cancel key mute the shown alarm, and closes when no unmuted active alarm is left.
//
// The display parts are fields a screen sets. The centre is the ventilator's alarms component
// (Ventilator::alarms): it owns the alarm table, evaluates the limits and runs the mute
// count-downs on the ventilator's fixed step, and opens and closes itself through the
// ventilator's panel switcher (without a ventilator it shows or hides its own node).

#include "vent/AlarmTable.h"
#include "vent/VentilatorAlarms.h"

#include "platform/Component.h"
#include "platform/Handle.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "platform/Math.h"
#include "platform/Node.h"
#include "platform/SoundChannel.h"

#include <array>
#include <map>
#include <memory>
#include <vector>

// One slot of the selection row: exactly one of its four images is enabled.
class AlarmIcon : public platform::Component {
public:
    platform::Handle<platform::Node> outline;
    platform::Handle<platform::Node> bold;
    platform::Handle<platform::Node> pleth;
    platform::Handle<platform::Node> plethBold;

    void SetOutline() { Only(outline); }
    void SetBold() { Only(bold); }
    void SetPleth() { Only(pleth); }
    void SetPlethBold() { Only(plethBold); }

private:
    void Only(const platform::Handle<platform::Node>& on);
};

class Ventilator;

class AlarmMsgCenter : public platform::Component, public IVentilatorAlarms {
public:
    // Most alarms HandleAlarms lists; the per-frame pass of the open centre may list more.
    static constexpr std::size_t MAX_LISTED = 5;
    enum Icon { LowIcon = 0, MediumIcon = 1, HighIcon = 2, SoundingIcon = 3, MutedIcon = 4 };

    // --- display parts (set by the screen) ---
    platform::Handle<platform::Label> descrText;
    platform::Handle<platform::Label> instructionsText;
    platform::Handle<platform::Label> ifNotResolvedText;
    platform::Handle<platform::Label> serviceCodeText;
    platform::Handle<platform::Node> alarmTextHolder;
    std::array<platform::Handle<platform::Node>, 5> icons;
    std::vector<platform::Handle<AlarmIcon>> selectionIcons;
    platform::Handle<platform::SoundChannel> audioSrc; // on the centre's node
    platform::Handle<platform::Node> pressurePanel;
    platform::Handle<platform::Node> plethPanel;
    platform::Handle<platform::ImageView> pressurePanelImage; // the panels' backgrounds
    platform::Handle<platform::ImageView> plethPanelImage;

    // The ventilator whose limits are evaluated and whose panels are switched;
    // Ventilator::Instance() when unset.
    platform::Handle<Ventilator> ventilator;

    AlarmMsgCenter();
    // Follows this table's alarms from now on (the centre makes its own at construction).
    void Attach(std::shared_ptr<AlarmTable> table);
    const std::shared_ptr<AlarmTable>& table() const { return m_table; }

    // --- IVentilatorAlarms ---
    void ConstructAlarms() override;
    // The limit evaluation, then the mute count-downs advance by one fixed step.
    void CheckHighLowAlarms() override;
    void TriggerAlarm(std::string_view alarmName) override;
    void TriggerAlarm(std::int32_t alarmID) override;
    bool ActiveAlarmExists() const override;
    bool AlarmCentreShown() const override { return isShown(); }
    void ShowAlarmCentre(bool shown) override;
    void CloseAlarmCentre() override { Close(); }

    const std::vector<Alarm*>& listOfDisplayedAlarms() const { return m_listed; }
    std::size_t currentIndx() const { return m_currentIndx; }
    Alarm* currentAlarm() const { return m_currentAlarm; }
    bool isShown() const;

    // One alarm's change: an inactive one leaves the list, an active one is listed (at most
    // MAX_LISTED) and shown, opening the centre; an empty list closes it.
    void HandleAlarms(Alarm& alarm);
    // Positive: next slot (up to the pleth slot); otherwise the previous one.
    void CycleAlarms(int direction) override;
    // Mutes the shown alarm (the cancel key).
    void PressedCancel() override;
    // Hides the five icons and gives the panels their colour back.
    void Close();
    // Empties the list (the alarms keep their flags); the ventilator switched off.
    void ResetAllAlarms() override;

    // Which tone sounds: none stops it.
    Priority tonePriority() const { return m_tonePriority; }

    void OnCreate() override;
    void OnFrame() override;
    void OnHide() override;

private:
    void Show(bool on);
    Ventilator* vent() const;
    void CheckAllActiveAlarms();
    void UpdateAlarmFeedback();
    void UpdateDisplay(Alarm& alarm);
    void UpdateAlarmIcons();
    void TogglePleth(bool on);
    void ToggleBeepingSound(Priority priority);
    void SaveDefColor();
    void SetIcon(int i, bool shown);
    void LogAlarm(const Alarm& alarm, const char* event);
    void MuteEnded(Alarm& alarm);

    std::shared_ptr<AlarmTable> m_table;
    std::vector<Alarm*> m_listed;
    std::size_t m_currentIndx = 0;
    Alarm* m_currentAlarm = nullptr;
    Priority m_tonePriority = Priority::none;
    std::map<Priority, platform::SoundClipPtr> m_clips;
    bool m_ledLit = false; // an LED was triggered since the list was last empty
    bool m_defColorSaved = false;
    platform::Color m_defColor;
    platform::Color m_defPlethColor;
};
