// A game whose process was stopped (a closed lid, a debugger) and then ran again: what reached
// it meanwhile waited unread and is read all at once, stamped when it was read. None of that
// is a measure of the network: the round trip, the jitter and the waits read as before.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "far_room.h"

namespace {

using nettest::ClientFixture;
using nettest::FarRoom;
using nettest::kFrame;

bool sentPing(const ClientFixture& f) {
    for (const net::Bytes& m : f.t->sent)
        if (!m.empty() && m[0] == sim::Msg::Ping) return true;
    return false;
}

TEST(ClientStopped, AStopIsNoMeasureOfTheNetwork) {
    struct Case {
        const char* name;
        double oneWaySeconds;
        double stopSeconds;
        bool pingWaitsToo;  // the Ping had not left the process when it stopped
        bool notedAsRead;   // the connection notes the stop only as the frame reads what waited
    };
    const Case cases[] = {
        {"300 ms each way, 20 s", 0.3, 20.0, false, false},
        {"300 ms each way, 5 s", 0.3, 5.0, false, false},
        {"loopback, 20 s", 0.001, 20.0, false, false},
        {"loopback, 5 s", 0.001, 5.0, false, false},
        {"300 ms each way, 20 s, the Ping still in the process", 0.3, 20.0, true, false},
        {"300 ms each way, 1.6 s, noted as the frame reads", 0.3, 1.6, false, true},
    };
    for (const Case& k : cases) {
        ClientFixture f(1, "tester");
        FarRoom room(f);
        room.upSeconds = k.oneWaySeconds;
        room.downSeconds = k.oneWaySeconds;
        f.c->greet(0.5);
        // Play to a frame after 10 s that sends a Ping; the process stops right after it.
        double t = 0.5;
        for (;; t += kFrame) {
            f.frame(t, static_cast<float>(kFrame), sim::Button::Forward);
            const bool stopHere = t >= 10.0 && sentPing(f);
            if (stopHere) {
                room.stoppedFrom = t;
                room.stoppedTo = t + k.stopSeconds;
                if (k.pingWaitsToo) {
                    room.stallFrom = t;
                    room.stallTo = room.stoppedTo;
                }
            }
            room.step(t);
            if (stopHere) break;
            ASSERT_LT(t, 20.0) << k.name;
        }
        ASSERT_EQ(f.c->state, 1) << k.name;
        const float rttBefore = f.c->stats.rttMs;
        const float jitterBefore = f.c->stats.jitterMs;
        ASSERT_GT(rttBefore, 0.0f) << k.name;

        // It runs again: the connection reads what waited and says when the process came back.
        double dt = k.stopSeconds;
        t = room.stoppedTo;
        (k.notedAsRead ? f.t->ranAgainAtDrain : f.t->ranAgain) = t;
        room.step(t);
        // The way to the room grows later on: Pongs count again after the stop.
        const double slower = t + 4.0;
        for (; t < room.stoppedTo + 12.0; t += kFrame) {
            if (t >= slower) room.upSeconds = k.oneWaySeconds + 0.2;
            f.frame(t, static_cast<float>(dt), sim::Button::Forward);
            dt = kFrame;
            room.step(t);
            ASSERT_EQ(f.c->state, 1) << k.name;
            const net::Client::Stats& s = f.c->stats;
            if (t < slower) {
                EXPECT_NEAR(s.rttMs, rttBefore, 20.0f) << k.name << " at " << t;
            }
            EXPECT_LE(s.jitterMs, jitterBefore + 1.0f) << k.name << " at " << t;
            EXPECT_LT(s.sincePongMs, 1500.0f) << k.name << " at " << t;
            EXPECT_LT(s.sinceSnapMs, 100.0f) << k.name << " at " << t;
            if (::testing::Test::HasFailure()) break;
        }
        EXPECT_NEAR(f.c->stats.rttMs, rttBefore + 200.0f, 30.0f) << k.name;
    }
}

}  // namespace

// The room goes on through the stop without our inputs (here it respawns the player elsewhere),
// and every snapshot of that time acknowledges the same last input: read all at once when the
// process runs again, none of them is a measure of the prediction. A network drop-out delivers
// few such snapshots; a stop delivers all of them, and a 20 s lid would count hundreds of
// corrections for what is at most the one respawn. A machine that slept is such a stop, though
// the game's clock (a steady one) stood still through it while the room's ran on: the inputs
// after it are sent and counted as before.
TEST(ClientStopped, AStopsCatchUpIsNoCorrection) {
    struct Case {
        const char* name;
        double oneWaySeconds;
        double stopSeconds;
        bool asleep;  // the machine slept: the game's clock did not count the time
    };
    const Case cases[] = {
        {"300 ms each way, 20 s", 0.3, 20.0, false},
        {"loopback, 20 s", 0.001, 20.0, false},
        {"loopback, 2 s", 0.001, 2.0, false},
        {"300 ms each way, asleep 20 s", 0.3, 20.0, true},
        {"loopback, asleep 20 s", 0.001, 20.0, true},
        {"loopback, asleep 2 s", 0.001, 2.0, true},
    };
    for (const Case& k : cases) {
        ClientFixture f(1, "tester");
        FarRoom room(f);
        room.upSeconds = k.oneWaySeconds;
        room.downSeconds = k.oneWaySeconds;
        f.c->greet(0.5);
        // Standing still, the prediction is the room's own: no correction before the stop. It
        // comes as a Ping's answer is on its way back.
        double t = 0.5;
        double pingAt = 1e9;
        for (; t < 10.0 || t < pingAt + 0.4; t += kFrame) {
            f.frame(t, static_cast<float>(kFrame), 0);
            if (t >= 10.0 && pingAt > t && sentPing(f)) pingAt = t;
            room.step(t);
        }
        ASSERT_EQ(f.c->state, 1) << k.name;
        ASSERT_GT(f.c->stats.acks, 100) << k.name;
        ASSERT_EQ(f.c->stats.corrections, 0) << k.name;
        const int32_t acksBefore = f.c->stats.acks;

        double dt = k.stopSeconds;
        if (k.asleep) {
            // All the room made meanwhile is read as the game runs again, at once.
            room.stoppedFrom = 0.0;
            room.stoppedTo = t;
            room.clockAhead += k.stopSeconds / 2.0;
            room.step(t);
            room.state.pos.x += 5.0f;  // respawned elsewhere while the machine slept
            room.clockAhead += k.stopSeconds / 2.0;
            f.t->asleep = k.stopSeconds;
            dt = kFrame;
        } else {
            room.stoppedFrom = t;
            room.stoppedTo = t + k.stopSeconds;
            room.step(t + k.stopSeconds / 2.0);
            room.state.pos.x += 5.0f;  // respawned elsewhere while the game was stopped
            t = room.stoppedTo;
        }
        const double resumed = t;
        f.t->ranAgain = t;
        room.step(t);
        for (; t < resumed + 5.0; t += kFrame) {
            f.frame(t, static_cast<float>(dt), 0);
            dt = kFrame;
            room.step(t);
            ASSERT_EQ(f.c->state, 1) << k.name;
        }
        EXPECT_LE(f.c->stats.corrections, 1) << k.name;
        // The acknowledgements after the stop count again, and the inputs go out as before.
        EXPECT_GT(f.c->stats.acks, acksBefore + 100) << k.name;
        EXPECT_TRUE(room.noneMissing(resumed + 1.0, resumed + 5.0)) << k.name;
    }
}

// The statistics' rates after a stop: the snapshots that waited unread through it are none of
// the count, and the time the game did not run is no part of the second, whether the second
// began before the stop or after it.
TEST(ClientStopped, AStopCountsInNoRate) {
    struct Case {
        const char* name;
        double oneWaySeconds;
        double stopSeconds;
    };
    const Case cases[] = {
        {"loopback, 3 s", 0.001, 3.0},
        {"300 ms each way, 3 s", 0.3, 3.0},
        {"loopback, 20 s", 0.001, 20.0},
        {"300 ms each way, 0.7 s", 0.3, 0.7},
    };
    for (const Case& k : cases) {
        ClientFixture f(1, "tester");
        FarRoom room(f);
        room.upSeconds = k.oneWaySeconds;
        room.downSeconds = k.oneWaySeconds;
        f.c->greet(0.5);
        double t = 0.5;
        for (; t < 10.0; t += kFrame) {
            f.frame(t, static_cast<float>(kFrame), 0);
            room.step(t);
        }
        ASSERT_EQ(f.c->state, 1) << k.name;
        // The room sends 30 snapshots a second.
        ASSERT_NEAR(f.c->stats.snapsPerSec, 30, 1) << k.name;
        const float inBefore = f.c->stats.bytesInPerSec;
        // Stopped halfway into a second of the statistics.
        for (const double half = f.c->lastStats + 0.5; t < half; t += kFrame) {
            f.frame(t, static_cast<float>(kFrame), 0);
            room.step(t);
        }
        room.stoppedFrom = t;
        room.stoppedTo = t + k.stopSeconds;
        t = room.stoppedTo;
        f.t->ranAgain = t;
        f.t->away = k.stopSeconds - 0.09;  // noticed short, by the wait the connection had asked for
        room.step(t);
        double dt = k.stopSeconds;
        int seconds = 0;
        for (double shown = f.c->lastStats; t < room.stoppedTo + 5.0; t += kFrame) {
            f.frame(t, static_cast<float>(dt), 0);
            dt = kFrame;
            room.step(t);
            if (f.c->lastStats == shown) continue;
            shown = f.c->lastStats;
            ++seconds;
            EXPECT_NEAR(f.c->stats.snapsPerSec, 30, 1) << k.name << " at " << t;
            EXPECT_NEAR(f.c->stats.bytesInPerSec, inBefore, inBefore * 0.05f) << k.name << " at " << t;
        }
        EXPECT_GE(seconds, 4) << k.name;
    }
}
