#pragma once
// The script verb that changes the screen (docs/script.md):
//
//   at 30 screen monitor      leave this screen for another, with the patient it showed
//
// `screen` removes every node of the current screen (their timers, routines and sounds end
// with them) and builds the named one with the same settings (ShowScreen); the monitor's
// vital signs and rhythm are carried over. Added after AddScriptCommands, it takes the place
// of the plain `screen` verb there.

#include "app/Screens.h"
#include "monitor/VitalSigns.h"
#include "platform/HeadlessScript.h"

#include <memory>
#include <optional>
#include <string>

namespace EKG {
class EKGDefinition;
}

namespace app {

// The patient the monitor shows: its last vital signs and its rhythm definition, taken before
// a screen goes and given to the monitor of the screen built after it (nothing happens
// without a monitor on either side).
struct MonitorPatient {
    std::optional<VitalSigns> vitals;
    std::shared_ptr<EKG::EKGDefinition> definition;
    std::string activePatient; // the trainee's choice; empty while none
};
MonitorPatient TakeMonitorPatient();
void GiveMonitorPatient(const MonitorPatient& patient);

void AddScreenCommand(platform::HeadlessScript& script, const Settings& settings);

} // namespace app
