// Shared pieces of the castle peak builder (map 13), split over mountain_terrain.cpp,
// mountain.cpp and mountain_nav.cpp. Not for use outside the builder.
#pragma once
#include <cstdint>

#include "sim/detmath.h"
#include "sim/map.h"

namespace sim::mountain {

// Smoothstep of u; the grouping is part of the map's bits.
inline float smooth(float u) { return (3.0f - (u + u)) * (u * u); }
inline float capOne(float u) { return fmin2(u, 1.0f); }
inline float absf(float v) { return v < 0.0f ? -v : v; }

// Lattice value noise in [0, 1), smooth between integer lattice points.
float vnoise(float x, float z, uint32_t seed);

// Four octaves of vnoise at base frequency f with seeds s, s + 101, s + 202, s + 303.
float octaves(float x, float z, float f, uint32_t s);

// Horizontal distance to the nearer of the two winding dirt paths; 1e9 where neither runs.
float pathDistance(float x, float z);

// Signed distance outside the rounded rectangle that the surrounding mountains rise from.
float mountainDistance(float x, float z);

// The mountain factor used by the placement tests: 1 on that rectangle's edge.
inline float mountainFactor(float x, float z) { return mountainDistance(x, z) / 160.0f + 1.0f; }

// The solids that matter for one pair of nodes, in map order.
constexpr int kNearCapacity = 192;
struct Near {
    int32_t index[kNearCapacity];
    int32_t count;
};

// An open standing place on gentle ground near (x, z), tried at nine offsets; false,
// with out untouched, when every candidate is steep or taken by a solid.
bool openNear(const Map& m, float x, float z, V3* out);

// Whether a walker standing at a can walk the straight line to b over the ground and
// the near solids: no climb above a step, no drop beyond 2.5, no steep bare ground,
// nothing in the way below head height, and arriving at b's height.
bool walkLink(const Map& m, const Near& near, V3 a, V3 b);

// Recomputes every link between the map's nodes with walkLink.
void linkAll(Map& m);

// Adds a spawn at p facing the map centre; nothing when the spawns are full.
void spawnFacingCentre(Map& m, V3 p);

// The builder's phases, in the order buildMountain runs them.
void buildTerrain(Map& m);     // header, height grid, dirt mask, maxHeight
void buildStructures(Map& m);  // border, castle, platform, outposts, ruins, boulders, pines
void buildNavigation(Map& m);  // remaining spawns and pads, nodes, walking links, pruning

}  // namespace sim::mountain
