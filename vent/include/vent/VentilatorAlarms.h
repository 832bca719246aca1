#pragma once
// What the ventilator asks of its alarm table and alarm message centre. The alarm component
// implements this and is handed to Ventilator::alarms(...); without one the ventilator raises
// nothing and no alarm centre is ever shown.

#include <cstdint>
#include <string_view>

class IVentilatorAlarms {
public:
    virtual ~IVentilatorAlarms() = default;

    // Builds the alarm table (when the ventilator starts).
    virtual void ConstructAlarms() = 0;
    // Evaluates the limit alarms against the ventilator's limits (every fixed step).
    virtual void CheckHighLowAlarms() = 0;
    // Activates every alarm with this description; an unknown name activates nothing.
    virtual void TriggerAlarm(std::string_view alarmName) = 0;
    // Activates the alarm with this service code, when the table holds it.
    virtual void TriggerAlarm(std::int32_t alarmID) = 0;
    // Some alarm of the table is active and not muted.
    virtual bool ActiveAlarmExists() const = 0;

    // --- the alarm message centre ---
    virtual bool AlarmCentreShown() const = 0;
    // Only shows or hides the centre's panel: the ventilator's panel switching decides when
    // (Ventilator::UpdateDisplayedPanels), and hides it whenever another panel opens.
    virtual void ShowAlarmCentre(bool shown) = 0;
    // Hides the indicators and gives the panels their colour back (after ShowAlarmCentre(false)).
    virtual void CloseAlarmCentre() = 0;
    // Mutes the alarm shown in the centre (the cancel key).
    virtual void PressedCancel() = 0;
    // Empties the centre's list (the ventilator was switched off).
    virtual void ResetAllAlarms() = 0;
    // Steps the centre's selection (the rotary dial while nothing else is open).
    virtual void CycleAlarms(int direction) { (void)direction; }

protected:
    IVentilatorAlarms() = default;
    IVentilatorAlarms(const IVentilatorAlarms&) = default;
    IVentilatorAlarms& operator=(const IVentilatorAlarms&) = default;
};
