#pragma once
// A character's skeleton for one frame: sixteen joints in world space plus the held gun.
// Produced by the walking animation and by ragdolls; read by body drawing, pixel bursts
// and the gun in hand.

#include <cstdint>

#include "raylib.h"

namespace gfx {

// Joint indices, by role.
namespace joint {
constexpr int Pelvis = 0;
constexpr int Chest = 1;
constexpr int Head = 2;       // head centre
constexpr int Face = 3;       // 0.3 in front of the head centre along the look direction
constexpr int LShoulder = 4;
constexpr int LElbow = 5;
constexpr int LHand = 6;
constexpr int RShoulder = 7;
constexpr int RElbow = 8;
constexpr int RHand = 9;      // holds the gun
constexpr int LHip = 10;
constexpr int LKnee = 11;
constexpr int LFoot = 12;     // ankle, 0.08 above the ground when standing
constexpr int RHip = 13;
constexpr int RKnee = 14;
constexpr int RFoot = 15;
constexpr int Count = 16;
}  // namespace joint

struct Pose {
  Vector3 joints[16];
  Vector3 facing;      // unit facing in the ground plane
  Vector3 gunForward;  // unit barrel direction of the held gun
  Vector3 gunUp;       // unit up direction of the held gun
  float hammer;        // 0 just after a shot, 1 at rest
  float cylinder;      // revolver cylinder angle, radians
  uint8_t hasGun;      // 1 when a gun is held
  uint8_t gun;         // sim::Weapon of the held gun, 0 for none
};

}  // namespace gfx
