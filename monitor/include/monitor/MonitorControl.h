#pragma once
// The bedside monitor's controller. One call, SetParameters, applies a whole set of vital
// signs (recorded ECG strip and heart rate, plethysmogram amplitude and SpO2, respiratory
// rate, temperature, blood pressure, EtCO2 and the capnography curve). Every frame it checks
// the heart rate against the alarm range: "BRADY" / "TACHY" in the alarm text, the alarm
// tone, and the apnoea tone at a low respiratory rate. A beat reported by a sweep display
// plays the beep, triggers the plethysmogram and fades the heart icon in. Other screens
// silence its alarms by name ("AlarmReset", "MuteAlarm", "ResumeAlarm").
//
// Audio channels are the SoundChannel components of its own node, in the order they were
// added: 0 the beep and the flatline tone, 1 the heart-rate alarm tone. breatheAlarm is the
// apnoea channel (its clip is the screen's).
//
// Temperature arrives in degrees Fahrenheit, the controller app's unit, and is shown in
// temperatureUnit (Celsius unless the settings say otherwise) with one decimal; 0, which
// the controller sends for "no patient", shows "--".
//
// Readout texts (its own, the blood pressure, EtCO2 and the trace controller's heart rate,
// whoever wrote them), alarm states, its tones and every applied set are written to the
// scene's event log (docs/events.md).

#include "monitor/IMonitorVentilator.h"
#include "monitor/VitalSigns.h"
#include "monitor/WaveformId.h"
#include "platform/Component.h"
#include "platform/Event.h"
#include "platform/Handle.h"
#include "platform/Math.h"
#include "platform/Routine.h"
#include "platform/SoundClip.h"

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class BPDisplay;
class EKGManager;
class EtCO2Display;
class GraphController;
class OverlappingWaveFormDisplay;
class ToggleCapnographyDisplay;
class TriggeredWaveformDisplay;

namespace platform {
class ImageView;
class Label;
class Node;
class SoundChannel;
} // namespace platform

enum class TemperatureUnit { Celsius, Fahrenheit };

// "C", "celsius", "F", "fahrenheit" (any case); nothing for anything else.
std::optional<TemperatureUnit> TemperatureUnitFromName(std::string_view name);
// "C" or "F".
std::string_view TemperatureUnitName(TemperatureUnit unit);

class MonitorControl : public platform::Component {
public:
    // Heart-icon fade duration, seconds.
    static constexpr float HEART_ICON_DURATION = 0.429f;
    static constexpr int BEEP_CHANNEL = 0;
    static constexpr int ALARM_CHANNEL = 1;
    // Seconds after AlarmReset before the alarms sound again.
    static constexpr float ALARM_RESET_SECONDS = 30;
    // Seconds after MuteAlarm before the alarm tone stops.
    static constexpr float MUTE_STOP_SECONDS = 0.1f;
    // A respiratory rate above this silences the apnoea tone.
    static constexpr float APNOEA_RATE = 10;

    // Registers itself as the single instance (the last one constructed wins).
    MonitorControl();
    ~MonitorControl() override;

    // The registered instance; null when none is alive.
    static MonitorControl* ins();

    // --- configuration (set when the screen is composed) ---
    platform::Handle<OverlappingWaveFormDisplay> ECGRef;
    platform::Handle<TriggeredWaveformDisplay> PlethRef;
    platform::Handle<OverlappingWaveFormDisplay> RespRef; // respiration / capnography strip
    platform::Handle<GraphController> graphController;    // owner of the live traces
    platform::Handle<BPDisplay> BPRef;
    platform::Handle<EtCO2Display> CO2Ref;
    float respRate = 0; // shown, breaths per minute
    platform::Handle<platform::Label> alarmTextRef;
    platform::Handle<platform::Label> sao2NumberDisplayRef;
    platform::Handle<platform::Label> respRateNumberDisplayRef;
    platform::Handle<platform::Label> heartRateLimitDisplayRef;
    platform::Handle<platform::Label> tempNumberDisplayRef;
    platform::SoundClipPtr beepSoundRef;
    platform::SoundClipPtr deadSoundRef;                   // flatline tone
    platform::SoundClipPtr alarmSoundRef1;                 // alarm tone with a heart rate
    platform::SoundClipPtr alarmSoundRef2;                 // alarm tone at rate 0
    platform::Handle<platform::Node> defibRef;             // kept for the screen; no operation uses it
    platform::Handle<platform::SoundChannel> breatheAlarm; // apnoea tone channel
    // The last capnography curve asked for; applied when capnography is switched on.
    std::int32_t lastCapnoWaveID = static_cast<std::int32_t>(WaveformId::RESP);
    // Capnography on/off switch; without one, capnography counts as on.
    platform::Handle<ToggleCapnographyDisplay> capnographyDisplay;

    // The ventilator, consulted for the respiratory rate (see IMonitorVentilator). The
    // component must implement the interface; null detaches it.
    template <typename V>
    requires std::derived_from<V, platform::Component> && std::derived_from<V, IMonitorVentilator>
    void vent(V* ventilator) {
        m_ventComponent = ventilator;
        m_vent = ventilator;
    }
    void vent(std::nullptr_t) {
        m_ventComponent = nullptr;
        m_vent = nullptr;
    }
    IMonitorVentilator* vent() const { return m_ventComponent ? m_vent : nullptr; }

    float heartRateVariationTimer = 0;    // kept for the screen; no operation uses it
    float nextHeartRateVariationTime = 0; // kept for the screen; no operation uses it
    bool beepOn = false;
    bool showDefib = true;    // toggled by toggleDefib; nothing reads it
    float minThreshold = 10;  // apnoea tone pitch 0.5 at or below this rate
    float majorThreshold = 8; // apnoea tone pitch 0.9 at or below this rate
    bool breatheAlarmStarted = false;
    float alarmRangeMin = 60;  // "BRADY" below
    float alarmRangeMax = 100; // "TACHY" above
    bool isAlarmMute = false;
    platform::Handle<platform::ImageView> heartIconRef;
    platform::Color color{0, 0, 0, 1}; // heart-icon colour; its alpha is animated

    // --- properties ---
    float heartRate() const { return m_heartRate; }
    void heartRate(float value) { m_heartRate = value; }
    float saO2() const { return m_saO2; }
    // A different value is stored and shown as its whole part (89 for 89.6).
    void saO2(float value);
    std::int32_t co2() const { return m_co2; }
    // A different value is stored and handed to the EtCO2 readout.
    void co2(std::int32_t value);
    // Degrees Fahrenheit.
    float temp() const { return m_temp; }
    // A different value is stored and shown in temperatureUnit.
    void temp(float fahrenheit);
    TemperatureUnit temperatureUnit() const { return m_temperatureUnit; }
    // Also rewrites the temperature readout in the new unit.
    void temperatureUnit(TemperatureUnit unit);
    // The last set applied by SetParameters (zeros and RESP before the first).
    const VitalSigns& vitals() const { return m_vitals; }
    const std::vector<platform::Handle<platform::SoundChannel>>& audioPlayerRef() const { return m_audioPlayerRef; }
    // The alarm in the alarm text: "BRADY", "TACHY" or empty.
    const std::string& alarmState() const { return m_alarm; }

    // The temperature readout's text for a value in degrees Fahrenheit: one decimal in the
    // unit; "--" for 0 (no reading) or a value that is not finite.
    static std::string TemperatureText(float fahrenheit, TemperatureUnit unit);
    static float FahrenheitToCelsius(float fahrenheit) { return (fahrenheit - 32.0f) * 5.0f / 9.0f; }

    // --- component ---
    // Both collect the audio channels (so that a set applied before start already sounds).
    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
    void OnDestroy() override;

    // --- operations ---
    // Applies a whole set of vital signs. A set with a value that is not finite is refused
    // (logged, nothing applied; returns false). A waveform id the library lacks is logged
    // and that strip keeps its curve; the other values are applied.
    bool SetParameters(float heartBPM, std::int32_t id, std::int32_t spo2Amp, float spo2, float respRate,
                       float temperature, std::int32_t dbp, std::int32_t sbp, std::int32_t co2, std::int32_t respID);
    bool SetParameters(const VitalSigns& v);

    void SetHeartWaveForm(std::int32_t id);
    void SetHeartRate(float ratePerMinute);
    // The plethysmogram height, amp clamped to 0..100.
    void SetPulseOxAmplitude(std::int32_t amp);
    void SetResp(float resp);
    void SetRespWaveForm(std::int32_t id);
    void SetRespWaveHeightScale(std::int32_t id);
    void SetHeartRateAlarmRange(float min, float max);
    void PlayBeep();
    void DrawOneShotWave(std::int32_t id);
    void VolOnOff();
    void beepOnOff() { beepOn = !beepOn; }
    void toggleDefib() { showDefib = !showDefib; }
    // Stops the alarm tone and silences the alarms for ALARM_RESET_SECONDS (from the latest
    // reset).
    void AlarmReset();
    // Silences the alarms until the next ResumeAlarm (cancels a pending one).
    void MuteAlarm();
    void ResumeAlarm();
    void AlarmTrigger();
    void PlaySoundClipOne(const platform::SoundClipPtr& clip);
    void AlarmStop();
    void bpmZeroSound();
    void stopBPMZeroSound();
    void CheckAlarmTrigger();

private:
    platform::SoundChannel* Channel(int index) const;
    void CollectChannels();
    void SetAlarmText(const std::string& alarm);
    // The numeric readouts of the event log; HR is the trace controller's heart-rate text.
    enum class Readout { HR, SpO2, RR, Temp, NIBP, EtCO2, Count };
    void SetReadout(const platform::Handle<platform::Label>& label, Readout readout, const std::string& text);
    std::string ReadoutText(Readout readout) const;
    // Logs the readout when its text differs from the one last logged.
    void LogReadout(Readout readout);
    void LogReadouts();
    void LogTone(const char* name, bool on, bool& state);
    void LogVitals(const VitalSigns& v);
    void StopApnoeaTone();
    void StartHeartIconFade();
    platform::Routine HeartBeepDisplay();
    bool CapnographyOn() const;
    bool IsCapnography(WaveformId id) const;

    float m_heartRate = 0;
    float m_saO2 = 0;
    std::int32_t m_co2 = 0;
    float m_temp = 0;
    TemperatureUnit m_temperatureUnit = TemperatureUnit::Celsius;
    VitalSigns m_vitals;
    std::vector<platform::Handle<platform::SoundChannel>> m_audioPlayerRef;
    std::string m_alarm;
    std::array<std::string, static_cast<std::size_t>(Readout::Count)> m_shown;
    bool m_alarmToneOn = false;
    bool m_flatlineOn = false;
    bool m_apnoeaOn = false;
    platform::RoutineId m_fade = 0;
    platform::Handle<platform::Component> m_ventComponent;
    IMonitorVentilator* m_vent = nullptr;

    // A subscription to an event of another component, dropped without touching the event
    // once that component is gone.
    struct Subscription {
        platform::Handle<platform::Component> owner;
        std::function<void()> unsubscribe;
        void Reset() {
            if (owner && unsubscribe) unsubscribe();
            owner = nullptr;
            unsubscribe = nullptr;
        }
    };
    template <typename C>
    void Subscribe(const platform::Handle<C>& owner, platform::Event<>& event, void (MonitorControl::*handler)());
    void ResetSubscriptions();
    std::vector<Subscription> m_subscriptions;
    // Re-applies the pulse amplitude when the rhythm changes (a pulseless rhythm flattens it).
    platform::ScopedSubscription<EKGManager*> m_rhythmSub;
    platform::ScopedSubscription<EKGManager*> m_replacedSub;
};
