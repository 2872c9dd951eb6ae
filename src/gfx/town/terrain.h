// The height grid of a map as smooth-shaded, vertex-coloured triangles.
#pragma once
#include "gfx/town/builder.h"
#include "sim/map.h"

namespace gfx {

// Two triangles per grid cell, split on the same diagonal as the walked ground; nothing for a
// grid of fewer than two samples a side.
void terrainMesh(Builder& b, const sim::Terrain& t);

}  // namespace gfx
