// The whole static scenery of one map, appended to one builder.
#pragma once
#include "gfx/town/builder.h"
#include "sim/map.h"

namespace gfx {

// Appends the terrain, every solid by its paint, every decoration by its kind and, on night
// maps, the wall strips and slab lights. Does not clear the builder.
void buildTown(Builder& builder, const sim::Map& map);

}  // namespace gfx
