// A client on a scripted transport: tests hand it room messages and read what it sent.
#pragma once
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/client.h"
#include "net/conditioner.h"
#include "wire_builders.h"

namespace nettest {

// The 57 field bytes of two states are equal (the struct's padding is not compared).
inline bool sameState(const sim::PlayerState& a, const sim::PlayerState& b) {
    return std::memcmp(&a, &b, sim::kPlayerStateBytes) == 0;
}

// A message handed to the client arrives when the frame that drains it starts, unless the
// test says when it arrived.
struct Script final : net::Transport {
    std::vector<net::Bytes> sent;
    std::vector<net::Received> inbox;
    std::vector<bool> arrivesOnDrain;
    int open = 1;
    std::string text;
    double clock = 0.0;
    std::vector<double> sentAt;
    double workSeconds = 0.0;  // how far into its frame the caller is whenever it sends
    double ranAgain = net::Transport::kNeverStopped;  // when the process last ran again after a stop
    // Taken as ranAgain at the next drain: the connection's thread noted the stop after the frame
    // began, just before it read what waited.
    double ranAgainAtDrain = net::Transport::kNeverStopped;
    double away = 0.0;    // seconds the process did not run, in all, as the connection noticed
    double readAll = net::Transport::kReadsAtOnce;  // the connection's thread had read all that came by then
    double asleep = 0.0;  // of which the machine slept: the caller's clock did not count them
    double heard = net::Transport::kNeverHeard;  // the connection last read anything at all (a pong, say)
    std::function<void(bool, const std::string&)> onBusy;  // told of the caller's known long work, and its name
    void send(const net::Bytes& m, double at) override {
        sent.push_back(m);
        sentAt.push_back(at);
    }
    double sendTime(double updateClock) const override { return updateClock + workSeconds; }
    double ranAgainAt() const override { return ranAgain; }
    double awaySeconds() const override { return away; }
    double readAllAt() const override { return readAll; }
    double asleepSeconds() const override { return asleep; }
    double connectionHeardAt() const override { return heard; }
    void busy(bool working, const std::string& work) override {
        if (onBusy) onBusy(working, work);
    }
    void drain(std::vector<net::Received>& out) override {
        if (ranAgainAtDrain > ranAgain) ranAgain = ranAgainAtDrain;
        for (size_t i = 0; i < inbox.size(); ++i) {
            if (arrivesOnDrain[i]) inbox[i].at = clock;
            out.push_back(std::move(inbox[i]));
        }
        inbox.clear();
        arrivesOnDrain.clear();
    }
    void update(double now) override { clock = now; }
    int state() const override { return open; }
    std::string error() const override { return text; }
};

struct ClientFixture {
    Script* t = nullptr;
    std::unique_ptr<net::Client> c;
    double clock = 0.0;
    float defaultBudgetMs = 0.0f;  // the client's own budget, before the fixture lifted it

    // With `conditions` the client talks to the script through the network conditioner, as the
    // game does; they must outlive the fixture.
    explicit ClientFixture(int transportState = 1, const std::string& name = "tester",
                           const net::Conditions* conditions = nullptr) {
        auto s = std::make_unique<Script>();
        s->open = transportState;
        t = s.get();
        std::unique_ptr<net::Transport> transport = std::move(s);
        if (conditions) transport = net::condition(std::move(transport), conditions);
        c = std::make_unique<net::Client>(std::move(transport), name);
        // The frame's wall-clock budget for messages would let a busy machine decide how many a
        // frame handles; tests of the budget set it themselves.
        defaultBudgetMs = c->messageBudgetMs;
        c->messageBudgetMs = 1e9f;
    }

    void deliver(const net::Bytes& m) {
        t->inbox.push_back({m, 0.0});
        t->arrivesOnDrain.push_back(true);
    }
    // A message that reached the transport at `at`, whenever a frame takes it.
    void deliverAt(const net::Bytes& m, double at) {
        t->inbox.push_back({m, at});
        t->arrivesOnDrain.push_back(false);
    }

    void frame(double now, float dt = 0.0f, uint16_t buttons = 0, float yaw = 0.0f, float pitch = 0.0f) {
        clock = now;
        c->frame(now, dt, buttons, yaw, pitch);
    }

    // Standing at the hall's first spawn.
    sim::PlayerState spawned() const {
        sim::PlayerState s{};
        sim::spawnPlayer(s, c->map.spawns[0]);
        return s;
    }

    // Welcomed as `slot` and given a first snapshot of tick 2; the Hello and that
    // frame's Ping are forgotten.
    void join(uint8_t slot = 0) {
        deliver(welcome(slot));
        WireSnapshot s;
        s.slot = slot;
        s.own = spawned();
        deliver(s.build());
        frame(0.5);
        t->sent.clear();
    }

    std::vector<net::Bytes> sentOfType(uint8_t type) const {
        std::vector<net::Bytes> out;
        for (const net::Bytes& m : t->sent) {
            if (!m.empty() && m[0] == type) out.push_back(m);
        }
        return out;
    }
};

}  // namespace nettest
