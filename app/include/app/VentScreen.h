#pragma once
// The ventilator: a front panel with a monochrome display in the middle (mode line, the
// pressure curve of one breath with its reference lines, the pleth curve, the set values,
// MAP and plateau pressure, heart rate and SpO2), parameter keys on both sides of the
// display, the alarm LEDs, the rotary dial with its two dial keys, confirm and cancel, and the
// power switch. The alarm centre takes the place of the pressure and pleth panels while an
// unmuted alarm is active. The monitor runs behind the panel: the ventilator copies its heart
// rate and SpO2, and the monitor's respiratory rate follows the set breath rate.
//
// The front panel's logic is vent/'s (VentPanel::Build); this composer places and dresses its
// nodes, draws the display, the LEDs and the dial, and wires the monitor and the patients.
//
// Switching the display (the menu's display entry, or anything that turns the screen) builds
// the screen again in the other orientation after the frame (App::AfterFrame), carrying over
// the power state, the settings and last settings, the pulse oximeter, MAP and plateau
// pressure, the alarm table with the centre's list, and the monitor's patient. An edit in
// progress is cancelled; no settings report is made for the switch.
//
// Clickable nodes (docs/script.md): CycleMode, CycleFi02, CyclePIP, CyclePEEP, CycleVt,
// CycleBPM, CycleIERatio, CycleHR, ShowPPLAT, ToggleMenu, DialLeft, DialRight, Confirm,
// Cancel, TogglePower, and the patient buttons of the top bar.

#include "app/Screens.h"
#include "platform/App.h"

namespace app {

void BuildVentScreen(platform::App& app, const Settings& settings);

} // namespace app
