// A game without a window over a client that never connects, with recording sinks: the
// sounds it asks for are kept, and every random draw returns the middle of its range (or a
// value a test sets).
#pragma once
#include <memory>
#include <vector>

#include "../game/client_util.h"
#include "game/game.h"

namespace testutil {

struct GameRig {
    std::vector<game::Game::Sound> sounds;
    int fixedDraw = 0x7fffffff;  // not set: the middle of the range
    int kills = 0;               // recorded announcer variants
    std::unique_ptr<game::Game> game;
    net::Client* client = nullptr;

    GameRig() {
        auto c = silentClient();
        client = c.get();
        c->myId = 0;
        c->state = 1;
        game::Options options;
        game = std::make_unique<game::Game>(options, std::move(c));
        game->soundSink = [this](const game::Game::Sound& s) { sounds.push_back(s); };
        game->randomSource = [this](int lo, int hi) { return fixedDraw != 0x7fffffff ? fixedDraw : (lo + hi) / 2; };
        game->recordingsSource = [this](sfx::Id) { return kills; };
    }
    game::Game& g() { return *game; }

    std::vector<game::Game::Sound> of(sfx::Id id) const {
        std::vector<game::Game::Sound> out;
        for (const auto& s : sounds)
            if (s.id == id) out.push_back(s);
        return out;
    }

    // A snapshot at `tick` with the given players present (alive, standing at x = slot * 3).
    void addSnap(std::deque<net::Client::Snap>& buffer, uint32_t tick, std::initializer_list<int> present) {
        net::Client::Snap s{};
        s.tick = tick;
        for (int slot : present) {
            s.present[slot] = 1;
            sim::RemoteState& r = s.players[slot];
            r = sim::RemoteState{};
            r.slot = static_cast<uint8_t>(slot);
            r.flags = sim::PlayerFlag::Alive | sim::PlayerFlag::OnGround;
            r.pos = {static_cast<float>(slot) * 3.0f, 0.0f, 0.0f};
            r.crouch = 1.6f;
            r.gun = 1;
            r.ammo = 6;
        }
        buffer.push_back(s);
    }
};

}  // namespace testutil
