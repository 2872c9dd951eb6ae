// Sniper rounds in flight, stepped against a ray into the world and the players' hitboxes that
// the caller hands in (the game's map and shown players; a test's own).
#pragma once
#include <cstdint>
#include <functional>

#include "game/game.h"
#include "sim/guns.h"

namespace game {

constexpr float kRoundSpeed = 240.0f;
constexpr float kRoundStep = 1.0f / 60.0f;
constexpr float kRoundReach = 400.0f;
constexpr float kRoundLife = 3.0000002f;
constexpr size_t kMaxRounds = 24;

struct RoundWorld {
    // Distance to the world along a unit dir, up to maxDist (maxDist on a miss); writes the
    // normal and the solid index (-2 the terrain) of a hit.
    std::function<float(sim::V3 from, sim::V3 dir, float maxDist, sim::V3* normal, int32_t* solid)> ray;
    sim::Hitbox hitboxes[12]{};  // alive 0: skipped
};

struct RoundStrike {
    bool world = false;   // struck the map or terrain (not a player)
    int player = -1;      // struck this slot
    Vector3 pos{};
    Vector3 normal{};
    int32_t solid = -1;
};

// Appends a round; the 25th removes the oldest.
void addRound(std::vector<Game::Round>& rounds, int shooter, unsigned int seq, Vector3 from, Vector3 dir);
// Steps one round by dt in whole 1/60 s steps. True when it struck something this call
// (then `strike` says what; the round has ended). A round also ends (age -1) past its reach
// or life.
bool advanceRound(Game::Round& round, float dt, const RoundWorld& world, RoundStrike* strike);

}  // namespace game
