#pragma once
// Surface pattern ids, painted procedurally by the lit shader. A vertex colour carries the id in its
// alpha as 255 - id, so in the static scenery (and gun models) a vertex alpha is never opacity.
// Mesh builders and gun model files must use these numbers.

#include <cstdint>

#include "raylib.h"

namespace gfx {

namespace Pattern {
enum : uint8_t {
    None = 0,            // the plain lit colour
    Clapboard = 1,       // clapboard siding, walls only
    FloorboardsX = 2,    // floorboards on tops; narrower boards on sides
    FloorboardsZ = 3,
    Street = 4,          // hoof-churned dirt with wheel ruts
    Sand = 5,
    Adobe = 6,
    Brick = 7,           // brick on walls, a mottled top
    Shingles = 8,        // tops only
    StoneBlocks = 9,
    VerticalBoards = 10, // walls only
    Hay = 11,
    WoodGrain = 12,
    DesertRock = 13,
    Canvas = 14,
    GroundPaint = 15,    // the town's painted ground, with relief shading
    BluedSteel = 16,     // metal
    CaseHardened = 17,   // metal, lit like 16
    Brass = 18,          // metal
    PanelledMetal = 19,
    TreadPlate = 20,
    FloorSlabs = 21,
    Lava = 22,           // lights itself; ignores the vertex colour
    LightFitting = 23,   // lights itself
    GunWood = 24,        // in the gun's own space
    TerrainPaint = 25,   // grass, bare earth, stones, rock on steep slopes
    Bark = 26,
    Needles = 27,
    Boulder = 28,
    Count = 29,          // ids from here on paint nothing
};
}  // namespace Pattern

// The vertex alpha that carries a pattern id.
constexpr unsigned char patternAlpha(int id) { return (unsigned char)(255 - id); }

// A colour whose alpha carries the pattern id.
constexpr Color withPattern(Color c, int id) { return Color{c.r, c.g, c.b, patternAlpha(id)}; }

// The id a vertex alpha carries (as the shader reads it back).
constexpr int patternOf(unsigned char alpha) { return 255 - (int)alpha; }

}  // namespace gfx
