#pragma once

#include <cmath>
#include <cstddef>
#include <span>
#include <unordered_map>
#include <vector>

#include "ekgcore/EKGData/RhythmProperties.h"
#include "ekgcore/Leads/EKGLayout.h"
#include "ekgcore/Leads/LeadInfo.h"

namespace EKGCore {

// Per-lead one-dimensional value noise: every LeadInfo of a layout owns a
// table of 256 random vertices drawn from the Nseed stream; GetVal reads it
// with smoothstep interpolation. Only vertices 0..254 are read, so the curve
// repeats every 255 vertices.
class NoiseGenerator {
public:
    static constexpr int max_vertices = 256;

    // Draws 256 values per lead from seed's stream (rows first, then leads).
    // seed must outlive the generator only if NewNoise is called again.
    NoiseGenerator(EKGData::Nseed& seed, const Leads::EKGLayout& layout);

    // Replaces the tables with zero tables, one per lead of layout.
    void SetLeads(const Leads::EKGLayout& layout);
    // SetLeads, then fills every table from the seed stream, in lead order.
    void NewNoise(const Leads::EKGLayout& layout);

    double Scale() const noexcept { return SCALE; }
    double Amplitude() const noexcept { return AMPLITUDE; }

    // Noise of lead's table at position x (in vertices), in [-0.5, 0.5].
    // KeyNotFoundException for a lead the generator was not built with.
    double GetVal(double x, const Leads::LeadInfo& lead) const { return GetValFromTable(x, Table(lead).data()); }

    // The lead's table (256 values). KeyNotFoundException for an unknown lead.
    std::span<const double> Table(const Leads::LeadInfo& lead) const {
        const std::size_t i = lead.LayoutIndex();
        if (i < keys_.size() && keys_[i] == &lead) return tableAt(i);
        return tableAt(lookup(lead));
    }
    std::size_t Count() const noexcept { return keys_.size(); }

    // Where a position falls between the vertices: the two indices and the
    // smoothstep weight of the second. It is the same for every table, so a
    // caller reading many leads at one position computes it once.
    struct Point {
        int i0 = 0;
        int i1 = 0;
        double s = 0.0;
        // Negative or not finite: only a NoiseF or NoiseFB at or below zero
        // gives such positions, and that component then stays silent rather
        // than put infinities or NaN on the trace.
        bool silent = true;
    };
    static Point PointAt(double x) noexcept {
        const double p = SCALE * x;
        if (p >= 0.0 && p < 2147483648.0) {
            const int a = static_cast<int>(std::floor(p));
            const double f = p - a;
            return pointFrom(a % (max_vertices - 1), f);
        }
        return pointOutOfRange(p);
    }
    static double ValueAt(const Point& q, const double* table) noexcept {
        if (q.silent) return 0.0;
        return AMPLITUDE * (q.s * table[q.i1] + (1.0 - q.s) * table[q.i0]);
    }
    // GetVal on a raw table, for callers that resolved the table once.
    static double GetValFromTable(double x, const double* table) noexcept { return ValueAt(PointAt(x), table); }

private:
    static constexpr double SCALE = 1.0;
    static constexpr double AMPLITUDE = 1.0;

    static Point pointFrom(int i0, double f) noexcept {
        return {i0, (i0 + 1) % (max_vertices - 1), f * f * (3.0 - 2.0 * f), false};
    }
    static Point pointOutOfRange(double p) noexcept;
    std::span<const double> tableAt(std::size_t i) const noexcept {
        return {tables_.data() + i * max_vertices, static_cast<std::size_t>(max_vertices)};
    }
    std::size_t lookup(const Leads::LeadInfo& lead) const;

    EKGData::Nseed* seed_;
    std::vector<const Leads::LeadInfo*> keys_; // insertion order
    std::unordered_map<const Leads::LeadInfo*, std::size_t> index_;
    std::vector<double> tables_; // keys_.size() * max_vertices
};

} // namespace EKGCore
