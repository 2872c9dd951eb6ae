#pragma once
// The solid pieces of the map's pads: jump pads and gun-pad plinths, as primitive meshes placed by
// a matrix. No graphics calls (made in world_pieces.cpp).

#include "raylib.h"
#include "sim/map.h"

namespace gfx {

// Which primitive mesh of the renderer a piece uses.
enum class PieceMesh { Cyl32, Torus, Cube, SphereLow };

struct PadPiece {
    PieceMesh mesh;
    Matrix transform;
    Color color;
    float glow;
};
constexpr int kPadPieces = 12;  // base plate, body, rim, glowing top, eight posts

// The pieces of jump pad `index` at `time`, in drawing order. Only colours change with time, so
// the pieces' depth is fixed for the map.
void padPieces(const sim::JumpPad& pad, int index, float time, PadPiece out[kPadPieces]);

constexpr int kGunPadPieces = 10;  // wooden base, brass ring, brass disc, wooden cap, six studs
// The plinth of gun pad `index` at `time`, with a gun waiting on it or not, in drawing order.
// Only colours and glow change with time and the gun, so its depth is fixed for the map too.
void gunPadPieces(const sim::GunPad& pad, int index, float time, bool waiting, PadPiece out[kGunPadPieces]);

}  // namespace gfx
