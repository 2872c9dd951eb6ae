#include "game/headless.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <thread>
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
        bool stopped;  // the process did not run (else a frame was held up, working)
    };
    struct Case {
        const char* name;
        double frame;  // seconds between frames otherwise
        std::vector<Gap> gaps;
        std::vector<double> unmeasured;  // marks no frame ran at
    };
    constexpr double kWait = 0.004, kWork = 0.0003;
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
        {"stopped 0.45 s across a mark", 0.004, {{24.8, 25.25, true}}, {25.0}},
        {"stopped 0.3 s across a mark: a slow frame", 0.004, {{24.8, 25.1, true}}, {}},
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
        double ran = 0.0;  // the main thread's running time in the latest gap, a 4 ms wait asked
        size_t gap = 0;
        while (t < 80.0) {
            const bool stopped = game::stoppedBetween(t - previous, ran, t > 0.0 ? kWait : 0.0);
            for (const game::ReportMark& m : game::reportMarks(next, previous, t, stopped)) {
                marks.push_back(m.at);
                if (!m.measured) unmeasured.push_back(m.at);
            }
            previous = t;
            if (gap < c.gaps.size() && t >= c.gaps[gap].from) {
                t = c.gaps[gap].to;
                // A stop leaves the frame's work alone to the thread's running time.
                ran = c.gaps[gap].stopped ? kWork : t - previous - kWait;
                ++gap;
            } else {
                t += c.frame;
                ran = c.frame - kWait;
            }
        }
        ASSERT_FALSE(marks.empty()) << c.name;
        for (size_t i = 0; i < marks.size(); ++i) EXPECT_DOUBLE_EQ(marks[i], 5.0 * static_cast<double>(i + 1)) << c.name;
        EXPECT_EQ(unmeasured, c.unmeasured) << c.name;
    }
    EXPECT_EQ(game::unmeasuredLine(40.0, 38.2, 58.3), "[  40s] nothing measured: no frame between 38.2 s and 58.3 s\n");
}

// The practice room, stopping the whole process (SIGSTOP) from inside a frame's work: in the
// first frame that starts from `lead` to `lead` - 0.3 s before a mark, which is then the stop's
// mark. It says so on standard output ("stopped at T s before M s") and ends the run (state 2)
// 0.2 s after the first frame past that mark.
class StopInAFramesWork final : public net::Transport {
public:
    explicit StopInAFramesWork(double leadSeconds) : inner(net::connectLocal(1, 0.55f, 0, 0)), lead(leadSeconds) {}
    void send(const net::Bytes& message, double at) override { inner->send(message, at); }
    void drain(std::vector<net::Received>& out) override { inner->drain(out); }
    int state() const override { return over ? 2 : inner->state(); }
    std::string error() const override { return over ? "the test's run is over" : inner->error(); }
    double sendTime(double updateClock) const override { return inner->sendTime(updateClock); }
    // Called within the client's frame, after the loop read its clocks and before it waits.
    void update(double now) override {
        if (mark < 0.0) {
            const double next = std::floor(now / game::kReportSeconds + 1.0) * game::kReportSeconds;
            if (next - now <= lead && next - now > lead - 0.3) {
                mark = next;
                std::printf("stopped at %.9f s before %.0f s\n", now, mark);
                std::fflush(stdout);
                raise(SIGSTOP);
            }
        } else if (now >= mark) {
            // The frame that passed the mark judges it after the room's state: the run ends on a
            // later one.
            if (passedAt < 0.0) passedAt = now;
            over = now >= passedAt + 0.2;
        }
        inner->update(now);
    }

private:
    std::unique_ptr<net::Transport> inner;
    double lead;
    double mark = -1.0;
    double passedAt = -1.0;  // the first frame at or after the mark
    bool over = false;
};

// Starts the headless game over StopInAFramesWork in a process of its own; `out` is what it
// prints. -1 when it could not.
pid_t startStoppingRun(double lead, int& out) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        // A process group of its own, kept from being orphaned by this process: a stopped
        // process in an orphaned group is hung up when the shell that started the tests ends.
        setpgid(0, 0);
        close(pipeEnds[0]);
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[1]);
        game::Options o;
        o.seconds = 60.0f;  // a bound on a run that never stops
        const int code =
            game::runHeadless(o, std::make_unique<net::Client>(std::make_unique<StopInAFramesWork>(lead), "test"));
        std::fflush(stdout);
        _exit(code);
    }
    close(pipeEnds[1]);
    out = pipeEnds[0];
    if (child < 0) close(out);
    return child;
}

// Keeps the run stopped for `seconds` once it stops itself, and returns what it printed.
std::string finishStoppingRun(pid_t child, int out, double seconds) {
    if (child < 0) return "(not started)";
    std::string text;
    int status = 0;
    waitpid(child, &status, WUNTRACED);
    if (WIFSTOPPED(status)) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        ::kill(child, SIGCONT);
    } else {
        text = "(never stopped) ";
    }
    char buf[4096];
    ssize_t n = 0;
    while ((n = read(out, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(out);
    waitpid(child, &status, 0);
    return text;
}

// A real stop (SIGSTOP, then SIGCONT) that begins in a frame's work rather than in the loop's
// wait: the wait comes after the process runs again and is no longer than asked, and the gap
// between the frames is under a second. A mark inside the stop had nothing measured all the
// same; one after it was measured.
TEST(HeadlessStop, AStopThatBeganInAFramesWorkIsAStop) {
    struct Case {
        const char* name;
        double lead;     // the stop begins this much before a mark, 0.3 s less at the most
        double seconds;  // and lasts this long at least
        bool measured;   // at that mark
    };
    const Case cases[] = {
        {"0.7 s across a mark", 0.3, 0.7, false},
        {"0.5 s across a mark", 0.3, 0.5, false},
        {"0.7 s, ending 0.5 s or more before a mark", 1.5, 0.7, true},
    };
    // Side by side, each in a process of its own, all started before any thread of this one.
    std::vector<pid_t> children;
    std::vector<int> outs(std::size(cases), -1);
    for (size_t i = 0; i < std::size(cases); ++i) children.push_back(startStoppingRun(cases[i].lead, outs[i]));
    std::vector<std::thread> runs;
    std::vector<std::string> texts(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        runs.emplace_back([&, i] { texts[i] = finishStoppingRun(children[i], outs[i], cases[i].seconds); });
    for (std::thread& run : runs) run.join();

    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string& text = texts[i];
        double stoppedAt = 0.0, mark = 0.0;
        const size_t at = text.find("stopped at ");
        ASSERT_NE(at, std::string::npos) << c.name << ":\n" << text;
        ASSERT_EQ(std::sscanf(text.c_str() + at, "stopped at %lf s before %lf s", &stoppedAt, &mark), 2) << c.name;
        char head[16];
        std::snprintf(head, sizeof head, "[%4.0fs] ", mark);
        std::istringstream lines(text);
        std::string line, markLine;
        while (std::getline(lines, line))
            if (line.rfind(head, 0) == 0) markLine = line;
        if (c.measured) {
            EXPECT_EQ(markLine.rfind(std::string(head) + "id ", 0), 0u) << c.name << ":\n" << text;
        } else {
            char from[32];
            std::snprintf(from, sizeof from, "%.1f s and ", stoppedAt);
            EXPECT_EQ(markLine.rfind(std::string(head) + "nothing measured: no frame between " + from, 0), 0u)
                << c.name << ":\n" << text;
        }
        EXPECT_NE(text.find("disconnected: the test's run is over"), std::string::npos) << c.name << ":\n" << text;
    }
}

}  // namespace
