#pragma once
// The monitor's trace controller: owns the three live traces (ECG, pulse oximetry,
// respiration), lays them out on one common width and advances them together on every
// fixed step at one shared sweep position. It reacts to their events: the heart-rate
// readout, a beep and a heart-icon fade at each beat, the flatline tone at asystole, the
// alarm tone and text at bradycardia and tachycardia, the respiratory-rate alarm tone, and
// the respiratory curve halting while the heart is in asystole. Other screens silence its
// alarms by name ("AlarmReset", "MuteAlarm", "ResumeAlarm").
//
// Audio channels are the SoundChannel components of its own node, in the order they were
// added: 0 beeps and the flatline tone, 1 the heart alarm, 2 the respiratory alarm (channels
// missing at start are added, with a warning).
//
// Alarms end as well as start: a beat whose rate is back within the heart trace's range
// (limits included) ends BRADY / TACHY, a beat after asystole ends the flatline tone, and a
// respiratory rate back within the respiratory trace's range ends its alarm. Tones and
// alarm states are written to the scene's event log when they change (docs/events.md).
//
// With realTime on (the default) the heart trace's heartAcceleration is set at start from
// the scene's fixed step, so that one second on the screen is one second of ECG.

#include "monitor/HeartWaveform.h"
#include "monitor/OxygenSaturationWaveForm.h"
#include "monitor/RespiratoryWaveForm.h"
#include "monitor/WaveFormData.h"
#include "platform/Component.h"
#include "platform/Event.h"
#include "platform/Handle.h"
#include "platform/Material.h"
#include "platform/Math.h"
#include "platform/SoundClip.h"

#include <cstdint>
#include <vector>

class EKGManager;

namespace platform {
class ImageView;
class Label;
class SoundChannel;
} // namespace platform

class GraphController : public platform::Component {
public:
    // Heart-icon fade duration, seconds.
    static constexpr float HEART_INTERVAL = 0.429f;
    static constexpr int BEEP_CHANNEL = 0;
    static constexpr int ALARM_CHANNEL = 1;
    static constexpr int RESP_ALARM_CHANNEL = 2;
    // Seconds after AlarmReset before the alarms sound again.
    static constexpr float ALARM_RESET_SECONDS = 30;
    // Seconds after MuteAlarm before the heart alarm tone stops.
    static constexpr float MUTE_STOP_SECONDS = 0.1f;

    GraphController();

    // Sweep speed: with usePixelSpeed, in units of 72 width units per second; otherwise one
    // sweep takes speed x width seconds.
    float speed = 1;
    bool usePixelSpeed = false;
    // Its main texture is scrolled with the sweep.
    platform::MaterialPtr lineMaterial;
    // Points per width unit, for all three traces.
    float precision = 1;
    // Sets heartData.heartAcceleration from the fixed step at start (real-time ECG).
    bool realTime = true;

    EKG::HeartWaveform heartData;
    platform::Handle<platform::Label> heartText;
    platform::Handle<platform::ImageView> heartIcon;
    EKG::OxygenSaturationWaveForm spo2Data;
    platform::Handle<platform::Label> spo2Text; // "0" at asystole
    EKG::RespiratoryWaveForm respData;
    platform::Handle<platform::Label> respText;

    bool enableBeep = false;
    // Suppresses the respiratory alarm tone.
    bool isAudioMute = false;
    platform::Handle<platform::Label> alarmTextRef; // "BRADY", "TACHY", "ASYSTOLE" or empty
    // Respiratory alarm text: "RESP LOW", "RESP HIGH" or empty.
    platform::Handle<platform::Label> respAlarmTextRef;
    platform::SoundClipPtr beepSoundRef;
    platform::SoundClipPtr deadSoundRef;
    // Given to the respiratory alarm channel at start when that channel has no clip.
    platform::SoundClipPtr breatheAlarm;
    platform::SoundClipPtr alarmSoundRef1; // heart alarm while the detected rate is above 0
    platform::SoundClipPtr alarmSoundRef2; // heart alarm while the detected rate is 0
    // Alarms silenced; the controller starts silenced until ResumeAlarm.
    bool isAlarmMute = true;
    platform::Color heartBeatColor{0, 0, 0, 1};

    // --- state ---
    // False: the alarm and flatline tones are neither played nor logged (a screen whose own
    // device sounds the alarms, with this monitor running behind it).
    bool sounds = true;
    const std::vector<platform::Handle<platform::SoundChannel>>& audioSources() const { return m_audioSources; }
    float width() const { return m_width; }
    std::int32_t position() const { return m_position; }
    // Sweep fraction 0..1; writing a value above 1 stores 0.
    float duration() const { return m_duration; }
    void duration(float value) { m_duration = value > 1 ? 0 : value; }
    // Asystole reported and no beat since.
    bool hasAsystole() const { return m_hasAsystole; }
    // Step length last passed to the traces, seconds.
    float time() const { return m_time; }
    platform::Vec2 offset() const { return m_offset; }
    // The heart alarm in force: None, Asystole, Brady or Tachy.
    EKG::Alarm heartAlarm() const { return m_heartAlarm; }
    // The respiratory alarm in force: None, LowRespiratoryRate or HighRespiratoryRate.
    EKG::Alarm respAlarm() const { return m_respAlarm; }

    // --- component ---
    void OnStart() override;
    void OnFixedStep() override;
    void OnDestroy() override;

    // --- event handlers (subscribed at start) ---
    void UpdateBPM(EKG::HeartWaveform* sender);
    void OnAlarmTriggered(EKG::WaveFormData* sender, EKG::Alarm alarmState);
    void OnHeartBeats(EKG::HeartWaveform* sender);
    void OnSystemAsystole(EKG::HeartWaveform* sender);
    void OnRespiratoryChanged(EKG::RespiratoryWaveForm* sender);

    // --- operations ---
    void ToggleBeep() { enableBeep = !enableBeep; }
    void FlatAllLines();
    void AlarmTrigger();
    void AlarmStop();
    void bpmZeroSound();
    void stopBPMZeroSound();
    void CheckAlarmTrigger();
    // Stops the heart alarm and silences the alarms for ALARM_RESET_SECONDS.
    void AlarmReset();
    // Silences the alarms until the next ResumeAlarm (cancels a pending one).
    void MuteAlarm();
    void ResumeAlarm();

private:
    platform::SoundChannel* Channel(int index) const;
    void StartTone(int channel, const char* tone, platform::SoundClipPtr clip);
    void StopTone(int channel, const char* tone);
    void SetHeartAlarm(EKG::Alarm alarm);
    void SetRespAlarm(EKG::Alarm alarm);
    void SetText(const platform::Handle<platform::Label>& label, const char* text);
    bool RespRateOutOfRange() const;
    void StartHeartFade();
    void StepHeartFade(float dt);

    std::vector<platform::Handle<platform::SoundChannel>> m_audioSources;
    float m_width = 0;
    std::int32_t m_position = 0;
    float m_duration = 0;
    bool m_hasAsystole = false;
    float m_time = 0;
    platform::Vec2 m_offset{0, 0};
    EKG::Alarm m_heartAlarm = EKG::Alarm::None;
    EKG::Alarm m_respAlarm = EKG::Alarm::None;
    // Tone names of the channels while they play, for the event log.
    const char* m_channelTone[3] = {nullptr, nullptr, nullptr};
    bool m_fading = false;
    float m_fadeElapsed = 0;
    bool m_stepFailed = false;

    platform::ScopedSubscription<EKG::HeartWaveform*> m_bpmSub;
    platform::ScopedSubscription<EKG::HeartWaveform*> m_asystoleSub;
    platform::ScopedSubscription<EKG::HeartWaveform*> m_spo2Sub;
    platform::ScopedSubscription<EKG::HeartWaveform*> m_beatSub;
    platform::ScopedSubscription<EKG::WaveFormData*, EKG::Alarm> m_heartAlarmSub;
    platform::ScopedSubscription<EKG::WaveFormData*, EKG::Alarm> m_respAlarmSub;
    platform::ScopedSubscription<EKGManager*> m_definitionSub;
    platform::ScopedSubscription<EKG::RespiratoryWaveForm*> m_respSub;
};

// A timed fill animation of an image: filling in from showTime to fullShowTime, full until
// hideTime, emptying until fullHideTime; then its node is removed. Times are seconds since
// start.
class HeartBeep : public platform::Component {
public:
    platform::Handle<platform::ImageView> imageRef;
    float showTime = 0;
    float fullShowTime = 0;
    float hideTime = 0;
    float fullHideTime = 0;
    bool active = false;
    bool isFulllyShowed = false;

    void SetUp(float showTimeTp, float fullShowTimeTp, float hideTimeTp, float fullHideTimeTp);
    void OnFrame() override;
};

// Toggles an element on and off so that it blinks once per beat at the given rate.
class HeartBlink : public platform::Component {
public:
    // The element shown and hidden (its enabled flag is toggled).
    platform::Handle<platform::Component> image;
    std::int32_t lastRate = 0;

    // Seconds between two toggles at a rate (two toggles per beat).
    static float BlinkInterval(std::int32_t rate);

    HeartBlink();
    // 0 stops the blinking; a negative rate and the rate already set are ignored; another
    // rate (re)starts it, the first toggle after 1 s when it was stopped.
    void SetBlinkRate(std::int32_t rate);
    void Blink();
};
