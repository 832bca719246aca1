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

    // GetVal on a raw table, for callers that resolved the table once.
    // Positions that are negative or not finite (only a NoiseF or NoiseFB at
    // or below zero gives them) read as 0, so that component goes silent
    // instead of producing infinities or NaN.
    static double GetValFromTable(double x, const double* table) noexcept {
        const double p = SCALE * x;
        if (p >= 0.0 && p < 2147483648.0) {
            const int a = static_cast<int>(std::floor(p));
            const int i0 = a % (max_vertices - 1);
            const int i1 = (i0 + 1) % (max_vertices - 1);
            const double f = p - a;
            const double s = f * f * (3.0 - 2.0 * f);
            return AMPLITUDE * (s * table[i1] + (1.0 - s) * table[i0]);
        }
        return getValOutOfRange(p, table);
    }

private:
    static constexpr double SCALE = 1.0;
    static constexpr double AMPLITUDE = 1.0;

    static double getValOutOfRange(double p, const double* table) noexcept;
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
