// The patient manager and the treatment switches on a real scene: the selection panel with
// its fading, buttons made from a template and pressed, the monitor control, the current
// rhythm and the event log.

#include "ecg/EKGManager.h"
#include "ekgcore/Rhythms.h"
#include "ekgcore/WaveProperty.h"
#include "monitor/MonitorControl.h"
#include "monitor/PanelHandler.h"
#include "monitor/TriggeredWaveformDisplay.h"
#include "net/NetworkHandler.h"
#include "net/PatientManager.h"
#include "net/Records.h"
#include "platform/Button.h"
#include "platform/FadeGroup.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "platform/Layout.h"
#include "platform/Scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using nlohmann::json;
constexpr double kFrame = 0.02;

// The ventilator as a clinical state sees it.
struct TestVentilator : platform::Component, IPatientVentilator {
    bool on = false;
    std::vector<std::int32_t> maps, pplats;
    std::vector<std::string> alarms;
    bool VentilatorOn() const override { return on; }
    void SetMAP(std::int32_t v) override { maps.push_back(v); }
    void SetPPLAT(std::int32_t v) override { pplats.push_back(v); }
    void TriggerAlarm(std::string_view d) override { alarms.emplace_back(d); }
};

std::shared_ptr<EKG::EKGDefinition> Rhythm(const std::string& name, double rate, double extra = 0) {
    auto d = std::make_shared<EKG::EKGDefinition>();
    d->Name = name;
    d->Props = std::vector<EKG::EKGPropertyDefinition>{{"Rate", rate}, {"PR", 160 + extra}};
    return d;
}

ClinicalState State(const std::string& animation, float hr, std::shared_ptr<EKG::EKGDefinition> rhythm = nullptr) {
    ClinicalState s;
    s.animationName = animation;
    VitalsState& v = s._vitalSigns;
    v.HR = hr;
    v.cardiacWaveId = 0;
    v.respWaveId = 15;
    v.spo2Amp = 90;
    v.SaO2 = 96.6f;
    v.RR = 14;
    v.temp = 98.6f;
    v.dBP = 79.9f;
    v.sBP = 121.7f;
    v.ETCo2 = 38.9f;
    v.MAP = 12.8f;
    v.PPLAT = -3.7f;
    v.ventAlarm = "High Pressure";
    v.lungPressureWaveform = "Normal";
    v.ekgDefinition = rhythm ? rhythm : Rhythm("Normal Sinus", hr);
    return s;
}

// A device screen with the parts the patients touch, composed as the app does.
class Patients : public ::testing::Test {
protected:
    Patients() {
        EKGManager::ResetState();
        scene.Build([&] {
            platform::Node& root = scene.CreateNode("Root");
            root.rect().SetBottomLeft(0, 0, 1280, 800);
            root.CreateChild("EKGManager").AddComponent<EKGManager>();
            monitor = &root.CreateChild("MonitorControl").AddComponent<MonitorControl>();
            platform::Node& plethNode = root.CreateChild("Pleth");
            plethNode.rect().SetBottomLeft(0, 0, 1000, 200);
            pleth = &plethNode.AddComponent<TriggeredWaveformDisplay>(WaveformId::PLETH);
            monitor->PlethRef = pleth;
            handler = &root.CreateChild("NetworkHandler").AddComponent<NetworkHandler>();
            ecgErr = &root.CreateChild("EcgErrPanel");
            ecgErr->AddComponent<platform::FadeGroup>();
            ecgErr->AddComponent<PanelHandler>();
            ecgErr->Hide();
            handler->ecgErrPanel = ecgErr;
            handler->modelType = &root.CreateChild("ModelType").AddComponent<platform::Label>();
            handler->functionRoots = {&monitor->node()};

            panel = &root.CreateChild("PatientPanel");
            panel->rect().SetBottomLeft(10, 200, 400, 500);
            panel->AddComponent<platform::FadeGroup>();
            panel->AddComponent<PanelHandler>();
            platform::Node& content = panel->CreateChild("Content");
            content.rect().SetBottomLeft(0, 0, 400, 500);
            content.AddComponent<platform::VerticalLayout>();
            panel->Hide();

            pm = &root.CreateChild("Patients").AddComponent<PatientManager>();
            pm->patientPanel = panel;
            pm->contentContainer = &content;
            pm->toggleLight = &root.CreateChild("Light").AddComponent<platform::ImageView>();
            pm->patientNameText = &root.CreateChild("Name").AddComponent<platform::Label>();
            pm->patientNameText->text(PatientManager::NOT_ADMITTED);
            pm->patientSelectBtnTemplate =
                platform::Template{"Row", [](platform::Node& row) {
                                       row.rect().SetBottomLeft(0, 0, 400, 50);
                                       row.AddComponent<platform::ImageView>();
                                       row.AddComponent<platform::Button>();
                                       row.CreateChild("Text").AddComponent<platform::Label>();
                                   }};
            vent = &root.CreateChild("Vent").AddComponent<TestVentilator>();
            pm->vent(vent);
        });
        scene.eventLog().Capture(true);
        pm->Subscribe(pm->OnTreatmentsWanted,
                      [this](const std::string& p, const std::string& m) { requests.emplace_back(p, m); });
        Frames(1);
    }
    ~Patients() override {
        scene.Clear();
        EKGManager::ResetState();
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) scene.Step(kFrame);
    }
    std::string Active() const { return pm->GetActivePatientName(); }
    std::vector<json> Events(const std::string& type) {
        std::vector<json> out;
        for (const json& e : scene.eventLog().captured())
            if (e["type"] == type) out.push_back(e);
        return out;
    }
    // Two patients, the trainee picks the first, and the controller app has given it the ECG.
    void AdmitWithEcg() {
        ASSERT_TRUE(
            pm->InitializePatientPanel({"1 Alex", "2 Sam"}, {{"1 Alex", "Male03-B"}, {"2 Sam", "Female01-TAH"}}));
        Frames(1);
        pm->PatientButton("1 Alex")->Click();
        handler->AddTreatmentToDictionary("1 Alex", "ECG Leads");
        ASSERT_TRUE(handler->ecgActive);
        Frames(1);
    }

    platform::Scene scene;
    MonitorControl* monitor = nullptr;
    TriggeredWaveformDisplay* pleth = nullptr;
    NetworkHandler* handler = nullptr;
    PatientManager* pm = nullptr;
    TestVentilator* vent = nullptr;
    platform::Node* panel = nullptr;
    platform::Node* ecgErr = nullptr;
    std::vector<std::pair<std::string, std::string>> requests;
};

TEST(PatientNameWithModelType, ShortensTheNameAndDropsTheBodyType) {
    const struct {
        const char *patient, *model, *expected;
    } cases[] = {
        {"1 Alex", "Male03-B", "Alex-Male03"},
        {"2 Sam", "Male-03-B", "Sam-Male-03"}, // the last "-" only
        {"1 Alex", "Male03", "Alex-"},
        {"1 Alex", "-B", "Alex-"}, // no model part
        {"1 Alex", "", "Alex-"},
        {"A", "Male03-TAH", "-Male03"}, // too short a name
        {"12", "Male03-B", "-Male03"},
        {"\u00C4 Zo\u00EB", "F-B", "Zo\u00EB-F"}, // characters, not bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ(PatientManager::PatientNameWithModelType(c.patient, c.model), c.expected)
            << c.patient << " / " << c.model;
}

// Two or more: the panel opens, the trainee's press makes that patient active, the panel
// closes and the treatments are asked for.
TEST_F(Patients, TheTraineePicksFromAListOfTwoOrMore) {
    ASSERT_TRUE(pm->InitializePatientPanel({"1 Alex", "2 Sam", "3 <b>Kim</b>"},
                                           {{"1 Alex", "Male03-B"}, {"2 Sam", "Female01-TAH"}}));
    EXPECT_TRUE(pm->isPanelOpen());
    EXPECT_EQ(Active(), PatientManager::NOT_ADMITTED);
    ASSERT_EQ(pm->allPatients().size(), 3u);
    std::vector<std::string> shown;
    for (auto& row : pm->allPatients()) shown.push_back(row->GetComponentInChildren<platform::Label>(true)->text());
    EXPECT_EQ(shown, (std::vector<std::string>{"1 Alex", "2 Sam", "3 <b>Kim</b>"}));
    EXPECT_FALSE(pm->allPatients()[2]->GetComponentInChildren<platform::Label>(true)->richText())
        << "a name is shown as sent, never as formatting";
    EXPECT_EQ(pm->toggleLight->color().g, pm->openColor.g);
    EXPECT_TRUE(requests.empty());
    Frames(20);
    EXPECT_EQ(panel->rect().scale.x, 1);

    // The buttons are pressed by their node names.
    auto* sam = scene.FindByName("Patient 2 Sam");
    ASSERT_NE(sam, nullptr);
    sam->GetComponent<platform::Button>()->Click();
    EXPECT_EQ(Active(), "2 Sam");
    EXPECT_FALSE(pm->isPanelOpen());
    EXPECT_EQ(requests, (std::vector<std::pair<std::string, std::string>>{{"2 Sam", "Sam-Female01"}}));
    Frames(20);
    EXPECT_FALSE(panel->shown());
    EXPECT_EQ(pm->toggleLight->color().g, pm->closedColor.g);

    // A patient the name-to-model map lacks is made active but nothing is asked for.
    pm->TogglePatientPanel();
    EXPECT_TRUE(pm->isPanelOpen());
    scene.FindByName("Patient 3 <b>Kim</b>")->GetComponent<platform::Button>()->Click();
    EXPECT_EQ(Active(), "3 <b>Kim</b>");
    EXPECT_EQ(requests.size(), 1u);

    const auto lists = Events("patients");
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0]["names"], json({"1 Alex", "2 Sam", "3 <b>Kim</b>"}));
    const auto chosen = Events("patient");
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0]["name"], "2 Sam");
}

// After the screen is built again the trainee's patient is chosen again from the list the
// link brings back, as a tap would (treatments asked for), once; a list without it opens the
// panel as usual.
TEST_F(Patients, TheRememberedPatientIsChosenAgainFromTheNextList) {
    pm->rememberedPatient = "2 Sam";
    ASSERT_TRUE(pm->InitializePatientPanel({"1 Alex", "2 Sam"}, {{"1 Alex", "Male03-B"}, {"2 Sam", "Female01-TAH"}}));
    EXPECT_EQ(Active(), "2 Sam");
    EXPECT_FALSE(pm->isPanelOpen());
    EXPECT_EQ(requests, (std::vector<std::pair<std::string, std::string>>{{"2 Sam", "Sam-Female01"}}));
    EXPECT_TRUE(pm->rememberedPatient.empty()) << "used once";

    // Used up: the next list of two asks the trainee again.
    ASSERT_TRUE(pm->InitializePatientPanel({"1 Alex", "2 Sam"}, {}));
    EXPECT_TRUE(pm->isPanelOpen());
    EXPECT_EQ(Active(), PatientManager::NOT_ADMITTED);

    // A patient the new list lacks is not made up.
    pm->rememberedPatient = "9 Gone";
    ASSERT_TRUE(pm->InitializePatientPanel({"1 Alex", "2 Sam"}, {}));
    EXPECT_TRUE(pm->isPanelOpen());
    EXPECT_EQ(Active(), PatientManager::NOT_ADMITTED);
}

// One patient is made active at once, without the panel; none leaves the device without one.
TEST_F(Patients, OnePatientIsActiveAtOnceNoneLeavesNotAdmitted) {
    ASSERT_TRUE(pm->InitializePatientPanel({"1 Alex"}, {{"1 Alex", "Male03-B"}}));
    EXPECT_EQ(Active(), "1 Alex");
    EXPECT_FALSE(panel->shown());
    EXPECT_EQ(requests, (std::vector<std::pair<std::string, std::string>>{{"1 Alex", "Alex-Male03"}}));

    ASSERT_TRUE(pm->InitializePatientPanel({}, {}));
    EXPECT_EQ(Active(), PatientManager::NOT_ADMITTED);
    EXPECT_FALSE(panel->shown());
    EXPECT_EQ(requests.size(), 1u);
    Frames(1);
    EXPECT_EQ(scene.FindByName("Patient 1 Alex", true), nullptr);
}

// A list that names a patient twice (or an empty name) is refused: list, map, buttons, the
// active patient and the treatments stay as they were.
TEST_F(Patients, ARefusedListChangesNothing) {
    AdmitWithEcg();
    const auto rows = pm->allPatients();
    for (const auto& bad : {std::vector<std::string>{"3 Kim", "3 Kim"}, std::vector<std::string>{"3 Kim", ""}}) {
        EXPECT_FALSE(pm->InitializePatientPanel(bad, {{"3 Kim", "Male01-B"}}));
        EXPECT_EQ(Active(), "1 Alex");
        EXPECT_EQ(pm->allPatients(), rows);
        EXPECT_EQ(pm->patientNamesWithModelNames().size(), 2u);
        EXPECT_TRUE(handler->activePatientTreatments().contains("1 Alex"));
        EXPECT_TRUE(handler->ecgActive);
    }
    EXPECT_EQ(Events("patients").size(), 1u);
}

// A new list replaces the old one at once: the button found by a name is the new list's.
TEST_F(Patients, ANewListReplacesTheButtonsAtOnce) {
    ASSERT_TRUE(pm->InitializePatientPanel({"1 Alex", "2 Sam"}, {}));
    ASSERT_TRUE(pm->InitializePatientPanel({"2 Sam", "3 Kim"}, {}));
    auto* sam = scene.FindByName("Patient 2 Sam", true);
    ASSERT_NE(sam, nullptr);
    EXPECT_EQ(sam, &pm->PatientButton("2 Sam")->node());
    EXPECT_EQ(pm->PatientButton("1 Alex"), nullptr);
    Frames(1);
    EXPECT_EQ(scene.FindByName("Patient 1 Alex", true), nullptr);
    EXPECT_EQ(pm->allPatients().size(), 2u);

    pm->ClearListOfPatients();
    EXPECT_EQ(Active(), PatientManager::NOT_ADMITTED);
    EXPECT_TRUE(pm->allPatients().empty());
    EXPECT_EQ(Events("patients").back()["names"], json::array());
}

// Only the active patient's state is applied: its vital signs (pressures and CO2 toward
// zero), its rhythm shared as sent, the ventilator's readouts and alarm while it is on; then
// the body label and the dead flag.
TEST_F(Patients, OnlyTheActivePatientsStateIsApplied) {
    AdmitWithEcg();
    const VitalSigns before = monitor->vitals();
    const auto rhythmBefore = EKGManager::ekgDefinition();
    vent->on = true;

    EXPECT_FALSE(pm->UpdatePatientState("2 Sam", State("Bby_Dead", 140)));
    EXPECT_FALSE(pm->UpdatePatientState("1 alex", State("Bby_Dead", 140))) << "names match exactly";
    pm->SetAsNotAdmitted();
    EXPECT_FALSE(pm->UpdatePatientState(PatientManager::NOT_ADMITTED, State("Bby_Dead", 140))) << "nobody's state";
    pm->ChangeActivePatient("1 Alex");
    EXPECT_EQ(monitor->vitals(), before);
    EXPECT_EQ(EKGManager::ekgDefinition(), rhythmBefore);
    EXPECT_TRUE(vent->maps.empty());
    EXPECT_FALSE(handler->isDead);

    const ClinicalState s = State("Bby_Seizure", 130);
    EXPECT_TRUE(pm->UpdatePatientState("1 Alex", s));
    const VitalSigns expected{130, 0, 90, 96.6f, 14, 98.6f, 79, 121, 38, 15};
    EXPECT_EQ(monitor->vitals(), expected);
    EXPECT_EQ(EKGManager::ekgDefinition(), s._vitalSigns.ekgDefinition);
    EXPECT_EQ(EKGManager::heartRate(), 130);
    EXPECT_EQ(vent->maps, std::vector<std::int32_t>{12});
    EXPECT_EQ(vent->pplats, std::vector<std::int32_t>{-3});
    EXPECT_EQ(vent->alarms, std::vector<std::string>{"High Pressure"});
    EXPECT_EQ(handler->modelType->text(), "Baby");
    EXPECT_FALSE(handler->isDead);

    // Switched off, the ventilator is left alone.
    vent->on = false;
    EXPECT_TRUE(pm->UpdatePatientState("1 Alex", State("Seizure", 90)));
    EXPECT_EQ(vent->maps.size(), 1u);
    EXPECT_EQ(monitor->vitals().heartBPM, 90);
    EXPECT_EQ(handler->modelType->text(), "Adult");
}

// Without the ECG for the active patient a state changes neither the monitor nor the
// ventilator, but the body label and the dead flag still follow it.
TEST_F(Patients, WithoutTheEcgOnlyTheLabelAndTheDeadFlagFollow) {
    AdmitWithEcg();
    vent->on = true;
    handler->RemoveTreatmentFromDictionary("1 Alex", "ECG Leads");
    ASSERT_FALSE(handler->ecgActive);
    EXPECT_TRUE(ecgErr->shown()) << "the monitor is covered";
    const VitalSigns blank = monitor->vitals();
    EXPECT_EQ(blank, (VitalSigns{0, 0, 0, 0, 0, 0, 0, 0, 0, 3}));

    EXPECT_TRUE(pm->UpdatePatientState("1 Alex", State("Bby_Death", 120)));
    EXPECT_EQ(monitor->vitals(), blank);
    EXPECT_TRUE(vent->maps.empty());
    EXPECT_EQ(handler->modelType->text(), "Baby");
    EXPECT_TRUE(handler->isDead);
}

// The dead flag is the one the previous state left: the state after a dead one applies the
// all-zero set-point first, then its own values.
TEST_F(Patients, AfterADeadStateTheNextOneStartsFromZero) {
    AdmitWithEcg();
    pm->UpdatePatientState("1 Alex", State("T-Dead_1", 0));
    EXPECT_TRUE(handler->isDead);
    scene.eventLog().ClearCaptured();
    pm->UpdatePatientState("1 Alex", State("ROSC", 70));
    EXPECT_FALSE(handler->isDead);
    const auto sets = Events("vitals");
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0]["hr"], 0);
    EXPECT_EQ(sets[0]["sbp"], 0);
    EXPECT_EQ(sets[1]["hr"], 70);
    EXPECT_EQ(sets[1]["sbp"], 121);
}

// A new rhythm reaches the live ECG even when the rate stays; the same rhythm again does not
// make it start over.
TEST_F(Patients, ANewRhythmAtTheSameRateIsAnnounced) {
    AdmitWithEcg();
    int changes = 0;
    pm->Subscribe(EKGManager::OnDefinitionChanged(), [&](EKGManager*) { ++changes; });
    pm->UpdatePatientState("1 Alex", State("Idle", 80, Rhythm("Normal Sinus", 75)));
    EXPECT_EQ(changes, 1) << "the rate changed";
    pm->UpdatePatientState("1 Alex", State("Idle", 80, Rhythm("Normal Sinus", 80)));
    EXPECT_EQ(changes, 1) << "the same rhythm at the same rate";
    pm->UpdatePatientState("1 Alex", State("Idle", 80, Rhythm("Atrial Flutter", 60, 40)));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(EKGManager::ekgDefinition()->Name, "Atrial Flutter");
    EXPECT_EQ(EKGManager::waveDefinition().Name, "Atrial Flutter");
    EXPECT_EQ((*EKGManager::ekgDefinition()->Props)[0].Value, 80) << "drawn at the state's rate";
}

// A pulseless rhythm from the controller flattens the pulse wave with the state that brings
// it, whatever amplitude the state sets; the next perfusing rhythm restores it.
TEST_F(Patients, APulselessRhythmFlattensThePulseWaveAtOnce) {
    AdmitWithEcg();
    auto catalogue = [](const char* name) {
        return std::make_shared<EKG::EKGDefinition>(EKGCore::Rhythms::Waves().at(name));
    };
    pm->UpdatePatientState("1 Alex", State("Idle", 80, catalogue("Normal Sinus")));
    EXPECT_FLOAT_EQ(pleth->heightScale, 90);
    for (float hr : {80.0f, 60.0f}) { // at the same rate (no rate change) and at a new one
        pm->UpdatePatientState("1 Alex", State("PEA", hr, catalogue("Pulseless Electrical Activity")));
        EXPECT_FLOAT_EQ(pleth->heightScale, 0) << hr;
        EXPECT_EQ(EKGManager::waveDefinition().Name, "Pulseless Electrical Activity");
        pm->UpdatePatientState("1 Alex", State("Idle", 80, catalogue("Normal Sinus")));
        EXPECT_FLOAT_EQ(pleth->heightScale, 90) << hr;
    }
}

// A state with a value that is not a number is refused whole.
TEST_F(Patients, AStateWithANonNumberIsRefused) {
    AdmitWithEcg();
    vent->on = true;
    pm->UpdatePatientState("1 Alex", State("Idle", 80));
    const VitalSigns before = monitor->vitals();
    const auto rhythm = EKGManager::ekgDefinition();
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        ClinicalState s = State("Idle", 90);
        s._vitalSigns.sBP = bad;
        pm->UpdatePatientState("1 Alex", s);
        EXPECT_EQ(monitor->vitals(), before);
        EXPECT_EQ(EKGManager::ekgDefinition(), rhythm);
        EXPECT_EQ(vent->maps.size(), 1u);
    }
    // Finite but far out of range: held at the limits, not undefined.
    ClinicalState huge = State("Idle", 90);
    huge._vitalSigns.MAP = 1e30f;
    huge._vitalSigns.PPLAT = -1e30f;
    pm->UpdatePatientState("1 Alex", huge);
    EXPECT_EQ(vent->maps.back(), 2147483520);
    EXPECT_EQ(vent->pplats.back(), std::numeric_limits<std::int32_t>::min());
}

// The switches follow the active patient's treatments only; matches are case-sensitive parts.
TEST_F(Patients, TreatmentSwitchesFollowTheActivePatient) {
    AdmitWithEcg();
    handler->AddTreatmentToDictionary("2 Sam", "Pads");
    EXPECT_FALSE(handler->aedActive) << "another patient's treatment";
    handler->AddTreatmentToDictionary("1 Alex", "Defib Pads");
    EXPECT_TRUE(handler->aedActive);
    handler->AddTreatmentToDictionary("1 Alex", "ECG Leads");
    handler->RemoveTreatmentFromDictionary("1 Alex", "ECG Leads");
    EXPECT_TRUE(handler->ecgActive) << "one of two ECG entries is left";
    handler->RemoveTreatmentFromDictionary("1 Alex", "ECG Leads");
    EXPECT_FALSE(handler->ecgActive);
    handler->AddTreatmentToDictionary("1 Alex", "ecg leads");
    EXPECT_FALSE(handler->ecgActive);

    // Removing for a patient without a list gives it one and changes no switch.
    handler->RemoveTreatmentFromDictionary("4 Lee", "Defib Pads");
    EXPECT_TRUE(handler->activePatientTreatments().at("4 Lee").empty());
    EXPECT_TRUE(handler->aedActive);

    // Choosing the other patient applies that patient's treatments.
    pm->ChangeActivePatient("2 Sam");
    EXPECT_TRUE(handler->aedActive);
    EXPECT_FALSE(handler->ecgActive);
    handler->AddTreatmentToDictionary("2 Sam", "ECG");
    EXPECT_TRUE(handler->ecgActive);
    Frames(30);
    EXPECT_FALSE(ecgErr->shown());
}

TEST(SetModelType, BodyLabelAndDeadFlagFromTheAnimationName) {
    platform::Scene scene;
    NetworkHandler* handler = nullptr;
    scene.Build([&] {
        auto& n = scene.CreateNode("Handler");
        handler = &n.AddComponent<NetworkHandler>();
        handler->modelType = &n.AddComponent<platform::Label>();
    });
    const struct {
        const char* animation;
        const char* label;
        bool dead;
    } cases[] = {{"Idle", "Adult", false}, {"Bby_Idle", "Baby", false},  {"Bby_Dead", "Baby", true},
                 {"Death", "Adult", true}, {"bby_dead", "Adult", false}, {"", "Adult", false}};
    for (const auto& c : cases) {
        handler->SetModelType(c.animation);
        EXPECT_EQ(handler->modelType->text(), c.label) << c.animation;
        EXPECT_EQ(handler->isDead, c.dead) << c.animation;
    }
}

} // namespace
