// Building the sound-effect bank's samples at start-up (target: under 100 ms on one core).
#include "sfx/synth.h"

#include <benchmark/benchmark.h>

static void BM_SynthesiseAllEffects(benchmark::State& state) {
    for (auto _ : state) {
        auto all = sfx::synth::buildAll();
        benchmark::DoNotOptimize(all.data());
    }
}
BENCHMARK(BM_SynthesiseAllEffects)->Unit(benchmark::kMillisecond);
