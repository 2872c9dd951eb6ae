#pragma once
// What drawing one gun amounts to: a short fixed list of toon meshes, boxes and rods with their
// world matrices. The drawing functions build the list and hand it to the renderer; tests read it.

#include <cstdint>

#include "gfx/render/light_lists.h"
#include "raylib.h"

namespace gfx {

class Renderer;

struct GunPiece {
  enum Kind : uint8_t { Toon, Box, Rod };
  Kind kind;
  const Mesh* mesh;  // Toon
  Matrix m;          // Toon, Box: gun-space piece to world
  Color color;       // Box, Rod
  Vector3 a, b;      // Rod end points in world space
  float radius;      // Rod radius in world units
};

struct GunPieces {
  static constexpr int kCapacity = 16;
  GunPiece items[kCapacity];
  int count = 0;
  void toon(const Mesh* mesh, const Matrix& m);
  void box(const Matrix& m, Color color);
  void rod(Vector3 a, Vector3 b, float radius, Color color);
};

// Ink width of every gun part outline, in pixels.
constexpr float kGunInk = 1.8f;

// The world-space box around every piece (toon meshes by their CPU positions).
Bounds piecesBounds(const GunPieces& pieces);

// Hands the pieces to the renderer: toon meshes with ink, boxes and rods plainly lit.
void drawPieces(Renderer& r, const GunPieces& pieces);

}  // namespace gfx
