/*
 * Turns rows of lead definitions into rows of LeadInfo objects bound to one set of rhythm
 * properties, then numbers them. It also holds the throwing paths for bad row and index values.
 */
#include "ekgcore/Leads/EKGLayout.h"

namespace EKGCore::Leads {

EKGLayout::EKGLayout(EKGData::RhythmProperties& props, const std::vector<std::vector<EKGLead>>& layout)
    : leads_(BuildFromArray(props, layout)) {
    // Numbering runs on across rows: after a row of two leads, the next row's first lead gets the
    // third number.
    for (auto& row : leads_)
        for (auto& lead : row) lead.LayoutIndex(leadCount_++);
}

EKGLayout::Rows EKGLayout::BuildFromArray(EKGData::RhythmProperties& props,
                                          const std::vector<std::vector<EKGLead>>& layout) {
    Rows rows;
    rows.reserve(layout.size());
    for (const auto& row : layout) {
        auto& infos = rows.emplace_back();
        infos.reserve(row.size());
        // LeadInfo keeps pointers to properties obtained from props, so props must outlive the
        // layout.
        for (const auto& lead : row) infos.emplace_back(props, lead.Axis(), lead.PrecordialAxis());
    }
    return rows;
}

void EKGLayout::throwRow(std::size_t row) {
    throw ArgumentOutOfRangeException("row", static_cast<double>(row),
                                      "Index was out of range. Must be non-negative and less than the size of the "
                                      "collection.");
}

void EKGLayout::throwIndex(double x) {
    throw ArgumentOutOfRangeException("index", x,
                                      "Index was out of range. Must be non-negative and less than the size of the "
                                      "collection.");
}

} // namespace EKGCore::Leads
