// A map's solids as town geometry: the paint decides between a box with surface patterns, a
// flight of steps, a checkerboard or a whole prop sized to the solid's box.
#pragma once
#include <cstdint>

#include "gfx/town/builder.h"
#include "raylib.h"
#include "sim/map.h"

namespace gfx {

// The solid drawn by its paint; paints 0, 1, 2, 39 and 40 draw nothing.
void solid(Builder& b, const sim::Solid& s);

// A box whose top follows the solid's ramp; colours carry their patterns.
void solidShape(Builder& b, const sim::Solid& s, Color top, Color upper, Color lower, Color bottom);
// solidShape with shades derived from one base colour.
void plain(Builder& b, const sim::Solid& s, Color c, uint8_t topPattern, uint8_t sidePattern,
           float lowShade);
// A chamfered box for a flat solid, plain() for a ramped one.
void bevelPlain(Builder& b, const sim::Solid& s, Color c, uint8_t topPattern, uint8_t sidePattern,
                float bevel, float lowShade);
// A ramp drawn as steps; -1 picks the wooden board and grain patterns.
void stairs(Builder& b, const sim::Solid& s, Color c, int treadPattern, int riserPattern);
// World-aligned checker squares on the top and the sides of a flat solid.
void checkerBox(Builder& b, const sim::Solid& s);

// Props with a function of their own.
void canvasTop(Builder& b, const sim::Solid& s);
void table(Builder& b, const sim::Solid& s);
void well(Builder& b, const sim::Solid& s);

// The rest of the prop paints (18 to 22, 25 to 28, 30, 31, 36); false for any other paint.
bool propSolid(Builder& b, const sim::Solid& s);

// True for the ramp codes that slope a solid's top (any other code reads as flat).
inline bool isRamped(uint8_t ramp) { return ramp >= 1 && ramp <= 4; }

}  // namespace gfx
