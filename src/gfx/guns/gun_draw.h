#pragma once
// Drawing any gun at a matrix: ids outside 2..8 as the revolver, an unloaded long gun as a flat
// dark box, a loaded one as its body and moving parts posed by a GunLook.

#include <cstdint>

#include "raylib.h"
#include "gfx/guns/gun_pieces.h"

namespace gfx {

class Renderer;

// The pose of a long gun's moving parts, each 0 (at rest) to 1 (fully moved).
struct GunLook {
  float pump = 0;
  float boltTurn = 0;
  float boltTravel = 0;
  float magDrop = 0;
  float leverSwing = 0;
  float barrelsOpen = 0;
};

// The colour of a long gun's box when its model is not loaded.
constexpr Color kGunBoxColor = {60, 64, 76, 255};

void drawGun(Renderer& r, uint8_t id, const Matrix& gun, const GunLook& look);
void drawGunRound(Renderer& r, uint8_t id, const Matrix& m, bool live);

// The pieces drawGun draws; depthOnly as the renderer's flag (it only matters to the revolver).
void gunPieces(uint8_t id, const Matrix& gun, const GunLook& look, bool depthOnly, GunPieces& out);
// The pieces drawGunRound draws (none without a model).
void gunRoundPieces(uint8_t id, const Matrix& m, bool live, GunPieces& out);

}  // namespace gfx
