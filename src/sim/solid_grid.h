// Candidate solids along a ray, from the map's solid grid (map_query.cpp's rays use it).
#pragma once
#include <cstdint>

#include "sim/map.h"

namespace sim {

// Like solidsNear, for the x-z path of the segment from o to o + d * len widened by pad on
// each side: returns the candidate words (`words` itself, or one grid cell's own words)
// and sets n to their count.
const uint64_t* solidsAlong(const Map& m, V3 o, V3 d, float len, float pad, uint64_t* words, int& n);

}  // namespace sim
