// Gun kinds and the one read-only table of their numbers. Every party holds the same
// rows; the table is never sent or stored.
#pragma once
#include <cstdint>

namespace sim {

// Weapon id, one byte everywhere; anything above 8 reads as row 0.
namespace Weapon {
enum : uint8_t {
    None = 0,
    Pistol = 1,
    Shotgun = 2,
    Sniper = 3,
    Smg = 4,
    LeverRifle = 5,
    CoachGun = 6,
    Subgun = 7,
    Carbine = 8,
};
}  // namespace Weapon

constexpr int kWeaponKinds = 9;

struct WeaponSpec {
    uint8_t magazine;     // 0: cannot fire or reload
    uint8_t fireTicks;    // fire cooldown after a shot
    uint8_t reloadTicks;  // a full reload
    uint8_t bodyDamage;
    uint8_t headDamage;
    float range;          // hitscan reach (a sniper round's flight reach)
    uint8_t pellets;      // per round; 0 counts as 1
    uint8_t heatPerShot;
    uint8_t heatCap;      // never 0: the bloom divides by it
    float spread;         // bloom radius at full heat, radians
    float pelletSpread;   // pellet ring radius, radians
    uint8_t altRounds;    // rounds of one AltFire volley; 0 = none
};

inline constexpr WeaponSpec kWeaponSpecs[kWeaponKinds] = {
    {0, 0, 0, 0, 0, 0.0f, 0, 0, 1, 0.0f, 0.0f, 0},            // None
    {6, 12, 81, 55, 100, 250.0f, 1, 24, 72, 0.07f, 0.0f, 0},  // Pistol
    {2, 20, 96, 22, 34, 40.0f, 8, 30, 60, 0.008f, 0.035f, 0},  // Shotgun
    {5, 60, 150, 200, 200, 400.0f, 1, 60, 60, 0.0f, 0.0f, 0},  // Sniper
    {50, 3, 132, 18, 36, 120.0f, 1, 8, 48, 0.015f, 0.0f, 0},   // Smg
    {7, 26, 126, 70, 150, 350.0f, 1, 0, 1, 0.0f, 0.0f, 0},     // LeverRifle
    {2, 9, 102, 20, 32, 32.0f, 9, 20, 40, 0.01f, 0.055f, 2},   // CoachGun
    {30, 4, 108, 22, 45, 160.0f, 1, 6, 42, 0.005f, 0.0f, 0},   // Subgun
    {30, 6, 126, 34, 68, 350.0f, 1, 5, 30, 0.006f, 0.0f, 0},   // Carbine
};

inline const WeaponSpec& weaponSpec(uint8_t gun) { return kWeaponSpecs[gun < kWeaponKinds ? gun : 0]; }

}  // namespace sim
