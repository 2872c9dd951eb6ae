#include "gfx/body/cowboy.h"

#include "gfx/body/blob_draw.h"
#include "gfx/body/hats.h"
#include "gfx/body/ragdoll.h"
#include "gfx/render/colors.h"
#include "gfx/render/renderer.h"

namespace gfx {

void drawCowboy(Renderer& renderer, const Pose& pose, const Eyes& eyes, int colour, int body, bool highlighted,
                uint8_t hat, uint32_t character) {
  const Color plain = playerColor(colour);
  const Color tint = highlighted ? mix(plain, Color{255, 255, 255, 255}, 0.6f) : plain;
  Matrix hatXf;
  drawBlob(renderer, pose, eyes, tint, body, blobUnlit, &hatXf, character);
  if (hat != 0) drawHat(renderer, hat, hatXf, plain, blobUnlit);
  // The gun in hand: drawGun / drawRevolver at heldGunXf(pose) (revolver with the pose's
  // hammer and cylinder, six rounds, spent shown; long guns at rest) once the weapons code
  // defines them; until then nothing is drawn in its place.
}

void drawRagdoll(Renderer& renderer, const Ragdoll& ragdoll) {
  if (!ragdoll.hidden)
    drawCowboy(renderer, ragdoll.pose(), ragdoll.eyes, ragdoll.colour, ragdoll.body, false, 0, ragdoll.skinId);
  if (ragdoll.hat != 0) drawHat(renderer, ragdoll.hat, ragdoll.hatMatrix(), playerColor(ragdoll.colour), blobUnlit);
}

}  // namespace gfx
