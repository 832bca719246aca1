#include "ekgcore/Noise/NoiseGenerator.h"

#include <charconv>
#include <string>

#include "ekgcore/Exceptions.h"

namespace EKGCore {

NoiseGenerator::NoiseGenerator(EKGData::Nseed& seed, const Leads::EKGLayout& layout) : seed_(&seed) {
    NewNoise(layout);
}

void NoiseGenerator::SetLeads(const Leads::EKGLayout& layout) {
    keys_.clear();
    index_.clear();
    for (const auto& row : layout.Leads())
        for (const auto& lead : row) {
            index_.emplace(&lead, keys_.size());
            keys_.push_back(&lead);
        }
    tables_.assign(keys_.size() * max_vertices, 0.0);
}

void NoiseGenerator::NewNoise(const Leads::EKGLayout& layout) {
    SetLeads(layout);
    // Lead by lead, vertex by vertex: the order of draws fixes the tables.
    for (double& v : tables_) v = seed_->RandomValue() - 0.5;
}

std::size_t NoiseGenerator::lookup(const Leads::LeadInfo& lead) const {
    auto it = index_.find(&lead);
    if (it == index_.end()) {
        char a[32], p[32];
        auto ea = std::to_chars(a, a + sizeof a, lead.Angle()).ptr;
        auto ep = std::to_chars(p, p + sizeof p, lead.PrecordialAngle()).ptr;
        throw KeyNotFoundException("LeadInfo(" + std::string(a, ea) + ", " + std::string(p, ep) + ")");
    }
    return it->second;
}

NoiseGenerator::Point NoiseGenerator::pointOutOfRange(double p) noexcept {
    if (!(p >= 0.0) || !std::isfinite(p)) return {};
    // Beyond the range of int (a run of months at the shortest vertex length):
    // wraps like any other position.
    const double a = std::floor(p);
    return pointFrom(static_cast<int>(std::fmod(a, max_vertices - 1.0)), p - a);
}

} // namespace EKGCore
