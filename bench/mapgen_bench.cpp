// Generated maps (ids 1..10). Target: each builds in under 5 ms, all attempts included.
#include <benchmark/benchmark.h>

#include "sim/map.h"
#include "sim/mapgen_internal.h"

namespace {

sim::Map gMap;  // too large for the stack

void BM_BuildGeneratedMap(benchmark::State& state) {
    const auto id = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        sim::buildMap(gMap, id);
        benchmark::DoNotOptimize(gMap.navCount);
        benchmark::ClobberMemory();
    }
    state.SetLabel(gMap.name);
}
BENCHMARK(BM_BuildGeneratedMap)->ArgName("id")->DenseRange(1, 10)->Unit(benchmark::kMillisecond);

// The acceptance test alone: reachability from the hub and a sight-checked nearest node per spawn.
void BM_GeneratedConnected(benchmark::State& state) {
    sim::buildMap(gMap, static_cast<int32_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(sim::mapgen::connected(gMap));
}
BENCHMARK(BM_GeneratedConnected)->ArgName("id")->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
