// Cost of one client frame in a full practice room (eleven bots) while the own player
// runs, turns and fires: snapshot intake, interpolation, prediction with shot tests,
// sending and statistics. The room's own ticks, which run inside the transport's
// update, are timed separately and left out.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "net/client.h"
#include "net/transport.h"

namespace {

using Clock = std::chrono::steady_clock;

// Passes everything through and adds up the time the room spends ticking.
struct TimedRoom final : net::Transport {
    std::unique_ptr<net::Transport> inner;
    double roomSeconds = 0.0;
    explicit TimedRoom(std::unique_ptr<net::Transport> t) : inner(std::move(t)) {}
    void send(const net::Bytes& m, double at) override { inner->send(m, at); }
    void drain(std::vector<net::Received>& out) override { inner->drain(out); }
    int state() const override { return inner->state(); }
    std::string error() const override { return inner->error(); }
    void update(double now) override {
        const auto t0 = Clock::now();
        inner->update(now);
        roomSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
};

void BM_ClientFrameElevenBots(benchmark::State& state) {
    auto room = std::make_unique<TimedRoom>(net::connectLocal(11, 0.5f, 0, 0));
    TimedRoom* timed = room.get();
    auto client = std::make_unique<net::Client>(std::move(room), "bench");
    const float step = 1.0f / 144.0f;
    double clock = 0.0;
    float yaw = 0.0f;
    long frames = 0;
    auto frame = [&] {
        ++frames;
        clock += static_cast<double>(step);
        yaw += 0.02f;
        if (yaw > 3.1415927f) yaw -= 6.2831855f;
        uint16_t buttons = sim::Button::Forward | ((frames / 150) % 2 ? sim::Button::Left : sim::Button::Right);
        if (frames % 2) buttons |= sim::Button::Fire;  // a fresh pull for the revolver
        if (frames % 97 < 5) buttons |= sim::Button::Jump;
        client->frame(clock, step, buttons, yaw, 0.0f);
    };
    for (int i = 0; i < 144 * 3; ++i) frame();  // joined, with snapshots flowing

    long shots = 0;
    double clientSeconds = 0.0;
    for (auto _ : state) {
        const double roomBefore = timed->roomSeconds;
        const auto t0 = Clock::now();
        frame();
        const double total = std::chrono::duration<double>(Clock::now() - t0).count();
        const double own = total - (timed->roomSeconds - roomBefore);
        state.SetIterationTime(own);
        clientSeconds += own;
        shots += static_cast<long>(client->ownShots.size());
    }
    state.counters["ms_per_frame"] = clientSeconds * 1000.0 / static_cast<double>(state.iterations());
    state.counters["pellets"] = static_cast<double>(shots);
    state.counters["joined"] = client->state == 1 && client->haveOwn ? 1.0 : 0.0;
}
BENCHMARK(BM_ClientFrameElevenBots)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(144 * 60);

}  // namespace
