// The windowed game under a display (run the benchmarks through tests/gamelib/run_with_xvfb.sh
// for the virtual one): start-up to the first drawn frame, and frames of a full practice room
// (eleven bots, the autopilot playing) at 1280x720, with the CPU stages before drawing
// ("input, net, sim", "camera, events", "update visuals") taken from the game's own profiler.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "game/game.h"

namespace {

bool haveDisplay() { return std::getenv("DISPLAY") != nullptr && std::getenv("DISPLAY")[0] != '\0'; }

game::Options benchOptions() {
    game::Options o;
    o.server.clear();
    o.width = 1280;
    o.height = 720;
    o.msaa = false;
    o.color = 3;
    o.hat = 1;
    o.mute = true;
    return o;
}

void BM_GameStartupToFirstFrame(benchmark::State& state) {
    if (!haveDisplay()) {
        state.SkipWithError("needs a display");
        return;
    }
    game::Options o = benchOptions();
    o.screenshot = "/dev/null";  // hidden window, no audio; the run never reaches its shot
    for (auto _ : state) {
        auto g = std::make_unique<game::Game>(o);
        g->startRun();
        g->frame();
        state.PauseTiming();
        g.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GameStartupToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_GameFrameElevenBots(benchmark::State& state) {
    if (!haveDisplay()) {
        state.SkipWithError("needs a display");
        return;
    }
    game::Options o = benchOptions();
    o.bots = 11;
    o.autopilot = true;
    o.profile = 1000.0f;  // the profiler measures every frame after its warm-up
    o.vsync = false;      // no GPU wait at the stage boundaries: the first stages show CPU time
    auto g = std::make_unique<game::Game>(o);
    g->startRun();
    const double warm = GetTime() + game::kProfileWarmup + 1.0;
    while (GetTime() < warm) g->frame();
    const game::Profiler before = g->profiler;
    int64_t frames = 0;
    for (auto _ : state) {
        g->frame();
        ++frames;
    }
    double preDraw = 0.0;
    for (int i = 0; i < g->profiler.stageCount; ++i) {
        const char* label = g->profiler.stageNames[i];
        if (label == game::kStageInput || label == game::kStageCamera || label == game::kStageVisuals)
            preDraw += g->profiler.stageSeconds[i] - before.stageSeconds[i];
    }
    int players = 0;
    for (const net::RosterEntry& e : g->client->roster) players += e.present ? 1 : 0;
    state.counters["cpu_before_draw_ms"] = frames > 0 ? preDraw * 1000.0 / static_cast<double>(frames) : 0.0;
    state.counters["players"] = players;
}
BENCHMARK(BM_GameFrameElevenBots)->Unit(benchmark::kMillisecond)->MinTime(5.0)->UseRealTime();

}  // namespace
