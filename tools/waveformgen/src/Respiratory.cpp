#include "Respiratory.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace waveformgen {

namespace {

constexpr double PI = 3.14159265358979323846;

double SmoothStep(double u) {
    u = std::clamp(u, 0.0, 1.0);
    return u * u * (3.0 - 2.0 * u);
}

double Gauss(double t, double mu, double sigma) {
    return std::exp(-(t - mu) * (t - mu) / (2.0 * sigma * sigma));
}

// A Gaussian with different widths on each side of its peak.
double SkewGauss(double t, double mu, double left, double right) {
    return Gauss(t, mu, t < mu ? left : right);
}

// One breath of a capnogram, relative to its end-tidal level, over a fraction x of the
// breath (0 = start of expiration). Phase I (dead space, no CO2) up to riseStart, phase II
// (the expiratory upstroke) over riseTime up to shoulder, phase III (alveolar plateau,
// slowly rising) up to the end-tidal point at fallStart, then the inspiratory downstroke
// over fallTime and CO2-free inspiration to the end.
struct Breath {
    double riseStart = 0.04;
    double riseTime = 0.07;
    double shoulder = 0.93;
    double fallStart = 0.62;
    double fallTime = 0.05;
    // Bronchospasm: alveoli empty unevenly, so the upstroke never squares off; the
    // curve climbs exponentially (time constant finTau) all the way to end-tidal.
    bool sharkFin = false;
    double finTau = 0.2;

    double At(double x) const {
        if (x < riseStart) return 0.0;
        double endTidal = 1.0;
        if (x < fallStart) {
            const double u = x - riseStart;
            if (sharkFin) {
                const double span = fallStart - riseStart;
                const double v = (1.0 - std::exp(-u / finTau)) / (1.0 - std::exp(-span / finTau));
                return v * SmoothStep(u / 0.03);
            }
            if (u < riseTime) return shoulder * SmoothStep(u / riseTime);
            return shoulder + (1.0 - shoulder) * (u - riseTime) / (fallStart - riseStart - riseTime);
        }
        return endTidal * (1.0 - SmoothStep((x - fallStart) / fallTime));
    }
};

// n samples of one breath scaled to level.
void AppendBreath(std::vector<double>& out, int n, const Breath& b, double level) {
    for (int i = 0; i < n; ++i) out.push_back(level * b.At(static_cast<double>(i) / n));
}

void AppendFlat(std::vector<double>& out, int n) {
    out.insert(out.end(), static_cast<std::size_t>(n), 0.0);
}

// The end-tidal reading a scenario typically sends with each curve; the picture sheet
// draws the curve at that reading, as the monitor would.
double TypicalReading(WaveformId id) {
    using W = WaveformId;
    switch (id) {
    case W::CAPHYPO:
        return 60.0;
    case W::CAPHYPER:
        return 25.0;
    case W::CAPCPR:
        return 15.0;
    case W::CAPSEDAT:
        return 48.0;
    default:
        return 40.0;
    }
}

Strip Capnogram(WaveformId id, const std::vector<double>& relative, std::size_t rows) {
    if (relative.size() != rows)
        throw std::logic_error(std::string(WaveformIdName(id)) + ": " + std::to_string(relative.size()) +
                               " samples for " + std::to_string(rows) + " rows");
    const double scale = 2.0 / CapnographyHeightFactor(id);
    Strip s{.id = id,
            .timeLabel = "X",
            .label = "Y",
            .valueUnit = scale == 1.0 ? std::string("mmHg") : fmt::format("mmHg*{:.3f}", scale),
            .timeForm = TimeForm::Seconds,
            .interval = 0.008,
            .decimals = 3,
            .samples = {},
            .plotScale = scale * 40.0 / TypicalReading(id),
            .plotUnit = fmt::format("CO2 in mmHg, drawn for an EtCO2 reading of {:g}", TypicalReading(id))};
    for (const double r : relative) s.samples.push_back(40.0 * r * scale);
    return s;
}

} // namespace

double CapnographyHeightFactor(WaveformId id) {
    using W = WaveformId;
    switch (id) {
    case W::CAPNORMAL:
    case W::CAPASTHMA:
        return 2.0; // c / 10; the asthma curve keeps the normal scale
    case W::CAPHYPO:
        return 0.3;
    case W::CAPHYPER:
    case W::CAPSDNLOSS:
        return 3.0;
    case W::CAPCPR:
        return 5.0;
    case W::CAPSDNINCR:
        return 0.5;
    case W::CAPSDNDECR:
        return 1.5;
    case W::CAPSEDAT:
        return 0.9;
    default:
        throw std::invalid_argument("not a capnogram: " + std::string(WaveformIdName(id)));
    }
}

Strip MakePleth() {
    // One pulse: the systolic upstroke to a peak at 0.15 s, the dicrotic notch near 0.30 s
    // where the aortic valve closes, the dicrotic wave, and the diastolic run-off.
    constexpr int rows = 121;
    constexpr double dt = 0.008;
    constexpr double T = (rows - 1) * dt;
    std::vector<double> pulse(rows);
    for (int i = 0; i < rows; ++i) {
        const double t = i * dt;
        const double systolic = SkewGauss(t, 0.15, 0.055, 0.085);
        const double dicrotic = 0.30 * Gauss(t, 0.36, 0.045);
        const double runoff = 0.20 * SmoothStep((t - 0.15) / 0.2) * std::exp(-std::max(0.0, t - 0.36) / 0.18);
        pulse[i] = systolic + dicrotic + runoff;
    }
    // The pulse starts and ends at the diastolic foot.
    const double p0 = pulse.front();
    const double p1 = pulse.back();
    for (int i = 0; i < rows; ++i) pulse[i] -= p0 + (p1 - p0) * (i * dt / T);
    const double peak = *std::max_element(pulse.begin(), pulse.end());

    Strip s;
    s.id = WaveformId::PLETH;
    s.label = "PLETH";
    s.valueUnit = "-AC";
    s.timeForm = TimeForm::Clock;
    s.interval = dt;
    // Transmitted light falls as the pulse fills the finger, so the pulsatile component is
    // written with the sign of the light signal: a pulse goes negative.
    for (const double p : pulse) s.samples.push_back(-p / peak);
    s.plotScale = -1.0;
    s.plotUnit = "pulsatile absorption, relative";
    return s;
}

Strip MakeResp() {
    // One breath of thoracic impedance: end-expiratory rest, a smooth inspiration to the
    // peak at 0.42 of the record, a passive expiration that slows towards its end, rest.
    constexpr int rows = 201;
    Strip s;
    s.id = WaveformId::RESP;
    s.label = "RESP";
    s.valueUnit = "ohm";
    s.timeForm = TimeForm::Clock;
    s.interval = 0.008;
    for (int i = 0; i < rows; ++i) {
        const double x = static_cast<double>(i) / (rows - 1);
        double v = 0.0;
        if (x >= 0.05 && x < 0.42)
            v = 0.5 * (1.0 - std::cos(PI * (x - 0.05) / 0.37));
        else if (x >= 0.42 && x < 0.93)
            v = 0.5 * (1.0 + std::cos(PI * std::pow((x - 0.42) / 0.51, 0.75)));
        s.samples.push_back(v);
    }
    s.plotUnit = "impedance change, ohm";
    return s;
}

std::vector<Strip> MakeCapnograms() {
    using W = WaveformId;
    std::vector<Strip> out;

    { // Normal: square-topped, slightly rising alveolar plateau; EtCO2 40.
        std::vector<double> v;
        AppendBreath(v, 201, Breath{}, 1.0);
        out.push_back(Capnogram(W::CAPNORMAL, v, 201));
    }
    { // Asthma / bronchospasm: the shark fin.
        Breath b;
        b.riseStart = 0.05;
        b.sharkFin = true;
        b.finTau = 0.17;
        b.fallStart = 0.70;
        b.fallTime = 0.06;
        std::vector<double> v;
        AppendBreath(v, 151, b, 1.0);
        out.push_back(Capnogram(W::CAPASTHMA, v, 151));
    }
    { // Hypoventilation: one long, slow breath with a tall square plateau (the reading,
        // typically 50-60, sets the height).
        Breath b;
        b.riseStart = 0.03;
        b.riseTime = 0.035;
        b.shoulder = 0.9;
        b.fallStart = 0.74;
        b.fallTime = 0.025;
        std::vector<double> v;
        AppendBreath(v, 438, b, 1.0);
        out.push_back(Capnogram(W::CAPHYPO, v, 438));
    }
    { // Hyperventilation: a short, quick breath with a low, flat plateau (reading 20-30).
        Breath b;
        b.riseStart = 0.04;
        b.riseTime = 0.09;
        b.shoulder = 0.95;
        b.fallStart = 0.58;
        b.fallTime = 0.07;
        std::vector<double> v;
        AppendBreath(v, 151, b, 1.0);
        out.push_back(Capnogram(W::CAPHYPER, v, 151));
    }
    { // CPR: a low curve (reading 10-20) rippled by five chest compressions, each of which
        // pushes out a little CO2, also between ventilations.
        Breath b;
        b.riseStart = 0.05;
        b.riseTime = 0.12;
        b.shoulder = 0.85;
        b.fallStart = 0.72;
        b.fallTime = 0.08;
        std::vector<double> v;
        for (int i = 0; i < 151; ++i) {
            const double x = i / 151.0;
            const double bump = 0.5 * (1.0 - std::cos(2.0 * PI * 5.0 * x));
            const double base = b.At(x);
            v.push_back(base * (0.76 + 0.24 * bump) + 0.10 * bump * (1.0 - base));
        }
        out.push_back(Capnogram(W::CAPCPR, v, 151));
    }
    { // Return of spontaneous circulation: two low CPR-level breaths, then the sudden
        // rise to a normal (reference) end-tidal level as perfusion returns.
        std::vector<double> v;
        AppendBreath(v, 53, Breath{}, 0.33);
        AppendBreath(v, 53, Breath{}, 0.35);
        AppendBreath(v, 53, Breath{}, 0.96);
        AppendBreath(v, 52, Breath{}, 1.0);
        out.push_back(Capnogram(W::CAPSDNINCR, v, 211));
    }
    { // Sudden loss: three normal breaths, then no CO2 at all (dislodged tube,
        // disconnection, obstruction or arrest).
        std::vector<double> v;
        AppendBreath(v, 67, Breath{}, 1.0);
        AppendBreath(v, 67, Breath{}, 1.0);
        AppendBreath(v, 67, Breath{}, 0.99);
        AppendFlat(v, 200);
        out.push_back(Capnogram(W::CAPSDNLOSS, v, 401));
    }
    { // Gradual decrease: eight breaths whose end-tidal level falls exponentially (falling
        // cardiac output, hypothermia, or a leak).
        std::vector<double> v;
        for (int k = 0; k < 8; ++k) AppendBreath(v, k < 2 ? 72 : 71, Breath{}, 0.4 + 0.6 * std::exp(-k / 2.5));
        out.push_back(Capnogram(W::CAPSDNDECR, v, 570));
    }
    { // Sedation: shallow breaths of uneven size and length, rounded because a small
        // tidal volume never clears the dead space fully, with apnoeic pauses between some.
        Breath shallow;
        shallow.riseStart = 0.05;
        shallow.sharkFin = true;
        shallow.finTau = 0.12;
        shallow.fallStart = 0.55;
        shallow.fallTime = 0.12;
        struct Part {
            int breath; // samples of the breath, 0 for a pause
            double level;
            int pause; // samples of apnoea after it
        };
        const Part parts[] = {
            {96, 0.78, 40}, {72, 0.52, 0},   {84, 0.66, 150}, {118, 1.0, 20},
            {64, 0.45, 0},  {78, 0.60, 110}, {100, 0.85, 47},
        };
        std::vector<double> v;
        for (const Part& p : parts) {
            AppendBreath(v, p.breath, shallow, p.level);
            AppendFlat(v, p.pause);
        }
        out.push_back(Capnogram(W::CAPSEDAT, v, 979));
    }
    return out;
}

} // namespace waveformgen
