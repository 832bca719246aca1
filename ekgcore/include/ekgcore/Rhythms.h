#pragma once

#include <map>
#include <string>

#include "ekgcore/RhythmCatalogue.h"
#include "ekgcore/WaveDefinition.h"

namespace EKGCore {

// The rhythms built into the engine library. Every definition is embedded in the
// library as a gzip-compressed serialised WaveDefinition and decoded on the first
// use of any member. A failed load is kept: every later use rethrows the same error,
// so a broken build cannot pass for an empty catalogue.
class Rhythms {
public:
    Rhythms() = delete;

    // Category -> (rhythm name -> definition), every loaded rhythm once.
    static const RhythmCategoryMap& Categories();
    // Rhythm name -> definition, every loaded rhythm.
    static const RhythmMap& Waves();
    // A copy of Waves()["Normal Sinus"]; KeyNotFoundException when it is missing.
    static WaveDefinition NormalSinus();
};

} // namespace EKGCore
