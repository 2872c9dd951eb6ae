// Small maps and states for the player, gun and item tests. Maps are static: a Map is
// far too large for the stack.
#pragma once
#include <bit>
#include <cstdint>

#include "sim/detmath.h"
#include "sim/map.h"
#include "sim/player.h"

namespace simtest {

inline constexpr float kDt = std::bit_cast<float>(0x3C888889u);

// A 100 x 100 floor with its top at y = 0, nothing else.
inline sim::Map& flatMap() {
    static sim::Map m;
    sim::clearMap(m);
    sim::addSolid(m, sim::Solid{{-50.0f, -1.0f, -50.0f}, {50.0f, 0.0f, 50.0f}, sim::Ramp::Flat, sim::Paint::FloorSlabs});
    sim::addSpawn(m, sim::Spawn{{0.0f, 0.0f, 0.0f}, 0.0f});
    m.killY = -20.0f;
    m.name[0] = 0;
    return m;
}

inline sim::PlayerState standingAt(sim::V3 pos, float yaw = 0.0f) {
    sim::PlayerState s;
    sim::spawnPlayer(s, sim::Spawn{pos, yaw});
    return s;
}

inline sim::Input input(uint16_t buttons, float yaw = 0.0f, float pitch = 0.0f) {
    sim::Input in{};
    in.yaw = yaw;
    in.pitch = pitch;
    in.buttons = buttons;
    return in;
}

inline float horizontalSpeed(const sim::PlayerState& s) {
    return sim::fsqrt(s.vel.x * s.vel.x + s.vel.z * s.vel.z);
}

}  // namespace simtest
