#include "ekgcore/EKGData/SubtractiveRandom.h"

#include <cstdlib>
#include <limits>

namespace EKGCore::EKGData {

namespace {
std::int32_t wrappingSub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
} // namespace

SubtractiveRandom::SubtractiveRandom(std::int32_t seed) {
    const std::int32_t subtraction =
        seed == std::numeric_limits<std::int32_t>::min() ? std::numeric_limits<std::int32_t>::max() : std::abs(seed);
    std::int32_t mj = MSEED - subtraction;
    seedArray_[55] = mj;
    std::int32_t mk = 1;
    for (int i = 1; i < 55; ++i) {
        const int ii = (21 * i) % 55;
        seedArray_[ii] = mk;
        mk = mj - mk;
        if (mk < 0) mk += MBIG;
        mj = seedArray_[ii];
    }
    for (int k = 1; k < 5; ++k) {
        for (int i = 1; i < 56; ++i) {
            // state[55] may start negative for large seeds, so the difference can
            // leave the 32-bit range; it wraps, as 32-bit two's-complement does.
            seedArray_[i] = wrappingSub(seedArray_[i], seedArray_[1 + (i + 30) % 55]);
            if (seedArray_[i] < 0) seedArray_[i] += MBIG;
        }
    }
    inext_ = 0;
    inextp_ = 21;
}

std::int32_t SubtractiveRandom::InternalSample() {
    int locINext = inext_ + 1;
    if (locINext >= 56) locINext = 1;
    int locINextp = inextp_ + 1;
    if (locINextp >= 56) locINextp = 1;
    // Entries are normally in [0, MBIG); the wrap keeps the rare out-of-range
    // start state of extreme seeds defined, as two's-complement arithmetic is.
    std::int32_t retVal = wrappingSub(seedArray_[locINext], seedArray_[locINextp]);
    if (retVal == MBIG) --retVal;
    if (retVal < 0) retVal += MBIG;
    seedArray_[locINext] = retVal;
    inext_ = locINext;
    inextp_ = locINextp;
    return retVal;
}

} // namespace EKGCore::EKGData
