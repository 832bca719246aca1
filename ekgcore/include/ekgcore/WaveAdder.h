#pragma once

#include "ekgcore/EKGData/RhythmProperties.h"
#include "ekgcore/EKGTimingGlobalStruct.h"

namespace EKGCore {

// Builds new wave parts from the current property values (with their random
// variation) and appends them to the timing state's lists.
class WaveAdder {
public:
    WaveAdder() = delete;

    static void AddP(EKGData::RhythmProperties& props, EKGTimingGlobalStruct& timing);
    static void AddPAC(EKGData::RhythmProperties& props, EKGTimingGlobalStruct& timing);
    static void AddPJC(EKGData::RhythmProperties& props, EKGTimingGlobalStruct& timing);
    static void AddAPacer(EKGData::RhythmProperties& props, EKGTimingGlobalStruct& timing);
    static void AddPVC(EKGData::RhythmProperties& props, EKGTimingGlobalStruct& timing);
    static void AddQRS(EKGData::RhythmProperties& props, EKGTimingGlobalStruct& timing);
    static void AddST(EKGData::RhythmProperties& props, EKGTimingGlobalStruct& timing);
    static void AddPR(EKGData::RhythmProperties& props, EKGTimingGlobalStruct& timing);
    static void AddT(EKGData::RhythmProperties& props, EKGTimingGlobalStruct& timing);
};

} // namespace EKGCore
