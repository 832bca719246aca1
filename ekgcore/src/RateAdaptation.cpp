#include "ekgcore/RateAdaptation.h"

#include <algorithm>
#include <cmath>

#include "ekgcore/EKGData/RhythmProperties.h"

namespace EKGCore {

namespace {

// The normal PR interval, ms, and the shortest a normal PR gives way to at high rates.
constexpr double PR_NORMAL_MIN = 120.0;
constexpr double PR_NORMAL_MAX = 200.0;
constexpr double PR_HIGH_RATE_MIN = 90.0;
// A prolonged PR is not shortened below this (or below its own value when that is less).
constexpr double PR_PROLONGED_MIN = 210.0;
// Exponent of the PR's own rate dependence: about 20 % shorter from 60 to 150 /min.
constexpr double PR_RATE_EXPONENT = 0.25;
// The ST segment and T wave never shrink below this share of their authored length.
constexpr double JT_MIN_FRACTION = 0.3;
// Clear time between the end of the T wave and the next P, ms, besides the jitter the
// rhythm's own irregularity gives the T-to-P wait (taken at no more than 0.2 for this).
constexpr double TP_MARGIN_MS = 5.0;
constexpr double IRREGULARITY_CAP = 0.2;
// A QTc (Bazett, at the authored rate) above this is a long QT, beyond what a wide QRS
// adds, ms: such a heart beats no faster than its QT leaves room for.
constexpr double QTC_LONG = 480.0;
// The T-P segment, ms, a long-QT heart keeps at the fastest rate it reaches.
constexpr double LONG_QT_TP_MS = 30.0;
// An n:1 AV block is a block of a sinus or atrial rhythm: its atrial rate goes no higher
// than this, per minute, so its ventricular rate tops out at this over n.
constexpr double BLOCK_ATRIAL_RATE_MAX = 200.0;
// The flutter-wave rate a set rate keeps, per minute, and the conduction ratios it picks from.
constexpr double FLUTTER_RATE_MIN = 250.0;
constexpr double FLUTTER_RATE_MAX = 350.0;
constexpr double FLUTTER_RATE_TYPICAL = 300.0;
constexpr int FLUTTER_RATIOS[] = {2, 3, 4};

const EKGData::RhythmProperties& Defaults() {
    static const EKGData::RhythmProperties defaults;
    return defaults;
}

bool Positive(double v) {
    return std::isfinite(v) && v > 0;
}

} // namespace

AuthoredValues::AuthoredValues(const std::vector<std::pair<std::string, double>>& values) : m_values(values) {}

AuthoredValues::AuthoredValues(const WaveDefinition& definition) {
    m_values.reserve(definition.Props.size());
    for (const auto& p : definition.Props) m_values.emplace_back(p.Name, *p.DefaultValue());
}

double AuthoredValues::operator[](const std::string& name) const {
    for (auto it = m_values.rbegin(); it != m_values.rend(); ++it)
        if (it->first == name) return it->second;
    return Defaults().GetProp(name).Value();
}

RateResponse RateResponseOf(const AuthoredValues& v) {
    if (v["FlutterConduction"] >= 0.5 && v["VRatio"] < 1 && v["ARMod"] > 1 && v["AtrialClock"] < 0.5)
        return RateResponse::Flutter;
    const bool visibleP = v["PH"] > 0 && v["P"] > 0 && v["PSuccess"] < 1;
    if (v["AtrialClock"] >= 0.5 && v["AVRefractory"] > 0 && v["VRatio"] == 1 && v["ARMod"] >= 2 &&
        v["RConduction"] == 0 && v["CConduction"] == 1 && visibleP)
        return RateResponse::Blocked;
    const bool oneClock = v["VRatio"] == 1 && v["ARMod"] == 1;
    if (!oneClock) return RateResponse::Fixed;
    if (v["PH"] > 0 && v["P"] > 0 && v["PSuccess"] < 1 && v["CConduction"] > 0 && v["RConduction"] < 1)
        return RateResponse::Conducted;
    if (v["PH"] == 0 && v["VpAmp"] > 0) return RateResponse::VentricularPaced;
    return RateResponse::Fixed;
}

namespace {

// QT by Bazett for an R-R interval `ratio` times the authored one, through the part after
// the QRS: the new ST and T.
std::pair<double, double> BazettStT(const AuthoredValues& v, double ratio) {
    const double qrs = v["Qrs"];
    const double st = v["St"];
    const double t = v["T"];
    const double qt = st + t;
    const double fixedPart = std::min(qrs, st); // the T never starts inside the QRS
    const double jt = qt - fixedPart;
    if (!(jt > 0)) return {st, t};
    const double fraction = std::max((qt * std::sqrt(ratio) - fixedPart) / jt, JT_MIN_FRACTION);
    return {fixedPart + (st - fixedPart) * fraction, t * fraction};
}

// The conduction ratio for a flutter at the ventricular `rate`: the authored one while it
// keeps the flutter waves within their range, else the one that comes nearest the typical
// flutter rate.
double FlutterRatio(double authoredRatio, double rate) {
    const double authoredFlutter = authoredRatio * rate;
    if (authoredFlutter >= FLUTTER_RATE_MIN && authoredFlutter <= FLUTTER_RATE_MAX) return authoredRatio;
    double best = FLUTTER_RATIOS[0];
    for (int n : FLUTTER_RATIOS)
        if (std::abs(n * rate - FLUTTER_RATE_TYPICAL) < std::abs(best * rate - FLUTTER_RATE_TYPICAL)) best = n;
    return best;
}

// Flutter on its own ventricular clock (R-R = flutter cycle / VRatio): "Rate" stays the
// ventricular rate, the conduction ratio follows it, the flutter waves keep their range and
// their share of the flutter cycle, and the QT follows the ventricular rate.
void FlutterUpdates(const AuthoredValues& v, double rate, std::vector<std::pair<std::string, double>>& out) {
    const double authoredFlutter = v["Rate"] * v["ARMod"];
    const double n = FlutterRatio(std::round(1 / v["VRatio"]), rate);
    // Where no whole ratio reaches the range (below 62.5, 117..125 and over 175 per minute)
    // the flutter stays at its edge and the ratio is not quite whole; the ventricles keep
    // the set rate either way.
    const double flutter = std::clamp(n * rate, FLUTTER_RATE_MIN, FLUTTER_RATE_MAX);
    out.emplace_back("ARMod", flutter / rate);
    out.emplace_back("VRatio", rate / flutter);
    out.emplace_back("P", v["P"] * authoredFlutter / flutter);
    const auto [st, t] = BazettStT(v, v["Rate"] / rate);
    out.emplace_back("St", st);
    out.emplace_back("T", t);
}

} // namespace

std::vector<std::pair<std::string, double>> RateUpdates(const AuthoredValues& v, double rate, bool adapt) {
    std::vector<std::pair<std::string, double>> out{{"Rate", rate}};
    if (!adapt) return out;
    const RateResponse kind = RateResponseOf(v);
    const double authoredRate = v["Rate"];
    if (kind == RateResponse::Fixed || !Positive(rate) || !Positive(authoredRate)) return out;
    if (kind == RateResponse::Flutter) {
        FlutterUpdates(v, rate, out);
        return out;
    }

    // An n:1 block beats at the set rate while its atrial rate (n times it) stays a sinus
    // or atrial one.
    const double conduction = kind == RateResponse::Blocked ? v["ARMod"] : 1.0;
    if (kind == RateResponse::Blocked) {
        rate = std::min(rate, BLOCK_ATRIAL_RATE_MAX / conduction);
        out.front().second = rate;
    }

    const double pr = v["Pr"];
    const double spread = 1 - std::min(v["Irregularity"], IRREGULARITY_CAP) * 0.5;
    const double qtc = (v["St"] + v["T"]) / std::sqrt(60.0 / authoredRate);
    if (kind == RateResponse::Conducted && rate > authoredRate && qtc > QTC_LONG) {
        // One to one, a long-QT heart beats no faster than its QT and the shortest PR
        // allow: the cycle holds the QT, a short T-P segment and a PR of 90 ms. Inside the range a controller
        // sets, the rate stops at the fastest that still fits (Long QT: about 106).
        const double shortestPr = std::min(PR_HIGH_RATE_MIN, pr);
        auto fits = [&](double r) {
            const auto [st, t] = BazettStT(v, authoredRate / r);
            return 60000.0 / r - st - t - LONG_QT_TP_MS >= shortestPr;
        };
        if (!fits(rate) && fits(authoredRate)) {
            double lo = authoredRate, hi = rate;
            for (int i = 0; i < 40; ++i) (fits((lo + hi) / 2) ? lo : hi) = (lo + hi) / 2;
            rate = lo;
            out.front().second = rate;
        }
    }

    // RR / RR0; ARMod is the same on both sides.
    const double ratio = authoredRate / rate;
    const auto [newSt, newT] = BazettStT(v, ratio);

    const double gentle = pr * std::pow(ratio, PR_RATE_EXPONENT);
    double newPr = pr;
    if (kind == RateResponse::VentricularPaced) {
        newPr = gentle;
    } else if (pr > PR_NORMAL_MAX) {
        newPr = std::max(gentle, std::min(pr, PR_PROLONGED_MIN));
    } else if (pr >= PR_NORMAL_MIN) {
        newPr = std::clamp(gentle, PR_NORMAL_MIN, PR_NORMAL_MAX);
        if (ratio < 1) {
            // The longest PR that lets the next P start once the T has ended: the engine
            // starts the P a T-to-P wait after the T's start, Tp = RR - PR - St, spread by
            // the irregularity.
            const double rr = 60000.0 / rate;
            const double room = rr - newSt - newT / spread - TP_MARGIN_MS;
            if (room < newPr) newPr = std::max(room, std::min(PR_HIGH_RATE_MIN, newPr));
        }
    }

    out.emplace_back("Pr", newPr);
    if (kind != RateResponse::VentricularPaced) {
        const double p = v["P"];
        out.emplace_back("P", newPr < pr && pr > 0 ? p * newPr / pr : p);
    }
    out.emplace_back("St", newSt);
    out.emplace_back("T", newT);
    if (kind == RateResponse::Blocked) {
        // The P waves k P-P after a conducted one fall k P-P - PR after its QRS: the
        // refractory period ends halfway between the (n-1)th and the nth, so every nth conducts.
        const double pp = 60000.0 / (rate * conduction);
        out.emplace_back("AVRefractory", (conduction - 0.5) * pp - newPr);
    }
    return out;
}

void ApplyRate(WaveDefinition& definition, double rate, bool adapt) {
    const auto updates = RateUpdates(AuthoredValues(definition), rate, adapt);
    for (const auto& [name, value] : updates) {
        bool found = false;
        for (auto& p : definition.Props) {
            if (p.Name != name) continue;
            p.Value = value;
            found = true;
        }
        if (!found) definition.Props.emplace_back(value, std::nullopt, std::nullopt, name);
    }
}

} // namespace EKGCore
