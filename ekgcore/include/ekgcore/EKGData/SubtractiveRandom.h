#pragma once

#include <array>
#include <cstdint>

namespace EKGCore::EKGData {

// Knuth's subtractive lagged-Fibonacci generator (TAOCP vol. 2, 3.2.2), in the
// exact form whose streams the rhythm definitions were tuned against: the same
// seed yields the same beats on every run and every platform.
class SubtractiveRandom {
public:
    explicit SubtractiveRandom(std::int32_t seed);

    // Next raw value in [0, MBIG).
    std::int32_t InternalSample();
    // Next uniform double in [0, 1).
    double Sample() { return InternalSample() * (1.0 / MBIG); }

    static constexpr std::int32_t MBIG = 2147483647;
    static constexpr std::int32_t MSEED = 161803398;

private:
    std::array<std::int32_t, 56> seedArray_{};
    int inext_ = 0;
    int inextp_ = 21;
};

} // namespace EKGCore::EKGData
