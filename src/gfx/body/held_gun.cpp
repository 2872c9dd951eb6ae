/*
 * Places the held gun in the right hand: a frame from the pose's gun up and forward directions,
 * scaled by heldScale for the gun type and lifted 0.012 along gun up, from which the muzzle point
 * is also taken.
 */
#include "gfx/body/anim.h"
#include "gfx/body/vec_ops.h"
#include "gfx/guns/gun_anchors.h"
#include "gfx/render/colors.h"

namespace gfx {
using namespace gfx::bodymath;

Matrix heldGunXf(const Pose& pose) {
  const Vector3 side = normalize(cross(pose.gunUp, pose.gunForward));
  const Vector3 at = pose.joints[joint::RHand] + pose.gunUp * 0.012f;
  const float s = heldScale(pose.gun);
  return basis(side * s, pose.gunUp * s, pose.gunForward * s, at);
}

Vector3 heldMuzzle(const Pose& pose) { return gunMuzzle(pose.gun, heldGunXf(pose)); }

}  // namespace gfx
