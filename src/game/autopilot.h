// Steers a client like a player: aims at the nearest opponent in sight and fires, or turns
// slowly to look for one, while strafing, jumping and sliding on a fixed pattern. It reads
// only what the client shows and the map.
#pragma once
#include <cstdint>

#include "net/client_records.h"
#include "sim/map.h"
#include "sim/player.h"

namespace net {
class Client;
}

namespace game {

// What one pass reads of a client. `remote` answers like net::Client::remote.
struct PilotView {
    int32_t myId = -1;
    const sim::PlayerState* own = nullptr;
    const sim::Map* map = nullptr;
    bool (*remote)(const void* context, int id, sim::RemoteState* out) = nullptr;
    const void* context = nullptr;
};

struct Autopilot {
    uint32_t rng = 0xC0FFEE;  // xorshift state of the strafe pattern
    float yaw = 0.0f;          // radians
    float pitch = 0.0f;
    int32_t strafeDir = 1;     // -1 left, 1 right
    int32_t strafeTicks = 0;   // passes left before a new strafe is chosen
    int32_t ticks = 0;         // passes since the start
    bool fire = true;          // press fire while a target is held
    bool move = true;          // strafe, jump and slide
    int32_t target = -1;       // player aimed at during the last pass

    // One pass per frame: sets buttons from 0 and the view to send.
    void update(const net::Client& client, float dt, uint16_t& buttons, float& outYaw, float& outPitch);
    void update(const PilotView& view, float dt, uint16_t& buttons, float& outYaw, float& outPitch);
};

// The farthest an opponent may be and still be aimed at.
constexpr float kPilotRange = 60.0f;

}  // namespace game
