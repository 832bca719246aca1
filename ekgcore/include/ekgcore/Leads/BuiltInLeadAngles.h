#pragma once

#include <string>
#include <utility>
#include <vector>

namespace EKGCore::Leads {

// Reference angles of the per-lead properties, in insertion order. Only
// iterated (the nearest-neighbour search depends on that order), so a vector
// of pairs serves as the map.
using ReferenceAngles = std::vector<std::pair<std::string, double>>;

// The eight reference tables: limb plane (first of each pair) and precordial
// plane (second) for ST level, PR level, interference and baseline wander.
// Built once on first use, never changed.
class BuiltInLeadAngles {
public:
    BuiltInLeadAngles() = delete;

    static const ReferenceAngles& STAngles();
    static const ReferenceAngles& STPAngles();
    static const ReferenceAngles& PRAngles();
    static const ReferenceAngles& PRPAngles();
    static const ReferenceAngles& NoiseAngles();
    static const ReferenceAngles& NoisePAngles();
    static const ReferenceAngles& BaselineAngles();
    static const ReferenceAngles& BaselinePAngles();
};

} // namespace EKGCore::Leads
