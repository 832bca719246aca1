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
    const bool oneClock = v["VRatio"] == 1 && v["ARMod"] == 1;
    if (!oneClock) return RateResponse::Fixed;
    if (v["PH"] > 0 && v["P"] > 0 && v["PSuccess"] < 1 && v["CConduction"] > 0 && v["RConduction"] < 1)
        return RateResponse::Conducted;
    if (v["PH"] == 0 && v["VpAmp"] > 0) return RateResponse::VentricularPaced;
    return RateResponse::Fixed;
}

std::vector<std::pair<std::string, double>> RateUpdates(const AuthoredValues& v, double rate, bool adapt) {
    std::vector<std::pair<std::string, double>> out{{"Rate", rate}};
    if (!adapt) return out;
    const RateResponse kind = RateResponseOf(v);
    const double authoredRate = v["Rate"];
    if (kind == RateResponse::Fixed || !Positive(rate) || !Positive(authoredRate)) return out;

    // RR / RR0; one atrial clock, so ARMod is 1 on both sides.
    const double ratio = authoredRate / rate;

    // QT by Bazett, through the part after the QRS.
    const double qrs = v["Qrs"];
    const double st = v["St"];
    const double t = v["T"];
    const double qt = st + t;
    const double fixedPart = std::min(qrs, st); // the T never starts inside the QRS
    const double jt = qt - fixedPart;
    double newSt = st;
    double newT = t;
    if (jt > 0) {
        const double fraction = std::max((qt * std::sqrt(ratio) - fixedPart) / jt, JT_MIN_FRACTION);
        newSt = fixedPart + (st - fixedPart) * fraction;
        newT = t * fraction;
    }

    const double pr = v["Pr"];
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
            const double spread = 1 - std::min(v["Irregularity"], IRREGULARITY_CAP) * 0.5;
            const double room = rr - newSt - newT / spread - TP_MARGIN_MS;
            if (room < newPr) newPr = std::max(room, std::min(PR_HIGH_RATE_MIN, newPr));
        }
    }

    out.emplace_back("Pr", newPr);
    if (kind == RateResponse::Conducted) {
        const double p = v["P"];
        out.emplace_back("P", newPr < pr && pr > 0 ? p * newPr / pr : p);
    }
    out.emplace_back("St", newSt);
    out.emplace_back("T", newT);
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
