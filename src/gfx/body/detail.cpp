/*
 * Picks a character's detail level from how tall its bounding sphere projects on screen, using
 * raylib's current matrices and framebuffer height. Depth-only passes are forced to the coarsest
 * level unless silhouetteOnly is set.
 */
#include "gfx/body/detail.h"

#include <cmath>

#include "gfx/render/renderer.h"
#include "rlgl.h"

namespace gfx {

bool silhouetteOnly = false;

// Steps down while the height is below a level's threshold: 400 px gives 0, 200 gives 1, 50 gives
// 2. A NaN fails every comparison and lands at the coarsest level.
int detailForPixels(float pixels) {
  int level = 0;
  while (level < kDetailLevels - 1 && !(pixels >= kDetailPixels[level])) ++level;
  return level;
}

float projectedPixels(const Matrix& v, const Matrix& p, float height, Vector3 centre, float radius) {
  // The clip-space w of the centre: its depth in a perspective view, 1 in an orthographic one.
  const float vx = v.m0 * centre.x + v.m4 * centre.y + v.m8 * centre.z + v.m12;
  const float vy = v.m1 * centre.x + v.m5 * centre.y + v.m9 * centre.z + v.m13;
  const float vz = v.m2 * centre.x + v.m6 * centre.y + v.m10 * centre.z + v.m14;
  const float w = p.m3 * vx + p.m7 * vy + p.m11 * vz + p.m15;
  const bool perspective = p.m15 == 0.0f;
  // A perspective projection's m15 is 0. A centre more than a radius behind the camera is
  // invisible, and one within a radius of it means the camera is inside the sphere.
  if (perspective && w < -radius) return 0.0f;
  if (perspective && w < radius) return 1e9f;
  // r·|m5|/w is the radius in NDC, whose span of 2 covers height pixels, so this gives the
  // diameter. For example, r=1, m5=1, height 1080 and w=5 give 216 px, which is level 1.
  return radius * std::fabs(p.m5) * height / w;
}

float projectedPixels(Vector3 centre, float radius) {
  return projectedPixels(rlGetMatrixModelview(), rlGetMatrixProjection(),
                         static_cast<float>(rlGetFramebufferHeight()), centre, radius);
}

int characterDetail(const Renderer& renderer, Vector3 centre, float radius) {
  if (renderer.depthOnly && !silhouetteOnly) return kDetailLevels - 1;
  return detailForPixels(projectedPixels(centre, radius));
}

}  // namespace gfx
