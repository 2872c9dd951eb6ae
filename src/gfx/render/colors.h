#pragma once
// Colour and orientation helpers shared by every drawing area. Stateless and thread-safe.

#include "raylib.h"

namespace gfx {

// The twelve player colours; any integer folds into 0..11 (negative ones too).
Color playerColor(int index);

// The colour of a solid's paint (sim::Paint); anything outside 1..40 is sand.
Color paintColor(int paint);

// Blend of all four channels, t clamped to 0..1, truncated toward zero.
Color mix(Color a, Color b, float t);

// Red, green and blue times f, clamped to 0..255 and truncated; alpha unchanged.
Color scale(Color c, float f);

// Rotation that turns +Y onto the unit vector dir.
Matrix alignY(Vector3 dir);

// Columns x, y, z (used as given) and translation origin.
Matrix basis(Vector3 x, Vector3 y, Vector3 z, Vector3 origin);

// The ground has no shape of its own: surfaces are found by rays against the map.
float groundHeight(float x, float z);
float restingY(Vector3 p);

}  // namespace gfx
