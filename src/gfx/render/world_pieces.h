#pragma once
// The CPU side of the renderer's world drawing: jump-pad and gun-pad pieces (pad_pieces.h), the
// additive pad glow geometry, lantern glow sizes and the blob shadow disc. No graphics calls.

#include <vector>

#include "gfx/render/pad_pieces.h"
#include "raylib.h"
#include "sim/map.h"

namespace gfx {

struct GlowVertex {
    Vector3 pos;
    Color color;
};
// The additive glow of one jump pad: quads (four corners each; the light column and the rising
// rings) and the floor fan's triangles.
void padGlowGeometry(const sim::JumpPad& pad, int index, float time, std::vector<GlowVertex>& quads,
                     std::vector<GlowVertex>& triangles);

// Brightness of lantern a's glow at `time`.
float torchBrightness(int a, float time);

// The contact shadow under p: false when nothing lies within 30 units below.
bool blobShadowDisc(const sim::Map& map, sim::V3 p, float radius, float alpha, Matrix* transform, Color* color);

}  // namespace gfx
