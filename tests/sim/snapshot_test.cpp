// The Snapshot and Roster messages: encodings, layouts, sizes and who receives what.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "proto_util.h"
#include "room_util.h"
#include "sim/room.h"
#include "sim/snapshot.h"

namespace {

using simtest::Bytes;
using simtest::drain;
using simtest::joinedHuman;
using simtest::makeRoom;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kPi = 3.14159265f;

// ---- Encodings ----

TEST(Encoding, Centi16) {
    // Each value is scaled by 100 and halves round away from zero, so 0.125 becomes 12.5 and then
    // 13, and -0.125 becomes -13. Results saturate at the int16 ends, NaN lands on -32768, and
    // both zeros give 0.
    const struct {
        float x;
        int16_t want;
    } cases[] = {{0.125f, 13},       {-0.125f, -13},       {400.0f, 32767},  {-400.0f, -32768},
                 {kNaN, -32768},     {kInf, 32767},        {-kInf, -32768},  {327.67f, 32767},
                 {-327.68f, -32768}, {1.234f, 123},        {0.0f, 0},        {-0.0f, 0},
                 {1e30f, 32767},     {-1e30f, -32768},     {0.005f, 1},      {-0.005f, -1}};
    for (const auto& c : cases) EXPECT_EQ(sim::centi16(c.x), c.want) << c.x;
}

// A full turn spreads over 65536 codes, so 1 radian is 65536 / 2π ≈ 10430.4, giving 10430, and -1
// wraps to 65536 - 10430 = 55106. Huge, infinite and NaN yaws share the codes of the two range
// ends, with NaN at the low end, so the input is bounded before it wraps.
TEST(Encoding, Yaw16) {
    const struct {
        float yaw;
        uint16_t want;
    } cases[] = {{0.0f, 0},       {-0.0001f, 65535}, {1.0f, 10430},     {-1.0f, 55106},   {kPi, 32768},
                 {-kPi, 32768},   {-1.5e6f, 3911},   {-kInf, 3911},     {kNaN, 3911},     {2.0f * kPi, 0},
                 {1e6f, sim::yaw16(1e6f)}, {kInf, sim::yaw16(1e6f)}, {1e7f, sim::yaw16(1e6f)}};
    for (const auto& c : cases) EXPECT_EQ(sim::yaw16(c.yaw), c.want) << c.yaw;
    // A yaw a full turn on lands within a unit of the same code.
    const int near = sim::yaw16(1.0f + 2.0f * kPi);
    // The slack of one code covers the float rounding in 1 + 2π.
    EXPECT_LE(std::abs(near - 10430), 1);
}

TEST(Encoding, Dir8Pitch16Crouch8) {
    const struct {
        float x;
        int8_t want;
    } dirs[] = {{1.0f, 127},   {-1.0f, -127}, {0.5f, 64},    {-0.5f, -64},  {0.0f, 0},
                {2.0f, 127},   {-2.0f, -127}, {kInf, 127},   {-kInf, -127}, {kNaN, -127}};
    // dir8 scales by 127 and clamps to ±127, so 0.5 gives 63.5 and rounds to 64, and NaN falls to
    // -127.
    for (const auto& c : dirs) EXPECT_EQ(sim::dir8(c.x), c.want) << c.x;
    EXPECT_EQ(static_cast<uint8_t>(sim::dir8(-1.0f)), 0x81);

    const struct {
        float x;
        int16_t want;
    } pitches[] = {{1.5f, 15000}, {-1.5f, -15000}, {3.2767f, 32767}, {4.0f, 32767}, {-4.0f, -32768}, {kNaN, -32768}};
    // pitch16 scales by 10000 and saturates, so 1.5 gives 15000 and 3.2767 just reaches 32767; NaN
    // gives -32768.
    for (const auto& c : pitches) EXPECT_EQ(sim::pitch16(c.x), c.want) << c.x;

    const struct {
        float x;
        uint8_t want;
    } crouches[] = {{1.6f, 160}, {0.95f, 95}, {2.56f, 0}, {2.57f, 1}, {-0.01f, 255}, {kNaN, 0}, {-kInf, 0}};
    // crouch8 scales by 100 and wraps modulo 256 instead of clamping: 2.56 gives 256 and so 0,
    // 2.57 gives 1, and -0.01 gives -1 and so 255. NaN and -∞ give 0.
    for (const auto& c : crouches) EXPECT_EQ(sim::crouch8(c.x), c.want) << c.x;
}

TEST(Encoding, PadWaitAndAmmo) {
    const struct {
        uint16_t timer;
        uint8_t want;
    } waits[] = {{480, 120}, {1, 1}, {0, 0}, {4, 1}, {5, 2}, {1016, 254}, {1017, 255}, {1020, 255}, {65535, 255}};
    // padWait divides the timer by 4 and rounds up, so 5 gives 2 and 1017 gives 254.25 and so 255,
    // and it caps at 255.
    for (const auto& c : waits) EXPECT_EQ(sim::padWait(c.timer), c.want) << c.timer;
    // ammoByte keeps the count in the low bits and sets the top bit for any nonzero second
    // argument, so 3 with 1 is 0x83 and 0 with 40 is 0x80.
    EXPECT_EQ(sim::ammoByte(3, 1), 0x83);
    EXPECT_EQ(sim::ammoByte(3, 0), 3);
    EXPECT_EQ(sim::ammoByte(0, 40), 0x80);
}

// ---- Snapshot ----

struct Lists {
    // Holds one count per list in wire order. size ends as the offset just past the last list, and
    // the tests compare it with the message length.
    int others, shots, kills, respawns, pads, items, gunHits;
    int size;
};

// Walks the seven lists of a Snapshot by their counts and record sizes.
Lists readLists(const Bytes& m) {
    Lists l{};
    int pos = sim::kSnapshotHeaderBytes;
    // Each list is a one-byte count followed by that many fixed-size records; the lambda reads the
    // count and skips the records.
    auto count = [&](int recordBytes) {
        // at() throws std::out_of_range when a count runs past the end, so a bad layout fails the
        // test instead of reading beyond the buffer.
        const int n = m.at(static_cast<size_t>(pos));
        pos += 1 + n * recordBytes;
        return n;
    };
    l.others = count(sim::kSnapshotPlayerBytes);
    l.shots = count(sim::kSnapshotShotBytes);
    l.kills = count(sim::kSnapshotKillBytes);
    l.respawns = count(1);
    l.pads = count(sim::kSnapshotPadBytes);
    l.items = count(sim::kSnapshotItemBytes);
    l.gunHits = count(sim::kSnapshotGunHitBytes);
    l.size = pos;
    return l;
}

uint32_t u32At(const Bytes& m, int at) {
    uint32_t v = 0;
    // The bytes are read little-endian: the byte at `at` ends up least significant.
    for (int i = 3; i >= 0; --i) v = (v << 8) | m.at(static_cast<size_t>(at + i));
    return v;
}

float f32At(const Bytes& m, int at) {
    const uint32_t bits = u32At(m, at);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Twelve players with sixteen pads and nothing else going on.
void fillRoom(sim::Room& r) {
    for (int i = 0; i < sim::kSlots; ++i) joinedHuman(r);
    r.map.gunPadCount = sim::kMaxGunPads;
    // With the event counts zeroed, each message holds only the header, the player records and the
    // pads.
    r.shotCount = r.killCount = r.respawnedCount = r.gunHitCount = 0;
}

TEST(Snapshot, AFullRoomWithNoEventsIs364Bytes) {
    auto r = makeRoom();
    fillRoom(*r);
    r->sendSnapshots();
    for (int i = 0; i < sim::kSlots; ++i) {
        const auto msgs = drain(*r, i);
        ASSERT_EQ(msgs.size(), 1u);
        // The size is 72 header bytes, 7 list counts, 11 player records of 23 bytes and 16 pads of
        // 2 bytes: 72 + 7 + 253 + 32 = 364.
        EXPECT_EQ(msgs[0].size(), 364u);
        const Lists l = readLists(msgs[0]);
        EXPECT_EQ(l.size, 364);
        EXPECT_EQ(l.others, 11);
        EXPECT_EQ(l.pads, 16);
    }
}

TEST(Snapshot, TheLargestIs9040Bytes) {
    auto r = makeRoom();
    fillRoom(*r);
    r->shotCount = sim::kMaxShotEvents;
    r->killCount = sim::kMaxKillEvents;
    r->respawnedCount = sim::kSlots;
    r->gunHitCount = sim::kMaxGunHitEvents;
    // A nonzero id is what puts an item into the items list.
    for (int i = 0; i < sim::kMaxItems; ++i) r->items[i].id = static_cast<uint16_t>(i + 1);
    r->sendSnapshots();
    const auto msgs = drain(*r, 5);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].size(), 9040u);
    const Lists l = readLists(msgs[0]);
    EXPECT_EQ(l.size, 9040);
    EXPECT_EQ(l.shots, 96);
    EXPECT_EQ(l.items, 24);
    // Sending resets every event count, so an event goes out in one round of snapshots only.
    EXPECT_EQ(r->shotCount, 0);
    EXPECT_EQ(r->killCount, 0);
    EXPECT_EQ(r->respawnedCount, 0);
    EXPECT_EQ(r->gunHitCount, 0);
}

TEST(Snapshot, HeaderAndOwnState) {
    auto r = makeRoom();
    joinedHuman(*r);
    const int me = joinedHuman(*r);
    sim::Slot& s = r->slots[me];
    r->tick = 0x11223344u;
    s.lastSeq = 77;
    s.state.pos = sim::V3{1.5f, -2.0f, 3.25f};
    s.state.jumpGrace = 0.125f;
    s.state.fireCooldown = 9;
    s.state.trigger = 1;
    s.respawnTimer = 300;
    r->winner = 4;
    // The value 0x0102 lands as 2 and then 1 in bytes 70 and 71, so the countdown is two bytes in
    // little-endian order.
    r->countdown = 0x0102;
    r->sendSnapshots();
    const Bytes m = drain(*r, me).at(0);
    EXPECT_EQ(m[0], sim::Msg::Snapshot);
    EXPECT_EQ(u32At(m, 1), 0x11223344u);
    EXPECT_EQ(u32At(m, 5), 77u);
    EXPECT_EQ(m[9], me);
    EXPECT_EQ(f32At(m, 10), 1.5f);
    EXPECT_EQ(f32At(m, 14), -2.0f);
    EXPECT_EQ(f32At(m, 18), 3.25f);
    EXPECT_EQ(f32At(m, 54), 0.125f);
    EXPECT_EQ(m[58], 9);
    EXPECT_EQ(m[66], 1);
    EXPECT_EQ(m[67], 255);  // a respawn timer of 300
    EXPECT_EQ(m[68], r->mapId);
    EXPECT_EQ(m[69], 4);
    EXPECT_EQ(m[70], 2);
    EXPECT_EQ(m[71], 1);
}

TEST(Snapshot, OtherPlayerRecord) {
    auto r = makeRoom();
    const int me = joinedHuman(*r);
    const int other = r->join();  // listed although it never said Hello
    sim::PlayerState& p = r->slots[other].state;
    p.flags = 0x03;
    p.pos = sim::V3{0.125f, 400.0f, -0.125f};
    p.vel = sim::V3{1.0f, kNaN, -400.0f};
    p.yaw = -1.0f;
    p.pitch = 1.5f;
    p.crouch = 0.95f;
    p.health = 80;
    p.ammo = 3;
    p.reloadTicks = 12;
    p.shotsFired = 201;
    p.gun = 4;
    r->sendSnapshots();
    const Bytes m = drain(*r, me).at(0);
    // Byte 72 is the others count, right after the header. Only `other` is listed because the
    // receiver is left out of its own list.
    ASSERT_EQ(m[72], 1);
    const Bytes rec(m.begin() + 73, m.begin() + 73 + sim::kSnapshotPlayerBytes);
    // Position and velocity go through centi16, so 0.125, 400 and -0.125 become 13, 32767 and -13,
    // 1 becomes 100, and NaN and -400 both become -32768. Yaw -1 becomes 55106, pitch 1.5 becomes
    // 15000, and ammo 3 with 12 reload ticks becomes 0x83, all written little-endian.
    const Bytes want{static_cast<uint8_t>(other), 0x03, 13, 0, 0xFF, 0x7F, 0xF3, 0xFF,  // pos
                     100, 0, 0x00, 0x80, 0x00, 0x80,                                    // vel
                     0x42, 0xD7,                                                        // yaw 55106
                     0x98, 0x3A,                                                        // pitch 15000
                     95, 80, 0x83, 201, 4};
    EXPECT_EQ(rec, want);
}

TEST(Snapshot, EventRecords) {
    auto r = makeRoom();
    const int me = joinedHuman(*r);
    // Zeroing the respawn count keeps that list empty, which the offset walk below expects.
    r->respawnedCount = 0;
    sim::ShotEvent& shot = r->shotEvents[0];
    shot = sim::ShotEvent{};
    shot.shooter = 2;
    shot.seq = 0x01020304u;
    shot.from = sim::V3{1.0f, 2.0f, 3.0f};
    shot.normal = sim::V3{0.0f, 1.0f, -0.5f};
    shot.hit = 255;
    shot.tick = 99;
    shot.judgedCrouch = 1.6f;
    shot.kind = sim::ShotKind::RoundLanded;
    r->shotCount = 1;
    sim::KillEvent& kill = r->killEvents[0];
    kill = sim::KillEvent{255, 3, 0, sim::V3{0.0f, -1.0f, 0.0f}, sim::KillCause::Fall, 0, 0x0A, 17};
    r->killCount = 1;
    sim::GunHitEvent& gh = r->gunHitEvents[0];
    gh = sim::GunHitEvent{1, 2, 2, 100, sim::V3{0.5f, 1.0f, -2.0f}, sim::V3{1.0f, 0.0f, 0.0f}};
    r->gunHitCount = 1;
    sim::Item& it = r->items[3];
    it = sim::Item{};
    it.id = 0x0203;
    it.gun = 5;
    it.ammo = 4;
    it.thrower = 1;
    it.flags = sim::ItemFlag::Flying;
    it.bounces = 2;
    it.pos = sim::V3{1.0f, 0.0f, -1.0f};
    it.age = 300;
    r->sendSnapshots();
    const Bytes m = drain(*r, me).at(0);
    const Lists l = readLists(m);
    EXPECT_EQ(l.size, static_cast<int>(m.size()));
    // The +1 steps over the zero count of other players, since only the receiver has joined.
    int pos = sim::kSnapshotHeaderBytes + 1;  // no other players
    ASSERT_EQ(m[static_cast<size_t>(pos)], 1);
    const Bytes s(m.begin() + pos + 1, m.begin() + pos + 1 + sim::kSnapshotShotBytes);
    EXPECT_EQ(s[0], 2);
    EXPECT_EQ(u32At(s, 1), 0x01020304u);
    EXPECT_EQ(f32At(s, 5), 1.0f);
    EXPECT_EQ(f32At(s, 13), 3.0f);
    EXPECT_EQ(s[29], 0);
    EXPECT_EQ(s[30], 127);
    // The normal goes out as three dir8 bytes, so 0, 1 and -0.5 become 0, 127 and -64.
    EXPECT_EQ(s[31], 0xC0);  // -64
    EXPECT_EQ(s[32], 255);
    EXPECT_EQ(u32At(s, 35), 99u);
    EXPECT_EQ(f32At(s, 57), 1.6f);
    EXPECT_EQ(s[61], sim::ShotKind::RoundLanded);
    pos += 1 + sim::kSnapshotShotBytes;
    ASSERT_EQ(m[static_cast<size_t>(pos)], 1);
    // The kill direction (0, -1, 0) also travels as dir8 bytes, giving 0, 0x81, 0.
    EXPECT_EQ(Bytes(m.begin() + pos + 1, m.begin() + pos + 11), (Bytes{255, 3, 0, 0, 0x81, 0, 2, 0, 0x0A, 17}));
    pos += 1 + sim::kSnapshotKillBytes;
    EXPECT_EQ(m[static_cast<size_t>(pos)], 0);  // respawns
    pos += 1;
    // The pad records are skipped by their own count, which depends on the built map.
    pos += 1 + m[static_cast<size_t>(pos)] * sim::kSnapshotPadBytes;
    ASSERT_EQ(m[static_cast<size_t>(pos)], 1);
    // The item position is centi16, so 1, 0 and -1 appear as 100,0 then 0,0 then 0x9C,0xFF, and
    // age 300 appears as 0x2C,0x01.
    EXPECT_EQ(Bytes(m.begin() + pos + 1, m.begin() + pos + 22),
              (Bytes{0x03, 0x02, 5, 1, 1, 2, 100, 0, 0, 0, 0x9C, 0xFF, 0, 0, 0, 0, 0, 0, 0x2C, 0x01, 4}));
    pos += 1 + sim::kSnapshotItemBytes;
    ASSERT_EQ(m[static_cast<size_t>(pos)], 1);
    // The gun-hit position 0.5, 1, -2 becomes centi16 50, 100 and -200 (0x38,0xFF), and the
    // direction (1, 0, 0) becomes dir8 127, 0, 0.
    EXPECT_EQ(Bytes(m.begin() + pos + 1, m.begin() + pos + 14),
              (Bytes{1, 2, 2, 100, 50, 0, 100, 0, 0x38, 0xFF, 127, 0, 0}));
}

TEST(Snapshot, PadsCarryWaitAndWeapon) {
    auto r = makeRoom();
    const int me = joinedHuman(*r);
    ASSERT_GE(r->map.gunPadCount, 2);
    r->padTimers[0] = 480;
    r->padTimers[1] = 0;
    r->sendSnapshots();
    const Bytes m = drain(*r, me).at(0);
    // Skips the header and then the empty others, shots and kills lists, which are one count byte
    // each.
    int pos = sim::kSnapshotHeaderBytes + 1 + 1 + 1;
    // The respawn list is skipped by its count rather than taken as empty.
    pos += 1 + m[static_cast<size_t>(pos)];  // respawns
    ASSERT_EQ(m[static_cast<size_t>(pos)], r->map.gunPadCount);
    // padWait(480) gives 120. Each pad record is the wait byte followed by the weapon.
    EXPECT_EQ(m[static_cast<size_t>(pos + 1)], 120);
    EXPECT_EQ(m[static_cast<size_t>(pos + 2)], r->map.gunPads[0].weapon);
    EXPECT_EQ(m[static_cast<size_t>(pos + 3)], 0);
    EXPECT_EQ(m[static_cast<size_t>(pos + 4)], r->map.gunPads[1].weapon);
}

TEST(Snapshot, OnlyJoinedHumansReceiveAndOthersCountEveryUsedSlot) {
    auto r = makeRoom();
    const int me = joinedHuman(*r);
    r->sendSnapshots();
    EXPECT_EQ(readLists(drain(*r, me).at(0)).others, 0);

    // join() on its own takes a slot without making a joined human, so this slot is counted but
    // sent nothing.
    const int idle = r->join();
    const int bot = r->addBot();
    const int dead = joinedHuman(*r);
    // Clearing the flags drops Alive, yet the slot stays a joined human and still receives
    // snapshots.
    r->slots[dead].state.flags = 0;
    r->sendSnapshots();
    EXPECT_EQ(readLists(drain(*r, me).at(0)).others, 3);
    EXPECT_EQ(readLists(drain(*r, dead).at(0)).others, 3);
    EXPECT_EQ(r->slots[idle].outboxUsed, 0);
    EXPECT_EQ(r->slots[bot].outboxUsed, 0);
}

TEST(Snapshot, EventsOfAnOddTickTravelOnceInTheNextSnapshot) {
    auto r = makeRoom();
    const int me = joinedHuman(*r);
    while ((r->tick & 1u) == 0) r->tick1();
    drain(*r, me);
    r->shotEvents[0] = sim::ShotEvent{};
    r->shotCount = 1;  // as if fired during this odd tick
    r->tick1();        // even: the snapshot carries it
    std::vector<Bytes> msgs = drain(*r, me);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(readLists(msgs[0]).shots, 1);
    // An odd tick sends no snapshot.
    r->tick1();
    EXPECT_TRUE(drain(*r, me).empty());
    r->tick1();
    msgs = drain(*r, me);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(readLists(msgs[0]).shots, 0);
}

TEST(Snapshot, ADroppedSnapshotStillEmptiesTheEvents) {
    auto r = makeRoom();
    const int a = joinedHuman(*r);
    const int b = joinedHuman(*r);
    // An outbox this full leaves no room for a's snapshot, so nothing is appended to it.
    r->slots[a].outboxUsed = 16300;
    r->killCount = 1;
    r->sendSnapshots();
    EXPECT_EQ(r->slots[a].outboxUsed, 16300);
    // The other receiver still gets the kill, and the count resets even though one send failed.
    EXPECT_EQ(readLists(drain(*r, b).at(0)).kills, 1);
    EXPECT_EQ(r->killCount, 0);
}

TEST(Snapshot, AllocatesNothing) {
    auto r = makeRoom();
    fillRoom(*r);
    // testalloc counts calls to operator new; both send paths must leave that count unchanged.
    const int64_t before = testalloc::newCalls();
    r->sendSnapshots();
    r->rosterDirty = true;
    r->sendRoster();
    EXPECT_EQ(testalloc::newCalls(), before);
}

// ---- Roster ----

TEST(Roster, ListsEveryUsedSlotToEveryJoinedHuman) {
    auto r = makeRoom();
    const int a = r->join();
    // An empty name in Hello is listed as Stranger, and 4 and 2 reappear as the entry's second and
    // third bytes.
    simtest::send(*r, a, simtest::hello("", true, 4, 2));
    const int b = joinedHuman(*r, "Bo");
    const int bot = r->addBot();
    r->slots[b].kills = 0x0102;
    r->slots[b].deaths = 3;
    drain(*r, a);
    drain(*r, b);
    r->sendRoster();
    EXPECT_FALSE(r->rosterDirty);
    EXPECT_EQ(r->slots[bot].outboxUsed, 0);
    const auto ma = drain(*r, a);
    const auto mb = drain(*r, b);
    ASSERT_EQ(ma.size(), 1u);
    EXPECT_EQ(ma, mb);
    const Bytes& m = ma[0];
    const std::string botName = r->slots[bot].name;
    // After the leading two bytes, 3 is the entry count. Each entry is slot, color, hat, a bot
    // flag, kills and deaths as two little-endian bytes each, a name length and then the name.
    Bytes want{12, 3};
    const Bytes entryA{static_cast<uint8_t>(a), 4, 2, 0, 0, 0, 0, 0, 8, 'S', 't', 'r', 'a', 'n', 'g', 'e', 'r'};
    const Bytes entryB{static_cast<uint8_t>(b), r->slots[b].color, 0, 0, 2, 1, 3, 0, 2, 'B', 'o'};
    Bytes entryBot{static_cast<uint8_t>(bot), r->slots[bot].color, r->slots[bot].hat, 1, 0, 0, 0, 0,
                   static_cast<uint8_t>(botName.size())};
    entryBot.insert(entryBot.end(), botName.begin(), botName.end());
    for (const Bytes* e : std::initializer_list<const Bytes*>{&entryA, &entryB, &entryBot}) want.insert(want.end(), e->begin(), e->end());
    EXPECT_EQ(m, want);
}

TEST(Roster, LongestIs290Bytes) {
    auto r = makeRoom();
    for (int i = 0; i < sim::kSlots; ++i) joinedHuman(*r, "ABCDEFGHIJKLMNOPQ");
    r->sendRoster();
    const auto msgs = drain(*r, 0);
    ASSERT_EQ(msgs.size(), 1u);
    // With that layout a 17-letter name would give 2 + 12 × 26 = 314 bytes, so 290 = 2 + 12 × 24
    // means each name is cut to 15 bytes.
    EXPECT_EQ(msgs[0].size(), 290u);
}

TEST(Roster, SentAtTheEndOfATickThatChangedIt) {
    auto r = makeRoom();
    const int a = joinedHuman(*r);
    r->tick1();
    drain(*r, a);
    r->tick1();
    for (const Bytes& m : drain(*r, a)) EXPECT_NE(m[0], sim::Msg::Roster);
    // This message from a changes the roster, so a Roster must follow at the end of the next tick.
    simtest::send(*r, a, Bytes{4, 9, 9});
    r->tick1();
    bool roster = false;
    for (const Bytes& m : drain(*r, a)) roster = roster || m[0] == sim::Msg::Roster;
    EXPECT_TRUE(roster);
}

}  // namespace
