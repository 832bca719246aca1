#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <random>

#include "CoreTestSupport.h"
#include "ekgcore/EKG.h"
#include "ekgcore/Exceptions.h"
#include "ekgcore/Generator.h"
#include "ekgcore/Leads/EKGLeadPresets.h"
#include "ekgcore/Noise/NoiseGenerator.h"
#include "ekgcore/Noise/NoiseSelector.h"
#include "ekgcore/WaveParts/TWave.h"

using namespace EKGCore;
using namespace EKGCore::testing;
using P = EKGLeadPresets;

namespace {

LeadLayout twelveRows() {
    return {{P::LeadI()},  {P::LeadII()}, {P::LeadIII()}, {P::LeadAVR()}, {P::LeadAVL()}, {P::LeadAVF()},
            {P::LeadV1()}, {P::LeadV2()}, {P::LeadV3()},  {P::LeadV4()},  {P::LeadV5()},  {P::LeadV6()}};
}

LeadLayout printout() {
    return {{P::LeadI(), P::LeadAVR(), P::LeadV1(), P::LeadV4()},
            {P::LeadII(), P::LeadAVL(), P::LeadV2(), P::LeadV5()},
            {P::LeadIII(), P::LeadAVF(), P::LeadV3(), P::LeadV6()},
            {P::LeadII()},
            {P::LeadV7(), P::LeadV4R()}};
}

WaveDefinition definition(std::initializer_list<std::pair<const char*, double>> values) {
    WaveDefinition def;
    def.Name = "test";
    for (const auto& [name, value] : values) def.Props.emplace_back(value, std::nullopt, std::nullopt, name);
    return def;
}

// A rhythm with every kind of event: ectopic beats of all three kinds, block,
// pacing, variation of every wave and noise.
WaveDefinition busyRhythm() {
    return definition(
        {{"Rate", 95},          {"Irregularity", 0.4}, {"PACChance", 0.2}, {"PJCChance", 0.1},   {"PVCChance", 0.3},
         {"PVCVariation", 0.3}, {"CConduction", 0.8},  {"PrChange", 15},   {"RConduction", 0.1}, {"AVariation", 0.2},
         {"VVariation", 0.15},  {"TVariation", 0.3},   {"ApAmp", 20},      {"VpAmp", 25},        {"PvSuccess", 0.05},
         {"IIDip", 2},          {"IILength", 0.3},     {"St2", 4},         {"PrV2", -3},         {"NoiseV1", 30}});
}

} // namespace

// The request loop caches per-lead values; the four passes compute everything
// directly. Both must give the same doubles, sample for sample, however the
// requests are cut.
TEST(Core, RequestLoopEqualsDirectPassesBitForBit) {
    struct Case {
        LeadLayout layout;
        WaveDefinition rhythm;
        double interval;
    };
    const Case cases[] = {
        {twelveRows(), busyRhythm(), 1.0},
        {printout(), busyRhythm(), 0.7},
        {{{P::LeadII()}}, definition({{"VRatio", 0.6}, {"PvSuccess", 0.3}, {"VpAmp", 40}, {"Rate", 50}}), 2.0},
        {{{P::LeadV1(), P::LeadII()}}, definition({{"PVCRatio", 1.5}, {"AVariation", 0.5}}), 1.0},
    };
    for (const auto& c : cases) {
        EKG fast(c.layout), direct(c.layout);
        fast.LoadValuesFromWaveDefinition(c.rhythm);
        direct.LoadValuesFromWaveDefinition(c.rhythm);
        std::mt19937 cut(42);
        std::size_t compared = 0;
        double totalTime = 0;
        bool relaid = false;
        while (totalTime < 120000) {
            // Halfway through, both get a new layout while their parts run on.
            if (!relaid && totalTime > 60000) {
                fast.UpdateLayout(twelveRows());
                direct.UpdateLayout(twelveRows());
                relaid = true;
            }
            // Between requests the lead levels, noise speeds and shape values
            // change while parts run; both must pick them up at the next sample.
            if (std::uniform_int_distribution<int>(0, 2)(cut) == 0) {
                const char* names[] = {"St2",      "StV4",   "PrAVF",   "PrV1",  "NoiseV1",
                                       "NoiseII2", "NoiseF", "NoiseFB", "TAxis", "PH"};
                const char* name = names[std::uniform_int_distribution<std::size_t>(0, std::size(names) - 1)(cut)];
                auto& prop = fast.properties().GetProp(name);
                const double value = std::uniform_real_distribution<double>(prop.Min(), prop.Max())(cut);
                prop.Value(value);
                direct.properties().GetProp(name).Value(value);
            }
            const std::size_t n = std::uniform_int_distribution<std::size_t>(1, 4000)(cut);
            const auto got = fast.GetVoltages(static_cast<double>(n) * c.interval, c.interval);
            ASSERT_EQ(got.size(), relaid ? 12u : c.layout.size());
            const std::size_t samples = got[0].size();
            for (std::size_t i = 0; i < samples; ++i) {
                const auto want = direct.UpdateWaves(c.interval, static_cast<double>(i) / static_cast<double>(samples));
                for (std::size_t r = 0; r < want.size(); ++r)
                    ASSERT_TRUE(SameBits(got[r][i], want[r]))
                        << "row " << r << " at " << totalTime + static_cast<double>(i) * c.interval << ": " << got[r][i]
                        << " vs " << want[r];
            }
            compared += samples;
            totalTime += static_cast<double>(samples) * c.interval;
        }
        EXPECT_EQ(fast.timingGlobals().TotalTime, direct.timingGlobals().TotalTime);
        EXPECT_EQ(fast.timingGlobals().Waves.size(), direct.timingGlobals().Waves.size());
        EXPECT_GT(compared, 10000u);
    }
}

// The same over random property sets, where degenerate shapes, zero noise and
// odd levels are common.
TEST(Core, RequestLoopEqualsDirectPassesOverRandomPropertySets) {
    std::mt19937 rng(11);
    for (int set = 0; set < 12; ++set) {
        EKG fast(printout()), direct(printout());
        PropertyValues values;
        for (const auto& [name, prop] : fast.properties().PropDict()) {
            if (name == "Iseed" || name == "Nseed" || name == "Bseed") continue;
            if (std::uniform_int_distribution<int>(0, 1)(rng) == 0) continue;
            values.emplace_back(name, std::uniform_real_distribution<double>(prop->Min(), prop->Max())(rng));
        }
        for (EKG* e : {&fast, &direct}) {
            // A preset first: it rewrites the snapshot of the last load.
            if (set % 3 == 0) e->UpdateNoise(NoiseSelector::None());
            e->LoadValuesFromDictionary(values);
        }
        const auto got = fast.GetVoltages(20000, 1);
        for (std::size_t i = 0; i < got[0].size(); ++i) {
            const auto want = direct.UpdateWaves(1, static_cast<double>(i) / static_cast<double>(got[0].size()));
            for (std::size_t r = 0; r < want.size(); ++r)
                ASSERT_TRUE(SameBits(got[r][i], want[r])) << "set " << set << " row " << r << " sample " << i;
        }
    }
}

TEST(Core, TwoGeneratorsWithTheSameInputsAgree) {
    const auto rhythm = busyRhythm();
    Generator a(printout(), rhythm), b(printout(), rhythm);
    for (double interval : {1.0, 4.0, 0.25}) {
        const auto va = a.GetVoltages(5000, interval);
        const auto vb = b.GetVoltages(5000, interval);
        ASSERT_EQ(va, vb);
    }
    // And a third that was given a different step sequence does not.
    Generator c(printout(), rhythm);
    c.GetVoltages(3, 3);
    EXPECT_NE(c.GetVoltages(5000, 1), a.GetVoltages(5000, 1));
}

TEST(Core, RowsShowTheirLeadsInTurn) {
    // The same scheduler stream drives both cores; with noise off (the tables
    // differ per lead object) a four-lead row equals the four single rows in
    // quarters of the request.
    EKG quiet({{P::LeadI(), P::LeadAVR(), P::LeadV1(), P::LeadV4()}});
    EKG quietEach({{P::LeadI()}, {P::LeadAVR()}, {P::LeadV1()}, {P::LeadV4()}});
    for (EKG* e : {&quiet, &quietEach}) {
        e->UpdateNoise(NoiseSelector::None());
        e->GetVoltages(3000, 1);
    }
    const auto m = quiet.GetVoltages(100, 1);
    const auto s = quietEach.GetVoltages(100, 1);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(m[0][i], s[i / 25][i]) << i;
    // A single-sample request always shows the first lead.
    const auto one = quiet.GetVoltages(1, 1);
    const auto oneEach = quietEach.GetVoltages(1, 1);
    EXPECT_EQ(one[0][0], oneEach[0][0]);
}

TEST(Core, PartsContributeBetweenClockZeroAndTheirEnd) {
    // A lone T wave in lead II with every other source silenced.
    EKG ekg({{P::LeadII()}});
    ekg.UpdateNoise(NoiseSelector::None());
    auto& t = ekg.timingGlobals();
    ekg.properties().PSuccessProp().Value(1);
    ekg.properties().RConductionProp().Value(1);
    t.Waves.push_back(std::make_unique<WaveParts::TWave>(10, 60, 0, 20, 0.29, 1.9, 2.1, 0.73));
    WaveParts::TWave ref(10, 60, 0, 20, 0.29, 1.9, 2.1, 0.73);
    const auto v = ekg.GetVoltages(12, 1);
    for (int i = 0; i < 12; ++i) {
        ref.currentTime = i + 1;
        const double want = i + 1 < 10 ? ref.GetAxisOffset(60, 0) : 0.0;
        EXPECT_EQ(v[0][i], want) << i;
    }
    EXPECT_TRUE(t.Waves.empty());
}

TEST(Core, LoadingKeepsUnnamedValuesAndTheRunningBeat) {
    Generator g({{P::LeadII()}});
    auto& props = g.ekg().properties();
    props.GetProp("QH").Value(33);
    g.GetVoltages(200, 1);
    const auto wavesBefore = g.ekg().timingGlobals().Waves.size();
    const double timeSinceP = g.ekg().timingGlobals().TimeSinceP;

    const auto fast = definition({{"Rate", 120}, {"NotAProperty", 5}});
    g.UpdateRhythm(fast);
    const auto after1 = g.ekg().copyPreNoiseValues();
    g.UpdateRhythm(fast);
    const auto after2 = g.ekg().copyPreNoiseValues();
    EXPECT_EQ(props.RateProp().Value(), 120);
    EXPECT_EQ(props.GetProp("QH").Value(), 33);
    EXPECT_EQ(after1, after2);
    // The snapshot is the state before the latest load.
    EXPECT_EQ(g.ekg().preNoiseValues(), after1);
    EXPECT_EQ(g.ekg().timingGlobals().Waves.size(), wavesBefore);
    EXPECT_EQ(g.ekg().timingGlobals().TimeSinceP, timeSinceP);

    // A range without a value loads its mid-point; an entry with neither fails
    // with the entries before it applied.
    WaveDefinition ranged;
    ranged.Props.emplace_back(std::nullopt, 40.0, 60.0, "Rate");
    ranged.Props.emplace_back(std::nullopt, std::nullopt, std::nullopt, "PH");
    ranged.Props.emplace_back(7.0, std::nullopt, std::nullopt, "TH");
    try {
        g.UpdateRhythm(ranged);
        ADD_FAILURE() << "no error";
    } catch (const InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "The wave property has not been properly initialized and has no default value");
    }
    EXPECT_EQ(props.RateProp().Value(), 50);
    EXPECT_EQ(props.GetProp("TH").Value(), 20);
    EXPECT_EQ(g.GetVoltages(10, 1)[0].size(), 10u);

    // Dictionary loads write values as given (unclamped) and skip unknown names.
    g.ekg().LoadValuesFromDictionary({{"Rate", 400}, {"Bogus", 1}, {"PH", -3}});
    EXPECT_EQ(props.RateProp().Value(), 400);
    EXPECT_EQ(props.GetProp("PH").Value(), -3);

    // Loading the core's own snapshot puts back the values from before the
    // last load, as UpdateNoise does.
    g.ekg().LoadValuesFromDictionary(g.ekg().preNoiseValues());
    EXPECT_EQ(props.RateProp().Value(), 50);
    EXPECT_EQ(props.GetProp("PH").Value(), 14);
}

TEST(Core, NoisePresets) {
    EKG ekg({{P::LeadII()}});
    auto& props = ekg.properties();
    // Overriding with nothing else silences every amplitude and resets speeds;
    // lead overrides are clamped to their range.
    props.GetProp("NoiseF").Value(80);
    ekg.UpdateNoise(NoiseProfile(true, 0, 0, 55, 203, 1.0, {{"NoiseII", 80}, {"NoiseV3R2", -4}, {"Unknown", 3}}));
    EXPECT_EQ(props.GetProp("NoiseII").Value(), 50);
    EXPECT_EQ(props.GetProp("NoiseV3R2").Value(), 0);
    EXPECT_EQ(props.GetProp("NoiseAVF").Value(), 0);
    EXPECT_EQ(props.GetProp("NoiseI2").Value(), 0);
    EXPECT_EQ(props.GetProp("NoiseF").Value(), 55);
    EXPECT_EQ(props.GetProp("NoiseFB").Value(), 203);

    // Blanket values times the global scale; frequencies clamped too.
    ekg.UpdateNoise(NoiseProfile(true, 4, 6, 500, 1, 2.5));
    EXPECT_EQ(props.GetProp("NoiseV5").Value(), 10);
    EXPECT_EQ(props.GetProp("NoiseV52").Value(), 15);
    EXPECT_EQ(props.GetProp("NoiseF").Value(), 100);
    EXPECT_EQ(props.GetProp("NoiseFB").Value(), 70);

    // Back to the default preset: the snapshot of the last load comes back,
    // which undoes that load too.
    props.GetProp("PH").Value(3);
    ekg.UpdateNoise(NoiseSelector::Default());
    EXPECT_EQ(props.GetProp("NoiseII").Value(), 50);
    EXPECT_EQ(props.GetProp("NoiseF").Value(), 55);

    try {
        ekg.AttemptUpdateNoiseVal("NoiseX", 1);
        ADD_FAILURE() << "no error";
    } catch (const InvalidOperationException& e) {
        EXPECT_STREQ(e.what(),
                     "The variable NoiseX is not available on the wave definition, noise could not be applied");
    }
}

TEST(Core, NoiseFollowsTheLeadLevelsAndTheLayoutContinuesTheSeedStream) {
    // With every wave silenced the output is the two noise components alone.
    EKG ekg({{P::LeadII()}});
    ekg.properties().PSuccessProp().Value(1);
    ekg.properties().RConductionProp().Value(1);
    const auto& noise = *ekg.timingGlobals().NoiseGeneratorInstance;
    const auto& lead = ekg.layout().Leads()[0][0];
    const auto v = ekg.GetVoltages(100, 1);
    for (int i = 0; i < 100; ++i) {
        const double t = i + 1;
        const double want = noise.GetVal(t / 55, lead) * 10 + noise.GetVal(t / 203, lead) * 18;
        EXPECT_DOUBLE_EQ(v[0][i], want) << i;
    }
    ekg.properties().GetProp("NoiseII").Value(0);
    ekg.properties().GetProp("NoiseII2").Value(0);
    const auto quiet = ekg.GetVoltages(100, 1);
    for (double x : quiet[0]) EXPECT_EQ(x, 0.0);

    // A new layout gets the next values of the Nseed stream: the same lead
    // differs from a first layout's table.
    EKG fresh({{P::LeadII()}});
    auto table = [&] {
        const auto t = fresh.timingGlobals().NoiseGeneratorInstance->Table(fresh.layout().Leads()[0][0]);
        return std::vector<double>(t.begin(), t.end());
    };
    const auto first = table();
    fresh.UpdateLayout({{P::LeadII()}});
    EXPECT_NE(table(), first);
    EXPECT_EQ(fresh.GetVoltages(50, 1).size(), 1u);
}

TEST(Core, UpdateLayoutKeepsRunningParts) {
    EKG ekg({{P::LeadII()}});
    ekg.GetVoltages(200, 1);
    const auto waves = ekg.timingGlobals().Waves.size();
    ASSERT_GT(waves, 0u);
    ekg.UpdateLayout(twelveRows());
    EXPECT_EQ(ekg.timingGlobals().Waves.size(), waves);
    const auto v = ekg.GetVoltages(1000, 1);
    EXPECT_EQ(v.size(), 12u);
    // An empty row is refused before any time passes.
    ekg.UpdateLayout({{P::LeadII()}, {}});
    const double t = ekg.timingGlobals().TotalTime;
    const double timeSinceT = ekg.timingGlobals().TimeSinceT;
    EXPECT_THROW(ekg.GetVoltages(10, 1), ArgumentOutOfRangeException);
    EXPECT_THROW(ekg.UpdateWaves(1, 0), ArgumentOutOfRangeException);
    EXPECT_EQ(ekg.timingGlobals().TotalTime, t);
    EXPECT_EQ(ekg.timingGlobals().TimeSinceT, timeSinceT);
    // So is a fraction outside the request, which picks no lead.
    ekg.UpdateLayout({{P::LeadII(), P::LeadV1()}});
    for (double percentage : {1.0, -1.0, std::nan("")})
        EXPECT_THROW(ekg.UpdateWaves(1, percentage), ArgumentOutOfRangeException) << percentage;
    EXPECT_EQ(ekg.timingGlobals().TotalTime, t);
    EXPECT_EQ(ekg.UpdateWaves(1, 0.5).size(), 1u);
}

// Any values inside the catalogue ranges give finite voltages, on every lead
// and at every step length the application uses.
TEST(Core, RandomPropertySetsGiveFiniteVoltages) {
    std::mt19937 rng(7);
    for (int set = 0; set < 60; ++set) {
        EKG ekg(printout());
        PropertyValues values;
        for (const auto& [name, prop] : ekg.properties().PropDict()) {
            if (name == "Iseed" || name == "Nseed" || name == "Bseed") continue;
            if (std::uniform_int_distribution<int>(0, 2)(rng) == 0) continue; // keep some defaults
            values.emplace_back(name, std::uniform_real_distribution<double>(prop->Min(), prop->Max())(rng));
        }
        ekg.LoadValuesFromDictionary(values);
        const double interval = std::array{1.0, 2.0, 0.5, 20.0}[set % 4];
        const auto v = ekg.GetVoltages(30000, interval);
        for (std::size_t r = 0; r < v.size(); ++r)
            for (std::size_t i = 0; i < v[r].size(); ++i)
                ASSERT_TRUE(std::isfinite(v[r][i])) << "set " << set << " row " << r << " sample " << i;
    }
}

TEST(Core, DivetsNotchThePWaveInLeadIIOnly) {
    const LeadLayout layout{{P::LeadII()}, {P::LeadIII()}, {P::LeadV2()}};
    EKG plain(layout), notched(layout);
    for (EKG* e : {&plain, &notched}) e->UpdateNoise(NoiseSelector::None());
    notched.properties().IIDipProp().Value(5);
    notched.properties().IILengthProp().Value(0.4);
    const auto a = plain.GetVoltages(700, 1);
    const auto b = notched.GetVoltages(700, 1);
    // Sinus P from step 1 to 100; the notch spans its middle 40 ms.
    for (int i = 0; i < 700; ++i) {
        const double d = b[0][i] - a[0][i];
        if (i + 1 > 30 && i + 1 < 70)
            EXPECT_LT(d, 0.0) << i;
        else
            EXPECT_EQ(d, 0.0) << i;
        EXPECT_EQ(b[1][i], a[1][i]);
        EXPECT_EQ(b[2][i], a[2][i]);
    }
    EXPECT_NEAR(b[0][49] - a[0][49], -5 * 1.5, 1e-3);
}
