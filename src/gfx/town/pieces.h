// Shared pieces of the town above the builder's primitives: chamfered boxes, boxes laid out in a
// decoration's frame, spoked wheels, the town's named colours and its integer hash.
#pragma once
#include <cstdint>

#include "gfx/render/pattern.h"
#include "gfx/town/builder.h"
#include "raylib.h"

namespace gfx {

inline constexpr Color kIron{48, 46, 46, 255};
inline constexpr Color kGlass{46, 54, 62, 255};
inline constexpr Color kTrim{236, 226, 204, 255};

// A fixed colour with a surface pattern in its alpha.
inline Color rgb(unsigned char r, unsigned char g, unsigned char b, int pattern = 0) {
    return Color{r, g, b, static_cast<unsigned char>(255 - pattern)};
}

// A 32-bit integer hash to a float in [0, 1): the procedural shapes of the town use it so that
// every client draws a map the same way.
float unitHash(uint32_t x);

// A box with edges chamfered by up to `bevel` (44 triangles); a plain box when the chamfer
// would be under 0.004. min lies below max on every axis.
void bevelBox(Builder& b, Vector3 min, Vector3 max, float bevel, Color top, Color sideUpper,
              Color sideLower, Color bottom);
// bevelBox between two frame points, in one colour with a darker bottom.
void fbevel(Builder& b, const Frame& f, float ua, float ub, float va, float vb, float wa, float wb,
            float bevel, Color colour);
// A plain box between two frame points, in one colour.
void fbox(Builder& b, const Frame& f, float ua, float ub, float va, float vb, float wa, float wb,
          Color colour);
// A spoked wagon wheel facing along the horizontal unit axis; radius is the rim's centre line.
void wheel(Builder& b, Vector3 centre, Vector3 axis, float radius, Color spokeColour,
           Color rimColour);

}  // namespace gfx
