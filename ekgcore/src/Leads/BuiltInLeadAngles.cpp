/*
 * Supplies tables pairing a rhythm property name with the angle of its reference lead, for limb
 * and precordial leads. Two constant angle lists are combined with a family name by build, and
 * each accessor keeps its finished table in a function-local static. LeadInfo searches these
 * tables for the two references around a lead's axis and looks up the properties by the names made
 * here.
 */
#include "ekgcore/Leads/BuiltInLeadAngles.h"

#include <array>
#include <string>

namespace EKGCore::Leads {

namespace {

struct Reference {
    const char* suffix; // lead part of the property names
    double angle;
};
// Limb and precordial reference leads, in insertion order.
constexpr std::array<Reference, 6> kLimb{{{"1", 0}, {"2", 60}, {"3", 120}, {"AVR", -150}, {"AVF", 90}, {"AVL", -30}}};
// Angles are in degrees and need not be sorted, since LeadInfo compares every entry. The first
// entry still matters: it is the fallback for an axis that matches nothing.
constexpr std::array<Reference, 12> kPrecordial{{{"V1", 115},
                                                 {"V2", 75},
                                                 {"V3", 50},
                                                 {"V4", 30},
                                                 {"V5", 15},
                                                 {"V6", -10},
                                                 {"V7", -45},
                                                 {"V8", -70},
                                                 {"V9", -85},
                                                 {"V3R", 135},
                                                 {"V4R", 150},
                                                 {"V5R", 170}}};

// The ST and PR families name lead I to III by number (St1), the noise
// families by Roman numeral (NoiseI); the baseline family appends a 2.
std::string noiseLeadName(const std::string& suffix) {
    if (suffix == "1") return "I";
    if (suffix == "2") return "II";
    if (suffix == "3") return "III";
    return suffix;
}

// Joins family and lead suffix into names that must match the property names exactly. St with AVR
// gives StAVR, Noise with 2 gives NoiseII, and Baseline with 1 gives NoiseI2.
template <std::size_t N> ReferenceAngles build(const std::array<Reference, N>& refs, const char* family) {
    ReferenceAngles out;
    out.reserve(N);
    const std::string f = family;
    for (const auto& r : refs) {
        std::string name;
        // Any family other than St, Pr or Noise ends in the last branch and gets baseline names,
        // so a new family needs its own case.
        if (f == "St" || f == "Pr")
            name = f + r.suffix;
        else if (f == "Noise")
            name = "Noise" + noiseLeadName(r.suffix);
        else
            name = "Noise" + noiseLeadName(r.suffix) + "2";
        out.emplace_back(std::move(name), r.angle);
    }
    return out;
}

} // namespace

// The table is built on the first call, which C++ makes thread-safe, and later calls return the
// same object.
const ReferenceAngles& BuiltInLeadAngles::STAngles() {
    static const ReferenceAngles m = build(kLimb, "St");
    return m;
}
const ReferenceAngles& BuiltInLeadAngles::STPAngles() {
    static const ReferenceAngles m = build(kPrecordial, "St");
    return m;
}
const ReferenceAngles& BuiltInLeadAngles::PRAngles() {
    static const ReferenceAngles m = build(kLimb, "Pr");
    return m;
}
const ReferenceAngles& BuiltInLeadAngles::PRPAngles() {
    static const ReferenceAngles m = build(kPrecordial, "Pr");
    return m;
}
const ReferenceAngles& BuiltInLeadAngles::NoiseAngles() {
    static const ReferenceAngles m = build(kLimb, "Noise");
    return m;
}
const ReferenceAngles& BuiltInLeadAngles::NoisePAngles() {
    static const ReferenceAngles m = build(kPrecordial, "Noise");
    return m;
}
const ReferenceAngles& BuiltInLeadAngles::BaselineAngles() {
    static const ReferenceAngles m = build(kLimb, "Baseline");
    return m;
}
const ReferenceAngles& BuiltInLeadAngles::BaselinePAngles() {
    static const ReferenceAngles m = build(kPrecordial, "Baseline");
    return m;
}

} // namespace EKGCore::Leads
