// The town-block kit of the training ground and the citadel: walls, houses, cover,
// the probed ground grid and the farthest-point spawns and pads.
// Map building is single-threaded: gPaint is shared between the builders.
#pragma once
#include <cstdint>

#include "sim/detmath.h"
#include "sim/map.h"

namespace sim {

// Paint of every wall, house and cover piece added by the kit (roof ramps excepted).
// Each town builder sets it first; it keeps the last builder's value in between.
extern uint8_t gPaint;

// One straight wall 0.5 thick and 3.6 high along x (alongX) or z, centred on `at`;
// with a door, two pieces and a lintel around a 2-wide, 2.6-high doorway.
void side(Map& m, bool alongX, float from, float to, float at, bool door, float doorCentre);

// A random house on the plot centred at (cx, cz). Always 16 draws.
void building(Map& m, Rng& rng, float cx, float cz);

// One random obstacle near (cx, cz). 4, 5 or 6 draws depending on its kind.
void cover(Map& m, Rng& rng, float cx, float cz);

// Farthest-point spawns (16 rounds) and gun pads (12 rounds) among the nav nodes;
// the first spawn is the node nearest `start`. Expects no spawns or pads yet.
void spreadSpawnsAndPads(Map& m, V3 start);

namespace town {

// Appends the box spanned by corners a and b (min and max taken per axis, a first).
void box(Map& m, V3 a, V3 b, uint8_t ramp, uint8_t paint);

// Probes a count x count grid of candidates (i * step - 80, j * step - 80) and adds a
// ground node at the first clear offset of each; skipKeep leaves out the keep's
// square (|x| < 48, |z| < 48) without probing.
void probeGround(Map& m, int count, int step, bool skipKeep);

// The 6 x 6 plots of 30 (centres -75 .. 75), leaving out those with row and column
// both within skipFrom .. 5 - skipFrom: a house on a chance below houseChance, else a
// cluster of up to nine covers, each on a chance below coverChance.
void plots(Map& m, Rng& rng, int skipFrom, float houseChance, float coverChance);

// Links the nodes and drops those without an outgoing link; the remaining rows are
// exactly what linking the kept nodes afresh gives.
void linkAndPrune(Map& m);

}  // namespace town
}  // namespace sim
