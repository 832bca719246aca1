// Clinical measurements over the built-in rhythms: each rhythm is generated as a
// clean 12-lead (plus V4R) at 1 ms and read by the tests' own reader
// (ClinicalMeasure.h), which knows nothing of the rhythm's properties. One row per
// rhythm; each column is a measurement with its tolerance, unchecked when empty.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ClinicalMeasure.h"
#include "ekgcore/Generator.h"
#include "ekgcore/Leads/EKGLeadPresets.h"
#include "ekgcore/Noise/NoiseSelector.h"
#include "ekgcore/RateAdaptation.h"
#include "ekgcore/Rhythms.h"

using namespace EKGCore;
using namespace clinical;

namespace {

constexpr std::size_t kV4R = kStandardLeads; // row 12

struct Range {
    double lo, hi;
};
using Opt = std::optional<Range>;

struct LeadSt {
    std::size_t lead;
    Range mm;
};

struct Row {
    const char* rhythm;
    double seconds = 10;
    double setRate = 0; // a rate set as the monitor sets it (0: the rhythm's own)
    Opt rate{};         // ventricular rate per minute
    Opt atrialRate{};   // P (or flutter) waves per minute
    Opt pr{};           // every measured PR, ms
    Opt prSpread{};     // largest |PR - median PR|, ms
    Opt qrs{};          // median QRS width, ms
    Opt qtc{};          // Bazett, ms
    Opt ppSpread{};     // largest |P-P - median| / median
    Opt pauseOverPP{};  // longest R-R / median P-P
    Opt minRR{};        // shortest R-R, ms
    Opt firstQrs{};     // onset of the first QRS, ms (inf: none)
    Opt twists{};       // QRS polarity changes in lead II
    Opt compensation{}; // median over wide beats of (R-R before + after) / (2 x median R-R of narrow beats)
    Opt shapes{};       // distinct polarity patterns (II, aVL, V1) of P waves, or of wide QRS when qrsShapes
    bool qrsShapes = false;
    Opt rrCycle{};                 // mean time between the peaks of the R-R series, ms
    Opt rrRange{};                 // longest - shortest R-R, ms
    Opt slope{};                   // steepest lead II slope, mV/ms
    Opt waves{};                   // lead II oscillations per minute
    Opt balance{};                 // each lead: rarer side's share of the time beyond 0.02 mV
    Opt pausesPer10s{};            // R-R longer than 1.6 x median R-R, per 10 s
    Opt couplingOverQT{};          // median over wide beats of (coupling interval / QT of the narrow beats)
    Opt v1AtrialOverQrs{};         // V1: peak-to-peak of the late diastole (atrial waves only) / of the QRS
    Opt wideRun{};                 // longest run of consecutive wide (>= 130 ms) complexes
    const char* v1Lobes = nullptr; // signs of the QRS deflections in V1 beyond 0.1 mV, every beat
    bool wenckebach = false;       // PR lengthens by shrinking steps in every group; R-R shortens before the drop
    std::vector<LeadSt> st{};      // ST at J + 60 ms, mm
};

LeadLayout leads() {
    using P = EKGLeadPresets;
    LeadLayout l;
    for (const auto& lead :
         {P::LeadI(), P::LeadII(), P::LeadIII(), P::LeadAVR(), P::LeadAVL(), P::LeadAVF(), P::LeadV1(), P::LeadV2(),
          P::LeadV3(), P::LeadV4(), P::LeadV5(), P::LeadV6(), P::LeadV4R()})
        l.push_back({lead});
    return l;
}

Reading read(const std::string& rhythm, double seconds, double setRate) {
    Generator g(leads());
    g.ekg().UpdateNoise(NoiseSelector::None());
    WaveDefinition definition = Rhythms::Waves().at(rhythm);
    if (setRate > 0) ApplyRate(definition, setRate, true);
    g.UpdateRhythm(definition);
    return Reading(g.GetVoltages(seconds * 1000, 1), 1);
}

std::string list(const std::vector<double>& v) {
    std::ostringstream o;
    for (double x : v) o << ' ' << std::lround(x);
    return o.str();
}

void expectIn(const char* column, double value, const Opt& r) {
    if (!r) return;
    EXPECT_TRUE(value >= r->lo && value <= r->hi)
        << column << " " << value << " outside [" << r->lo << ", " << r->hi << "]";
}

double spread(const std::vector<double>& v) {
    if (v.empty()) return NAN;
    const double m = median(v);
    double s = 0;
    for (double x : v) s = std::max(s, std::abs(x - m) / m);
    return s;
}

// Groups of conducted beats between dropped P waves: PR steps shrink, R-R shortens.
void expectWenckebach(const Reading& r) {
    const auto& beats = r.beats();
    const double pp = median(r.pp());
    std::vector<std::vector<std::size_t>> groups(1);
    for (std::size_t i = 0; i < beats.size(); ++i) {
        if (i > 0 && beats[i].qrs.onset - beats[i - 1].qrs.onset > 1.5 * pp) groups.emplace_back();
        groups.back().push_back(i);
    }
    int checked = 0;
    for (std::size_t g = 1; g + 1 < groups.size(); ++g) { // whole groups only
        const auto& grp = groups[g];
        ASSERT_GE(grp.size(), 3u) << "group of " << grp.size();
        std::vector<double> pr, rr;
        for (auto i : grp) pr.push_back(beats[i].qrs.onset - beats[i].pOnset);
        for (std::size_t k = 1; k < grp.size(); ++k)
            rr.push_back(beats[grp[k]].qrs.onset - beats[grp[k - 1]].qrs.onset);
        SCOPED_TRACE("PR" + list(pr) + " RR" + list(rr));
        for (std::size_t k = 1; k < pr.size(); ++k) EXPECT_GT(pr[k], pr[k - 1] + 5) << "PR lengthens";
        for (std::size_t k = 2; k < pr.size(); ++k)
            EXPECT_LT(pr[k] - pr[k - 1], pr[k - 1] - pr[k - 2]) << "steps shrink";
        for (std::size_t k = 1; k < rr.size(); ++k) EXPECT_LT(rr[k], rr[k - 1]) << "R-R shortens";
        ++checked;
    }
    EXPECT_GE(checked, 1) << "no whole group of beats";
}

double compensation(const Reading& r) {
    const auto& beats = r.beats();
    std::vector<double> narrow, ratios;
    for (std::size_t i = 1; i < beats.size(); ++i)
        if (beats[i].width() < 130 && beats[i - 1].width() < 130)
            narrow.push_back(beats[i].qrs.onset - beats[i - 1].qrs.onset);
    const double rr = median(narrow);
    for (std::size_t i = 1; i + 1 < beats.size(); ++i)
        if (beats[i].width() >= 130 && beats[i - 1].width() < 130 && beats[i + 1].width() < 130)
            ratios.push_back((beats[i + 1].qrs.onset - beats[i - 1].qrs.onset) / (2 * rr));
    return median(ratios);
}

const std::vector<Row>& rows() {
    static const std::vector<Row> table = [] {
        std::vector<Row> t;
        auto add = [&](Row r) { t.push_back(std::move(r)); };
        // Reference and the faulted rhythms.
        add({.rhythm = "Normal Sinus",
             .rate = Range{72, 87},
             .pr = Range{120, 200},
             .qrs = Range{80, 110},
             .qtc = Range{360, 450},
             .st = {{II, {-0.5, 1}}, {V2, {-0.5, 1}}}});
        add({.rhythm = "2nd Degree Block Type 1", .seconds = 20, .ppSpread = Range{0, 0.02}, .wenckebach = true});
        add({.rhythm = "2nd Degree Block Type 2",
             .seconds = 20,
             .pr = Range{150, 200},
             .ppSpread = Range{0, 0.02},
             .pauseOverPP = Range{1.97, 2.03}});
        add({.rhythm = "Atrial Flutter",
             .rate = Range{70, 80},
             .waves = Range{260, 340},
             .v1AtrialOverQrs = Range{0.1, 0.8}});
        add({.rhythm = "Normal Sinus with RBBB", .qrs = Range{120, 160}, .v1Lobes = "+-+"});
        add({.rhythm = "Normal Sinus with WPW", .pr = Range{80, 120}, .qrs = Range{110, 160}});
        add({.rhythm = "Ventricular Fibrillation",
             .slope = Range{0, 0.08},
             .waves = Range{300, 500},
             .balance = Range{0.35, 0.5}});
        add({.rhythm = "Torsades de Pointes", .twists = Range{2, 40}});
        add({.rhythm = "Asystole", .firstQrs = Range{INFINITY, INFINITY}});
        add({.rhythm = "Normal Sinus with PVCs", .seconds = 30, .compensation = Range{0.96, 1.04}});
        add({.rhythm = "Normal Sinus with Multifocal PVCs", .seconds = 30, .shapes = Range{3, 100}, .qrsShapes = true});
        add({.rhythm = "Multifocal Atrial Tachycardia", .shapes = Range{3, 100}});
        add({.rhythm = "Multifocal Atrial Bradycardia", .seconds = 15, .shapes = Range{3, 100}});
        add({.rhythm = "Wandering Atrial Pacemaker", .seconds = 15, .shapes = Range{3, 100}});
        add({.rhythm = "Sinus Arrhythmia", .seconds = 20, .rrCycle = Range{3200, 4800}, .rrRange = Range{150, 500}});
        add({.rhythm = "Inferior MI",
             .st = {{II, {1, 7}},
                    {III, {1, 7}},
                    {aVF, {1, 7}},
                    {I, {-4, -0.5}},
                    {aVL, {-4, -0.5}},
                    {V2, {-0.8, 0.8}},
                    {V3, {-0.8, 0.8}},
                    {V4, {-0.8, 0.8}},
                    {V5, {-0.8, 0.8}}}});
        add({.rhythm = "Septal MI",
             .st = {{V1, {1, 6}}, {V2, {1, 6}}, {V4, {-0.8, 0.8}}, {V5, {-0.8, 0.8}}, {II, {-0.8, 0.8}}}});
        add({.rhythm = "Ventricular Pacer Failure", .pausesPer10s = Range{1, 6}});
        add({.rhythm = "Atrial Fibrillation with RVR",
             .seconds = 30,
             .rate = Range{125, 180},
             .minRR = Range{240, 2000}});
        // Entries beyond the identifiers the controller names.
        add({.rhythm = "Fine Ventricular Fibrillation", .slope = Range{0, 0.03}, .balance = Range{0.35, 0.5}});
        add({.rhythm = "P-Wave Asystole", .atrialRate = Range{55, 65}, .firstQrs = Range{INFINITY, INFINITY}});
        add({.rhythm = "2:1 AV Block",
             .seconds = 20,
             .rate = Range{38, 42},
             .atrialRate = Range{78, 82},
             .pr = Range{150, 190},
             .ppSpread = Range{0, 0.02}});
        add({.rhythm = "High-Grade AV Block",
             .seconds = 20,
             .rate = Range{31, 36},
             .atrialRate = Range{95, 105},
             .ppSpread = Range{0, 0.03}});
        add({.rhythm = "Complete Heart Block with Wide Escape",
             .seconds = 20,
             .rate = Range{28, 36},
             .qrs = Range{140, 200}});
        add({.rhythm = "Atrial Flutter 3:1",
             .rate = Range{95, 105},
             .waves = Range{260, 340},
             .v1AtrialOverQrs = Range{0.1, 0.8}});
        add({.rhythm = "Pre-excited Atrial Fibrillation",
             .seconds = 20,
             .rate = Range{150, 230},
             .qrs = Range{110, 200}});
        add({.rhythm = "SVT with Aberrancy", .rate = Range{175, 205}, .qrs = Range{115, 160}});
        add({.rhythm = "Long QT", .rate = Range{60, 70}, .qtc = Range{500, 650}});
        add({.rhythm = "Brugada Pattern", .st = {{V1, {2, 6}}, {V2, {2, 6}}, {V5, {-0.8, 0.8}}, {II, {-0.8, 0.8}}}});
        add({.rhythm = "Posterior STEMI", .st = {{V1, {-5, -0.8}}, {V2, {-5, -1}}, {V3, {-5, -1}}, {II, {-0.8, 0.8}}}});
        add({.rhythm = "Right Ventricular Infarction",
             .st = {{III, {1, 7}}, {aVF, {1, 7}}, {aVL, {-4, -0.5}}, {kV4R, {1, 4}}}});
        add({.rhythm = "ST Depression Ischemia",
             .st = {{II, {-3, -1}}, {aVF, {-3, -1}}, {V5, {-3, -1}}, {V6, {-3, -1}}, {aVR, {0, 2}}}});
        add({.rhythm = "Pediatric Normal", .rate = Range{100, 120}, .pr = Range{90, 140}, .qrs = Range{55, 85}});
        add({.rhythm = "Non-sustained VT", .seconds = 30, .wideRun = Range{3, 8}});
        add({.rhythm = "PVC Couplets", .seconds = 30, .wideRun = Range{2, 2}});
        add({.rhythm = "R-on-T PVCs", .couplingOverQT = Range{0.4, 0.95}});
        add({.rhythm = "Infant SVT", .rate = Range{220, 240}});

        // Rates set as the monitor sets them. "Rate" is the ventricular rate: an n:1 block
        // keeps its n:1 conduction, constant P-P and PR, and a pause of n P-P. (At faster
        // rates the blocked P waves sink into the T waves, where this reader no longer finds
        // them; RateAdaptationTests follow the ventricular rate up to 180.)
        add({.rhythm = "2:1 AV Block",
             .seconds = 20,
             .setRate = 30,
             .rate = Range{29, 31},
             .atrialRate = Range{58, 62},
             .pr = Range{150, 200},
             .prSpread = Range{0, 5},
             .ppSpread = Range{0, 0.02},
             .pauseOverPP = Range{1.97, 2.03}});
        add({.rhythm = "High-Grade AV Block",
             .seconds = 20,
             .setRate = 30,
             .rate = Range{29, 31},
             .atrialRate = Range{87, 93},
             .pr = Range{150, 200},
             .prSpread = Range{0, 5},
             .ppSpread = Range{0, 0.03},
             .pauseOverPP = Range{2.96, 3.04}});
        return t;
    }();
    return table;
}

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.rhythm;
}

class ClinicalTable : public testing::TestWithParam<Row> {};

std::string rowName(const testing::TestParamInfo<Row>& info) {
    std::string s;
    for (const char* c = info.param.rhythm; *c; ++c) s += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    if (info.param.setRate > 0) s += "_at_" + std::to_string(std::lround(info.param.setRate));
    return s;
}

} // namespace

TEST_P(ClinicalTable, MeasuresAsAClinicianExpects) {
    const Row& row = GetParam();
    const Reading r = read(row.rhythm, row.seconds, row.setRate);
    const auto rr = r.rr();
    SCOPED_TRACE(std::string(row.rhythm) + ": RR" + list(rr) + "; PP" + list(r.pp()) + "; PR" + list(r.pr()));

    expectIn("rate", r.rate(), row.rate);
    expectIn("atrial rate", r.atrialRate(), row.atrialRate);
    if (row.pr) {
        ASSERT_FALSE(r.pr().empty()) << "no PR";
        for (double pr : r.pr()) expectIn("PR", pr, row.pr);
    }
    if (row.prSpread) {
        ASSERT_FALSE(r.pr().empty()) << "no PR";
        double most = 0;
        for (double pr : r.pr()) most = std::max(most, std::abs(pr - median(r.pr())));
        expectIn("PR spread", most, row.prSpread);
    }
    expectIn("QRS", r.qrsWidth(), row.qrs);
    expectIn("QTc", r.qtc(), row.qtc);
    expectIn("P-P spread", spread(r.pp()), row.ppSpread);
    if (row.pauseOverPP) {
        ASSERT_FALSE(rr.empty());
        expectIn("pause / P-P", *std::max_element(rr.begin(), rr.end()) / median(r.pp()), row.pauseOverPP);
    }
    if (row.minRR) {
        ASSERT_FALSE(rr.empty());
        expectIn("shortest R-R", *std::min_element(rr.begin(), rr.end()), row.minRR);
    }
    expectIn("first QRS", r.firstQrs(), row.firstQrs);
    expectIn("polarity changes", r.polarityChanges(II), row.twists);
    expectIn("compensation", compensation(r), row.compensation);
    if (row.shapes) {
        const auto waves = row.qrsShapes ? r.qrsOf(r.wideBeats(130)) : r.pWaves();
        expectIn("shapes", static_cast<double>(r.distinctShapes(waves, {II, aVL, V1}, row.qrsShapes ? 10 : 2)),
                 row.shapes);
    }
    if (row.rrCycle || row.rrRange) {
        ASSERT_GE(rr.size(), 4u);
        const auto [lo, hi] = std::minmax_element(rr.begin(), rr.end());
        expectIn("R-R range", *hi - *lo, row.rrRange);
        // Local maxima of R-R against time: one per breath when the variation follows breathing.
        std::vector<double> peaks;
        for (std::size_t i = 1; i + 1 < rr.size(); ++i)
            if (rr[i] > rr[i - 1] && rr[i] >= rr[i + 1]) peaks.push_back(r.beats()[i + 1].peak);
        ASSERT_GE(peaks.size(), 2u);
        expectIn("R-R cycle", (peaks.back() - peaks.front()) / static_cast<double>(peaks.size() - 1), row.rrCycle);
    }
    expectIn("steepest slope", r.maxSlopeMvPerMs(II), row.slope);
    expectIn("waves per minute", r.oscillationRate(II, 0.05), row.waves);
    if (row.balance) {
        for (std::size_t lead = 0; lead < kStandardLeads; ++lead) {
            SCOPED_TRACE("polarity in lead row " + std::to_string(lead));
            expectIn("polarity balance", r.polarityBalance(lead, 0.02), row.balance);
        }
    }
    if (row.pausesPer10s) {
        const double m = median(rr);
        double pauses = 0;
        for (double x : rr) pauses += x > 1.6 * m;
        expectIn("pauses per 10 s", pauses * 10 / row.seconds, row.pausesPer10s);
    }
    if (row.wenckebach) expectWenckebach(r);
    if (row.couplingOverQT) {
        std::vector<double> qt, ratios;
        for (const auto& b : r.beats())
            if (b.width() < 130 && b.tEnd > 0) qt.push_back(b.tEnd - b.qrs.onset);
        for (auto i : r.wideBeats(130))
            if (i > 0) ratios.push_back((r.beats()[i].qrs.onset - r.beats()[i - 1].qrs.onset) / median(qt));
        ASSERT_FALSE(ratios.empty()) << "no premature complexes";
        expectIn("coupling / QT", median(ratios), row.couplingOverQT);
    }
    if (row.v1AtrialOverQrs) {
        const auto& beats = r.beats();
        std::vector<double> ratios;
        for (std::size_t i = 1; i < beats.size(); ++i) {
            const double rrMs = beats[i].qrs.onset - beats[i - 1].qrs.onset;
            const double atrial = r.spanMv(V1, beats[i - 1].qrs.onset + 0.6 * rrMs, beats[i].qrs.onset - 20);
            const double qrs = r.spanMv(V1, beats[i].qrs.onset, beats[i].qrs.offset);
            ratios.push_back(atrial / qrs);
        }
        expectIn("V1 atrial / QRS", median(ratios), row.v1AtrialOverQrs);
    }
    if (row.wideRun) {
        double run = 0, longest = 0;
        for (const auto& b : r.beats()) {
            run = b.width() >= 130 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        expectIn("longest wide run", longest, row.wideRun);
    }
    if (row.v1Lobes) {
        for (const auto& b : r.beats()) EXPECT_EQ(r.lobes(V1, b, 8), row.v1Lobes) << "V1 complex at " << b.qrs.onset;
    }
    for (const auto& [lead, mm] : row.st) {
        SCOPED_TRACE("ST in lead row " + std::to_string(lead));
        expectIn("ST mm", r.stMm(lead), mm);
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, ClinicalTable, testing::ValuesIn(rows()), rowName);
