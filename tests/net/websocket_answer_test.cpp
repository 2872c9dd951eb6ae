// The upgrade answer's corners against a scripted server on loopback: interim answers before
// the 101, read past within the answer's own bounds, and 101 answers that open as they are.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/client.h"
#include "net/transport.h"
#include "net/websocket_handshake.h"
#include "scripted_server.h"
#include "wire_builders.h"

namespace {

using namespace nettest;

std::string text(const net::Bytes& b) { return std::string(b.begin(), b.end()); }

std::string answer101(const std::string& request, const std::string& status = "HTTP/1.1 101 Switching Protocols",
                      const std::string& fields = "") {
    return status + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
           acceptFor(ScriptedServer::keyOf(request)) + "\r\n" + fields + "\r\n";
}

// Each answer opens the WebSocket and the game plays on it: its Hello reaches the room, and the
// room's Welcome joins it. A ping sent with the 101, in one piece with the interim answers before
// it, is read as the WebSocket's first frame and answered.
TEST(WebSocketAnswer, InterimAnswersAreReadPastAndPlainAnswersOpen) {
    const std::string hints = "HTTP/1.1 103 Early Hints\r\nLink: </x>; rel=preload\r\n\r\n";
    struct Case {
        const char* what;
        std::string before;  // sent first, on its own
        std::string status;  // of the 101
        std::string fields;  // more of the 101's header fields
        bool ping;           // a ping follows the 101 in one piece with it
        bool bareLf = false;  // every line of every answer ends in a bare LF
    };
    const Case cases[] = {
        {"103 Early Hints with a Link", hints, "HTTP/1.1 101 Switching Protocols", "", false},
        {"100 Continue", "HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 101 Switching Protocols", "", false},
        {"100 Continue and 103 in one piece with the 101 and a ping", "", "HTTP/1.1 101 Switching Protocols", "", true},
        {"a 101 without a reason", "", "HTTP/1.1 101", "", false},
        {"a 101 with an empty reason", "", "HTTP/1.1 101 ", "", false},
        {"empty subprotocol and extension lines", "", "HTTP/1.1 101 Switching Protocols",
         "Sec-WebSocket-Protocol:\r\nSec-WebSocket-Extensions: , \r\n", false},
        // A later HTTP/1.x is read as HTTP/1.1.
        {"HTTP/1.2", "", "HTTP/1.2 101 Switching Protocols", "", false},
        {"lines ending in a bare LF", "", "HTTP/1.1 101 Switching Protocols", "", false, true},
        {"lines ending in a bare LF, after a 103 and with a ping", hints, "HTTP/1.1 101 Switching Protocols", "", true,
         true},
    };
    const auto sent = [](const Case& c, std::string answer) {
        if (!c.bareLf) return answer;
        for (size_t at = answer.find("\r\n"); at != std::string::npos; at = answer.find("\r\n", at))
            answer.erase(at, 1);
        return answer;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<bool> heardHello{false}, heardPong{false};
        ScriptedServer server([&](int fd, const std::string& request) {
            if (!c.before.empty()) {
                sendAll(fd, sent(c, c.before));
                // On its own, as a proxy sends it while the room's host has not answered yet.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            const std::string interims = c.ping ? "HTTP/1.1 100 Continue\r\n\r\n" + hints + "HTTP/1.1 100 \r\n\r\n" : "";
            sendAll(fd, sent(c, interims + answer101(request, c.status, c.fields)) + (c.ping ? frame(0x89, "hi") : ""));
            // The pong and the Hello may come in either order.
            uint8_t op = 0;
            std::string payload;
            while ((!heardHello.load() || heardPong.load() != c.ping) && readClientMessage(fd, op, payload)) {
                if (op == 10 && payload == "hi") heardPong = true;
                if (op != 2 || heardHello.load()) continue;
                heardHello = !payload.empty() && payload[0] == 1;
                sendAll(fd, frame(0x82, text(welcome(5))));
            }
        });
        net::Client client(net::connectWebSocket(server.url()), "early");
        double clock = 0.0;
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (client.state == 0 && Clock::now() < end) {
            clock += 0.001;
            client.frame(clock, 0.001f, 0, 0.0f, 0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(client.state, 1) << client.error();
        EXPECT_EQ(client.myId, 5);
        EXPECT_TRUE(heardHello.load());
        EXPECT_EQ(heardPong.load(), c.ping);
    }
}

// Interim answers count toward the header limit with the answer after them: a server that sends
// them without end fails, as one whose header is too long does.
TEST(WebSocketAnswer, InterimAnswersShareTheHeaderLimit) {
    const std::string hint = "HTTP/1.1 103 Early Hints\r\nLink: </" + std::string(1000, 'x') + ">\r\n\r\n";
    const size_t within = (net::kMaxResponseHeader - 400) / hint.size();  // with room for the 101
    struct Case {
        const char* what;
        size_t hints;        // interim answers before the 101
        size_t fieldLength;  // of a field of the 101's own
        bool opens;
    };
    const Case cases[] = {
        {"interim answers within the limit with the 101", within, 0, true},
        {"interim answers past the limit with the 101", within, net::kMaxResponseHeader - within * hint.size(), false},
        {"interim answers past the limit on their own", within + 2, 0, false},
        {"a 101 within the limit on its own", 0, net::kMaxResponseHeader - 400, true},
        {"a 101 past the limit on its own", 0, net::kMaxResponseHeader, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedServer server([&](int fd, const std::string& request) {
            std::string all;
            for (size_t i = 0; i < c.hints; ++i) all += hint;
            const std::string field = c.fieldLength > 0 ? "X-Pad: " + std::string(c.fieldLength, 'x') + "\r\n" : "";
            sendAll(fd, all + answer101(request, "HTTP/1.1 101 Switching Protocols", field));
        });
        auto t = net::connectWebSocket(server.url());
        const int state = waitState(*t, 0);
        if (c.opens) {
            EXPECT_EQ(state, 1) << t->error();
        } else {
            EXPECT_EQ(state, 2);
            EXPECT_EQ(t->error(), "unable to connect to 127.0.0.1: the handshake failed (90: the answer's header is too "
                                  "long)");
        }
    }
}

// Interim answers move no deadline: a server that trickles them ends the handshake in its usual
// time, however long it would go on. (The 101 comes after 30 s, far past the 10 s the answer has.)
TEST(WebSocketAnswer, InterimAnswersShareTheAnswersDeadline) {
    ScriptedServer server([](int fd, const std::string& request) {
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < end) {
            if (::send(fd, "HTTP/1.1 100 Continue\r\n\r\n", 25, MSG_NOSIGNAL) <= 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        sendAll(fd, answer101(request));
    });
    auto t = net::connectWebSocket(server.url());
    EXPECT_EQ(waitState(*t, 0, 60.0), 2);
    EXPECT_EQ(t->error(), "unable to connect to 127.0.0.1: the handshake failed (110: Connection timed out)");
}

}  // namespace

namespace {

// A 101 with a header line whose name is no HTTP token (a bare CR or a NUL before its colon, as
// a broken or hostile room sends it) does not open: the game says so, the name quoted with its
// bytes shown, and no Hello goes out on it.
TEST(WebSocketAnswer, HeaderNamesThatAreNoTokensDoNotOpen) {
    struct Case {
        const char* what;
        std::string fields;  // after the answer's own
        std::string error;
    };
    const std::string invalid = "opening the WebSocket failed (71: the server's upgrade answer is not valid: ";
    const Case cases[] = {
        {"a subprotocol never offered, its name ending in a bare CR", "Sec-WebSocket-Protocol\r: chat\r\n",
         invalid + "its header name \"Sec-WebSocket-Protocol\\x0D\" holds a byte no name may hold)"},
        {"a second, wrong accept key, its name ending in a NUL",
         std::string("Sec-WebSocket-Accept\0: AAAAAAAAAAAAAAAAAAAAAAAAAAA=\r\n", 53),
         invalid + "its header name \"Sec-WebSocket-Accept\\x00\" holds a byte no name may hold)"},
        {"Upgrade: h2c, its name ending in a bare CR", "Upgrade\r: h2c\r\n",
         invalid + "its header name \"Upgrade\\x0D\" holds a byte no name may hold)"},
        {"Upgrade: h2c, a blank before its colon", "Upgrade : h2c\r\n",
         invalid + "its header name \"Upgrade \" holds a byte no name may hold)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<bool> heardMessage{false};
        ScriptedServer server([&](int fd, const std::string& request) {
            sendAll(fd, answer101(request, "HTTP/1.1 101 Switching Protocols", c.fields));
            uint8_t op = 0;
            std::string payload;
            while (readClientMessage(fd, op, payload))
                if (op == 2) heardMessage = true;
        });
        net::Client client(net::connectWebSocket(server.url()), "early");
        double clock = 0.0;
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (client.state < 2 && Clock::now() < end) {
            clock += 0.001;
            client.frame(clock, 0.001f, 0, 0.0f, 0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(client.state, 3);
        EXPECT_EQ(client.error(), c.error);
        EXPECT_FALSE(heardMessage.load());
    }
}

}  // namespace
