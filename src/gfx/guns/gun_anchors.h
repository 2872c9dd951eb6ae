#pragma once
// Questions about guns by weapon id that hold whether or not a model file was loaded: anchors
// with fallbacks, muzzles, middles, scales, names and the matrices where rounds are loaded.

#include <cstdint>

#include "raylib.h"

namespace gfx {

// Fallback boxes of the long guns in gun space (rows 0 and 1 unused).
extern const Vector3 kBoxLo[9];
extern const Vector3 kBoxHi[9];

Vector3 gunAnchor(uint8_t id, const char* name, Vector3 fallback);
Vector3 gunMuzzle(uint8_t id, const Matrix& gun);
Vector3 gunMiddle(uint8_t id);
float gunScale(uint8_t id);   // on pads and on the ground
float heldScale(uint8_t id);  // in a character's hand
const char* gunName(uint8_t id);

Matrix shotgunPort(const Matrix& gun);
Matrix coachChamber(const Matrix& gun, float open, int barrel);
Matrix leverGate(const Matrix& gun);

// basis(x, y, z, origin) · uniform scale gunScale(weapon)·scale · T(-gunMiddle(weapon)):
// the gun centred on its middle at origin.
Matrix centred(uint8_t weapon, Vector3 x, Vector3 y, Vector3 z, Vector3 origin, float scale);

}  // namespace gfx
