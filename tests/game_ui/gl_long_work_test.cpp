// The windowed game's known long work, a world's first frame and a map switch, told to its
// connection as such, so that a slow machine building or drawing for minutes is not taken for a
// hung game: most of such a frame's time is time the connection knows the game is busy.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "game/game.h"

namespace {

using Clock = std::chrono::steady_clock;

// Passes everything through and adds up the time the caller said it was busy.
struct BusyClock final : net::Transport {
    std::unique_ptr<net::Transport> inner;
    int depth = 0;
    Clock::time_point since{};
    double busySeconds = 0.0;
    std::vector<std::string> works;  // what the caller said it was busy with, in order
    explicit BusyClock(std::unique_ptr<net::Transport> t) : inner(std::move(t)) {}
    void send(const net::Bytes& m, double at) override { inner->send(m, at); }
    void drain(std::vector<net::Received>& out) override { inner->drain(out); }
    int state() const override { return inner->state(); }
    std::string error() const override { return inner->error(); }
    void update(double now) override { inner->update(now); }
    double sendTime(double updateClock) const override { return inner->sendTime(updateClock); }
    void leave(const std::string& reason, uint16_t code) override { inner->leave(reason, code); }
    double ranAgainAt() const override { return inner->ranAgainAt(); }
    void busy(bool working, const std::string& work) override {
        inner->busy(working, work);
        if (working) works.push_back(work);
        if (working) {
            if (depth++ == 0) since = Clock::now();
        } else if (depth > 0 && --depth == 0) {
            busySeconds += std::chrono::duration<double>(Clock::now() - since).count();
        }
    }
};

game::Options small() {
    game::Options o;
    o.server.clear();
    o.bots = 1;
    o.width = 320;
    o.height = 200;
    o.msaa = false;
    o.color = 2;
    o.hat = 1;
    o.mute = true;
    o.screenshot = "shots/unused.png";  // a hidden window
    o.seconds = 3600.0f;
    return o;
}

// One frame: how long it took, and how much of that the connection was told was busy.
struct Timed {
    double seconds = 0.0;
    double busy = 0.0;
};

Timed timedFrame(game::Game& g, BusyClock& clock, bool& running) {
    const double before = clock.busySeconds;
    const auto start = Clock::now();
    running = g.frame();
    Timed t;
    t.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    t.busy = clock.busySeconds - before;
    return t;
}

TEST(GameLongWork, AWorldsFirstFrameAndAMapSwitchAreKnownLongWork) {
    game::Game g(small());
    auto wrapped = std::make_unique<BusyClock>(std::move(g.client->transport));
    BusyClock& clock = *wrapped;
    g.client->transport = std::move(wrapped);
    g.startRun();
    bool running = true;

    // The frame that sees the room let us in draws the world for the first time.
    Timed first;
    const double until = GetTime() + 60.0;
    while (running && g.client->state != 1 && GetTime() < until) first = timedFrame(g, clock, running);
    ASSERT_EQ(g.client->state, 1);
    EXPECT_GE(first.busy, 0.5 * first.seconds) << "the world's first frame: " << first.seconds << " s";
    ASSERT_FALSE(clock.works.empty());
    EXPECT_EQ(clock.works.back(), "drawing the map's first frame");

    // Then a few ordinary frames, which are no such work.
    for (int i = 0; i < 5 && running; ++i) EXPECT_EQ(timedFrame(g, clock, running).busy, 0.0);

    // A map switch: the frame that reads it builds the map, loads it for drawing and draws it.
    constexpr int kMap = 12;
    g.client->sendMap(kMap);
    Timed switching;
    while (running && g.client->mapId != kMap && GetTime() < until + 60.0) switching = timedFrame(g, clock, running);
    ASSERT_EQ(g.client->mapId, kMap);
    EXPECT_GE(switching.busy, 0.5 * switching.seconds) << "the map switch's frame: " << switching.seconds << " s";
    // Each step of the switch is a stretch of its own, named as the player is told of it.
    const std::vector<std::string> steps = {"building the map", "loading the map for drawing",
                                            "drawing the map's first frame"};
    ASSERT_GE(clock.works.size(), steps.size());
    EXPECT_EQ(std::vector<std::string>(clock.works.end() - 3, clock.works.end()), steps);
}

}  // namespace
