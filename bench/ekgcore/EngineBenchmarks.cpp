// Throughput of the synthesis engine for the three ways the application asks it
// for voltages: a 12-row strip, the live trace's one sample per step, and a
// 12-lead printout with four leads per row. Each reports lead_samples_per_second
// (rows x samples produced per second of wall time).

#include <cstddef>
#include <vector>

#include <benchmark/benchmark.h>

#include "ekgcore/Generator.h"
#include "ekgcore/Leads/EKGLeadPresets.h"

namespace {

using EKGCore::EKGLeadPresets;
using EKGCore::LeadLayout;

LeadLayout twelveRows() {
    return {{EKGLeadPresets::LeadI()},   {EKGLeadPresets::LeadII()},  {EKGLeadPresets::LeadIII()},
            {EKGLeadPresets::LeadAVR()}, {EKGLeadPresets::LeadAVL()}, {EKGLeadPresets::LeadAVF()},
            {EKGLeadPresets::LeadV1()},  {EKGLeadPresets::LeadV2()},  {EKGLeadPresets::LeadV3()},
            {EKGLeadPresets::LeadV4()},  {EKGLeadPresets::LeadV5()},  {EKGLeadPresets::LeadV6()}};
}

// Three rows of four leads and the lead II rhythm strip underneath.
LeadLayout printout() {
    return {{EKGLeadPresets::LeadI(), EKGLeadPresets::LeadAVR(), EKGLeadPresets::LeadV1(), EKGLeadPresets::LeadV4()},
            {EKGLeadPresets::LeadII(), EKGLeadPresets::LeadAVL(), EKGLeadPresets::LeadV2(), EKGLeadPresets::LeadV5()},
            {EKGLeadPresets::LeadIII(), EKGLeadPresets::LeadAVF(), EKGLeadPresets::LeadV3(), EKGLeadPresets::LeadV6()},
            {EKGLeadPresets::LeadII()}};
}

// A generator that has run long enough for beats, T waves and elevations to be
// in flight, so that every iteration measures a running rhythm, not the flat
// start.
EKGCore::Generator warmedUp(const LeadLayout& layout) {
    EKGCore::Generator g(layout);
    benchmark::DoNotOptimize(g.GetVoltages(3000, 1));
    return g;
}

void reportRate(benchmark::State& state, std::size_t leadSamplesPerIteration) {
    state.counters["lead_samples_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(leadSamplesPerIteration),
                           benchmark::Counter::kIsRate);
}

// 10 s of a layout at 1 ms steps per iteration.
void runTenSecondStrips(benchmark::State& state, const LeadLayout& layout) {
    auto g = warmedUp(layout);
    std::size_t perIteration = 0;
    for (auto _ : state) {
        auto v = g.GetVoltages(10000, 1);
        perIteration = v.size() * v.front().size();
        benchmark::DoNotOptimize(v.data());
    }
    reportRate(state, perIteration);
}

// A 12-lead snapshot: twelve single-lead rows, 10 s at 1 ms.
void BM_TwelveRows10s(benchmark::State& state) {
    runTenSecondStrips(state, twelveRows());
}
BENCHMARK(BM_TwelveRows10s)->Unit(benchmark::kMillisecond);

// The live trace: one lead, one sample per call at a 20 ms step.
void BM_LiveTraceSample(benchmark::State& state) {
    auto g = warmedUp({{EKGLeadPresets::LeadII()}});
    for (auto _ : state) {
        auto v = g.GetVoltages(20, 20);
        benchmark::DoNotOptimize(v.data());
    }
    reportRate(state, 1);
}
BENCHMARK(BM_LiveTraceSample);

// A 12-lead printout: rows of four leads one after another plus the rhythm strip,
// 10 s at 1 ms.
void BM_PrintoutFourPerRow10s(benchmark::State& state) {
    runTenSecondStrips(state, printout());
}
BENCHMARK(BM_PrintoutFourPerRow10s)->Unit(benchmark::kMillisecond);

} // namespace
