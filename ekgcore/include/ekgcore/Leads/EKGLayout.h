#pragma once

#include <cstddef>
#include <vector>

#include "ekgcore/EKGData/RhythmProperties.h"
#include "ekgcore/Exceptions.h"
#include "ekgcore/Leads/EKGLead.h"
#include "ekgcore/Leads/LeadInfo.h"

namespace EKGCore::Leads {

// The rows of LeadInfo that a core samples. Each row shows its leads one after
// another across one request. The LeadInfo objects keep their addresses for the
// layout's life (noise tables are keyed by them), so the layout is not copyable.
class EKGLayout {
public:
    using Rows = std::vector<std::vector<LeadInfo>>;

    EKGLayout(EKGData::RhythmProperties& props, const std::vector<std::vector<EKGLead>>& layout);
    EKGLayout(const EKGLayout&) = delete;
    EKGLayout& operator=(const EKGLayout&) = delete;
    EKGLayout(EKGLayout&&) noexcept = default;
    EKGLayout& operator=(EKGLayout&&) noexcept = default;

    const Rows& Leads() const noexcept { return leads_; }
    std::size_t RowCount() const noexcept { return leads_.size(); }
    // Number of LeadInfo objects over all rows; LayoutIndex() runs from 0 to this.
    std::size_t LeadCount() const noexcept { return leadCount_; }

    // The lead that row shows at fraction percentage of a request: index
    // trunc(count * percentage). Out-of-range rows or indices (an empty row,
    // percentage outside [0, 1)) throw ArgumentOutOfRangeException.
    const LeadInfo& CurrentLead(std::size_t row, double percentage) const {
        if (row >= leads_.size()) throwRow(row);
        const auto& r = leads_[row];
        const double x = static_cast<double>(r.size()) * percentage;
        // Truncation toward zero: (-1, 0) still picks the first lead.
        if (!(x > -1.0 && x < static_cast<double>(r.size()))) throwIndex(x);
        return r[static_cast<std::size_t>(static_cast<long long>(x))];
    }
    // The index CurrentLead would pick, for callers that cache per lead.
    std::size_t CurrentLeadIndex(std::size_t row, double percentage) const {
        return static_cast<std::size_t>(&CurrentLead(row, percentage) - leads_[row].data());
    }

    static Rows BuildFromArray(EKGData::RhythmProperties& props, const std::vector<std::vector<EKGLead>>& layout);

private:
    [[noreturn]] static void throwRow(std::size_t row);
    [[noreturn]] static void throwIndex(double x);

    Rows leads_;
    std::size_t leadCount_ = 0;
};

} // namespace EKGCore::Leads
