// A stand-in room module for the host's tests: it welcomes every Hello and sends a small
// snapshot each tick, and misbehaves on request. Message type 0xEE makes wp_receive loop
// for ever; 0xEF traps in wp_receive; 0xED makes the next wp_outbox_used trap; 0xEC and a
// u32 n make the next tick count to n first, a slow call.
#include <stdint.h>

// clang's export_name gives each function the export name the host looks up.
#define EXPORT(name) __attribute__((export_name(name)))
// SLOTS must stay at most 31 so that every slot fits a bit of wp_outbox_mask's int32.
#define SLOTS 12
#define OUTBOX 256

// The host copies each incoming message here, at the address from wp_recv_buffer, and wp_receive
// reads it from offset 0.
static uint8_t recvBuffer[8192];
static uint8_t outbox[SLOTS][OUTBOX];
static int32_t outUsed[SLOTS];
static uint8_t used[SLOTS];
static uint8_t joined[SLOTS];
static int32_t trapOnDrain;
static uint32_t tickWork;
// volatile keeps the busy loops from being optimised away.
static volatile int32_t spin;

// Frames are a length byte, a zero byte, then the payload. A message that doesn't fit is dropped
// whole: with 250 bytes used, a 4-byte welcome (6 bytes) fits, but a 9-byte pong (11 bytes) does
// not.
static void put(int slot, const uint8_t* msg, int len) {
    if (outUsed[slot] + 2 + len > OUTBOX) return;
    uint8_t* p = outbox[slot] + outUsed[slot];
    p[0] = (uint8_t)len;
    p[1] = 0;
    for (int i = 0; i < len; ++i) p[2 + i] = msg[i];
    outUsed[slot] += 2 + len;
}

EXPORT("wp_init") void wp_init(uint32_t seed) {
    (void)seed;
    for (int s = 0; s < SLOTS; ++s) used[s] = joined[s] = 0, outUsed[s] = 0;
    trapOnDrain = 0;
    tickWork = 0;
}
EXPORT("wp_set_bots") void wp_set_bots(int32_t n, float skill) { (void)n; (void)skill; }
// Hands out the lowest free slot, or -1 once all 12 are taken. joined stays 0 until a Hello, so
// the slot gets no snapshots yet.
EXPORT("wp_join") int32_t wp_join(void) {
    for (int s = 0; s < SLOTS; ++s) {
        if (!used[s]) {
            used[s] = 1;
            joined[s] = 0;
            outUsed[s] = 0;
            return s;
        }
    }
    return -1;
}
EXPORT("wp_leave") void wp_leave(int32_t slot) {
    if (slot >= 0 && slot < SLOTS) used[slot] = joined[slot] = 0, outUsed[slot] = 0;
}
EXPORT("wp_people_count") int32_t wp_people_count(void) {
    int n = 0;
    for (int s = 0; s < SLOTS; ++s) n += used[s];
    return n;
}
EXPORT("wp_recv_buffer") int32_t wp_recv_buffer(void) { return (int32_t)(uintptr_t)recvBuffer; }
EXPORT("wp_recv_capacity") int32_t wp_recv_capacity(void) { return (int32_t)sizeof recvBuffer; }
EXPORT("wp_receive") void wp_receive(int32_t slot, int32_t size) {
    // Out-of-range or free slots and empty messages are ignored.
    if (slot < 0 || slot >= SLOTS || !used[slot] || size < 1) return;
    const uint8_t type = recvBuffer[0];
    if (type == 1) {
        const uint8_t welcome[4] = {10, 116, 0, (uint8_t)slot};
        joined[slot] = 1;
        put(slot, welcome, 4);
    } else if (type == 3 && size >= 5) {
        // Echoes the four bytes after the type back after type 13, followed by four zero bytes.
        const uint8_t pong[9] = {13, recvBuffer[1], recvBuffer[2], recvBuffer[3], recvBuffer[4], 0, 0, 0, 0};
        put(slot, pong, 9);
    } else if (type == 0xEE) {
        for (;;) spin = spin + 1;
    } else if (type == 0xEF) {
        __builtin_trap();
    } else if (type == 0xED) {
        trapOnDrain = 1;
    } else if (type == 0xEC && size >= 5) {
        // The next four bytes are read as a little-endian u32.
        tickWork = (uint32_t)recvBuffer[1] | (uint32_t)recvBuffer[2] << 8 | (uint32_t)recvBuffer[3] << 16 |
                   (uint32_t)recvBuffer[4] << 24;
    }
}
EXPORT("wp_tick") void wp_tick(void) {
    for (uint32_t i = 0; i < tickWork; ++i) spin = spin + 1;
    // One-shot: only the next tick does the extra work.
    tickWork = 0;
    const uint8_t snapshot[2] = {11, 0};
    for (int s = 0; s < SLOTS; ++s) if (joined[s]) put(s, snapshot, 2);
}
EXPORT("wp_outbox") int32_t wp_outbox(int32_t slot) {
    return slot >= 0 && slot < SLOTS ? (int32_t)(uintptr_t)outbox[slot] : 0;
}
EXPORT("wp_outbox_used") int32_t wp_outbox_used(int32_t slot) {
    // Stays set until wp_init, so every later drain traps.
    if (trapOnDrain) __builtin_trap();
    return slot >= 0 && slot < SLOTS ? outUsed[slot] : 0;
}
EXPORT("wp_outbox_clear") void wp_outbox_clear(int32_t slot) {
    if (slot >= 0 && slot < SLOTS) outUsed[slot] = 0;
}
EXPORT("wp_outbox_mask") int32_t wp_outbox_mask(void) {
    int32_t mask = 0;
    // Bit s is set while slot s holds unsent bytes.
    for (int s = 0; s < SLOTS; ++s) if (outUsed[s] > 0) mask |= 1 << s;
    return mask;
}
