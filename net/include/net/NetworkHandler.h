#pragma once
// The link's handler on the screen: the per-patient treatment switches (which devices the
// controller app made available for which patient: ECG monitoring, defibrillator pads,
// capnography, 12-lead), the ECG-unavailable panel, and the active patient's body label and
// dead flag.
//
// Treatments are kept per patient, as the controller app reports them; only the active
// patient's list (PatientManager's name field) drives the switches: any entry containing
// "ECG" makes the ECG available, any containing "Pads" the defibrillator (case-sensitive).
//
// While the ECG is not available the ECG-unavailable panel covers the monitor, the monitor
// is blanked and the alarms of functionRoots are muted; clinical states are not applied.
//
// It also shows the state of the link (the connection panel: a picture, a short word and a
// message; the header icon) and plays the demo on the monitor while no controller app is
// connected (MonitorDemo). CustomNetworkManager reports the link through onConnected and
// onDisconnected.

#include "net/MonitorDemo.h"
#include "platform/Component.h"
#include "platform/Handle.h"
#include "platform/Sprite.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class ImageView;
class Label;
class Node;
} // namespace platform

class CustomNetworkManager;

class NetworkHandler : public platform::Component {
public:
    static constexpr const char* ADULT = "Adult";
    static constexpr const char* BABY = "Baby";

    // Registers itself as the single instance (the last one constructed wins).
    NetworkHandler();
    ~NetworkHandler() override;

    // The registered instance; null when none is alive.
    static NetworkHandler* ins();

    // --- configuration (set when the screen is composed) ---
    platform::Handle<platform::Node> AedErrPanel;                // shown when the defibrillator is not available
    platform::Handle<platform::Node> ecgErrPanel;                // covers the monitor while the ECG is not available
    platform::Handle<platform::Node> capnographyPanel;           // carries the capnography switch
    platform::Handle<platform::Label> modelType;                 // "Adult" or "Baby"
    std::vector<platform::Handle<platform::Node>> functionRoots; // muted while the ECG is not available

    // --- switches (false unless the screen sets them) ---
    bool ecgActive = false;   // ECG monitoring available for the active patient
    bool capnoActive = false; // capnography available
    bool aedActive = false;   // defibrillator pads available
    bool ekgActive = false;   // 12-lead view available
    bool isDead = false;      // the active patient's current state is a dead state

    // --- switches ---
    // Nothing when unchanged. On: the ECG-unavailable panel goes; off: it covers the monitor
    // and the monitor is blanked.
    void OnEcgToggle(bool value);
    // Nothing when unchanged; otherwise switches the capnography display on or off.
    void OnCapToggle(bool value);
    // Nothing when unchanged; otherwise stores it and switches the 12-lead view (EKGDisplay).
    void OnEKG12Toggle(bool value);
    void OnAedToggle(bool value) { aedActive = value; }
    // Everything off: the ECG-unavailable panel, a blank monitor, no pads, no ECG.
    void DisableTreatments();
    // Body label "Baby" when the animation name contains "Bby", else "Adult"; dead when it
    // contains "Dead" or "Death".
    void SetModelType(std::string_view s);

    // --- treatment lists ---
    // Appends (a repeated treatment again), creating the patient's list when missing, then
    // ToggleTreatmentsForActivePatient.
    void AddTreatmentToDictionary(const std::string& patientName, const std::string& treatmentName);
    // Removes the first occurrence and re-applies the switches; a patient without a list
    // gets an empty one and nothing else changes.
    void RemoveTreatmentFromDictionary(const std::string& patientName, const std::string& treatmentName);
    // Empties the map, then gives every name an empty list.
    void CreatePatientTreatmentsDictionary(const std::vector<std::string>& _patientNames);
    // Applies the active patient's treatments (the argument is not used: the active patient
    // is read from PatientManager). Nothing when that patient has no list.
    void ToggleTreatmentsForActivePatient(std::string_view patientName = {});
    const std::map<std::string, std::vector<std::string>>& activePatientTreatments() const {
        return _activePatientTreatments;
    }

    // --- panels ---
    void FadeInAedErrPanel();
    // Mutes the alarms of functionRoots and fades the panel in, when it is hidden.
    void FadeInEcgErrPanel();
    // Resumes the alarms of functionRoots and fades the panel out.
    void FadeOutEcgPanel();
    void FadeOutDefibPanel() {}

    // The monitor with every value 0 and the respiration curve.
    static void BlankMonitor();

    // ---------------- the link's state and the demo ----------------
    static constexpr const char* SEARCHING = "Searching...";
    static constexpr const char* CONNECTED = "Connected";
    static constexpr const char* DESCRIPTION_SEARCHING = "<b>Searching for Velarn Controller...</b>";
    static constexpr const char* DESCRIPTION_CONNECTED = "<b>Connected to controller successfully.</b>";
    static constexpr const char* DESCRIPTION_RECONNECTING =
        "Attempting to reconnect to Controller...\n <b><i>(Make sure controller is running.)</i></b>";
    // Seconds the connection panel stays after the link came up.
    static constexpr float CONNECTED_PANEL_SECONDS = 2;

    // --- configuration (set when the screen is composed) ---
    platform::Handle<platform::Node> networkingPanel;     // the connection panel
    platform::Handle<platform::Node> reconnectBtn;        // manual reconnect; hidden while searching first and linked
    platform::Handle<platform::ImageView> networkImage;   // link-state picture on the panel
    platform::SpritePtr connected, looking, disconnected; // the three link-state pictures
    platform::Handle<platform::Label> Description;        // the panel's message (rich text)
    platform::Handle<platform::Label> connectedText;      // short link-state word
    platform::Handle<platform::ImageView> headerNetworkIcon; // link-state icon in the screen header
    platform::Handle<CustomNetworkManager> networkManager;   // for ReConnect
    MonitorDemo demo;                                        // the demo routine
    // Plays the demo while there is no link (a screen without a link to the controller app
    // keeps its own starting patient instead).
    bool playDemo = true;

    // Start: the demo plays, the panel says it is searching.
    void OnStart() override;
    // Link up: "Connected", a blank monitor, the demo stops, the panel goes after 2 s.
    void onConnected();
    // Link down: the panel returns, the demo resumes, no patient, no pads, no ECG.
    void onDisconnected();
    // Searches again at once unless linked (the reconnect button).
    void ReConnect();
    void FadeInNetworkingPanel();
    // Covers the monitor first while the ECG is not available.
    void FadeOutNetworkingPanel();

private:
    void RegisterConnectionOperations();
    void SetLinkPicture(const platform::SpritePtr& picture, bool header);

    std::map<std::string, std::vector<std::string>> _activePatientTreatments;
};
