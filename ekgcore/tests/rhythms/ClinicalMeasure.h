#pragma once
// The tests' own clinical reader of a 12-lead: it finds waves in the sampled
// voltages only (never in the rhythm's properties) and measures what a
// clinician measures on paper: rate, R-R and P-P series, PR, QRS width, QT and
// QTc, the ST level at J + 60 ms against the PR baseline, QRS polarity, pauses.
//
// Waves are found on the summed slope of all leads. Each lead's slope is taken
// as the median of five successive sample differences, so a level step (an ST
// or PR level switching on or off) or a 2 ms pacing spike does not count as a
// wave, while a QRS, whose slope lasts, does.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "ekgcore/Units.h"

namespace clinical {

// Row order of a strip: the twelve standard leads, then any extra (e.g. V4R).
enum Lead : std::size_t { I, II, III, aVR, aVL, aVF, V1, V2, V3, V4, V5, V6, kStandardLeads };

struct Interval {
    double onset = 0, offset = 0; // ms
};

struct Beat {
    Interval qrs;
    double peak = 0;    // ms, strongest slope of the complex
    double tEnd = -1;   // ms; -1 when no T wave was found
    double pOnset = -1; // ms, onset of the P that precedes it within 400 ms; -1 when none
    double width() const { return qrs.offset - qrs.onset; }
};

inline double median(std::vector<double> v) {
    if (v.empty()) return std::numeric_limits<double>::quiet_NaN();
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

class Reading {
public:
    // rows[lead][sample], one sample every dtMs; rows 0-11 the standard leads.
    Reading(std::vector<std::vector<double>> rows, double dtMs) : rows_(std::move(rows)), dt_(dtMs) {
        n_ = rows_.empty() ? 0 : rows_[0].size();
        buildActivity();
        findQrs();
        findTAndP();
    }

    const std::vector<Beat>& beats() const noexcept { return beats_; }
    const std::vector<Interval>& pWaves() const noexcept { return p_; }
    double durationMs() const noexcept { return static_cast<double>(n_) * dt_; }
    // Summed slope of the standard leads, units per ms, one value a sample.
    const std::vector<double>& activity() const noexcept { return activity_; }

    // Onset of the first QRS; +inf when there is none.
    double firstQrs() const {
        return beats_.empty() ? std::numeric_limits<double>::infinity() : beats_.front().qrs.onset;
    }
    std::vector<double> rr() const {
        std::vector<double> out;
        // Between the steepest points: a complex's onset can blur into a T wave it follows closely.
        for (std::size_t i = 1; i < beats_.size(); ++i) out.push_back(beats_[i].peak - beats_[i - 1].peak);
        return out;
    }
    std::vector<double> pp() const {
        std::vector<double> out;
        for (std::size_t i = 1; i < p_.size(); ++i) out.push_back(p_[i].onset - p_[i - 1].onset);
        return out;
    }
    // Mean ventricular rate per minute; 0 with fewer than two complexes.
    double rate() const {
        if (beats_.size() < 2) return 0;
        return 60000.0 * static_cast<double>(beats_.size() - 1) / (beats_.back().qrs.onset - beats_.front().qrs.onset);
    }
    double atrialRate() const {
        if (p_.size() < 2) return 0;
        return 60000.0 * static_cast<double>(p_.size() - 1) / (p_.back().onset - p_.front().onset);
    }
    std::vector<double> pr() const {
        std::vector<double> out;
        for (const auto& b : beats_)
            if (b.pOnset >= 0) out.push_back(b.qrs.onset - b.pOnset);
        return out;
    }
    double qrsWidth() const {
        std::vector<double> w;
        for (const auto& b : beats_) w.push_back(b.width());
        return median(w);
    }
    double qt() const {
        std::vector<double> q;
        for (const auto& b : beats_)
            if (b.tEnd > 0) q.push_back(b.tEnd - b.qrs.onset);
        return median(q);
    }
    // Bazett: QT / sqrt(RR in s).
    double qtc() const { return qt() / std::sqrt(median(rr()) / 1000.0); }

    // ST level at J + 60 ms against the PR baseline, in mm at 10 mm/mV, median over beats.
    double stMm(std::size_t lead) const {
        std::vector<double> v;
        const auto& x = rows_[lead];
        for (const auto& b : beats_) {
            const double base = baseline(lead, b);
            const std::size_t j = idx(b.qrs.offset + 60);
            if (j >= n_ || std::isnan(base)) continue;
            v.push_back((x[j] - base) / (EKGCore::kUnitsPerMillivolt / 10.0));
        }
        return median(v);
    }

    // Sign of each complex's largest deflection from its baseline in one lead.
    std::vector<int> polarity(std::size_t lead) const {
        std::vector<int> out;
        for (const auto& b : beats_) out.push_back(deflection(lead, b.qrs) >= 0 ? 1 : -1);
        return out;
    }
    int polarityChanges(std::size_t lead) const {
        const auto p = polarity(lead);
        int c = 0;
        for (std::size_t i = 1; i < p.size(); ++i) c += p[i] != p[i - 1];
        return c;
    }
    // Largest deflection (signed, engine units) of a wave in a lead, from the level just before it.
    double deflection(std::size_t lead, const Interval& w) const {
        const auto& x = rows_[lead];
        const std::size_t a = idx(w.onset), e = std::min(idx(w.offset), n_ - 1);
        const double base = x[a > 2 ? a - 2 : 0];
        double best = 0;
        for (std::size_t i = a; i <= e; ++i)
            if (std::abs(x[i] - base) > std::abs(best)) best = x[i] - base;
        return best;
    }
    // The signs of a complex's successive deflections in one lead beyond +-minUnits of its
    // baseline, e.g. "+-+" for an rSR'.
    std::string lobes(std::size_t lead, const Beat& b, double minUnits) const {
        const auto& x = rows_[lead];
        const std::size_t a = idx(b.qrs.onset), e = std::min(idx(b.qrs.offset), n_ - 1);
        const double base = x[a > 2 ? a - 2 : 0];
        std::string out;
        for (std::size_t i = a; i <= e; ++i) {
            const double v = x[i] - base;
            if (v > minUnits && (out.empty() || out.back() != '+')) out += '+';
            if (v < -minUnits && (out.empty() || out.back() != '-')) out += '-';
        }
        return out;
    }
    // Count of distinct (polarity in each given lead) patterns among the given waves,
    // counting a lead only where the deflection exceeds minUnits.
    std::size_t distinctShapes(const std::vector<Interval>& waves, const std::vector<std::size_t>& leads,
                               double minUnits) const {
        std::set<std::vector<int>> shapes;
        for (const auto& w : waves) {
            std::vector<int> s;
            for (auto l : leads) {
                const double d = deflection(l, w);
                s.push_back(std::abs(d) < minUnits ? 0 : (d > 0 ? 1 : -1));
            }
            shapes.insert(s);
        }
        return shapes.size();
    }
    // Steepest slope of one lead, in mV per ms.
    double maxSlopeMvPerMs(std::size_t lead) const {
        const auto& x = rows_[lead];
        double m = 0;
        for (std::size_t i = 1; i < n_; ++i) m = std::max(m, std::abs(x[i] - x[i - 1]) / dt_);
        return m / EKGCore::kUnitsPerMillivolt;
    }
    // Waves per minute of one lead: upward crossings of its 300 ms running mean with
    // a hysteresis of hystMv, after smoothing over 12 ms.
    double oscillationRate(std::size_t lead, double hystMv) const {
        const auto& x = rows_[lead];
        const auto slow = running(x, idxLen(300));
        const auto fast = running(x, idxLen(12));
        const double h = hystMv * EKGCore::kUnitsPerMillivolt;
        int crossings = 0;
        int state = 0;
        for (std::size_t i = 0; i < n_; ++i) {
            const double d = fast[i] - slow[i];
            if (d > h && state <= 0) {
                if (state < 0) ++crossings;
                state = 1;
            } else if (d < -h) {
                state = -1;
            }
        }
        return 60000.0 * crossings / durationMs();
    }
    // Of the time one lead spends more than offMv away from 0 (the baseline of a trace
    // without noise), the share on its less visited side: 0.5 for a trace that swings
    // evenly to both sides, 0 for one that only rises from the baseline.
    double polarityBalance(std::size_t lead, double offMv) const {
        const double h = offMv * EKGCore::kUnitsPerMillivolt;
        double above = 0, below = 0;
        for (double v : rows_[lead]) {
            above += v > h;
            below += v < -h;
        }
        return above + below > 0 ? std::min(above, below) / (above + below) : 0.0;
    }
    // Peak-to-peak of one lead between two times, in mV.
    double spanMv(std::size_t lead, double fromMs, double toMs) const {
        const auto& x = rows_[lead];
        const std::size_t a = std::min(idx(fromMs), n_ - 1), e = std::min(idx(toMs), n_ - 1);
        if (e <= a) return 0;
        const auto [lo, hi] = std::minmax_element(x.begin() + static_cast<std::ptrdiff_t>(a),
                                                  x.begin() + static_cast<std::ptrdiff_t>(e) + 1);
        return (*hi - *lo) / EKGCore::kUnitsPerMillivolt;
    }
    double rowSpanMv(std::size_t lead) const {
        const auto [lo, hi] = std::minmax_element(rows_[lead].begin(), rows_[lead].end());
        return (*hi - *lo) / EKGCore::kUnitsPerMillivolt;
    }

    // Complexes wider than minWidth (premature ventricular complexes among narrow beats).
    std::vector<std::size_t> wideBeats(double minWidth) const {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < beats_.size(); ++i)
            if (beats_[i].width() >= minWidth) out.push_back(i);
        return out;
    }
    std::vector<Interval> qrsOf(const std::vector<std::size_t>& which) const {
        std::vector<Interval> out;
        for (auto i : which) out.push_back(beats_[i].qrs);
        return out;
    }

private:
    std::size_t idx(double ms) const { return ms <= 0 ? 0 : static_cast<std::size_t>(std::lround(ms / dt_)); }
    std::size_t idxLen(double ms) const { return std::max<std::size_t>(1, idx(ms)); }
    double ms(std::size_t i) const { return static_cast<double>(i) * dt_; }

    static std::vector<double> running(const std::vector<double>& v, std::size_t w) {
        // Centred running mean over w samples.
        std::vector<double> prefix(v.size() + 1, 0.0);
        for (std::size_t i = 0; i < v.size(); ++i) prefix[i + 1] = prefix[i] + v[i];
        std::vector<double> out(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            const std::size_t a = i >= w / 2 ? i - w / 2 : 0;
            const std::size_t b = std::min(v.size(), i + w / 2 + 1);
            out[i] = (prefix[b] - prefix[a]) / static_cast<double>(b - a);
        }
        return out;
    }

    void buildActivity() {
        std::vector<double> sum(n_, 0.0);
        const std::size_t leads = std::min<std::size_t>(rows_.size(), kStandardLeads);
        for (std::size_t l = 0; l < leads; ++l) {
            const auto& x = rows_[l];
            std::vector<double> d(n_, 0.0);
            for (std::size_t i = 1; i < n_; ++i) d[i] = std::abs(x[i] - x[i - 1]) / dt_;
            for (std::size_t i = 2; i + 2 < n_; ++i) {
                double w[5] = {d[i - 2], d[i - 1], d[i], d[i + 1], d[i + 2]};
                std::nth_element(w, w + 2, w + 5);
                sum[i] += w[2];
            }
        }
        activity_ = running(sum, idxLen(8));
    }

    // Complexes: runs of summed slope above a level set from the strip's own
    // strongest activity, widened to where the slope dies away.
    void findQrs() {
        if (n_ == 0) return;
        const std::size_t win = idxLen(1500);
        std::vector<double> maxima;
        for (std::size_t s = 0; s + win <= n_; s += win)
            maxima.push_back(*std::max_element(activity_.begin() + s, activity_.begin() + s + win));
        if (maxima.empty()) return;
        std::sort(maxima.begin(), maxima.end());
        const double reference = maxima[maxima.size() * 3 / 4];
        const double threshold = std::max(0.3 * reference, kQrsFloor);
        std::vector<Interval> runs;
        for (std::size_t i = 0; i < n_;) {
            if (activity_[i] <= threshold) {
                ++i;
                continue;
            }
            const std::size_t a = i;
            while (i < n_ && activity_[i] > threshold) ++i;
            if (!runs.empty() && ms(a) - runs.back().offset < 40)
                runs.back().offset = ms(i);
            else
                runs.push_back({ms(a), ms(i)});
        }
        for (const auto& r : runs) {
            // Too brief to be a complex (the steep end of a T wave), or cut off by the
            // end of the strip.
            if (r.offset - r.onset < 25 || idx(r.offset) + 1 >= n_) continue;
            std::size_t a = idx(r.onset), e = idx(r.offset);
            std::size_t peak = a;
            for (std::size_t i = a; i < e && i < n_; ++i)
                if (activity_[i] > activity_[peak]) peak = i;
            const double edge = std::max(kEdge, 0.04 * activity_[peak]);
            // Out to where the slope dies away, or to a valley of low slope where the
            // complex runs straight into a neighbouring wave (a P with no PR segment).
            const double valley = 0.15 * activity_[peak];
            while (a > 0 && activity_[a - 1] > edge && !(activity_[a - 1] > activity_[a] && activity_[a] < valley)) --a;
            while (e + 1 < n_ && activity_[e] > edge && !(activity_[e + 1] > activity_[e] && activity_[e] < valley))
                ++e;
            // The smoothing widens the run by about as much as the edge level trims it.
            Beat b;
            b.qrs = {ms(a), ms(e)};
            b.peak = ms(peak);
            if (!beats_.empty() && b.qrs.onset < beats_.back().qrs.offset + 30) {
                beats_.back().qrs.offset = std::max(beats_.back().qrs.offset, b.qrs.offset);
                continue;
            }
            beats_.push_back(b);
        }
    }

    // Other waves: runs of slope above a low level, joined across short gaps (a
    // crest), outside the complexes. The first of at least 40 ms after a complex within 350 ms
    // of its onset is its T wave; the rest are P (or flutter) waves.
    void findTAndP() {
        std::vector<bool> inQrs(n_, false);
        for (const auto& b : beats_)
            for (std::size_t i = idx(b.qrs.onset); i <= idx(b.qrs.offset) && i < n_; ++i) inQrs[i] = true;
        std::vector<Interval> bumps;
        for (std::size_t i = 0; i < n_;) {
            if (inQrs[i] || activity_[i] <= kEdge) {
                ++i;
                continue;
            }
            const std::size_t a = i;
            while (i < n_ && !inQrs[i] && activity_[i] > kEdge) ++i;
            if (!bumps.empty() && ms(a) - bumps.back().offset < 25 && !anyQrsBetween(bumps.back().offset, ms(a)))
                bumps.back().offset = ms(i);
            else
                bumps.push_back({ms(a), ms(i)});
        }
        std::vector<bool> isT(bumps.size(), false);
        for (auto& b : beats_) {
            for (std::size_t k = 0; k < bumps.size(); ++k) {
                // The dying tail of the complex itself is too short to be a wave.
                if (bumps[k].onset < b.qrs.offset - 1 || bumps[k].offset - bumps[k].onset < 40) continue;
                if (bumps[k].onset <= b.qrs.onset + 350 && !anyQrsBetween(b.qrs.offset + 1, bumps[k].onset)) {
                    isT[k] = true;
                    b.tEnd = bumps[k].offset - 4;
                }
                break;
            }
        }
        for (std::size_t k = 0; k < bumps.size(); ++k)
            if (!isT[k] && bumps[k].offset - bumps[k].onset >= 30)
                p_.push_back({bumps[k].onset + 4, bumps[k].offset - 4});
        for (auto& b : beats_) {
            for (auto it = p_.rbegin(); it != p_.rend(); ++it)
                if (it->onset < b.qrs.onset) {
                    if (b.qrs.onset - it->onset <= 400) b.pOnset = it->onset;
                    break;
                }
        }
    }

    bool anyQrsBetween(double a, double e) const {
        for (const auto& b : beats_)
            if (b.qrs.onset < e && b.qrs.offset > a) return true;
        return false;
    }

    // PR-segment level: the mean of the 10 ms ending 5 ms before the complex.
    double baseline(std::size_t lead, const Beat& b) const {
        const std::size_t e = idx(b.qrs.onset - 5);
        const std::size_t a = idx(b.qrs.onset - 15);
        if (b.qrs.onset < 20 || e >= n_) return std::numeric_limits<double>::quiet_NaN();
        double s = 0;
        for (std::size_t i = a; i < e; ++i) s += rows_[lead][i];
        return s / static_cast<double>(e - a);
    }

    // Summed slopes (engine units per ms over twelve leads).
    static constexpr double kQrsFloor = 10.0;
    static constexpr double kEdge = 0.25;

    std::vector<std::vector<double>> rows_;
    double dt_;
    std::size_t n_ = 0;
    std::vector<double> activity_;
    std::vector<Beat> beats_;
    std::vector<Interval> p_;
};

} // namespace clinical
