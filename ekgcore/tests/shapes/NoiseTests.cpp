/*
 * Follows noise from the seed to the value on the trace, and checks the presets that set its
 * strength and speed. A generator draws one table of 256 values per lead from the random stream of
 * the seed property, and GetVal blends neighbouring entries. The stream belongs to
 * RhythmProperties, so the order in which generators are built decides their values, and each test
 * that needs properties makes its own. Tables are found by lead object, so a generator answers
 * only for the layout it was built with.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "ekgcore/EKGData/RhythmProperties.h"
#include "ekgcore/EKGData/SubtractiveRandom.h"
#include "ekgcore/Exceptions.h"
#include "ekgcore/Leads/BuiltInLeadAngles.h"
#include "ekgcore/Leads/EKGLayout.h"
#include "ekgcore/Leads/EKGLeadPresets.h"
#include "ekgcore/Noise/NoiseGenerator.h"
#include "ekgcore/Noise/NoiseProfile.h"
#include "ekgcore/Noise/NoiseSelector.h"
#include "ekgcore/Noise/NoiseVariableLookup.h"

using namespace EKGCore;
using EKGCore::EKGData::RhythmProperties;
using EKGCore::EKGData::SubtractiveRandom;
using EKGCore::Leads::EKGLayout;
using EKGCore::Leads::EKGLead;

namespace {

// Each lead is the same preset, so the tables can differ only by the lead object and its place in
// the layout, not by its angles.
std::vector<std::vector<EKGLead>> rows(int rowCount, int leadsPerRow) {
    std::vector<std::vector<EKGLead>> out(rowCount);
    for (auto& r : out)
        for (int i = 0; i < leadsPerRow; ++i) r.push_back(EKGLeadPresets::LeadII());
    return out;
}

} // namespace

TEST(Noise, TablesAreDrawnFromTheSeedStreamInLeadOrder) {
    RhythmProperties props;
    SubtractiveRandom reference(777); // the Nseed default
    // Each call takes one value from the reference stream and shifts it from 0 up to 1 into -0.5
    // up to 0.5. The checks must therefore read the tables in the order they were drawn.
    const auto next = [&] { return reference.Sample() - 0.5; };

    const EKGLayout one(props, rows(1, 1));
    const NoiseGenerator g1(props.NseedProp(), one);
    ASSERT_EQ(g1.Count(), 1u);
    const auto t = g1.Table(one.Leads()[0][0]);
    ASSERT_EQ(t.size(), 256u);
    // One wrong value would put every later comparison out of step, so the first mismatch ends the
    // test.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], next()) << i;

    // A second generator continues the stream: 2 rows of 4 leads take the next 2048 values.
    const EKGLayout eight(props, rows(2, 4));
    const NoiseGenerator g2(props.NseedProp(), eight);
    ASSERT_EQ(g2.Count(), 8u);
    // Tables are drawn row by row and from left to right within a row.
    for (const auto& row : eight.Leads())
        for (const auto& lead : row) {
            const auto table = g2.Table(lead);
            for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], next()) << i;
        }
    // After 256 + 2048 values, the next draw from the property itself must match too, which shows
    // that the generators took no extra values.
    EXPECT_EQ(props.NseedProp().RandomValue() - 0.5, next());

    // The same preset in two rows: two tables, different values.
    EXPECT_NE(g2.GetVal(3.3, eight.Leads()[0][0]), g2.GetVal(3.3, eight.Leads()[1][0]));
    // A lead of another layout is unknown.
    EXPECT_THROW((void)g2.GetVal(0, one.Leads()[0][0]), KeyNotFoundException);
}

TEST(Noise, GetValSmoothsBetweenVerticesAndRepeatsEvery255) {
    RhythmProperties props;
    const EKGLayout layout(props, rows(1, 1));
    const NoiseGenerator g(props.NseedProp(), layout);
    const auto& lead = layout.Leads()[0][0];
    const auto t = g.Table(lead);

    // The stream gives values below 1, so 0.5 itself is excluded.
    for (double v : t) ASSERT_TRUE(v >= -0.5 && v < 0.5);
    struct Case {
        double x, expected;
    };
    // This is the smoothing curve f * f * (3 - 2f) at f = 0.25, which gives 0.15625. Position 1.25
    // is therefore 0.15625 of entry 2 plus 0.84375 of entry 1.
    const double s = 0.25 * 0.25 * (3 - 2 * 0.25);
    // The table repeats after 255 positions although it has 256 entries, so 254.5 blends entry 254
    // with entry 0. At f = 0.5 the curve is exactly 0.5, and 517 is two full turns plus 7.
    for (const auto& c : {Case{0, t[0]}, Case{0.5, 0.5 * t[1] + 0.5 * t[0]}, Case{1.25, s * t[2] + (1 - s) * t[1]},
                          Case{7, t[7]}, Case{254, t[254]}, Case{254.5, 0.5 * t[0] + 0.5 * t[254]}, Case{255, t[0]},
                          Case{255.5, 0.5 * t[1] + 0.5 * t[0]}, Case{510 + 7, t[7]}})
        EXPECT_DOUBLE_EQ(g.GetVal(c.x, lead), c.expected) << c.x;
    // Both factors are 1 here, which is why the values above equal the plain table blend.
    EXPECT_EQ(g.Scale(), 1.0);
    EXPECT_EQ(g.Amplitude(), 1.0);
}

// A vertex length at or below 0 (only a direct write can set one) must not put
// infinities or NaN on the trace: such a component is silent.
TEST(Noise, PositionsFromNonPositiveSpeedsAreSilent) {
    RhythmProperties props;
    const EKGLayout layout(props, rows(1, 1));
    const NoiseGenerator g(props.NseedProp(), layout);
    const auto& lead = layout.Leads()[0][0];
    // Dividing a positive time by 0.0 gives plus infinity and by -0.0 minus infinity, while -55
    // gives a finite negative position. All three must read as silence.
    const double inf = std::numeric_limits<double>::infinity();
    // The time axis is already past 0 when noise is read.
    for (double speed : {0.0, -0.0, -55.0})
        for (double time : {0.5, 12345.0}) EXPECT_EQ(g.GetVal(time / speed, lead), 0.0) << time << "/" << speed;
    // Zero divided by zero is NaN, which is what time 0 at speed 0 would produce.
    EXPECT_EQ(g.GetVal(0.0 / 0.0, lead), 0.0);
    EXPECT_EQ(g.GetVal(inf, lead), 0.0);
    EXPECT_EQ(g.GetVal(std::nan(""), lead), 0.0);

    // Tiny positive speeds give huge but finite positions: still a noise value.
    for (double x : {3e9, 1e15, 1e300}) {
        // 3e9 is already too large for a 32-bit integer and 1e300 for a 64-bit one, so the
        // position has to be wrapped before it is turned into a table index.
        const double v = g.GetVal(x, lead);
        EXPECT_TRUE(v >= -0.5 && v <= 0.5) << x;
    }
    // The position is 10 million full turns plus 3, still exact in a double, so it must land on
    // entry 3 and not merely somewhere within range.
    EXPECT_DOUBLE_EQ(g.GetVal(255.0 * 1e7 + 3, lead), g.Table(lead)[3]);
}

TEST(Noise, PresetsByName) {
    // The default profile does not override, so its zero amplitudes do not mean silence the way
    // those of the "none" preset do.
    const NoiseProfile d = NoiseSelector::Default();
    EXPECT_FALSE(d.OverrideDefault());
    EXPECT_EQ(d.InterferenceValue(), 0);
    EXPECT_EQ(d.BaselineValue(), 0);
    EXPECT_EQ(d.InterferenceFrequency(), 55);
    EXPECT_EQ(d.BaselineFrequency(), 203);
    EXPECT_EQ(d.GlobalScale(), 1.0);
    EXPECT_TRUE(d.LeadOverrides().empty());

    NoiseProfile applying(true);
    EXPECT_TRUE(applying.OverrideDefault());
    applying.OverrideDefault(false);
    EXPECT_FALSE(applying.OverrideDefault());

    const NoiseProfile scaled(true, 4, 10, 30, 250, 1.5, {{"NoiseII", 80}});
    // The global scale of 1.5 multiplies both amplitudes, 4 to 6 and 10 to 15. The lead override
    // further down keeps its own 80.
    EXPECT_EQ(scaled.ScaledInterferenceValue(), 6);
    EXPECT_EQ(scaled.ScaledBaselineValue(), 15);
    ASSERT_EQ(scaled.LeadOverrides().size(), 1u);
    EXPECT_EQ(scaled.LeadOverrides()[0].second, 80);

    const std::vector<std::string> expectedNames = {"default", "none", "clean", "noisy", "wander", "tremor"};
    EXPECT_EQ(NoiseSelector::Names(), expectedNames);
    RhythmProperties props;
    for (const auto& name : NoiseSelector::Names()) {
        const auto p = NoiseSelector::ByName(name);
        // This must stop the test on a missing preset, since the lines below read through the
        // optional.
        ASSERT_TRUE(p.has_value()) << name;
        // Only "default" leaves the rhythm's own noise settings in force.
        EXPECT_EQ(p->OverrideDefault(), name != "default") << name;
        // Every preset's speeds lie within the properties' ranges.
        EXPECT_GE(p->InterferenceFrequency(), props.NoiseFProp().Min());
        EXPECT_LE(p->InterferenceFrequency(), props.NoiseFProp().Max());
        EXPECT_GE(p->BaselineFrequency(), props.NoiseFBProp().Min());
        EXPECT_LE(p->BaselineFrequency(), props.NoiseFBProp().Max());
    }
    // Preset names ignore case as lead names do.
    const auto none = NoiseSelector::ByName("NONE");
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->ScaledInterferenceValue(), 0);
    EXPECT_EQ(none->ScaledBaselineValue(), 0);
    EXPECT_LT(NoiseSelector::ByName("clean")->ScaledInterferenceValue(),
              NoiseSelector::ByName("noisy")->ScaledInterferenceValue());
    // An unknown or empty name gives no profile and does not fall back to the default, so the
    // caller can tell a mistyped name from a real choice.
    EXPECT_FALSE(NoiseSelector::ByName("loud").has_value());
    EXPECT_FALSE(NoiseSelector::ByName("").has_value());
}

TEST(Noise, VariableNamesAreTheNoiseProperties) {
    using EKGCore::EKGData::NoiseVariableLookup;
    RhythmProperties props;
    // Sets drop repeated names, so a count of 18 also shows that there are 18 different ones: 6
    // limb and 12 chest leads.
    std::set<std::string> high, low;
    for (auto n : NoiseVariableLookup::HighFreqVars) high.emplace(n);
    for (auto n : NoiseVariableLookup::LowFreqVars) low.emplace(n);
    EXPECT_EQ(high.size(), 18u);
    EXPECT_EQ(low.size(), 18u);
    EXPECT_EQ(NoiseVariableLookup::HighFreqVars.front(), "NoiseI");
    EXPECT_EQ(NoiseVariableLookup::LowFreqVars.back(), "NoiseV5R2");
    EXPECT_EQ(NoiseVariableLookup::HighFreqValVar, "NoiseF");
    EXPECT_EQ(NoiseVariableLookup::LowFreqValVar, "NoiseFB");

    // The presets write exactly the amplitudes the leads read.
    std::set<std::string> readHigh, readLow;
    for (const auto* t : {&Leads::BuiltInLeadAngles::NoiseAngles(), &Leads::BuiltInLeadAngles::NoisePAngles()})
        for (const auto& [name, angle] : *t) readHigh.insert(name);
    for (const auto* t : {&Leads::BuiltInLeadAngles::BaselineAngles(), &Leads::BuiltInLeadAngles::BaselinePAngles()})
        for (const auto& [name, angle] : *t) readLow.insert(name);
    // Equality works both ways. A name missing from the list would leave a lead's noise untouched
    // by a preset, and an extra one would be written without any lead reading it.
    EXPECT_EQ(high, readHigh);
    EXPECT_EQ(low, readLow);
    for (const auto& n : high) EXPECT_TRUE(props.PropDict().ContainsKey(n)) << n;
    for (const auto& n : low) EXPECT_TRUE(props.PropDict().ContainsKey(n)) << n;
}
