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
// began before the stop or after it, however many stops it holds and however late after the
// game's frame the connection's thread runs again and notices. A stop too short to notice is
// a slow frame: its time counts, and so do the snapshots that waited through it, once the
// thread has read them. Either way the rates read as before.
TEST(ClientStopped, AStopCountsInNoRate) {
    struct Stop {
        double after;    // seconds into a second of the statistics (the first), or since the last stop
        double seconds;
        bool noticed;    // by the connection, short by the wait it had asked for
        bool readLate;   // the connection's thread runs again just after the game's first frame
        bool inFrame = false;  // within a frame, which ends after it: the next frame's gap shows it
    };
    struct Case {
        const char* name;
        double oneWaySeconds;
        std::vector<Stop> stops;
    };
    const Case cases[] = {
        {"loopback, 3 s", 0.001, {{0.5, 3.0, true, false}}},
        {"300 ms each way, 3 s", 0.3, {{0.5, 3.0, true, false}}},
        {"loopback, 20 s", 0.001, {{0.5, 20.0, true, false}}},
        {"300 ms each way, 0.7 s", 0.3, {{0.5, 0.7, true, false}}},
        {"loopback, 1.1 s, read late", 0.001, {{0.5, 1.1, true, true}}},
        {"loopback, 1.9 s, read late as the second ends", 0.001, {{0.95, 1.9, true, true}}},
        {"300 ms each way, 1.5 s, read late", 0.3, {{0.5, 1.5, true, true}}},
        {"loopback, 1.3 s and 0.55 s in one second", 0.001, {{0.3, 1.3, true, false}, {0.5, 0.55, true, false}}},
        {"loopback, 2.4 s and 0.6 s in one second, read late", 0.001,
         {{0.3, 2.4, true, true}, {0.5, 0.6, true, true}}},
        {"loopback, 1.5 s within a frame", 0.001, {{0.5, 1.5, true, false, true}}},
        {"300 ms each way, 1.2 s within a frame as the second ends", 0.3, {{0.9, 1.2, true, false, true}}},
        {"loopback, 0.31 s too short to notice, read late as the second ends", 0.001, {{0.8, 0.31, false, true}}},
        {"loopback, 0.31 s too short to notice, then 1.5 s", 0.001,
         {{0.8, 0.31, false, true}, {0.4, 1.5, true, true}}},
        {"300 ms each way, 0.31 s too short to notice, then 1.2 s", 0.3,
         {{0.8, 0.31, false, true}, {0.3, 1.2, true, false}}},
    };
    for (const Case& k : cases) {
        ClientFixture f(1, "tester");
        FarRoom room(f);
        room.upSeconds = k.oneWaySeconds;
        room.downSeconds = k.oneWaySeconds;
        f.c->greet(0.5);
        double t = 0.5;
        double dt = kFrame;
        float in = 0.0f;  // bytes in a second before the stops
        bool judged = false;  // the rates of each second are judged from the first stop on
        int seconds = 0;
        double shown = 0.0;
        const auto frame = [&] {
            room.step(t);
            f.frame(t, static_cast<float>(dt), 0);
            dt = kFrame;
            if (!judged || f.c->lastStats == shown) return;
            shown = f.c->lastStats;
            ++seconds;
            EXPECT_NEAR(f.c->stats.snapsPerSec, 30, 1) << k.name << " at " << t;
            EXPECT_NEAR(f.c->stats.bytesInPerSec, in, in * 0.05f) << k.name << " at " << t;
        };
        // Frames on, the connection's thread having read all that came before each.
        const auto play = [&](double until) {
            for (; t < until; t += kFrame) {
                f.t->readAll = t;
                frame();
            }
        };
        play(10.0);
        ASSERT_EQ(f.c->state, 1) << k.name;
        // The room sends 30 snapshots a second.
        ASSERT_NEAR(f.c->stats.snapsPerSec, 30, 1) << k.name;
        in = f.c->stats.bytesInPerSec;
        // From the start of a second.
        for (shown = f.c->lastStats; f.c->lastStats == shown; t += kFrame) {
            f.t->readAll = t;
            frame();
        }
        shown = f.c->lastStats;
        judged = true;
        double from = f.c->lastStats;
        for (const Stop& stop : k.stops) {
            play(from + stop.after);
            if (stop.inFrame) {
                // The frame notices the stop as it ends, when the process ran again, which its
                // own clock says is now; the snapshots made meanwhile come later.
                room.stoppedFrom = t;
                room.stoppedTo = t + stop.seconds;
                f.t->ranAgain = t;
                f.t->away += stop.seconds - 0.09;
                f.t->readAll = t;
                frame();
                f.t->ranAgain = room.stoppedTo;
                t += stop.seconds + kFrame;
                dt = stop.seconds + kFrame;
                from = t;
                continue;
            }
            const double last = t - kFrame;  // the frame before the stop
            const double back = last + stop.seconds;
            // What reached the game meanwhile is read as the connection's thread runs again.
            const double read = stop.readLate ? back + 0.001 : back;
            room.stoppedFrom = last;
            room.stoppedTo = read;
            t = back;
            dt = stop.seconds;
            if (stop.readLate) {
                // Its latest look was before the stop: the game's frame finds nothing new.
                f.t->readAll = last;
                frame();
                t += kFrame;
            }
            if (stop.noticed) {
                f.t->ranAgain = read;
                f.t->away += stop.seconds - 0.09;
            }
            from = read;
        }
        play(from + 5.0);
        EXPECT_GE(seconds, 4) << k.name;
    }
}
