// Placeholder until this builder is written: a bare floor with one spawn, so every id builds.
// Delete this file when the real builder lands.
#include <cstring>

#include "sim/map.h"

namespace sim {

void buildMountain(Map& m) {
    clearMap(m);
    addSolid(m, Solid{{-20.0f, -1.0f, -20.0f}, {20.0f, 0.0f, 20.0f}, Ramp::Flat, Paint::FloorSlabs});
    addSpawn(m, Spawn{{0.0f, 0.0f, 0.0f}, 0.0f});
    m.killY = -20.0f;
    std::strcpy(m.name, "CASTLE PEAK");
}

}  // namespace sim
