// What the client keeps of a match beside the room's word: its own predicted ticks and
// pellets, the room's verdicts paired with them, and other players as shown. The game
// client reads these every frame for effects, hit markers, replays and its network panel.
#pragma once
#include <cstdint>
#include <string>

#include "sim/guns.h"
#include "sim/map.h"
#include "sim/player.h"

namespace sim {

// One player as a client shows it: decoded from a snapshot, or blended between two.
struct RemoteState {
    uint8_t slot;
    uint8_t flags;  // PlayerFlag
    V3 pos;         // feet
    V3 vel;
    float yaw;      // [0, 2pi) from the wire; a blend may leave that range
    float pitch;
    float crouch;   // body height, 1.6 standing
    uint8_t health;
    uint8_t ammo;   // 0..127
    uint8_t reloading;
    uint8_t shotsFired;
    uint8_t gun;    // Weapon
};

}  // namespace sim

namespace net {

constexpr int kSlots = 12;

// One predicted own tick.
struct OwnStep {
    uint16_t events;        // StepEvent bits
    sim::PlayerState after;  // after the step and a predicted pad pickup
    sim::Input input;
};

// One own pellet as the client predicted it when firing.
struct OwnShot {
    uint32_t seq;   // input that fired; shared by all pellets of a shot
    uint32_t view;  // view time sent with that input
    sim::V3 origin;  // the eye after the step
    sim::V3 dir;
    sim::V3 end;     // origin + dir x nearest hit distance (the range on a miss)
    float range;
    uint8_t gun;
    int32_t predicted;  // slot hit in the prediction, -1 none
    uint8_t part;       // HitPart
    sim::Hitbox seen[kSlots];  // each player as shown when firing; hidden for the own slot
    double time;                // `now` of the frame that fired
};

// The room's verdict on one own pellet beside the prediction.
struct ShotRecord {
    uint32_t seq;
    int32_t predicted;  // -1 none
    int32_t hit;        // -1 none
    uint8_t part;
    int32_t judged;     // slot the room judged against, -1 none
    float behindMs;     // how far the view lay behind the room
    uint8_t clamped;    // the room used another view time than we sent
    uint8_t late;       // the judged player was already dead at the room
    float errorCm;      // seen vs rewound feet; -1 without a judged slot
    sim::Hitbox seen;
    sim::Hitbox rewound;
    sim::V3 from;
    sim::V3 end;
    double time;        // `now` of the frame the verdict arrived in
};

struct ChatMessage {
    int32_t from;  // 0..11
    std::string text;
};

struct RosterEntry {
    bool present = false;
    uint8_t color = 0;
    uint8_t hat = 0;
    bool bot = false;
    uint16_t kills = 0;
    uint16_t deaths = 0;
    std::string name;
};

}  // namespace net
