#pragma once

#include "ekgcore/EKGData/RhythmProperties.h"
#include "ekgcore/EKGTimingGlobalStruct.h"

namespace EKGCore {

// The beat scheduler's timers and decisions, run once per sample step before
// the step's voltages are summed. Every decision falls on a step boundary.
// All randomness is drawn from the Iseed stream, in a fixed order.
class WaveChecker {
public:
    WaveChecker() = delete;

    static void CheckWaves(double delta, EKGData::RhythmProperties& props, EKGTimingGlobalStruct& timing);
    static void CheckP(double delta, EKGData::RhythmProperties& props, EKGTimingGlobalStruct& timing);
    static void CheckQRS(double delta, EKGData::RhythmProperties& props, EKGTimingGlobalStruct& timing);
    static void CheckT(double delta, EKGData::RhythmProperties& props, EKGTimingGlobalStruct& timing);
    static void CheckST(double delta, EKGData::RhythmProperties& props, EKGTimingGlobalStruct& timing);
    static void CheckPR(double delta, EKGData::RhythmProperties& props, EKGTimingGlobalStruct& timing);

    // Bookkeeping that follows every P wave of any kind: PR prolongation,
    // conduction counters, and holding off T-based decisions.
    // The breathing swing of the P-P interval (RespCycle, RespDepth) at the current
    // run time, in ms; 0 while RespCycle is 0.
    static double Breathing(const EKGData::RhythmProperties& props, const EKGTimingGlobalStruct& timing);

    static void StartP(EKGData::RhythmProperties& props, EKGTimingGlobalStruct& timing);
};

} // namespace EKGCore
