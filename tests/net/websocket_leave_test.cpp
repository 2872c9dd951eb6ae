// The WebSocket transport leaving a room: the close frame it owes the room however the leave
// and the room's own last words cross, and the reason a leave carries.
#include <dirent.h>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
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

// The client's end of the server's connection `serverFd`, in this very process: the socket whose
// own address is that connection's peer address; -1 when none is found.
int clientSocketOf(int serverFd) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    if (getpeername(serverFd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) return -1;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    int found = -1;
    while (const dirent* e = readdir(dir)) {
        const int fd = std::atoi(e->d_name);
        if (fd <= 2 || fd == serverFd || fd == dirfd(dir)) continue;
        sockaddr_in own{};
        len = sizeof own;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&own), &len) == 0 && len == sizeof own &&
            own.sin_family == AF_INET && own.sin_port == peer.sin_port && own.sin_addr.s_addr == peer.sin_addr.s_addr) {
            found = fd;
            break;
        }
    }
    closedir(dir);
    return found;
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

}  // namespace
