#pragma once
// A small QRS detector of the tests' own, independent of anything the product
// uses to find beats: smooth over 8 ms, differentiate, take the RMS slope over
// 40 ms, then peaks above a level set from the strip's own beats, at least 200 ms
// apart. The RMS keeps the level linear in amplitude, so small beats of a
// waxing and waning rhythm still count.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace rhythmtest {

// Times (ms) of the QRS complexes found in samples taken every dtMs.
inline std::vector<double> detectQrs(const std::vector<double>& x, double dtMs) {
    const std::size_t n = x.size();
    if (n < 8) return {};
    auto movingAverage = [](const std::vector<double>& v, std::size_t w) {
        std::vector<double> out(v.size());
        double sum = 0;
        for (std::size_t i = 0; i < v.size(); ++i) {
            sum += v[i];
            if (i >= w) sum -= v[i - w];
            out[i] = sum / static_cast<double>(std::min(i + 1, w));
        }
        return out;
    };
    const auto smooth = movingAverage(x, std::max<std::size_t>(1, static_cast<std::size_t>(8 / dtMs)));
    std::vector<double> energy(n, 0.0);
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double d = (smooth[i + 1] - smooth[i - 1]) / (2 * dtMs); // units per ms
        energy[i] = d * d;
    }
    auto integrated = movingAverage(energy, std::max<std::size_t>(1, static_cast<std::size_t>(40 / dtMs)));
    for (double& v : integrated) v = std::sqrt(v);

    // Reference level: the strongest activity of each 1.5 s window, taken at its
    // upper quartile so that a few giant or missing beats do not set it.
    const std::size_t win = static_cast<std::size_t>(1500 / dtMs);
    std::vector<double> maxima;
    for (std::size_t s = 0; s + win <= n; s += win)
        maxima.push_back(*std::max_element(integrated.begin() + s, integrated.begin() + s + win));
    if (maxima.empty()) return {};
    std::sort(maxima.begin(), maxima.end());
    const double reference = maxima[maxima.size() * 3 / 4];
    // Below an RMS slope of 0.6 units per ms nothing is a QRS: that is noise and
    // the slow waves.
    const double threshold = std::max(0.3 * reference, 0.6);

    std::vector<double> beats;
    const std::size_t refractory = static_cast<std::size_t>(200 / dtMs);
    std::size_t i = 1;
    while (i + 1 < n) {
        if (integrated[i] <= threshold) {
            ++i;
            continue;
        }
        // Over threshold: the beat is the peak of this excursion.
        std::size_t peak = i;
        while (i + 1 < n && integrated[i] > threshold) {
            if (integrated[i] > integrated[peak]) peak = i;
            ++i;
        }
        if (beats.empty() || peak * dtMs - beats.back() >= refractory * dtMs) beats.push_back(peak * dtMs);
        i = std::max(i, peak + refractory);
    }
    return beats;
}

struct RhythmMeasure {
    std::size_t beats = 0;
    double rate = 0;           // mean ventricular rate, per minute
    double maxDeviation = 0;   // largest |RR - median| / median
    std::size_t deviating = 0; // RR intervals more than 15 % from the median
    std::vector<double> rr;
};

inline RhythmMeasure measure(const std::vector<double>& beats) {
    RhythmMeasure m;
    m.beats = beats.size();
    if (beats.size() < 2) return m;
    m.rate = 60000.0 * static_cast<double>(beats.size() - 1) / (beats.back() - beats.front());
    for (std::size_t i = 1; i < beats.size(); ++i) m.rr.push_back(beats[i] - beats[i - 1]);
    auto sorted = m.rr;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    for (double r : m.rr) {
        const double dev = std::abs(r - median) / median;
        m.maxDeviation = std::max(m.maxDeviation, dev);
        if (dev > 0.15) ++m.deviating;
    }
    return m;
}

} // namespace rhythmtest
