// The WebSocket transport while the game is held up: its own thread keeps the room hearing
// from it, yet a game that has stopped for good does not keep its place.
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "net/byte_stream.h"
#include "net/client.h"
#include "net/transport.h"
#include "scripted_server.h"
#include "sim/map.h"
#include "wire_builders.h"

namespace {

using namespace nettest;

// A room as the host is with `--idle-timeout`: it closes a connection it has heard nothing from
// for `limit`, every frame counting (pings too, which it answers). `stop` ends it early.
struct SilenceRule {
    double limit = 4.0;
    std::atomic<int> pings{0};
    std::atomic<bool> closedForSilence{false};
    std::atomic<bool> heardAfter{false};  // a message "after" came
    std::atomic<int> closeCode{0};
    std::string closeReason;
    std::atomic<bool> done{false};

    void serve(int fd, const std::string& request) {
        ScriptedServer::upgrade(fd, request);
        auto heard = Clock::now();
        const auto limitTime = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit));
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(heard + limitTime - Clock::now()).count();
            if (left <= 0) {
                sendAll(fd, frame(0x88, std::string("\x03\xF0", 2) + "nothing received for too long"));
                closedForSilence = true;
                break;
            }
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            uint8_t op = 0;
            std::string payload;
            if (!readClientFrame(fd, op, payload)) break;
            heard = Clock::now();
            if (op == 9) {
                ++pings;
                sendAll(fd, frame(0x8A, payload));
            } else if (op == 2 && payload == "after") {
                heardAfter = true;
            } else if (op == 8) {
                closeCode = payload.size() >= 2
                                ? (static_cast<uint8_t>(payload[0]) << 8 | static_cast<uint8_t>(payload[1]))
                                : 1005;
                closeReason = payload.size() > 2 ? payload.substr(2) : std::string();
                sendAll(fd, frame(0x88, payload.substr(0, 2)));
                break;
            }
        }
        done = true;
    }
};

bool waitFor(const std::atomic<bool>& flag, double seconds = 30.0) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (!flag.load() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return flag.load();
}

// The caller's thread (the game's main thread, building a map on a slow machine) is held for
// more than twice the room's silence limit without a call into the transport: the room still
// hears from the game and keeps it, and what the game sends next arrives.
TEST(WebSocketKeepAlive, ARoomKeepsAGameWhoseMainThreadIsHeldUp) {
    SilenceRule room;
    ScriptedServer server([&](int fd, const std::string& request) { room.serve(fd, request); });
    auto t = net::connectWebSocket(server.url());
    ASSERT_EQ(waitState(*t, 0), 1) << t->error();
    t->send(net::Bytes{1}, 0.0);
    const auto held = Clock::now();
    while (Clock::now() - held < std::chrono::duration<double>(2.5 * room.limit))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(room.closedForSilence.load()) << t->error();
    EXPECT_EQ(t->state(), 1) << t->error();
    t->send(net::Bytes{'a', 'f', 't', 'e', 'r'}, 0.0);
    EXPECT_TRUE(waitFor(room.heardAfter));
    // Counted by the room's thread as they came, all before the message after them.
    EXPECT_GE(room.pings.load(), 2);
}

// A room whose game has stopped while its connection still answers the keep-alive's pings is
// heard from, though no message comes: the game is told when, on its own clock, to say what did
// not come rather than that nothing did.
TEST(WebSocketKeepAlive, TheConnectionsAnswersToPingsAreHeard) {
    std::atomic<bool> answering{false};
    std::atomic<int> pongs{0};
    ScriptedServer server([&](int fd, const std::string& request) {
        ScriptedServer::upgrade(fd, request);
        uint8_t op = 0;
        std::string payload;
        while (readClientFrame(fd, op, payload)) {
            if (op == 8) {
                sendAll(fd, frame(0x88, payload.substr(0, 2)));
                return;
            }
            if (op != 9 || !answering.load()) continue;
            sendAll(fd, frame(0x8A, payload));
            ++pongs;
        }
    });
    auto t = net::connectWebSocket(server.url());
    ASSERT_EQ(waitState(*t, 0), 1) << t->error();
    std::vector<net::Received> got;
    t->update(10.0);
    t->drain(got);
    EXPECT_EQ(t->connectionHeardAt(), net::Transport::kNeverHeard) << "nothing came after the answer";
    // The caller sends nothing: the connection pings, and the room answers each ping alone.
    answering = true;
    const auto start = Clock::now();
    double clock = 10.0;
    while (t->connectionHeardAt() == net::Transport::kNeverHeard && Clock::now() - start < std::chrono::seconds(30)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        clock = 10.0 + std::chrono::duration<double>(Clock::now() - start).count();
        t->update(clock);
        t->drain(got);
    }
    EXPECT_TRUE(got.empty()) << "a pong is no message";
    EXPECT_GE(pongs.load(), 1);
    // On the caller's clock: before the drain that found it, and not before the room answered.
    EXPECT_LE(t->connectionHeardAt(), clock);
    EXPECT_GT(t->connectionHeardAt(), 9.0);
    EXPECT_EQ(t->state(), 1) << t->error();
}

// A game that sends nothing at all for the transport's bound is taken to have stopped (hung, or
// no longer playing): though its thread pinged the room all along, the connection closes with
// 1001 and says why, to the room and to the game. The bound counts from the game's latest
// message, not from the connection's start.
// Judged as the connection sees it, whatever the machine's load: the game sends from the start,
// while connecting too (however long that takes); a gap between two sends counts from before
// the first to after the second (a thread held up between a send and its look at the clock would
// hide one), and a try whose own thread was held up for the bound is tried again; the bound
// leaves the keep-alive ping a second and more of its own (a thread that comes back late to ping
// finds the game's time not yet run out).
TEST(WebSocketKeepAlive, AGameThatSendsNothingForTheBoundIsClosedWith1001) {
    constexpr double kBound = 3.0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        SilenceRule room;
        room.limit = 30.0;
        ScriptedServer server([&](int fd, const std::string& request) { room.serve(fd, request); });
        auto sentBefore = Clock::now();  // before the latest send, or the connection's start
        auto t = net::connectWebSocket(server.url(), kBound);
        // Sending keeps it open past the bound: the longest time between two sends, at most.
        double longestGap = 0.0;
        const auto start = Clock::now();
        Clock::time_point openedAt{};
        while (t->state() != 2 && Clock::now() - start < std::chrono::seconds(30)) {
            if (t->state() == 1 && openedAt == Clock::time_point{}) openedAt = Clock::now();
            if (openedAt != Clock::time_point{} && Clock::now() - openedAt > std::chrono::duration<double>(2.0 * kBound))
                break;
            const auto before = Clock::now();
            t->send(net::Bytes{1}, 0.0);
            longestGap = std::max(longestGap, std::chrono::duration<double>(Clock::now() - sentBefore).count());
            sentBefore = before;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (longestGap >= kBound) continue;  // this test's own thread was held up: not judged
        ASSERT_EQ(t->state(), 1) << "gaps of " << longestGap << " s at most: " << t->error();
        const auto lastSend = Clock::now();
        t->send(net::Bytes{1}, 0.0);
        ASSERT_EQ(waitState(*t, 1), 2);
        const double after = std::chrono::duration<double>(Clock::now() - lastSend).count();
        EXPECT_GE(after, kBound) << "closed before the bound";
        EXPECT_EQ(t->error(), "the connection was closed after this game sent nothing for 3 s");
        EXPECT_TRUE(waitFor(room.done));
        EXPECT_EQ(room.closeCode.load(), 1001);
        EXPECT_EQ(room.closeReason, "the game sent nothing for 3 s");
        EXPECT_GE(room.pings.load(), 1) << "the room heard from the game while the bound ran";
        EXPECT_FALSE(room.closedForSilence.load());
        return;
    }
    FAIL() << "this test's own thread was held up for the bound in each of 3 tries";
}

// Known long work of the game's (building a map, drawing a world's first frame) is no hang,
// however long it takes: the connection stays open through it, and the game's silence counts
// from its end, so a game that then sends nothing at all is closed as any other. The work
// starts as the connection does, before anything could count as silence (judged from before
// the connection to after the work began, whatever the machine's load).
TEST(WebSocketKeepAlive, KnownLongWorkIsNoHang) {
    constexpr double kBound = 1.5;
    SilenceRule room;
    room.limit = 30.0;
    ScriptedServer server([&](int fd, const std::string& request) { room.serve(fd, request); });
    const auto before = Clock::now();
    auto t = net::connectWebSocket(server.url(), kBound);
    t->busy(true);
    const double untilBusy = std::chrono::duration<double>(Clock::now() - before).count();
    ASSERT_EQ(waitState(*t, 0), 1) << t->error();
    std::this_thread::sleep_for(std::chrono::duration<double>(3.0 * kBound));
    if (untilBusy < kBound) {
        EXPECT_EQ(t->state(), 1) << "busy " << untilBusy << " s after the start: " << t->error();
    }
    const auto done = Clock::now();
    t->busy(false);
    // Nothing more from the game: hung now.
    ASSERT_EQ(waitState(*t, 1), 2);
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - done).count(), kBound) << "counted from the work's end";
    EXPECT_EQ(t->error(), "the connection was closed after this game sent nothing for 1.5 s");
    EXPECT_TRUE(waitFor(room.done));
    EXPECT_EQ(room.closeCode.load(), 1001);
    EXPECT_GE(room.pings.load(), 1) << "the room heard from the game while it was busy";
    EXPECT_FALSE(room.closedForSilence.load());
}

// The figure in "… was busy building the map for 4 s" (the text after `head`, up to " s"
// at the end); negative for another text.
double busyFigure(const std::string& text, const std::string& head) {
    if (text.rfind(head, 0) != 0 || text.size() < head.size() + 3 || text.compare(text.size() - 2, 2, " s") != 0)
        return -1.0;
    const std::string figure = text.substr(head.size(), text.size() - head.size() - 2);
    char* end = nullptr;
    const double seconds = std::strtod(figure.c_str(), &end);
    return !figure.empty() && *end == '\0' ? seconds : -1.0;
}

// Each stretch of known long work has a bound of its own: a hang inside one (a driver, a blocked
// swap) must not keep the player's place for as long as the process lives, yet a slow machine
// going through one stretch after another (building the map, loading it, drawing its first
// frame), each within the bound, is never cut off however long they add up to. Past the bound
// the game's silence runs again, and a game that never ends its work is closed with words that
// say what it was busy with and for how long, not that it sent nothing.
// Judged as the connection sees it: a stretch of the test's own that lasted the bound (its
// thread held up) is no stretch within the bound, and that try is made again.
TEST(WebSocketKeepAlive, KnownLongWorkHasABound) {
    constexpr double kBound = 1.5;
    constexpr double kLongWork = 3.0;
    struct Case {
        const char* what;
        int stretches;           // one after another, each with a name of its own
        double stretchSeconds;   // each one's length; the last of a hang never ends
        bool hangs;
    };
    // Three stretches of 2 s: each longer than the game's silence may be, 6 s in all, past the
    // bound and the silence after it (4.5 s).
    const Case cases[] = {
        {"stretches within the bound, past it in all", 3, 2.0, false},
        {"one stretch that never ends", 1, 0.0, true},
    };
    for (const Case& c : cases) {
        bool judged = false;
        for (int attempt = 0; attempt < 3 && !judged; ++attempt) {
            SilenceRule room;
            room.limit = 30.0;
            ScriptedServer server([&](int fd, const std::string& request) { room.serve(fd, request); });
            auto t = net::connectWebSocket(server.url(), kBound, std::nullopt, kLongWork);
            const auto busyFrom = Clock::now();
            t->busy(true, "building the map");
            ASSERT_EQ(waitState(*t, 0), 1) << c.what << ": " << t->error();
            const double openedAfter = std::chrono::duration<double>(Clock::now() - busyFrom).count();
            if (c.hangs) {
                ASSERT_EQ(waitState(*t, 1), 2) << c.what;
                const double lasted = std::chrono::duration<double>(Clock::now() - busyFrom).count();
                EXPECT_GE(lasted, kLongWork + kBound) << c.what << ": the work's bound, then the game's silence";
                const double said = busyFigure(
                    t->error(), "the connection was closed after this game was busy building the map for ");
                EXPECT_GE(said, kLongWork + kBound - 0.5) << c.what << ": " << t->error();
                EXPECT_LE(said, lasted + 0.5) << c.what << ": " << t->error();
                EXPECT_TRUE(waitFor(room.done)) << c.what;
                EXPECT_EQ(room.closeCode.load(), 1001) << c.what;
                EXPECT_GE(busyFigure(room.closeReason, "the game was busy building the map for "), 0.0)
                    << c.what << ": " << room.closeReason;
                // Open for the bound's last second and more, unless connecting took that long.
                if (openedAfter < kLongWork) {
                    EXPECT_GE(room.pings.load(), 1) << c.what << ": the room heard from the game while it was busy";
                }
                EXPECT_FALSE(room.closedForSilence.load()) << c.what;
                judged = true;
                continue;
            }
            // The game's steps, back to back as in one frame: each ends its stretch and starts the next.
            const char* const names[] = {"building the map", "loading the map for drawing",
                                         "drawing the map's first frame"};
            double longest = openedAfter;
            auto from = busyFrom;
            for (int i = 0; i < c.stretches; ++i) {
                if (i > 0) t->busy(true, names[i % 3]);
                const auto until = from + std::chrono::duration<double>(c.stretchSeconds);
                while (Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                t->busy(false);
                const auto done = Clock::now();
                longest = std::max(longest, std::chrono::duration<double>(done - from).count());
                from = done;
            }
            if (longest >= kLongWork) continue;  // this test's own thread was held up: not judged
            EXPECT_EQ(t->state(), 1) << c.what << ": stretches of " << longest << " s at most: " << t->error();
            t->send(net::Bytes{'a', 'f', 't', 'e', 'r'}, 0.0);
            EXPECT_TRUE(waitFor(room.heardAfter)) << c.what << ": " << t->error();
            EXPECT_FALSE(room.closedForSilence.load()) << c.what;
            judged = true;
        }
        EXPECT_TRUE(judged) << c.what << ": this test's own thread was held up for the bound in each of 3 tries";
    }
}

// The text of a room's close for silence, split at its figure: how long this game had sent
// nothing of its own when the close reached it. A negative figure: another text.
double silenceFigure(const std::string& text) {
    const std::string head =
        "the room heard nothing from this game for too long and closed the connection; this game had sent nothing "
        "of its own for ";
    const std::string tail = " s when the close reached it (closed: 1008 nothing received for too long)";
    if (text.rfind(head, 0) != 0 || text.size() <= head.size() + tail.size() ||
        text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
        return -1.0;
    const std::string figure = text.substr(head.size(), text.size() - head.size() - tail.size());
    char* end = nullptr;
    const double seconds = std::strtod(figure.c_str(), &end);
    return *end == '\0' ? seconds : -1.0;
}

// A room that closes the game for silence all the same (the network held its pings back, say)
// is told in words, with what this end knows: how long the game had sent nothing of its own
// when the close reached it. The connection's pings meanwhile are no message of the game's.
TEST(WebSocketKeepAlive, ARoomClosingForSilenceIsToldInWords) {
    constexpr double kQuiet = 2.5;  // from the game's message to the room's close
    std::atomic<int> pings{0};
    ScriptedServer server([&](int fd, const std::string& request) {
        ScriptedServer::upgrade(fd, request);
        uint8_t op = 0;
        std::string payload;
        if (!readClientMessage(fd, op, payload)) return;
        const auto closeAt = Clock::now() + std::chrono::duration<double>(kQuiet);
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(closeAt - Clock::now()).count();
            if (left <= 0) break;
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            if (!readClientFrame(fd, op, payload)) return;
            if (op == 9) ++pings;
        }
        sendAll(fd, frame(0x88, std::string("\x03\xF0", 2) + "nothing received for too long"));
    });
    auto t = net::connectWebSocket(server.url());
    ASSERT_EQ(waitState(*t, 0), 1) << t->error();
    const auto sent = Clock::now();
    t->send(net::Bytes{1}, 0.0);
    ASSERT_EQ(waitState(*t, 1), 2);
    const double most = std::chrono::duration<double>(Clock::now() - sent).count();
    const double seconds = silenceFigure(t->error());
    EXPECT_GE(pings.load(), 1) << "the connection pinged the room meanwhile";
    EXPECT_GE(seconds, kQuiet) << t->error();
    EXPECT_LE(seconds, most + 0.05) << t->error();
}

// Runs `game` in a process of its own, which says in the end what its connection reported;
// once `heard` holds, stops that process for `seconds`, calling `whileStopped` as it stops and
// `afterResume` once it is let go on. Returns what the game said; `resumedAt` is when it was let
// go on.
std::string runStopped(const std::function<std::string()>& game, const std::atomic<bool>& heard, double seconds,
                       const std::function<void()>& whileStopped, Clock::time_point& resumedAt,
                       const std::function<void()>& afterResume = {}) {
    int report[2];
    if (pipe(report) != 0) return "no pipe";
    const pid_t child = fork();
    if (child < 0) return "no fork";
    if (child == 0) {
        // A process group of its own, which this process keeps from being orphaned: a stopped
        // process in an orphaned group is hung up (SIGHUP) when the shell that started the tests
        // ends meanwhile, as a run started in the background and left does.
        setpgid(0, 0);
        close(report[0]);
        const std::string text = game();
        [[maybe_unused]] const ssize_t w = write(report[1], text.data(), text.size());
        _exit(0);
    }
    close(report[1]);
    std::string text;
    if (waitFor(heard)) {
        kill(child, SIGSTOP);
        int status = 0;
        waitpid(child, &status, WUNTRACED);
        const auto stoppedAt = Clock::now();
        if (!WIFSTOPPED(status)) text = "not stopped: ";
        whileStopped();
        while (Clock::now() - stoppedAt < std::chrono::duration<double>(seconds))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        resumedAt = Clock::now();
        kill(child, SIGCONT);
        if (afterResume) afterResume();
    } else {
        text = "never heard: ";
    }
    char buf[512];
    ssize_t n = 0;
    while ((n = read(report[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A game that said nothing says how its process ended.
    if (WIFSIGNALED(status)) text += "(the game's process ended by signal " + std::to_string(WTERMSIG(status)) + ")";
    return text;
}

// A room that reads the game's first message (`heard`), closes the connection for silence when
// told (`closeNow`), and then reads on until the game's close, noting its code and when it came.
// `served` says its thread is done with the connection: what it noted is then all there is.
struct RoomWhileStopped {
    bool welcomes = false;
    std::atomic<bool> heard{false}, closeNow{false}, closedByRoom{false}, served{false};
    std::atomic<int> closeCode{0};
    std::atomic<Clock::rep> closeCameAt{0};

    void serve(int fd, const std::string& request, bool roomCloses) {
        serveUntilTheEnd(fd, request, roomCloses);
        served = true;
    }
    void serveUntilTheEnd(int fd, const std::string& request, bool roomCloses) {
        ScriptedServer::upgrade(fd, request);
        if (welcomes) sendAll(fd, frame(0x82, std::string("\x0A\x74\x00\x00\x00\x00\x00\x00\x3C\x02", 10)));
        uint8_t op = 0;
        std::string payload;
        if (!readClientMessage(fd, op, payload)) return;
        heard = true;
        if (roomCloses) {
            while (!closeNow.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            sendAll(fd, frame(0x88, std::string("\x03\xF0", 2) + "nothing received for too long"));
            closedByRoom = true;
        }
        while (readClientFrame(fd, op, payload)) {
            if (op != 8) continue;
            closeCameAt = Clock::now().time_since_epoch().count();
            closeCode = payload.size() >= 2 ? (static_cast<uint8_t>(payload[0]) << 8 | static_cast<uint8_t>(payload[1]))
                                            : 1005;
            if (!roomCloses) sendAll(fd, frame(0x88, payload.substr(0, 2)));
            return;
        }
    }
    void close() {
        closeNow = true;
        waitFor(closedByRoom);
    }
};

// A process that was stopped (a closed lid) is not a hung game. The game, in a process of its
// own, sends one message and is then stopped; the room closes it for silence while it is
// stopped, or waits. On resuming, the connection reads what is waiting before it acts on its
// own clocks, and gives up for the game's silence only for one it saw while it ran.
TEST(WebSocketKeepAlive, AStoppedGameIsToldWhatHappenedWhileItWasStopped) {
    struct Case {
        const char* what;
        double bound;     // the connection's limit on the game's silence
        double stopped;   // how long the process is stopped
        bool roomCloses;  // the room closes for silence while it is stopped
    };
    const Case cases[] = {
        {"the room closed it meanwhile", net::kSilentGameSeconds, 3.0, true},
        {"stopped past the game's limit, the room closed it meanwhile", 3.0, 6.0, true},
        {"stopped past the game's limit, the room waited", 3.0, 6.0, false},
    };
    for (const Case& c : cases) {
        RoomWhileStopped room;
        ScriptedServer server([&](int fd, const std::string& request) { room.serve(fd, request, c.roomCloses); });
        const auto game = [&] {
            // One message, then nothing; what the connection says in the end.
            auto t = net::connectWebSocket(server.url(), c.bound);
            if (waitState(*t, 0) != 1) return "never opened: " + t->error();
            t->send(net::Bytes{1}, 0.0);
            waitState(*t, 1, 60.0);
            return t->error();
        };
        Clock::time_point resumedAt;
        const std::string text = runStopped(
            game, room.heard, c.stopped, [&] { if (c.roomCloses) room.close(); }, resumedAt);
        // The game's process has ended, but the room's thread may not have read its close yet.
        EXPECT_TRUE(waitFor(room.served)) << c.what;
        if (c.roomCloses) {
            const double seconds = silenceFigure(text);
            EXPECT_GE(seconds, c.stopped) << c.what << ": " << text;
            EXPECT_EQ(room.closeCode.load(), 1008) << c.what << ": the room's close echoed";
        } else {
            EXPECT_EQ(text, "the connection was closed after this game sent nothing for 3 s") << c.what;
            EXPECT_EQ(room.closeCode.load(), 1001) << c.what;
            // The limit ran on from the resumption, not through the time stopped (of which the
            // last second, a wait the connection had asked for, may count, and the moment
            // before it was stopped).
            const Clock::time_point came{Clock::duration(room.closeCameAt.load())};
            EXPECT_GE(std::chrono::duration<double>(came - resumedAt).count(), c.bound - 2.0) << c.what;
        }
    }
}

// The whole game, stopped past its own limit on the room's silence (30 s) while the room
// closed it: on resuming it says what the room did, not that the room stopped sending, however
// its frames and the connection's thread happen to take turns.
TEST(WebSocketKeepAlive, AGameStoppedPastTheRoomsSilenceLimitSaysTheRoomClosedIt) {
    RoomWhileStopped room;
    room.welcomes = true;
    ScriptedServer server([&](int fd, const std::string& request) { room.serve(fd, request, true); });
    const auto game = [&] {
        net::Client client(net::connectWebSocket(server.url()), "stopped");
        const auto start = Clock::now();
        while (client.state < 2 && Clock::now() - start < std::chrono::seconds(120)) {
            const double now = std::chrono::duration<double>(Clock::now() - start).count();
            client.frame(now, 0.001f, 0, 0.0f, 0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return client.error();
    };
    Clock::time_point resumedAt;
    const std::string text =
        runStopped(game, room.heard, net::kSilentRoomSeconds + 2.0, [&] { room.close(); }, resumedAt);
    EXPECT_GE(silenceFigure(text), net::kSilentRoomSeconds) << text;
}

// A stop while the upgrade's answer is awaited is no slow server: the wait's deadline runs on
// the process's running time. Stopped past the whole wait, the game opens the WebSocket when the
// answer comes after it runs again (a moment after, so that its thread has looked at the clock
// by then).
TEST(WebSocketKeepAlive, AStopInsideTheUpgradeIsNoTimeOut) {
    std::atomic<bool> heard{false}, answerNow{false};
    ScriptedServer server([&](int fd, const std::string& request) {
        heard = true;
        while (!answerNow.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ScriptedServer::upgrade(fd, request);
    });
    const auto game = [&]() -> std::string {
        auto t = net::connectWebSocket(server.url());
        const int state = waitState(*t, 0, 60.0);
        return state == 1 ? std::string("open") : "state " + std::to_string(state) + ": " + t->error();
    };
    Clock::time_point resumedAt;
    const std::string text = runStopped(
        game, heard, net::ByteStream::kTimeoutMs / 1000.0 + 1.5, [] {}, resumedAt, [&] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            answerNow = true;
        });
    EXPECT_EQ(text, "open");
}

// Back from a stop, the game's frame goes on at once: the connection reads what waited on its
// own thread, and the frame never waits for it (a hitch just as the player comes back). Here the
// room sends nothing meanwhile, so the connection's thread has nothing to read. Judged by the
// frame's own thread: the update after the stop blocked not once.
TEST(WebSocketKeepAlive, TheFrameAfterAStopNeverWaits) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::atomic<bool> heard{false};
        ScriptedServer server([&](int fd, const std::string& request) {
            ScriptedServer::upgrade(fd, request);
            if (!awaitClientMessage(fd)) return;
            heard = true;
            uint8_t op = 0;
            std::string payload;
            while (readClientFrame(fd, op, payload)) {
                if (op != 8) continue;
                sendAll(fd, frame(0x88, payload.substr(0, 2)));
                return;
            }
        });
        const auto game = [&]() -> std::string {
            auto t = net::connectWebSocket(server.url());
            if (waitState(*t, 0) != 1) return "never opened: " + t->error();
            const auto start = Clock::now();
            const auto clock = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
            t->update(clock());
            t->send(net::Bytes{1}, clock());
            auto last = Clock::now();
            while (t->state() == 1 && Clock::now() - start < std::chrono::seconds(60)) {
                rusage before{}, after{};
                const auto began = Clock::now();
                getrusage(RUSAGE_THREAD, &before);
                t->update(clock());
                getrusage(RUSAGE_THREAD, &after);
                const auto ended = Clock::now();
                if (ended - last > std::chrono::seconds(1)) {
                    // Stopped inside this update, not before it: not judged.
                    if (began - last <= std::chrono::seconds(1)) return "stopped inside";
                    char text[64];
                    std::snprintf(text, sizeof text, "%ld %.3f", after.ru_nvcsw - before.ru_nvcsw,
                                  std::chrono::duration<double>(ended - began).count());
                    return text;
                }
                std::vector<net::Received> got;
                t->drain(got);
                last = Clock::now();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return "no stop seen: " + t->error();
        };
        Clock::time_point resumedAt;
        const std::string text = runStopped(game, heard, 3.0, [] {}, resumedAt);
        if (text == "stopped inside") continue;
        long waits = -1;
        double seconds = 0.0;
        ASSERT_EQ(std::sscanf(text.c_str(), "%ld %lf", &waits, &seconds), 2) << text;
        EXPECT_EQ(waits, 0) << "the update after the stop waited (" << seconds << " s)";
        return;
    }
    FAIL() << "stopped inside the update in each of 3 tries";
}

// A game on a slow machine (its frames 600 ms apart, as software GL draws them on a quarter of
// one core) is no game back from a stop: a room that goes silent, its connection open, is given
// up on as a fast game gives it up, with the same words, on the first frame past the room's time
// or the next. Judged on the game's own clock and by its frames, whatever the machine's load.
// Joined, the game's frames send inputs until the room is quiet, each waking the connection's
// thread just after the frame's look at it.
TEST(WebSocketKeepAlive, ASlowGameGivesUpOnASilentRoomInTime) {
    struct Case {
        const char* what;
        bool joins;          // the room welcomes the game and sends it its first snapshot, then nothing
        const char* error;   // on the screen
        const char* reason;  // of the game's close
    };
    const Case cases[] = {
        {"joined, then nothing", true, "nothing has come from the room for 30 s",
         "nothing has come from the room for 30 s"},
        {"never welcomed", false, "the room did not welcome us", "the room did not welcome us within 10 s"},
    };
    constexpr auto kFrameGap = std::chrono::milliseconds(600);
    auto map = std::make_unique<sim::Map>();
    sim::buildMap(*map, 0);
    WireSnapshot first;
    sim::spawnPlayer(first.own, map->spawns[0]);
    const net::Bytes welcomeMessage = welcome(0), snapshot = first.build();
    const auto bytesText = [](const net::Bytes& b) { return std::string(b.begin(), b.end()); };
    for (const Case& c : cases) {
        std::atomic<int> inputs{0};
        std::atomic<bool> closed{false};
        std::string closeReason;  // written before closed
        ScriptedServer server([&](int fd, const std::string& request) {
            ScriptedServer::upgrade(fd, request);
            if (c.joins) sendAll(fd, frame(0x82, bytesText(welcomeMessage)) + frame(0x82, bytesText(snapshot)));
            // Open but silent, as a stopped host is: it answers the game's close alone.
            uint8_t op = 0;
            std::string payload;
            while (readClientFrame(fd, op, payload)) {
                if (op == 2 && !payload.empty() && payload[0] == sim::Msg::Inputs) ++inputs;
                if (op != 8) continue;
                closeReason = payload.size() > 2 ? payload.substr(2) : std::string();
                closed = true;
                sendAll(fd, frame(0x88, payload.substr(0, 2)));
                return;
            }
        });
        net::Client game(net::connectWebSocket(server.url()), "slow");
        const auto start = Clock::now();
        double last = 0.0;
        int frames = 0;
        int latePast = 0;  // frames that came past the room's time and did not give up
        bool gaveUpPast = false;  // the frame that gave up came past the room's time
        while (game.state < 2 && latePast < 5 && Clock::now() - start < std::chrono::seconds(120)) {
            const auto began = Clock::now();
            const double now = std::chrono::duration<double>(began - start).count();
            // The room's time as the game has it before this frame: the frame gives up once past it.
            const double from = c.joins ? std::max(game.lastSnapTime, game.joinedAt) : game.helloAt;
            const double limit = c.joins ? net::kSilentRoomSeconds : game.welcomeSeconds;
            const bool past = (c.joins ? game.state == 1 : game.helloAt >= 0.0) && now - from > limit;
            game.frame(now, static_cast<float>(now - last), sim::Button::Forward, 0.0f, 0.0f);
            last = now;
            ++frames;
            if (past && game.state < 2) ++latePast;
            gaveUpPast = past;
            std::this_thread::sleep_until(began + kFrameGap);
        }
        EXPECT_EQ(game.state, 3) << c.what << " after " << frames << " frames: " << game.error();
        if (game.state != 3) continue;
        EXPECT_EQ(game.error(), c.error) << c.what;
        EXPECT_TRUE(gaveUpPast) << c.what << ": gave up before the room's time";
        EXPECT_LE(latePast, 1) << c.what << ": frames past the room's time that did not give up";
        EXPECT_TRUE(waitFor(closed)) << c.what;
        EXPECT_EQ(closeReason, c.reason) << c.what;
        if (c.joins) {
            EXPECT_TRUE(game.haveOwn) << c.what;
            EXPECT_GE(inputs.load(), 1) << c.what << ": the frames sent inputs before the room was quiet";
        }
    }
}

// The socket of this process connected to `port` on loopback; -1 when none is.
int socketTo(int port) {
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    int found = -1;
    while (const dirent* e = readdir(dir)) {
        const int fd = std::atoi(e->d_name);
        if (fd <= 2 || fd == dirfd(dir)) continue;
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0 && len == sizeof peer &&
            peer.sin_family == AF_INET && ntohs(peer.sin_port) == port) {
            found = fd;
            break;
        }
    }
    closedir(dir);
    return found;
}

// What reached a stopped process waited unread: the connection says when the process ran again,
// on the caller's clock, so that a round trip or a run of arrivals across the stop is not taken
// for the network's. The room sends a message while the game's process is stopped; the game
// reads it and asks at once when its process ran again. The stop is noted by then, and no
// later than the message was read: a stop noted after it would leave a game that reads between
// the two taking the message for one that came through the network. Short stops count as long
// ones do, and so does a stop while the connection's thread is held in a write that the network
// does not take (its socket's send buffer made small and the room reading nothing, a write many
// times what both ends' buffers hold cannot end before the room reads).
TEST(WebSocketKeepAlive, AStoppedProcessIsToldWhenItRanAgain) {
    struct Case {
        const char* what;
        double stopped;  // seconds
        bool inWrite;    // the connection's thread is held in a write when the process stops
    };
    const Case cases[] = {
        {"waiting to read, 3 s", 3.0, false},
        {"waiting to read, 0.7 s", 0.7, false},
        {"held in a write, 3 s", 3.0, true},
        {"held in a write, 0.7 s", 0.7, true},
    };
    constexpr size_t kBig = 2u << 20;
    constexpr int kBuffer = 16384;  // asked of both ends; the kernel doubles it for its bookkeeping
    for (const Case& c : cases) {
        std::atomic<bool> heard{false}, sendNow{false}, sent{false};
        int roomBuffer = -1;
        ScriptedServer server(
            [&](int fd, const std::string& request) {
                ScriptedServer::upgrade(fd, request);
                socklen_t len = sizeof roomBuffer;
                getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &roomBuffer, &len);
                uint8_t op = 0;
                std::string payload;
                // The game's message's first bytes mean it is on its way, and a large one holds
                // the connection's thread in its write.
                if (!awaitClientMessage(fd)) return;
                heard = true;
                while (!sendNow.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                sendAll(fd, frame(0x82, "while stopped"));
                sent = true;
                while (readClientFrame(fd, op, payload)) {
                    if (op != 8) continue;
                    sendAll(fd, frame(0x88, payload.substr(0, 2)));
                    return;
                }
            },
            true, 1, kBuffer);
        // The game's clock is the steady clock's own seconds, which both processes read alike.
        const auto seconds = [] { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); };
        const auto game = [&]() -> std::string {
            auto t = net::connectWebSocket(server.url());
            if (waitState(*t, 0) != 1) return "never opened: " + t->error();
            t->update(seconds());
            const double before = t->ranAgainAt();
            int sendBuffer = 0;
            if (c.inWrite) {
                const int fd = socketTo(server.port);
                socklen_t len = sizeof sendBuffer;
                if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kBuffer, sizeof kBuffer) != 0 ||
                    getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, &len) != 0)
                    return "no socket to make small";
                t->send(net::Bytes(kBig, 7), seconds());
            } else {
                t->send(net::Bytes{1}, seconds());
            }
            std::vector<net::Received> got;
            double noted = 0.0;
            double last = seconds();
            const double end = last + 60.0;
            while (got.empty() && t->state() == 1 && seconds() < end) {
                // Back from the stop, the next look waits a moment, as a long frame would: what
                // waited is read by then, before this reading of the clock.
                if (seconds() - last > 0.5) std::this_thread::sleep_for(std::chrono::milliseconds(500));
                t->update(seconds());
                t->drain(got);
                noted = t->ranAgainAt();
                last = seconds();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            const double drained = seconds();
            if (got.empty()) return "nothing came: " + t->error();
            char text[256];
            std::snprintf(text, sizeof text, "%.17g %.17g %.17g %.17g %d", before, noted, got[0].at, drained, sendBuffer);
            return text;
        };
        Clock::time_point resumedAt;
        const std::string text = runStopped(
            game, heard, c.stopped, [&] { sendNow = true; waitFor(sent); }, resumedAt);
        double before = 0.0, noted = 0.0, arrived = 0.0, drained = 0.0;
        int sendBuffer = 0;
        ASSERT_EQ(std::sscanf(text.c_str(), "%lf %lf %lf %lf %d", &before, &noted, &arrived, &drained, &sendBuffer), 5)
            << c.what << ": " << text;
        if (c.inWrite) {
            ASSERT_GT(sendBuffer, 0) << c.what;
            ASSERT_GT(roomBuffer, 0) << c.what;
            ASSERT_GT(kBig, 16u * static_cast<size_t>(sendBuffer + roomBuffer)) << c.what;
        }
        const double resumed = std::chrono::duration<double>(resumedAt.time_since_epoch()).count();
        // A thread late on a busy machine may have been taken for a short stop before; never
        // for one within this stop.
        EXPECT_LT(before, resumed - c.stopped) << c.what << ": " << text;
        EXPECT_GE(noted, resumed) << c.what << ": the stop was noted: " << text;
        EXPECT_LE(noted, arrived) << c.what << ": noted no later than what waited was read: " << text;
        EXPECT_GE(arrived, resumed) << c.what << ": " << text;
        EXPECT_LE(arrived, drained) << c.what << ": " << text;
    }
}

}  // namespace
