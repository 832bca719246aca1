#pragma once
// The patients the controller app offers this device, the trainee's choice of the active
// patient, and the application of that patient's clinical states to the monitor, the ECG and
// the ventilator.
//
// The patient name field is the one place where the active patient lives: its text is the
// active patient's name, "Not Admitted" while there is none. The defibrillator notifications
// and the treatment switches read it through GetActivePatientName().
//
// The selection panel holds one button per patient, made from patientSelectBtnTemplate: the
// copy's first Label shows the name, its Button makes that patient active. Each copy is named
// "Patient " followed by the patient's name (PatientButtonName), so that scripts and tests
// can press it by name. With exactly one patient that patient is made active at once; with
// two or more the panel opens for the trainee to choose.
//
// A clinical state is applied only when it belongs to the active patient; a state for any
// other patient changes nothing. While the ECG is not available for the active patient
// (NetworkHandler::ecgActive) a state changes neither the monitor nor the ventilator. A state
// that is applied also gives the 12-lead view (EKGDisplay) its print-out name.
//
// What happens is written to the scene's event log (docs/events.md): "patients" when a list
// is taken, "patient" when a patient is made active.

#include "net/IPatientVentilator.h"
#include "platform/Component.h"
#include "platform/Event.h"
#include "platform/Handle.h"
#include "platform/Math.h"
#include "platform/Template.h"

#include <concepts>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct ClinicalState;
struct VitalsState;

namespace platform {
class Button;
class ImageView;
class Label;
class Node;
} // namespace platform

class PatientManager : public platform::Component {
public:
    static constexpr const char* NOT_ADMITTED = "Not Admitted";
    // Scale the panel opens from, in all three axes, before it grows back to full size.
    static constexpr float PANEL_OPEN_SCALE = 0.85f;

    // Registers itself as the single instance (the last one constructed wins).
    PatientManager();
    ~PatientManager() override;

    // The registered instance; null when none is alive.
    static PatientManager* ins();

    // --- configuration (set when the screen is composed) ---
    platform::Handle<platform::ImageView> toggleLight; // white while the panel is closed, green while open
    platform::Handle<platform::Node> patientPanel;     // the selection panel (answers "FadeInPanel"/"FadeOutPanel")
    platform::Handle<platform::Node> contentContainer; // parent of the patient buttons
    platform::Handle<platform::Label> patientNameText; // the active patient's name
    platform::Template patientSelectBtnTemplate;       // one patient button (a Button and a Label)
    platform::Color closedColor{1, 1, 1, 1};
    platform::Color openColor{0.2f, 0.85f, 0.3f, 1};

    // The ventilator a clinical state drives while it is switched on. The component must
    // implement the interface; null detaches it.
    template <typename V>
    requires std::derived_from<V, platform::Component> && std::derived_from<V, IPatientVentilator>
    void vent(V* ventilator) {
        m_ventComponent = ventilator;
        m_vent = ventilator;
    }
    void vent(std::nullptr_t) {
        m_ventComponent = nullptr;
        m_vent = nullptr;
    }
    IPatientVentilator* vent() const { return m_ventComponent ? m_vent : nullptr; }

    // Raised when a patient is made active and the controller app is to be asked for that
    // patient's treatments: (patient name, patientNameWithModelType). The link's manager
    // sends it as CmdGetTreatmentsToLoad on this device's own link object. Not
    // raised (and nothing asked) for a patient the name-to-model map lacks.
    platform::Event<const std::string&, const std::string&> OnTreatmentsWanted;

    // --- component ---
    void OnStart() override;

    // --- patients ---
    // Replaces the patient list: clears the old one ("Not Admitted"), starts an empty
    // treatment list for every name, keeps the map, makes one button per name in order, then
    // opens the panel (two or more), makes the only patient active (one) or leaves the device
    // without a patient (none). A list that names a patient twice or holds an empty name is
    // refused: logged, nothing changes, false.
    bool InitializePatientPanel(const std::vector<std::string>& patients,
                                const std::map<std::string, std::string>& _patientNameWithModelType);
    // The patient the trainee had chosen before the screen was built again (a screen change,
    // the ventilator's display turned): when the next list names it, it is made active as a
    // tap on its button would, instead of opening the panel. Used once; empty: none.
    std::string rememberedPatient;
    // Removes every patient button, forgets the list and the map, then SetAsNotAdmitted().
    void ClearListOfPatients();
    void SetAsNotAdmitted();
    // The text of the patient name field ("Not Admitted" while none; empty without a field).
    std::string GetActivePatientName() const;
    // Makes the patient whose name the field shows active: the name field takes it, the panel
    // closes, the treatment switches follow the patient, and the treatments are asked for.
    void ChangeActivePatient(const platform::Label& newPatientNameText);
    void ChangeActivePatient(const std::string& patientName);

    // --- the panel ---
    void OpenPatientSelectPanel();
    void ClosePatientSelectPanel();
    // Closes an open panel, opens a closed one (the panel's toggle button).
    void TogglePatientPanel();
    // Shown and not on its way out.
    bool isPanelOpen() const;

    // --- clinical states ---
    // Applies the state when patientName is exactly the active patient's name: its vital
    // signs (SetVitals), then the adult/baby label and the dead flag from its animation name.
    // Returns whether it was the active patient's state.
    bool UpdatePatientState(const std::string& patientName, const ClinicalState& _clinicalState);

    // --- reading ---
    // The patient buttons shown, in list order.
    const std::vector<platform::Handle<platform::Node>>& allPatients() const { return _allPatients; }
    // The names of the list, in order.
    const std::vector<std::string>& patientNames() const { return m_names; }
    const std::map<std::string, std::string>& patientNamesWithModelNames() const { return _patientNamesWithModelNames; }
    // The button of that patient; null when the list has none.
    platform::Button* PatientButton(std::string_view patientName) const;

    // The node name of a patient's button: "Patient " and the name.
    static std::string PatientButtonName(std::string_view patientName);
    // The name the controller app knows the patient's model by: the patient name without its
    // first two characters, "-", and the model name up to its last "-" (empty when it has no
    // "-" after its first character). "1 Alex" with "Male03-B" gives "Alex-Male03".
    static std::string PatientNameWithModelType(std::string_view patientName, std::string_view modelName);

private:
    void SetVitals(const VitalsState& _vitalSigns);
    // Removes the buttons and the map; "Not Admitted".
    void Clear();
    // Plain text: the name as sent, never read as formatting.
    void SetNameField(const std::string& text);
    void SetToggleLight(bool open);

    std::vector<platform::Handle<platform::Node>> _allPatients;
    std::map<std::string, std::string> _patientNamesWithModelNames;
    platform::Handle<platform::Component> m_ventComponent;
    IPatientVentilator* m_vent = nullptr;
    std::vector<std::string> m_names;
    bool m_admitted = false; // a patient was made active since the last "Not Admitted"
};
