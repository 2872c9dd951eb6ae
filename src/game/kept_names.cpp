// Names kept for the killcam and the round's end (see kept_names.h).
#include "game/kept_names.h"

namespace game {

void keepName(KeptName& kept, int slot, const net::RosterEntry* roster) {
    if (slot == kept.slot && slot >= 0) return;
    if (slot < 0 || slot > 11 || !roster[slot].present) {
        kept.slot = -1;
        return;
    }
    kept.slot = slot;
    kept.name = roster[slot].name;
    kept.color = roster[slot].color;
}

}  // namespace game
