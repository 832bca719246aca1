#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ekgcore/EKG.h"
#include "ekgcore/WaveParts/Elevation.h"
#include "ekgcore/WaveParts/PWave.h"
#include "ekgcore/WaveParts/PacerSpike.h"
#include "ekgcore/WaveParts/QRS.h"
#include "ekgcore/WaveParts/TWave.h"
#include "ekgcore/WaveParts/WavePart.h"

namespace EKGCore::testing {

// Which list a started part went to.
enum class List { Waves, Sts, Prs, Dips };

// One part that started during a step.
struct Started {
    long step;
    List list;
    WaveParts::PartKind kind;
    double duration;
    double axis;
    double height;  // P and T height, QRS R height, pacer height
    double sHeight; // QRS only
};

// Steps the core one sample at a time and records every part that started.
// A part created in step k has been advanced once when the step ends, so its
// clock equals the step length; parts that ended within their first step (a
// pacer spike at steps of 2 ms and more) are not seen.
class Recorder {
public:
    explicit Recorder(EKG& ekg) : ekg_(ekg) {}

    void Run(long steps, double delta = 1.0) {
        for (long i = 0; i < steps; ++i) {
            ++step_;
            ekg_.GetVoltages(delta, delta);
            const auto& t = ekg_.timingGlobals();
            scan(t.Waves, List::Waves, delta);
            scan(t.Sts, List::Sts, delta);
            scan(t.Prs, List::Prs, delta);
            scan(t.Dips, List::Dips, delta);
        }
    }

    long Step() const noexcept { return step_; }
    const std::vector<Started>& Events() const noexcept { return events_; }

    // Steps at which parts of one kind in one list started.
    std::vector<long> Steps(List list, WaveParts::PartKind kind) const {
        std::vector<long> out;
        for (const auto& e : events_)
            if (e.list == list && e.kind == kind) out.push_back(e.step);
        return out;
    }
    std::vector<const Started*> Of(List list, WaveParts::PartKind kind) const {
        std::vector<const Started*> out;
        for (const auto& e : events_)
            if (e.list == list && e.kind == kind) out.push_back(&e);
        return out;
    }

private:
    template <class Part> void scan(const std::vector<std::unique_ptr<Part>>& parts, List list, double delta) {
        for (const auto& p : parts)
            if (p->currentTime == delta) events_.push_back(describe(*p, list));
    }

    Started describe(const WaveParts::WavePart& p, List list) const {
        Started e{step_, list, p.Kind(), p.duration, p.axis, 0.0, 0.0};
        if (auto* w = dynamic_cast<const WaveParts::PWave*>(&p)) e.height = w->height;
        if (auto* w = dynamic_cast<const WaveParts::TWave*>(&p)) e.height = w->height;
        if (auto* w = dynamic_cast<const WaveParts::PacerSpike*>(&p)) e.height = w->height;
        if (auto* w = dynamic_cast<const WaveParts::QRS*>(&p)) {
            e.height = w->rHeight;
            e.sHeight = w->sHeight;
        }
        return e;
    }

    EKG& ekg_;
    long step_ = 0;
    std::vector<Started> events_;
};

inline std::vector<long> Differences(const std::vector<long>& v) {
    std::vector<long> d;
    for (std::size_t i = 1; i < v.size(); ++i) d.push_back(v[i] - v[i - 1]);
    return d;
}

// Equal as bit patterns, so that NaN compares equal to the same NaN.
inline bool SameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

} // namespace EKGCore::testing
