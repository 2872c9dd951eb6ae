// Bounds-checked little-endian reading and writing of room protocol messages.
#pragma once
#include <cstdint>
#include <cstring>

namespace sim {

constexpr uint16_t kProtocolVersion = 116;

namespace Msg {
enum : uint8_t {
    Hello = 1,
    Inputs = 2,
    Ping = 3,
    Look = 4,
    SetMap = 5,
    ChatSay = 6,
    Welcome = 10,
    Snapshot = 11,
    Roster = 12,
    Pong = 13,
    Reject = 14,
    ChatLine = 15,
};
}  // namespace Msg

// Reads one received message. A read past the end yields zeros (or the bytes of a
// value that were there) and clears ok; the reader of a message decides what that means.
struct Reader {
    const uint8_t* data;
    int32_t size;
    int32_t pos = 0;
    bool ok = true;

    uint8_t u8() {
        if (pos < size) return data[pos++];
        ok = false;
        return 0;
    }
    uint16_t u16() {
        const uint16_t lo = u8();
        const uint16_t hi = u8();
        return static_cast<uint16_t>(lo | (hi << 8));
    }
    uint32_t u32() {
        const uint32_t lo = u16();
        const uint32_t hi = u16();
        return lo | (hi << 16);
    }
    int16_t i16() { return static_cast<int16_t>(u16()); }
    int8_t i8() { return static_cast<int8_t>(u8()); }
    float f32() {
        const uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
};

// Builds one outgoing message in place. Once a byte does not fit, no later byte does,
// so a message is either complete (ok) or incomplete.
struct Writer {
    uint8_t* out;
    int32_t cap;
    int32_t len = 0;
    bool ok = true;

    void u8(uint8_t v) {
        if (len < cap) {
            out[len++] = v;
        } else {
            ok = false;
        }
    }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void i16(int16_t v) { u16(static_cast<uint16_t>(v)); }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(v >> (8 * i)));
    }
    void f32(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        u32(bits);
    }
};

}  // namespace sim
