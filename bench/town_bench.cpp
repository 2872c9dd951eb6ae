// Map build times: the town maps and the tower one by one, and all sixteen ids
// together (target: under 40 ms for the sixteen).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "sim/map.h"

namespace {

sim::Map gBenchMap;  // too large for the stack

void buildOne(benchmark::State& state) {
    const auto id = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        sim::buildMap(gBenchMap, id);
        benchmark::DoNotOptimize(gBenchMap.solidCount);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(buildOne)->Name("BuildMap/training")->Arg(sim::MapId::Training)->Unit(benchmark::kMillisecond);
BENCHMARK(buildOne)->Name("BuildMap/citadel")->Arg(sim::MapId::Citadel)->Unit(benchmark::kMillisecond);
BENCHMARK(buildOne)->Name("BuildMap/tower")->Arg(sim::MapId::Tower)->Unit(benchmark::kMillisecond);

void buildAllSixteen(benchmark::State& state) {
    const int32_t ids[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 200};
    for (auto _ : state) {
        for (int32_t id : ids) {
            sim::buildMap(gBenchMap, id);
            benchmark::DoNotOptimize(gBenchMap.solidCount);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(buildAllSixteen)->Name("BuildMap/all_sixteen")->Unit(benchmark::kMillisecond);

}  // namespace
