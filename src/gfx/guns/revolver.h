#pragma once
// The revolver: its model (eight fixed part slots, seven anchors that always hold values), its
// pose record, the queries that place the muzzle, cylinder and chambers, and its drawing (the
// model toon-shaded, or a box gun of seven primitive pieces without it).

#include "raylib.h"
#include "gfx/guns/gun_pieces.h"

namespace gfx {

class Renderer;

struct RevolverLook {
  float hammer = 0;     // 0 down (just fired) .. 1 cocked
  float trigger = 0;    // 0 at rest .. 1 pulled
  float cylinder = 0;   // radians; a multiple of pi/3 puts a chamber in line with the barrel
  float crane = 0;      // 0 closed .. 1 swung out by 1.6 rad
  int rounds = 0;       // live rounds, counted from the chamber in line with the barrel
  bool spent = false;   // chambers without a live round show a spent case
  float ejector = 0;    // 0..1 ejector stroke
};

// Reads "models/revolver.kgun" (path may be null); true when the model is loaded afterwards.
bool loadRevolverModel(const char* path);
void unloadRevolverModel();
bool revolverModelLoaded();

Vector3 revolverMuzzle(const Matrix& gun);
Vector3 revolverTwirlPivot();
Vector3 revolverCylinderBack(const Matrix& gun);
Matrix revolverChamber(const Matrix& gun, const RevolverLook& look, int chamber);
int revolverLoadingChamber(const RevolverLook& look);

void drawRevolver(Renderer& r, const Matrix& gun, const RevolverLook& look);
void drawRevolverRound(Renderer& r, const Matrix& m, bool live);

// The pieces drawRevolver draws; depthOnly skips the cartridges.
void revolverPieces(const Matrix& gun, const RevolverLook& look, bool depthOnly, GunPieces& out);
void revolverRoundPieces(const Matrix& m, bool live, GunPieces& out);

}  // namespace gfx
