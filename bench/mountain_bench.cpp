// Castle peak is the slowest map to build: a 177 x 177 noise grid and a walking graph.
#include <benchmark/benchmark.h>

#include <memory>

#include "sim/map.h"
#include "sim/mountain_detail.h"

namespace {

void BM_BuildCastlePeak(benchmark::State& state) {
    auto m = std::make_unique<sim::Map>();
    for (auto _ : state) {
        sim::buildMap(*m, sim::MapId::Mountain);
        benchmark::DoNotOptimize(m->navCount);
    }
}
BENCHMARK(BM_BuildCastlePeak)->Unit(benchmark::kMillisecond);

// The phases on their own, to see where the time goes.
void BM_CastlePeakTerrain(benchmark::State& state) {
    auto m = std::make_unique<sim::Map>();
    for (auto _ : state) {
        sim::mountain::buildTerrain(*m);
        benchmark::DoNotOptimize(m->terrain.maxHeight);
    }
}
BENCHMARK(BM_CastlePeakTerrain)->Unit(benchmark::kMillisecond);

void BM_CastlePeakStructures(benchmark::State& state) {
    auto m = std::make_unique<sim::Map>();
    sim::mountain::buildTerrain(*m);
    for (auto _ : state) {
        m->solidCount = m->spawnCount = m->gunPadCount = m->navCount = m->decorCount = 0;
        sim::mountain::buildStructures(*m);
        benchmark::DoNotOptimize(m->solidCount);
    }
}
BENCHMARK(BM_CastlePeakStructures)->Unit(benchmark::kMillisecond);

}  // namespace
