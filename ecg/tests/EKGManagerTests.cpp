/*
 * Checks the one rhythm definition EKGManager keeps for the whole process: what loads it, how rate
 * and property writes change it, and when the change event fires. The manager's calls are static
 * and share that state, so the fixture resets it around each of its tests and counts events
 * through a subscription of its own. A rate write is fitted from a stored base definition, and a
 * write of another property replaces that base. The tests without the fixture cover what lies
 * beneath: loading and exporting definitions, and resolving a rhythm or a lead from its enum
 * value.
 */
#include "ecg/EKGDefinition.h"
#include "ecg/EKGManager.h"
#include "ecg/Lead.h"
#include "ecg/RhythmMode.h"
#include "ekgcore/Exceptions.h"
#include "ekgcore/Leads/EKGLeadPresets.h"
#include "ekgcore/RateAdaptation.h"
#include "ekgcore/Rhythms.h"
#include "platform/Node.h"
#include "platform/Scene.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using EKGCore::WaveDefinition;
using EKGCore::WaveProperty;
using EKGCore::WavePropertyDefinition;

namespace {

// Every test starts from the process state of a fresh start and counts the change events.
class Manager : public ::testing::Test {
protected:
    // The reset comes before the subscription, so the count starts at zero on a definition that no
    // earlier test has touched.
    void SetUp() override {
        EKGManager::ResetState();
        m_sub =
            platform::ScopedSubscription<EKGManager*>(EKGManager::OnDefinitionChanged(), [this](EKGManager* sender) {
                ++events;
                lastSender = sender;
            });
    }
    // The subscription goes first because its callback captures this fixture. The interval
    // adaptation is a process-wide switch that a test may leave off, so it is turned on again for
    // whichever test runs next.
    void TearDown() override {
        m_sub.Reset();
        EKGManager::ResetState();
        EKGManager::adaptIntervalsToRate(true);
    }

    // Keeps the stored order, which the position checks depend on. Props is an optional and is
    // dereferenced unchecked, so the definition must have been loaded.
    static std::vector<std::string> Names(const EKG::EKGDefinition& d) {
        std::vector<std::string> out;
        for (const auto& p : *d.Props) out.push_back(p.Name);
        return out;
    }
    // Throws for an absent name instead of returning a number, so a missing property cannot pass
    // for a property of value 0.
    static double ValueOf(const std::string& name) {
        for (const auto& p : *EKGManager::ekgDefinition()->Props)
            if (p.Name == name) return p.Value;
        throw std::out_of_range(name);
    }

    platform::Scene scene;
    int events = 0;
    // Null before the first event and also after an event sent without an instance; only together
    // with the event count does a null here mean anything.
    EKGManager* lastSender = nullptr;

private:
    platform::ScopedSubscription<EKGManager*> m_sub;
};

// Each property is written as value, lower end, upper end, name. The other fields are fixed so
// that the export test can compare them.
WaveDefinition Record(std::vector<WavePropertyDefinition> props) {
    WaveDefinition d;
    d.Name = "Test";
    d.Description = "a test rhythm";
    d.Category = "Tests";
    d.Difficulty = 3;
    d.Props = std::move(props);
    return d;
}

} // namespace

// Instance() without a scene only looks and may return null, while Instance(scene) creates the
// manager on a node of its own when there is none. Creating it is what loads the first definition.
TEST_F(Manager, FirstInstanceLoadsNormalSinusAndSecondRemovesItself) {
    EXPECT_EQ(EKGManager::Instance(), nullptr);
    EKGManager* first = EKGManager::Instance(scene);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->node().name(), "EKGManager");
    EXPECT_EQ(EKGManager::ekgDefinition()->Name, "Normal Sinus");
    const auto definition = EKGManager::ekgDefinition();

    // The surplus component disappears during the step, so it is watched through a handle that
    // turns empty; the plain reference must not be used after that.
    auto& second = scene.CreateNode("Other").AddComponent<EKGManager>();
    platform::Handle<EKGManager> secondHandle(&second);
    scene.Step(0.02);
    EXPECT_FALSE(secondHandle);
    EXPECT_EQ(EKGManager::Instance(), first);
    EXPECT_EQ(EKGManager::Instance(scene), first);
    EXPECT_EQ(EKGManager::ekgDefinition(), definition);
}

TEST_F(Manager, HeartRateWritesRateOnceAndOnlyOnChange) {
    EKGManager* manager = EKGManager::Instance(scene);
    const auto names = Names(*EKGManager::ekgDefinition());
    EKGManager::heartRate(72);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(lastSender, manager);
    EXPECT_EQ(ValueOf("Rate"), 72);
    EXPECT_EQ(Names(*EKGManager::ekgDefinition()), names) << "an existing Rate keeps its position";
    EKGManager::heartRate(72);
    EXPECT_EQ(events, 1);
    // Zero is stored and announced like another rate; it does not mean "no rate given".
    EKGManager::heartRate(0);
    EXPECT_EQ(events, 2);
    EXPECT_EQ(ValueOf("Rate"), 0);
}

TEST_F(Manager, RateIsAppendedToADefinitionWithoutOne) {
    EKGManager::Instance(scene);
    for (bool adapt : {false, true}) {
        EKGManager::adaptIntervalsToRate(adapt);
        // The record is replaced in each pass, so Rate is missing again when heartRate runs and
        // has to be appended after PH.
        EKGManager::waveDefinition(Record({{1.0, std::nullopt, std::nullopt, "PH"}}));
        EKGManager::heartRate(adapt ? 50 : 40);
        // Adapted, the intervals the rate changes follow it (the rhythm names none of them).
        const std::vector<std::string> expected = adapt ? std::vector<std::string>{"PH", "Rate", "Pr", "P", "St", "T"}
                                                        : std::vector<std::string>{"PH", "Rate"};
        EXPECT_EQ(Names(*EKGManager::ekgDefinition()), expected);
    }
    EXPECT_EQ(events, 2) << "replacing the whole definition is silent";
}

// Every rate is fitted from the definition as it was stored, so a round trip through a fast
// rate leaves no trace; a change of another property makes the values of that moment the base.
TEST_F(Manager, RateWritesFitTheIntervalsFromTheStoredDefinition) {
    EKGManager::Instance(scene);
    const WaveDefinition sinus = EKGCore::Rhythms::NormalSinus();
    // Works out the expected properties without the manager: the rate is applied to a copy, and
    // the result goes through EKGDefinition so that it has the same form as the stored properties.
    auto adaptedTo = [&](const WaveDefinition& from, double rate) {
        WaveDefinition d = from;
        EKGCore::ApplyRate(d, rate, true);
        return EKG::EKGDefinition(d).Props;
    };
    EKGManager::UpdateRhythms(sinus);
    EKGManager::heartRate(80);
    const auto at80 = EKGManager::ekgDefinition()->Props;
    EXPECT_EQ(at80, adaptedTo(sinus, 80));
    // Were each rate fitted from the result of the one before, the detour over 180 and 40 would
    // show in the intervals at 80. The authored definition must also come through these writes
    // unchanged.
    for (float rate : {180.0f, 40.0f, 80.0f}) EKGManager::heartRate(rate);
    EXPECT_EQ(EKGManager::ekgDefinition()->Props, at80);
    EXPECT_EQ(EKGManager::authoredDefinition()->Props, EKG::EKGDefinition(sinus).Props);

    // Stored again, as a screen switch puts back what it found: still the same base.
    EKGManager::ekgDefinition(EKGManager::ekgDefinition());
    EKGManager::UpdateRhythms(WaveProperty::Heart_Rate(), 80);
    EXPECT_EQ(EKGManager::ekgDefinition()->Props, at80);

    // After this write both accessors return the same object, so St 170 and the intervals already
    // fitted to 80 are the new base. The copy in tuned is taken before the next rate write,
    // because that is what 120 must be fitted from.
    EKGManager::UpdateRhythms(WaveProperty("St"), 170);
    EXPECT_EQ(EKGManager::authoredDefinition(), EKGManager::ekgDefinition());
    WaveDefinition tuned = EKGManager::waveDefinition();
    EKGManager::heartRate(120);
    EXPECT_EQ(EKGManager::ekgDefinition()->Props, adaptedTo(tuned, 120));

    // With the adaptation off, a rate write may change the Rate value and nothing else.
    EKGManager::adaptIntervalsToRate(false);
    EKGManager::UpdateRhythms(sinus);
    EKGManager::heartRate(150);
    std::vector<EKG::EKGPropertyDefinition> rateOnly = *EKG::EKGDefinition(sinus).Props;
    for (auto& p : rateOnly)
        if (p.Name == "Rate") p.Value = 150;
    EXPECT_EQ(*EKGManager::ekgDefinition()->Props, rateOnly);
}

TEST_F(Manager, SeveralUpdatesKeepPositionsAndAppendNewNamesInOrder) {
    EKGManager::Instance(scene);
    EKGManager::UpdateRhythms(Record({{1.0, {}, {}, "A"}, {2.0, {}, {}, "B"}, {3.0, {}, {}, "C"}}));
    // Known names are overwritten in place and new ones follow in the order of the updates: A, B,
    // C with Z, B, Y, A gives A 10, B 20, C 3, Z 9, Y 8. The batch raises one event, not four, and
    // storing the whole record before it raised none.
    EKGManager::UpdateRhythms(EKGManager::PropertyUpdates{
        {WaveProperty("Z"), 9}, {WaveProperty("B"), 20}, {WaveProperty("Y"), 8}, {WaveProperty("A"), 10}});
    EXPECT_EQ(events, 1);
    const auto& props = *EKGManager::ekgDefinition()->Props;
    const std::vector<EKG::EKGPropertyDefinition> expected{{"A", 10}, {"B", 20}, {"C", 3}, {"Z", 9}, {"Y", 8}};
    EXPECT_EQ(props, expected);
}

TEST_F(Manager, AbsentDefinitionExportsAndRecoversAsNormalSinus) {
    EKGManager::Instance(scene);
    EKGManager::ekgDefinition(nullptr);
    EXPECT_EQ(EKGManager::waveDefinition().Name, "Normal Sinus");
    EXPECT_EQ(EKGManager::ekgDefinition(), nullptr) << "reading does not store";
    // A write, unlike a read, stores the fallback: the update is applied to Normal Sinus and the
    // result is kept. Of the calls in this test only the two writes raise an event; storing null
    // does not.
    EKGManager::UpdateRhythms(EKGManager::PropertyUpdates{{WaveProperty("Rate"), 90}});
    EXPECT_EQ(EKGManager::ekgDefinition()->Name, "Normal Sinus");
    EXPECT_EQ(ValueOf("Rate"), 90);
    EKGManager::ekgDefinition(nullptr);
    EKGManager::heartRate(110);
    EXPECT_EQ(ValueOf("Rate"), 110);
    EXPECT_EQ(events, 2);
}

// The state does not need a manager in the scene: the write loads the default rhythm itself and
// the event goes out with a null sender.
TEST_F(Manager, EventWithoutInstanceStillReachesSubscribers) {
    EKGManager::heartRate(60);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(lastSender, nullptr);
    EXPECT_EQ(EKGManager::ekgDefinition()->Name, "Normal Sinus");
}

TEST(EKGDefinition, LoadExportKeepsOrderAndValuesAndDropsRanges) {
    // A has no value, only the range 2 to 6, and loads as its midpoint 4. A negative value such as
    // C's is kept as it is.
    const WaveDefinition source = Record({{5.0, 0.0, 10.0, "B"}, {std::nullopt, 2.0, 6.0, "A"}, {-1.0, {}, {}, "C"}});
    EKG::EKGDefinition d(source);
    const WaveDefinition out = d.Export();
    EXPECT_EQ(out.Name, "Test");
    EXPECT_EQ(out.Description, "a test rhythm");
    EXPECT_EQ(out.Category, "Tests");
    EXPECT_EQ(out.Difficulty, 3);
    const std::vector<WavePropertyDefinition> expected{{5.0, {}, {}, "B"}, {4.0, {}, {}, "A"}, {-1.0, {}, {}, "C"}};
    EXPECT_EQ(out.Props, expected);
    EXPECT_EQ(d.wavedef, out);

    // An export is a record of its own: later changes do not reach it.
    (*d.Props)[0].Value = 7;
    EXPECT_EQ(out.Props[0].Value, 5.0);
    EXPECT_EQ(d.Export().Props[0].Value, 7.0);
}

// Props distinguishes "never loaded" (no value) from "loaded with no properties" (an empty list);
// the export turns the former into an empty list too.
TEST(EKGDefinition, EmptyDefinitionExportsAnEmptyArray) {
    EKG::EKGDefinition d;
    EXPECT_FALSE(d.Props.has_value());
    EXPECT_TRUE(d.Export().Props.empty());
    d.Load(Record({}));
    ASSERT_TRUE(d.Props.has_value());
    EXPECT_TRUE(d.Props->empty());
}

TEST(EKGDefinition, PropertyWithoutValueOrRangeFailsAndKeepsEarlierEntries) {
    EKG::EKGDefinition d;
    // One end of a range is not enough to derive a value, so B fails. Loading is not all or
    // nothing: A was stored before the exception and stays.
    EXPECT_THROW(d.Load(Record({{1.0, {}, {}, "A"}, {std::nullopt, 1.0, std::nullopt, "B"}})),
                 EKGCore::InvalidOperationException);
    ASSERT_TRUE(d.Props.has_value());
    EXPECT_EQ(*d.Props, (std::vector<EKG::EKGPropertyDefinition>{{"A", 1}}));

    // A single property behaves differently from the list: a failed load leaves its earlier name
    // and value untouched.
    EKG::EKGPropertyData data("Keep", 2);
    EXPECT_THROW(data.Load({std::nullopt, std::nullopt, std::nullopt, "X"}), EKGCore::InvalidOperationException);
    EXPECT_EQ(data.model, (EKG::EKGPropertyDefinition{"Keep", 2}));
}

TEST(Rhythm, OnlyTheNamedAccessorResolves) {
    EXPECT_EQ(EKG::Rhythm::GetValue(EKG::RhythmMode::NormalSinus).Name, "Normal Sinus");
    // Pins the numeric values, so inserting or reordering enumerators shows up here.
    EXPECT_EQ(static_cast<int>(EKG::RhythmMode::NormalSinus), 22);
    EXPECT_EQ(static_cast<int>(EKG::RhythmMode::VentricularTachycardia), 36);
    try {
        EKG::Rhythm::GetValue(EKG::RhythmMode::AtrialFlutter);
        FAIL() << "expected a failure";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Undefined Rhythm - AtrialFlutter");
    }
}

TEST(Lead, PresetsAndOutOfRange) {
    EXPECT_EQ(EKG::GetLead(EKG::Lead::V5R), EKGCore::EKGLeadPresets::LeadV5R());
    EXPECT_EQ(EKG::GetLead(EKG::Lead::II), EKGCore::EKGLeadPresets::LeadII());
    EXPECT_EQ(EKG::GetLead(EKG::Lead::aVR), EKGCore::EKGLeadPresets::LeadAVR());
    try {
        // The leads are numbered 0 to 17 with V5R last, so 18 is the first number without a
        // preset.
        EKG::GetLead(static_cast<EKG::Lead>(18));
        FAIL() << "expected a failure";
    } catch (const EKG::NotImplementedException& e) {
        EXPECT_STREQ(e.what(), "lead");
    }
}
