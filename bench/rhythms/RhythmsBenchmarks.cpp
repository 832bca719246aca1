// What the first use of Rhythms costs: decoding every embedded rhythm (gzip, the
// [MS-NRBF] reader, the record mapper) and filing it by name and category. The
// whole catalogue must load in well under 20 ms.

#include <benchmark/benchmark.h>

#include "RhythmsResources.h"
#include "ekgcore/RhythmCatalogue.h"

namespace {

void BM_LoadAllRhythms(benchmark::State& state) {
    const auto entries = EKGCore::Properties::Resources::Entries();
    for (auto _ : state) {
        EKGCore::RhythmCatalogue catalogue(entries);
        benchmark::DoNotOptimize(catalogue.Waves().size());
    }
    state.counters["rhythms"] = static_cast<double>(entries.size());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(entries.size()));
}
BENCHMARK(BM_LoadAllRhythms)->Unit(benchmark::kMillisecond);

void BM_LoadOneRhythm(benchmark::State& state) {
    const auto entries = EKGCore::Properties::Resources::Entries();
    std::size_t i = 0;
    for (auto _ : state) {
        auto def = EKGCore::RhythmCatalogue::loadWaveFromBinary(entries[i++ % entries.size()].Data);
        benchmark::DoNotOptimize(def.Props.data());
    }
}
BENCHMARK(BM_LoadOneRhythm)->Unit(benchmark::kMicrosecond);

} // namespace
