// A map's decorations as town geometry: wall pieces laid out in a frame turned by the facing,
// free-standing pieces, railings that leave gaps at solids, facade crowns, pines and boulders.
#pragma once
#include "gfx/town/builder.h"
#include "sim/map.h"

namespace gfx {

// The frame of a wall piece: origin at pos, forward out of the wall by the facing, up +y.
Frame decorFrame(const sim::Decor& d);

// Every kind but railings and crowns (13, 14); kinds above 16 draw nothing.
void decorPiece(Builder& b, const sim::Decor& d);
// A railing round a rectangle on the ground plane, with gaps where the map's solids stand.
void railingPiece(Builder& b, const sim::Map& map, const sim::Decor& d);
// The decorative crown on top of a false-front facade.
void crownPiece(Builder& b, const sim::Decor& d);

}  // namespace gfx
