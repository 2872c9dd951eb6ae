// The client's messages and the room's direct replies, and the framing of a slot's
// outbox. Everything a client sends is untrusted: every length is checked before a
// byte is read, and a malformed message is ignored.
#include "sim/room.h"
#include "sim/snapshot.h"

namespace sim {

namespace {

constexpr int kInputRecordBytes = 18;
constexpr int kMaxChat = 96;
constexpr int kChatCooldownTicks = 20;
constexpr int kMaxMessage = kOutboxSize - 2;  // a frame's length takes two bytes
constexpr uint8_t kRejectVersion = 2;

bool printable(uint8_t b) { return b >= 0x20 && b <= 0x7E; }

// The seq an accepted input must exceed: the newest queued, or the last applied.
uint32_t newestSeq(const Slot& s) {
    if (s.inputCount <= 0) return s.lastSeq;
    return s.inputs[(s.inputHead + s.inputCount - 1) % kInputQueue].seq;
}

void onHello(Room& room, int slot, const uint8_t* data, int size) {
    if (size < 4) return;
    Reader r{data, size};
    r.u8();
    if (r.u16() != kProtocolVersion) {
        Writer w = room.begin(slot);
        w.u8(Msg::Reject);
        w.u8(kRejectVersion);
        room.finish(slot, w);
        return;
    }
    Slot& s = room.slots[slot];
    const int n = data[3];
    const int m = n < size - 4 ? n : size - 4;
    char name[kNameSize] = {};
    int copied = 0;
    for (int i = 0; i < m && copied < kNameSize - 1; ++i) {
        const uint8_t b = data[4 + i];
        if (printable(b)) name[copied++] = static_cast<char>(b);
    }
    if (copied == 0) {
        const char kDefault[] = "Stranger";
        for (int i = 0; kDefault[i] != 0; ++i) name[i] = kDefault[i];
    }
    for (int i = 0; i < kNameSize; ++i) s.name[i] = name[i];

    // The look only when all three bytes after the declared name are there. Only the Hello
    // that joins may open the dressing room: a later one would take a live player out of the
    // fight, and the Look that follows would heal it or cut its respawn wait, with no death.
    if (size >= n + 7) {
        room.setLook(slot, data[4 + n], data[5 + n]);
        if (data[6 + n] != 0 && !s.joined) {
            s.state.flags = static_cast<uint8_t>(s.state.flags & ~PlayerFlag::Alive);
            s.dressing = true;
            s.respawnTimer = 0;
        }
    }
    s.joined = true;

    Writer w = room.begin(slot);
    w.u8(Msg::Welcome);
    w.u16(kProtocolVersion);
    w.u8(static_cast<uint8_t>(slot));
    w.u32(room.tick);
    w.u8(kTicksPerSecond);
    w.u8(kTicksPerSnapshot);
    room.finish(slot, w);
    room.rosterDirty = true;
}

void onInputs(Slot& s, const uint8_t* data, int size) {
    if (size < 2) return;
    const int n = data[1];
    for (int i = 0; i < n; ++i) {
        const int o = 2 + kInputRecordBytes * i;
        if (o + kInputRecordBytes > size) return;
        Reader r{data + o, kInputRecordBytes};
        Input in{};
        in.seq = r.u32();
        in.yaw = r.f32();
        in.pitch = r.f32();
        in.buttons = r.u16();
        in.view = r.u32();
        // The comparisons fail for NaN too.
        if (!(in.yaw >= -1000.0f && in.yaw <= 1000.0f)) continue;
        if (!(in.pitch >= -10.0f && in.pitch <= 10.0f)) continue;
        if (!(in.seq > newestSeq(s))) continue;
        queueInput(s, in);
    }
}

void onPing(Room& room, int slot, const uint8_t* data, int size) {
    if (size < 5) return;
    Writer w = room.begin(slot);
    w.u8(Msg::Pong);
    for (int i = 1; i <= 4; ++i) w.u8(data[i]);
    w.u32(room.tick);
    room.finish(slot, w);
}

void onLook(Room& room, int slot, const uint8_t* data, int size) {
    if (size < 3) return;
    room.setLook(slot, data[1], data[2]);
    Slot& s = room.slots[slot];
    if (s.dressing) {
        s.dressing = false;
        room.respawn(slot);
    }
}

void onSetMap(Room& room, const uint8_t* data, int size) {
    if (size < 2) return;
    const int id = data[1];
    if (id <= 14 || id == MapId::Range) room.switchMap(id);
}

void onChat(Room& room, int slot, const uint8_t* data, int size) {
    Slot& s = room.slots[slot];
    if (s.chatCooldown > 0 || size < 2 || data[1] == 0) return;
    int l = data[1];
    if (l > size - 2) l = size - 2;
    if (l > kMaxChat) l = kMaxChat;
    uint8_t text[kMaxChat];
    int len = 0;
    for (int i = 0; i < l; ++i) {
        const uint8_t b = data[2 + i];
        if (printable(b)) text[len++] = b;
    }
    while (len > 0 && text[len - 1] == ' ') --len;
    if (len == 0) return;
    s.chatCooldown = kChatCooldownTicks;
    for (int j = 0; j < kSlots; ++j) {
        const Slot& to = room.slots[j];
        if (!to.used || to.bot || !to.joined) continue;
        Writer w = room.begin(j);
        w.u8(Msg::ChatLine);
        w.u8(static_cast<uint8_t>(slot));
        w.u8(static_cast<uint8_t>(len));
        for (int i = 0; i < len; ++i) w.u8(text[i]);
        room.finish(j, w);
    }
}

}  // namespace

void Room::receive(int slot, const uint8_t* data, int size) {
    if (slot < 0 || slot >= kSlots || data == nullptr || size < 1) return;
    const Slot& s = slots[slot];
    if (!s.used || s.bot) return;
    const uint8_t type = data[0];
    if (type == Msg::Hello) {
        onHello(*this, slot, data, size);
        return;
    }
    if (type == Msg::Ping) {
        onPing(*this, slot, data, size);
        return;
    }
    if (!s.joined) return;
    switch (type) {
        case Msg::Inputs:
            onInputs(slots[slot], data, size);
            break;
        case Msg::Look:
            onLook(*this, slot, data, size);
            break;
        case Msg::SetMap:
            onSetMap(*this, data, size);
            break;
        case Msg::ChatSay:
            onChat(*this, slot, data, size);
            break;
        default:
            break;
    }
}

// The free space is worked out before any pointer is formed, so a full outbox never
// yields a pointer past its end.
Writer Room::begin(int slot) {
    Writer w{nullptr, 0};
    w.ok = false;
    if (slot < 0 || slot >= kSlots) return w;
    Slot& s = slots[slot];
    const int used = s.outboxUsed;
    if (used < 0 || used > kMaxMessage) return w;
    w.out = s.outbox + used + 2;
    w.cap = kMaxMessage - used;
    w.ok = true;
    return w;
}

void Room::finish(int slot, Writer& w) {
    if (slot < 0 || slot >= kSlots || !w.ok || w.len <= 0) return;
    Slot& s = slots[slot];
    const int used = s.outboxUsed;
    // Only the writer that begin opened at the current end of this outbox may commit.
    if (used < 0 || used > kMaxMessage || w.out != s.outbox + used + 2 || w.len > kMaxMessage - used) return;
    s.outbox[used] = static_cast<uint8_t>(w.len);
    s.outbox[used + 1] = static_cast<uint8_t>(w.len >> 8);
    s.outboxUsed = used + 2 + w.len;
}

}  // namespace sim
