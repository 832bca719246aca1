#pragma once
// The instructor's end of the link: hosts it, answers discovery, offers each device its
// patients, plays every patient's timeline of clinical states, carries out the commands
// typed on standard input, and reports what happens as events (EventWriter).
//
// A patient's timeline starts when the first device offered that patient asks for its
// patient list; a device that joins later, or picks the patient later, gets the patient's
// current state when it asks for the patient's treatments. Clinical states reach every
// connected device (the devices apply only their active patient's), so all devices showing
// one patient follow one timeline.

#include "Commands.h"
#include "EventWriter.h"
#include "Scenario.h"

#include "net/RecordCodec.h"
#include "net/Records.h"
#include "platform/Clock.h"
#include "platform/Handle.h"
#include "platform/net/Discovery.h"
#include "platform/net/NetworkManager.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace instructor {

struct InstructorOptions {
    platform::net::NetSettings settings;
    bool beacon = false; // also announce the host by beacon (the devices' older path)
    // Play the timelines every this many seconds, so the states that fall due in between go
    // out together in one call; 0: each as it falls due.
    double tickSeconds = 0;
    // Send the patient records gzip-compressed (our devices read either form; a clinical
    // state is mostly its rhythm definition, which compresses to a fraction).
    bool gzipRecords = false;
};

// At most this many patients' states go in one call, so a call stays well inside the
// devices' limits (patients per record, frame size).
inline constexpr std::size_t MAX_STATES_PER_CALL = 64;

class Instructor {
public:
    // The clock and the writer must outlive the instructor.
    Instructor(const platform::Clock& clock, InstructorOptions options, Scenario scenario, EventWriter& events);
    ~Instructor();
    Instructor(const Instructor&) = delete;
    Instructor& operator=(const Instructor&) = delete;

    // Hosts the link and answers discovery; false (logged) when a port cannot be bound.
    bool Start();
    void Stop();
    // Handles what has arrived (waiting at most waitMs for the link) and plays the timelines.
    void Poll(std::uint32_t waitMs = 0);

    // Carries out one command; CommandError says why it cannot be.
    void Execute(const Command& command);

    // Every device that joined has left (and one did), and every timeline that started has
    // played its last state.
    bool IdleAndDone() const;

    std::uint16_t port() const { return m_net.hostPort(); }
    std::uint16_t discoveryPort() const { return m_responder.boundPort(); }
    std::size_t deviceCount() const;
    platform::net::NetworkManager& net() { return m_net; }

private:
    struct Device {
        std::uint32_t connection = 0;
        platform::Handle<platform::net::NetworkObject> object;
        std::string id;      // from CmdAddDevice (or CmdGetCharactersToLoad)
        std::string kind;    // "Vitals"
        std::string address; // as the device reported it
        bool joined = false;
        std::string activePatient; // the last patient it asked treatments for
    };
    struct PatientRun {
        const ScenarioPatient* patient = nullptr;
        Treatments treatments;
        PatientState current;
        bool started = false;
        double startTime = 0;
        std::size_t next = 0; // the timeline entry due next
        bool applied = false; // current holds a state that was due (or set by a command)
        ClinicalState record;
        // How often "ECG" and "Pads" were put on the devices' lists for this patient, so that
        // switching one off removes every copy.
        int ecgAdds = 0, padsAdds = 0;
    };

    void OnCommand(const std::string& component, const std::string& name, platform::net::NetworkObject& object,
                   const platform::net::Args& args, std::uint32_t connection);
    void Join(Device& device);
    void SendPatientList(Device& device, const std::string& deviceId);
    void SendTreatments(Device& device, PatientRun& run);
    void SendStates(const std::vector<PatientRun*>& runs, platform::net::NetworkObject* via = nullptr);
    void SendStateCall(std::span<PatientRun* const> runs, platform::net::NetworkObject& object);
    void SetFlags(platform::net::NetworkObject& object, const Treatments& t);
    void SendInitTreatments(platform::net::NetworkObject& object, const Treatments& t);
    void PlayTimelines();
    // The record sent for a patient's state. States of one rhythm with the same property
    // values share one definition, which the record then holds once.
    ClinicalState BuildClinicalState(const PatientState& state);
    EncodeOptions Encoding() const;

    void ExecuteState(const StateCommand& c);
    void ExecuteTreat(const TreatCommand& c);
    void ExecuteShock(const ShockCommand& c);
    void ExecuteLoadTime(const LoadTimeCommand& c);
    void ExecuteRaw(const RawCommand& c);

    // Sends one remote call; the frame it makes is reported as a "sent" event with these fields.
    bool Send(platform::net::NetworkObject& object, std::string_view component, std::string_view name,
              platform::net::Args args, nlohmann::ordered_json fields = nlohmann::ordered_json::object());
    platform::net::NetworkObject* AnyObject() const;
    Device* DeviceOf(std::uint32_t connection);
    PatientRun* Run(std::string_view patient);
    nlohmann::ordered_json DeviceField(const Device& device) const;

    const platform::Clock& m_clock;
    InstructorOptions m_options;
    Scenario m_scenario;
    EventWriter& m_events;
    platform::net::NetworkManager m_net;
    platform::net::DiscoveryResponder m_responder;
    platform::net::BeaconSender m_beacon;
    std::map<std::uint32_t, Device> m_devices; // by connection
    std::vector<PatientRun> m_runs;            // in scenario order
    bool m_anyJoined = false;
    std::string m_shockPatient; // of the last AED analysis a device reported
    double m_nextTick = 0;
    bool m_started = false; // a timeline started since the last poll
    std::map<std::string, std::shared_ptr<EKG::EKGDefinition>> m_definitions;
    // The fields of the "sent" event of the remote call being sent.
    std::optional<nlohmann::ordered_json> m_sending;
    std::string m_sendingName;
};

} // namespace instructor
