// The post pass (bloom, edge filter, vignette, grain) over a 960x540 night-like frame: dark sky,
// a few lanterns and a slanted edge. Needs a display (run under tests/gamelib/run_with_xvfb.sh for
// software GL) and is skipped without one. Figures are medians of the whole pass, waited for with
// glFinish.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "../tests/common/picture.h"
#include "gfx/render/post.h"
#include "rlgl.h"

namespace {

// The dark frame the post pass reads, drawn into the window's back buffer.
void drawNightFrame(int w, int h) {
    ClearBackground(Color{18, 22, 40, 255});
    DrawRectangleGradientV(0, h / 2, w, h / 2, Color{40, 30, 24, 255}, Color{70, 52, 36, 255});
    DrawTriangle(Vector2{(float)w * 0.2f, (float)h * 0.9f}, Vector2{(float)w * 0.55f, (float)h * 0.9f},
                 Vector2{(float)w * 0.45f, (float)h * 0.3f}, Color{120, 110, 100, 255});
    for (int i = 0; i < 6; i++) {
        const float x = (float)w * (0.1f + 0.15f * (float)i), y = (float)h * (0.35f + 0.05f * (float)(i % 3));
        DrawCircleV(Vector2{x, y}, 9.0f, Color{255, 220, 150, 255});
        DrawCircleV(Vector2{x, y}, 4.0f, Color{255, 255, 240, 255});
    }
}

// Runs the pass `frames` times a benchmark iteration over a freshly drawn frame; the median ms.
void postPass(benchmark::State& state, bool edgeFilter, float rush) {
    // The window of another bench in this program is used as it is; one opened here is closed.
    const bool opened = !IsWindowReady();
    if (opened && (!std::getenv("DISPLAY") || !picture::openHiddenWindow(960, 540, "post bench"))) {
        state.SkipWithError("no display");
        return;
    }
    gfx::Post post;
    post.init();
    post.edgeFilter = edgeFilter;
    post.rush = rush;
    std::vector<double> ms;
    auto frame = [&](float t) {
        BeginDrawing();
        drawNightFrame(GetRenderWidth(), GetRenderHeight());
        rlDrawRenderBatchActive();
        glFinish();
        const auto start = std::chrono::steady_clock::now();
        post.apply(t);
        rlDrawRenderBatchActive();
        glFinish();
        const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        EndDrawing();
        return took;
    };
    frame(0.0f);  // targets made, programs warm
    float t = 0.0f;
    for (auto _ : state) {
        t += 1.0f / 60.0f;
        ms.push_back(frame(t));
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    post.shutdown();
    if (opened) CloseWindow();
}

BENCHMARK_CAPTURE(postPass, plain, false, 0.0f)
    ->Name("Post/pass_960x540_gl")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);
BENCHMARK_CAPTURE(postPass, edges, true, 0.0f)
    ->Name("Post/pass_edge_filter_960x540_gl")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);
BENCHMARK_CAPTURE(postPass, rush, true, 0.5f)
    ->Name("Post/pass_edge_filter_rush_960x540_gl")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

}  // namespace
