// Snapshot intake: decoding, the buffers and their bounds, events shown at once or held
// back, verdicts paired with predicted pellets, and reconciliation with its counting.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "client_fixture.h"
#include "sim/room.h"
#include "sim/snapshot.h"

namespace {

using nettest::ClientFixture;
using nettest::WireSnapshot;

// A joined client on slot 0 whose snapshot ticks go on from the join's tick 2.
struct Joined : ClientFixture {
    uint32_t tick = 2;
    Joined() { join(0); }
    // Each call moves the tick on by 2 and copies the client's current own state and acked
    // sequence, so the snapshot confirms the client's prediction unless a test then changes own or
    // ack.
    WireSnapshot next() {
        WireSnapshot s;
        tick += 2;
        s.tick = tick;
        s.own = c->own;
        s.ack = c->ackedSeq;
        return s;
    }
    void receive(const WireSnapshot& s) {
        // Delivers the encoded snapshot, then runs a frame one millisecond past the fixture clock
        // so that the client reads it.
        deliver(s.build());
        frame(clock + 0.001);
    }
};

// Hit and judged default to 255, which the client reads as nobody: the judged cases below map 255
// to -1.
sim::ShotEvent shot(uint8_t shooter, uint32_t seq, uint8_t hit = 255, uint8_t judged = 255) {
    sim::ShotEvent e{};
    e.shooter = shooter;
    e.seq = seq;
    e.hit = hit;
    e.judged = judged;
    e.tick = 500;
    // The view holds a tick times 256. Here 490 × 256 is ten ticks before the event's tick of 500,
    // which the verdict test reads back as behindMs = 10 × 1000 / 60 ≈ 166.7 ms.
    e.view = 490 * 256;
    e.from = {1.0f, 2.0f, 3.0f};
    e.end = {4.0f, 5.0f, 6.0f};
    return e;
}

// A predicted value of -1 means no slot was predicted as hit.
net::OwnShot ownShot(uint32_t seq, int predicted = -1) {
    net::OwnShot s{};
    s.seq = seq;
    s.view = 490 * 256;
    s.predicted = predicted;
    // Slot j's seen feet sit at x = j with crouch 1.6 and alive. A verdict that judges slot 4
    // against rewound feet {4, 0, 0.03} therefore differs by 0.03 units, which the verdict test
    // expects as an error of 3 cm.
    for (int j = 0; j < 12; ++j) s.seen[j] = {{static_cast<float>(j), 0.0f, 0.0f}, 1.6f, 1};
    return s;
}

TEST(ClientSnapshot, FirstSnapshotTakesTheRoomsState) {
    ClientFixture f;
    // There is no join here, only Welcome and then the snapshot, so the first snapshot alone must
    // set the own state, the timers and the clock.
    f.deliver(nettest::welcome(0));
    WireSnapshot s;
    s.tick = 40;
    s.own = f.spawned();
    // Moving x away from the spawn shows that the own state comes from the snapshot and not from
    // the spawn.
    s.own.pos.x += 0.5f;
    s.respawnTimer = 7;
    s.winner = 3;
    s.countdown = 300;
    f.deliver(s.build());
    f.frame(0.9);
    EXPECT_TRUE(f.c->haveOwn);
    EXPECT_TRUE(nettest::sameState(f.c->own, s.own));
    // On the first snapshot, ownPrev takes the same state as own, so there is nothing to
    // interpolate between yet.
    EXPECT_TRUE(nettest::sameState(f.c->ownPrev, s.own));
    // No input has been sent, so the sequence stays 0 and no acknowledgement is counted.
    EXPECT_EQ(f.c->seq, 0u);
    EXPECT_EQ(f.c->stats.acks, 0);
    EXPECT_EQ(f.c->respawnTimer, 7);
    EXPECT_EQ(f.c->winner, 3);
    EXPECT_EQ(f.c->countdown, 300);
    // The first snapshot sets the server clock straight to its tick, with no smoothing.
    EXPECT_EQ(f.c->serverTick, 40.0);
    EXPECT_EQ(f.c->snapCount, 1);
}

TEST(ClientSnapshot, PlayerRecordsDecode) {
    Joined f;
    WireSnapshot s = f.next();
    nettest::WirePlayer p;
    p.slot = 3;
    p.flags = sim::PlayerFlag::Alive | sim::PlayerFlag::OnGround;
    // Positions and velocities are centimetres on the wire. 123 decodes as 1.23 units, and -32768,
    // the lowest 16-bit value, decodes as -327.68.
    p.pos[0] = 123;
    p.pos[1] = -5;
    p.pos[2] = -32768;
    p.vel[0] = 250;
    // A yaw of 16384 is a quarter of the 65536 steps in a turn, about 1.5708 rad, since
    // 9.58738e-05 × 65536 ≈ 2π. The pitch is in ten-thousandths, so -5000 gives -0.5, and crouch
    // is in hundredths, so 95 gives 0.95.
    p.yaw = 16384;
    p.pitch = -5000;
    p.crouch = 95;
    p.health = 45;
    // 0x83 is 128 + 3. The client reads the low bits as ammo 3 and the high bit as reloading.
    p.ammo = 0x83;
    p.shotsFired = 200;
    p.gun = 6;
    // The copy with slot 12 comes first in the list. Only slot 3 ends up present, so a record with
    // a slot past 11 is dropped and cannot overwrite another slot.
    nettest::WirePlayer bad = p;
    bad.slot = 12;
    s.players = {bad, p};
    f.receive(s);
    const net::Client::Snap& got = f.c->snaps.back();
    EXPECT_EQ(got.tick, f.tick);
    for (int j = 0; j < 12; ++j) EXPECT_EQ(got.present[j], j == 3 ? 1 : 0);
    const sim::RemoteState& r = got.players[3];
    EXPECT_EQ(r.flags, p.flags);
    EXPECT_EQ(r.pos.x, 1.23f);
    EXPECT_EQ(r.pos.y, -5.0f * 0.01f);
    EXPECT_EQ(r.pos.z, -32768.0f * 0.01f);
    EXPECT_EQ(r.vel.x, 2.5f);
    EXPECT_EQ(r.yaw, 16384.0f * 9.58738e-05f);
    EXPECT_EQ(r.pitch, -0.5f);
    EXPECT_EQ(r.crouch, 0.95f);
    EXPECT_EQ(r.health, 45);
    EXPECT_EQ(r.ammo, 3);
    EXPECT_EQ(r.reloading, 1);
    EXPECT_EQ(r.shotsFired, 200);
    EXPECT_EQ(r.gun, 6);
}

TEST(ClientSnapshot, VerdictsPairWithTheOldestMatchingPellet) {
    Joined f;
    // Four logged shots with sequences 9 to 12. Only 10 has a prediction, of slot 4.
    for (uint32_t q : {9u, 10u, 11u, 12u}) f.c->shotLog.push_back(ownShot(q, q == 10 ? 4 : -1));
    WireSnapshot s = f.next();
    sim::ShotEvent v10 = shot(0, 10, 4, 4);
    v10.part = 2;
    v10.judgedFeet = {4.0f, 0.0f, 0.03f};
    v10.judgedCrouch = 0.95f;
    // Verdicts come only for 10 and 12. Pairing 12 also drops the older unpaired entries 9 and 11,
    // which leaves the log empty.
    s.shots = {v10, shot(0, 12)};
    f.receive(s);
    EXPECT_EQ(f.c->verdicts.size(), 2u);
    ASSERT_EQ(f.c->records.size(), 2u);
    EXPECT_TRUE(f.c->shotLog.empty());  // 11 never gets a record

    // Records are kept newest first, so the verdict for 10 sits behind the one for 12.
    const net::ShotRecord& older = f.c->records[1];
    EXPECT_EQ(older.seq, 10u);
    EXPECT_EQ(older.predicted, 4);
    EXPECT_EQ(older.hit, 4);
    EXPECT_EQ(older.part, 2);
    EXPECT_EQ(older.judged, 4);
    EXPECT_FLOAT_EQ(older.behindMs, 10.0f * 1000.0f / 60.0f);
    // The shot's view of 490 × 256 is ten whole ticks before its tick of 500, with no fraction,
    // and clamped stays 0.
    EXPECT_EQ(older.clamped, 0);
    EXPECT_NEAR(older.errorCm, 3.0f, 1e-4f);
    EXPECT_EQ(older.seen.feet.x, 4.0f);
    EXPECT_EQ(older.rewound.feet.z, 0.03f);
    EXPECT_EQ(older.rewound.crouch, 0.95f);
    EXPECT_EQ(older.rewound.alive, 1);
    EXPECT_EQ(older.from.y, 2.0f);
    EXPECT_EQ(older.end.z, 6.0f);
    EXPECT_EQ(older.time, f.clock);

    const net::ShotRecord& newer = f.c->records[0];
    EXPECT_EQ(newer.seq, 12u);
    // The 255 defaults come back as -1. With no judged slot the error is -1 and the seen entry
    // stays zeroed.
    EXPECT_EQ(newer.hit, -1);
    EXPECT_EQ(newer.judged, -1);
    EXPECT_EQ(newer.errorCm, -1.0f);
    EXPECT_EQ(newer.seen.crouch, 0.0f);
}

TEST(ClientSnapshot, JudgedSlotsOutsideTheTableMeanNobody) {
    const struct {
        uint8_t judged;
        // Judged slots 0 to 11 are kept as they are. Anything from 12 up, 255 included, becomes
        // -1, and then the error is negative.
        int record;
    } cases[] = {{0, 0}, {11, 11}, {12, -1}, {200, -1}, {254, -1}, {255, -1}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(static_cast<int>(tc.judged));
        Joined f;
        f.c->shotLog.push_back(ownShot(5));
        WireSnapshot s = f.next();
        s.shots = {shot(0, 5, 255, tc.judged)};
        f.receive(s);
        ASSERT_EQ(f.c->records.size(), 1u);
        EXPECT_EQ(f.c->records[0].judged, tc.record);
        EXPECT_EQ(f.c->records[0].errorCm < 0.0f, tc.record < 0);
    }
}

TEST(ClientSnapshot, ShotgunVerdictsPairInOrderAndRecordsKeepTwelve) {
    Joined f;
    // A shotgun shot logs eight pellets under one sequence. Predictions are 0–7 for sequence 30
    // and 10–17 for sequence 31.
    for (int i = 0; i < 8; ++i) f.c->shotLog.push_back(ownShot(30, i));
    for (int i = 0; i < 8; ++i) f.c->shotLog.push_back(ownShot(31, 10 + i));
    WireSnapshot s = f.next();
    for (int i = 0; i < 8; ++i) s.shots.push_back(shot(0, 30));
    for (int i = 0; i < 8; ++i) s.shots.push_back(shot(0, 31));
    f.receive(s);
    // Sixteen verdicts pair pellet by pellet in log order, but only the newest twelve records are
    // kept. The four oldest, predicted 0–3, are dropped, so the oldest kept is predicted 4 and the
    // newest is 17.
    ASSERT_EQ(f.c->records.size(), 12u);
    EXPECT_EQ(f.c->records[0].predicted, 17);  // newest first
    EXPECT_EQ(f.c->records[11].predicted, 4);
    EXPECT_TRUE(f.c->shotLog.empty());
}

TEST(ClientSnapshot, SniperLaunchIsNoVerdictButItsLandingIs) {
    Joined f;
    f.c->shotLog.push_back(ownShot(40, 2));
    WireSnapshot s = f.next();
    sim::ShotEvent launched = shot(0, 40);
    // A launched round is no verdict. It leaves the log entry in place, adds no record and still
    // goes to the replay events.
    launched.kind = sim::ShotKind::RoundLaunched;
    launched.tick = 90;
    s.shots = {launched};
    f.receive(s);
    EXPECT_TRUE(f.c->verdicts.empty());
    EXPECT_TRUE(f.c->records.empty());
    ASSERT_FALSE(f.c->replayEvents.empty());
    EXPECT_EQ(f.c->replayEvents.back().tick, 90u);  // a shot ages by its own tick

    s = f.next();
    // The landing carries the verdict and pairs with the pellet still logged under sequence 40.
    sim::ShotEvent landed = shot(0, 40, 2, 2);
    landed.kind = sim::ShotKind::RoundLanded;
    s.shots = {landed};
    f.receive(s);
    EXPECT_EQ(f.c->verdicts.size(), 1u);
    ASSERT_EQ(f.c->records.size(), 1u);
    EXPECT_EQ(f.c->records[0].predicted, 2);

    s = f.next();
    // With nothing logged for 41, the client adds no verdict and no record, so both counts stay at
    // 1.
    s.shots = {shot(0, 41)};  // nothing predicted for it
    f.receive(s);
    EXPECT_EQ(f.c->verdicts.size(), 1u);
    EXPECT_EQ(f.c->records.size(), 1u);
}

TEST(ClientSnapshot, EventsAtOnceOrHeldBack) {
    Joined f;
    WireSnapshot s = f.next();
    // The shot from slot 3 hits slot 0, which is the client's own slot. The one from slot 4 hits
    // slot 5.
    s.shots = {shot(3, 1, 0), shot(4, 1, 5)};
    sim::KillEvent mine{};
    mine.killer = 0;
    mine.victim = 6;
    sim::KillEvent me{};
    me.killer = 3;
    me.victim = 0;
    s.kills = {mine, me};
    // Respawns of slots 0 and 7. Only the own one should be shown at once.
    s.respawns = {0, 7};
    sim::GunHitEvent thrownByMe{};
    thrownByMe.thrower = 0;
    thrownByMe.victim = 9;
    sim::GunHitEvent others{};
    others.thrower = 8;
    others.victim = 9;
    s.gunHits = {thrownByMe, others};
    f.receive(s);

    // Events about the client itself are shown at once: the hit on it, the kill where it is the
    // victim (which also sets deathTick), its own respawn and the gun hit it threw. No shot is
    // shown straight away.
    ASSERT_EQ(f.c->hitsOnMe.size(), 1u);
    EXPECT_EQ(f.c->hitsOnMe[0].shooter, 3);
    ASSERT_EQ(f.c->kills.size(), 1u);
    EXPECT_EQ(f.c->kills[0].victim, 0);
    EXPECT_EQ(f.c->deathTick, f.tick);
    ASSERT_EQ(f.c->respawned.size(), 1u);
    EXPECT_EQ(f.c->respawned[0], 0);
    ASSERT_EQ(f.c->gunHits.size(), 1u);
    EXPECT_EQ(f.c->gunHits[0].thrower, 0);
    EXPECT_TRUE(f.c->shots.empty());

    // Five events are held back, each stamped with the snapshot's tick: both shots, including the
    // one that hit the client, the kill it made, the respawn of slot 7 and slot 8's gun hit. The
    // kind codes run 0 to 3 for shot, kill, respawn and gun hit.
    ASSERT_EQ(f.c->timed.size(), 5u);
    const int kinds[] = {0, 0, 1, 2, 3};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(f.c->timed[i].kind, kinds[i]);
        EXPECT_EQ(f.c->timed[i].tick, f.tick);
    }
    EXPECT_EQ(f.c->timed[3].slot, 7);
    // Only shots and kills go to the replay events, both of each, whether shown at once or held.
    EXPECT_EQ(f.c->replayEvents.size(), 4u);  // two shots, two kills
}

TEST(ClientSnapshot, PadsAndItems) {
    Joined f;
    ASSERT_GE(f.c->map.gunPadCount, 2);
    const int pads = f.c->map.gunPadCount;
    const uint8_t gun1Before = f.c->map.gunPads[1].weapon;
    WireSnapshot s = f.next();
    // Each pad pair is a wait and a gun. A wait of 0 sets the pad's bit in padsReady, and only
    // ready pads have their weapon written.
    s.pads.assign(18, {0, 0});
    s.pads[0] = {0, 5};
    s.pads[1] = {7, 9};  // gun 9 is not written
    s.pads[2] = {0, 2};
    // Pad entries past the first 16 are ignored, so the upper half of padsReady stays clear.
    s.pads[17] = {4, 4};  // beyond 16: ignored
    nettest::WireItem it;
    it.id = 300;
    it.pos[0] = 150;
    it.age = 12;
    it.ammo = 4;
    s.items = {it};
    f.receive(s);
    EXPECT_EQ(f.c->padWaits[1], 7);
    // Pads 0 and 2 are ready and pad 1 waits 7, giving bits 0 and 2, which is 0x5. The predicted
    // mask is reset to the received one.
    EXPECT_EQ(f.c->padsReady & 0x7u, 0x5u);
    EXPECT_EQ(f.c->padsReadyPredicted, f.c->padsReady);
    EXPECT_EQ(f.c->map.gunPads[0].weapon, 5);
    EXPECT_EQ(f.c->map.gunPads[1].weapon, gun1Before);
    // The map may have only two pads, so pad 2's weapon is checked only where it exists.
    if (pads > 2) {
        EXPECT_EQ(f.c->map.gunPads[2].weapon, 2);
    }
    EXPECT_EQ(f.c->padsReady >> 16, 0u);
    ASSERT_EQ(f.c->snaps.back().items.size(), 1u);
    EXPECT_EQ(f.c->snaps.back().items[0].id, 300);
    // An item position of 150 centimetres decodes as 1.5 units.
    EXPECT_EQ(f.c->snaps.back().items[0].pos.x, 1.5f);
    EXPECT_EQ(f.c->snaps.back().items[0].ammo, 4);
}

TEST(ClientSnapshot, MapSwitchRestartsTheBuffers) {
    Joined f;
    f.receive(f.next());
    net::Client::Timed later{};
    // A held event far in the future and a logged shot are both placed before the switch, to see
    // which buffers it clears.
    later.tick = 100000;
    f.c->timed.push_back(later);
    f.c->shotLog.push_back(ownShot(3));
    ASSERT_EQ(f.c->snaps.size(), 2u);
    WireSnapshot s = f.next();
    s.mapId = 12;
    // The player in slot 1 shows that the first snapshot of the new map is still stored after the
    // reset.
    s.players = {nettest::WirePlayer{}};
    s.players[0].slot = 1;
    f.receive(s);
    EXPECT_TRUE(f.c->mapChanged);
    EXPECT_EQ(f.c->mapId, 12);
    // Builds map 12 separately so that the client's rebuilt map can be compared by name and solid
    // count.
    sim::Map* citadel = new sim::Map{};
    sim::buildMap(*citadel, 12);
    EXPECT_STREQ(f.c->map.name, citadel->name);
    EXPECT_EQ(f.c->map.solidCount, citadel->solidCount);
    delete citadel;
    // The switch leaves only the switching snapshot in both snapshot buffers, but keeps the held
    // event and the shot log.
    ASSERT_EQ(f.c->snaps.size(), 1u);
    EXPECT_EQ(f.c->snaps[0].tick, f.tick);
    EXPECT_EQ(f.c->replaySnaps.size(), 1u);
    EXPECT_EQ(f.c->timed.size(), 1u);
    EXPECT_EQ(f.c->shotLog.size(), 1u);
}

// Building the new map is known long work, which the transport is told of from before the
// build until it is done, also through the network conditioner that the game puts between.
TEST(ClientSnapshot, AMapSwitchsBuildIsKnownLongWork) {
    net::Conditions lagged;
    lagged.lagMs = 100;
    // Runs once with no conditioner and once through one that adds 100 ms of lag.
    for (const net::Conditions* conditions : {static_cast<const net::Conditions*>(nullptr),
                                              static_cast<const net::Conditions*>(&lagged)}) {
        ClientFixture f(1, "tester", conditions);
        f.join(0);
        const std::string before = f.c->map.name;
        // Busy (with the work's name) or done, and the map built then.
        std::vector<std::pair<std::string, std::string>> told;
        // Records each busy call together with the map name at that moment. The name tells whether
        // the build had already happened.
        f.t->onBusy = [&](bool working, const std::string& work) {
            told.emplace_back(working ? work : "done", f.c->map.name);
        };
        WireSnapshot s;
        s.tick = 4;
        s.own = f.c->own;
        s.mapId = 12;
        f.deliver(s.build());
        // Frames step by 10 ms for up to about a second, which leaves time for the lagged delivery
        // to arrive and be built.
        for (double t = 0.51; t < 1.5 && !f.c->mapChanged; t += 0.01) f.frame(t);
        ASSERT_TRUE(f.c->mapChanged);
        ASSERT_NE(f.c->map.name, before);
        // Busy must be reported while the old map is still loaded, and done only once the new map
        // is in place, exactly once each.
        const std::vector<std::pair<std::string, std::string>> expected = {{"building the map", before},
                                                                           {"done", f.c->map.name}};
        EXPECT_EQ(told, expected) << (conditions ? "through the conditioner" : "straight");
    }
}

TEST(ClientSnapshot, CutShortMessages) {
    // Where the cut falls, and what must have happened by then.
    WireSnapshot full;
    full.tick = 40;
    full.mapId = 3;
    full.winner = 4;
    full.countdown = 0x1234;
    nettest::WirePlayer p;
    p.slot = 2;
    full.players = {p};
    full.shots = {shot(5, 1), shot(6, 2)};
    full.pads = {{0, 1}};
    const net::Bytes bytes = full.build();
    // The header runs up to listStart. With one player in the list, the shots start one byte plus
    // 23 later.
    const size_t listStart = 72;
    const size_t shotsStart = listStart + 1 + 23;
    const struct {
        const char* name;
        size_t size;
        bool mapSwitched, haveOwn;
        size_t timed;
        int winner, countdown;
    } cases[] = {
        {"inside the countdown", 71, false, false, 0, 4, 0x34},
        {"inside the players", listStart + 10, true, false, 0, 4, 0x1234},
        {"inside the second shot", shotsStart + 1 + 62 + 30, true, true, 1, 4, 0x1234},
        {"whole", bytes.size(), true, true, 2, 4, 0x1234},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        ClientFixture f;
        f.deliver(nettest::welcome(0));
        // Only the first tc.size bytes of the encoded message are delivered.
        f.deliver(net::Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(tc.size)));
        f.frame(1.0);
        EXPECT_EQ(f.c->mapId, tc.mapSwitched ? 3 : 0);
        EXPECT_EQ(f.c->haveOwn, tc.haveOwn);
        EXPECT_EQ(f.c->snaps.size(), tc.haveOwn ? 1u : 0u);
        EXPECT_EQ(f.c->timed.size() + f.c->shots.size(), tc.timed);  // held back, or already shown
        EXPECT_EQ(f.c->winner, tc.winner);
        EXPECT_EQ(f.c->countdown, tc.countdown);
        // The pads come last, so only the whole message sets pad 0's ready bit.
        EXPECT_EQ(f.c->padsReady, tc.size == bytes.size() ? 1u : 0u);
    }
}

TEST(ClientSnapshot, ClockAndJitter) {
    Joined f;  // tick 2 at 0.5 s
    EXPECT_EQ(f.c->serverTick, 2.0);
    // Forcing the clock to 10 makes the next sample pull it backwards, so the smoothing shows.
    f.c->serverTick = 10.0;
    WireSnapshot s = f.next();  // tick 4
    f.deliver(s.build());
    f.frame(0.6);  // 0.1 s = 6 ticks later, 2 room ticks: sample 4
    // The clock moves a tenth of the way to the sample: 10 + 0.1 × (4 − 10) = 9.4.
    EXPECT_DOUBLE_EQ(f.c->serverTick, 10.0 + 0.1 * (4.0 - 10.0));
    // 0.1 s at 60 Hz is 6 ticks of wall time, but the room moved only 2, so the sample is 4.
    // Starting from 0, jitter gains 0.03 × 4 = 0.12 ticks.
    EXPECT_FLOAT_EQ(f.c->jitter, 0.03f * 4.0f);
    EXPECT_EQ(f.c->lastSnapTick, 4u);
    EXPECT_EQ(f.c->lastSnapTime, 0.6);

    s = f.next();
    // Tick 100 is more than 30 ahead of a clock near 9.4, so the clock is set to it rather than
    // smoothed.
    s.tick = 100;  // more than 30 ahead: the clock jumps
    f.deliver(s.build());
    f.frame(0.6);
    EXPECT_EQ(f.c->serverTick, 100.0);
}

// The gaps between snapshots count from their arrivals: a snapshot that came on time is on
// time however late the frame that reads it, and the time since it counts from its arrival.
TEST(ClientSnapshot, GapsCountFromArrivalNotFromTheFrameThatReadsIt) {
    Joined f;  // tick 2 at 0.5 s
    // Two ticks after the join at 0.5 s is exactly the room's pace, so the gap adds no jitter.
    const double onTime = 0.5 + 2.0 / 60.0;
    f.deliverAt(f.next().build(), onTime);  // tick 4, two ticks later
    f.frame(0.9);                           // read by a frame 0.4 s late
    EXPECT_NEAR(f.c->jitter, 0.0f, 1e-6f);
    EXPECT_EQ(f.c->lastSnapTime, onTime);
    // The time since the last snapshot counts from its arrival: (0.9 − 0.5333) × 1000 ≈ 366.7 ms.
    EXPECT_NEAR(f.c->stats.sinceSnapMs, (0.9 - onTime) * 1000.0, 1e-3);

    // Two snapshots read by one frame still count the gap between their arrivals.
    f.deliverAt(f.next().build(), onTime + 2.0 / 60.0);
    // Tick 6 arrives on time. Tick 8 arrives 0.1 s, or 6 ticks, after it for 2 room ticks, so the
    // sample is 4 and jitter becomes 0.12.
    f.deliverAt(f.next().build(), onTime + 2.0 / 60.0 + 0.1);  // tick 8, 6 ticks later: sample 4
    f.frame(1.2);
    EXPECT_NEAR(f.c->jitter, 0.03f * 4.0f, 1e-5f);
    EXPECT_EQ(f.c->lastSnapTick, 8u);
}

// A gap of more than 0.3 s (the longest interpolation delay) is a stall, shown by the time
// since the last snapshot while it lasts; it adds nothing to the jitter (the practice room
// resumes after a long frame with no gap in its ticks). Up to 0.3 s a gap counts as jitter,
// and a tick that jumps ahead as at most a second's worth of ticks.
TEST(ClientSnapshot, StallsAreNoJitter) {
    struct Case {
        const char* what;
        double gap;         // seconds between the two arrivals
        uint32_t ticks;     // room ticks between the two snapshots
        float jitterTicks;  // the jitter after the second
    };
    const Case cases[] = {
        {"on time", 2.0 / 60.0, 2, 0.0f},
        {"a tenth of a second for two ticks", 0.1, 2, 0.03f * 4.0f},
        {"a quarter of a second for two ticks", 0.25, 2, 0.03f * 13.0f},
        {"0.35 s for two ticks: a stall", 0.35, 2, 0.0f},
        {"five seconds for two ticks: a stall", 5.0, 2, 0.0f},
        {"on time but the room's tick jumped", 2.0 / 60.0, 500, 0.03f * 60.0f},
    };
    for (const Case& c : cases) {
        Joined f;  // tick 2 at 0.5 s
        WireSnapshot s = f.next();
        s.tick = 2 + c.ticks;
        f.deliverAt(s.build(), 0.5 + c.gap);
        f.frame(0.5 + c.gap);
        EXPECT_NEAR(f.c->jitter, c.jitterTicks, 1e-4f) << c.what;
        EXPECT_EQ(f.c->lastSnapTick, 2 + c.ticks) << c.what;
    }
}

TEST(ClientSnapshot, BufferBoundsAndDuplicates) {
    Joined f;
    for (int i = 0; i < 60; ++i) f.receive(f.next());
    // Sixty snapshots arrive but only the newest 48 are kept.
    EXPECT_EQ(f.c->snaps.size(), 48u);
    EXPECT_EQ(f.c->snaps.back().tick, f.tick);

    WireSnapshot dup = f.next();
    // A snapshot whose tick is not newer is not stored, yet its events are still taken, so one
    // shot is held.
    dup.tick = f.tick - 2;  // not newer: events only
    dup.shots = {shot(3, 1)};
    f.receive(dup);
    EXPECT_EQ(f.c->snaps.size(), 48u);
    EXPECT_EQ(f.c->timed.size(), 1u);

    for (int i = 0; i < 260; ++i) f.receive(f.next());
    // Ticks step by 2: the newest T and every snapshot with tick + 480 >= T.
    EXPECT_EQ(f.c->replaySnaps.size(), 241u);
    EXPECT_EQ(f.c->replaySnaps.front().tick + 480, f.c->replaySnaps.back().tick);
    // The live buffer never lists the client's own slot, while the replay copy marks it present.
    EXPECT_EQ(f.c->replaySnaps.back().present[0], 1);  // the own player is added
    EXPECT_EQ(f.c->snaps.back().present[0], 0);
}

// What the client reads back, field by field, from a Snapshot the room wrote: the same
// offsets, widths and encodings on both sides.
float centiBack(float x) { return static_cast<float>(sim::centi16(x)) * 0.01f; }
// Does the same for the room's 8-bit direction encoding, scaled by 127.
float dirBack(float x) { return static_cast<float>(sim::dir8(x)) / 127.0f; }
void expectV3(sim::V3 got, sim::V3 want) {
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.z, want.z);
}

TEST(ClientSnapshot, ReadsBackEveryFieldTheRoomWrites) {
    auto room = std::make_unique<sim::Room>();
    room->init(5);
    const int me = room->join();
    const int other = room->join();  // listed although it never said Hello
    const net::Bytes hello{1, 116, 0, 3, 'K', 'i', 'd', 255, 0, 0};
    room->receive(me, hello.data(), static_cast<int>(hello.size()));
    ASSERT_EQ(me, 0);
    ASSERT_GE(room->map.gunPadCount, 2);

    // The room's fields are set by hand so that each has a value that can be told apart after
    // encoding.
    room->tick = 1000;
    sim::Slot& mine = room->slots[me];
    mine.lastSeq = 7;
    // A respawn timer of 300 is expected back as 255, the largest value a byte holds.
    mine.respawnTimer = 300;
    sim::PlayerState& o = mine.state;
    o.pos = {1.5f, -2.25f, 3.125f};
    o.vel = {-4.0f, 5.5f, 0.1f};
    o.yaw = 2.75f;
    o.pitch = -0.3f;
    o.crouch = 1.25f;
    o.slideTime = 0.2f;
    o.slideCooldown = 0.6f;
    o.jumpGrace = 0.05f;
    o.fireCooldown = 11;
    o.reloadTicks = 12;
    o.flags = 0x05;
    o.ammo = 13;
    o.health = 14;
    o.shotsFired = 15;
    o.heat = 16;
    o.gun = 6;
    o.trigger = 1;
    room->winner = 4;
    room->countdown = 0x0102;

    sim::PlayerState& p = room->slots[other].state;
    p.flags = 0x03;
    p.pos = {12.345f, -0.125f, 400.0f};
    p.vel = {-3.3f, 0.005f, std::numeric_limits<float>::quiet_NaN()};
    p.yaw = -1.0f;
    p.pitch = 1.2345f;
    p.crouch = 0.95f;
    p.health = 73;
    p.ammo = 5;
    p.reloadTicks = 9;
    p.shotsFired = 201;
    p.gun = 4;

    // The room's first shot hits slot 0, the client's own slot, so it is both held back and listed
    // among the hits on the client.
    sim::ShotEvent& shot = room->shotEvents[0];
    shot = sim::ShotEvent{2, 0x01020304u, {1.0f, 2.5f, -3.0f}, {40.0f, -0.5f, 6.25f}, {0.6f, -0.8f, 0.0f},
                          0, 2, 55, 999, 998u * 256u + 17u, 0, 1, {7.5f, 0.25f, -8.0f}, 0.95f,
                          sim::ShotKind::RoundLanded};
    room->shotCount = 1;
    room->killEvents[0] = sim::KillEvent{2, 3, 1, {0.0f, -1.0f, 0.5f}, sim::KillCause::Shot, 3, 0x0A, 17};
    room->killCount = 1;
    room->respawned[0] = 5;
    room->respawned[1] = static_cast<uint8_t>(me);
    room->respawnedCount = 2;
    // A pad timer of 480 comes back as a wait of 120. Pad 1, with timer 0, is the only ready pad
    // of the two.
    room->padTimers[0] = 480;
    room->padTimers[1] = 0;
    room->gunHitEvents[0] = sim::GunHitEvent{1, 3, 2, 100, {0.5f, 1.0f, -2.0f}, {0.6f, 0.0f, -0.8f}};
    room->gunHitCount = 1;
    sim::Item& it = room->items[3];
    it = sim::Item{0x0203, 5, 4, 1, sim::ItemFlag::Flying, 2, {1.234f, -0.5f, 7.0f}, {-10.0f, 3.14159f, 0.0f}, 300};
    room->sendSnapshots();

    // Handled directly (Welcome, then Snapshot), so no frame releases the held-back events.
    ClientFixture f;
    net::Client& c = *f.c;
    sim::Slot& out = room->slots[me];
    // The outbox holds messages one after another, each behind a two-byte little-endian length.
    // Each message is handed to handle at time 1.0.
    for (int off = 0; off + 1 < out.outboxUsed;) {
        const int len = out.outbox[off] | (out.outbox[off + 1] << 8);
        c.handle({net::Bytes(out.outbox + off + 2, out.outbox + off + 2 + len), 1.0}, 1.0);
        off += 2 + len;
    }
    out.outboxUsed = 0;
    ASSERT_EQ(c.myId, me);
    ASSERT_EQ(c.snaps.size(), 1u);

    // Header and own state.
    EXPECT_EQ(c.snaps[0].tick, 1000u);
    EXPECT_EQ(c.ackedSeq, 7u);
    EXPECT_TRUE(nettest::sameState(c.own, o));
    EXPECT_EQ(c.respawnTimer, 255);
    EXPECT_EQ(c.mapId, room->mapId);
    EXPECT_EQ(c.winner, 4);
    EXPECT_EQ(c.countdown, 0x0102);

    // The other player.
    for (int j = 0; j < net::kSlots; ++j) EXPECT_EQ(c.snaps[0].present[j], j == other ? 1 : 0);
    const sim::RemoteState& r = c.snaps[0].players[other];
    EXPECT_EQ(r.slot, other);
    EXPECT_EQ(r.flags, 0x03);
    expectV3(r.pos, {centiBack(p.pos.x), centiBack(p.pos.y), centiBack(p.pos.z)});
    expectV3(r.vel, {centiBack(p.vel.x), centiBack(p.vel.y), centiBack(p.vel.z)});
    EXPECT_EQ(r.yaw, static_cast<float>(sim::yaw16(p.yaw)) * 9.58738e-05f);
    EXPECT_EQ(r.pitch, static_cast<float>(sim::pitch16(p.pitch)) / 10000.0f);
    // 0.95 survives the hundredths encoding exactly, so the plain value is compared.
    EXPECT_EQ(r.crouch, 0.95f);
    EXPECT_EQ(r.health, 73);
    EXPECT_EQ(r.ammo, 5);
    EXPECT_EQ(r.reloading, 1);
    EXPECT_EQ(r.shotsFired, 201);
    EXPECT_EQ(r.gun, 4);
    // The replay copy adds the own player from the raw state.
    ASSERT_EQ(c.replaySnaps.size(), 1u);
    // The replay copy takes the own player from the unencoded state, so z equals 3.125 exactly,
    // and reloading follows from reloadTicks being 12.
    EXPECT_EQ(c.replaySnaps[0].players[me].pos.z, o.pos.z);
    EXPECT_EQ(c.replaySnaps[0].players[me].reloading, 1);

    // Events: held back, except the own respawn and the hit on us.
    ASSERT_EQ(c.timed.size(), 4u);
    const sim::ShotEvent& s = c.timed[0].shot;
    EXPECT_EQ(c.timed[0].kind, 0);
    EXPECT_EQ(s.shooter, 2);
    EXPECT_EQ(s.seq, 0x01020304u);
    expectV3(s.from, shot.from);
    expectV3(s.end, shot.end);
    expectV3(s.normal, {dirBack(0.6f), dirBack(-0.8f), 0.0f});
    EXPECT_EQ(s.hit, 0);
    EXPECT_EQ(s.part, 2);
    EXPECT_EQ(s.damage, 55);
    EXPECT_EQ(s.tick, 999u);
    EXPECT_EQ(s.view, 998u * 256u + 17u);
    EXPECT_EQ(s.judged, 0);
    EXPECT_EQ(s.late, 1);
    expectV3(s.judgedFeet, shot.judgedFeet);
    EXPECT_EQ(s.judgedCrouch, 0.95f);
    EXPECT_EQ(s.kind, sim::ShotKind::RoundLanded);
    ASSERT_EQ(c.hitsOnMe.size(), 1u);
    EXPECT_EQ(c.hitsOnMe[0].seq, 0x01020304u);

    const sim::KillEvent& k = c.timed[1].kill;
    EXPECT_EQ(c.timed[1].kind, 1);
    EXPECT_EQ(k.killer, 2);
    EXPECT_EQ(k.victim, 3);
    EXPECT_EQ(k.part, 1);
    // Components that the direction encoding holds exactly, 0 and -1, are compared plainly. Only
    // 0.5 goes through dirBack.
    expectV3(k.dir, {0.0f, -1.0f, dirBack(0.5f)});
    EXPECT_EQ(k.cause, sim::KillCause::Shot);
    EXPECT_EQ(k.gun, 3);
    EXPECT_EQ(k.flags, 0x0A);
    EXPECT_EQ(k.distance, 17);

    EXPECT_EQ(c.timed[2].kind, 2);
    EXPECT_EQ(c.timed[2].slot, 5);
    ASSERT_EQ(c.respawned.size(), 1u);
    EXPECT_EQ(c.respawned[0], me);

    const sim::GunHitEvent& g = c.timed[3].gunHit;
    EXPECT_EQ(c.timed[3].kind, 3);
    EXPECT_EQ(g.thrower, 1);
    EXPECT_EQ(g.victim, 3);
    EXPECT_EQ(g.part, 2);
    EXPECT_EQ(g.damage, 100);
    expectV3(g.pos, {0.5f, 1.0f, -2.0f});
    expectV3(g.dir, {dirBack(0.6f), 0.0f, dirBack(-0.8f)});

    // Pads and thrown guns.
    EXPECT_EQ(c.padWaits[0], 120);
    EXPECT_EQ(c.padWaits[1], 0);
    EXPECT_EQ(c.padsReady & 0x3u, 0x2u);
    for (int i = 0; i < room->map.gunPadCount; ++i) {
        EXPECT_EQ(c.map.gunPads[i].weapon, room->map.gunPads[i].weapon) << i;
    }
    ASSERT_EQ(c.snaps[0].items.size(), 1u);
    const sim::Item& got = c.snaps[0].items[0];
    EXPECT_EQ(got.id, 0x0203);
    EXPECT_EQ(got.gun, 5);
    EXPECT_EQ(got.ammo, 4);
    EXPECT_EQ(got.thrower, 1);
    EXPECT_EQ(got.flags, sim::ItemFlag::Flying);
    EXPECT_EQ(got.bounces, 2);
    // -0.5 and 7.0 are exact in centimetres, and so are -10 and 0 in the velocity, so only the
    // other components go through centiBack.
    expectV3(got.pos, {centiBack(1.234f), -0.5f, 7.0f});
    expectV3(got.vel, {-10.0f, centiBack(3.14159f), 0.0f});
    EXPECT_EQ(got.age, 300);
}

TEST(ClientSnapshot, NetworkFedQueuesAreBounded) {
    Joined f;
    WireSnapshot s = f.next();
    for (int i = 0; i < 255; ++i) {
        sim::ShotEvent e = shot(3, static_cast<uint32_t>(i));
        e.tick = 100000;  // never ages out: every later snapshot repeats this tick
        s.shots.push_back(e);
    }
    s.tick = 100000;  // never released: the render clock stays ticks behind it
    // The same snapshot is delivered 70 times, each carrying 255 shots. Its events are taken each
    // time, so both queues stop at their caps instead of growing.
    for (int i = 0; i < 70; ++i) f.receive(s);
    EXPECT_EQ(f.c->timed.size(), net::kMaxTimed);
    EXPECT_EQ(f.c->replayEvents.size(), net::kMaxReplayEvents);
}

// --- Reconciliation ---

struct Predicted : Joined {
    // Runs n ticks of running forward.
    explicit Predicted(int n) {
        // Each frame advances the clock by one 60 Hz tick and produces one input holding Forward,
        // so n frames leave seq at n.
        for (int i = 0; i < n; ++i) frame(clock + 1.0 / 60.0, 0.016666668f, sim::Button::Forward);
    }
    WireSnapshot acking(uint32_t ack, sim::V3 offset = {0.0f, 0.0f, 0.0f}) {
        WireSnapshot s = next();
        s.ack = ack;
        // The history is a ring of 256 entries indexed by seq % 256. The room's state is the
        // client's own prediction after that input, plus any offset.
        s.own = c->history[ack % 256].after;
        s.own.pos.x += offset.x;
        s.own.pos.y += offset.y;
        s.own.pos.z += offset.z;
        return s;
    }
};

TEST(ClientReconcile, AckOfEverythingTakesTheRoomsState) {
    Predicted f(5);
    ASSERT_EQ(f.c->seq, 5u);
    const sim::V3 predicted = f.c->own.pos;
    WireSnapshot s = f.acking(5, {0.5f, 0.0f, 0.0f});
    // The correction is zeroed first, so its value afterwards comes only from this reconciliation.
    f.c->correction = {0.0f, 0.0f, 0.0f};
    f.deliver(s.build());
    f.frame(f.clock, 0.0f);
    EXPECT_TRUE(nettest::sameState(f.c->own, s.own));
    EXPECT_EQ(f.c->ackedSeq, 5u);
    // The correction is the predicted position minus the room's, here -0.5 in x, so the drawn
    // position can move smoothly from where it was shown.
    EXPECT_FLOAT_EQ(f.c->correction.x, predicted.x - s.own.pos.x);
    EXPECT_EQ(f.c->stats.acks, 1);
    EXPECT_EQ(f.c->stats.corrections, 1);
    // Acknowledging input 5 of 5 leaves no input to replay.
    EXPECT_EQ(f.c->stats.unacked, 0);
}

TEST(ClientReconcile, ReplaysTheInputsTheRoomHasNotSeen) {
    Predicted f(8);
    const sim::PlayerState predicted = f.c->own;
    WireSnapshot s = f.acking(3, {0.0f, 0.0f, 0.25f});
    f.deliver(s.build());
    f.frame(f.clock, 0.0f);

    sim::PlayerState want = s.own;
    sim::PlayerState before = want;
    // Replays inputs 4 to 8 from the history onto the room's state. The state before the last step
    // is kept, since ownPrev should equal it.
    for (uint32_t q = 4; q <= 8; ++q) {
        before = want;
        sim::stepPlayer(want, f.c->history[q % 256].input, f.c->map);
    }
    EXPECT_TRUE(nettest::sameState(f.c->own, want));
    EXPECT_TRUE(nettest::sameState(f.c->ownPrev, before));
    EXPECT_TRUE(nettest::sameState(f.c->history[8].after, want));
    EXPECT_NEAR(f.c->correction.z, predicted.pos.z - want.pos.z, 1e-6f);
    // Five inputs, 4 to 8, lie past the acknowledged 3.
    EXPECT_EQ(f.c->stats.unacked, 5);
}

TEST(ClientReconcile, CorrectionCountingThresholds) {
    const struct {
        const char* name;
        float offset;  // room's x minus the predicted x, in units
        bool counted;
    } cases[] = {
        {"agreement", 0.0f, false},
        {"exactly 0.1 cm", 0.001f, false},
        {"0.11 cm", 0.0011f, true},
        {"a metre", 1.0f, true},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        Predicted f(4);
        // The predicted x is moved to 0 so the offset alone is the error.
        f.c->history[2].after.pos = {0.0f, 0.0f, 0.0f};
        WireSnapshot s = f.acking(2);
        s.own.pos = {tc.offset, 0.0f, 0.0f};
        f.receive(s);
        EXPECT_EQ(f.c->stats.acks, 1);
        EXPECT_EQ(f.c->stats.corrections, tc.counted ? 1 : 0);
        ASSERT_EQ(f.c->correctionLog.size(), 1u);
        // Every comparison is logged in centimetres, whether or not it passes the 0.1 cm counting
        // threshold.
        EXPECT_FLOAT_EQ(f.c->correctionLog[0].cm, tc.offset * 100.0f);
    }
}

TEST(ClientReconcile, LargeErrorsSnapSmallOnesAreSmoothed) {
    for (const float jump : {1.0f, 3.0f}) {
        Predicted f(4);
        WireSnapshot s = f.acking(4, {jump, 0.0f, 0.0f});
        f.c->correction = {0.0f, 0.0f, 0.0f};
        f.deliver(s.build());
        f.frame(f.clock, 0.0f);
        const sim::V3 c = f.c->correction;
        const float len = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
        // An error of 1 unit is smoothed, so the correction has length 1. An error of 3, at or
        // above 2.5, snaps, and the correction stays 0.
        EXPECT_FLOAT_EQ(len, jump < 2.5f ? jump : 0.0f) << jump;
        f.frame(f.clock + 0.1, 0.1f);
        // After 0.1 s the correction has decayed by exp(−1.4), a rate of 14 per second. It is
        // negative because the room lies +jump ahead of the prediction.
        EXPECT_NEAR(f.c->correction.x, jump < 2.5f ? -jump * std::exp(-1.4f) : 0.0f, 1e-5f);
    }
}

TEST(ClientReconcile, OlderAcknowledgementsAndLostHistoryAreNotCompared) {
    Predicted f(6);
    f.receive(f.acking(5));
    const sim::PlayerState own = f.c->own;
    // An acknowledgement older than the newest one already applied changes nothing: the state,
    // ackedSeq and the count all stay.
    f.receive(f.acking(4, {3.0f, 0.0f, 0.0f}));  // older than what we have
    EXPECT_TRUE(nettest::sameState(f.c->own, own));
    EXPECT_EQ(f.c->ackedSeq, 5u);
    EXPECT_EQ(f.c->stats.acks, 1);

    // With the ring slot now holding sequence 262, acknowledging 6 moves ackedSeq on but cannot be
    // compared, so acks stays at 1.
    f.c->history[6 % 256].input.seq = 6 + 256;  // overwritten by a newer input
    f.receive(f.acking(6));
    EXPECT_EQ(f.c->stats.acks, 1);
    EXPECT_EQ(f.c->ackedSeq, 6u);
}

TEST(ClientReconcile, AnAcknowledgementBeyondTheNewestSentInputIsIgnored) {
    // Enough inputs that the history holds 256 of them, all sent: the ticks run on frame time
    // while the clock stands, so the room never reads quiet.
    Predicted f(0);
    // The clock stands while ticks come from the frame time, giving 300 inputs that are all sent.
    for (int i = 0; i < 300; ++i) f.frame(f.clock, 0.016666668f, sim::Button::Forward);
    ASSERT_EQ(f.c->seq, 300u);
    ASSERT_EQ(f.c->sentSeq, 300u);
    const sim::PlayerState predicted = f.c->own;
    const uint32_t acked = f.c->ackedSeq;
    WireSnapshot s = f.next();
    // 310 is past the newest sent input, 300, so the state, ackedSeq and the counts must stay as
    // they were.
    s.ack = 310;
    s.own = f.spawned();
    f.receive(s);
    EXPECT_TRUE(nettest::sameState(f.c->own, predicted));
    EXPECT_EQ(f.c->ackedSeq, acked);
    EXPECT_EQ(f.c->stats.acks, 0);
    // Reconciliation carries on with the next sound acknowledgement.
    WireSnapshot later = f.next();
    later.ack = 299;
    // 299 is still in the ring, since 300 inputs over 256 slots keep 45 to 300.
    later.own = f.c->history[299 % 256].after;
    f.receive(later);
    EXPECT_EQ(f.c->ackedSeq, 299u);
    EXPECT_EQ(f.c->stats.acks, 1);
}

TEST(ClientReconcile, BeforeAnyAcknowledgementTheInputsAreKept) {
    Predicted f(6);
    const sim::PlayerState predicted = f.c->own;
    const sim::V3 spawn = f.spawned().pos;
    // The run must have moved away from the spawn, or taking the spawn state would be
    // indistinguishable from keeping the prediction.
    ASSERT_NE(predicted.pos.x - spawn.x + (predicted.pos.z - spawn.z), 0.0f);  // ran away from the spawn
    WireSnapshot s = f.next();
    // An acknowledgement of 0 means the room has applied none of the inputs. The client keeps its
    // prediction and all six inputs.
    s.ack = 0;
    s.own = f.spawned();  // the room has applied none of them yet
    f.receive(s);
    EXPECT_TRUE(nettest::sameState(f.c->own, predicted));
    EXPECT_EQ(f.c->stats.acks, 0);
    EXPECT_EQ(f.c->seq, 6u);
}

}  // namespace
