// Every built-in rhythm, generated for 30 s as a monitor and a 12-lead would show
// it, measured with the tests' own QRS detector against what its description states.

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>

#include "QrsDetector.h"
#include "ekgcore/Generator.h"
#include "ekgcore/Leads/EKGLeadPresets.h"
#include "ekgcore/Rhythms.h"

using namespace EKGCore;
using namespace rhythmtest;

namespace {

// At the 2 ms step below, 30 s make 15000 samples per row.
constexpr double kSeconds = 30;
constexpr double kStepMs = 2;
constexpr double kSkipMs = 1000; // the first beat starts from a resting core

// A known rate with high left at 0 stands for no ventricular beats at all, which the strip test
// checks as a beat count of zero. Any means that the description says nothing about regularity.
struct Stated {
    bool hasRate = false;
    double low = 0, high = 0;
    enum class Rhythm { Regular, Irregular, Any } rhythm = Rhythm::Any;
};

// The rate and regularity a rhythm's description promises the clinician.
Stated statedIn(const std::string& description) {
    Stated s;
    std::smatch m;
    // "Ventricular rate 60 to 100 per minute" gives low 60 and high 100; decimals are accepted
    // too. Other wording leaves hasRate false, and the strip's rate then goes unchecked.
    if (std::regex_search(description, m,
                          std::regex(R"(Ventricular rate (\d+(?:\.\d+)?) to (\d+(?:\.\d+)?) per minute)"))) {
        s.hasRate = true;
        s.low = std::stod(m[1]);
        s.high = std::stod(m[2]);
    } else if (description.find("No ventricular activity.") != std::string::npos) {
        // Both limits keep their zeros, which marks the expected rate as none.
        s.hasRate = true;
    }
    // The word must end the description and follow a comma or a space. That separator keeps
    // "irregular." from also matching the pattern for "regular.", because the letter before
    // "regular" there is an r.
    if (std::regex_search(description, std::regex(R"((, | )irregular\.$)", std::regex::icase)))
        s.rhythm = Stated::Rhythm::Irregular;
    else if (std::regex_search(description, std::regex(R"((, | )regular\.$)", std::regex::icase)))
        s.rhythm = Stated::Rhythm::Regular;
    return s;
}

// Beat times are in milliseconds from the start of the strip, and a beat at exactly 1000 is kept.
std::vector<double> afterStart(const std::vector<double>& beats) {
    std::vector<double> out;
    for (double b : beats)
        if (b >= kSkipMs) out.push_back(b);
    return out;
}

// The text goes into the failure trace, so a failed limit can be judged from the single RR
// intervals without running the rhythm again.
std::string describe(const RhythmMeasure& m) {
    std::ostringstream o;
    o << m.beats << " beats, rate " << m.rate << ", max RR deviation " << m.maxDeviation << ", " << m.deviating
      << " RR over 15 %; RR:";
    for (double r : m.rr) o << ' ' << r;
    return o.str();
}

LeadLayout twelveLeads() {
    using P = EKGLeadPresets;
    // One lead per row lets each lead run for the whole strip. The order matters, since the strip
    // test takes row 1 as lead II.
    LeadLayout l;
    for (const auto& lead : {P::LeadI(), P::LeadII(), P::LeadIII(), P::LeadAVR(), P::LeadAVL(), P::LeadAVF(),
                             P::LeadV1(), P::LeadV2(), P::LeadV3(), P::LeadV4(), P::LeadV5(), P::LeadV6()})
        l.push_back({lead});
    return l;
}

std::vector<std::string> rhythmNames() {
    std::vector<std::string> names;
    for (const auto& [name, def] : Rhythms::Waves()) names.push_back(name);
    return names;
}

std::string testName(const testing::TestParamInfo<std::string>& info) {
    std::string s;
    // GoogleTest accepts only letters, digits and underscores here, so "P-Wave Asystole" becomes
    // "P_Wave_Asystole". Names that differ only in punctuation would collide. The cast is needed
    // because isalnum is undefined for negative char values.
    for (char c : info.param) s += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return s;
}

class RhythmStrip : public testing::TestWithParam<std::string> {};

} // namespace

TEST(RhythmDescriptions, EveryRhythmStatesItsRegularity) {
    for (const auto& [name, def] : Rhythms::Waves()) {
        // A description whose wording the patterns miss would quietly switch off checks in the
        // strip test. This test makes such a description fail instead.
        const Stated s = statedIn(def.Description);
        // Fibrillation has no countable rate; P-wave asystole has no QRS but P waves that this
        // QRS detector would count.
        if (name != "Ventricular Fibrillation" && name != "Fine Ventricular Fibrillation" &&
            name != "P-Wave Asystole") {
            EXPECT_TRUE(s.hasRate) << name << ": " << def.Description;
        }
        // These three may leave the regularity open, and the strip test then puts no limit on
        // their RR intervals.
        if (name != "Asystole" && name != "Torsades de Pointes" && name != "P-Wave Asystole") {
            EXPECT_NE(s.rhythm, Stated::Rhythm::Any) << name << ": " << def.Description;
        }
    }
}

TEST_P(RhythmStrip, LeadIIAndTwelveLeadsMatchTheDescription) {
    const WaveDefinition& def = Rhythms::Waves().at(GetParam());
    const Stated stated = statedIn(def.Description);

    Generator monitor({{EKGLeadPresets::LeadII()}}, def);
    const auto leadII = monitor.GetVoltages(kSeconds * 1000, kStepMs).at(0);
    // A wrong length would shift the time scale that the rate is worked out from, so the test
    // stops here.
    ASSERT_EQ(leadII.size(), static_cast<std::size_t>(kSeconds * 1000 / kStepMs));
    // Comparisons with NaN are false, so bad samples could pass through the detector as silence.
    // Stopping at the first one prevents that.
    for (double v : leadII) ASSERT_TRUE(std::isfinite(v)) << "lead II";

    Generator twelve(twelveLeads(), def);
    const auto rows = twelve.GetVoltages(kSeconds * 1000, kStepMs);
    ASSERT_EQ(rows.size(), 12u);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (double v : rows[r]) ASSERT_TRUE(std::isfinite(v)) << "12-lead row " << r;
    // The monitor's lead II and the 12-lead's lead II rhythm row (same beats,
    // different noise tables) must both show what the description states.
    const std::pair<const char*, const std::vector<double>*> strips[] = {{"monitor lead II", &leadII},
                                                                         {"12-lead lead II", &rows[1]}};
    for (const auto& [label, strip] : strips) {
        // Detection runs on the whole strip and early beats are dropped afterwards, so the
        // detector has the first second to settle and beat times still count from the strip's
        // start.
        const auto m = measure(afterStart(detectQrs(*strip, kStepMs)));
        SCOPED_TRACE(std::string(label) + ": " + describe(m));
        if (stated.hasRate) {
            // No beats means no usable rate, so the count is tested instead of the limits.
            if (stated.high == 0) {
                EXPECT_EQ(m.beats, 0u);
            } else {
                EXPECT_GE(m.rate, stated.low);
                EXPECT_LE(m.rate, stated.high);
            }
        }
        if (stated.rhythm == Stated::Rhythm::Regular) {
            // The largest single deviation is limited, so one early or dropped beat is enough to
            // fail a rhythm stated as regular.
            EXPECT_LE(m.maxDeviation, 0.12) << "stated regular";
        }
        if (stated.rhythm == Stated::Rhythm::Irregular) {
            // At least two intervals must stand out, so a single odd interval does not make a
            // strip irregular.
            EXPECT_GE(m.deviating, 2u) << "stated irregular";
        }
    }
}

// Each rhythm becomes a test of its own, so a failure names its rhythm and the others still run.
INSTANTIATE_TEST_SUITE_P(BuiltIn, RhythmStrip, testing::ValuesIn(rhythmNames()), testName);

// Pacing spikes last 2 ms, so they show only in finely sampled strips: a spike is
// a one-sample excursion that comes straight back.
TEST(RhythmStrip, PacedRhythmsShowTheirSpikes) {
    for (const auto& [name, def] : Rhythms::Waves()) {
        // The category alone decides which way a rhythm is tested: paced ones must show spikes and
        // the rest must show none.
        const bool paced = def.Category == "Paced";
        Generator g({{EKGLeadPresets::LeadII()}}, def);
        const auto x = g.GetVoltages(10000, 1).at(0);
        std::size_t spikes = 0;
        // The first and last samples are left out because each lacks a neighbour.
        for (std::size_t i = 1; i + 1 < x.size(); ++i) {
            const double up = x[i] - x[i - 1], down = x[i + 1] - x[i];
            // Samples 0, 40, 2 count: up is 40, down is -38, and the net change of 2 is below half
            // of 38. A steep slope such as 0, 20, 40 fails because both steps have the same sign,
            // and 0, 40, 22 fails because 22 is not below half of 18.
            if (std::abs(up) > 15 && std::abs(down) > 15 && up * down < 0 &&
                std::abs(x[i + 1] - x[i - 1]) < 0.5 * std::min(std::abs(up), std::abs(down)))
                ++spikes;
        }
        // Five spikes in 10 s match a paced rate of only 30 per minute, so the limit leaves room
        // for slow pacing.
        if (paced)
            EXPECT_GE(spikes, 5u) << name;
        else
            EXPECT_EQ(spikes, 0u) << name;
    }
}
