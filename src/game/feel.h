// The per-weapon table of how an own shot feels, and the sound factors by weapon shared by
// own and other players' shots.
#pragma once
#include <cstdint>

namespace game {

struct GunFeel {
    float kickDeg, yawSpreadDeg, yawBiasDeg, kickTime, recoverShare, recoverDelay, recoverTime, scopedKick;
    float heatAdd, rollDeg, dipKick, fovKick, jolt, flashLevel, flashRadius, thumpVolume, actionVolume,
        tailVolume;
    int lowAmmo;
};

// The row of weapon id 0..8; callers map ids above 8 to row 0.
const GunFeel& gunFeel(unsigned char weapon);
// The row of any id: above 8 reads row 0.
inline const GunFeel& gunFeelOrNone(unsigned char weapon) { return gunFeel(weapon > 8 ? 0 : weapon); }

// Pitch factor of the mechanism layer (1.1 for an id without its own).
float actionPitch(unsigned char weapon);
// Pitch of the reverb tail layer (0.85 for an id without its own).
float tailPitch(unsigned char weapon);
// The gunshot's pitch factor (guns 2..8) and volume factor (guns 3..8); 1 for the others.
float shotPitchFactor(unsigned char weapon);
float shotVolumeFactor(unsigned char weapon);

// The view yaw wrap of the feel: far values pinned, then the nearest turn taken off.
float wrapFeelYaw(float yaw);
float clampPitch(float pitch);

// Spread heat before a shot as a share of the gun's cap: 0 for the unarmed or an unknown gun.
float shotHeatFraction(unsigned char gun, int heatAfter);

}  // namespace game
