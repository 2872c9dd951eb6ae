// Event handling and the visual update of one frame of a match of eleven bots fighting, on a
// game without a window over the in-process room (bursts, ragdolls, tracers and rounds as
// they come). The client's frame and the room's ticks are outside the timing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "game/game.h"
#include "net/transport.h"

namespace {

struct Match {
    std::unique_ptr<game::Game> game;
    double now = 0.0;
    static constexpr float kDt = 1.0f / 60.0f;

    Match() {
        auto client = std::make_unique<net::Client>(net::connectLocal(11, 1.0f, 0, 0), "bench");
        game::Options o;
        o.mute = true;
        game = std::make_unique<game::Game>(o, std::move(client));
        game->soundSink = [](const game::Game::Sound&) {};
    }

    // The client's frame and the camera at the own eye; not timed.
    void prepare() {
        game::Game& g = *game;
        now += kDt;
        g.client->frame(now, kDt, 0, g.yaw, g.pitch);
        if (g.client->mapChanged) {
            g.client->mapChanged = false;
            g.ragdolls.clear();
            g.pixels.clear();
            g.thrown.clear();
            g.seenItems.clear();
            g.effects.clear();
        }
        const sim::PlayerState& own = g.client->own;
        g.camera.position = {own.pos.x, own.pos.y + own.crouch, own.pos.z};
        g.camera.target = {own.pos.x, own.pos.y + own.crouch, own.pos.z + 1.0f};
        g.clock += kDt;
        if (g.dead && g.deadTime >= 0.0f) g.deadTime += kDt;
    }

    // What is timed: the replay step, the events and the visual update.
    void step() {
        game::Game& g = *game;
        g.updateReplay(kDt);
        g.handleEvents();
        g.updateVisuals(kDt);
    }
};

void BM_GameEventsAndVisualsElevenBots(benchmark::State& state) {
    Match m;
    for (int i = 0; i < 60 * 20; ++i) {  // 20 s of play: kills, ragdolls, pixels
        m.prepare();
        m.step();
    }
    double worst = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        m.prepare();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        m.step();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (ms > worst) worst = ms;
    }
    game::Game& g = *m.game;
    g.pixels.collect();
    state.counters["worst_ms"] = worst;
    state.counters["ragdolls"] = static_cast<double>(g.ragdolls.size());
    state.counters["pixels"] = static_cast<double>(g.pixels.pixels.size());
    state.counters["tracers"] = static_cast<double>(g.effects.tracers.size());
    state.counters["particles"] = static_cast<double>(g.effects.particles.size());
}
BENCHMARK(BM_GameEventsAndVisualsElevenBots)->Unit(benchmark::kMicrosecond)->Iterations(1800);

}  // namespace
