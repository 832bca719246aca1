#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "ekgcore/EKG.h"
#include "ekgcore/Leads/EKGLeadPresets.h"
#include "ekgcore/Noise/NoiseSelector.h"
#include "ekgcore/WaveParts/PWave.h"
#include "ekgcore/WaveParts/PacerSpike.h"
#include "ekgcore/WaveParts/QRS.h"
#include "ekgcore/WaveParts/TWave.h"

using namespace EKGCore;
using namespace EKGCore::testing;
using WaveParts::PartKind;

namespace {

struct Core {
    EKG ekg{{{EKGLeadPresets::LeadII()}}};
    Recorder rec{ekg};
    EKGData::RhythmProperties& props() { return ekg.properties(); }
    void set(const char* name, double value) { props().GetProp(name).Value(value); }
};

// For each P wave but the last, the steps to the QRS that follows it before the
// next P, or -1 when it was dropped.
std::vector<long> PrIntervals(const Recorder& rec) {
    const auto p = rec.Steps(List::Waves, PartKind::PWave);
    const auto qrs = rec.Steps(List::Waves, PartKind::QRS);
    std::vector<long> pr;
    std::size_t q = 0;
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
        while (q < qrs.size() && qrs[q] < p[i]) ++q;
        pr.push_back(q < qrs.size() && qrs[q] < p[i + 1] ? qrs[q] - p[i] : -1);
    }
    return pr;
}

// Ventricular pacer spikes point along RAxis (68); atrial ones along PAxis (40).
std::vector<long> VentricularSpikes(const Recorder& rec) {
    std::vector<long> out;
    for (const auto& e : rec.Events())
        if (e.kind == PartKind::PacerSpike && e.axis == 68) out.push_back(e.step);
    return out;
}

double mean(const std::vector<long>& v) {
    return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

} // namespace

TEST(Scheduler, DefaultCycleTimings) {
    Core c;
    c.rec.Run(60000);
    const auto p = c.rec.Steps(List::Waves, PartKind::PWave);
    const auto qrs = c.rec.Steps(List::Waves, PartKind::QRS);
    const auto st = c.rec.Steps(List::Sts, PartKind::Elevation);
    const auto pr = c.rec.Steps(List::Prs, PartKind::Elevation);
    const auto t = c.rec.Steps(List::Waves, PartKind::TWave);
    ASSERT_GT(p.size(), 70u);
    EXPECT_EQ(p[0], 1);
    ASSERT_FALSE(qrs.empty());
    EXPECT_EQ(qrs[0], 158);
    // Every P conducts; ST 98 ms and T 153 ms into each QRS; one PR level per P,
    // one divet per sinus P.
    ASSERT_GE(qrs.size(), p.size() - 1);
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
        EXPECT_EQ(qrs[i] - p[i], 157) << i;
        EXPECT_EQ(st[i] - qrs[i], 98) << i;
        EXPECT_EQ(t[i] - qrs[i], 153) << i;
    }
    // The PR level is due as soon as the P clock is positive: in the P's own step.
    EXPECT_EQ(pr, p);
    EXPECT_EQ(c.rec.Steps(List::Dips, PartKind::PDivet).size(), p.size());

    // P to P averages RR (759.49 ms, plus under a step of quantisation) and
    // spreads by Irregularity x Tp / 2 either side.
    const auto pp = Differences(p);
    EXPECT_NEAR(mean(pp), 759.49 + 0.5, 4.0);
    const double tp = 759.4936708860759 - 157 - 153;
    for (long d : pp) {
        EXPECT_GE(d, 310 + tp * (1 - 0.065));
        EXPECT_LE(d, 312 + tp * (1 + 0.065));
    }
    EXPECT_LT(*std::min_element(pp.begin(), pp.end()), 310 + tp * (1 - 0.045));
    EXPECT_GT(*std::max_element(pp.begin(), pp.end()), 312 + tp * (1 + 0.045));

    // Divets never pile up: each is dropped once over.
    EXPECT_LE(c.ekg.timingGlobals().Dips.size(), 1u);
}

TEST(Scheduler, TimingDerivedValues) {
    Core c;
    EXPECT_NEAR(c.ekg.timingGlobals().RR(), 759.4936708860759, 1e-9);
    EXPECT_NEAR(c.ekg.timingGlobals().Tp(), 449.4936708860759, 1e-9);
    EXPECT_EQ(c.ekg.timingGlobals().TpTime, c.ekg.timingGlobals().Tp());
    c.set("ARMod", 2);
    EXPECT_NEAR(c.ekg.timingGlobals().RR(), 379.746835443038, 1e-9);
    c.set("Rate", 0);
    EXPECT_TRUE(std::isinf(c.ekg.timingGlobals().RR()));

    EKGTimingGlobalStruct bare;
    for (auto f : {&EKGTimingGlobalStruct::RR, &EKGTimingGlobalStruct::Tp}) {
        try {
            (bare.*f)();
            ADD_FAILURE() << "no error without properties";
        } catch (const InvalidOperationException& e) {
            EXPECT_STREQ(e.what(), "The global variables have not been properly instantiated");
        }
    }
}

TEST(Scheduler, PFailureRetriesAfterTheFailureWait) {
    Core c;
    c.rec.Run(2000);
    const std::size_t before = c.rec.Steps(List::Waves, PartKind::PWave).size();
    c.set("PSuccess", 1);
    // Every due P now fails; each failure moves TimeSinceT back to
    // RR - Qrs - T - Pr, so attempts repeat TpTime minus that apart.
    std::vector<long> failures;
    double last = c.ekg.timingGlobals().TimeSinceT;
    for (int i = 0; i < 3000; ++i) {
        c.rec.Run(1);
        const double now = c.ekg.timingGlobals().TimeSinceT;
        if (now < last && now > 0) {
            EXPECT_NEAR(now, 759.4936708860759 - 98 - 195 - 157, 1e-9);
            failures.push_back(c.rec.Step());
        }
        last = now;
    }
    EXPECT_EQ(c.rec.Steps(List::Waves, PartKind::PWave).size(), before);
    ASSERT_GE(failures.size(), 10u);
    const auto gaps = Differences(failures);
    const double expected = std::floor(c.ekg.timingGlobals().TpTime - (759.4936708860759 - 98 - 195 - 157)) + 1;
    for (long g : gaps) EXPECT_EQ(g, expected);
    EXPECT_NEAR(expected, 140, 32); // 140 ms for the mean TpTime
}

TEST(Scheduler, IndependentVentricularClock) {
    Core c;
    c.set("VRatio", 0.5);
    c.set("Rate", 60);
    c.rec.Run(20000);
    const auto p = c.rec.Steps(List::Waves, PartKind::PWave);
    const auto qrs = c.rec.Steps(List::Waves, PartKind::QRS);
    ASSERT_GE(p.size(), 15u);
    ASSERT_GE(qrs.size(), 8u);
    for (long d : Differences(p)) EXPECT_EQ(d, 1001);
    for (long d : Differences(qrs)) EXPECT_EQ(d, 2001);
    // Only the ventricular clock owes ST and T; P waves conduct nothing and get
    // no PR level.
    const auto st = c.rec.Steps(List::Sts, PartKind::Elevation);
    const auto t = c.rec.Steps(List::Waves, PartKind::TWave);
    EXPECT_EQ(st.size(), qrs.size());
    EXPECT_EQ(t.size(), qrs.size());
    for (std::size_t i = 0; i < st.size(); ++i) EXPECT_EQ(st[i] - qrs[i], 98);
    EXPECT_TRUE(c.rec.Steps(List::Prs, PartKind::Elevation).empty());
}

TEST(Scheduler, ConductionPatterns) {
    // Fixed-ratio block with PR widening: after a drop five P waves conduct
    // with PR growing by 2 x PrChange / CConduction per P after the second, then
    // the sixth is dropped.
    {
        Core c;
        c.set("CConduction", 0.75);
        c.set("PrChange", 20);
        c.set("RConduction", 0);
        c.rec.Run(40000);
        const auto pr = PrIntervals(c.rec);
        auto firstDrop = std::find(pr.begin(), pr.end(), -1);
        ASSERT_NE(firstDrop, pr.end());
        const std::vector<double> expected{157, 157, 157 + 53.33, 157 + 106.67, 157 + 160};
        std::size_t cycles = 0;
        for (auto it = firstDrop + 1; it + 6 <= pr.end(); it += 6, ++cycles) {
            for (std::size_t k = 0; k < 5; ++k) EXPECT_NEAR(static_cast<double>(it[k]), expected[k], 1.0) << k;
            EXPECT_EQ(it[5], -1);
        }
        EXPECT_GE(cycles, 5u);
    }
    // Random loss drops each P with the given chance.
    {
        Core c;
        c.set("RConduction", 0.3);
        c.rec.Run(600000);
        const double pCount = static_cast<double>(c.rec.Steps(List::Waves, PartKind::PWave).size());
        const double qCount = static_cast<double>(c.rec.Steps(List::Waves, PartKind::QRS).size());
        EXPECT_NEAR(1 - qCount / pCount, 0.3, 0.05);
    }
    // Below 0.5 the count since the last conducted beat decides: one drop and
    // every later P is dropped too.
    {
        Core c;
        c.rec.Run(3000);
        c.set("CConduction", 0.4);
        c.set("RConduction", 0.1);
        Recorder rec(c.ekg);
        rec.Run(60000);
        const auto pr = PrIntervals(rec);
        auto firstDrop = std::find(pr.begin(), pr.end(), -1);
        ASSERT_NE(firstDrop, pr.end());
        EXPECT_GT(firstDrop - pr.begin(), 0); // some beats conducted first
        EXPECT_GT(pr.end() - firstDrop, 20);
        EXPECT_TRUE(std::all_of(firstDrop, pr.end(), [](long x) { return x == -1; }));
    }
    // CConduction 0 makes the PR prolongation 0 / 0: no P ever conducts.
    {
        Core c;
        c.set("CConduction", 0);
        c.rec.Run(10000);
        EXPECT_FALSE(c.rec.Steps(List::Waves, PartKind::PWave).empty());
        EXPECT_TRUE(c.rec.Steps(List::Waves, PartKind::QRS).empty());
    }
}

TEST(Scheduler, PrematureAtrialAndJunctionalBeatsOnlyAfterTheTWave) {
    for (const char* chance : {"PACChance", "PJCChance"}) {
        Core c;
        c.set("Rate", 60);
        c.set(chance, 1);
        // With 10 ms steps and RR 1000 ms a chance of 1 per RR is 0.01 per step,
        // drawn only in steps where the T wave has had its full 195 ms. Every P
        // starts a PR level in its own step; only sinus P waves bring a divet.
        // (A premature P itself may be too short to outlive its first step.)
        std::size_t windowSteps = 0, ectopic = 0;
        for (int i = 0; i < 60000; ++i) {
            const bool open = c.ekg.timingGlobals().TimeSinceT + 10 > 195;
            const std::size_t seen = c.rec.Events().size();
            c.rec.Run(1, 10);
            windowSteps += open;
            bool pStart = false, sinus = false;
            for (std::size_t j = seen; j < c.rec.Events().size(); ++j) {
                pStart = pStart || c.rec.Events()[j].list == List::Prs;
                sinus = sinus || c.rec.Events()[j].list == List::Dips;
            }
            if (!pStart || sinus) continue;
            ++ectopic;
            EXPECT_TRUE(open) << chance << " at " << c.rec.Step();
        }
        ASSERT_GT(windowSteps, 10000u);
        EXPECT_NEAR(static_cast<double>(ectopic) / static_cast<double>(windowSteps), 0.01, 0.002) << chance;
        if (std::string(chance) == "PJCChance") {
            // Junctional P waves: no spread, PJCAxis, two thirds of P.
            std::size_t junctional = 0;
            for (const auto* e : c.rec.Of(List::Waves, PartKind::PWave))
                if (e->axis == 180) {
                    ++junctional;
                    EXPECT_DOUBLE_EQ(e->duration, 100 / 1.5);
                }
            EXPECT_EQ(junctional, ectopic);
        }
    }
}

TEST(Scheduler, PrematureVentricularBeatsByRatio) {
    Core c;
    c.set("PVCRatio", 2);
    c.rec.Run(30000);
    std::vector<long> pvc;
    for (const auto& e : c.rec.Events())
        if (e.kind == PartKind::QRS && e.duration == 165) pvc.push_back(e.step);
    ASSERT_GE(pvc.size(), 5u);
    // At least 2 RR apart, never before the T of the last beat has run out.
    for (long d : Differences(pvc)) EXPECT_GT(d, 2 * 759.49);
    for (long s : pvc) {
        // The T that follows takes the premature-ventricular shape (TPVC 150 ms),
        // timed from the end of the wide complex.
        auto t = std::find_if(c.rec.Events().begin(), c.rec.Events().end(),
                              [&](const Started& e) { return e.kind == PartKind::TWave && e.step > s; });
        if (t == c.rec.Events().end()) continue;
        EXPECT_EQ(t->duration, 150);
        EXPECT_EQ(t->step - s, 153 + 165 - 98);
        auto st = std::find_if(c.rec.Events().begin(), c.rec.Events().end(),
                               [&](const Started& e) { return e.list == List::Sts && e.step > s; });
        ASSERT_NE(st, c.rec.Events().end());
        EXPECT_EQ(st->step - s, 165);
    }

    // Step by step: it fires exactly in the steps where the time since the last
    // one passes 2 RR while the T window is open (no P started in the step), and
    // it holds the P clock off.
    Core s;
    s.set("PVCRatio", 2);
    const double rr = s.ekg.timingGlobals().RR();
    std::size_t fired = 0;
    for (int i = 0; i < 30000; ++i) {
        const double sinceT = s.ekg.timingGlobals().TimeSinceT;
        const double sincePVC = s.ekg.timingGlobals().TimeSincePVC;
        const std::size_t seen = s.rec.Events().size();
        s.rec.Run(1);
        bool pStarted = false, pvc = false;
        for (std::size_t j = seen; j < s.rec.Events().size(); ++j) {
            pStarted = pStarted || s.rec.Events()[j].kind == PartKind::PWave;
            pvc = pvc || (s.rec.Events()[j].kind == PartKind::QRS && s.rec.Events()[j].duration == 165);
        }
        const bool due = !pStarted && sinceT + 1 > 195 && sincePVC + 1 > 2 * rr;
        ASSERT_EQ(pvc, due) << "step " << s.rec.Step();
        if (!pvc) continue;
        ++fired;
        EXPECT_EQ(s.ekg.timingGlobals().TimeSinceP, -1000000);
        EXPECT_EQ(s.ekg.timingGlobals().TimeSincePVC, 0);
    }
    EXPECT_GE(fired, 5u);
}

TEST(Scheduler, ComplexWidthVariationKeepsStAndTOffTheComplex) {
    Core c;
    c.set("VVariation", 0.8);
    c.rec.Run(20000);
    const auto q = c.rec.Of(List::Waves, PartKind::QRS);
    const auto st = c.rec.Steps(List::Sts, PartKind::Elevation);
    const auto t = c.rec.Steps(List::Waves, PartKind::TWave);
    ASSERT_GE(q.size(), 20u);
    double spread = 0;
    for (std::size_t i = 0; i < q.size() && i < st.size() && i < t.size(); ++i) {
        const double width = q[i]->duration;
        spread = std::max(spread, std::fabs(width - 98));
        // The ST level starts as the complex ends, the T after the usual distance.
        EXPECT_NEAR(static_cast<double>(st[i] - q[i]->step), width, 1.0) << i;
        EXPECT_NEAR(static_cast<double>(t[i] - q[i]->step), width + 153 - 98, 1.0) << i;
    }
    EXPECT_GT(spread, 20);
}

TEST(Scheduler, VentricularCaptureFailure) {
    // Conducted from the atria: the first P to reach conduction gives a spike
    // and no complex; no further P starts and the spike repeats every RR.
    {
        Core c;
        c.set("PvSuccess", 1);
        c.rec.Run(6000);
        EXPECT_EQ(c.rec.Steps(List::Waves, PartKind::PWave), std::vector<long>{1});
        EXPECT_TRUE(c.rec.Steps(List::Waves, PartKind::QRS).empty());
        EXPECT_TRUE(c.rec.Steps(List::Waves, PartKind::TWave).empty());
        EXPECT_TRUE(c.rec.Steps(List::Sts, PartKind::Elevation).empty());
        const auto spikes = VentricularSpikes(c.rec);
        ASSERT_GE(spikes.size(), 6u);
        EXPECT_EQ(spikes[0], 158);
        for (long d : Differences(spikes)) EXPECT_EQ(d, 760);
    }
    // On the ventricular clock the clock's reset still owes ST and T.
    {
        Core c;
        c.set("PvSuccess", 1);
        c.set("VRatio", 0.5);
        c.set("Rate", 60);
        c.rec.Run(10000);
        const auto spikes = VentricularSpikes(c.rec);
        EXPECT_TRUE(c.rec.Steps(List::Waves, PartKind::QRS).empty());
        ASSERT_GE(spikes.size(), 4u);
        EXPECT_EQ(c.rec.Steps(List::Waves, PartKind::TWave).size(), spikes.size());
        EXPECT_EQ(c.rec.Steps(List::Sts, PartKind::Elevation).size(), spikes.size());
    }
}

TEST(Scheduler, PacerSpikesShowOnlyWithFineSteps) {
    // P, atrial spike and PR level start in the first step; with 1 ms the 2 ms
    // spike is summed at clock 1, with 2 ms it ends at once and adds nothing.
    for (double step : {1.0, 2.0}) {
        double first[2];
        for (double amp : {0.0, 30.0}) {
            Core c;
            c.set("ApAmp", amp);
            c.set("PAxis", 60);
            first[amp > 0] = c.ekg.GetVoltages(step, step)[0][0];
        }
        EXPECT_NEAR(first[1] - first[0], step == 1.0 ? 30 * 1.5 : 0.0, 1e-9) << step;
    }
}

TEST(Scheduler, HeightSwingFollowsTotalTime) {
    Core c;
    c.set("TVariation", 0.5);
    c.set("TFrequency", 975);
    c.rec.Run(30000);
    double lo = 10, hi = -10;
    for (const auto* e : c.rec.Of(List::Waves, PartKind::QRS)) {
        // Built in CheckWaves, before the step's time is added.
        const double w = 2 * std::sin(static_cast<double>(e->step - 1) / 975) * 0.5;
        EXPECT_NEAR(e->height, 70 + w * 70, 1e-9);
        EXPECT_NEAR(e->sHeight, 27 + w * 27, 1e-9);
        lo = std::min(lo, e->height / 70);
        hi = std::max(hi, e->height / 70);
    }
    EXPECT_LT(lo, 0.2);
    EXPECT_GT(hi, 1.8);
}

TEST(Scheduler, RateZeroFinishesTheDueBeatThenStops) {
    Core c;
    c.rec.Run(1000);
    c.set("Rate", 0);
    const std::size_t before = c.rec.Events().size();
    c.rec.Run(1);
    c.rec.Run(20000);
    // A P that was already due starts once; it conducts and gets its ST level,
    // but no T wave; nothing after that.
    std::vector<PartKind> kinds;
    for (std::size_t i = before; i < c.rec.Events().size(); ++i)
        if (c.rec.Events()[i].list == List::Waves) kinds.push_back(c.rec.Events()[i].kind);
    const auto p = c.rec.Steps(List::Waves, PartKind::PWave);
    const auto t = c.rec.Steps(List::Waves, PartKind::TWave);
    EXPECT_EQ(p.size(), 2u);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), PartKind::TWave), 0);
    EXPECT_TRUE(std::isnan(c.ekg.timingGlobals().TpTime));
    EXPECT_TRUE(c.ekg.timingGlobals().Waves.empty());
    EXPECT_TRUE(c.ekg.timingGlobals().Sts.empty());
    const auto v = c.ekg.GetVoltages(5000, 1);
    for (double x : v[0]) ASSERT_TRUE(std::isfinite(x));
}

// The rhythm stream's draws, in order, for the first default beat with some
// variation switched on. A fresh stream of the same seed replays them.
TEST(Scheduler, DrawOrderOfTheFirstBeat) {
    Core c;
    c.set("AVariation", 0.1);
    c.set("VVariation", 0.1);
    EKGData::SubtractiveRandom replay(777);
    std::vector<double> r(1, 0.0); // r[1] is the first draw
    for (int i = 0; i < 1000; ++i) r.push_back(replay.Sample());

    // Step 1: junctional and atrial chances (r1, r2), P success (r3), atrial
    // pacer success (r4), the P wave (r5..r9), PR prolongation (r10, r11).
    c.rec.Run(1);
    auto pWaves = c.rec.Of(List::Waves, PartKind::PWave);
    ASSERT_EQ(pWaves.size(), 1u);
    EXPECT_DOUBLE_EQ(pWaves[0]->duration, 100 + 0.1 * (r[5] - r[6]) * 100);
    EXPECT_DOUBLE_EQ(pWaves[0]->axis, 40 + (r[7] * 90 * 0.1 - r[8] * 90 * 0.1));
    EXPECT_DOUBLE_EQ(pWaves[0]->height, 14 + r[9] * 0.1 * 14);
    const double extraPR = r[10] * 0.1 * 157 * 0.5 - r[11] * 0.1 * 157 * 0.5;
    EXPECT_DOUBLE_EQ(c.ekg.timingGlobals().ExtraPR, extraPR);

    // Conduction (r12), capture (r13), the complex (r14..r27); then the T wave's
    // wait (r28).
    c.rec.Run(700);
    auto q = c.rec.Of(List::Waves, PartKind::QRS);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_DOUBLE_EQ(q[0]->duration, 98 + 0.1 * (r[26] - r[27]) * 98);
    EXPECT_EQ(q[0]->step, static_cast<long>(std::floor(157 + extraPR)) + 1);
    auto t = c.rec.Of(List::Waves, PartKind::TWave);
    ASSERT_EQ(t.size(), 1u);
    const double tp = c.ekg.timingGlobals().Tp();

    // From 196 ms into the T wave every step draws the junctional, atrial and
    // ventricular chances until the next P.
    const long windowOpen = t[0]->step + 196;
    const long next = 701 + 1; // before the next P is due
    ASSERT_LT(next, t[0]->step + static_cast<long>(tp * 0.9));
    const std::size_t used = 28 + 3 * static_cast<std::size_t>(next - windowOpen);
    EXPECT_DOUBLE_EQ(c.ekg.timingGlobals().TpTime, tp - (tp * 0.5 - tp * r[28]) * 0.13);
    EXPECT_EQ(c.props().IseedProp().RandomValue(), r[used + 1]);
}

// The first step's draws for the other ways a beat can start or fail. Premature
// P waves take the bookkeeping's two draws before their own; a failed sinus P
// draws once, a failed atrial pacer twice; a premature ventricular complex
// spreads its shape with 14 draws in the complex's order.
TEST(Scheduler, DrawOrderOfEctopicAndFailedBeats) {
    EKGData::SubtractiveRandom replay(777);
    std::vector<double> r(1, 0.0); // r[1] is the first draw
    for (int i = 0; i < 100; ++i) r.push_back(replay.Sample());
    const double always = 1e9; // a chance per RR that fires in every open step

    struct Case {
        const char* name;
        std::vector<std::pair<const char*, double>> settings;
        int nextDraw; // index of the draw the stream gives after the first step
    };
    const Case cases[] = {
        // PJC (r1), bookkeeping (r2, r3), PAC chance (r4).
        {"junctional", {{"PJCChance", always}, {"AVariation", 0.1}}, 5},
        // PJC chance (r1), PAC (r2), bookkeeping (r3, r4), the premature P (r5..r9).
        {"atrial", {{"PACChance", always}, {"AVariation", 0.1}, {"PACVariation", 0.5}}, 10},
        // Ectopic chances (r1, r2), P success (r3) fails; the ventricular chance (r4).
        {"failed sinus P", {{"PSuccess", 1}}, 5},
        // ... P success (r3), pacer success (r4) fails; the ventricular chance (r5).
        {"failed atrial pacer", {{"PaSuccess", 1}}, 6},
        // After a failed P the T window is open: the ventricular draw (r4) fires
        // on the ratio and the complex takes r5..r18.
        {"premature ventricular", {{"PSuccess", 1}, {"PVCRatio", 1e-6}, {"PVCVariation", 0.3}}, 19},
    };
    for (const auto& c : cases) {
        Core core;
        for (const auto& [name, value] : c.settings) core.set(name, value);
        core.rec.Run(1);
        const auto& t = core.ekg.timingGlobals();
        EXPECT_EQ(core.props().IseedProp().RandomValue(), r[c.nextDraw]) << c.name;

        const std::string name = c.name;
        if (name == "junctional" || name == "atrial") {
            const int a = name == "junctional" ? 2 : 3;
            EXPECT_DOUBLE_EQ(t.ExtraPR, r[a] * 0.1 * 157 * 0.5 - r[a + 1] * 0.1 * 157 * 0.5) << c.name;
            const auto p = core.rec.Of(List::Waves, PartKind::PWave);
            ASSERT_EQ(p.size(), 1u) << c.name;
            if (name == "junctional") {
                EXPECT_DOUBLE_EQ(p[0]->duration, 100 / 1.5);
                EXPECT_EQ(p[0]->axis, 180);
                // The P clock starts ahead by Pr / 1.4 and has run one step.
                EXPECT_DOUBLE_EQ(t.TimeSinceP, 157 / 1.4 + 1);
            } else {
                EXPECT_DOUBLE_EQ(p[0]->duration, 12 + 0.5 * (r[5] - r[6]) * 12);
                EXPECT_DOUBLE_EQ(p[0]->axis, 100 + (r[7] * 90 * 0.5 - r[8] * 90 * 0.5));
                EXPECT_DOUBLE_EQ(p[0]->height, 1 + r[9] * 0.5 * 1);
            }
            EXPECT_TRUE(core.rec.Steps(List::Dips, PartKind::PDivet).empty()) << c.name;
        }
        if (name.starts_with("failed")) {
            EXPECT_TRUE(t.Waves.empty()) << c.name;
            EXPECT_NEAR(t.TimeSinceT, 759.4936708860759 - 98 - 195 - 157, 1e-9) << c.name;
        }
        if (name == "premature ventricular") {
            ASSERT_EQ(t.Waves.size(), 1u);
            const auto* q = dynamic_cast<const WaveParts::QRS*>(t.Waves[0].get());
            ASSERT_NE(q, nullptr);
            const double v = 0.3;
            EXPECT_DOUBLE_EQ(q->rTime, (r[5] - r[6]) * 0.5 * v + 0.26);
            EXPECT_DOUBLE_EQ(q->sTime, (r[7] - r[8]) * 0.5 * v + 0.46);
            EXPECT_DOUBLE_EQ(q->rRoundness, (r[9] - r[10]) * 0.5 * v + 0.29);
            EXPECT_DOUBLE_EQ(q->sRoundness, (r[11] - r[12]) * 0.5 * v + 0.29);
            const double rShift = r[13] * 90 * v - r[14] * 90 * v;
            const double sShift = r[15] * 90 * v - r[16] * 90 * v;
            EXPECT_EQ(q->axisArray, (std::array<double, 3>{0, 68 + rShift, 180 + sShift}));
            EXPECT_EQ(q->axisArray2, (std::array<double, 3>{0, 30 + rShift, 180 + sShift}));
            EXPECT_DOUBLE_EQ(q->duration, 165 + v * (r[17] - r[18]) * 165);
            EXPECT_EQ(q->rHeight, 70);
            EXPECT_EQ(q->sHeight, 50);
            EXPECT_EQ(q->qHeight, 10);
            EXPECT_TRUE(t.PVCT);
            EXPECT_EQ(t.TimeSinceP, -1000000);
            EXPECT_EQ(t.TimeSinceT, -1000000);
            EXPECT_TRUE(t.NeedST && t.NeedT && t.CreatedQRS);
        }
    }
}
