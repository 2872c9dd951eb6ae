#include "gfx/town/build_town.h"

namespace gfx {

// Placeholder until the town meshes exist: the map shows only its jump pads and simple shapes.
void buildTown(Builder&, const sim::Map&) {}

}  // namespace gfx
