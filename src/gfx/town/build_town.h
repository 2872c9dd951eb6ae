#pragma once
// The whole static scenery of a map, appended to one mesh builder: terrain, solids by paint,
// decorations by kind and, on night maps, the lit dressing. Pure function of the map.

#include "sim/map.h"

namespace gfx {

struct Builder;

// Appends the map's scenery to the builder (which it does not clear).
void buildTown(Builder& builder, const sim::Map& map);

}  // namespace gfx
