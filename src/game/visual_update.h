// Pure pieces of the per-frame visual update.
#pragma once
#include <cstdint>

namespace game {

// Reload progress handed to the first-person gun: -1 when no reload runs; a reload begun with
// rounds in the gun plays its opening share, then skips what the rounds saved.
float reloadProgress(uint8_t gun, int reloadTicksLeft, int ammo);

}  // namespace game
