// A hostile server scripted message by message: it must not freeze the client, keep it
// "joined" with nothing to show, stop its reconciliation or put nonsense in its statistics.
#include <gtest/gtest.h>

#include "client_fixture.h"

namespace {

using nettest::ClientFixture;
using nettest::WireSnapshot;

net::Bytes snapshotOn(uint8_t map, uint32_t tick, const sim::PlayerState& own) {
    WireSnapshot s;
    s.tick = tick;
    s.own = own;
    s.mapId = map;
    return s.build();
}

net::Bytes pong(uint32_t echoed, uint32_t tick) {
    nettest::Bytes b;
    b.u8(13).u32(echoed).u32(tick);
    return b.b;
}

TEST(ClientHostileServer, SnapshotsSwitchingMapsBuildOneMapAFrame) {
    ClientFixture f;
    f.join(0);
    const sim::PlayerState own = f.spawned();
    for (uint32_t i = 0; i < 40; ++i) f.deliver(snapshotOn(i % 2 == 0 ? 13 : 12, 4 + 2 * i, own));
    int frames = 0;
    int switches = 0;
    int32_t last = f.c->mapId;
    while ((!f.c->inbox.empty() || !f.t->inbox.empty()) && frames < 100) {
        f.frame(f.clock + 0.016);
        ++frames;
        if (f.c->mapId != last) ++switches;
        last = f.c->mapId;
        EXPECT_LE(switches, frames) << "more than one map built in a frame";
    }
    EXPECT_EQ(switches, 40);
    EXPECT_EQ(frames, 40);
    EXPECT_EQ(f.c->mapId, 12);
}

TEST(ClientHostileServer, AFrameHandlesMessagesWithinItsTimeBudget) {
    ClientFixture f;
    f.join(0);
    f.c->messageBudgetMs = 0.0f;  // one message a frame, however cheap
    const sim::PlayerState own = f.spawned();
    for (uint32_t i = 0; i < 5; ++i) f.deliver(snapshotOn(0, 4 + 2 * i, own));
    f.frame(f.clock + 0.016);
    EXPECT_EQ(f.c->inbox.size(), 4u);
    EXPECT_EQ(f.c->lastSnapTick, 4u);
    for (int i = 0; i < 4; ++i) f.frame(f.clock + 0.016);
    EXPECT_TRUE(f.c->inbox.empty());
    EXPECT_EQ(f.c->lastSnapTick, 12u);
    // With the default budget a sound room's messages of a frame are all handled.
    ClientFixture g;
    g.join(0);
    g.c->messageBudgetMs = g.defaultBudgetMs;
    for (uint32_t i = 0; i < 5; ++i) g.deliver(snapshotOn(0, 4 + 2 * i, own));
    g.frame(g.clock + 0.016);
    EXPECT_TRUE(g.c->inbox.empty());
}

TEST(ClientHostileServer, ARoomThatStopsSendingSnapshotsEndsTheMatchAfter30s) {
    struct Case {
        const char* what;
        bool firstSnapshot;  // a snapshot arrived before the silence
        bool pongs;          // the room's Pongs still came
        bool trailingPong;   // a Pong came just behind the room's last message before the silence
        bool connection;     // the connection's own frames still came (its answers to our pings)
        const char* error;   // what is known, said alike on the screen and in the close
    };
    const char* const noSnapshot = "no snapshot has come from the room for 30 s";
    const char* const nothing = "nothing has come from the room for 30 s";
    const char* const noMessage = "no game message has come from the room for 30 s";
    const Case cases[] = {
        {"after snapshots", true, true, false, false, noSnapshot},
        {"before any snapshot", false, true, false, false, noSnapshot},
        {"after snapshots, nothing at all", true, false, false, false, nothing},
        {"before any snapshot, nothing at all", false, false, false, false, nothing},
        {"after snapshots, nothing but a Pong behind the last", true, false, true, false, nothing},
        {"before any snapshot, nothing but a Pong behind the Welcome", false, false, true, false, nothing},
        {"after snapshots, the connection's frames alone", true, false, false, true, noMessage},
        {"before any snapshot, the connection's frames alone", false, false, false, true, noMessage},
        {"after snapshots, Pongs and the connection's frames", true, true, false, true, noSnapshot},
    };
    for (const Case& c : cases) {
        ClientFixture f;
        if (c.firstSnapshot) {
            f.join(0);
        } else {
            f.deliver(nettest::welcome(0));
            f.frame(0.5);
        }
        ASSERT_EQ(f.c->state, 1) << c.what;
        // Sent with the last message, 50 ms later on the way: the frame that gives up comes before
        // 30 s have passed since this Pong.
        if (c.trailingPong) f.deliverAt(pong(net::clockMs(0.4), 100), 0.55);
        // Pings answered every 5 s keep the connection open but show nothing.
        double t = 0.5;
        for (int i = 0; i < 5; ++i) {
            t += 5.0;
            if (c.pongs) f.deliver(pong(net::clockMs(t), 100));
            if (c.connection) f.t->heard = t - 0.1;
            f.frame(t, 0.016f);
            EXPECT_EQ(f.c->state, 1) << c.what << " at " << t;
        }
        t = 30.52;
        f.frame(t, 0.016f);
        EXPECT_EQ(f.c->state, 3) << c.what;
        EXPECT_EQ(f.c->error(), c.error) << c.what;
    }
    // Snapshots at 29 s intervals keep it going.
    ClientFixture g;
    g.join(0);
    double t = 0.5;
    for (uint32_t i = 0; i < 3; ++i) {
        t += 29.0;
        g.deliver(snapshotOn(0, 100 + 2 * i, g.spawned()));
        g.frame(t, 0.016f);
        EXPECT_EQ(g.c->state, 1);
    }
}

// A frame of over 30 s (a slow machine compiling shaders) is no silence of the room when its
// snapshots are there: waiting in the transport behind messages an earlier frame left, or in
// the client's inbox behind others the frame's budget had time for.
TEST(ClientHostileServer, ALongFrameWithSnapshotsWaitingIsNoSilence) {
    struct Case {
        const char* what;
        bool leftFromBefore;  // messages of the frame before the long one still wait in the inbox
    };
    for (const Case c : {Case{"behind messages an earlier frame left", true},
                         Case{"behind messages the long frame's budget took", false}}) {
        ClientFixture f;
        f.join(0);
        const double t = f.clock;
        f.c->messageBudgetMs = 0.0f;  // one message a frame, however cheap
        if (c.leftFromBefore) {
            f.deliverAt(pong(net::clockMs(t), 100), t + 0.01);
            f.deliverAt(pong(net::clockMs(t), 101), t + 0.02);
            f.frame(t + 0.03, 0.016f);
            ASSERT_EQ(f.c->inbox.size(), 1u) << c.what;
        }
        // The long frame ends at t + 40 s; the room's latest messages reached the transport
        // just before.
        f.deliverAt(pong(net::clockMs(t), 102), t + 39.9);
        f.deliverAt(snapshotOn(0, 2400, f.spawned()), t + 39.95);
        f.frame(t + 40.0, 40.0f);
        EXPECT_EQ(f.c->state, 1) << c.what;
        for (int i = 0; i < 3; ++i) f.frame(t + 40.02 + 0.016 * i, 0.016f);
        EXPECT_EQ(f.c->state, 1) << c.what;
        EXPECT_EQ(f.c->lastSnapTime, t + 39.95) << c.what;
    }
}

TEST(ClientHostileServer, HostilePongsAndTicksKeepTheStatisticsInRange) {
    ClientFixture f;
    f.join(0);
    // An echo from the future (unsigned difference near 2^32) and one 40 s old.
    const double t = 10.0;
    f.deliver(pong(net::clockMs(t) + 5000, 100));
    f.frame(t, 0.016f);
    EXPECT_GE(f.c->stats.rttMs, 0.0f);
    EXPECT_LE(f.c->stats.rttMs, net::kMaxRttMs);
    f.deliver(pong(net::clockMs(t + 1.0) - 40000, 100));
    f.frame(t + 1.0, 0.016f);
    EXPECT_LE(f.c->stats.rttMs, net::kMaxRttMs);
    // Snapshot ticks that leap by billions.
    for (uint32_t i = 0; i < 20; ++i) {
        f.deliver(snapshotOn(0, (i % 2 == 0) ? 0x7FFFFFF0u + i : 10 + i, f.spawned()));
        f.frame(t + 1.0 + 0.05 * i, 0.016f);
    }
    EXPECT_LE(f.c->stats.jitterMs, 1000.0f);
    EXPECT_GE(f.c->stats.unacked, 0);
    EXPECT_LE(f.c->stats.interpMs, 300.0f + 1.0f);
}

}  // namespace
