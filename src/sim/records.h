// What the room keeps of a match and reports in snapshots: shots, kills, thrown-gun
// hits, sniper rounds in flight and thrown or loose guns. Slots are 0..11; 255 is nobody.
#pragma once
#include <cstdint>

#include "sim/map.h"

namespace sim {

constexpr uint8_t kNoSlot = 255;

namespace ShotKind {
enum : uint8_t { Hitscan = 0, RoundLaunched = 1, RoundLanded = 2 };
}

// One pellet, or one sniper round launched or landed.
struct ShotEvent {
    uint8_t shooter;
    uint32_t seq;         // the input that fired it
    V3 from;              // shooter's eye (for a landed round: where it started)
    V3 end;
    V3 normal;            // zero unless it ended on the world
    uint8_t hit;          // slot hit, 255 none
    uint8_t part;         // HitPart
    uint8_t damage;
    uint32_t tick;        // room tick of the judgement
    uint32_t view;        // clamped view time the players were rewound to
    uint8_t judged;       // slot whose rewound hitbox the verdict concerns, 255 none
    uint8_t late;         // 1 when `judged` was already dead at the room
    V3 judgedFeet;
    float judgedCrouch;
    uint8_t kind;         // ShotKind
};

namespace KillCause {
enum : uint8_t { Shot = 0, ThrownGun = 1, Fall = 2 };
}

namespace KillFlag {
enum : uint8_t {
    Unscoped = 0x01,   // sniper shot without Button::Scoped
    Airborne = 0x02,   // victim off the ground with no floor within 1.5 below
    Volley = 0x04,     // several rounds at once
    LongShot = 0x08,   // distance 30 or more
    LastRound = 0x10,  // emptied a magazine of more than 4 rounds
};
}  // namespace KillFlag

struct KillEvent {
    uint8_t killer;    // 255: the world
    uint8_t victim;
    uint8_t part;      // HitPart, 0 for a fall
    V3 dir;            // (0, -1, 0) for a fall
    uint8_t cause;     // KillCause
    uint8_t gun;       // Weapon, 0 for a fall
    uint8_t flags;     // KillFlag
    uint8_t distance;  // rounded, at most 255; 0 without another killer
};

struct SniperRound {
    uint8_t used;
    uint8_t shooter;
    uint32_t seq;
    V3 start;          // shooter's eye at the shot
    V3 pos;
    V3 vel;            // shot direction x 240 at launch
    uint32_t rewind;   // room tick x 256 minus the clamped view time at launch
    float travelled;
    uint32_t age;      // ticks flown
    uint8_t gun;
    uint8_t killFlags;
};

namespace ItemFlag {
enum : uint8_t {
    Flying = 0x01,   // thrown and untouched: dangerous
    Resting = 0x02,  // lies still; no longer moved
};
}  // namespace ItemFlag

// A thrown or loose gun.
struct Item {
    uint16_t id;  // 0: free entry; otherwise 1..65535
    uint8_t gun;
    uint8_t ammo;
    uint8_t thrower;
    uint8_t flags;    // ItemFlag
    uint8_t bounces;  // contacts so far, wraps
    V3 pos;
    V3 vel;
    uint16_t age;     // ticks since the throw, stops at 65535
};

struct GunHitEvent {
    uint8_t thrower;
    uint8_t victim;
    uint8_t part;    // HitPart
    uint8_t damage;  // always 100
    V3 pos;          // where the gun struck
    V3 dir;          // unit direction of flight
};

}  // namespace sim
