/*
 * Checks how a voltage request turns duration and interval into a sample count, which arguments it
 * refuses, and that a refusal leaves the clocks alone. The tests build fresh cores and read
 * timingGlobals() after the call, because TotalTime shows how many steps really ran. The closing
 * test covers the rate a Generator starts with and the definition it reports as loaded.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ekgcore/EKG.h"
#include "ekgcore/Exceptions.h"
#include "ekgcore/Generator.h"
#include "ekgcore/Leads/EKGLeadPresets.h"
#include "ekgcore/Noise/NoiseSelector.h"

using namespace EKGCore;

namespace {

LeadLayout singleLeadII() {
    return {{EKGLeadPresets::LeadII()}};
}

// A core that schedules nothing and carries no noise: every P fails, every
// conduction attempt is dropped and no ectopic beat can fire.
void silence(EKG& ekg) {
    // Noise goes first: UpdateNoise can put back property values from the snapshot of the last
    // load, which could undo the settings below.
    ekg.UpdateNoise(NoiseSelector::None());
    ekg.properties().PSuccessProp().Value(1.0);
    ekg.properties().RConductionProp().Value(1.0);
}

} // namespace

TEST(GetVoltages, SampleCountFollowsDurationOverInterval) {
    struct Case {
        double duration, interval;
        std::size_t samples;
    };
    // The quotient is cut, not rounded: 15.1 / 10 = 1.51 gives one sample and 99.99 / 1 gives 99.
    // Zero and negative durations still give one, and an interval of exactly 0.1 is accepted.
    for (auto c : {Case{10, 10, 1}, Case{14.9, 10, 1}, Case{15.1, 10, 1}, Case{25, 10, 2}, Case{0, 10, 1},
                   Case{-50, 10, 1}, Case{1000, 1, 1000}, Case{5, 0.1, 50}, Case{99.99, 1, 99}}) {
        EKG ekg({{EKGLeadPresets::LeadII()}, {EKGLeadPresets::LeadV1()}, {EKGLeadPresets::LeadAVR()}});
        const auto v = ekg.GetVoltages(c.duration, c.interval);
        ASSERT_EQ(v.size(), 3u);
        for (const auto& row : v) EXPECT_EQ(row.size(), c.samples) << c.duration << " / " << c.interval;
        // Every sample advances time by exactly one interval, whatever the duration.
        EXPECT_DOUBLE_EQ(ekg.timingGlobals().TotalTime, c.interval * static_cast<double>(c.samples));
    }
}

TEST(GetVoltages, MillionSamplesIsTheLimit) {
    EKG ekg({{EKGLeadPresets::LeadII()}});
    const auto v = ekg.GetVoltages(1000000, 1);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].size(), 1000000u);
    // Whole-millisecond steps add up exactly in a double, so plain equality holds even after a
    // million additions.
    EXPECT_EQ(ekg.timingGlobals().TotalTime, 1000000.0);
}

TEST(GetVoltages, ArgumentErrorsNameTheArgumentAndLeaveTimeStill) {
    struct Case {
        double duration, interval;
        const char* param;
        double actual;
        const char* message;
    };
    const char* intervalMsg = "The interval must be greater than 0.1ms";
    const char* pointsMsg = "The total requested points cannot be greater than 1,000,000";
    // The limit applies to the quotient, not the duration: 20000000 / 10 = 2000000 points is
    // refused, and the error carries that quotient.
    for (auto c :
         {Case{5, 0.05, "interval_in_ms", 0.05, intervalMsg}, Case{0.001, 0.05, "interval_in_ms", 0.05, intervalMsg},
          Case{1e9, -1, "interval_in_ms", -1, intervalMsg}, Case{1000001, 1, "total points", 1000001, pointsMsg},
          Case{20000000, 10, "total points", 2000000, pointsMsg}}) {
        EKG ekg(singleLeadII());
        ekg.GetVoltages(30, 1);
        const double before = ekg.timingGlobals().TotalTime;
        // Beats are scheduled on this clock, so a half-done step could shift the rhythm even if
        // TotalTime stayed the same.
        const double timeSinceT = ekg.timingGlobals().TimeSinceT;
        try {
            ekg.GetVoltages(c.duration, c.interval);
            ADD_FAILURE() << "no error for " << c.duration << " / " << c.interval;
        } catch (const ArgumentOutOfRangeException& e) {
            EXPECT_EQ(e.ParamName(), c.param);
            EXPECT_DOUBLE_EQ(e.ActualValue(), c.actual);
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(ekg.timingGlobals().TotalTime, before);
        EXPECT_EQ(ekg.timingGlobals().TimeSinceT, timeSinceT);
        // The core stays usable.
        EXPECT_EQ(ekg.GetVoltages(2, 1)[0].size(), 2u);
    }
}

TEST(GetVoltages, NonFiniteIntervalIsRejectedInsteadOfPoisoningTheClock) {
    // Comparisons such as NaN < 0.1 are false, so a plain lower-bound check would let NaN through,
    // and infinity as well. Once added to TotalTime, neither would ever leave it.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        EKG ekg(singleLeadII());
        EXPECT_THROW(ekg.GetVoltages(10, bad), ArgumentOutOfRangeException);
        EXPECT_EQ(ekg.timingGlobals().TotalTime, 0.0);
    }
}

TEST(GetVoltages, SilentCoreGivesZerosWhileTimeAdvances) {
    EKG ekg({{EKGLeadPresets::LeadII()}, {EKGLeadPresets::LeadI(), EKGLeadPresets::LeadV4()}});
    silence(ekg);
    for (int k = 0; k < 3; ++k) {
        const auto v = ekg.GetVoltages(500, 2);
        for (const auto& row : v)
            for (double x : row) ASSERT_EQ(x, 0.0);
    }
    // Three requests of 500 / 2 = 250 samples, each advancing 2 ms, make 1500 ms.
    EXPECT_EQ(ekg.timingGlobals().TotalTime, 1500.0);
    EXPECT_TRUE(ekg.timingGlobals().Waves.empty());
}

TEST(Generator, StartsOnTheDefaultRhythmAndRemembersTheLoadedOne) {
    Generator g(singleLeadII());
    EXPECT_EQ(g.ekg().properties().RateProp().Value(), 79.0);
    EXPECT_EQ(g.loadedDefinition(), nullptr);

    WaveDefinition def;
    def.Name = "Fast";
    def.Props.emplace_back(120.0, std::nullopt, std::nullopt, "Rate");
    g.UpdateRhythm(def);
    EXPECT_EQ(g.ekg().properties().RateProp().Value(), 120.0);
    ASSERT_NE(g.loadedDefinition(), nullptr);
    EXPECT_EQ(*g.loadedDefinition(), def);

    auto shared = std::make_shared<const WaveDefinition>(def);
    Generator h(singleLeadII(), shared);
    // Compares pointers, not contents: a definition passed as a shared pointer is kept as that
    // same object.
    EXPECT_EQ(h.loadedDefinition(), shared);
    EXPECT_EQ(h.GetVoltages(100, 1)[0].size(), 100u);
}
