#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "ekgcore/Leads/EKGLeadPresets.h"
#include "ekgcore/WaveParts/Elevation.h"
#include "ekgcore/WaveParts/PDivet.h"
#include "ekgcore/WaveParts/PWave.h"
#include "ekgcore/WaveParts/PacerSpike.h"
#include "ekgcore/WaveParts/QRS.h"
#include "ekgcore/WaveParts/TWave.h"

using namespace EKGCore;
using namespace EKGCore::WaveParts;

namespace {

constexpr double kDeg = 3.141592653589793 / 180.0;

// The default complex: R and S directions 68 / 304 in the limb plane, 30 / 272 precordial.
QRS defaultQrs() {
    return QRS(98, {0, 68, 304}, {0, 30, 272}, 70, 27, 10, 0.47, 0.46, 0.29, 1.7, 0.29, 1.7, 0.29, 1.7);
}
PWave defaultP() {
    return PWave(100, 40, 100, 14, 0.5, 0.9, 1.5, 0.3, 1, 1);
}
TWave defaultT() {
    return TWave(195, 60, 46, 20, 0.29, 1.9, 2.1, 0.73);
}

template <class Part> double shapeAt(Part part, double t, const Leads::EKGLead& lead = EKGLeadPresets::LeadII()) {
    part.currentTime = t;
    return part.CalcOffset(lead.Axis(), lead.PrecordialAxis());
}

} // namespace

TEST(WaveParts, DerivedConstants) {
    const TWave t = defaultT();
    EXPECT_NEAR(t.roundTime, 56.55, 1e-9);
    EXPECT_NEAR(t.slopeTime, 101.0685, 1e-9);
    EXPECT_NEAR(t.secondSlopeTime, 37.3815, 1e-9);
    EXPECT_NEAR(t.roundHeight, 5.8, 1e-12);

    const PWave p = defaultP();
    EXPECT_DOUBLE_EQ(p.roundTime, 50);
    EXPECT_DOUBLE_EQ(p.slopeTime, 15);
    EXPECT_DOUBLE_EQ(p.secondSlopeTime, 35);
    EXPECT_DOUBLE_EQ(p.roundHeight, 7);

    const QRS q = defaultQrs();
    EXPECT_NEAR(q.qTime, 0.07, 1e-12);
    EXPECT_NEAR(q.duration * q.qTime, 6.86, 1e-9);
    EXPECT_NEAR(q.duration * (q.qTime + q.rTime), 52.92, 1e-9);

    // R and S together longer than the complex: S gives way, there is no Q,
    // and the stored sTime keeps the value as passed.
    const QRS wide(100, {0, 68, 304}, {0, 30, 272}, 70, 27, 10, 0.6, 0.6, 0.29, 1.7, 0.29, 1.7, 0.29, 1.7);
    EXPECT_DOUBLE_EQ(wide.qTime, 0.0);
    EXPECT_DOUBLE_EQ(wide.sTime, 0.6);
    EXPECT_NEAR(wide.sRoundTime, 0.4 * 100 * 0.29, 1e-12);
}

TEST(WaveParts, ShapeValuesAtGivenTimes) {
    const auto V1 = EKGLeadPresets::LeadV1();
    struct Case {
        const char* what;
        std::function<double(double)> shape;
        double t, expected, tolerance;
    };
    const auto p = [](double t) { return shapeAt(defaultP(), t); };
    const auto pV1 = [&](double t) { return shapeAt(defaultP(), t, V1); };
    const auto tw = [](double t) { return shapeAt(defaultT(), t); };
    const auto q = [](double t) { return shapeAt(defaultQrs(), t); };
    // R and S longer than the complex (0.6 each): S is limited to 0.4, its crest
    // still divides by the stored 0.6.
    const auto wideQ = [](double t) {
        return shapeAt(QRS(100, {0, 68, 304}, {0, 30, 272}, 70, 27, 10, 0.6, 0.6, 0.29, 1.7, 0.29, 1.7, 0.29, 1.7), t);
    };
    // Little crest (0.1): V1's third segment is not empty; it ends at
    // (slopeTime + secondSlopeTime + roundShift) / 2 = 45.15 ms and is held at
    // the rise's height, 12.6. A long rise (the flutter wave of the catalogue)
    // keeps the segment below that.
    const auto flatV1 = [&](double t) { return shapeAt(PWave(100, 40, 100, 14, 0.1, 0.9, 1.5, 0.3, 1, 1), t, V1); };
    const auto flutterV1 = [&](double t) {
        return shapeAt(PWave(200, 265, 120, 28, 0.04, 1.15, 0.9, 0.82, 1, 0.3), t, V1);
    };
    const std::vector<Case> cases = {
        {"P rise ends", p, 15, 7.0, 1e-12},
        {"P crest", p, 40, 14.0, 1e-4}, // sin(1.57), not sin(pi/2)
        {"P fall", p, 75, 4.226, 1e-3},
        {"P V1 rise", pV1, 7.49, 6.992, 1e-3},
        {"P V1 crest starts lower", pV1, 7.5, 1.339, 1e-3},
        {"P V1 crest", pV1, 27.5, 14.0, 1e-4},
        {"P V1 negative lobe", pV1, 32.5, 12.471, 1e-3},
        {"P V1 lobe crosses 0", pV1, 50, 0.0, 1e-12},
        {"P V1 lobe trough", pV1, 75, -14.0, 1e-4},
        {"T rise ends", tw, 101.0685, 14.2, 1e-9},
        {"T crest", tw, 101.0685 + 56.55 / 2, 20.0, 1e-4},
        {"QRS Q", q, 3, 3.115, 1e-3},
        {"QRS R crest", q, 50, 64.763, 1e-3},
        {"QRS S crest", q, 55, 23.016, 1e-3},
        {"QRS S tail", q, 70, 15.271, 1e-3},
        {"QRS S crest by the stored sTime", wideQ, 65, 15.779, 1e-3},
        {"P V1 third segment", flutterV1, 84, 3.1327, 1e-3},
        {"P V1 third segment held", flatV1, 30, 12.6, 1e-12},
        {"P V1 third segment ends held", flatV1, 45.1, 12.6, 1e-12},
        {"P V1 lobe after the third segment", flatV1, 47, 2.622, 1e-3},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.shape(c.t), c.expected, c.tolerance) << c.what << " at " << c.t;

    // The crest uses 3.14, so it does not quite reach back down to the rise's end.
    EXPECT_GT(shapeAt(defaultP(), 64.999), 7.0);

    // Only the exact V1 angles get the biphasic P.
    EXPECT_DOUBLE_EQ(shapeAt(defaultP(), 75, Leads::EKGLead(0, 115.5)), shapeAt(defaultP(), 75));
    EXPECT_NE(shapeAt(defaultP(), 75, V1), shapeAt(defaultP(), 75));
}

TEST(WaveParts, DivetAndSpike) {
    PDivet d(100, 4, 0.2); // drawn from 40 to 60 ms
    EXPECT_DOUBLE_EQ(d.drawTime, 20);
    EXPECT_DOUBLE_EQ(d.waitTime, 40);
    for (double t : {0.0, 40.0, 60.0, 80.0}) EXPECT_EQ(shapeAt(d, t), 0.0) << t;
    EXPECT_NEAR(shapeAt(d, 50), 4.0, 1e-5);

    // The notch is drawn in lead II only, below the baseline, with the limb gain.
    d.currentTime = 50;
    EXPECT_NEAR(d.GetDipOffset(60, 0), -1.5 * 4.0, 1e-4);
    for (const auto& lead : {EKGLeadPresets::LeadI(), EKGLeadPresets::LeadIII(), EKGLeadPresets::LeadV2()})
        EXPECT_EQ(d.GetDipOffset(lead.Axis(), lead.PrecordialAxis()), 0.0);

    // Zero width (the default) never divides by zero.
    PDivet none(100, 0, 0);
    for (double t = 0; t < 100; t += 0.5) {
        none.currentTime = t;
        ASSERT_EQ(none.GetDipOffset(60, 0), 0.0) << t;
    }

    PacerSpike s(30, 68, 30);
    EXPECT_DOUBLE_EQ(s.duration, 2);
    EXPECT_DOUBLE_EQ(shapeAt(s, 1), 30);
    EXPECT_FALSE(s.CalcTime(1.0));
    EXPECT_TRUE(s.CalcTime(1.0)); // ends when the clock reaches the duration
}

TEST(WaveParts, AngleFolding) {
    struct Case {
        double angle, folded;
    };
    // A direction and its opposite fold alike (80 and -100, 60 and 240).
    for (const auto& c : {Case{115, -65}, Case{-150, 30}, Case{60, 60}, Case{240, 60}, Case{-30, -30}, Case{-100, 80},
                          Case{80, 80}, Case{400, 40}, Case{270, -90}, Case{0, 0}, Case{180, 0}})
        EXPECT_DOUBLE_EQ(Leads::FoldAngle(c.angle), c.folded) << c.angle;
}

TEST(WaveParts, LimbShareGainAndAxisFactor) {
    struct Case {
        Leads::EKGLead lead;
        double limbPercent;
    };
    for (const auto& c :
         {Case{EKGLeadPresets::LeadII(), 1.0}, Case{EKGLeadPresets::LeadAVR(), 1.0},
          Case{EKGLeadPresets::LeadV4(), 0.0}, Case{EKGLeadPresets::LeadV1(), 0.0}, Case{EKGLeadPresets::LeadI(), 0.5},
          Case{{0.5, 0.4}, 0.5}, Case{{30, 30}, 0.5}, Case{{30, 10}, 0.75}}) {
        const double a = c.lead.Axis(), pr = c.lead.PrecordialAxis();
        EXPECT_DOUBLE_EQ(WavePart::GetLimbPercent(a, pr), c.limbPercent) << a << "," << pr;
        EXPECT_DOUBLE_EQ(defaultT().GetMod(a, pr), (1 - c.limbPercent) * 2.45 + c.limbPercent * 1.5);
    }

    const TWave t = defaultT(); // directions 60 / 46
    EXPECT_DOUBLE_EQ(t.GetMod(0, 0), 1.975);
    EXPECT_NEAR(t.GetAxisMod(0, 0), 0.5 * std::cos(60 * kDeg) + 0.5 * std::cos(46 * kDeg), 1e-15);
    EXPECT_NEAR(t.GetAxisMod(60, 0), 1.0, 1e-15);
    EXPECT_NEAR(t.GetAxisMod(0, 46), 1.0, 1e-15);
    EXPECT_NEAR(t.GetAxisMod(-120, 0), -1.0, 1e-15);

    // QRS: the phase of the clock picks the direction; Q has no precordial term.
    QRS q = defaultQrs();
    q.currentTime = 3; // Q, direction 0
    EXPECT_NEAR(q.GetAxisMod(60, 0), 0.5, 1e-15);
    EXPECT_EQ(q.GetAxisMod(0, 30), 0.0);
    q.currentTime = 30; // R, 68 / 30
    EXPECT_NEAR(q.GetAxisMod(60, 0), std::cos(8 * kDeg), 1e-15);
    EXPECT_NEAR(q.GetAxisMod(0, 30), 1.0, 1e-15);
    q.currentTime = 60; // S, 304 against lead II: cos 244 degrees
    EXPECT_NEAR(q.GetAxisMod(60, 0), -0.4384, 1e-4);
    EXPECT_NEAR(q.GetAxisMod(0, 75), std::cos(197 * kDeg), 1e-15);

    q.currentTime = 50;
    EXPECT_DOUBLE_EQ(q.GetAxisOffset(60, 0), q.GetAxisMod(60, 0) * q.CalcOffset(60, 0) * q.GetMod(60, 0));

    // An elevation in a limb lead: elevation x 1.5 x cos(lead - axis); lead I mixes both levels.
    const Elevation e(300, 60, 46);
    EXPECT_NEAR(e.GetAxisOffset(120, 0, 2.0, 7.0), 2.0 * 1.5 * std::cos(60 * kDeg), 1e-14);
    EXPECT_NEAR(e.GetAxisOffset(0, 0, 2.0, 6.0), 4.0 * 1.975 * e.GetAxisMod(0, 0), 1e-14);
    EXPECT_EQ(e.GetAxisOffset(60, 0), 0.0);
}

TEST(WaveParts, ClockEndsAtDuration) {
    PWave p = defaultP();
    int steps = 0;
    while (!p.CalcTime(1.0)) ++steps;
    EXPECT_EQ(steps, 99); // clock values 1 .. 99 are sampled, 100 ends the part
    EXPECT_DOUBLE_EQ(p.currentTime, 100);
}

// The cached pieces (Shape / ShapeV1, PhaseAxisMod, LeadGain, Combine) a summing
// loop may hoist must give exactly what the virtual per-lead calls give.
TEST(WaveParts, CachedPiecesEqualTheDirectFormulas) {
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const auto in = [&](double lo, double hi) { return lo + (hi - lo) * u(rng); };

    std::vector<Leads::EKGLead> leads;
    for (const auto& name : EKGLeadPresets::Names()) leads.push_back(*EKGLeadPresets::ByName(name));
    leads.emplace_back(33.3, 0);
    leads.emplace_back(-12, 71);
    leads.emplace_back(0, 115.5);

    for (int n = 0; n < 300; ++n) {
        std::vector<std::unique_ptr<WavePart>> parts;
        parts.push_back(std::make_unique<PWave>(in(40, 200), in(0, 360), in(0, 360), in(0, 40), in(0, 1), in(0.1, 4),
                                                in(0.1, 4), in(0, 1), in(0, 10), in(0, 10)));
        parts.push_back(std::make_unique<TWave>(in(40, 300), in(0, 360), in(0, 360), in(0, 60), in(0, 1), in(0.1, 4),
                                                in(0.1, 4), in(0, 1)));
        parts.push_back(std::make_unique<QRS>(in(30, 300), std::array<double, 3>{in(0, 360), in(0, 360), in(0, 360)},
                                              std::array<double, 3>{in(0, 360), in(0, 360), in(0, 360)}, in(0, 200),
                                              in(0, 100), in(0, 100), in(0, 1), in(0, 1), in(0, 1), in(0.1, 4),
                                              in(0, 1), in(0.1, 4), in(0, 1), in(0.1, 4)));
        parts.push_back(std::make_unique<PacerSpike>(in(0, 60), in(0, 360), in(0, 360)));
        parts.push_back(std::make_unique<PDivet>(in(40, 200), in(0, 10), in(0, 1)));

        for (auto& part : parts) {
            const double t = in(0, part->duration);
            part->currentTime = t;
            for (const auto& lead : leads) {
                const double a = lead.Axis(), pr = lead.PrecordialAxis();
                const double L = WavePart::GetLimbPercent(a, pr);
                const bool v1 = part->HasV1Shape() && Leads::IsV1Lead(a, pr);
                const double shape = v1 ? part->ShapeV1() : part->Shape();
                const double cached =
                    WavePart::Combine(part->PhaseAxisMod(part->CurrentPhase(), L, a, pr), shape, Leads::LeadGain(L));
                ASSERT_EQ(cached, part->GetAxisOffset(a, pr)) << static_cast<int>(part->Kind()) << " t=" << t;
            }
        }
    }
}

// Whatever the shape parameters within their usual ranges (including the spread
// the scheduler adds and heights that the QRS swing drives below 0), no sample
// is infinite or not a number.
TEST(WaveParts, FiniteOverTheParameterRanges) {
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // Edges of the ranges come up often.
    const auto in = [&](double lo, double hi) {
        const double r = u(rng);
        return r < 0.15 ? lo : r > 0.85 ? hi : lo + (hi - lo) * u(rng);
    };
    const std::vector<Leads::EKGLead> leads = {EKGLeadPresets::LeadI(), EKGLeadPresets::LeadII(),
                                               EKGLeadPresets::LeadV1(), EKGLeadPresets::LeadV5R()};
    const auto sweep = [&](WavePart& part, double step) {
        while (!part.CalcTime(step))
            for (const auto& l : leads) {
                const double v = part.GetAxisOffset(l.Axis(), l.PrecordialAxis());
                ASSERT_TRUE(std::isfinite(v)) << static_cast<int>(part.Kind()) << " t=" << part.currentTime;
            }
    };
    for (int n = 0; n < 1500; ++n) {
        const double step = n % 3 == 0 ? 1.0 : n % 3 == 1 ? 0.25 : in(0.05, 20);
        PWave p(in(1, 200), in(0, 360), in(0, 360), in(0, 120), in(0, 1), in(0.1, 4), in(0.1, 4), in(0, 1), in(0, 10),
                in(0, 10));
        sweep(p, step);
        TWave t(in(1, 300), in(0, 360), in(0, 360), in(0, 60), in(0, 1), in(0.1, 4), in(0.1, 4), in(0, 1));
        sweep(t, step);
        const double w = in(-4, 4); // height swing factor
        const double sv = in(0, 2); // ventricular spread
        QRS q(in(1, 300), {in(0, 360), in(-180, 540), in(-180, 540)}, {in(0, 360), in(-180, 540), in(-180, 540)},
              in(0, 200) * (1 + w), in(0, 100) * (1 + w), in(0, 100) * (1 + w), in(0, 1) + in(-0.5, 0.5) * sv,
              in(0, 1) + in(-0.5, 0.5) * sv, in(0, 1), in(0.1, 4), in(0, 1) + in(-0.5, 0.5) * sv, in(0.1, 4),
              in(0, 1) + in(-0.5, 0.5) * sv, in(0.1, 4));
        sweep(q, step);
        PDivet d(in(0, 200), in(0, 10), in(0, 1));
        sweep(d, step);
        if (HasFatalFailure()) return;
    }
}

// However little crest a P wave has, its V1 shape stays within its heights.
TEST(WaveParts, V1PStaysWithinItsHeights) {
    const auto V1 = EKGLeadPresets::LeadV1();
    for (double roundness : {0.0, 0.05, 0.1, 0.2, 0.3, 0.4, 0.5})
        for (double shift : {0.0, 0.1, 0.3, 0.6, 1.0})
            for (double up : {0.5, 1.0, 3.0}) {
                PWave p(100, 40, 100, 14, roundness, 0.9, 1.5, shift, up, 1);
                while (!p.CalcTime(0.25)) {
                    const double v = p.CalcOffset(V1.Axis(), V1.PrecordialAxis());
                    // The negative lobe (v1Down 1) starts positive before mid-wave.
                    ASSERT_LE(v, std::max(up, 1.0) * 14 + 1e-9) << roundness << " " << shift << " t=" << p.currentTime;
                    ASSERT_GE(v, -14 - 1e-9) << roundness << " " << shift << " t=" << p.currentTime;
                }
            }
}

TEST(WaveParts, DegenerateShapesStayFinite) {
    // No crest: rise and fall meet at slopeTime, where the crest's sine would be 0 / 0.
    const PWave flat(100, 40, 100, 14, 0.0, 0.9, 1.5, 0.3, 1, 1);
    ASSERT_DOUBLE_EQ(flat.slopeTime, 30);
    EXPECT_DOUBLE_EQ(shapeAt(flat, 30), 14.0);
    EXPECT_DOUBLE_EQ(shapeAt(TWave(100, 60, 46, 20, 0.0, 1.9, 2.1, 0.5), 50), 20.0);

    // No rise (shift 0): the rise constant is infinite, yet no sample is, in V1 either.
    const PWave noRise(100, 40, 100, 14, 0.3, 0.9, 1.5, 0.0, 1, 1);
    EXPECT_TRUE(std::isinf(noRise.slopeConstant));
    for (double t = 0.5; t < 100; t += 0.5) {
        ASSERT_TRUE(std::isfinite(shapeAt(noRise, t))) << t;
        ASSERT_TRUE(std::isfinite(shapeAt(noRise, t, EKGLeadPresets::LeadV1()))) << t;
    }

    // An R wave without crest: the slope's end and the phase's end differ by
    // rounding, and these clocks fall between them. They read the R height.
    struct NoCrest {
        double duration, rTime, sTime, t;
    };
    for (const auto& c : {NoCrest{30, 0.08, 0.3, 21}, NoCrest{100, 0.47, 0.44, 56}, NoCrest{50, 0.13, 0.72, 14}}) {
        QRS q(c.duration, {0, 68, 304}, {0, 30, 272}, 70, 27, 10, c.rTime, c.sTime, 0.29, 1.7, 0.0, 1.7, 0.29, 1.7);
        q.currentTime = c.t;
        ASSERT_EQ(q.CurrentPhase(), 1) << c.duration;
        ASSERT_GE(c.t, c.duration * q.qTime + q.rSlopeTime) << c.duration;
        EXPECT_EQ(q.CalcOffset(60, 0), 70.0) << c.duration;
    }

    // Heights swung below 0 draw the complex upside down instead of as NaN.
    const QRS up = defaultQrs();
    const QRS down(98, {0, 68, 304}, {0, 30, 272}, -70, -27, -10, 0.47, 0.46, 0.29, 1.7, 0.29, 1.7, 0.29, 1.7);
    for (double t : {1.0, 3.0, 6.0, 10.0, 30.0, 50.0, 55.0, 70.0, 97.0})
        EXPECT_EQ(shapeAt(down, t), -shapeAt(up, t)) << t;
}
