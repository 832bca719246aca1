#pragma once

#include <array>
#include <string_view>

namespace EKGCore::EKGData {

// The property names the noise presets write.
struct NoiseVariableLookup {
    NoiseVariableLookup() = delete;

    // Interference amplitudes, reference-lead order.
    static constexpr std::array<std::string_view, 18> HighFreqVars{
        "NoiseI",  "NoiseII", "NoiseIII", "NoiseAVR", "NoiseAVL", "NoiseAVF", "NoiseV1",  "NoiseV2",  "NoiseV3",
        "NoiseV4", "NoiseV5", "NoiseV6",  "NoiseV7",  "NoiseV8",  "NoiseV9",  "NoiseV3R", "NoiseV4R", "NoiseV5R"};
    // Baseline-wander amplitudes, same order.
    static constexpr std::array<std::string_view, 18> LowFreqVars{
        "NoiseI2",  "NoiseII2", "NoiseIII2", "NoiseAVR2", "NoiseAVL2", "NoiseAVF2",
        "NoiseV12", "NoiseV22", "NoiseV32",  "NoiseV42",  "NoiseV52",  "NoiseV62",
        "NoiseV72", "NoiseV82", "NoiseV92",  "NoiseV3R2", "NoiseV4R2", "NoiseV5R2"};
    // Milliseconds per interference vertex / per baseline vertex.
    static constexpr std::string_view HighFreqValVar = "NoiseF";
    static constexpr std::string_view LowFreqValVar = "NoiseFB";
};

} // namespace EKGCore::EKGData
