#pragma once
// A scenario file (docs/scenario.md): the patients offered to the devices, their treatment
// switches and, for each, a timeline of clinical states.

#include "PatientState.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace instructor {

// The treatment switches of one patient.
struct Treatments {
    bool ecg = true, pads = true, capnography = false, ekg12 = false;
    bool o2 = false, iv = false, aspirin = false, saline = false;

    bool operator==(const Treatments&) const = default;
};

// Names as the scenario file and the `treat` command spell them; nullptr for another name.
bool* TreatmentSwitch(Treatments& t, std::string_view name);
const std::vector<std::string_view>& TreatmentNames();

struct TimedState {
    double at = 0; // seconds after the patient's first device joined
    // The keys the entry gives, in the order they apply (the rhythm first).
    std::vector<std::pair<std::string, StateValue>> keys;
    PatientState state; // the whole state after the entry: what it leaves out is the entry before's
    int line = 0;
};

struct ScenarioPatient {
    std::string name;     // patientName
    std::string model;    // modelName, sent as written
    std::string clothing; // clothingOptions
    Treatments treatments;
    // Seconds the 12-lead print takes on the device (RpcEKG12LoadTime, sent with the
    // treatments); nothing: the device's own (10 s).
    std::optional<float> ekg12LoadTime;
    // Device identifiers this patient is offered to; nothing: every device.
    std::optional<std::vector<std::string>> devices;
    std::vector<TimedState> timeline; // by time, at least one entry
    int line = 0;

    bool OfferedTo(std::string_view deviceId) const;
};

struct Scenario {
    std::vector<ScenarioPatient> patients;

    const ScenarioPatient* Find(std::string_view name) const;
};

// "FILE:LINE: message" (or "FILE: message" when no line applies).
class ScenarioError : public std::runtime_error {
public:
    ScenarioError(const std::string& file, int line, const std::string& message);
    const std::string& file() const { return m_file; }
    int line() const { return m_line; }

private:
    std::string m_file;
    int m_line;
};

inline constexpr std::size_t MAX_SCENARIO_BYTES = std::size_t{4} << 20;

// Throws ScenarioError for anything that is not a valid scenario.
Scenario ParseScenario(std::string_view text, const std::string& fileName);
Scenario LoadScenario(const std::string& path);

} // namespace instructor
