// Stand-ins for room operations that are still being written, so the room links and
// ticks meanwhile. Each block is replaced whole by its own file:
//   receive, begin, finish          -> the room protocol (owner: "protocol")
//   sendSnapshots, sendRoster       -> the snapshot and roster writers (owner: "protocol")
//   botInput, targetInput, nextNav  -> the bots (owner: "bots")
#include "sim/room.h"

namespace sim {

// ---- owner: "protocol" -------------------------------------------------------------

// Ignores every client message for now.
void Room::receive(int slot, const uint8_t* data, int size) {
    (void)slot;
    (void)data;
    (void)size;
}

// A writer that accepts nothing, so no message is ever committed.
Writer Room::begin(int slot) {
    Writer w{slots[slot].outbox, 0};
    w.ok = false;
    return w;
}

void Room::finish(int slot, Writer& w) {
    (void)slot;
    (void)w;
}

// Sends nothing, but empties the event lists as the real writer does after the last
// receiver.
void Room::sendSnapshots() {
    shotCount = 0;
    killCount = 0;
    respawnedCount = 0;
    gunHitCount = 0;
}

void Room::sendRoster() { rosterDirty = false; }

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
