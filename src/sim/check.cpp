/*
 * Computes the 32-bit FNV-1a fingerprints used to compare builds: a full digest of one built map,
 * a hash of one player stepped through scripted input, and a hash of every map's data followed by
 * a bot room run tick by tick. Most values are folded field by field, with floats folded as their
 * bit patterns, so struct padding stays out of the stream. foldLinks feeds both map hashes, and
 * hashState feeds both the step hash and the room hash, so changing either one shifts several
 * results.
 */
#include "sim/check.h"

#include "sim/detmath.h"
#include "sim/player.h"
#include "sim/room.h"
#include "sim/snapshot.h"

namespace sim {
namespace {

// Folds the 57 field bytes of a state, in memory order; the padding is never read.
uint32_t hashState(uint32_t h, const PlayerState& s) {
    h = fnvV3(fnvV3(h, s.pos), s.vel);
    h = fnvF32(fnvF32(fnvF32(h, s.yaw), s.pitch), s.crouch);
    h = fnvF32(fnvF32(fnvF32(h, s.slideTime), s.slideCooldown), s.jumpGrace);
    const uint8_t bytes[9] = {s.fireCooldown, s.reloadTicks, s.flags, s.ammo,   s.health,
                              s.shotsFired,   s.heat,        s.gun,   s.trigger};
    return fnvBytes(h, bytes, 9);
}

// The 32 bytes of a navigation row's link bits. Only the bits below navCount are
// defined: a builder may leave an earlier map's bits above them.
uint32_t foldLinks(uint32_t h, const Map& m, int row) {
    for (int w = 0; w < 4; ++w) {
        uint64_t bits = m.navLinks[row][w];
        const int lo = w * 64;
        // Worked example with navCount 70: word 0 (lo 0) keeps all 64 bits, word 1 (lo 64) keeps
        // its low 6 bits, and words 2 and 3 (lo 128 and 192) fold as zero. The masking shift
        // therefore always stays between 1 and 63.
        if (m.navCount <= lo) {
            bits = 0;
        } else if (m.navCount < lo + 64) {
            bits &= (uint64_t{1} << (m.navCount - lo)) - 1;
        }
        h = fnvU32(fnvU32(h, static_cast<uint32_t>(bits)), static_cast<uint32_t>(bits >> 32));
    }
    return h;
}

// What the room hash reads of a map: geometry, spawns, nodes and links, pad and decor
// positions, the name and the terrain heights.
uint32_t hashRoomMap(uint32_t h, const Map& m) {
    // Unlike mapDigest, no counts are folded here. Jump pad radii, gun pad weapon and kind, decor
    // fields other than pos, killY, range, sky and every terrain field except the heights are left
    // out.
    for (int i = 0; i < m.solidCount; ++i) {
        const Solid& s = m.solids[i];
        h = fnvV3(fnvV3(h, s.min), s.max);
        h = fnvByte(fnvByte(h, s.ramp), s.paint);
    }
    for (int i = 0; i < m.jumpPadCount; ++i) h = fnvF32(fnvV3(h, m.jumpPads[i].centre), m.jumpPads[i].launchSpeed);
    for (int i = 0; i < m.spawnCount; ++i) h = fnvF32(fnvV3(h, m.spawns[i].pos), m.spawns[i].yaw);
    for (int i = 0; i < m.navCount; ++i) {
        h = fnvV3(h, m.navNodes[i]);
        h = foldLinks(h, m, i);
    }
    for (int i = 0; i < m.gunPadCount; ++i) h = fnvV3(h, m.gunPads[i].pos);
    for (int i = 0; i < m.decorCount; ++i) h = fnvV3(h, m.decor[i].pos);
    for (int i = 0; i < kMapNameSize && m.name[i] != 0; ++i) h = fnvByte(h, static_cast<uint8_t>(m.name[i]));
    const int n = m.terrain.n;
    // The bound keeps the n * n * 4 bytes inside the heights array; n == 1 is folded here,
    // although mapDigest skips it.
    if (n > 0 && n <= kTerrainMax) h = fnvBytes(h, m.terrain.heights, n * n * 4);
    return h;
}

// One tick's outcome: map and round state, every player, thrown guns and pads.
uint32_t hashRoomTick(uint32_t h, const Room& room) {
    h = fnvU16(fnvByte(h, room.mapId), room.countdown);
    for (const Slot& s : room.slots) {
        // Only used slots count, so whatever a free slot still holds is ignored, while slot order
        // is part of the hash.
        if (!s.used) continue;
        h = fnvU16(fnvU16(hashState(h, s.state), s.kills), s.deaths);
    }
    for (const Item& it : room.items) {
        if (it.id == 0) continue;
        uint8_t rec[kSnapshotItemBytes];
        Writer w{rec, kSnapshotItemBytes};
        // The item is folded as the snapshot writer encodes it into a local buffer of
        // kSnapshotItemBytes, and then its raw position bits are folded on top.
        writeSnapshotItem(w, it);
        h = fnvBytes(h, rec, kSnapshotItemBytes);
        h = fnvF32(fnvF32(h, it.pos.x), it.pos.y);
        uint32_t z;
        std::memcpy(&z, &it.pos.z, 4);
        for (int b = 0; b < 3; ++b) h = fnvByte(h, static_cast<uint8_t>(z >> (8 * b)));
    }
    for (uint16_t t : room.padTimers) h = fnvU16(h, t);
    for (int i = 0; i < room.map.gunPadCount && i < kMaxGunPads; ++i) h = fnvByte(h, room.map.gunPads[i].weapon);
    return h;
}

}  // namespace

uint32_t mapDigest(const Map& m) {
    uint32_t h = kFnvBasis;
    // Each section's count is folded before its records, so records moved from one section into
    // the next cannot give the same byte stream.
    h = fnvU32(h, static_cast<uint32_t>(m.solidCount));
    for (int i = 0; i < m.solidCount; ++i) {
        const Solid& s = m.solids[i];
        h = fnvV3(fnvV3(h, s.min), s.max);
        h = fnvByte(fnvByte(h, s.ramp), s.paint);
    }
    h = fnvU32(h, static_cast<uint32_t>(m.jumpPadCount));
    for (int i = 0; i < m.jumpPadCount; ++i) {
        const JumpPad& p = m.jumpPads[i];
        h = fnvF32(fnvF32(fnvV3(h, p.centre), p.radius), p.launchSpeed);
    }
    h = fnvU32(h, static_cast<uint32_t>(m.spawnCount));
    for (int i = 0; i < m.spawnCount; ++i) h = fnvF32(fnvV3(h, m.spawns[i].pos), m.spawns[i].yaw);
    h = fnvU32(h, static_cast<uint32_t>(m.navCount));
    for (int i = 0; i < m.navCount; ++i) {
        h = fnvV3(h, m.navNodes[i]);
        h = foldLinks(h, m, i);
    }
    h = fnvU32(h, static_cast<uint32_t>(m.decorCount));
    for (int i = 0; i < m.decorCount; ++i) {
        const Decor& d = m.decor[i];
        h = fnvByte(fnvByte(fnvByte(fnvByte(h, d.kind), d.facing), d.variant), d.paint);
        h = fnvV3(fnvV3(h, d.pos), d.size);
    }
    h = fnvU32(h, static_cast<uint32_t>(m.gunPadCount));
    for (int i = 0; i < m.gunPadCount; ++i) {
        const GunPad& g = m.gunPads[i];
        h = fnvByte(fnvByte(fnvV3(h, g.pos), g.weapon), g.kind);
    }
    h = fnvF32(h, m.killY);
    for (int i = 0; i < kMapNameSize && m.name[i] != 0; ++i) h = fnvByte(h, static_cast<uint8_t>(m.name[i]));
    h = fnvByte(fnvByte(h, m.range ? 1 : 0), m.sky);
    const Terrain& t = m.terrain;
    // n is folded even when no terrain body follows, so n values of 0 and 1 still give different
    // digests; the body is read only for n in 2..kTerrainMax.
    h = fnvU32(h, static_cast<uint32_t>(t.n));
    if (t.n > 1 && t.n <= kTerrainMax) {
        h = fnvF32(fnvF32(fnvF32(fnvF32(h, t.originX), t.originZ), t.cell), t.maxHeight);
        h = fnvBytes(h, t.heights, t.n * t.n * 4);
        h = fnvBytes(h, t.mask, t.n * t.n);
    }
    return h;
}

uint32_t stepHash(uint32_t seed, int count) {
    static Map map;  // ~190 KB: never on the stack
    buildTulmo(map);
    PlayerState s;
    spawnPlayer(s, map.spawns[0]);
    Input in{};
    if (count < 1) return kFnvBasis;
    // xorshift keeps a zero state at zero forever, so the generator must start from a nonzero
    // value.
    uint32_t x = seed != 0 ? seed : 1u;
    uint32_t h = kFnvBasis;
    const int spawns = map.spawnCount > 0 ? map.spawnCount : 1;
    for (int i = 0; i < count; ++i) {
        in.seq = static_cast<uint32_t>(i) + 1u;
        // Draws happen in a fixed order each tick (buttons only when i is a multiple of 9, then
        // yaw, then pitch), and each draw advances x, so adding or reordering a draw changes every
        // later input.
        if (i % 9 == 0) in.buttons = static_cast<uint16_t>(xorshift(x) & 0x7FFu);
        // An unarmed player is armed only on ticks 0, 300, 600 and so on, and the gun id cycles
        // 1..8: tick 2100 gives 8 and tick 2400 gives 1.
        if (i % 300 == 0 && s.gun == Weapon::None) giveGun(s, static_cast<uint8_t>(((i / 300) & 7) + 1), 3);
        in.yaw = ((unitFromBits(xorshift(x)) * 0.16f) - 0.08f) + in.yaw;
        in.pitch = fclamp(((unitFromBits(xorshift(x)) * 0.1f) - 0.05f) + in.pitch, -1.4f, 1.4f);
        stepPlayer(s, in, map);
        // Falling below killY respawns the player at spawn i % spawns; for example, tick 10 on a
        // map with 4 spawns uses spawn 2. The state is hashed after the respawn.
        if (map.killY > s.pos.y) spawnPlayer(s, map.spawns[i % spawns]);
        h = hashState(h, s);
    }
    return h;
}

uint32_t roomHash(Room& room, uint32_t seed, int ticks) {
    uint32_t h = kFnvBasis;
    for (int id = 0; id <= 14; ++id) {
        buildMap(room.map, id);
        h = hashRoomMap(h, room.map);
    }
    room.init(seed);
    room.setBots(8, 0.9f);
    // 64-bit so a huge tick count from a host cannot overflow.
    const int firstEnd = ticks / 3;
    // For example, with ticks 300 the countdown is forced before ticks 100 and 200 run; with ticks
    // 2, firstEnd is 0 and secondEnd is 1.
    const int secondEnd = static_cast<int>((int64_t{2} * ticks) / 3);
    for (int i = 0; i < ticks; ++i) {
        // End the round twice on the way, so the run switches maps.
        if ((i == firstEnd || i == secondEnd) && room.countdown == 0) room.countdown = 1;
        room.tick1();
        h = hashRoomTick(h, room);
    }
    return h;
}

}  // namespace sim
