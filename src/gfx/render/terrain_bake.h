#pragma once
// The terrain paint's broad noises (functions of the ground position alone, whatever the eye)
// baked once per map into a float texture over the terrain, so its programs read one texel blend
// instead of sixteen value noises a pixel.

#include "raylib.h"
#include "sim/map.h"

namespace gfx {

struct TerrainBake {
    unsigned int texture = 0;  // RGBA32F, bilinear, clamped; 0: none
    Vector4 xf{};              // grid origin x, z, texel spacing in metres, texels across
};

// Texel spacing of the bake: at most half a metre; a terrain wider than 1023 of those gets 1024
// texels across it.
float terrainBakeSpacing(const sim::Terrain& terrain);

// Bakes the map's terrain (nothing without one, or when the programs fail). Main thread, GL current.
TerrainBake bakeTerrain(const sim::Terrain& terrain);
void releaseTerrainBake(TerrainBake& bake);

}  // namespace gfx
