// An upper bound on the vertices buildTown appends for a map, so the builder is sized once.
#pragma once
#include <cstddef>

#include "sim/map.h"

namespace gfx {

std::size_t townVertexBound(const sim::Map& map);

}  // namespace gfx
