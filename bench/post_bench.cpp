// The post pass (bloom, edge filter, vignette, grain) over a 960x540 night-like frame: dark sky,
// a few lanterns and a slanted edge, drawn into the pass's scene target as the game draws it (or,
// for comparison, into the window, which the pass then copies). Needs a display (run under
// tests/gamelib/run_with_xvfb.sh for software GL) and is skipped without one. Figures are medians of
// the whole pass, waited for with glFinish.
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

// The window of another bench in this program is used as it is; false (the bench skipped) when
// none can be opened. `opened` tells whether this bench opened it (and closes it).
bool benchWindow(benchmark::State& state, bool* opened) {
    *opened = !IsWindowReady();
    if (*opened && (!std::getenv("DISPLAY") || !picture::openHiddenWindow(960, 540, "post bench"))) {
        state.SkipWithError("no display");
        return false;
    }
    return true;
}

// One frame through the pass: the night frame drawn into the scene target (or into the window,
// which the pass then copies), then the pass alone timed; ms, or a negative value when the frame
// could not go into the scene target.
double timedFrame(gfx::Post& post, bool intoScene, float t) {
    BeginDrawing();
    const bool drawnIntoScene = intoScene && post.beginFrame();
    drawNightFrame(GetRenderWidth(), GetRenderHeight());
    rlDrawRenderBatchActive();
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    post.apply(t);
    rlDrawRenderBatchActive();
    glFinish();
    const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EndDrawing();
    return drawnIntoScene == intoScene ? took : -1.0;
}

double median(std::vector<double> ms) {
    if (ms.empty()) return 0.0;
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// The pass once a benchmark iteration over a freshly drawn frame; the median ms.
void postPass(benchmark::State& state, bool edgeFilter, float rush) {
    bool opened = false;
    if (!benchWindow(state, &opened)) return;
    gfx::Post post;
    post.init();
    post.edgeFilter = edgeFilter;
    post.rush = rush;
    std::vector<double> ms;
    // Targets made, programs warm.
    if (timedFrame(post, true, 0.0f) < 0.0) state.SkipWithError("the frame could not go into the scene target");
    float t = 0.0f;
    for (auto _ : state) {
        t += 1.0f / 60.0f;
        ms.push_back(timedFrame(post, true, t));
    }
    state.counters["median_ms"] = median(ms);
    post.shutdown();
    if (opened) CloseWindow();
}

// The pass with the edge filter over a frame drawn into the scene target and over one drawn into
// the window and copied, frame by frame in turn, so that a busy machine weighs on both alike.
void postPassTwoWays(benchmark::State& state) {
    bool opened = false;
    if (!benchWindow(state, &opened)) return;
    gfx::Post posts[2];
    for (gfx::Post& p : posts) {
        p.init();
        p.edgeFilter = true;
    }
    std::vector<double> ms[2];
    if (timedFrame(posts[0], true, 0.0f) < 0.0) state.SkipWithError("the frame could not go into the scene target");
    timedFrame(posts[1], false, 0.0f);
    float t = 0.0f;
    for (auto _ : state) {
        t += 1.0f / 60.0f;
        ms[0].push_back(timedFrame(posts[0], true, t));
        ms[1].push_back(timedFrame(posts[1], false, t));
    }
    state.counters["into_scene_ms"] = median(ms[0]);
    state.counters["window_copied_ms"] = median(ms[1]);
    for (gfx::Post& p : posts) p.shutdown();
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
BENCHMARK(postPassTwoWays)
    ->Name("Post/pass_edge_filter_two_ways_960x540_gl")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

}  // namespace
