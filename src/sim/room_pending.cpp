// Stand-ins for room operations that are still being written, so the room links and
// ticks meanwhile. Each block is replaced whole by its own file:
//   botInput, targetInput, nextNav  -> the bots (owner: "bots")
#include "sim/room.h"

namespace sim {

// ---- owner: "bots" -----------------------------------------------------------------

namespace {
// The still input: the next sequence number after the queued inputs, the bot's own
// look, no buttons, viewing the current tick.
Input stillInput(const Room& r, int slot) {
    const Slot& s = r.slots[slot];
    Input in{};
    in.seq = s.lastSeq + 1u + static_cast<uint32_t>(s.inputCount);
    in.yaw = s.state.yaw;
    in.pitch = s.state.pitch;
    in.buttons = 0;
    in.view = r.tick * 256u;
    return in;
}
}  // namespace

Input Room::botInput(int slot) { return stillInput(*this, slot); }

Input Room::targetInput(int slot) {
    Input in = stillInput(*this, slot);
    in.pitch = 0.0f;
    return in;
}

int Room::nextNav(int node) { return node; }

}  // namespace sim
