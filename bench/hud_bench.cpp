// Drawing the heads-up display for a full room: the kill feed full (five cards with badges),
// hurt flash, crosshair, hit marker, speed readout, twelve damage numbers and both panels.
// Target: at most 0.5 ms of CPU per frame.
//   BM_HudFullRoomRecorded: the HUD's own work down to the 2D calls, into the recording back end
//     (no display needed).
//   BM_HudFullRoomBatch: the same into the game library's vertex batch in a hidden 1600 x 900
//     window, with the panels' own flushes (/1 also the final flush; the GPU's work is waited for
//     outside the timing). Under Mesa's software GL the flushes rasterise on the CPU. Needs a
//     display: run through tests/gamelib/run_with_xvfb.sh; skipped without one.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <vector>

#include "draw_record.h"
#include "game/hud_frame.h"
#include "game/window_setup.h"
#include "rlgl.h"
#include "sim/player.h"
#include "sim/records.h"

namespace {

struct FullRoom {
    game::HudFrame frame;
    game::FeedCard cards[5];
    Texture icons[9] = {};
    std::vector<game::DamageFloat> numbers;
    game::HudState state;

    FullRoom(Font ui, Font mono) {
        game::HudFrame& f = frame;
        f.screen = game::hudScreen(1600.0f, 900.0f, 12.3f, 1.0f / 60.0f);
        f.ui = ui;
        f.mono = mono;
        f.camera.position = Vector3{0, 2, 0};
        f.camera.target = Vector3{0, 2, 1};
        f.camera.up = Vector3{0, 1, 0};
        f.camera.fovy = 47.5f;
        f.damageFlash = 0.5f;
        f.damageYaw = 2.0f;
        f.crosshairKick = 0.4f;
        f.crosshairSpread = 0.02f;
        f.hitMarker = 0.7f;
        f.hitMarkerKill = true;
        f.speed = 13.0f;
        for (int i = 0; i < 12; i++)
            numbers.push_back(game::DamageFloat{Vector3{(float)i - 6.0f, 1.5f, 8.0f}, 20 + i * 7, i % 3 == 0, 0.05f * (float)i});
        f.numbers = numbers.data();
        f.numberCount = (int)numbers.size();
        f.state.vel = Vector3{4.0f, 0.0f, 6.0f};
        f.state.flags = sim::PlayerFlag::Alive | sim::PlayerFlag::OnGround;
        f.state.health = 64;
        f.state.ammoShown = 21;
        f.state.gun = 7;
        f.state.lookDelta = Vector2{0.01f, -0.004f};
        f.state.forward = Vector3{0, 0, 1};
        f.panels.health = 64;
        f.panels.ammo = 21;
        f.panels.ammoShown = 21;
        f.panels.gun = 7;
        f.panels.accent = Color{80, 200, 255, 255};
        f.panels.mono = mono;
        const char* names[5][2] = {{"YOU", "Bandit Bob"}, {"Dusty", "YOU"}, {"Hank", "Rosa"}, {"", "Slim"}, {"Rosa", "Dusty"}};
        for (int i = 0; i < 5; i++) {
            game::FeedCard& c = cards[i];
            c.killerName = names[i][0];
            c.victimName = names[i][1];
            c.killerColor = Color{230, 80, 60, 255};
            c.victimColor = Color{70, 140, 230, 255};
            c.age = 0.1f + (float)i;
            c.mine = i == 0;
            c.onMe = i == 1;
            c.thrown = i == 2;
            c.head = true;
            c.gun = (uint8_t)(1 + i);
            c.flags = sim::KillFlag::Unscoped | sim::KillFlag::Airborne | sim::KillFlag::Volley | sim::KillFlag::LongShot |
                      sim::KillFlag::LastRound;
            c.distance = 42;
        }
        f.feed = cards;
        f.feedCount = 5;
        f.icons = icons;
    }

    void draw() {
        float span = 0.0f;
        Rectangle picker{};
        game::drawHud(frame, state, span, picker, game::HudHooks{});
    }
};

void BM_HudFullRoomRecorded(benchmark::State& state) {
    FullRoom room(gamelib::fixedAdvanceFont(1, 0.55f), gamelib::fixedAdvanceFont(2, 0.6f));
    std::vector<gamelib::DrawRecord> calls;
    calls.reserve(8192);
    size_t count = 0;
    for (auto _ : state) {
        calls.clear();
        gamelib::startRecording(&calls);
        room.draw();
        gamelib::stopRecording();
        count = calls.size();
        benchmark::DoNotOptimize(calls.data());
    }
    state.counters["calls"] = (double)count;
}
BENCHMARK(BM_HudFullRoomRecorded)->Unit(benchmark::kMicrosecond);

Font loadFirst(const char* const* paths, int count) {
    for (int i = 0; i < count; i++) {
        Font f = LoadFontEx(paths[i], game::kFontSize, nullptr, 0);
        if (f.texture.id != 0) {
            GenTextureMipmaps(&f.texture);
            SetTextureFilter(f.texture, TEXTURE_FILTER_TRILINEAR);
            return f;
        }
    }
    return GetFontDefault();
}

void BM_HudFullRoomBatch(benchmark::State& state) {
    SetTraceLogLevel(LOG_ERROR);
    SetConfigFlags(FLAG_WINDOW_HIDDEN);
    InitWindow(1600, 900, "hud bench");
    if (!IsWindowReady()) {
        state.SkipWithError("no display: run through tests/gamelib/run_with_xvfb.sh");
        for (auto _ : state) {
        }
        return;
    }
    Font ui = loadFirst(game::kUiFontPaths, (int)(sizeof game::kUiFontPaths / sizeof game::kUiFontPaths[0]));
    Font mono = loadFirst(game::kMonoFontPaths, (int)(sizeof game::kMonoFontPaths / sizeof game::kMonoFontPaths[0]));
    FullRoom room(ui, mono);
    RenderTexture2D target = LoadRenderTexture(1600, 900);
    BeginTextureMode(target);
    for (auto _ : state) {
        room.draw();
        if (state.range(0)) rlDrawRenderBatchActive();
        state.PauseTiming();
        rlDrawRenderBatchActive();
        glFinish();
        state.ResumeTiming();
    }
    EndTextureMode();
    UnloadRenderTexture(target);
    UnloadFont(ui);
    UnloadFont(mono);
    CloseWindow();
}
BENCHMARK(BM_HudFullRoomBatch)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
