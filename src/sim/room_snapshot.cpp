// The Snapshot and Roster messages: written straight into each receiver's outbox, with
// the compact encodings of the other players, the event lists, pads and thrown guns.
#include "sim/encode.h"
#include "sim/room.h"
#include "sim/snapshot.h"

namespace sim {

namespace {

// Values are limited to +-1e9 before rounding. The last argument of encodeRound is its fallback
// result.
constexpr float kEncodeLimit = 1e9f;

int32_t roundLimited(float v, int32_t low) { return encodeRound(v, -kEncodeLimit, kEncodeLimit, low); }

// 400 units becomes 40000 centi-units, which is held to 32767.
int16_t short16(float v) {
    return static_cast<int16_t>(clampInt(roundLimited(v, -32768), -32768, 32767));
}

// A negative count writes 0 and a count over the cap writes the cap, so each count byte matches
// the number of records that follow it.
int countInRange(int32_t n, int32_t cap) { return n < 0 ? 0 : (n > cap ? cap : n); }

void writeCenti3(Writer& w, V3 v) {
    w.i16(centi16(v.x));
    w.i16(centi16(v.y));
    w.i16(centi16(v.z));
}

void writeDir3(Writer& w, V3 v) {
    w.u8(static_cast<uint8_t>(dir8(v.x)));
    w.u8(static_cast<uint8_t>(dir8(v.y)));
    w.u8(static_cast<uint8_t>(dir8(v.z)));
}

void writeRaw3(Writer& w, V3 v) {
    w.f32(v.x);
    w.f32(v.y);
    w.f32(v.z);
}

// The receiver's own state, raw: twelve floats and nine bytes.
void writeOwnState(Writer& w, const PlayerState& s) {
    writeRaw3(w, s.pos);
    writeRaw3(w, s.vel);
    w.f32(s.yaw);
    w.f32(s.pitch);
    w.f32(s.crouch);
    w.f32(s.slideTime);
    w.f32(s.slideCooldown);
    w.f32(s.jumpGrace);
    w.u8(s.fireCooldown);
    w.u8(s.reloadTicks);
    w.u8(s.flags);
    w.u8(s.ammo);
    w.u8(s.health);
    w.u8(s.shotsFired);
    w.u8(s.heat);
    w.u8(s.gun);
    w.u8(s.trigger);
}

// 1 + 1 + 6 + 6 + 2 + 2 + 1 + 1 + 1 + 1 + 1 = 23 bytes, which is kSnapshotPlayerBytes. The order
// must match the reader.
void writePlayer(Writer& w, int slot, const PlayerState& s) {
    w.u8(static_cast<uint8_t>(slot));
    w.u8(s.flags);
    writeCenti3(w, s.pos);
    writeCenti3(w, s.vel);
    w.u16(yaw16(s.yaw));
    w.i16(pitch16(s.pitch));
    w.u8(crouch8(s.crouch));
    w.u8(s.health);
    w.u8(ammoByte(s.ammo, s.reloadTicks));
    w.u8(s.shotsFired);
    w.u8(s.gun);
}

// 62 bytes: 16 single bytes, two u32 fields, three raw V3 values and one float. The fields appear
// in the order the reader expects.
void writeShot(Writer& w, const ShotEvent& e) {
    w.u8(e.shooter);
    w.u32(e.seq);
    writeRaw3(w, e.from);
    writeRaw3(w, e.end);
    writeDir3(w, e.normal);
    w.u8(e.hit);
    w.u8(e.part);
    w.u8(e.damage);
    w.u32(e.tick);
    w.u32(e.view);
    w.u8(e.judged);
    w.u8(e.late);
    writeRaw3(w, e.judgedFeet);
    w.f32(e.judgedCrouch);
    w.u8(e.kind);
}

void writeKill(Writer& w, const KillEvent& e) {
    w.u8(e.killer);
    w.u8(e.victim);
    w.u8(e.part);
    writeDir3(w, e.dir);
    w.u8(e.cause);
    w.u8(e.gun);
    w.u8(e.flags);
    w.u8(e.distance);
}

// The 13-byte record is made of four bytes, a centi V3 and a direction V3.
void writeGunHit(Writer& w, const GunHitEvent& e) {
    w.u8(e.thrower);
    w.u8(e.victim);
    w.u8(e.part);
    w.u8(e.damage);
    writeCenti3(w, e.pos);
    writeDir3(w, e.dir);
}

bool receives(const Slot& s) { return s.used && !s.bot && s.joined; }

}  // namespace

int16_t centi16(float x) { return short16(x * 100.0f); }

int16_t pitch16(float x) { return short16(x * 10000.0f); }

uint8_t crouch8(float x) { return lowBits8(roundLimited(x * 100.0f, 0)); }

uint16_t yaw16(float yaw) {
    // NaN takes the same value as a yaw beyond -1e6.
    if (!(yaw >= -1e6f)) return 3911;
    const float a = fmin2(yaw, 1e6f);
    // The nearest whole number of turns is subtracted before scaling, so yaws that differ by full
    // turns give the same 16-bit value.
    const int32_t k = roundLimited(a * 0.15915494f, 0);
    const float w = (a - static_cast<float>(k) * 6.2831855f) * 10430.378f;
    return lowBits16(roundLimited(w, 0));
}

// min(x, 1) x 127 equals min(x x 127, 127) for every x, so the limit can be the
// rounding's ceiling; below -1 (and NaN) is -127.
int8_t dir8(float x) {
    return static_cast<int8_t>(lowBits8(encodeRound(x * 127.0f, -127.0f, 127.0f, -127)));
}

uint8_t padWait(uint16_t timer) {
    // Adding 3 makes the division round up: 9 ticks give 3, 0 ticks give 0, and 2000 ticks are
    // held to 255.
    const int wait = (static_cast<int>(timer) + 3) >> 2;
    return static_cast<uint8_t>(wait < 255 ? wait : 255);
}

uint8_t ammoByte(uint8_t ammo, uint8_t reloadTicks) {
    // Five rounds while reloading encode as 0x85. The reload bit shares the byte with the ammo
    // count.
    return static_cast<uint8_t>(reloadTicks != 0 ? (ammo | 0x80) : ammo);
}

void writeSnapshotItem(Writer& w, const Item& it) {
    w.u16(it.id);
    w.u8(it.gun);
    w.u8(it.thrower);
    w.u8(it.flags);
    w.u8(it.bounces);
    writeCenti3(w, it.pos);
    writeCenti3(w, it.vel);
    w.u16(it.age);
    w.u8(it.ammo);
}

void Room::sendSnapshots() {
    // The event lists are counted once, and every receiver gets the same ones. They are cleared
    // only after the loop, so each receiver sees every event from this tick once.
    const int shots = countInRange(shotCount, kMaxShotEvents);
    const int kills = countInRange(killCount, kMaxKillEvents);
    const int respawns = countInRange(respawnedCount, kSlots);
    const int gunHits = countInRange(gunHitCount, kMaxGunHitEvents);
    const int pads = countInRange(map.gunPadCount, kPadTimers);
    int used = 0;
    int thrown = 0;
    for (const Slot& s : slots) used += s.used ? 1 : 0;
    for (const Item& it : items) thrown += it.id != 0 ? 1 : 0;

    // The header comes to 72 bytes: type, tick, last applied seq, slot, the 57-byte own state,
    // timer, map, winner and countdown. kSnapshotHeaderBytes depends on this order.
    for (int r = 0; r < kSlots; ++r) {
        const Slot& me = slots[r];
        if (!receives(me)) continue;
        Writer w = begin(r);
        w.u8(Msg::Snapshot);
        w.u32(tick);
        w.u32(me.lastSeq);
        w.u8(static_cast<uint8_t>(r));
        writeOwnState(w, me.state);
        const int32_t timer = me.respawnTimer;
        w.u8(static_cast<uint8_t>(timer > 255 ? 255 : (timer < 0 ? 0 : timer)));
        w.u8(mapId);
        w.u8(winner);
        w.u16(countdown);

        // The receiver itself counts as used, since receives requires it, so used - 1 is the
        // number of players written next.
        w.u8(static_cast<uint8_t>(used - 1));
        for (int j = 0; j < kSlots; ++j) {
            if (j != r && slots[j].used) writePlayer(w, j, slots[j].state);
        }
        w.u8(static_cast<uint8_t>(shots));
        for (int i = 0; i < shots; ++i) writeShot(w, shotEvents[i]);
        w.u8(static_cast<uint8_t>(kills));
        for (int i = 0; i < kills; ++i) writeKill(w, killEvents[i]);
        w.u8(static_cast<uint8_t>(respawns));
        for (int i = 0; i < respawns; ++i) w.u8(respawned[i]);
        w.u8(static_cast<uint8_t>(pads));
        for (int i = 0; i < pads; ++i) {
            w.u8(padWait(padTimers[i]));
            w.u8(map.gunPads[i].weapon);
        }
        // thrown counts items by the same id != 0 test that the loop uses, so the count matches
        // the records.
        w.u8(static_cast<uint8_t>(thrown));
        for (const Item& it : items) {
            if (it.id != 0) writeSnapshotItem(w, it);
        }
        w.u8(static_cast<uint8_t>(gunHits));
        for (int i = 0; i < gunHits; ++i) writeGunHit(w, gunHitEvents[i]);
        // finish commits the message only if the writer is still ok and was opened at this
        // outbox's current end. Otherwise nothing is added for this receiver.
        finish(r, w);
    }

    shotCount = 0;
    killCount = 0;
    respawnedCount = 0;
    gunHitCount = 0;
}

void Room::sendRoster() {
    // The flag is cleared before sending. A kill or join that happens after this marks the roster
    // dirty again for the next send.
    rosterDirty = false;
    int used = 0;
    for (const Slot& s : slots) used += s.used ? 1 : 0;
    for (int r = 0; r < kSlots; ++r) {
        if (!receives(slots[r])) continue;
        Writer w = begin(r);
        w.u8(Msg::Roster);
        w.u8(static_cast<uint8_t>(used));
        for (int j = 0; j < kSlots; ++j) {
            const Slot& s = slots[j];
            if (!s.used) continue;
            int k = 0;
            while (k < kNameSize - 1 && s.name[k] != 0) ++k;
            w.u8(static_cast<uint8_t>(j));
            w.u8(s.color);
            w.u8(s.hat);
            w.u8(s.bot ? 1 : 0);
            w.u16(s.kills);
            w.u16(s.deaths);
            w.u8(static_cast<uint8_t>(k));
            for (int i = 0; i < k; ++i) w.u8(static_cast<uint8_t>(s.name[i]));
        }
        finish(r, w);
    }
}

}  // namespace sim
