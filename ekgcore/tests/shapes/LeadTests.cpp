/*
 * Checks how a lead's two angles become the levels it reads from the rhythm properties, and how
 * leads are arranged in rows. Reference tables tie property names to angles; a LeadInfo finds the
 * references on either side of its own angle in each plane and blends their values by distance.
 * The tests give the properties distinct values, so a result shows which pair was used. Leads read
 * the properties live, so each test creates its RhythmProperties before the leads and layouts that
 * use it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ekgcore/EKGData/RhythmProperties.h"
#include "ekgcore/Exceptions.h"
#include "ekgcore/Leads/BuiltInLeadAngles.h"
#include "ekgcore/Leads/EKGLayout.h"
#include "ekgcore/Leads/EKGLeadPresets.h"
#include "ekgcore/Leads/LeadInfo.h"

using namespace EKGCore;
using namespace EKGCore::Leads;
using EKGCore::EKGData::RhythmProperties;

namespace {

// Gives every per-lead level property its own value, so a blend shows which
// two references it took and with what weights.
void distinctLevels(RhythmProperties& props) {
    // The counter runs on across all eight tables, giving 1.25, 2.5, 3.75 and so on. Restarting it
    // for each table would let a reader that used the wrong table still return the right number.
    double v = 1.0;
    for (const auto* table :
         {&BuiltInLeadAngles::STAngles(), &BuiltInLeadAngles::STPAngles(), &BuiltInLeadAngles::PRAngles(),
          &BuiltInLeadAngles::PRPAngles(), &BuiltInLeadAngles::NoiseAngles(), &BuiltInLeadAngles::NoisePAngles(),
          &BuiltInLeadAngles::BaselineAngles(), &BuiltInLeadAngles::BaselinePAngles()})
        for (const auto& [name, angle] : *table) props.GetProp(name).Value(v++ * 1.25);
}

// Expected results are built from what the property really holds, not from the number written to
// it, so the tests don't depend on how the setter stores a value.
double val(const RhythmProperties& props, const std::string& name) {
    return props.GetProp(name).Value();
}

} // namespace

TEST(Leads, PresetsAndNames) {
    struct Case {
        const char* name;
        EKGLead lead;
        double axis, precordial;
    };
    // Limb leads have a precordial angle of 0 and chest leads an axis of 0. From V1 to V9 the
    // angle falls from 115 to -85, while the right-sided leads rise from 135 to 170. The row order
    // is also the order Names() must return.
    const std::vector<Case> cases = {
        {"I", EKGLeadPresets::LeadI(), 0, 0},       {"II", EKGLeadPresets::LeadII(), 60, 0},
        {"III", EKGLeadPresets::LeadIII(), 120, 0}, {"aVR", EKGLeadPresets::LeadAVR(), -150, 0},
        {"aVL", EKGLeadPresets::LeadAVL(), -30, 0}, {"aVF", EKGLeadPresets::LeadAVF(), 90, 0},
        {"V1", EKGLeadPresets::LeadV1(), 0, 115},   {"V2", EKGLeadPresets::LeadV2(), 0, 75},
        {"V3", EKGLeadPresets::LeadV3(), 0, 50},    {"V4", EKGLeadPresets::LeadV4(), 0, 30},
        {"V5", EKGLeadPresets::LeadV5(), 0, 15},    {"V6", EKGLeadPresets::LeadV6(), 0, -10},
        {"V7", EKGLeadPresets::LeadV7(), 0, -40},   {"V8", EKGLeadPresets::LeadV8(), 0, -70},
        {"V9", EKGLeadPresets::LeadV9(), 0, -85},   {"V3R", EKGLeadPresets::LeadV3R(), 0, 135},
        {"V4R", EKGLeadPresets::LeadV4R(), 0, 150}, {"V5R", EKGLeadPresets::LeadV5R(), 0, 170},
    };
    // The loop below uses the case index on Names(), so a different length has to stop the test
    // first.
    ASSERT_EQ(EKGLeadPresets::Names().size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(c.lead, EKGLead(c.axis, c.precordial)) << c.name;
        EXPECT_EQ(EKGLeadPresets::Names()[i], c.name);
        // ByName returns an optional, and the comparison holds only if it has a value and that
        // value equals the lead.
        EXPECT_EQ(EKGLeadPresets::ByName(c.name), c.lead) << c.name;
    }
    // Lookup ignores case, and an unknown or empty name gives no lead instead of a default one.
    EXPECT_EQ(EKGLeadPresets::ByName("avr"), EKGLeadPresets::LeadAVR());
    EXPECT_FALSE(EKGLeadPresets::ByName("V10").has_value());
    EXPECT_FALSE(EKGLeadPresets::ByName("").has_value());
}

TEST(Leads, ReferenceTablesNameCatalogueProperties) {
    RhythmProperties props;
    const std::vector<std::pair<std::string, double>> st = {{"St1", 0},      {"St2", 60},   {"St3", 120},
                                                            {"StAVR", -150}, {"StAVF", 90}, {"StAVL", -30}};
    // The order of the entries is compared as well as their content. It matters because the first
    // listed reference wins a tie and also serves an angle that is not a number.
    EXPECT_EQ(BuiltInLeadAngles::STAngles(), st);
    EXPECT_EQ(BuiltInLeadAngles::NoisePAngles().front(), (std::pair<std::string, double>{"NoiseV1", 115}));
    // A baseline property is the noise name with a 2 added. NoiseII2 therefore belongs to lead II,
    // and NoiseV32 further down belongs to V3.
    EXPECT_EQ(BuiltInLeadAngles::BaselineAngles()[1], (std::pair<std::string, double>{"NoiseII2", 60}));
    EXPECT_EQ(BuiltInLeadAngles::PRPAngles().back(), (std::pair<std::string, double>{"PrV5R", 170}));
    for (const auto* table : {&BuiltInLeadAngles::STAngles(), &BuiltInLeadAngles::PRAngles(),
                              &BuiltInLeadAngles::NoiseAngles(), &BuiltInLeadAngles::BaselineAngles()}) {
        // The limb plane has six references and the chest plane twelve. A name missing from the
        // catalogue would leave a lead with no property to read.
        EXPECT_EQ(table->size(), 6u);
        for (const auto& [name, angle] : *table) EXPECT_TRUE(props.PropDict().ContainsKey(name)) << name;
    }
    for (const auto* table : {&BuiltInLeadAngles::STPAngles(), &BuiltInLeadAngles::PRPAngles(),
                              &BuiltInLeadAngles::NoisePAngles(), &BuiltInLeadAngles::BaselinePAngles()}) {
        EXPECT_EQ(table->size(), 12u);
        for (const auto& [name, angle] : *table) EXPECT_TRUE(props.PropDict().ContainsKey(name)) << name;
    }
    // Equal addresses show that each call returns the same table and not a fresh copy.
    EXPECT_EQ(&BuiltInLeadAngles::STAngles(), &BuiltInLeadAngles::STAngles()); // built once
}

TEST(Leads, AngleBetween) {
    struct Case {
        double prop, lead, expected;
    };
    // The result is the property angle minus the lead angle, wrapped into -180 up to but not
    // including 180. So 170 from -120 is 290, which becomes -70, and a difference of exactly 180
    // comes out as -180.
    for (const auto& c :
         {Case{0, 0, 0}, Case{10, 0, 10}, Case{0, 10, -10}, Case{350, 0, -10}, Case{-350, 0, 10}, Case{170, -120, -70},
          Case{-85, -120, 35}, Case{-150, 30, -180}, Case{115, -65, -180}, Case{720, 0, 0}})
        EXPECT_DOUBLE_EQ(LeadInfo::angleBetween(c.prop, c.lead), c.expected) << c.prop << " from " << c.lead;
}

TEST(Leads, InterpolationWeights) {
    RhythmProperties props;
    // This has to run before any expected value is computed, because val reads the properties as
    // they are at that moment.
    distinctLevels(props);
    struct Ref {
        const char* name;
        double weight;
    };
    struct Case {
        double axis, precordial;
        // A pointer to a member function lets one table cover the readers of both planes.
        double (LeadInfo::*reader)() const;
        Ref a, b;
    };
    // A reference's weight is the distance to the other one divided by the distance between the
    // two. For axis 100, aVF at 90 is 10 away and III at 120 is 20 away, giving 20/30 and 10/30.
    // The circle wraps: from -160, III counts as -240 and is 80 away while aVR is 10 away, giving
    // 1/9 and 8/9.
    const std::vector<Case> cases = {
        {60, 0, &LeadInfo::STEValue, {"St2", 1}, {"St2", 0}},          // exactly at a reference
        {30, 0, &LeadInfo::STEValue, {"St1", 0.5}, {"St2", 0.5}},      // halfway
        {-90, 0, &LeadInfo::STEValue, {"StAVL", 0.5}, {"StAVR", 0.5}}, // neighbours -30 and -150
        {45, 0, &LeadInfo::PREValue, {"Pr1", 0.25}, {"Pr2", 0.75}},
        {100, 0, &LeadInfo::NoiseValue, {"NoiseAVF", 2.0 / 3}, {"NoiseIII", 1.0 / 3}}, // 10 and 20 degrees away
        {-160, 0, &LeadInfo::NoiseBaselineValue, {"NoiseIII2", 1.0 / 9}, {"NoiseAVR2", 8.0 / 9}},
        {0, 160, &LeadInfo::STEPrecordialValue, {"StV4R", 0.5}, {"StV5R", 0.5}},
        {0, -120, &LeadInfo::STEPrecordialValue, {"StV9", 2.0 / 3}, {"StV5R", 1.0 / 3}}, // 170 is -190
        {0, -40, &LeadInfo::STEPrecordialValue, {"StV7", 6.0 / 7}, {"StV6", 1.0 / 7}},   // the V7 preset
        {60, 0, &LeadInfo::PREPrecordialValue, {"PrV6", 0.6}, {"PrV5", 0.4}},            // limb lead, precordial 0
        {0, 115, &LeadInfo::NoisePrecordialValue, {"NoiseV1", 1}, {"NoiseV1", 0}},
        {0, 60, &LeadInfo::NoiseBaselinePrecordialValue, {"NoiseV32", 0.6}, {"NoiseV22", 0.4}},
    };
    for (const auto& c : cases) {
        const LeadInfo lead(props, c.axis, c.precordial);
        const double expected = val(props, c.a.name) * c.a.weight + val(props, c.b.name) * c.b.weight;
        // Thirds, sevenths and ninths have no exact binary form, hence the small tolerance.
        EXPECT_NEAR((lead.*c.reader)(), expected, 1e-12) << c.axis << "," << c.precordial;
    }

    // Of two references at the same distance on one side the first listed wins.
    const ReferenceAngles twins = {{"St1", 0}, {"St2", 40}, {"St3", 40}, {"StAVR", -40}, {"StAVL", -40}};
    // The null pointers and the -1 are values setupProp must overwrite, so a result it failed to
    // set would show.
    EKGData::IRhythmProperty *low = nullptr, *high = nullptr;
    double over = -1;
    // At 20 the reference below is St1 at 0, and St2 and St3 tie at 40. Both sides are 20 away,
    // which makes the share 0.5.
    LeadInfo::setupProp(props, 20, low, high, over, twins);
    EXPECT_EQ(low, &props.GetProp("St1"));
    EXPECT_EQ(high, &props.GetProp("St2"));
    EXPECT_DOUBLE_EQ(over, 0.5);
    // On the negative side the tie is between StAVR and StAVL at -40, now for the lower reference.
    LeadInfo::setupProp(props, -20, low, high, over, twins);
    EXPECT_EQ(low, &props.GetProp("StAVR"));
    EXPECT_EQ(high, &props.GetProp("St1"));

    // The readers follow later writes: they hold the properties, not values.
    const LeadInfo v2(props, 0, 75);
    props.GetProp("StV2").Value(-3.5);
    EXPECT_DOUBLE_EQ(v2.STEPrecordialValue(), -3.5);

    // Combined amplitudes: limb leads take the limb plane, chest leads the
    // precordial plane, lead I half of each.
    const LeadInfo i(props, 0, 0), ii(props, 60, 0), v4(props, 0, 30);
    // The limb reading sits exactly on NoiseII and the chest plane adds nothing, so the two values
    // must match.
    EXPECT_DOUBLE_EQ(ii.CombinedNoiseValue(), val(props, "NoiseII"));
    EXPECT_DOUBLE_EQ(v4.CombinedBaselineValue(), val(props, "NoiseV42"));
    EXPECT_NEAR(i.CombinedNoiseValue(), 0.5 * val(props, "NoiseI") + 0.5 * i.NoisePrecordialValue(), 1e-12);
    // A precordial angle of 0 lies between V6 at -10 and V5 at 15. V6 is 10 away out of 25 and
    // gets 15/25, or 0.6.
    EXPECT_NEAR(i.NoisePrecordialValue(), 0.6 * val(props, "NoiseV6") + 0.4 * val(props, "NoiseV5"), 1e-12);
    EXPECT_EQ(LeadInfo::GetNoiseLimbPercent(0, 0), 0.5);
}

TEST(Leads, DefaultLevels) {
    RhythmProperties props;
    const LeadInfo ii(props, 60, 0);
    EXPECT_EQ(ii.STEValue(), 1.0); // St2 alone, exactly
    // With the limb plane alone in use and the angle on a reference, this is the default of a
    // single property.
    EXPECT_EQ(ii.CombinedNoiseValue(), 10.0);
    EXPECT_EQ(ii.CombinedBaselineValue(), 18.0);

    // An angle that is not a number matches no reference: the first one is read alone.
    const LeadInfo odd(props, std::nan(""), 0);
    EXPECT_EQ(odd.STEValue(), props.GetProp("St1").Value());
    // The combined reading also chooses between the planes by angle, so it needs its own check
    // that NaN does not spread into the result.
    EXPECT_TRUE(std::isfinite(odd.CombinedNoiseValue()));
}

TEST(Leads, LayoutRowsAndCurrentLead) {
    RhythmProperties props;
    // The empty third row still counts as a row but adds no lead, so there are three rows and 3 +
    // 1 + 0 leads.
    const EKGLayout layout(props, {{EKGLeadPresets::LeadI(), EKGLeadPresets::LeadII(), EKGLeadPresets::LeadIII()},
                                   {EKGLeadPresets::LeadII()},
                                   {}});
    ASSERT_EQ(layout.Leads().size(), 3u);
    EXPECT_EQ(layout.LeadCount(), 4u);

    struct Case {
        std::size_t row;
        double percentage;
        double axis;
    };
    // A row's time is shared equally among its leads. With three leads, 0.33 times 3 is 0.99 and
    // stays on the first, while 0.34 times 3 is 1.02 and moves to the second. A row with one lead
    // shows it throughout.
    for (const auto& c :
         {Case{0, 0, 0}, Case{0, 0.33, 0}, Case{0, 0.34, 60}, Case{0, 0.999, 120}, Case{1, 0, 60}, Case{1, 0.999, 60}})
        EXPECT_EQ(layout.CurrentLead(c.row, c.percentage).Angle(), c.axis) << c.row << " " << c.percentage;
    EXPECT_EQ(layout.CurrentLeadIndex(0, 0.7), 2u);

    // The same preset in two rows is two lead objects.
    EXPECT_NE(&layout.CurrentLead(0, 0.5), &layout.CurrentLead(1, 0.5));
    // The layout index runs on across rows: the first row takes 0 to 2, so the only lead of the
    // second row is 3.
    EXPECT_EQ(layout.CurrentLead(0, 0.5).LayoutIndex(), 1u);
    EXPECT_EQ(layout.CurrentLead(1, 0.5).LayoutIndex(), 3u);

    EXPECT_THROW((void)layout.CurrentLead(2, 0), ArgumentOutOfRangeException); // empty row
    EXPECT_THROW((void)layout.CurrentLead(3, 0), ArgumentOutOfRangeException);
    // The share of the row runs from 0 up to but not including 1, because 1.0 would point past the
    // last lead.
    EXPECT_THROW((void)layout.CurrentLead(0, 1.0), ArgumentOutOfRangeException);

    // Moving a layout keeps the lead objects where they are (noise tables key on them).
    EKGLayout moved(props, {{EKGLeadPresets::LeadV1()}});
    EKGLayout source(props, {{EKGLeadPresets::LeadI(), EKGLeadPresets::LeadII()}});
    // The address is taken before the move and compared with the target's afterwards. If the move
    // copied the leads, lookups keyed on the old addresses would fail.
    const LeadInfo* inSource = &source.Leads()[0][1];
    moved = std::move(source);
    EXPECT_EQ(&moved.Leads()[0][1], inSource);
}
