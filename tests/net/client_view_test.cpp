// The room as shown: bracketing a time between two snapshots, blending players and
// guns with the teleport rule and the short way round for yaw, pad timers and the
// hitbox a shot is predicted against.
#include <gtest/gtest.h>

#include "client_fixture.h"

namespace {

using nettest::ClientFixture;

// Builds an alive remote player at a slot with a crouch height of 1.6 and health 100; every field
// not set here stays zero, so velocity and pitch blend from zero unless a case sets them.
sim::RemoteState player(uint8_t slot, sim::V3 pos, float yaw = 0.0f, uint8_t flags = sim::PlayerFlag::Alive) {
    sim::RemoteState r{};
    r.slot = slot;
    r.flags = flags;
    r.pos = pos;
    r.yaw = yaw;
    r.crouch = 1.6f;
    r.health = 100;
    return r;
}

// Marks each given player's slot present and stores it at that slot; an empty list gives a
// snapshot at the tick with nobody present, and a repeated slot keeps the later player.
net::Client::Snap snapAt(uint32_t tick, std::initializer_list<sim::RemoteState> players) {
    net::Client::Snap s{};
    s.tick = tick;
    for (const sim::RemoteState& p : players) {
        s.present[p.slot] = 1;
        s.players[p.slot] = p;
    }
    return s;
}

// One blend case: x is the render tick asked of remoteAt, and found, pos, yaw and health are what
// it should give.
struct BlendCase {
    const char* name;
    sim::RemoteState before, after;  // slot 1 at ticks 100 and 102
    bool inBefore, inAfter;
    float x;
    bool found;
    sim::V3 pos;
    float yaw;
    uint8_t health;  // tells which snapshot the discrete fields came from
};

TEST(ClientView, RemoteAtTable) {
    sim::RemoteState b = player(1, {0.0f, 0.0f, 0.0f}, 0.1f);
    b.health = 10;
    b.vel = {0.0f, 0.0f, 0.0f};
    sim::RemoteState a = player(1, {1.0f, 0.0f, 2.0f}, 0.5f);
    a.health = 20;
    a.vel = {4.0f, 0.0f, 0.0f};
    sim::RemoteState far = a;
    far.pos = {40.0f, 0.0f, 0.0f};
    sim::RemoteState five = a;
    // (3, 0, 4) lies exactly 5 units from the origin, so the teleport rule's limit still counts as
    // a move.
    five.pos = {3.0f, 0.0f, 4.0f};  // exactly 5 units: still blended
    sim::RemoteState across = a;
    // From 0.1 to 6.2 the short way runs back through zero, a step of about -0.1832; at half that
    // gives 0.1 - 0.0916, about 0.0084.
    across.yaw = 6.2f;

    // The fraction is (x - 100) / 2: at 100.5 it is 0.25, so pos is (0.25, 0, 0.5) and yaw 0.1 +
    // 0.25 * 0.4 = 0.2. A player in only one snapshot is shown as that snapshot holds it, whatever
    // the fraction.
    const std::vector<BlendCase> cases = {
        {"before the oldest", b, a, true, true, 90.0f, true, {0.0f, 0.0f, 0.0f}, 0.1f, 10},
        {"on the older tick", b, a, true, true, 100.0f, true, {0.0f, 0.0f, 0.0f}, 0.1f, 10},
        {"a quarter", b, a, true, true, 100.5f, true, {0.25f, 0.0f, 0.5f}, 0.2f, 10},
        {"halfway takes the newer discrete fields", b, a, true, true, 101.0f, true, {0.5f, 0.0f, 1.0f}, 0.3f, 20},
        {"on the newer tick", b, a, true, true, 102.0f, true, {1.0f, 0.0f, 2.0f}, 0.5f, 20},
        {"after the newest", b, a, true, true, 150.0f, true, {1.0f, 0.0f, 2.0f}, 0.5f, 20},
        {"teleport below half", b, far, true, true, 100.5f, true, {0.0f, 0.0f, 0.0f}, 0.2f, 10},
        {"teleport from half", b, far, true, true, 101.0f, true, {40.0f, 0.0f, 0.0f}, 0.3f, 20},
        {"five units blend", b, five, true, true, 101.0f, true, {1.5f, 0.0f, 2.0f}, 0.3f, 20},
        {"yaw the short way across 2pi", b, across, true, true, 101.0f, true, {0.5f, 0.0f, 1.0f}, 0.0084072f, 20},
        {"only in the newer", b, a, false, true, 100.5f, true, {1.0f, 0.0f, 2.0f}, 0.5f, 20},
        {"only in the older", b, a, true, false, 101.5f, true, {0.0f, 0.0f, 0.0f}, 0.1f, 10},
        {"in neither", b, a, false, false, 101.0f, false, {}, 0.0f, 0},
    };
    for (const BlendCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        ClientFixture f;
        // Both ticks always have a snapshot, so only the player's presence differs between cases.
        std::deque<net::Client::Snap> buf;
        buf.push_back(snapAt(100, {}));
        buf.push_back(snapAt(102, {}));
        if (tc.inBefore) buf[0] = snapAt(100, {tc.before});
        if (tc.inAfter) buf[1] = snapAt(102, {tc.after});
        // Slot 9 and the sevens mark the output, so a miss can be seen to leave it untouched.
        sim::RemoteState out = player(9, {7.0f, 7.0f, 7.0f});
        ASSERT_EQ(f.c->remoteAt(buf, tc.x, 1, &out), tc.found);
        if (!tc.found) {
            EXPECT_EQ(out.slot, 9);  // untouched
            continue;
        }
        EXPECT_FLOAT_EQ(out.pos.x, tc.pos.x);
        EXPECT_FLOAT_EQ(out.pos.y, tc.pos.y);
        EXPECT_FLOAT_EQ(out.pos.z, tc.pos.z);
        EXPECT_NEAR(out.yaw, tc.yaw, 1e-6f);
        EXPECT_EQ(out.health, tc.health);
    }
}

// At 101.5 the fraction is 0.75: the 40-unit jump takes the newer position, while velocity 8 *
// 0.75 = 6 and pitch -1 + 2 * 0.75 = 0.5 are still blended.
TEST(ClientView, TeleportStillBlendsVelocityAndPitch) {
    ClientFixture f;
    sim::RemoteState b = player(1, {0.0f, 0.0f, 0.0f});
    sim::RemoteState a = player(1, {40.0f, 0.0f, 0.0f});
    b.pitch = -1.0f;
    a.pitch = 1.0f;
    a.vel = {8.0f, 0.0f, 0.0f};
    std::deque<net::Client::Snap> buf{snapAt(100, {b}), snapAt(102, {a})};
    sim::RemoteState out;
    ASSERT_TRUE(f.c->remoteAt(buf, 101.5f, 1, &out));
    EXPECT_EQ(out.pos.x, 40.0f);
    EXPECT_EQ(out.vel.x, 6.0f);
    EXPECT_EQ(out.pitch, 0.5f);
}

// Slot 11 is accepted and 12 and -1 are not; an empty buffer or an absent player finds nothing,
// and the hitbox of nobody sits at a feet height of -100 and is not alive.
TEST(ClientView, OutOfRangeIdsAndEmptyBuffers) {
    ClientFixture f;
    std::deque<net::Client::Snap> buf{snapAt(100, {player(0, {}), player(11, {})})};
    sim::RemoteState out;
    EXPECT_FALSE(f.c->remoteAt(buf, 100.0f, -1, &out));
    EXPECT_FALSE(f.c->remoteAt(buf, 100.0f, 12, &out));
    EXPECT_TRUE(f.c->remoteAt(buf, 100.0f, 11, &out));
    EXPECT_FALSE(f.c->remoteAt({}, 100.0f, 0, &out));
    EXPECT_TRUE(f.c->itemsAt({}, 100.0f).empty());
    EXPECT_FALSE(f.c->remote(0, &out));
    EXPECT_TRUE(f.c->items().empty());
    const sim::Hitbox h = f.c->seenHitbox(3);
    EXPECT_EQ(h.feet.y, -100.0f);
    EXPECT_EQ(h.alive, 0);
}

// Joined as slot 2, the live view hides slot 2; once replayClock is set, remote reads replaySnaps
// instead, which show slot 2 and lack slot 3.
TEST(ClientView, RemoteHidesOurselvesExceptInReplays) {
    ClientFixture f;
    f.join(2);
    f.c->snaps = {snapAt(100, {player(2, {1.0f, 0.0f, 0.0f}), player(3, {2.0f, 0.0f, 0.0f})})};
    f.c->replaySnaps = {snapAt(90, {player(2, {5.0f, 0.0f, 0.0f})})};
    f.c->renderTick = 100.0f;
    sim::RemoteState out;
    EXPECT_FALSE(f.c->remote(2, &out));
    ASSERT_TRUE(f.c->remote(3, &out));
    EXPECT_EQ(out.pos.x, 2.0f);
    f.c->replayClock = 95.0f;
    ASSERT_TRUE(f.c->remote(2, &out));
    EXPECT_EQ(out.pos.x, 5.0f);
    EXPECT_FALSE(f.c->remote(3, &out));
}

// Items are matched by id and listed in the older snapshot's order. At 100.5 the fraction is 0.25:
// pos 0 + 0.25 * 2 = 0.5 and vel 0 + 0.25 * 4 = 1. Flags and age come from the newer one from half
// on, the gun always from the older. An id only in the older (7) still shows; one only in the
// newer (8) waits until that snapshot becomes the older.
TEST(ClientView, ItemsBlendByIdAndShowOnlyWhatTheOlderHolds) {
    ClientFixture f;
    net::Client::Snap b = snapAt(100, {});
    net::Client::Snap a = snapAt(102, {});
    sim::Item moving{};
    moving.id = 5;
    moving.gun = 2;
    moving.flags = sim::ItemFlag::Flying;
    moving.pos = {0.0f, 1.0f, 0.0f};
    sim::Item later = moving;
    later.pos = {2.0f, 1.0f, 0.0f};
    later.vel = {4.0f, 0.0f, 0.0f};
    later.flags = sim::ItemFlag::Resting;
    later.age = 9;
    later.gun = 7;  // never taken from the newer
    sim::Item jumper{};
    jumper.id = 6;
    jumper.pos = {0.0f, 0.0f, 0.0f};
    sim::Item jumped = jumper;
    jumped.pos = {3.0f, 0.0f, 4.0f};  // exactly 5 units: not blended
    sim::Item gone{};
    gone.id = 7;
    sim::Item fresh{};
    fresh.id = 8;
    b.items = {moving, jumper, gone};
    a.items = {fresh, jumped, later};
    const std::deque<net::Client::Snap> buf{b, a};

    std::vector<sim::Item> q = f.c->itemsAt(buf, 100.5f);
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].id, 5);
    EXPECT_EQ(q[0].pos.x, 0.5f);
    EXPECT_EQ(q[0].vel.x, 1.0f);
    EXPECT_EQ(q[0].flags, sim::ItemFlag::Flying);
    EXPECT_EQ(q[0].gun, 2);
    EXPECT_EQ(q[1].pos.x, 0.0f);
    EXPECT_EQ(q[2].id, 7);

    q = f.c->itemsAt(buf, 101.5f);
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].pos.x, 1.5f);
    EXPECT_EQ(q[0].flags, sim::ItemFlag::Resting);
    EXPECT_EQ(q[0].age, 9);
    EXPECT_EQ(q[0].gun, 2);

    q = f.c->itemsAt(buf, 102.0f);  // the newer is now the older: the fresh gun shows
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].id, 8);
}

// Each unit of the wait byte reads as a fifteenth of a second: 3 gives 0.2 and 240 gives 16. A pad
// ready by the room but not by our prediction, with no wait byte, reads 8 s.
TEST(ClientView, PadWaitTable) {
    struct Case {
        const char* name;
        int pad;
        uint8_t wait;
        bool ready, readyPredicted;
        float seconds;
    };
    const Case cases[] = {
        {"wait byte 3", 2, 3, false, false, 0.2f},
        {"ready", 2, 0, true, true, 0.0f},
        {"taken by our prediction", 2, 0, true, false, 8.0f},
        {"empty with no wait yet", 2, 0, false, false, 0.0f},
        {"wait byte wins over the masks", 2, 240, true, false, 16.0f},
        {"pad 16", 16, 0, true, false, 0.0f},
        {"pad -1", -1, 0, true, false, 0.0f},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        ClientFixture f;
        // Pads out of range set up bit 0 as ready but taken, which for pad 0 would read 8 s; the
        // expected 0 shows that padWait does not read bit 0 for them.
        const int bit = tc.pad >= 0 && tc.pad < 16 ? tc.pad : 0;
        f.c->padWaits[bit] = tc.wait;
        f.c->padsReady = tc.ready ? 1u << bit : 0u;
        f.c->padsReadyPredicted = tc.readyPredicted ? 1u << bit : 0u;
        EXPECT_FLOAT_EQ(f.c->padWait(tc.pad), tc.seconds);
    }
}

// Feet follow the blend of the two snapshots at the render tick, and alive comes from the snapshot
// whose position is shown: within 5 units a death in the newer shows at once (0.25 along, alive
// 0), and over a teleport the nearer snapshot gives both, the newer from half on.
TEST(ClientView, SeenHitboxTable) {
    struct Case {
        const char* name;
        sim::RemoteState b, a;
        float renderTick;
        sim::V3 feet;
        uint8_t alive;
    };
    const sim::RemoteState alive0 = player(4, {0.0f, 0.0f, 0.0f});
    const sim::RemoteState alive1 = player(4, {2.0f, 0.0f, 0.0f});
    const sim::RemoteState dead1 = player(4, {2.0f, 0.0f, 0.0f}, 0.0f, 0);
    const sim::RemoteState farDead = player(4, {30.0f, 0.0f, 0.0f}, 0.0f, 0);
    const sim::RemoteState farAlive = player(4, {30.0f, 0.0f, 0.0f});
    const Case cases[] = {
        {"alive in both, blended", alive0, alive1, 101.0f, {1.0f, 0.0f, 0.0f}, 1},
        {"dead in the newer, within 5 units", alive0, dead1, 100.25f, {0.25f, 0.0f, 0.0f}, 0},
        {"teleport to a dead spot, nearer older", alive0, farDead, 100.5f, {0.0f, 0.0f, 0.0f}, 1},
        {"teleport, nearer newer", farDead, alive0, 101.5f, {0.0f, 0.0f, 0.0f}, 1},
        {"teleport, dead newer", alive0, farDead, 101.0f, {30.0f, 0.0f, 0.0f}, 0},
        {"past the newest", alive0, farAlive, 110.0f, {30.0f, 0.0f, 0.0f}, 1},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        ClientFixture f;
        // Joined as slot 0, so slot 4 is another player and is not hidden.
        f.join(0);
        f.c->snaps = {snapAt(100, {tc.b}), snapAt(102, {tc.a})};
        f.c->renderTick = tc.renderTick;
        const sim::Hitbox h = f.c->seenHitbox(4);
        EXPECT_FLOAT_EQ(h.feet.x, tc.feet.x);
        EXPECT_FLOAT_EQ(h.feet.y, tc.feet.y);
        EXPECT_EQ(h.crouch, 1.6f);
        EXPECT_EQ(h.alive, tc.alive);
    }
}

// Ourselves (0), a slot no snapshot holds (2) and one out of range (12) all get the same empty
// hitbox: feet at (0, -100), the default crouch, not alive.
TEST(ClientView, SeenHitboxHidesOurselvesAndTheAbsent) {
    ClientFixture f;
    f.join(0);
    f.c->snaps = {snapAt(100, {player(0, {1.0f, 0.0f, 0.0f}), player(1, {1.0f, 0.0f, 0.0f})})};
    f.c->renderTick = 100.0f;
    for (int id : {0, 2, 12}) {
        const sim::Hitbox h = f.c->seenHitbox(id);
        EXPECT_EQ(h.feet.x, 0.0f);
        EXPECT_EQ(h.feet.y, -100.0f);
        EXPECT_EQ(h.crouch, 1.6f);
        EXPECT_EQ(h.alive, 0);
    }
    EXPECT_EQ(f.c->seenHitbox(1).alive, 1);
}

}  // namespace
