// The WebSocket transport leaving a room: the close frame it owes the room however the leave
// and the room's own last words cross, and the reason a leave carries.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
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

// The game leaves while the connection's thread is held in a large write (a stalled network)
// and the room's last frame already waits unread behind it: the leave changes nothing of what
// that frame is owed. The room's close is answered, and a frame breaking the protocol gets
// 1002, when the write is done.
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
    constexpr size_t kBig = 2u << 20;  // far more than both sides' buffers hold while unread
    for (const Case& c : cases) {
        std::atomic<bool> writing{false}, left{false}, done{false};
        size_t bigBytes = 0;
        int code = 0;  // of the client's close frame; 0 when none came
        ScriptedServer server(
            [&](int fd, const std::string& request) {
                ScriptedServer::upgrade(fd, request);
                const timeval wait{30, 0};  // generous: a busy machine
                setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
                uint8_t op = 0;
                std::string payload;
                // Keep-alive pings may come first; the large message's first bytes mean the
                // client's thread is inside its write, which cannot end while nothing is read.
                for (;;) {
                    uint8_t head[2];
                    if (recv(fd, head, 2, MSG_PEEK | MSG_WAITALL) != 2) return;
                    if ((head[0] & 0x0F) == 2) break;
                    if (!readClientFrame(fd, op, payload)) return;
                }
                sendAll(fd, c.roomSends);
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
        t->send(net::Bytes(kBig, 7), 0.0);
        ASSERT_TRUE(waitFor(writing)) << c.what;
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
        {"a reason in words", "the room stopped sending: no snapshot for 30 s",
         "the room stopped sending: no snapshot for 30 s"},
        {"a long reason is cut", std::string(200, 'r'), std::string(123, 'r')},
        {"a cut falls before a character it would split", euros, std::string(120, 'a') + "\xE2\x82\xAC"},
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

// A game that cannot keep up with the room (its inbox full) gives the room up as a player who
// leaves, and says why in its close: the room's log tells it from a quit and from a lost line.
TEST(WebSocketLeave, AFullInboxIsAGiveUpThatSaysWhy) {
    std::atomic<bool> done{false};
    int code = 0;
    std::string reason;
    ScriptedServer server([&](int fd, const std::string& request) {
        ScriptedServer::upgrade(fd, request);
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
    auto t = net::connectWebSocket(server.url());
    ASSERT_TRUE(waitFor(done));
    EXPECT_EQ(code, 1000);
    EXPECT_EQ(reason, net::kInboxFullReason);
    EXPECT_EQ(waitState(*t, 1), 2);
    EXPECT_EQ(t->error(), net::inboxFullError());
}

}  // namespace
