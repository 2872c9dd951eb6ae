// Rooms for the room tests. A room is about 420 KB, so each lives on the heap and is
// reset with init; small fixture maps replace the built map where a test needs exact
// geometry.
#pragma once
#include <cstdint>
#include <memory>

#include "sim/map.h"
#include "sim/player.h"
#include "sim/room.h"

namespace simtest {

// A fresh heap room, initialised with `seed` on the hall.
inline std::unique_ptr<sim::Room> makeRoom(uint32_t seed = 1) {
    auto r = std::make_unique<sim::Room>();
    r->init(seed);
    return r;
}

// Replaces the room's map with a 200 x 200 floor (top at y = 0), four spawns on a
// 40-unit square, no pads, no nodes but one, kill height -20. Clears what setMap clears.
inline void useFlatMap(sim::Room& r, bool range = false) {
    sim::Map& m = r.map;
    sim::clearMap(m);
    sim::addSolid(m, sim::Solid{{-100.0f, -1.0f, -100.0f}, {100.0f, 0.0f, 100.0f}, sim::Ramp::Flat,
                                sim::Paint::FloorSlabs});
    sim::addSpawn(m, sim::Spawn{{-20.0f, 0.0f, -20.0f}, 0.0f});
    sim::addSpawn(m, sim::Spawn{{20.0f, 0.0f, -20.0f}, 0.0f});
    sim::addSpawn(m, sim::Spawn{{-20.0f, 0.0f, 20.0f}, 0.0f});
    sim::addSpawn(m, sim::Spawn{{20.0f, 0.0f, 20.0f}, 0.0f});
    sim::addNav(m, sim::V3{0.0f, 0.0f, 0.0f});
    m.killY = -20.0f;
    m.name[0] = 0;
    m.range = range;
    r.mapId = range ? 200 : 0;
    for (int i = 0; i < sim::kHistoryRows; ++i) {
        r.historyTick[i] = -1;
        r.historyUsed[i] = 0;
    }
    for (int i = 0; i < sim::kPadTimers; ++i) r.padTimers[i] = 0;
    for (int i = 0; i < sim::kMaxItems; ++i) r.items[i].id = 0;
    for (int i = 0; i < sim::kMaxRounds; ++i) r.rounds[i].used = 0;
}

// Adds a solid to the room's map.
inline void addBox(sim::Room& r, sim::V3 lo, sim::V3 hi) {
    sim::addSolid(r.map, sim::Solid{lo, hi, sim::Ramp::Flat, sim::Paint::Brick});
}

// A human joined at `pos`, standing and alive, facing `yaw`.
inline int humanAt(sim::Room& r, sim::V3 pos, float yaw = 0.0f) {
    const int slot = r.join();
    sim::spawnPlayer(r.slots[slot].state, sim::Spawn{pos, yaw});
    r.slots[slot].joined = true;
    return slot;
}

inline sim::Input makeInput(uint32_t seq, uint16_t buttons, float yaw = 0.0f, float pitch = 0.0f,
                            uint32_t view = 0) {
    sim::Input in{};
    in.seq = seq;
    in.yaw = yaw;
    in.pitch = pitch;
    in.buttons = buttons;
    in.view = view;
    return in;
}

// Appends to a slot's input ring as the protocol does.
inline void queue(sim::Slot& s, const sim::Input& in) {
    s.inputs[(s.inputHead + s.inputCount) % sim::kInputQueue] = in;
    ++s.inputCount;
}

inline bool isAlive(const sim::Slot& s) { return (s.state.flags & sim::PlayerFlag::Alive) != 0; }

}  // namespace simtest
