#include "net/PatientManager.h"

#include "ecg/EKGDisplay.h"
#include "ecg/EKGManager.h"
#include "ekgcore/WaveProperty.h"
#include "monitor/MonitorControl.h"
#include "monitor/PanelHandler.h"
#include "net/NetworkHandler.h"
#include "net/Records.h"
#include "platform/Button.h"
#include "platform/FadeGroup.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "platform/Layout.h"
#include "platform/Log.h"
#include "platform/Node.h"
#include "platform/Operations.h"
#include "platform/Scene.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

namespace {

platform::Handle<PatientManager>& Registered() {
    static platform::Handle<PatientManager> s_ins;
    return s_ins;
}

// Toward zero, as the controller's values are meant; out-of-range values end at the limits.
std::int32_t Truncate(float value) {
    constexpr float lo = static_cast<float>(std::numeric_limits<std::int32_t>::min());
    constexpr float hi = 2147483520.0f; // the largest float below 2^31
    if (value <= lo) return std::numeric_limits<std::int32_t>::min();
    if (value >= hi) return static_cast<std::int32_t>(hi);
    return static_cast<std::int32_t>(value);
}

// The same rhythm, whatever rate it is at (the monitor writes the rate into the current one).
bool SameRhythm(const EKG::EKGDefinition* a, const EKG::EKGDefinition* b) {
    if (a == b) return true;
    if (!a || !b || a->Name != b->Name || a->Props.has_value() != b->Props.has_value()) return false;
    if (!a->Props) return true;
    auto withoutRate = [](const std::vector<EKG::EKGPropertyDefinition>& props) {
        std::vector<EKG::EKGPropertyDefinition> out;
        for (const auto& p : props)
            if (p.Name != EKGCore::WaveProperty::Heart_Rate().UName) out.push_back(p);
        return out;
    };
    return withoutRate(*a->Props) == withoutRate(*b->Props);
}

} // namespace

PatientManager::PatientManager() {
    Registered() = this;
    RegisterOperation(platform::ops::kTogglePatientPanel, [this] { TogglePatientPanel(); });
}

PatientManager::~PatientManager() {
    if (Registered().get() == this) Registered() = nullptr;
}

PatientManager* PatientManager::ins() {
    return Registered().get();
}

void PatientManager::OnStart() {
    SetToggleLight(false);
}

std::string PatientManager::PatientButtonName(std::string_view patientName) {
    return "Patient " + std::string(patientName);
}

std::string PatientManager::PatientNameWithModelType(std::string_view patientName, std::string_view modelName) {
    const auto dash = modelName.rfind('-');
    const std::string_view model = dash != std::string_view::npos && dash > 0 ? modelName.substr(0, dash) : "";
    // Two characters, not two bytes: a name starting with a non-ASCII letter stays valid UTF-8.
    std::size_t at = 0;
    for (int skipped = 0; skipped < 2 && at < patientName.size(); ++skipped) {
        ++at;
        while (at < patientName.size() && (static_cast<unsigned char>(patientName[at]) & 0xC0) == 0x80) ++at;
    }
    const std::string_view name = patientName.substr(at);
    return std::string(name) + "-" + std::string(model);
}

// ---------------------------------------------------------------- patients

bool PatientManager::InitializePatientPanel(const std::vector<std::string>& patients,
                                            const std::map<std::string, std::string>& _patientNameWithModelType) {
    std::set<std::string_view> seen;
    for (const auto& name : patients) {
        if (name.empty()) {
            platform::Log::Error("Refused a patient list with an empty patient name.");
            return false;
        }
        if (!seen.insert(name).second) {
            platform::Log::Error("Refused a patient list that names a patient twice: {}", name);
            return false;
        }
    }

    Clear();
    if (auto* handler = NetworkHandler::ins()) handler->CreatePatientTreatmentsDictionary(patients);
    _patientNamesWithModelNames = _patientNameWithModelType;
    m_names = patients;

    if (auto& log = scene().eventLog(); log.enabled()) log.Write("patients", {{"names", patients}});

    for (const auto& name : patients) {
        if (!patientSelectBtnTemplate) {
            platform::Log::Error("The patient panel has no button template; no button for the patient: {}", name);
            continue;
        }
        platform::Node& button = patientSelectBtnTemplate.Instantiate(scene(), contentContainer.get());
        button.name(PatientButtonName(name));
        if (auto* label = button.GetComponentInChildren<platform::Label>(true)) {
            label->richText(false); // the name as sent, never read as formatting
            label->text(name);
            if (auto* press = button.GetComponentInChildren<platform::Button>(true)) {
                platform::Handle<platform::Label> text = label;
                Subscribe(press->OnClick, [this, text] {
                    if (text) ChangeActivePatient(*text);
                });
            }
        }
        button.rect().scale = {1, 1};
        button.Show();
        _allPatients.emplace_back(&button);
    }
    // Placed now, not at the next frame: a closed panel lays nothing out, and the buttons
    // must be where a tap finds them as soon as it opens.
    if (auto* container = contentContainer.get())
        if (auto* layout = container->GetComponent<platform::VerticalLayout>()) layout->Arrange();

    const std::string remembered = std::exchange(rememberedPatient, std::string());
    const bool listed =
        !remembered.empty() && std::find(patients.begin(), patients.end(), remembered) != patients.end();
    if (listed && patients.size() >= 2) {
        if (auto* press = PatientButton(remembered))
            press->OnClick.Raise();
        else
            ChangeActivePatient(remembered);
    } else if (patients.size() >= 2) {
        OpenPatientSelectPanel();
    } else if (patients.size() == 1) {
        // As a press of the only button (the closed panel's buttons cannot be tapped).
        if (auto* press = PatientButton(patients.front()))
            press->OnClick.Raise();
        else
            ChangeActivePatient(patients.front());
    }
    return true;
}

void PatientManager::Clear() {
    for (auto& handle : _allPatients) {
        if (auto* node = handle.get()) {
            // Removed at the end of the frame: until then it is neither shown nor found by
            // its name, so that a new list's button of the same name is the one pressed.
            node->Hide();
            node->name("");
            node->Destroy();
        }
    }
    _allPatients.clear();
    _patientNamesWithModelNames.clear();
    m_names.clear();
    SetAsNotAdmitted();
}

void PatientManager::ClearListOfPatients() {
    const bool had = !_allPatients.empty();
    Clear();
    if (auto& log = scene().eventLog(); had && log.enabled())
        log.Write("patients", {{"names", nlohmann::json::array()}});
}

void PatientManager::SetAsNotAdmitted() {
    m_admitted = false;
    SetNameField(NOT_ADMITTED);
}

std::string PatientManager::GetActivePatientName() const {
    if (auto* field = patientNameText.get()) return field->text();
    return {};
}

void PatientManager::ChangeActivePatient(const platform::Label& newPatientNameText) {
    ChangeActivePatient(newPatientNameText.text());
}

void PatientManager::ChangeActivePatient(const std::string& patientName) {
    const std::string name = patientName; // the argument may be the field itself
    m_admitted = true;
    SetNameField(name);
    ClosePatientSelectPanel();
    if (auto& log = scene().eventLog(); log.enabled()) log.Write("patient", {{"name", name}});
    if (auto* handler = NetworkHandler::ins()) handler->ToggleTreatmentsForActivePatient(name);

    // The link (CustomNetworkManager) asks the controller app for the patient's treatments
    // on this device's own link object; without a link there is nobody to ask.
    auto model = _patientNamesWithModelNames.find(name);
    if (model == _patientNamesWithModelNames.end()) {
        platform::Log::Warning("No model name for the patient, so no treatments are asked for: {}", name);
        return;
    }
    const std::string withModel = PatientNameWithModelType(name, model->second);
    OnTreatmentsWanted.Raise(name, withModel);
}

platform::Button* PatientManager::PatientButton(std::string_view patientName) const {
    const std::string wanted = PatientButtonName(patientName);
    for (const auto& handle : _allPatients)
        if (auto* node = handle.get(); node && node->name() == wanted)
            return node->GetComponentInChildren<platform::Button>(true);
    return nullptr;
}

void PatientManager::SetNameField(const std::string& text) {
    if (auto* field = patientNameText.get()) {
        field->richText(false);
        if (field->text() != text) field->text(text);
    }
}

// ---------------------------------------------------------------- the panel

void PatientManager::SetToggleLight(bool open) {
    if (auto* light = toggleLight.get()) light->color(open ? openColor : closedColor);
}

bool PatientManager::isPanelOpen() const {
    auto* panel = patientPanel.get();
    if (!panel || !panel->shown()) return false;
    auto* fader = panel->GetComponent<PanelHandler>();
    return !(fader && fader->fadingOut);
}

void PatientManager::OpenPatientSelectPanel() {
    SetToggleLight(true);
    auto* panel = patientPanel.get();
    if (!panel) return;
    panel->rect().scale = {PANEL_OPEN_SCALE, PANEL_OPEN_SCALE};
    if (auto* group = panel->GetComponent<platform::FadeGroup>()) group->alpha(0);
    panel->Show();
    panel->SetAsLastSibling();
    panel->Request(platform::ops::kFadeInPanel);
}

void PatientManager::ClosePatientSelectPanel() {
    SetToggleLight(false);
    if (auto* panel = patientPanel.get()) panel->Request(platform::ops::kFadeOutPanel);
}

void PatientManager::TogglePatientPanel() {
    if (isPanelOpen())
        ClosePatientSelectPanel();
    else
        OpenPatientSelectPanel();
}

// ---------------------------------------------------------------- clinical states

bool PatientManager::UpdatePatientState(const std::string& patientName, const ClinicalState& _clinicalState) {
    auto* field = patientNameText.get();
    // Without a patient the field reads "Not Admitted", which is nobody's state.
    if (!field || !m_admitted || field->text() != patientName) return false;
    SetVitals(_clinicalState._vitalSigns);
    // After the vital signs: the dead flag they consulted is the previous state's.
    if (auto* handler = NetworkHandler::ins()) handler->SetModelType(_clinicalState.animationName);
    return true;
}

void PatientManager::SetVitals(const VitalsState& v) {
    auto* handler = NetworkHandler::ins();
    if (!handler || !handler->ecgActive) return;

    for (float value : {v.HR, v.RR, v.ETCo2, v.SaO2, v.dBP, v.sBP, v.temp, v.MAP, v.PPLAT}) {
        if (!std::isfinite(value)) {
            platform::Log::Error("Refused the vital signs of the patient {}: a value is not a number.",
                                 GetActivePatientName());
            return;
        }
    }

    const auto before = EKGManager::authoredDefinition();
    EKGManager::ekgDefinition(v.ekgDefinition);
    // The 12-lead view shows the print-out the controller app chose for this state.
    if (auto* twelveLead = EKGDisplay::ins()) twelveLead->SetEKGPrintOutName(v.ecgPrintOut);

    MonitorControl* monitor = MonitorControl::ins();
    if (monitor && handler->isDead) monitor->SetParameters(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);

    if (auto* ventilator = vent(); ventilator && ventilator->VentilatorOn()) {
        ventilator->SetMAP(Truncate(v.MAP));
        ventilator->SetPPLAT(Truncate(v.PPLAT));
        ventilator->TriggerAlarm(v.ventAlarm);
        platform::Log::Info("Need to call set pressure wave for: {}", v.lungPressureWaveform);
    }

    if (!monitor) return;
    const bool rateChanges = EKGManager::heartRate() != v.HR;
    monitor->SetParameters(v.HR, v.cardiacWaveId, v.spo2Amp, v.SaO2, v.RR, v.temp, Truncate(v.dBP), Truncate(v.sBP),
                           Truncate(v.ETCo2), v.respWaveId);
    // A new rhythm at an unchanged rate raises no change by itself; the live ECG must still
    // draw it, at the state's rate.
    if (!rateChanges && !SameRhythm(before.get(), v.ekgDefinition.get()))
        EKGManager::UpdateRhythms(EKGCore::WaveProperty::Heart_Rate(), static_cast<double>(v.HR));
}
