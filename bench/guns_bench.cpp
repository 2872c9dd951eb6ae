// Loading the eight gun model files from the asset folder: the revolver and the seven long guns,
// read, checked and turned into meshes, then released (target: under 5 ms for all eight). Without
// a window no GPU upload happens, so this measures the file reading and parsing.
#include <benchmark/benchmark.h>

#include <cstdarg>

#include "gfx/guns/gun_models.h"
#include "gfx/guns/revolver.h"
#include "raylib.h"
#include "sfx/assets.h"

namespace {

void quiet(int, const char*, va_list) {}

void loadAllGunModels(benchmark::State& state) {
  SetTraceLogCallback(&quiet);
  if (!assets::path("models/revolver.kgun")) {
    state.SkipWithError("no asset folder");
    return;
  }
  for (auto _ : state) {
    gfx::loadRevolverModel(assets::path("models/revolver.kgun"));
    gfx::loadGunModels();
    benchmark::DoNotOptimize(gfx::gunModelLoaded(8));
    state.PauseTiming();
    if (!gfx::revolverModelLoaded() || !gfx::gunModelLoaded(2)) state.SkipWithError("models missing");
    gfx::unloadRevolverModel();
    gfx::unloadGunModels();
    state.ResumeTiming();
  }
  SetTraceLogCallback(nullptr);
}
BENCHMARK(loadAllGunModels)->Name("GunModels/loadAllEight")->Unit(benchmark::kMillisecond);

}  // namespace
