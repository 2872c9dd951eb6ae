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
    };
    const Case cases[] = {
        {"300 ms each way, 20 s", 0.3, 20.0, false},
        {"300 ms each way, 5 s", 0.3, 5.0, false},
        {"loopback, 20 s", 0.001, 20.0, false},
        {"loopback, 5 s", 0.001, 5.0, false},
        {"300 ms each way, 20 s, the Ping still in the process", 0.3, 20.0, true},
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
        f.t->ranAgain = t;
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
