// Where each pellet goes and what it can hit. The room and the client's prediction call
// the same functions, so a client predicts exactly the pellets the room will judge.
#pragma once
#include <cstdint>

#include "sim/map.h"
#include "sim/player.h"

namespace sim {

namespace HitPart {
enum : uint8_t { None = 0, Body = 1, Head = 2 };
}

// A player's hit shapes at one moment.
struct Hitbox {
    V3 feet;
    float crouch;   // PlayerState::crouch
    uint8_t alive;  // nonzero when the player can be hit
};

// Unit direction of pellet `pellet` of the shot fired by input `seq`. Called after the
// step fired, so shotsFired and heat already count this shot.
V3 shotDir(const PlayerState& s, uint32_t seq, int pellet);

// The body capsule from a to b and the head sphere, as the shots see them.
void hitShapes(const Hitbox& h, V3* a, V3* b, float* bodyRadius, V3* head, float* headRadius);

// Distance along unit `dir` at which a sphere of `radius` moving from `origin` first touches
// the body or the head, or -1. Writes the part through `part` (when given) unless the
// hitbox is dead. Head wins a tie.
float sweepHitbox(const Hitbox& h, V3 origin, V3 dir, float maxDist, float radius, uint8_t* part);

inline float rayHitbox(const Hitbox& h, V3 origin, V3 dir, float maxDist, uint8_t* part) {
    return sweepHitbox(h, origin, dir, maxDist, 0.0f, part);
}

}  // namespace sim
