// A heart rate set over a rhythm's own: the intervals follow it. Measured on generated
// lead II samples with a small fiducial-point finder of this file's own (thresholds and
// flat runs on the samples), not by reading the properties back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <sstream>

#include "ekgcore/Generator.h"
#include "ekgcore/Leads/EKGLeadPresets.h"
#include "ekgcore/Noise/NoiseSelector.h"
#include "ekgcore/RateAdaptation.h"
#include "ekgcore/Rhythms.h"

using namespace EKGCore;

namespace {

// Lead II at 1 ms, without noise, after the rate is set as the monitor sets it.
std::vector<double> LeadII(WaveDefinition definition, double rate, double seconds, bool adapt = true) {
    ApplyRate(definition, rate, adapt);
    Generator generator({{EKGLeadPresets::LeadII()}});
    generator.ekg().UpdateNoise(NoiseSelector::None());
    generator.UpdateRhythm(definition);
    return generator.GetVoltages(seconds * 1000, 1).front();
}

struct Beat {
    double qOnset = 0, tEnd = 0, pOnset = 0; // ms; pOnset is the next beat's P
    double rr = 0;                           // ms from the previous Q onset
};

// Fiducial points of every complete beat of a strip sampled at 1 ms. The isoelectric level
// is the median of the flattest 20 ms stretches; "activity" is a departure from it by more
// than 1 % of the tallest R. A QRS onset is where the signal, walking back from its R
// peak, has stayed within that band for 10 ms; the T ends at the first return to the band
// after the T peak (the largest departure between 60 ms after the R and 60 % of the way to
// the next R); the next P begins at the first departure after that.
std::vector<Beat> FindBeats(const std::vector<double>& v) {
    const auto n = static_cast<long>(v.size());
    std::vector<std::pair<double, double>> windows; // (range, mean) of 20 ms stretches
    for (long i = 0; i + 20 <= n; i += 10) {
        const auto [lo, hi] = std::minmax_element(v.begin() + i, v.begin() + i + 20);
        windows.emplace_back(*hi - *lo, (*hi + *lo) / 2);
    }
    std::sort(windows.begin(), windows.end());
    std::vector<double> flat;
    for (std::size_t i = 0; i < std::max<std::size_t>(1, windows.size() / 10); ++i) flat.push_back(windows[i].second);
    std::nth_element(flat.begin(), flat.begin() + static_cast<long>(flat.size() / 2), flat.end());
    const double iso = flat[flat.size() / 2];
    const double top = *std::max_element(v.begin(), v.end()) - iso;
    const double band = 0.01 * top;
    auto active = [&](long i) { return std::abs(v[static_cast<std::size_t>(i)] - iso) > band; };

    std::vector<long> peaks;
    for (long i = 0; i < n;) {
        if (v[static_cast<std::size_t>(i)] - iso <= 0.5 * top) {
            ++i;
            continue;
        }
        long j = i, best = i;
        for (; j < n && v[static_cast<std::size_t>(j)] - iso > 0.5 * top; ++j)
            if (v[static_cast<std::size_t>(j)] > v[static_cast<std::size_t>(best)]) best = j;
        peaks.push_back(best);
        i = j;
    }
    auto qOnset = [&](long peak) {
        long quiet = 0;
        for (long i = peak; i > 0; --i) {
            quiet = active(i) ? 0 : quiet + 1;
            if (quiet == 10) return i + 10;
        }
        return 0L;
    };

    std::vector<Beat> beats;
    for (std::size_t k = 1; k + 1 < peaks.size(); ++k) {
        const long r = peaks[k], next = peaks[k + 1];
        const long from = r + 60, to = r + static_cast<long>(0.6 * static_cast<double>(next - r));
        long tPeak = from;
        for (long i = from; i < to; ++i)
            if (std::abs(v[static_cast<std::size_t>(i)] - iso) > std::abs(v[static_cast<std::size_t>(tPeak)] - iso))
                tPeak = i;
        long tEnd = tPeak;
        while (tEnd < next && active(tEnd)) ++tEnd;
        long pOnset = tEnd;
        while (pOnset < next && !active(pOnset)) ++pOnset;
        Beat b;
        b.qOnset = static_cast<double>(qOnset(r));
        b.rr = b.qOnset - static_cast<double>(qOnset(peaks[k - 1]));
        b.tEnd = static_cast<double>(tEnd);
        b.pOnset = static_cast<double>(pOnset);
        beats.push_back(b);
    }
    return beats;
}

struct Summary {
    double rate = 0, qt = 0, qtcMin = 1e9, qtcMax = 0, qtcF = 0, tpMin = 1e9, prMin = 1e9;
};

Summary Measure(const std::vector<double>& v) {
    const auto beats = FindBeats(v);
    Summary s;
    double rrSum = 0;
    for (std::size_t k = 0; k < beats.size(); ++k) {
        const Beat& b = beats[k];
        const double qt = b.tEnd - b.qOnset;
        const double qtc = qt / std::sqrt(b.rr / 1000);
        s.qt += qt / static_cast<double>(beats.size());
        s.qtcF += qt / std::cbrt(b.rr / 1000) / static_cast<double>(beats.size());
        s.qtcMin = std::min(s.qtcMin, qtc);
        s.qtcMax = std::max(s.qtcMax, qtc);
        s.tpMin = std::min(s.tpMin, b.pOnset - b.tEnd);
        if (k + 1 < beats.size()) s.prMin = std::min(s.prMin, beats[k + 1].qOnset - b.pOnset);
        rrSum += b.rr;
    }
    if (!beats.empty()) s.rate = 60000.0 * static_cast<double>(beats.size()) / rrSum;
    return s;
}

TEST(RateAdaptation, SinusRhythmsKeepANormalQTcAndAClearTPAtEverySetRate) {
    // Normal Sinus at its own rate, 79/min, gives QTc 399 ms (Bazett); the bradycardias are
    // authored with the longer QT of their slow rate, so they too stay normal when sped up, up
    // to 150/min (at 180 their P, wider than Normal Sinus's, reaches the end of the T).
    const std::pair<const char*, double> rhythms[] = {
        {"Normal Sinus", 180}, {"Sinus Bradycardia", 150}, {"Atrial Bradycardia", 150}};
    for (const auto& [rhythm, fastest] : rhythms)
        for (double rate : {40.0, 60.0, 80.0, 120.0, 150.0, 180.0}) {
            if (rate > fastest) continue;
            const Summary s = Measure(LeadII(Rhythms::Waves().at(rhythm), rate, 30));
            std::ostringstream at;
            at << rhythm << " at " << rate << "/min: rate " << s.rate << ", QT " << s.qt << ", QTc (Bazett) "
               << s.qtcMin << ".." << s.qtcMax << ", QTc (Fridericia) " << s.qtcF << ", shortest T end to P " << s.tpMin
               << " ms, shortest PR " << s.prMin;
            SCOPED_TRACE(at.str());
            std::cout << at.str() << '\n';
            EXPECT_NEAR(s.rate, rate, rate * 0.02);
            EXPECT_GE(s.qtcMin, 380);
            EXPECT_LE(s.qtcMax, 450);
            // A P that starts on the T leaves no return to the baseline before it: the first
            // departure after the T is then the QRS itself, with no PR in front of it.
            EXPECT_GT(s.tpMin, 0) << "a P started before the T had ended";
            EXPECT_GE(s.prMin, 85) << "a P started before the T had ended";
        }
}

TEST(RateAdaptation, WithoutAdaptationTheFastRhythmPutsThePOnTheT) {
    // What a controller that tunes its own definitions gets: the rate alone.
    const Summary s = Measure(LeadII(Rhythms::NormalSinus(), 120, 20, false));
    EXPECT_GT(s.qtcMin, 460) << "QT kept at 348 ms";
    EXPECT_LT(s.prMin, 85) << "the finder sees the P run into the T";
}

double ValueOf(const std::vector<std::pair<std::string, double>>& updates, const std::string& name) {
    for (const auto& [n, v] : updates)
        if (n == name) return v;
    return NAN;
}

TEST(RateAdaptation, EachRhythmClassAdaptsItsOwnIntervals) {
    struct Case {
        const char* rhythm;
        RateResponse response;
    };
    const auto& waves = Rhythms::Waves();
    for (const Case c :
         {Case{"Normal Sinus", RateResponse::Conducted}, Case{"Sinus Tachycardia", RateResponse::Conducted},
          Case{"First Degree Heart Block", RateResponse::Conducted}, Case{"Junctional Escape", RateResponse::Conducted},
          Case{"Paced Atrial", RateResponse::Conducted}, Case{"Paced Ventricular", RateResponse::VentricularPaced},
          Case{"Atrial Fibrillation", RateResponse::Fixed}, Case{"Atrial Flutter Variable Block", RateResponse::Fixed},
          Case{"3rd Degree Heart Block", RateResponse::Fixed}, Case{"Ventricular Tachycardia", RateResponse::Fixed},
          Case{"Asystole", RateResponse::Fixed}}) {
        SCOPED_TRACE(c.rhythm);
        const AuthoredValues authored(waves.at(c.rhythm));
        EXPECT_EQ(RateResponseOf(authored), c.response);
        const auto fast = RateUpdates(authored, 170, true);
        ASSERT_EQ(fast.front(), (std::pair<std::string, double>{"Rate", 170}));
        if (c.response == RateResponse::Fixed) {
            EXPECT_EQ(fast.size(), 1u);
            continue;
        }
        const double qt = authored["St"] + authored["T"];
        const double rr0 = 60000 / authored["Rate"];
        // Bazett: the rhythm's own QTc at the new rate; the QRS stays inside the ST.
        EXPECT_NEAR((ValueOf(fast, "St") + ValueOf(fast, "T")) / std::sqrt(60000.0 / 170), qt / std::sqrt(rr0), 0.01);
        EXPECT_GE(ValueOf(fast, "St"), authored["Qrs"]);
        EXPECT_LE(ValueOf(fast, "Pr"), authored["Pr"]);
        // The rhythm's own rate changes nothing else.
        const auto same = RateUpdates(authored, authored["Rate"], true);
        for (const auto& [name, value] : same) EXPECT_DOUBLE_EQ(value, authored[name]) << name;
    }
    // A short PR is the rhythm's signature, a long one its block: both stay so.
    EXPECT_EQ(ValueOf(RateUpdates(AuthoredValues(waves.at("Junctional Escape")), 150, true), "Pr"), 80);
    EXPECT_GT(ValueOf(RateUpdates(AuthoredValues(waves.at("First Degree Heart Block")), 180, true), "Pr"), 200);
    // A normal PR stays normal when the rate falls.
    EXPECT_LE(ValueOf(RateUpdates(AuthoredValues(waves.at("Normal Sinus")), 30, true), "Pr"), 200);
}

// Ventricular rate of a lead II strip from its R peaks alone: rises above 60 % of the tallest
// deflection from the median level, at least 200 ms apart (a P on a T stays below).
double VentricularRate(const std::vector<double>& v) {
    std::vector<double> sorted = v;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
    const double level = sorted[sorted.size() / 2];
    const double top = *std::max_element(v.begin(), v.end()) - level;
    std::vector<double> peaks;
    for (std::size_t i = 1; i < v.size(); ++i)
        if (v[i] - level > 0.6 * top && v[i - 1] - level <= 0.6 * top &&
            (peaks.empty() || static_cast<double>(i) - peaks.back() > 200))
            peaks.push_back(static_cast<double>(i));
    if (peaks.size() < 2) return 0;
    return 60000.0 * static_cast<double>(peaks.size() - 1) / (peaks.back() - peaks.front());
}

// The flutter cycle of a lead II strip, ms: the lag L between 140 and 300 ms (200 to 430
// waves per minute) whose autocorrelations at L, 2L .. 6L sum highest. The sawtooth repeats
// at every multiple of its cycle; the QRS-T only at the R-R interval.
double FlutterCycle(const std::vector<double>& v) {
    double mean = 0;
    for (double x : v) mean += x / static_cast<double>(v.size());
    auto ac = [&](std::size_t lag) {
        double sum = 0;
        for (std::size_t i = 0; i + lag < v.size(); ++i) sum += (v[i] - mean) * (v[i + lag] - mean);
        return sum / static_cast<double>(v.size() - lag);
    };
    double best = -HUGE_VAL, bestLag = 0;
    for (std::size_t lag = 140; lag <= 300; ++lag) {
        double score = 0;
        for (std::size_t k = 1; k <= 6; ++k) score += ac(k * lag);
        if (score > best) {
            best = score;
            bestLag = static_cast<double>(lag);
        }
    }
    return bestLag;
}

TEST(RateAdaptation, AFlutterPicksTheConductionThatKeepsItsWavesAt250To350) {
    struct Case {
        const char* rhythm;
        double rate;
        // Flutter waves per QRS; 0: no whole ratio reaches the range, the flutter sits at its
        // edge (250), where this measure resolves the nearest whole ratio of the R-R (240).
        double conduction;
    };
    for (const Case c : {Case{"Atrial Flutter", 60, 0}, Case{"Atrial Flutter", 75, 4}, Case{"Atrial Flutter", 100, 3},
                         Case{"Atrial Flutter", 150, 2}, Case{"Atrial Flutter 2:1", 130, 2},
                         Case{"Atrial Flutter 3:1", 90, 3}, Case{"Atrial Flutter 3:1", 150, 2}}) {
        const auto v = LeadII(Rhythms::Waves().at(c.rhythm), c.rate, 12);
        const double ventricular = VentricularRate(v);
        const double flutter = 60000 / FlutterCycle(v);
        SCOPED_TRACE(std::string(c.rhythm) + " at " + std::to_string(c.rate) + ": ventricular " +
                     std::to_string(ventricular) + ", flutter " + std::to_string(flutter));
        EXPECT_NEAR(ventricular, c.rate, c.rate * 0.02);
        EXPECT_GE(flutter, c.conduction > 0 ? 245 : 235);
        EXPECT_LE(flutter, 355);
        if (c.conduction > 0) {
            EXPECT_NEAR(flutter / ventricular, c.conduction, 0.1);
        }
    }
    // The ratio follows the rate in the rewrite: 2:1 at 150 becomes 3:1 at 100.
    const auto slower = RateUpdates(AuthoredValues(Rhythms::Waves().at("Atrial Flutter 2:1")), 100, true);
    EXPECT_DOUBLE_EQ(ValueOf(slower, "ARMod"), 3);
    EXPECT_DOUBLE_EQ(ValueOf(slower, "VRatio"), 1.0 / 3);
    // Without the opt-in the flutter stays tied to the rate, as before: only "Rate" is written.
    WaveDefinition tied = Rhythms::Waves().at("Atrial Flutter");
    std::erase_if(tied.Props, [](const auto& p) { return p.Name == "FlutterConduction"; });
    EXPECT_EQ(RateUpdates(AuthoredValues(tied), 150, true).size(), 1u);
}

TEST(RateAdaptation, AnAVBlockBeatsAtTheSetRateUntilItsAtriaReach200) {
    // "Rate" is the ventricular rate; the atria beat n times as fast, to 200 per minute.
    struct Case {
        const char* rhythm;
        double conduction;
    };
    for (const Case c : {Case{"2:1 AV Block", 2}, Case{"High-Grade AV Block", 3}}) {
        for (double rate : {30.0, 40.0, 60.0, 80.0, 100.0, 120.0, 150.0, 180.0}) {
            const double expected = std::min(rate, 200 / c.conduction);
            const double measured = VentricularRate(LeadII(Rhythms::Waves().at(c.rhythm), rate, 30));
            EXPECT_NEAR(measured, expected, expected * 0.02) << c.rhythm << " at " << rate;
            const auto updates = RateUpdates(AuthoredValues(Rhythms::Waves().at(c.rhythm)), rate, true);
            EXPECT_DOUBLE_EQ(updates.front().second, expected) << "the rate the monitor will show";
        }
    }
}

TEST(RateAdaptation, ALongQTStopsAtTheFastestRateItsQTLeavesRoomFor) {
    const WaveDefinition longQT = Rhythms::Waves().at("Long QT");
    EXPECT_DOUBLE_EQ(RateUpdates(AuthoredValues(longQT), 100, true).front().second, 100);
    for (double rate : {120.0, 150.0, 180.0}) {
        const double limit = RateUpdates(AuthoredValues(longQT), rate, true).front().second;
        const Summary s = Measure(LeadII(longQT, rate, 20));
        std::ostringstream at;
        at << "Long QT at " << rate << ": written " << limit << ", measured " << s.rate << ", QTc " << s.qtcMin << ".."
           << s.qtcMax << ", shortest T end to P " << s.tpMin << ", shortest PR " << s.prMin;
        SCOPED_TRACE(at.str());
        EXPECT_GT(limit, 100);
        EXPECT_LT(limit, 120);
        EXPECT_NEAR(VentricularRate(LeadII(longQT, rate, 20)), limit, limit * 0.02);
        EXPECT_GT(s.tpMin, 0) << "a P started before the T had ended";
    }
    // A normal QT with a wide QRS is not limited.
    EXPECT_DOUBLE_EQ(
        RateUpdates(AuthoredValues(Rhythms::Waves().at("Normal Sinus with LBBB")), 180, true).front().second, 180);
}

TEST(RateAdaptation, RatesThatCannotBeCorrectedWriteTheRateAlone) {
    const AuthoredValues sinus(Rhythms::NormalSinus());
    for (double rate : {0.0, -10.0, std::nan(""), HUGE_VAL}) {
        const auto updates = RateUpdates(sinus, rate, true);
        ASSERT_EQ(updates.size(), 1u) << rate;
        EXPECT_EQ(updates.front().first, "Rate");
    }
    EXPECT_EQ(RateUpdates(AuthoredValues(Rhythms::Waves().at("Asystole")), 80, true).size(), 1u) << "authored at 0";
    EXPECT_EQ(RateUpdates(sinus, 150, false).size(), 1u);
}

TEST(RateAdaptation, ApplyRateOverwritesEveryEntryOfANameAndAppendsMissingOnes) {
    // A later entry of a name wins when the engine loads the definition: it is the one
    // adapted, and no stale copy is left behind it.
    WaveDefinition d;
    d.Props = {{79.0, {}, {}, "Rate"}, {153.0, {}, {}, "St"}, {200.0, {}, {}, "St"}};
    ApplyRate(d, 120, true);
    std::map<std::string, int> count;
    for (const auto& p : d.Props) ++count[p.Name];
    EXPECT_EQ(count["St"], 2);
    EXPECT_EQ(d.Props[1].Value, d.Props[2].Value);
    EXPECT_LT(*d.Props[2].Value, 200);
    for (const char* name : {"Rate", "Pr", "P", "T"}) EXPECT_EQ(count[name], 1) << name;
    EXPECT_EQ(d.Props.front().Value, 120);
}

} // namespace
