// The WebSocket transport leaving a room: the close frame it owes the room however the leave
// and the room's own last words cross, the reason a leave carries, and the end of the connection
// in order within its half second whatever the room goes on sending.
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "net/transport.h"
#include "scripted_server.h"

namespace {

using namespace nettest;
using namespace std::string_literals;

bool waitFor(const std::atomic<bool>& flag, double seconds = 30.0) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (!flag.load() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return flag.load();
}

int closeCodeOf(const std::string& payload) {
    return payload.size() >= 2 ? (static_cast<uint8_t>(payload[0]) << 8 | static_cast<uint8_t>(payload[1])) : 1005;
}

int intOption(int fd, int level, int name) {
    int v = 0;
    socklen_t len = sizeof v;
    return getsockopt(fd, level, name, &v, &len) == 0 ? v : -1;
}

// The game leaves while the connection's thread is held in a large write (a stalled network)
// and the room's last frame already waits unread behind it: the leave changes nothing of what
// that frame is owed. The room's close is answered, and a frame breaking the protocol gets
// 1002, when the write is done.
// The thread is held for sure: its socket's send buffer is made small (which also stops the
// kernel growing it) and the room reads nothing, so a write many times what both ends' buffers
// hold cannot end. When the room's frame has gone, the bytes of the write the client's kernel
// has taken are counted, to show the write still unfinished.
TEST(WebSocketLeave, ALeaveWhileTheRoomsLastFrameWaitsUnreadStillSendsAClose) {
    struct Case {
        const char* what;
        std::string roomSends;   // while the client's write is blocked
        std::vector<int> codes;  // the client's close may carry any of these
    };
    const Case cases[] = {
        {"the room's close", frame(0x88, "\x0F\xA0"s + "room closed"), {4000, 1000}},
        {"a reserved bit", "\xC2\x00"s, {1002}},
    };
    constexpr size_t kBig = 2u << 20;
    constexpr int kSendBuffer = 16384;  // asked; the kernel doubles it for its bookkeeping
    for (const Case& c : cases) {
        std::atomic<bool> ready{false}, writing{false}, left{false}, done{false};
        size_t bigBytes = 0;
        int code = 0;     // of the client's close frame; 0 when none came
        int buffers = -1;  // the client's send buffer and the room's receive buffer, as set
        long taken = -1;   // bytes of the client's write its kernel had taken when the room's frame went
        ScriptedServer server(
            [&](int fd, const std::string& request) {
                ScriptedServer::upgrade(fd, request);
                const int client = clientSocketOf(fd);
                if (client >= 0 && setsockopt(client, SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof kSendBuffer) == 0)
                    buffers = intOption(client, SOL_SOCKET, SO_SNDBUF) + intOption(fd, SOL_SOCKET, SO_RCVBUF);
                ready = true;
                if (client < 0) return;
                const timeval wait{30, 0};  // generous: a busy machine
                setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
                uint8_t op = 0;
                std::string payload;
                // The large message's first bytes mean the client's thread is inside its write.
                if (!awaitClientMessage(fd)) return;
                sendAll(fd, c.roomSends);
                // What the client's kernel has taken of the write: its own queue and what waits
                // here unread. Less than the message, and the write has not returned.
                int queued = 0, unread = 0;
                if (ioctl(client, SIOCOUTQ, &queued) == 0 && ioctl(fd, FIONREAD, &unread) == 0)
                    taken = static_cast<long>(queued) + unread;
                writing = true;
                if (!waitFor(left)) return;
                while (readClientFrame(fd, op, payload)) {
                    if (op == 2) bigBytes = payload.size();
                    if (op == 8) {
                        code = closeCodeOf(payload);
                        break;
                    }
                }
                done = true;
            },
            true, 1, 4096);
        auto t = net::connectWebSocket(server.url());
        ASSERT_EQ(waitState(*t, 0), 1) << c.what << ": " << t->error();
        ASSERT_TRUE(waitFor(ready)) << c.what;
        ASSERT_GT(buffers, 0) << c.what << ": the client's socket was not found";
        ASSERT_GT(kBig, 16u * static_cast<size_t>(buffers)) << c.what;
        t->send(net::Bytes(kBig, 7), 0.0);
        ASSERT_TRUE(waitFor(writing)) << c.what;
        EXPECT_GE(taken, 0) << c.what;
        EXPECT_LT(taken, static_cast<long>(kBig)) << c.what << ": the write had ended when the room's frame went";
        t->leave(std::string());
        left = true;
        ASSERT_TRUE(waitFor(done)) << c.what << ": " << t->error();
        EXPECT_EQ(bigBytes, kBig) << c.what;
        EXPECT_TRUE(std::find(c.codes.begin(), c.codes.end(), code) != c.codes.end())
            << c.what << ": the client's close carried " << code << " (0: no close at all)";
        EXPECT_EQ(waitState(*t, 1), 2) << c.what;
    }
}

// A leave's reason goes to the room in the close frame, cut to the 123 bytes a close frame
// holds after its code, and never inside a character.
TEST(WebSocketLeave, ALeavesReasonGoesInItsCloseWithinAFramesRoom) {
    const std::string euros = std::string(120, 'a') + "\xE2\x82\xAC\xE2\x82\xAC";  // 126 bytes
    struct Case {
        const char* what;
        std::string reason;
        std::string said;
    };
    const Case cases[] = {
        {"no reason", "", ""},
        {"a reason in words", "nothing has come from the room for 30 s", "nothing has come from the room for 30 s"},
        {"a long reason is cut", std::string(200, 'r'), std::string(123, 'r')},
        {"a cut falls between two characters", euros, std::string(120, 'a') + "\xE2\x82\xAC"},
        // Byte 123 falls inside the euro sign (bytes 122 to 124): the cut comes before it.
        {"a cut falls before a character it would split", std::string(122, 'a') + "\xE2\x82\xAC\xE2\x82\xAC",
         std::string(122, 'a')},
        {"a cut falls before a four-byte character it would split", std::string(121, 'a') + "\xF0\x9F\x98\x80",
         std::string(121, 'a')},
    };
    for (const Case& c : cases) {
        std::atomic<bool> heard{false}, done{false};
        int code = 0;
        std::string reason;
        ScriptedServer server([&](int fd, const std::string& request) {
            ScriptedServer::upgrade(fd, request);
            uint8_t op = 0;
            std::string payload;
            if (!readClientMessage(fd, op, payload)) return;
            heard = true;
            while (readClientFrame(fd, op, payload)) {
                if (op != 8) continue;
                code = closeCodeOf(payload);
                reason = payload.size() > 2 ? payload.substr(2) : std::string();
                sendAll(fd, frame(0x88, payload.substr(0, 2)));
                break;
            }
            done = true;
        });
        auto t = net::connectWebSocket(server.url());
        ASSERT_EQ(waitState(*t, 0), 1) << c.what << ": " << t->error();
        t->send(net::Bytes{1}, 0.0);
        ASSERT_TRUE(waitFor(heard)) << c.what;
        t->leave(c.reason);
        ASSERT_TRUE(waitFor(done)) << c.what;
        EXPECT_EQ(code, 1000) << c.what;
        EXPECT_EQ(reason, c.said) << c.what;
    }
}

// A full inbox ends the connection with a close that says why, so the room's log tells it from a
// quit and from a lost line; whose doing it was, the words say. A game that took nothing for
// longer than its connection waits for it (its known long work, then its silence) could not keep
// up: it gives the room up as a player who leaves. Filled sooner, the inbox was filled by a room
// that sent more than a room may: the game leaves with words that say what the room did.
TEST(WebSocketLeave, AFullInboxIsAGiveUpThatSaysWhy) {
    struct Case {
        const char* what;
        double limits;    // the connection's bounds on the game's silence and its known long work
        double quiet;     // seconds the room waits after the upgrade before its burst
        int code;         // of the game's close
        std::string reason;
        std::string error;  // the start of the game's words
    };
    const Case cases[] = {
        {"a game that took nothing for longer than it may be held up", 1.0, 3.0, 1000, net::kInboxFullReason,
         net::inboxFullError()},
        {"a room that sent more than a room may", net::kSilentGameSeconds, 0.0, 1008,
         "the room sent more than a room may",
         "receiving failed (105: the room sent more than a room may, over 163,000 messages in "},
    };
    for (const Case& c : cases) {
        std::atomic<bool> done{false};
        int code = 0;
        std::string reason;
        ScriptedServer server([&](int fd, const std::string& request) {
            ScriptedServer::upgrade(fd, request);
            std::this_thread::sleep_for(std::chrono::duration<double>(c.quiet));
            std::string burst;
            for (size_t i = 0; i <= net::kMaxInboxMessages; ++i) burst += frame(0x82, "x");
            sendAll(fd, burst);
            const timeval wait{30, 0};  // generous: a busy machine
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            uint8_t op = 0;
            std::string payload;
            while (readClientFrame(fd, op, payload)) {
                if (op != 8) continue;
                code = closeCodeOf(payload);
                reason = payload.size() > 2 ? payload.substr(2) : std::string();
                break;
            }
            done = true;
        });
        // The game sends all along, so that its silence is never what ends it; it takes nothing.
        auto t = net::connectWebSocket(server.url(), c.limits, std::nullopt, c.limits);
        const auto end = Clock::now() + std::chrono::seconds(60);
        while (!done.load() && Clock::now() < end) {
            t->send(net::Bytes{1}, 0.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(done.load()) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_EQ(reason, c.reason) << c.what;
        EXPECT_EQ(waitState(*t, 1), 2) << c.what;
        EXPECT_EQ(t->error().rfind(c.error, 0), 0u) << c.what << ": " << t->error();
    }
}

// However the game's close comes (a leave, the game letting go of the transport at once, the
// connection's own give-up, its answer to the room's close), a room that keeps sending after it
// holds the connection no longer than its half second: the game gives the room a part of it to
// end the TCP connection itself, as RFC 6455 asks, then ends its own side and drops what still
// comes until the room's end. The room (which stops once the game's end comes) sees the game's
// FIN soon after the close, never the whole flood, and no reset; the transport says it is over
// (state 2) only once the connection has ended so, and a game letting go of it waits half a
// second at most. The same on a machine too slow to read the flood as fast as it comes: the
// connection's threads share one core with spinning threads until the room is done.
TEST(WebSocketLeave, ARoomThatKeepsSendingHoldsNoCloseOpen) {
    enum class End { Leave, LeaveLetGo, Quit, GameSilent, RoomCloses };
    struct Case {
        const char* what;
        End end;
        bool answers;  // the room answers the game's close at once, in its flood
    };
    const Case cases[] = {
        {"a leave the room answers", End::Leave, true},
        {"a leave the room never answers", End::Leave, false},
        {"a give-up let go of at once", End::LeaveLetGo, false},
        {"a quit: the transport destroyed", End::Quit, true},
        {"the connection's own give-up for the game's silence", End::GameSilent, false},
        {"the room's own close, answered", End::RoomCloses, false},
    };
    // Far below the flood's 10 s, far above the half second, for a busy machine.
    constexpr double kBound = 2.0;
    for (const bool starved : {false, true}) {
        for (const Case& c : cases) {
            const std::string what = std::string(c.what) + (starved ? ", starved" : "");
            FloodingRoom room(c.answers);
            ScriptedServer server([&](int fd, const std::string& request) { room.serve(fd, request); });
            const std::vector<pid_t> before = threadIds();
            auto t = net::connectWebSocket(server.url(), c.end == End::GameSilent ? 1.0 : net::kSilentGameSeconds);
            ASSERT_EQ(waitState(*t, 0), 1) << what << ": " << t->error();
            ASSERT_TRUE(waitFor(room.flooding)) << what;
            std::optional<Starved> slow;
            if (starved) slow.emplace(newThreads(before, {room.readerId.load()}), [&] { return room.over.load(); });
            bool endedInOrder = true;  // when the transport first said it was over
            const auto start = Clock::now();
            if (c.end == End::Leave || c.end == End::LeaveLetGo) t->leave(c.end == End::Leave ? "" : "given up");
            if (c.end == End::RoomCloses) room.closeNow = true;
            if (c.end != End::LeaveLetGo && c.end != End::Quit) {
                while (t->state() != 2 && Clock::now() - start < std::chrono::seconds(30))
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                endedInOrder = room.finCame.load() && room.roomEnded.load();
                EXPECT_EQ(t->state(), 2) << what;
            }
            const auto letting = Clock::now();
            t.reset();
            const double letGo = std::chrono::duration<double>(Clock::now() - letting).count();
            ASSERT_TRUE(waitFor(room.over, 90.0)) << what;
            slow.reset();
            EXPECT_TRUE(room.closeCame.load()) << what << ": no close reached the room";
            EXPECT_TRUE(room.finCame.load()) << what << ": the game did not end its side in order";
            EXPECT_FALSE(room.reset.load()) << what << ": the connection was reset (" << room.resetCode.load() << ")";
            EXPECT_GE(room.secondsToFin(), 0.0) << what;
            EXPECT_LT(room.secondsToFin(), kBound) << what << ": the game's end came that long after its close";
            EXPECT_TRUE(endedInOrder) << what << ": over before the connection had ended in order";
            EXPECT_LT(letGo, 1.0) << what << ": letting go of the transport took that long";
        }
    }
}

}  // namespace
