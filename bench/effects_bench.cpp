// Effects and pixel bursts. Targets: Effects::update with 400 holes, 160 casings and 2,000
// particles under 0.2 ms; one worker step of 6,000 pixels with quads and glows under 1 ms;
// a burst on the main thread under 0.05 ms.
#include <benchmark/benchmark.h>

#include <memory>

#include "../tests/common/picture.h"
#include "../tests/gfx_effects/test_map.h"
#include "gfx/render/effects.h"
#include "gfx/render/pixels.h"
#include "sim/map.h"

namespace {

const sim::Map& mapOf(int id) {
    static std::unique_ptr<sim::Map> maps[2];
    int slot = id == 0 ? 0 : 1;
    if (!maps[slot]) {
        maps[slot] = std::make_unique<sim::Map>();
        sim::buildMap(*maps[slot], id);
    }
    return *maps[slot];
}
const sim::Map& hall() { return mapOf(0); }

using fxtest::standingPose;

Camera3D camera() { return picture::lookAt({0, 3, 8}, {0, 1, 21}, 70); }

void effectsUpdate(benchmark::State& state) {
    const sim::Map& map = hall();
    gfx::Effects base;
    for (int i = 0; i < 200; ++i) base.impact({(float)(i % 20) - 10, 1.0f + (float)(i / 20) * 0.2f, 3}, {0, 0, -1},
                                              Color{200, 180, 160, 255});
    for (int i = 0; i < 200; ++i) base.hole({(float)(i % 20) - 10, 2, -3}, {0, 0, 1}, Color{200, 180, 160, 255});
    for (int i = 0; i < 20; ++i) base.blood({(float)i - 10, 1.4f, 0}, {0, 0.2f, 1}, 1.0f);
    base.particles.resize(2000);
    for (int i = 0; i < 160; ++i) base.eject({(float)(i % 16) - 8, 1.5f, (float)(i / 16) - 5}, {1, 2, 0}, 1);
    for (auto _ : state) {
        state.PauseTiming();
        gfx::Effects fx = base;
        state.ResumeTiming();
        fx.update(map, 1.0f / 60);
        benchmark::DoNotOptimize(fx.clinks);
    }
}
BENCHMARK(effectsUpdate)->Name("Effects/update_400h_160c_2000p")->Unit(benchmark::kMicrosecond);

// Args: map id (0 the hall, 11 the training ground with 364 solids), and whether rays far from
// every solid are skipped (1, as the game runs) or all cast (0, for comparison).
void pixelWorkerStep(benchmark::State& state) {
    const sim::Map& map = mapOf((int)state.range(0));
    const Camera3D cam = camera();
    gfx::Pixels base;
    // Seven players standing in the open part of the hall, killed at once.
    for (int i = 0; i < 7; ++i) base.burst(standingPose(1.5f * (float)(i - 3), 21), {0.3f, 0.2f, 1}, i % 2, {0, 0, 0});
    for (int f = 0; f < 18; ++f) base.update(&map, 1.0f / 60, cam, (float)f / 60);
    base.collect();
    gfx::Pixels px;
    px.skipFarRays = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        px.pixels = base.pixels;
        px.bursts = base.bursts;
        state.ResumeTiming();
        px.step(map, 1.0f / 60);
        px.build(cam, 0.3f);
        px.light(0.3f);
        benchmark::DoNotOptimize(px.workerGlows.size());
    }
    state.counters["pixels"] = (double)base.pixels.size();
}
BENCHMARK(pixelWorkerStep)
    ->Name("Pixels/worker_step_6000")
    ->ArgNames({"map", "skip"})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({11, 1})
    ->Args({11, 0})
    ->Unit(benchmark::kMicrosecond);

void pixelBurst(benchmark::State& state) {
    gfx::Pixels px;
    const gfx::Pose pose = standingPose(0, 0);
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(px.burst(pose, {1, 0, 0}, false, {0, 0, 0}));
        if (++n % 64 == 0) {
            state.PauseTiming();
            px.clear();  // drops the pending pixels so memory stays flat
            state.ResumeTiming();
        }
    }
}
BENCHMARK(pixelBurst)->Name("Pixels/burst")->Unit(benchmark::kMicrosecond);

}  // namespace
