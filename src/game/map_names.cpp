// Display names of the maps (see map_names.h).
#include "game/map_names.h"

#include <cstring>
#include <memory>
#include <string>

#include "sim/map.h"

namespace game {

const char* mapName(int id) {
    static std::string names[16];
    static std::unique_ptr<sim::Map> scratch;  // a map is large: built on the heap once
    const int slot = id == 200 ? 15 : ((id % 15) + 15) % 15;
    if (names[slot].empty()) {
        if (!scratch) scratch = std::make_unique<sim::Map>();
        sim::buildMap(*scratch, slot == 15 ? 200 : slot);
        names[slot].assign(scratch->name, strnlen(scratch->name, sim::kMapNameSize));
    }
    return names[slot].c_str();
}

}  // namespace game
