// Functions the room's WebAssembly module exports to its host. The native digest tool
// compiles this same file, so both builds answer through identical code.
#include <cstdint>

#include "sim/check.h"
#include "sim/map.h"
#include "sim/room.h"

#if defined(__wasm__)
#define TULMO_EXPORT(name) extern "C" __attribute__((export_name(name)))
#else
#define TULMO_EXPORT(name) extern "C"
#endif

namespace {
// Large records live in static storage: the module's stack is small and nobody
// runs static constructors, so these must be plain zero-initialised data.
sim::Map gDigestMap;
// The room hash runs on a room of its own, so it never disturbs the live room.
sim::Room gHashRoom;
// The room the host drives; usable once wp_init has run.
sim::Room gLive;
bool gLiveReady;

constexpr int32_t kRecvCapacity = 8192;
uint8_t gRecv[kRecvCapacity];

bool validSlot(int32_t slot) { return slot >= 0 && slot < sim::kSlots; }
}  // namespace

// Digest of map `id` as built by buildMap.
TULMO_EXPORT("wp_map_digest") uint32_t wp_map_digest(int32_t id) {
    sim::buildMap(gDigestMap, id);
    return sim::mapDigest(gDigestMap);
}

// The player step hash: one player through a scripted input stream on the hall.
TULMO_EXPORT("wp_step_hash") uint32_t wp_step_hash(uint32_t seed, int32_t steps) {
    return sim::stepHash(seed, steps);
}

// The room hash: all fifteen maps' data, then a room of eight bots run for `ticks`.
TULMO_EXPORT("wp_room_hash") uint32_t wp_room_hash(uint32_t seed, int32_t ticks) {
    return sim::roomHash(gHashRoom, seed, ticks);
}

// ---- The live room. Slot arguments outside 0..11 do nothing. ----

TULMO_EXPORT("wp_init") void wp_init(uint32_t seed) {
    gLive.init(seed);
    gLiveReady = true;
}

TULMO_EXPORT("wp_set_map") void wp_set_map(int32_t id) {
    if (gLiveReady) gLive.setMap(id);
}

TULMO_EXPORT("wp_set_bots") void wp_set_bots(int32_t n, float skill) {
    if (gLiveReady) gLive.setBots(n, skill);
}

// The new human's slot, or -1 when twelve humans are present.
TULMO_EXPORT("wp_join") int32_t wp_join() { return gLiveReady ? gLive.join() : -1; }

TULMO_EXPORT("wp_leave") void wp_leave(int32_t slot) {
    if (gLiveReady && validSlot(slot)) gLive.leave(slot);
}

TULMO_EXPORT("wp_people_count") int32_t wp_people_count() { return gLiveReady ? gLive.peopleCount() : 0; }

// Renames a bot by the naming rule; a human or a free slot is left alone.
TULMO_EXPORT("wp_name_bot") void wp_name_bot(int32_t slot) {
    if (gLiveReady && validSlot(slot) && gLive.slots[slot].used && gLive.slots[slot].bot) gLive.nameBot(slot);
}

TULMO_EXPORT("wp_pad_ready_mask") uint32_t wp_pad_ready_mask() { return gLiveReady ? gLive.padReadyMask() : 0; }

// The host copies one received message here, then calls wp_receive with its size.
TULMO_EXPORT("wp_recv_buffer") uint8_t* wp_recv_buffer() { return gRecv; }

TULMO_EXPORT("wp_recv_capacity") int32_t wp_recv_capacity() { return kRecvCapacity; }

TULMO_EXPORT("wp_receive") void wp_receive(int32_t slot, int32_t size) {
    if (!gLiveReady || !validSlot(slot) || size < 1) return;
    gLive.receive(slot, gRecv, size < kRecvCapacity ? size : kRecvCapacity);
}

TULMO_EXPORT("wp_tick") void wp_tick() {
    if (gLiveReady) gLive.tick1();
}

// A slot's framed outgoing messages: wp_outbox_used bytes from wp_outbox.
TULMO_EXPORT("wp_outbox") uint8_t* wp_outbox(int32_t slot) {
    return validSlot(slot) ? gLive.slots[slot].outbox : nullptr;
}

TULMO_EXPORT("wp_outbox_used") int32_t wp_outbox_used(int32_t slot) {
    return validSlot(slot) ? gLive.slots[slot].outboxUsed : 0;
}

// Bit s is set when slot s has outgoing messages, so a host drains only those slots.
TULMO_EXPORT("wp_outbox_mask") uint32_t wp_outbox_mask() {
    uint32_t mask = 0;
    for (int32_t s = 0; s < sim::kSlots; ++s) {
        if (gLive.slots[s].outboxUsed > 0) mask |= 1u << s;
    }
    return mask;
}

TULMO_EXPORT("wp_outbox_clear") void wp_outbox_clear(int32_t slot) {
    if (validSlot(slot)) gLive.slots[slot].outboxUsed = 0;
}
