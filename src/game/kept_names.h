// Names the killcam and the round's end put on screen: taken while the player is in the room
// and kept after they leave (or someone new takes their slot) for as long as they are shown.
#pragma once
#include <cstdint>
#include <string>

#include "net/client_records.h"

namespace game {

struct KeptName {
    int slot = -1;  // -1: nothing kept
    std::string name;
    uint8_t color = 0;  // roster colour
};

// Takes the name and colour of `slot` from the roster (12 entries) while that player is
// present, unless the same slot is kept already; any other slot leaves nothing kept.
void keepName(KeptName& kept, int slot, const net::RosterEntry* roster);

// Who the overlay and the banner name.
enum class Named { Killer, ReplayKiller, ReplayVictim, Winner };
inline constexpr int kNamedCount = 4;

}  // namespace game
