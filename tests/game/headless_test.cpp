#include "game/headless.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "client_util.h"

namespace {

sim::KillEvent kill(int killer, int victim) {
    sim::KillEvent k{};
    k.killer = static_cast<uint8_t>(killer);
    k.victim = static_cast<uint8_t>(victim);
    return k;
}

sim::ShotEvent verdict(int hit) {
    sim::ShotEvent v{};
    v.hit = static_cast<uint8_t>(hit);
    return v;
}

TEST(Headless, KillsDeathsAndHitsOfAFrame) {
    struct Case {
        const char* name;
        std::vector<sim::KillEvent> kills;
        int kills_, deaths;
    };
    const std::vector<Case> cases = {
        {"own kill", {kill(3, 5)}, 1, 0},
        {"own death", {kill(5, 3)}, 0, 1},
        {"self-kill counts both", {kill(3, 3)}, 1, 1},
        {"fall out counts a death only", {kill(255, 3)}, 0, 1},
        {"others' kills", {kill(1, 2), kill(255, 4)}, 0, 0},
        {"several", {kill(3, 1), kill(3, 2), kill(4, 3)}, 2, 1},
    };
    for (const Case& c : cases) {
        auto client = testutil::silentClient();
        client->myId = 3;
        client->kills = c.kills;
        game::HeadlessTally tally;
        tally.countEvents(*client);
        EXPECT_EQ(tally.kills, c.kills_) << c.name;
        EXPECT_EQ(tally.deaths, c.deaths) << c.name;
    }

    auto client = testutil::silentClient();
    client->myId = 0;
    client->verdicts = {verdict(255), verdict(2), verdict(0), verdict(255)};
    client->ownShots.resize(9);
    game::HeadlessTally tally;
    tally.countEvents(*client);
    tally.countShots(*client);
    tally.countShots(*client);
    EXPECT_EQ(tally.hits, 2);
    EXPECT_EQ(tally.shots, 18);
}

TEST(Headless, NoKillsCountBeforeTheWelcome) {
    auto client = testutil::silentClient();
    client->kills = {kill(255, 255), kill(0, 0)};
    game::HeadlessTally tally;
    tally.countEvents(*client);
    EXPECT_EQ(tally.kills, 0);
    EXPECT_EQ(tally.deaths, 0);
}

TEST(Headless, RewindFigures) {
    using testutil::record;
    struct Case {
        const char* name;
        std::deque<net::ShotRecord> records;
        int exact, compared;
        float worst;
    };
    const std::vector<Case> cases = {
        {"none", {}, 0, 0, 0.0f},
        {"waiting for a verdict counts nowhere", {record(-1.0f), record(-0.5f)}, 0, 0, 0.0f},
        {"exact ones", {record(0.0f), record(0.0099f)}, 2, 2, 0.0099f},
        {"0.01 is not exact", {record(0.01f)}, 0, 1, 0.01f},
        {"past the rewind limit still compared", {record(250.0f, -1, -1, true), record(0.0f)}, 1, 2, 250.0f},
        {"mixed", {record(-1.0f), record(3.5f), record(0.0f), record(1.25f)}, 1, 3, 3.5f},
    };
    for (const Case& c : cases) {
        const game::RewindFigures f = game::rewindFigures(c.records);
        EXPECT_EQ(f.exact, c.exact) << c.name;
        EXPECT_EQ(f.compared, c.compared) << c.name;
        EXPECT_FLOAT_EQ(f.worst, c.worst) << c.name;
    }
}

TEST(Headless, StatisticsLine) {
    auto client = testutil::silentClient();
    client->myId = 4;
    net::Client::Stats& s = client->stats;
    s.rttMs = 121.6f;
    s.interpMs = 66.666664f;
    s.jitterMs = 2.25f;
    s.snapsPerSec = 30;
    s.bytesInPerSec = 8240.0f;
    s.bytesOutPerSec = 1790.0f;
    s.acks = 299;
    s.corrections = 2;
    s.worstCorrectionCm = 1.26f;
    game::HeadlessTally tally;
    tally.shots = 19;
    tally.hits = 10;
    tally.kills = 5;
    tally.deaths = 1;
    game::RewindFigures rewinds;
    rewinds.exact = 11;
    rewinds.compared = 12;
    rewinds.worst = 3.456f;
    EXPECT_EQ(game::statsLine(10.004, *client, tally, rewinds),
              "[  10s] id 4  rtt 122 ms  interp 67 ms  jitter 2.2 ms  snaps/s 30  in 8.2 kB/s out 1.8 kB/s  "
              "acks 299 corrections 2 (worst 1.3 cm)  shots 19 hits 10  kills 5 deaths 1  "
              "rewinds exact 11/12 (worst 3.46 cm)\n");

    client->myId = -1;
    EXPECT_EQ(game::statsLine(12345.6, *client, {}, {}).substr(0, 16), "[12346s] id -1  ");
}

TEST(Headless, ARunThatEndsJoinedSucceeds) {
    game::Options o;
    o.server = "";
    o.bots = 1;
    o.seconds = 0.5f;
    testing::internal::CaptureStdout();
    EXPECT_EQ(game::runHeadless(o), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Headless, ARunThatNeverJoinedFails) {
    // A listener that never answers: the connection opens at the socket level and stays silent.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);

    game::Options o;
    o.server = "ws://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    o.seconds = 1.0f;
    testing::internal::CaptureStdout();
    EXPECT_EQ(game::runHeadless(o), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "never joined: no welcome from the room in 1 s\n");
    close(listener);
}

TEST(Headless, ARefusedConnectionEndsTheRun) {
    game::Options o;
    o.server = "gopher://example.org";
    testing::internal::CaptureStdout();
    EXPECT_EQ(game::runHeadless(o), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("disconnected: ", 0), 0u);
}

// One line per 5 s of the run, each mark once and in order, whatever the frames did: a stop of
// 5 s or 20 s (a closed lid), a frame held up 1.5 s, a run of slow frames. A mark is judged by
// whether the game ran when it passed, however soon after it the next frame came.
TEST(Headless, StatisticsLinesKeepTheirMarks) {
    struct Gap {
        double from;
        double to;
        bool stopped;  // the process did not run (else a frame was held up)
    };
    struct Case {
        const char* name;
        double frame;  // seconds between frames otherwise
        std::vector<Gap> gaps;
        std::vector<double> unmeasured;  // marks no frame ran at
    };
    const std::vector<double> everyMark = {5.0,  10.0, 15.0, 20.0, 25.0, 30.0, 35.0, 40.0,
                                           45.0, 50.0, 55.0, 60.0, 65.0, 70.0, 75.0};
    const Case cases[] = {
        {"stopped 5 s", 0.004, {{12.3, 17.3, true}}, {15.0}},
        {"stopped 20 s", 0.004, {{38.2, 58.3, true}}, {40.0, 45.0, 50.0, 55.0}},
        {"stopped 20 s just before a mark, ending right at one", 0.004, {{34.99, 55.0, true}},
         {35.0, 40.0, 45.0, 50.0, 55.0}},
        {"a frame held up 1.5 s, ending right at a mark", 0.004, {{18.5, 20.0, false}}, {20.0}},
        {"stopped 5 s, ending 0.73 s after a mark", 0.004, {{15.73, 20.73, true}}, {20.0}},
        {"stopped 0.8 s, ending 0.3 s after a mark", 0.004, {{19.5, 20.3, true}}, {20.0}},
        {"stopped 0.5 s, ending just after a mark", 0.004, {{29.52, 30.02, true}}, {30.0}},
        {"stopped 0.8 s between marks", 0.004, {{21.0, 21.8, true}}, {}},
        {"a frame held up 1.5 s", 0.004, {{19.6, 21.1, false}}, {20.0}},
        {"a frame held up 1.8 s, ending 0.3 s after a mark", 0.004, {{18.5, 20.3, false}}, {20.0}},
        {"a frame held up 0.5 s", 0.004, {{19.8, 20.3, false}}, {}},
        {"slow frames", 0.7, {}, {}},
        // Frames a second or more apart: no mark is measured, those a frame lands right on neither.
        {"frames 1.2 s apart", 1.2, {}, everyMark},
        {"frames 1.5 s apart, some right on a mark", 1.5, {}, everyMark},
    };
    for (const Case& c : cases) {
        std::vector<double> marks;
        std::vector<double> unmeasured;
        double next = game::kReportSeconds;
        double previous = 0.0;
        double t = 0.0;
        bool stopped = false;
        size_t gap = 0;
        while (t < 80.0) {
            for (const game::ReportMark& m : game::reportMarks(next, previous, t, stopped)) {
                marks.push_back(m.at);
                if (!m.measured) unmeasured.push_back(m.at);
            }
            previous = t;
            stopped = false;
            if (gap < c.gaps.size() && t >= c.gaps[gap].from) {
                t = c.gaps[gap].to;
                stopped = c.gaps[gap].stopped;
                ++gap;
            } else {
                t += c.frame;
            }
        }
        ASSERT_FALSE(marks.empty()) << c.name;
        for (size_t i = 0; i < marks.size(); ++i) EXPECT_DOUBLE_EQ(marks[i], 5.0 * static_cast<double>(i + 1)) << c.name;
        EXPECT_EQ(unmeasured, c.unmeasured) << c.name;
    }
    EXPECT_EQ(game::unmeasuredLine(40.0, 38.2, 58.3), "[  40s] nothing measured: no frame between 38.2 s and 58.3 s\n");
}

}  // namespace
