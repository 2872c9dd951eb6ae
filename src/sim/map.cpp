/*
 * Resets the counts, flags and sentinels that a map builder relies on before it fills a map.
 */
#include "sim/map.h"

namespace sim {

void clearMap(Map& m) {
    m.gunPadCount = 0;
    m.decorCount = 0;
    m.navCount = 0;
    m.spawnCount = 0;
    m.jumpPadCount = 0;
    m.solidCount = 0;
    m.range = false;
    m.sky = Sky::Night;
    m.terrain.n = 0;
    m.terrain.maxHeight = -1e9f;
    m.grid.builtFor = -1;
}

}  // namespace sim
