// How the connection's thread tells a time it did not run from a wait it asked for: a stopped
// process or a machine that slept. The clocks are given to each look, as a test can drive them;
// a sleep stops the steady clock, not the boot clock.
#include <gtest/gtest.h>

#include <chrono>

#include "net/byte_stream.h"

namespace {

using net::ByteStream;
using Clock = ByteStream::Clock;
using std::chrono::milliseconds;

TEST(TimeAway, AStopOrASleepIsATimeAway) {
    struct Case {
        const char* name;
        int steadyMs;   // between two looks, on the steady clock
        int bootMs;     // and on the boot clock
        bool noticed;
        int countedMs;  // what the steady clock counted of the time away
    };
    const Case cases[] = {
        {"running", 20, 20, false, 0},
        {"late on a busy machine", 300, 300, false, 0},
        {"stopped 3 s", 3000, 3000, true, 3000},
        {"asleep 20 s", 10, 20010, true, 10},
        {"asleep 1 s", 0, 1000, true, 0},
        {"stopped 2 s, then asleep 5 s", 2000, 7000, true, 2000},
    };
    for (const Case& k : cases) {
        ByteStream s;
        const Clock::time_point t0 = Clock::now();
        const Clock::duration b0 = ByteStream::bootClock();
        s.look(t0, b0);
        (void)s.takeAway();
        const Clock::rep before = s.ranAgainAt();
        const Clock::time_point t1 = t0 + milliseconds(k.steadyMs);
        const Clock::duration counted = s.look(t1, b0 + milliseconds(k.bootMs));
        EXPECT_EQ(counted, milliseconds(k.countedMs)) << k.name << ": the steady deadlines move on by as much";
        EXPECT_EQ(s.takeAway(), milliseconds(k.countedMs)) << k.name;
        EXPECT_EQ(s.awayCounted(), milliseconds(k.countedMs)) << k.name;
        if (k.noticed) {
            EXPECT_EQ(s.ranAgainAt(), t1.time_since_epoch().count()) << k.name;
            EXPECT_EQ(s.asleep(), milliseconds(k.bootMs - k.steadyMs)) << k.name;
        } else {
            EXPECT_EQ(s.ranAgainAt(), before) << k.name;
            EXPECT_EQ(s.asleep(), Clock::duration::zero()) << k.name;
        }
    }
}

}  // namespace
