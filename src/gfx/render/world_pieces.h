#pragma once
// The CPU side of the renderer's world drawing: jump-pad pieces, the additive pad glow geometry,
// lantern glow sizes and the blob shadow disc. No graphics calls.

#include <vector>

#include "raylib.h"
#include "sim/map.h"

namespace gfx {

// Which primitive mesh of the renderer a piece uses.
enum class PieceMesh { Cyl32, Torus, Cube };

struct PadPiece {
    PieceMesh mesh;
    Matrix transform;
    Color color;
    float glow;
};
constexpr int kPadPieces = 12;  // base plate, body, rim, glowing top, eight posts

// The pieces of jump pad `index` at `time`, in drawing order.
void padPieces(const sim::JumpPad& pad, int index, float time, PadPiece out[kPadPieces]);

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
