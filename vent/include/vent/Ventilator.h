#pragma once
// The simulated mechanical ventilator: its settings (mode, adjunct, FiO2, PIP, PEEP, tidal
// volume, breath rate, I:E ratio) and alarm limits, the labels that show them, the pressure
// curve of one breath with its reference lines, the heart rate and SpO2 it copies from the
// monitor once a second, and the mean airway and plateau pressures a clinical state sends.
// Every settings change is reported to the controller app as one line:
// "Fi02;PIP;PEEP;Vt;BPM;mode;adjunct" (integers in plain decimal).
//
// One instance: a second one removes its own node at creation. The monitor follows its
// breath rate (IMonitorVentilator, MonitorControl::vent), the patient logic feeds it
// (IPatientVentilator, PatientManager::vent), and its alarm table and centre sit behind
// IVentilatorAlarms (alarms(...)).

#include "monitor/IMonitorVentilator.h"
#include "net/IPatientVentilator.h"
#include "platform/Component.h"
#include "platform/Handle.h"
#include "platform/Math.h"
#include "vent/VentilatorAlarms.h"

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class HeartBlink;
class Ventilator;

namespace platform {
class Label;
class Node;
class Polyline;
class SoundChannel;
} // namespace platform

// The parameter being edited on the control panel: SetToDefaults cancels its edit first.
class IVentilatorParameter {
public:
    virtual ~IVentilatorParameter() = default;
    // Ends the edit and gives the label back the value it had before.
    virtual void UnSelectAndCancel() = 0;

protected:
    IVentilatorParameter() = default;
    IVentilatorParameter(const IVentilatorParameter&) = default;
    IVentilatorParameter& operator=(const IVentilatorParameter&) = default;
};

// One set of settings with the ventilator's defaults. HR and Sp02 are kept for the screen;
// they are neither saved nor restored.
struct VentSettingsValues {
    std::string mode = "AC";
    std::string adjunct = "(P)";
    std::string PPV = "PPV";
    std::string IERatio = "2.0";
    std::int32_t HR = 0;
    std::int32_t Sp02 = 0;
    std::int32_t Fi02 = 21;
    std::int32_t PIP = 33;
    std::int32_t PEEP = 5;
    std::int32_t Vt = 450;
    std::int32_t BPM = 12;
    std::int32_t HRLowAlarm = 40;
    std::int32_t HRHighAlarm = 130;
    std::int32_t Sp02LowAlarm = 75;
    std::int32_t PIPLowAlarm = 10;
    std::int32_t PIPHighAlarm = 40;
    std::int32_t BPMLowAlarm = 8;
    std::int32_t BPMHighAlarm = 25;
    std::int32_t VtLowAlarm = 300;
    std::int32_t VtHighAlarm = 800;
};

// One saved set of settings in the scene: the last settings of the on/off switch, or a preset
// of the start menu.
class VentSettings : public platform::Component, public VentSettingsValues {
public:
    // Copies the settings and the nine alarm limits from the ventilator.
    void SaveCurrentVentSettings(const Ventilator& vent);
};

class Ventilator : public platform::Component, public IMonitorVentilator, public IPatientVentilator {
public:
    // Points of the pressure curve.
    static constexpr int PRESSURE_POINTS = 100;
    // Hyphens behind the value of a reference line.
    static constexpr std::string_view LINE_DASHES = "------------------------------------";
    // The dimmed colour of labels that cannot be edited in the current mode (#C4D08A); the
    // heart rate and SpO2 are shown in it too.
    static constexpr platform::Color DIMMED{0xC4 / 255.0f, 0xD0 / 255.0f, 0x8A / 255.0f, 1};
    static constexpr platform::Color NORMAL{0, 0, 0, 1};
    static constexpr float DIMMED_OUTLINE = 0.2f;
    // Seconds between two copies of the monitor's heart rate and SpO2.
    static constexpr float VITALS_INTERVAL = 1;

    Ventilator();
    ~Ventilator() override;

    // The registered ventilator; null when none is alive.
    static Ventilator* Instance();

    // --- settings and readings ---
    bool isOn = false;
    std::string mode;
    std::string adjunct;
    std::string PPV;
    std::string IERatio;
    std::int32_t HR = 0;
    std::int32_t Sp02 = 0;
    std::int32_t Fi02 = 0;
    std::int32_t PIP = 0;
    std::int32_t PEEP = 0;
    std::int32_t Vt = 0;
    std::int32_t BPM = 0;
    std::int32_t MAP = 9;
    std::int32_t PPLAT = 25;
    bool isPulseOximeterAttached = true;
    std::int32_t HRLowAlarm = 0;
    std::int32_t HRHighAlarm = 0;
    std::int32_t Sp02LowAlarm = 0;
    std::int32_t PIPLowAlarm = 0;
    std::int32_t PIPHighAlarm = 0;
    std::int32_t BPMLowAlarm = 0;
    std::int32_t BPMHighAlarm = 0;
    std::int32_t VtLowAlarm = 0;
    std::int32_t VtHighAlarm = 0;

    // --- control-panel state ---
    // The parameter being edited; null when none. The component must implement
    // IVentilatorParameter.
    template <typename P>
    requires std::derived_from<P, platform::Component> && std::derived_from<P, IVentilatorParameter>
    void selectedParam(P* parameter) {
        m_selectedComponent = parameter;
        m_selected = parameter;
    }
    void selectedParam(std::nullptr_t) {
        m_selectedComponent = nullptr;
        m_selected = nullptr;
    }
    IVentilatorParameter* selectedParam() const { return m_selectedComponent ? m_selected : nullptr; }
    platform::Handle<platform::Node> selectedCtxMnu;      // the open context menu
    platform::Handle<platform::Node> lastParamBtnClicked; // the last parameter button pressed

    // The alarm table and centre; null detaches them.
    template <typename A>
    requires std::derived_from<A, platform::Component> && std::derived_from<A, IVentilatorAlarms>
    void alarms(A* a) {
        m_alarmsComponent = a;
        m_alarms = a;
    }
    void alarms(std::nullptr_t) {
        m_alarmsComponent = nullptr;
        m_alarms = nullptr;
    }
    IVentilatorAlarms* alarms() const { return m_alarmsComponent ? m_alarms : nullptr; }

    // The record the on/off switch saves into when switched off.
    platform::Handle<VentSettings> lastSettings;

    // --- screen (set when the screen is composed; any of them may be missing) ---
    platform::Handle<platform::SoundChannel> ventBreath;
    platform::Handle<platform::Node> bloodPreassure; // the HR/SpO2 block
    platform::Handle<HeartBlink> heartIcon;
    platform::Handle<platform::Label> PEEPLineText;
    platform::Handle<platform::Label> PIPLineText;
    platform::Handle<platform::Label> highAlarmLineText;
    platform::Handle<platform::Polyline> pressureWaveLine;
    platform::Handle<platform::Label> currentModeText;
    platform::Handle<platform::Label> contextMenuText;
    platform::Handle<platform::Node> plethPanel;
    platform::Handle<platform::Node> pressurePanel;
    platform::Handle<platform::Node> HRSp02CtxMenuPanel;
    platform::Handle<platform::Node> PIPCtxMenuPanel;
    platform::Handle<platform::Node> BPMCtxMenuPanel;
    platform::Handle<platform::Node> ModeCtxMenuPanel;
    platform::Handle<platform::Node> Fi02CtxMenuPanel;
    platform::Handle<platform::Node> VtCtxMenuPanel;
    platform::Handle<platform::Node> PPLATPanel;
    platform::Handle<platform::Node> menuPanel;
    platform::Handle<platform::Node> startMenuPanel;
    platform::Handle<platform::Node> btnsDisabler1;
    platform::Handle<platform::Node> btnsDisabler2;
    platform::Handle<platform::Label> textFi02;
    platform::Handle<platform::Label> textPEEP;
    platform::Handle<platform::Label> textIERatio;
    platform::Handle<platform::Label> textHRLowAlarm;
    platform::Handle<platform::Label> textHRHighAlarm;
    platform::Handle<platform::Label> textSp02LowAlarm;
    platform::Handle<platform::Label> textPIPLowAlarm;
    platform::Handle<platform::Label> textPIPHighAlarm;
    platform::Handle<platform::Label> textBPMLowAlarm;
    platform::Handle<platform::Label> textBPMHighAlarm;
    platform::Handle<platform::Label> textVtLowAlarm;
    platform::Handle<platform::Label> textVtHighAlarm;
    platform::Handle<platform::Label> textMode;
    platform::Handle<platform::Label> textAdjunct;
    platform::Handle<platform::Label> textPPV;
    platform::Handle<platform::Label> textPPLAT;
    platform::Handle<platform::Label> textMAP;
    platform::Handle<platform::Label> pipTMP;
    platform::Handle<platform::Label> VtTMP;
    platform::Handle<platform::Label> HRTMP;
    platform::Handle<platform::Label> Sp02TMP;
    platform::Handle<platform::Label> BPMTMP;

    // --- component ---
    // Registers itself (or removes its node when another ventilator is registered), writes
    // the defaults and starts the vitals copy.
    void OnCreate() override;
    void OnStart() override;
    // The limit alarms, whether or not the ventilator is on.
    void OnFixedStep() override;
    void OnDestroy() override;

    // --- settings ---
    // Cancels an edit in progress, copies the defaults in and rewrites the labels, the mode
    // line, the reference lines and the curve. Sends no report.
    void SetToDefaults();
    // Applies one edited setting by the tag of its label and sends the report. A numeric
    // setting whose text is not a 32-bit integer is logged and dropped (nothing stored or
    // sent; returns false). An unknown tag is logged; the report is still sent.
    bool UpdateParam(std::string_view callerTag, std::string_view value);
    // Which labels can be edited in the current mode and adjunct.
    void UpdateMode();
    // Copies a saved set in, rewrites the labels and sends the report.
    void SetVentSettings(const VentSettingsValues& newSettings);
    // The same without the report: settings the ventilator already had and reported (the
    // screen built again around them). UpdateMode is the caller's, as for SetVentSettings.
    void RestoreSettings(const VentSettingsValues& settings);
    // The settings and the nine alarm limits as a set (HR and Sp02 as read).
    VentSettingsValues CurrentSettings() const;
    // The on/off switch: on runs UpdateMode; off saves into lastSettings, empties the alarm
    // centre's list and writes the defaults.
    void SwitchOn();
    void SwitchOff();

    // The settings report line.
    std::string SettingsReport() const;
    // Hands the report to every link object; only the one this device owns sends it.
    void SendVentSettingsToInstructor();

    // --- readings ---
    void SetMAP(std::int32_t newMAP) override;
    void SetPPLAT(std::int32_t newPPLAT) override;
    void AttachPulseOximter(bool isAttached);
    // Copies the monitor's SpO2 and heart rate (every VITALS_INTERVAL seconds).
    void CheckVitals();
    void UpdateVitalsFromPaitent();
    void SetWaveform(std::int32_t waveID) { (void)waveID; }

    // --- panels ---
    void UpdateDisplayedPanels(std::string_view panelName, bool turnedOn);
    void BtnDisablerToggler(bool on);
    void ExitCurrentMenu();
    void UpdateCurrentModePanel();
    void UpdatePressureGraphLines();
    void UpdatePressureWave();

    // The current setting of an UpdateParam tag as its label shows it; nullopt for a tag that
    // is not a setting.
    std::optional<std::string> CurrentText(std::string_view tag) const;
    // Mutes the alarm the alarm centre shows (nothing while it is hidden).
    void MuteShownAlarm();

    // Can the label of this UpdateParam tag be edited in the current mode ("PIP", "Vt",
    // "BPM", "PPV", "Adjunt", "VtLowAlarm", "VtHighAlarm"; any other tag: true).
    bool IsSelectable(std::string_view tag) const;

    // --- alarms (forwarded to alarms(); nothing without it) ---
    void TriggerAlarm(std::string_view alarmName) override;
    void TriggerAlarm(std::int32_t alarmID);
    bool ActiveAlarmExists() const;
    void ConstructAlarms();
    void CheckHighLowAlarms();

    // --- pure helpers ---
    // The curve's height at each point (x is the point's index).
    static std::array<float, PRESSURE_POINTS> PressureCurve(std::int32_t pip, std::int32_t peep);
    // The anchored y of a reference line for a value.
    static float ReferenceLineY(std::int32_t value);
    // The text "mode" + "adjunct", or "CPAP PPV" in CPAP.
    std::string CurrentModeText() const;
    // A whole label text as a 32-bit integer: optional minus sign, decimal digits.
    static std::optional<std::int32_t> ParseInteger(std::string_view text);

    // --- IMonitorVentilator, IPatientVentilator ---
    bool VentilatorOn() const override { return isOn; }
    std::string_view VentilatorMode() const override { return mode; }
    std::int32_t VentilatorBreathsPerMinute() const override { return BPM; }

private:
    void WriteLabels();
    void SetPanel(const platform::Handle<platform::Node>& panel, bool shown);
    bool AlarmCentreShown() const;

    platform::Handle<platform::Component> m_selectedComponent;
    IVentilatorParameter* m_selected = nullptr;
    platform::Handle<platform::Component> m_alarmsComponent;
    IVentilatorAlarms* m_alarms = nullptr;
    bool m_selectable[7] = {true, true, true, true, true, true, true};
    bool m_registered = false;

    // Defaults, fixed at construction.
    const VentSettingsValues m_defaults{};
};
