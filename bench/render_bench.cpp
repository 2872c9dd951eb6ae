// Renderer costs: gathering lights and uploading the lit uniforms (48 static lights, 8 flashes),
// filling and flushing a 10,000-triangle batch, one lit frame of castle peak at 960x540, the
// hall's town from the profile's view, the town with and without the light grid, the sky stage,
// the world and the glow in the air each alone, the shadow pass over the town's kept depth and
// the outline rings. The graphics cases need a display (run under tests/gamelib/run_with_xvfb.sh
// for software GL) and are skipped without one; their figures on software GL are for context only.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "../tests/common/picture.h"
#include "gfx/render/outline.h"
#include "gfx/render/renderer.h"
#include "raymath.h"
#include "rlgl.h"

namespace {

// CPU time of the whole process (the software rasteriser's threads too), in milliseconds: on a
// busy machine it varies far less than the wall time a draw waits for.
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec * 1e-6;
}

Camera3D benchCamera() { return picture::lookAt({60.0f, 45.0f, 90.0f}, {0.0f, 10.0f, 0.0f}, 60.0f); }

// 48 lanterns spread over the map, half of them in view, and 8 flashes.
void addBenchLights(gfx::Renderer& r) {
    r.statics.clear();
    for (int i = 0; i < 48; i++) {
        float a = (float)i * 0.37f;
        r.statics.push_back({{40.0f * std::cos(a), 3.0f, 40.0f * std::sin(a)}, 11.0f, {1.0f, 0.55f, 0.22f}, true, 0.2f});
    }
    r.flashes.clear();
    for (int i = 0; i < 8; i++) r.flashLight({(float)i * 3.0f, 2.0f, 0.0f}, 6.0f, {2.0f, 1.5f, 1.0f}, 0.5f, 0.4f);
}

// One hidden window and renderer for the graphics cases, opened on first use.
struct GlBench {
    bool ready = false;
    std::unique_ptr<sim::Map> map;
    gfx::Renderer renderer;
    RenderTexture2D target{};

    GlBench() {
        if (!std::getenv("DISPLAY")) return;
        SetTraceLogLevel(LOG_WARNING);
        SetConfigFlags(FLAG_WINDOW_HIDDEN);
        InitWindow(960, 540, "render bench");
        if (!IsWindowReady()) return;
        map = std::make_unique<sim::Map>();
        sim::buildMap(*map, sim::MapId::Mountain);
        renderer.init(*map);
        target = LoadRenderTexture(960, 540);
        ready = true;
    }
    static GlBench& get() {
        static GlBench bench;
        return bench;
    }
};

// The profile's view of the hall: the eye 1.7 m over the middle, looking along +z, 5 degrees down.
Camera3D hallProfileCamera() {
    const float pitch = -5.0f * 0.017453292f;
    return Camera3D{{0.0f, 1.7f, 0.0f}, {0.0f, 1.7f + std::sin(pitch), std::cos(pitch)}, {0.0f, 1.0f, 0.0f}, 70.0f,
                    CAMERA_PERSPECTIVE};
}

// One shadow pass of `map` for the camera at time t, as a frame starts with.
void shadowPassFor(gfx::Renderer& r, const sim::Map& map, const Camera3D& cam, float t) {
    r.time = t;
    r.beginShadow(cam.position);
    if (r.shadowPass) {
        r.world(map, t);
        r.endShadow();
    }
}

// One lit world frame (the town and pads, the lights gathered) into the bench target, waited for:
// its wall milliseconds, and the process's CPU milliseconds in *cpuMs.
double timedLitWorld(GlBench& g, gfx::Renderer& r, const sim::Map& map, const Camera3D& cam, float t,
                     double* cpuMs) {
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = processCpuMs();
    BeginTextureMode(g.target);
    ClearBackground(BLACK);
    BeginMode3D(cam);
    r.glowPass = true;
    r.beginLit(cam);
    r.glowPass = false;
    r.world(map, t);
    EndMode3D();
    EndTextureMode();
    glFinish();
    *cpuMs = processCpuMs() - cpuStart;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void beginLitCulling(benchmark::State& state) {
    gfx::Renderer r;  // no window: the uniform uploads are skipped
    addBenchLights(r);
    Camera3D cam = benchCamera();
    for (auto _ : state) {
        r.beginLit(cam);
        benchmark::DoNotOptimize(r.lightCount);
    }
}
BENCHMARK(beginLitCulling)->Name("Render/beginLit_cpu_48_static_8_flash")->Unit(benchmark::kMicrosecond);

void beginLitUniforms(benchmark::State& state) {
    GlBench& g = GlBench::get();
    if (!g.ready) {
        state.SkipWithError("no display");
        return;
    }
    addBenchLights(g.renderer);
    Camera3D cam = benchCamera();
    for (auto _ : state) {
        g.renderer.beginLit(cam);
        benchmark::DoNotOptimize(g.renderer.lightCount);
    }
    g.renderer.flashes.clear();
}
BENCHMARK(beginLitUniforms)->Name("Render/beginLit_gl_48_static_8_flash")->Unit(benchmark::kMicrosecond);

void fillBatch(gfx::Renderer& r) {
    gfx::Renderer::Batch& b = r.batchFor(0.3f, 255);
    for (int i = 0; i < 10000; i++) {
        float x = (float)(i % 100) * 0.1f, z = (float)(i / 100) * 0.1f;
        gfx::Renderer::batchTri(b, {x, 0, z}, {x + 0.1f, 0, z}, {x, 0, z + 0.1f}, {0, 1, 0}, {200, 120, 60, 255});
    }
}

void batchFill(benchmark::State& state) {
    gfx::Renderer r;
    for (auto _ : state) {
        fillBatch(r);
        benchmark::DoNotOptimize(r.batches.front().positions.data());
        for (auto& b : r.batches) {
            b.positions.clear();
            b.normals.clear();
            b.colors.clear();
        }
    }
}
BENCHMARK(batchFill)->Name("Render/batch_fill_10k_triangles")->Unit(benchmark::kMicrosecond);

void batchFillFlush(benchmark::State& state) {
    GlBench& g = GlBench::get();
    if (!g.ready) {
        state.SkipWithError("no display");
        return;
    }
    Camera3D cam = benchCamera();
    BeginTextureMode(g.target);
    BeginMode3D(cam);
    g.renderer.beginLit(cam);
    for (auto _ : state) {
        fillBatch(g.renderer);
        g.renderer.flushBatch();
        glFinish();
    }
    EndMode3D();
    EndTextureMode();
}
BENCHMARK(batchFillFlush)->Name("Render/batch_fill_flush_10k_triangles_gl")->Unit(benchmark::kMillisecond);

void castlePeakFrame(benchmark::State& state) {
    GlBench& g = GlBench::get();
    if (!g.ready) {
        state.SkipWithError("no display");
        return;
    }
    gfx::Renderer& r = g.renderer;
    r.loadMap(*g.map);  // the map's own lights, not the other cases' test lights
    Camera3D cam = benchCamera();
    float t = 0.0f;
    for (auto _ : state) {
        t += 1.0f / 60.0f;
        r.time = t;
        r.beginShadow(cam.position);
        if (r.shadowPass) {
            r.world(*g.map, t);
            r.endShadow();
        }
        BeginTextureMode(g.target);
        ClearBackground(BLACK);
        BeginMode3D(cam);
        r.beginLit(cam);
        r.sky();
        r.world(*g.map, t);
        r.padGlow(*g.map, t);
        r.torchGlow(cam, t);
        EndMode3D();
        EndTextureMode();
        glFinish();
    }
}
BENCHMARK(castlePeakFrame)->Name("Render/castle_peak_lit_frame_960x540_gl")->Unit(benchmark::kMillisecond)->Iterations(10);

// The town of the hall from the profile's view (eye 1.7 m over the middle, looking along +z and
// 5 degrees down) with the glow pass on, as the game draws it: the scenery's lit draws alone,
// after one shadow pass. The counter is the median milliseconds of a draw.
void hallTown(benchmark::State& state) {
    GlBench& g = GlBench::get();
    if (!g.ready) {
        state.SkipWithError("no display");
        return;
    }
    auto hall = std::make_unique<sim::Map>();
    sim::buildMap(*hall, sim::MapId::Tulmo);
    gfx::Renderer& r = g.renderer;
    r.loadMap(*hall);
    const Camera3D cam = hallProfileCamera();
    const float t = 1.0f;
    shadowPassFor(r, *hall, cam, t);
    double cpu = 0.0;
    auto draw = [&] { return timedLitWorld(g, r, *hall, cam, t, &cpu); };
    draw();  // programs compiled, targets made
    std::vector<double> ms, cpuMs;
    for (auto _ : state) {
        ms.push_back(draw());
        cpuMs.push_back(cpu);
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpuMs.begin(), cpuMs.end());
    state.counters["town_ms"] = ms[ms.size() / 2];
    state.counters["town_cpu_ms"] = cpuMs[cpuMs.size() / 2];
    state.counters["lights"] = (double)r.lightCount;
    state.counters["chunks"] = (double)r.townChunksDrawn;
    r.loadMap(*g.map);
}
BENCHMARK(hallTown)->Name("Render/hall_town_960x540_gl")->Unit(benchmark::kMillisecond)->Iterations(15);

// The lit town with each pixel given only its light-grid cell's lights and with every light of
// its draw, alternating frame by frame (so drifting load weighs on both alike), from the hall's
// profile view and from the first spawn of the hall, the training ground and castle peak towards
// the middle. Counters: each way's median milliseconds.
void townLightGrid(benchmark::State& state) {
    GlBench& g = GlBench::get();
    if (!g.ready) {
        state.SkipWithError("no display");
        return;
    }
    const int view = (int)state.range(0);
    const int ids[4] = {sim::MapId::Tulmo, sim::MapId::Tulmo, sim::MapId::Training, sim::MapId::Mountain};
    auto map = std::make_unique<sim::Map>();
    sim::buildMap(*map, ids[view]);
    gfx::Renderer& r = g.renderer;
    r.loadMap(*map);
    Camera3D cam;
    if (view == 0) {
        cam = hallProfileCamera();
    } else {
        const sim::V3 s = map->spawns[0].pos;
        cam = picture::lookAt({s.x, s.y + 1.7f, s.z}, {0.0f, s.y + 1.0f, 0.0f}, 70.0f);
    }
    const float t = 1.0f;
    shadowPassFor(r, *map, cam, t);
    double cpu = 0.0;
    auto draw = [&](bool grid) {
        r.lightGridOn = grid;
        return timedLitWorld(g, r, *map, cam, t, &cpu);
    };
    draw(false);  // programs compiled, targets made
    draw(true);
    std::vector<double> ms[2], cpuMs[2];
    for (auto _ : state)
        for (int grid = 0; grid < 2; grid++) {
            ms[grid].push_back(draw(grid != 0));
            cpuMs[grid].push_back(cpu);
        }
    for (int grid = 0; grid < 2; grid++) {
        std::sort(ms[grid].begin(), ms[grid].end());
        std::sort(cpuMs[grid].begin(), cpuMs[grid].end());
    }
    state.counters["a_every_light_ms"] = ms[0][ms[0].size() / 2];
    state.counters["b_grid_ms"] = ms[1][ms[1].size() / 2];
    state.counters["a_every_light_cpu_ms"] = cpuMs[0][cpuMs[0].size() / 2];
    state.counters["b_grid_cpu_ms"] = cpuMs[1][cpuMs[1].size() / 2];
    state.counters["lights"] = (double)r.lightCount;
    r.lightGridOn = true;
    r.loadMap(*g.map);
}
BENCHMARK(townLightGrid)->Name("Render/town_light_grid_by_view")->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(15);

// The lit pass (sky, world, the glow in the air) of one map from one view, four ways: the glow
// in every lit draw with every light in view (as before the glow pass), the glow as its own pass
// with each draw given only the lights reaching it, that plus the far-field programs, and that
// plus the terrain's baked noises.
struct LitView {
    int map;
    Vector3 eye, target;
};
const LitView kLitViews[] = {
    {sim::MapId::Tulmo, {0.0f, 6.0f, -28.0f}, {0.0f, 4.0f, 0.0f}},
    {sim::MapId::Mountain, {60.0f, 45.0f, 90.0f}, {0.0f, 10.0f, 0.0f}},
    {sim::MapId::Mountain, {-20.0f, 30.0f, 40.0f}, {20.0f, 20.0f, -40.0f}},
};

// The four ways alternate frame by frame, so a machine whose load drifts weighs on each alike;
// the counters are each way's median milliseconds.
void litPass(benchmark::State& state) {
    GlBench& g = GlBench::get();
    if (!g.ready) {
        state.SkipWithError("no display");
        return;
    }
    const LitView& v = kLitViews[state.range(0)];
    auto map = std::make_unique<sim::Map>();
    sim::buildMap(*map, v.map);
    gfx::Renderer& r = g.renderer;
    r.bakeTerrainOnLoad = false;
    r.loadMap(*map);
    std::vector<gfx::Renderer::TownPart> plain = r.townParts;
    r.bakeTerrainOnLoad = true;
    r.loadMap(*map);
    std::vector<gfx::Renderer::TownPart> baked = r.townParts;
    Camera3D cam = picture::lookAt(v.eye, v.target, 60.0f);
    const float t = 1.0f;
    auto frame = [&](int mode) {
        for (size_t i = 0; i < plain.size(); i++) {
            gfx::Renderer::TownPart& p = r.townParts[i];
            const gfx::Renderer::TownPart& from = mode >= 3 ? baked[i] : plain[i];
            p.program = from.program;
            p.farProgram = mode >= 2 ? from.farProgram : -1;
            p.baked = from.baked;
        }
        const auto start = std::chrono::steady_clock::now();
        r.time = t;
        BeginTextureMode(g.target);
        ClearBackground(BLACK);
        BeginMode3D(cam);
        r.glowPass = mode >= 1;
        r.beginLit(cam);
        r.glowPass = false;
        r.sky();
        r.world(*map, t);
        r.drawAirGlow(cam);
        EndMode3D();
        EndTextureMode();
        glFinish();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    for (int mode = 0; mode < 4; mode++) frame(mode);  // programs compiled, targets made
    std::vector<double> ms[4];
    for (auto _ : state)
        for (int mode = 0; mode < 4; mode++) ms[mode].push_back(frame(mode));
    const char* names[4] = {"a_glow_in_draws_ms", "b_glow_pass_ms", "c_far_ms", "d_baked_ms"};
    for (int mode = 0; mode < 4; mode++) {
        std::sort(ms[mode].begin(), ms[mode].end());
        state.counters[names[mode]] = ms[mode][ms[mode].size() / 2];
    }
    state.counters["lights"] = (double)r.lightCount;
    state.counters["chunks"] = (double)r.townChunksDrawn;
    for (size_t i = 0; i < baked.size(); i++) {
        r.townParts[i].program = baked[i].program;
        r.townParts[i].farProgram = baked[i].farProgram;
        r.townParts[i].baked = baked[i].baked;
    }
}
BENCHMARK(litPass)->Name("Render/lit_pass_four_ways_by_view")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(9);

// The sky stage (the town's depth pre-pass and the dome), the rest of the world and the glow in the
// air as its own pass (depth copy, glow at half size, added at full size), each timed alone in a
// lit frame drawn to the window as the game draws it without post-processing: the hall from the
// profile's view, the hall before its south lanterns, castle peak from above. Frame by frame the
// lit programs leave the glow's loop out (as the game draws them) or keep it ("_loop"). The
// counters are median milliseconds.
const LitView kGlowViews[] = {
    {sim::MapId::Tulmo, {0.0f, 1.7f, 0.0f}, {0.0f, 1.613f, 0.996f}},
    {sim::MapId::Tulmo, {0.0f, 4.0f, -24.0f}, {0.0f, 6.5f, -31.4f}},
    {sim::MapId::Mountain, {60.0f, 45.0f, 90.0f}, {0.0f, 10.0f, 0.0f}},
};
void skyWorldAndAirGlow(benchmark::State& state) {
    GlBench& g = GlBench::get();
    if (!g.ready) {
        state.SkipWithError("no display");
        return;
    }
    const LitView& v = kGlowViews[state.range(0)];
    auto map = std::make_unique<sim::Map>();
    sim::buildMap(*map, v.map);
    gfx::Renderer& r = g.renderer;
    r.loadMap(*map);
    Camera3D cam = picture::lookAt(v.eye, v.target, 70.0f);
    const float t = 1.0f;
    shadowPassFor(r, *map, cam, t);
    auto timed = [](auto&& what) {
        glFinish();
        const auto start = std::chrono::steady_clock::now();
        what();
        glFinish();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    std::vector<double> ms[2][3];
    auto frame = [&](bool loop, bool keep) {
        r.glowLoopKept = loop;
        ClearBackground(BLACK);
        BeginMode3D(cam);
        r.glowPass = true;
        r.beginLit(cam);
        r.glowPass = false;
        const double sky = timed([&] { r.sky(); });
        const double world = timed([&] {
            r.world(*map, t);
            r.flushBatch();
        });
        const double glow = timed([&] { r.drawAirGlow(cam); });
        EndMode3D();
        if (!keep) return;
        ms[loop][0].push_back(sky);
        ms[loop][1].push_back(world);
        ms[loop][2].push_back(glow);
    };
    for (bool loop : {false, true}) frame(loop, false);  // programs compiled, targets made
    for (auto _ : state)
        for (bool loop : {false, true}) frame(loop, true);
    r.glowLoopKept = false;
    const char* names[2][3] = {{"sky_ms", "world_ms", "air_glow_ms"}, {"sky_loop_ms", "world_loop_ms", "air_glow_loop_ms"}};
    for (int loop = 0; loop < 2; loop++)
        for (int i = 0; i < 3; i++) {
            std::sort(ms[loop][i].begin(), ms[loop][i].end());
            state.counters[names[loop][i]] = ms[loop][i][ms[loop][i].size() / 2];
        }
    state.counters["lights"] = (double)r.lightCount;
    r.loadMap(*g.map);
}
BENCHMARK(skyWorldAndAirGlow)->Name("Render/sky_world_air_glow_by_view_960x540_gl")->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)->Iterations(15);

// The game's shadow pass over the town's kept depth on castle peak, twelve walking boxes for the
// players: with the window still (the town copied back only where the last pass's boxes were) and
// with the window moving every pass (the whole town copied): the focus steps 12 m back and forth,
// past the distance the window lets it stray but inside the kept area.
void shadowPass(benchmark::State& state) {
    GlBench& g = GlBench::get();
    if (!g.ready) {
        state.SkipWithError("no display");
        return;
    }
    gfx::Renderer& r = g.renderer;
    r.loadMap(*g.map);
    const bool windowMoves = state.range(0) != 0;
    const float step = 3.0f * (float)gfx::kShadowWindowSlack * 128.0f / (float)r.shadowSize;
    float t = 0.0f;
    int pass = 0;
    // The kept town is drawn before the timing starts.
    r.keepTownShadow = true;
    r.beginShadow({0.0f, 10.0f, 0.0f});
    r.endShadow();
    glFinish();
    const int copies = r.townShadowCopies;
    for (auto _ : state) {
        t += 1.0f / 60.0f;
        const Vector3 focus{windowMoves ? (float)(pass++ % 2) * step : 0.0f, 10.0f, 0.0f};
        r.keepTownShadow = true;
        r.beginShadow(focus);
        if (r.shadowPass) {
            r.world(*g.map, t);
            for (int i = 0; i < 12; i++) {
                const float x = -30.0f + 5.0f * (float)i + 3.0f * std::sin(t + (float)i), z = 6.0f * std::cos(t * 0.7f + (float)i);
                r.boxXf(MatrixMultiply(MatrixScale(0.8f, 1.8f, 0.8f), MatrixTranslate(x, 20.0f, z)), WHITE, 0.0f);
            }
            r.endShadow();
        }
        r.keepTownShadow = false;
        glFinish();
    }
    state.counters["full_copies"] = r.townShadowCopies - copies;
}
BENCHMARK(shadowPass)->Name("Render/shadow_pass_kept_town_window_moves")->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(40);

// The outline pass (the rings over the mask, inside the marked boxes) at 960x540 over a mask of
// five standing bodies from 3 to 25 m away and two pad guns, as the game marks and draws them,
// two ways: the rings over the whole rectangle of the marked boxes, and only over the tiles near
// an edge of the mask. The ways alternate frame by frame; the counters are each way's median.
void outlinePass(benchmark::State& state) {
    GlBench& g = GlBench::get();
    if (!g.ready) {
        state.SkipWithError("no display");
        return;
    }
    gfx::Outline outline;
    outline.init();
    outline.useBounds = true;
    const Camera3D cam = picture::lookAt({0.0f, 1.7f, 0.0f}, {0.0f, 1.4f, 10.0f}, 70.0f);
    const Vector3 bodies[5] = {{-1.2f, 0, 3}, {2.5f, 0, 6}, {-4, 0, 9}, {3, 0, 14}, {-1, 0, 25}};
    const Vector3 guns[2] = {{5, 0, 10}, {-7, 0, 16}};
    auto frame = [&](bool tiled) {
        outline.tiled = tiled;
        outline.begin();
        BeginMode3D(cam);
        for (Vector3 b : bodies) {
            const Color c = gfx::Outline::scale(Vector3Distance(cam.position, b));
            DrawCube(Vector3Add(b, {0, 0.45f, 0}), 0.45f, 0.9f, 0.3f, c);        // legs
            DrawCube(Vector3Add(b, {0, 1.25f, 0}), 0.6f, 0.7f, 0.35f, c);        // body
            DrawCube(Vector3Add(b, {0, 1.75f, 0}), 0.3f, 0.3f, 0.3f, c);         // head
            DrawCube(Vector3Add(b, {0.5f, 1.3f, 0.2f}), 0.12f, 0.6f, 0.12f, c);  // arm
            outline.markBox(cam, Vector3Add(b, {-1.5f, -0.5f, -1.5f}), Vector3Add(b, {1.5f, 2.9f, 1.5f}));
        }
        for (Vector3 p : guns) {
            DrawCube(Vector3Add(p, {0, 1.15f, 0}), 1.0f, 0.15f, 0.08f, Color{0, 255, 0, 255});
            outline.markBox(cam, Vector3Add(p, {-2.2f, -1.2f, -2.2f}), Vector3Add(p, {2.2f, 3.5f, 2.2f}));
        }
        EndMode3D();
        outline.end();
        BeginTextureMode(g.target);
        ClearBackground(GRAY);
        rlDrawRenderBatchActive();
        glFinish();
        const auto start = std::chrono::steady_clock::now();
        outline.apply();
        rlDrawRenderBatchActive();
        glFinish();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        EndTextureMode();
        return ms;
    };
    frame(false);  // programs compiled, targets made
    frame(true);
    std::vector<double> ms[2];
    for (auto _ : state)
        for (int tiled = 0; tiled < 2; tiled++) ms[tiled].push_back(frame(tiled != 0));
    const char* names[2] = {"whole_rect_ms", "tiles_ms"};
    for (int i = 0; i < 2; i++) {
        std::sort(ms[i].begin(), ms[i].end());
        state.counters[names[i]] = ms[i][ms[i].size() / 2];
    }
    int x = 0, y = 0, w = 0, h = 0;
    if (outline.ringRect(outline.maskWidth, outline.maskHeight, &x, &y, &w, &h)) state.counters["rect_pixels"] = (double)w * h;
    outline.shutdown();
}
BENCHMARK(outlinePass)->Name("Render/outline_pass_two_ways_960x540_gl")->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace
