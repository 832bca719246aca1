#pragma once

#include <cstdint>
#include <span>

#include "ekgcore/RhythmCatalogue.h"

namespace EKGCore::Properties {

// The rhythm definitions embedded in the library at build time (generated from
// the TOML sources under ekgcore/rhythms).
struct Resources {
    static std::span<const RhythmResource> Entries() noexcept;
};

} // namespace EKGCore::Properties
