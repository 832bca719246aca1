// The ventilator on a device linked to a controller app over real sockets on loopback: with
// one or more link objects on the device, each settings change reaches the controller app
// once, as the seven-field line, and a dropped edit or a redraw of the defaults sends nothing.

#include "LinkTestSupport.h"

#include "net/Records.h"
#include "vent/VentPanel.h"
#include "vent/Ventilator.h"

#include "platform/Operations.h"

#include <gtest/gtest.h>

#include <memory>

using namespace linktest;

namespace {

class VentilatorLink : public ::testing::TestWithParam<int> {
protected:
    VentilatorLink()
        : settings(Loopback(FreeUdpPort(), FreeUdpPort())), controller(settings),
          device(settings, HostAddress{"127.0.0.1", settings.port}, "vent-device") {
        device.scene.Build([&] { vent = &device.scene.CreateNode("Ventilator").AddComponent<Ventilator>(); });
    }
    ~VentilatorLink() override {
        for (auto& other : others) other->Stop();
    }

    void Connect(int links) {
        ASSERT_TRUE(PumpUntil({&device}, {&controller}, [&] {
            return device.Own() && controller.Named("NetworkController.CmdGetCharactersToLoad").size() == 1;
        }));
        for (int i = 1; i < links; ++i) {
            others.push_back(std::make_unique<NetworkManager>(otherClock, settings));
            NetCatalogue::RegisterCatalogue(*others.back());
            ASSERT_TRUE(others.back()->StartClient("127.0.0.1", settings.port));
        }
        ASSERT_TRUE(
            Pump([&] { return NetworkController::All(device.scene).size() == static_cast<std::size_t>(links); }));
        controller.commands.clear();
    }
    bool Pump(const std::function<bool()>& done, int ms = 4000) {
        return PumpUntil({&device}, {&controller}, done, ms, [&] {
            for (auto& other : others) other->Service(0);
        });
    }
    std::vector<std::string> ReportsAtController() const {
        std::vector<std::string> out;
        for (const auto& c : controller.Named("NetworkController.CmdSendVentParameters")) {
            EXPECT_EQ(c.args.size(), 1u);
            out.push_back(std::get<std::string>(c.args.at(0)));
        }
        return out;
    }

    NetSettings settings;
    Controller controller;
    Device device;
    platform::Clock otherClock;
    std::vector<std::unique_ptr<NetworkManager>> others;
    Ventilator* vent = nullptr;
};

TEST_P(VentilatorLink, EachChangeReportsTheSettingsOnce) {
    Connect(GetParam());
    ASSERT_TRUE(vent->UpdateParam("PIP", "28"));
    ASSERT_TRUE(vent->UpdateParam("PPV", "PS"));        // not in the line, still reported
    ASSERT_TRUE(vent->UpdateParam("IERatio", "1.5"));   // the same
    ASSERT_TRUE(vent->UpdateParam("NoSuchThing", "1")); // logged, still reported
    ASSERT_FALSE(vent->UpdateParam("Fi02", "sixty"));   // dropped: nothing sent
    ASSERT_TRUE(vent->UpdateParam("Fi02", "-1"));
    ASSERT_TRUE(vent->UpdateParam("Mode", "CPAP"));
    vent->SetToDefaults(); // sends nothing
    VentSettingsValues preset;
    preset.Vt = 520;
    preset.BPM = 18;
    preset.adjunct = "(V)";
    vent->SetVentSettings(preset);
    const std::vector<std::string> expected = {
        "21;28;5;450;12;AC;(P)", "21;28;5;450;12;AC;(P)",   "21;28;5;450;12;AC;(P)", "21;28;5;450;12;AC;(P)",
        "-1;28;5;450;12;AC;(P)", "-1;28;5;450;12;CPAP;(P)", "21;33;5;520;18;AC;(V)",
    };
    ASSERT_TRUE(Pump([&] { return ReportsAtController().size() >= expected.size(); }));
    PumpFor({&device}, {&controller}, 200);
    EXPECT_EQ(ReportsAtController(), expected);
    for (const auto& c : controller.Named("NetworkController.CmdSendVentParameters"))
        EXPECT_EQ(c.sender, controller.Named("NetworkController.CmdSendVentParameters").front().sender);
}

// The active patient's clinical state reaches the ventilator while it is switched on: its
// pressures, and the monitor breathing at the set rate.
TEST_P(VentilatorLink, TheActivePatientsStateDrivesTheVentilatorWhileOn) {
    Connect(GetParam());
    device.patients->vent(vent);
    device.monitor->vent(vent);
    ASSERT_TRUE(device.patients->InitializePatientPanel({"1 Alex"}, {{"1 Alex", "Male03-B"}}));
    device.handler->ecgActive = true;
    ClinicalState state;
    VitalsState& v = state._vitalSigns;
    v.HR = 80;
    v.SaO2 = 95;
    v.RR = 20;
    v.temp = 98.6f;
    v.dBP = 80;
    v.sBP = 120;
    v.MAP = 14.7f;
    v.PPLAT = 28.2f;
    v.ventAlarm = "PEEP Leak";
    ASSERT_TRUE(vent->UpdateParam("BPM", "15"));
    device.patients->UpdatePatientState("1 Alex", state);
    EXPECT_EQ(vent->MAP, 9); // switched off: untouched
    EXPECT_EQ(vent->PPLAT, 25);
    EXPECT_FLOAT_EQ(device.monitor->respRate, 20);
    vent->SwitchOn();
    device.patients->UpdatePatientState("1 Alex", state);
    EXPECT_EQ(vent->MAP, 14);
    EXPECT_EQ(vent->PPLAT, 28);
    EXPECT_FLOAT_EQ(device.monitor->respRate, 15);
}

// The front panel's keys reach the controller app: a confirmed edit sends the line once, a
// cancelled one sends nothing, and a preset chosen from the start menu sends its settings.
TEST_P(VentilatorLink, ConfirmedPanelEditsAreReported) {
    VentPanel panel;
    device.scene.Build([&] { panel = VentPanel::Build(vent->node(), *vent); });
    Connect(GetParam());
    namespace ops = platform::ops;
    auto ask = [](const VentPanel::Key& key, const char* op) { ASSERT_GT(key.node->Request(op), 0) << op; };
    ask(panel.pipKey, ops::kCyclePIP);
    ask(panel.dialRightKey, ops::kDialRight);
    ask(panel.dialRightKey, ops::kDialRight);
    ask(panel.confirmKey, ops::kConfirm);
    ask(panel.fi02Key, ops::kCycleFi02);
    ask(panel.dialRightKey, ops::kDialRight);
    ask(panel.cancelKey, ops::kCancel);
    ask(panel.powerKey, ops::kTogglePower);
    ask(panel.dialRightKey, ops::kDialRight); // "Adult Volume Control"
    ask(panel.confirmKey, ops::kConfirm);
    const std::vector<std::string> expected = {"21;35;5;450;12;AC;(P)", "40;25;5;450;14;AC;(V)"};
    ASSERT_TRUE(Pump([&] { return ReportsAtController().size() >= expected.size(); }));
    PumpFor({&device}, {&controller}, 200);
    EXPECT_EQ(ReportsAtController(), expected);
}

INSTANTIATE_TEST_SUITE_P(Links, VentilatorLink, ::testing::Values(1, 2));

} // namespace
