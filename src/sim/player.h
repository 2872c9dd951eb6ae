// One player's simulated state and the single definition of how it moves, jumps,
// slides, reloads and fires for one tick. The room, the client's prediction and the
// step hash all run the same stepPlayer, so it must be bit-exact in every build.
#pragma once
#include <cstddef>
#include <cstdint>

#include "sim/map.h"
#include "sim/weapons.h"

namespace sim {

namespace PlayerFlag {
enum : uint8_t {
    Alive = 0x01,
    OnGround = 0x02,
    Sliding = 0x04,
    AirJumpUsed = 0x08,
    JumpHeld = 0x10,
    SlideHeld = 0x20,
    SlideQueued = 0x40,  // pressed in the air and still held: slide on landing
    ThrowHeld = 0x80,
};
}  // namespace PlayerFlag

// Twelve floats then nine bytes: 57 field bytes, hashed and sent raw field by field
// (never as the padded struct).
struct PlayerState {
    V3 pos;  // feet
    V3 vel;
    float yaw;
    float pitch;
    float crouch;  // body height: 1.6 standing, 0.95 sliding
    float slideTime;
    float slideCooldown;
    float jumpGrace;
    uint8_t fireCooldown;  // ticks; also the gun-switch delay
    uint8_t reloadTicks;   // 0: not reloading
    uint8_t flags;         // PlayerFlag
    uint8_t ammo;
    uint8_t health;
    uint8_t shotsFired;    // wraps; seeds the spread
    uint8_t heat;          // spread heat in ticks
    uint8_t gun;           // Weapon
    uint8_t trigger;       // bit 0: a trigger was held at the last step with a gun
};

constexpr int kPlayerFloatBytes = 48;
constexpr int kPlayerStateBytes = 57;
static_assert(offsetof(PlayerState, fireCooldown) == kPlayerFloatBytes);
static_assert(offsetof(PlayerState, trigger) == kPlayerStateBytes - 1);

namespace Button {
enum : uint16_t {
    Forward = 0x001,
    Back = 0x002,
    Left = 0x004,
    Right = 0x008,
    Jump = 0x010,
    Slide = 0x020,
    Fire = 0x040,
    Reload = 0x080,
    Throw = 0x100,
    AltFire = 0x200,
    Scoped = 0x400,  // read by the room only
};
}  // namespace Button

struct Input {
    uint32_t seq;
    float yaw;
    float pitch;
    uint16_t buttons;  // Button bits
    uint32_t view;     // render tick x 256; the room's lag compensation only
};

// Bits returned by stepPlayer.
namespace StepEvent {
enum : uint32_t {
    Fired = 0x001,
    Jumped = 0x002,
    AirJumped = 0x004,
    Landed = 0x008,
    SlideStarted = 0x010,
    ReloadStarted = 0x020,
    JumpPad = 0x040,
    FellOut = 0x080,
    Reloaded = 0x100,
    Thrown = 0x200,
    Volley = 0x400,
};
}  // namespace StepEvent

// Every field zero, then standing alive at the spawn with a loaded pistol.
void spawnPlayer(PlayerState& s, const Spawn& sp);

// Advances a player by one tick; returns StepEvent bits. Shots, throws, pickups and
// deaths are the caller's.
uint32_t stepPlayer(PlayerState& s, const Input& in, const Map& m);

// Puts a gun into the hands; the same kind again only tops the magazine up.
void giveGun(PlayerState& s, uint8_t gun, int ammo);

// Index of the gun pad whose gun the player took by walking over it, or -1.
// Bit i of `ready` says pad i holds its gun.
int takeFromPad(PlayerState& s, const Map& m, uint32_t ready);

}  // namespace sim
