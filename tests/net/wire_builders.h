// Room messages built by hand for client tests. Compact fields are given in their wire
// units (centimetres, Yaw16 steps, ...) so each test states exactly what travels.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "net/transport.h"
#include "sim/player.h"
#include "sim/records.h"

namespace nettest {

// Appends values to `b` least-significant byte first, and every method returns *this so calls
// chain as in build(). u8 keeps only the low 8 bits of its argument, so u16(0x1234) pushes 0x34
// and then 0x12.
struct Bytes {
    net::Bytes b;
    Bytes& u8(uint32_t v) {
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Bytes& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    // Low half first, then high half, so u32(0x01020304) yields 04 03 02 01.
    Bytes& u32(uint32_t v) { return u16(v).u16(v >> 16); }
    // Copies the float's exact bit pattern into an integer and writes that, so NaN payloads and
    // -0.0 reach the wire unchanged.
    Bytes& f32(float f) {
        uint32_t bits;
        static_assert(sizeof bits == sizeof f);
        __builtin_memcpy(&bits, &f, 4);
        return u32(bits);
    }
    // Writes the raw characters with no length prefix and no terminator; any length byte must be
    // written before calling this.
    Bytes& str(const std::string& s) {
        for (char c : s) u8(static_cast<uint8_t>(c));
        return *this;
    }
};

struct WirePlayer {
    uint8_t slot = 0;
    uint8_t flags = sim::PlayerFlag::Alive;
    // int16 centimetres cover about -327.68 m to 327.67 m.
    int16_t pos[3] = {0, 0, 0};  // centimetres
    int16_t vel[3] = {0, 0, 0};
    // 16384 steps is a quarter turn.
    uint16_t yaw = 0;  // 2pi / 65536 steps
    int16_t pitch = 0;
    uint8_t crouch = 160;
    uint8_t health = 100;
    // The low bits hold the count, so 6 rounds while reloading is 0x86.
    uint8_t ammo = 6;  // bit 0x80: reloading
    uint8_t shotsFired = 0;
    uint8_t gun = 1;
};

struct WireItem {
    uint16_t id = 1;
    uint8_t gun = 1, thrower = 0, flags = 0, bounces = 0;
    int16_t pos[3] = {0, 0, 0};
    int16_t vel[3] = {0, 0, 0};
    uint16_t age = 0;
    uint8_t ammo = 0;
};

struct WireSnapshot {
    uint32_t tick = 2;
    uint32_t ack = 0;
    uint8_t slot = 0;
    sim::PlayerState own{};
    uint8_t respawnTimer = 0;
    uint8_t mapId = 0;
    uint8_t winner = 255;
    uint16_t countdown = 0;
    std::vector<WirePlayer> players;
    std::vector<sim::ShotEvent> shots;
    std::vector<sim::KillEvent> kills;
    std::vector<uint8_t> respawns;
    std::vector<std::pair<uint8_t, uint8_t>> pads;  // wait, gun
    std::vector<WireItem> items;
    std::vector<sim::GunHitEvent> gunHits;

    // The field order here is the wire layout. Each list is preceded by the low byte of its size.
    // One player entry is 23 bytes and one gun hit is 13 bytes.
    net::Bytes build() const {
        Bytes w;
        w.u8(11).u32(tick).u32(ack).u8(slot);
        // The receiving player's own state goes out as full floats, unlike the compact entries of
        // the players list.
        w.f32(own.pos.x).f32(own.pos.y).f32(own.pos.z).f32(own.vel.x).f32(own.vel.y).f32(own.vel.z);
        w.f32(own.yaw).f32(own.pitch).f32(own.crouch).f32(own.slideTime).f32(own.slideCooldown).f32(own.jumpGrace);
        w.u8(own.fireCooldown).u8(own.reloadTicks).u8(own.flags).u8(own.ammo).u8(own.health);
        w.u8(own.shotsFired).u8(own.heat).u8(own.gun).u8(own.trigger);
        w.u8(respawnTimer).u8(mapId).u8(winner).u16(countdown);
        w.u8(static_cast<uint32_t>(players.size()));
        for (const WirePlayer& p : players) {
            w.u8(p.slot).u8(p.flags);
            // The cast keeps two's-complement bits, so -150 cm is written as 0xFF6A (bytes 6A FF).
            for (int16_t v : p.pos) w.u16(static_cast<uint16_t>(v));
            for (int16_t v : p.vel) w.u16(static_cast<uint16_t>(v));
            w.u16(p.yaw).u16(static_cast<uint16_t>(p.pitch)).u8(p.crouch).u8(p.health).u8(p.ammo);
            w.u8(p.shotsFired).u8(p.gun);
        }
        w.u8(static_cast<uint32_t>(shots.size()));
        for (const sim::ShotEvent& e : shots) {
            w.u8(e.shooter).u32(e.seq).f32(e.from.x).f32(e.from.y).f32(e.from.z).f32(e.end.x).f32(e.end.y).f32(e.end.z);
            // These three bytes are always zero here; no field of `e` is written in this position.
            w.u8(0).u8(0).u8(0);  // normal
            w.u8(e.hit).u8(e.part).u8(e.damage).u32(e.tick).u32(e.view).u8(e.judged).u8(e.late);
            w.f32(e.judgedFeet.x).f32(e.judgedFeet.y).f32(e.judgedFeet.z).f32(e.judgedCrouch).u8(e.kind);
        }
        w.u8(static_cast<uint32_t>(kills.size()));
        for (const sim::KillEvent& k : kills) {
            // The three bytes between part and cause are always zero, whatever `k` holds.
            w.u8(k.killer).u8(k.victim).u8(k.part).u8(0).u8(0).u8(0).u8(k.cause).u8(k.gun).u8(k.flags).u8(k.distance);
        }
        w.u8(static_cast<uint32_t>(respawns.size()));
        for (uint8_t s : respawns) w.u8(s);
        w.u8(static_cast<uint32_t>(pads.size()));
        for (const auto& p : pads) w.u8(p.first).u8(p.second);
        w.u8(static_cast<uint32_t>(items.size()));
        for (const WireItem& it : items) {
            w.u16(it.id).u8(it.gun).u8(it.thrower).u8(it.flags).u8(it.bounces);
            for (int16_t v : it.pos) w.u16(static_cast<uint16_t>(v));
            for (int16_t v : it.vel) w.u16(static_cast<uint16_t>(v));
            w.u16(it.age).u8(it.ammo);
        }
        w.u8(static_cast<uint32_t>(gunHits.size()));
        for (const sim::GunHitEvent& g : gunHits) {
            // After damage, nine zero bytes follow (three u16 and three u8); no other field of `g`
            // is sent.
            w.u8(g.thrower).u8(g.victim).u8(g.part).u8(g.damage).u16(0).u16(0).u16(0).u8(0).u8(0).u8(0);
        }
        return w.b;
    }
};

// The default version 116 goes out as bytes 116, 0. The remaining fields are fixed.
inline net::Bytes welcome(uint8_t slot, uint16_t version = 116) {
    return Bytes().u8(10).u16(version).u8(slot).u32(0).u8(60).u8(2).b;
}

}  // namespace nettest
