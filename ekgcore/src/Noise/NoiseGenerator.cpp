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

double NoiseGenerator::getValOutOfRange(double p, const double* table) noexcept {
    // Negative or non-finite positions come only from a vertex length at or
    // below zero (T / 0 is infinite, 0 / 0 not a number, T / -x negative):
    // such a component is silent. Huge finite positions wrap like small ones.
    if (!(p >= 0.0) || !std::isfinite(p)) return 0.0;
    const double a = std::floor(p);
    const auto k0 = static_cast<int>(std::fmod(a, max_vertices - 1.0));
    const int k1 = (k0 + 1) % (max_vertices - 1);
    const double f = p - a;
    const double s = f * f * (3.0 - 2.0 * f);
    return AMPLITUDE * (s * table[k1] + (1.0 - s) * table[k0]);
}

} // namespace EKGCore
