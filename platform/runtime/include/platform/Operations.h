#pragma once
// The names of the operations components answer (Component::RegisterOperation) and others ask
// for (Node::Request, Scene::Broadcast, CallAfter / CallEvery, key bindings, headless scripts,
// the link's commands). One table, so that the asking and the answering side cannot drift
// apart: code names an operation by its constant here, never by a string of its own. The
// texts are part of what scripts and peers send, so they do not change.
//
// A new operation goes here, in the group of the device or widget that answers it.

namespace platform::ops {

// --- widgets ---
inline constexpr const char* kClick = "Click"; // Button: press and release

// --- alarms (every device with alarms answers these; other screens broadcast them) ---
inline constexpr const char* kAlarmReset = "AlarmReset";
inline constexpr const char* kMuteAlarm = "MuteAlarm";
inline constexpr const char* kResumeAlarm = "ResumeAlarm";
inline constexpr const char* kAlarmStop = "AlarmStop";
inline constexpr const char* kAlarmTriggered = "AlarmTriggered"; // the rate beepers' own alarm

// --- beeps (the monitor's rate beepers and the demo) ---
inline constexpr const char* kBeep = "Beep";
inline constexpr const char* kPreBeep = "PreBeep";
inline constexpr const char* kSPO2Pump = "SPO2Pump";

// --- monitor screen ---
inline constexpr const char* kFadeInPanel = "FadeInPanel"; // PanelHandler, also asked for by other screens
inline constexpr const char* kFadeOutPanel = "FadeOutPanel";
inline constexpr const char* kOpen = "Open"; // ScaleOpen
inline constexpr const char* kClose = "Close";
inline constexpr const char* kBtnClick = "BtnClick"; // VolOnOff
inline constexpr const char* kToggleCapnography = "ToggleCapnography";
inline constexpr const char* kSetCapnoOn = "SetCapnoOn";
inline constexpr const char* kSetCapnoOff = "SetCapnoOff";
inline constexpr const char* kSetClock = "SetClock";               // the monitor's clock, refreshed on a timer
inline constexpr const char* kHeartRateUpdate = "HeartRateUpdate"; // DebugUI
inline constexpr const char* kVolOnOff = "VolOnOff";               // MonitorControl
inline constexpr const char* kBeepOnOff = "beepOnOff";
inline constexpr const char* kToggleDefib = "toggleDefib";
inline constexpr const char* kBeginHide = "BeginHide";   // SPO2Beep
inline constexpr const char* kToggleBeep = "ToggleBeep"; // GraphController: beat beep on/off
inline constexpr const char* kBlink = "Blink";           // HeartBlink

// --- defibrillator (defib/): its keys are named after these ---
inline constexpr const char* kIncreaseEnergy = "increaseEnergy";
inline constexpr const char* kDecreaseEnergy = "decreaseEnergy";
inline constexpr const char* kCharge = "charge";
inline constexpr const char* kShockDown = "shockDown"; // the shock key pressed
inline constexpr const char* kShockUp = "shockUp";     // and released
inline constexpr const char* kToggleSync = "toggleSync";
inline constexpr const char* kToggleAED = "toggleAED";
inline constexpr const char* kAnalyze = "Analyze";
inline constexpr const char* kAEDCharge = "AEDCharge"; // two seconds after a shock-advised decision

// --- ventilator (vent/) ---
inline constexpr const char* kCheckVitals = "CheckVitals"; // Ventilator: the monitor's HR and SpO2, every second
inline constexpr const char* kTogglePulseOximeter = "TogglePulseOximeter"; // Ventilator: attach or detach
inline constexpr const char* kMuteVentAlarm = "MuteVentAlarm"; // Ventilator: mute the alarm the centre shows
// the front panel's keys (vent/PanelKeys.h): each key's node is named after its operation
inline constexpr const char* kCycleSelectable = "CycleSelectable"; // ParameterButton: a click
inline constexpr const char* kPressAndHold = "PressAndHold";       // a key pressed
inline constexpr const char* kOnRelease = "OnRelease";             // and released
inline constexpr const char* kCycleMode = "CycleMode";             // the parameter keys, one each
inline constexpr const char* kCycleFi02 = "CycleFi02";
inline constexpr const char* kCyclePIP = "CyclePIP";
inline constexpr const char* kCyclePEEP = "CyclePEEP";
inline constexpr const char* kCycleVt = "CycleVt";
inline constexpr const char* kCycleBPM = "CycleBPM";
inline constexpr const char* kCycleIERatio = "CycleIERatio";
inline constexpr const char* kCycleHR = "CycleHR";
inline constexpr const char* kToggleMenu = "ToggleMenu";             // MenuButton
inline constexpr const char* kShowPPLAT = "ShowPPLAT";               // ManualBrthPPlatButton: the plateau panel at once
inline constexpr const char* kDialLeft = "DialLeft";                 // RotaryDial: one click down
inline constexpr const char* kDialRight = "DialRight";               // and up
inline constexpr const char* kConfirm = "Confirm";                   // ConfirmButton
inline constexpr const char* kCancel = "Cancel";                     // CancelButton
inline constexpr const char* kTogglePower = "TogglePower";           // OnOffSwitch
inline constexpr const char* kStartUp = "StartUp";                   // OnOffSwitch, 3 s after switching on
inline constexpr const char* kSplashOff = "SplashOff";               // SplashScreen, 3 s after it shows
inline constexpr const char* kToggleDisplay = "ToggleDisplay";       // VentDisplayToggle: portrait or landscape
inline constexpr const char* kDisplayLandscape = "DisplayLandscape"; // VentOffTempBtn
inline constexpr const char* kPlayClickSound = "PlayClickSound";     // VentSoundsManager
inline constexpr const char* kPlaySound = "PlaySound";               // ventLineSound

// --- multi-lead strip and its printer (ecg/) ---
inline constexpr const char* kStaticMode = "StaticMode"; // EKGHandler: a still picture of the recording
inline constexpr const char* kMovingMode = "MovingMode"; // EKGHandler: the continuous sweep
inline constexpr const char* kPrintStrip = "PrintStrip"; // EKGPrintOut: feed the paper out and save it

// --- 12-lead view and tuning panel (ecg/) ---
inline constexpr const char* kToggleEKGDisplay = "ToggleEKGDisplay";   // EKGDisplay: the 12-lead key (window back)
inline constexpr const char* kCloseEKGDisplay = "CloseEKGDisplay";     // EKGDisplay: the window's close key
inline constexpr const char* kDismissEKGDisplay = "DismissEKGDisplay"; // the backdrop: a tap beside the window
inline constexpr const char* kFadeOutEcgPanel = "FadeOutEcgPanel"; // EKGDisplay: the error panel, 5 s after it opened

// --- controller link (net/) ---
inline constexpr const char* kLateStart = "LateStart"; // CustomNetworkManager: search or connect
inline constexpr const char* kReConnect = "ReConnect"; // CustomNetworkManager, NetworkHandler
inline constexpr const char* kFadeOutNetworkingPanel = "FadeOutNetworkingPanel"; // NetworkHandler
inline constexpr const char* kConnectAddress = "ConnectAddress"; // ConnectAddressField: use what was typed

// --- patients (net/) ---
inline constexpr const char* kTogglePatientPanel = "TogglePatientPanel"; // PatientManager

// --- the guided AED panel (defib/) ---
inline constexpr const char* kUpdateEllipses = "UpdateEllipses"; // AnalyzingState, every 0.5 s
inline constexpr const char* kChargeReady = "ChargeReady";       // ChargingState, after the charge
inline constexpr const char* kShockBtnFlash = "ShockBtnFlash";   // ChargingState, every 0.5 s once ready
inline constexpr const char* kStartCPRBeat = "StartCPRBeat";     // CPRState, 4 s into CPR
inline constexpr const char* kToggleAEDPanel = "Toggle";         // AEDDisplay: open or close the panel

// --- demo scene ---
inline constexpr const char* kToggleBanner = "ToggleBanner";
inline constexpr const char* kRateUp = "RateUp";
inline constexpr const char* kRateDown = "RateDown";

} // namespace platform::ops
