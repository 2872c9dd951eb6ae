#include "gfx/body/cowboy.h"

#include "gfx/body/blob_draw.h"
#include "gfx/body/detail.h"
#include "gfx/body/hats.h"
#include "gfx/body/ragdoll.h"
#include "gfx/guns/gun_draw.h"
#include "gfx/guns/revolver.h"
#include "gfx/render/colors.h"
#include "gfx/render/renderer.h"

namespace gfx {

void drawCowboy(Renderer& renderer, const Pose& pose, const Eyes& eyes, int colour, int body, bool highlighted,
                uint8_t hat, uint32_t character) {
  const Color plain = playerColor(colour);
  const Color tint = highlighted ? mix(plain, Color{255, 255, 255, 255}, 0.6f) : plain;
  Matrix hatXf;
  // Body and hat at one level, so they never differ in detail.
  const int level = characterDetail(renderer, pose.joints[1]);
  drawBlob(renderer, pose, eyes, tint, body, blobUnlit, &hatXf, character, level);
  if (hat != 0) drawHat(renderer, hat, hatXf, plain, blobUnlit, level);
  if (pose.hasGun) {
    const Matrix gun = heldGunXf(pose);
    if (pose.gun == 1) {
      RevolverLook look;
      look.hammer = pose.hammer;
      look.cylinder = pose.cylinder;
      // At the coarsest level the character is under 120 px tall and a round's end under a
      // pixel across: the chambers are left empty (each round is two draws).
      const bool far = level >= kDetailLevels - 1;
      look.rounds = far ? 0 : 6;
      look.spent = !far;
      drawRevolver(renderer, gun, look);
    } else {
      drawGun(renderer, pose.gun, gun, GunLook{});
    }
  }
}

void drawRagdoll(Renderer& renderer, const Ragdoll& ragdoll) {
  if (!ragdoll.hidden)
    drawCowboy(renderer, ragdoll.pose(), ragdoll.eyes, ragdoll.colour, ragdoll.body, false, 0, ragdoll.skinId);
  if (ragdoll.hat != 0) {
    // A hat knocked off gets the level a character would have where it lies.
    const Matrix xf = ragdoll.hatMatrix();
    const int level = characterDetail(renderer, Vector3{xf.m12, xf.m13, xf.m14});
    drawHat(renderer, ragdoll.hat, xf, playerColor(ragdoll.colour), blobUnlit, level);
  }
}

}  // namespace gfx
