#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ekgcore/EKGData/RhythmProperties.h"
#include "ekgcore/Noise/NoiseGenerator.h"
#include "ekgcore/WaveParts/Elevation.h"
#include "ekgcore/WaveParts/PDivet.h"
#include "ekgcore/WaveParts/WavePart.h"

namespace EKGCore {

// The beat scheduler's timing state. Held by the core and changed in place by
// WaveChecker and WaveAdder; all durations in milliseconds.
struct EKGTimingGlobalStruct {
    explicit EKGTimingGlobalStruct(EKGData::RhythmProperties* props = nullptr);

    double GlobalNoiseDampener = 1.0;
    std::unique_ptr<NoiseGenerator> NoiseGeneratorInstance;
    EKGData::RhythmProperties* Props = nullptr;

    double TimeSinceT = 100000;
    double TimeSinceP = 0;
    bool CreatedQRS = false;
    double TpTime = 0;
    bool NeedT = false;
    double TimeSinceQRS = 0;
    double TotalTime = 0;
    bool NeedPR = false;
    bool NeedST = false;
    bool PVCT = false;
    double TimeSincePVC = 0;
    double PSinceConductionLoss = 0;
    double PSinceConduction = 0;
    double ExtraPR = 0;
    // Atrial clock (AtrialClock 1): time since the last sinus P was due, and the P-P
    // interval drawn for the next one.
    double TimeSinceSinusP = 100000;
    double SinusPP = 0;
    // Time since the last ventricular complex of any kind, and whether the current P
    // started inside AVRefractory of it (and so is not conducted).
    double TimeSinceVentricle = 100000;
    bool PBlocked = false;
    // Whether the last sinus P wave was drawn inverted (PFlip).
    bool PInverted = false;
    // Premature ventricular complexes still owed to the current run (PVCRunLength).
    double PVCRunLeft = 0;
    // Pacing spikes of non-zero height started so far, atrial and ventricular. A spike lasts
    // 2 ms, so a caller sampling more coarsely sees it only through this count. Read only by
    // callers; it plays no part in the voltages.
    std::uint64_t PacerSpikeCount = 0;

    std::vector<std::unique_ptr<WaveParts::WavePart>> Waves;
    std::vector<std::unique_ptr<WaveParts::Elevation>> Sts;
    std::vector<std::unique_ptr<WaveParts::Elevation>> Prs;
    std::vector<std::unique_ptr<WaveParts::PDivet>> Dips;

    // 60 / (Rate x ARMod) x 1000; infinite at Rate 0. Read several times per
    // sample step, hence inline.
    double RR() const {
        const auto& p = props();
        return 60.0 / (p.RateProp().Value() * p.ARModProp().Value()) * 1000.0;
    }
    // RR - Pr - St: the default wait from a T wave's start to the next P.
    double Tp() const {
        const auto& p = props();
        return RR() - p.PrProp().Value() - p.StProp().Value();
    }

private:
    const EKGData::RhythmProperties& props() const {
        if (!Props) [[unlikely]]
            throwUninstantiated();
        return *Props;
    }
    [[noreturn]] static void throwUninstantiated();
};

} // namespace EKGCore
