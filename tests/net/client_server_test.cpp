// The whole client (behind the network conditioner, as the game builds it) on a real
// WebSocket to a scripted server that misbehaves: it must end with a clear reason, never
// stay "connecting" or grow without bound. The client's clock is the test's own, so the
// 10 s Welcome limit is crossed without waiting for it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "net/client.h"
#include "net/conditioner.h"
#include "scripted_server.h"
#include "wire_builders.h"

namespace {

using nettest::frame;
using nettest::ScriptedServer;

std::string text(const net::Bytes& b) { return std::string(b.begin(), b.end()); }

// Sends until the client hangs up (a send fails) or 20 s pass, a frame every 10 ms.
void keepSending(int fd, const std::string& each) {
    for (int i = 0; i < 2000; ++i) {
        if (::send(fd, each.data(), each.size(), MSG_NOSIGNAL) <= 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

struct Connection {
    net::Conditions conditions{};
    std::unique_ptr<net::Client> client;
    double clock = 0.0;

    explicit Connection(const std::string& url)
        : client(std::make_unique<net::Client>(net::condition(net::connectWebSocket(url), &conditions), "tester")) {}

    // Frames on real time (the test's clock creeping on) until `done` holds or 30 s pass.
    template <typename Done>
    bool frameUntil(Done done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            clock += 0.001;
            client->frame(clock, 0.001f, 0, 0.0f, 0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

// A room gives a new connection seconds to say Hello, while a slow machine may still be
// loading or drawing its first frame: the Hello must leave when the WebSocket opens, with no
// frame of the client's at all, also behind a simulated bad network.
TEST(ClientOnAWebSocket, TheHelloLeavesWhenTheConnectionOpensWithoutAFrame) {
    const net::Conditions cases[] = {{0.0f, 0.0f, 0.0f}, {300.0f, 50.0f, 100.0f}};
    for (const net::Conditions& c : cases) {
        std::atomic<int> opcode{-1};
        std::string first;
        ScriptedServer server([&](int fd, const std::string& request) {
            ScriptedServer::upgrade(fd, request);
            uint8_t op = 0;
            std::string payload;
            if (nettest::readClientMessage(fd, op, payload)) {
                first = payload;
                opcode = op;
            }
        });
        net::Conditions conditions = c;
        auto client =
            std::make_unique<net::Client>(net::condition(net::connectWebSocket(server.url()), &conditions), "early");
        client->greet(0.0);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (opcode.load() < 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(opcode.load(), 2) << "lag " << c.lagMs;
        EXPECT_EQ(first, std::string("\x01\x74\x00\x05" "early" "\xFF\x00\x00", 12)) << "lag " << c.lagMs;
    }
}

// A server that keeps the connection busy without a valid Welcome: after the Hello the
// client waits 10 s of its clock, then gives up with its own reason.
TEST(ClientOnAWebSocket, NotWelcomedWithinTenSecondsEndsWithAReason) {
    const std::string pong = text(nettest::Bytes().u8(13).u32(0).u32(7).b);
    struct Case {
        const char* what;
        std::string first;  // sent once after the upgrade
        std::string then;   // then every 10 ms
    };
    const Case cases[] = {
        {"pings and pongs only", "", frame(0x89, "hi") + frame(0x82, pong)},
        {"a Welcome for slot 12", frame(0x82, text(nettest::welcome(12))), frame(0x89, "hi")},
        {"a Welcome for slot 255", frame(0x82, text(nettest::welcome(255))), frame(0x89, "hi")},
        {"a Welcome in a text frame", frame(0x81, text(nettest::welcome(0))), frame(0x89, "hi")},
        {"a message that never ends", frame(0x02, text(nettest::welcome(0))), frame(0x00, "more")},
    };
    for (const Case& c : cases) {
        std::atomic<int> sent{0};
        ScriptedServer server([&](int fd, const std::string& request) {
            ScriptedServer::upgrade(fd, request);
            nettest::sendAll(fd, c.first);
            sent = 1;
            keepSending(fd, c.then);
        });
        Connection k(server.url());
        ASSERT_TRUE(k.frameUntil([&] { return k.client->helloSent && sent.load() == 1; })) << c.what;
        const double hello = k.client->helloAt;
        // A tenth of a second for what the server sent first to go through the client.
        const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        k.frameUntil([&] { return std::chrono::steady_clock::now() > settled; });
        k.client->frame(hello + 9.9, 0.0f, 0, 0.0f, 0.0f);
        EXPECT_EQ(k.client->state, 0) << c.what;
        k.client->frame(hello + 10.1, 0.0f, 0, 0.0f, 0.0f);
        EXPECT_EQ(k.client->state, 3) << c.what;
        EXPECT_EQ(k.client->error(), "the room did not welcome us") << c.what;
    }
}

TEST(ClientOnAWebSocket, AWelcomedClientIsNotCutOffAtTenSeconds) {
    std::atomic<int> sent{0};
    ScriptedServer server([&](int fd, const std::string& request) {
        ScriptedServer::upgrade(fd, request);
        nettest::sendAll(fd, frame(0x82, text(nettest::welcome(3))));
        sent = 1;
        keepSending(fd, frame(0x89, "hi"));
    });
    Connection k(server.url());
    ASSERT_TRUE(k.frameUntil([&] { return k.client->state == 1; })) << k.client->error();
    k.client->frame(k.client->helloAt + 10.1, 0.0f, 0, 0.0f, 0.0f);
    EXPECT_EQ(k.client->state, 1) << k.client->error();
    EXPECT_EQ(k.client->myId, 3);
}

// A client that gives up on a room leaves it at once, closing with 1000 and then ending the
// connection itself once the room has answered (or a moment later, should it not): its
// connection would otherwise keep answering the room (and pinging it), or sit half closed, and
// hold the place for a game that has stopped playing there. A give-up of its own says why in
// the close, so the room's log tells it from a quit; one the room decided says nothing more.
TEST(ClientOnAWebSocket, AClientThatGivesUpLeavesTheRoomAtOnce) {
    struct Case {
        const char* what;
        std::string first;     // sent once after the upgrade
        double verdictAfter;   // the client's clock past the Hello (or the join) that gives up
        const char* error;
        const char* reason;    // of the client's close
        bool answers = true;   // the room answers the client's close
    };
    const Case cases[] = {
        {"never welcomed", "", 10.1, "the room did not welcome us", "the room did not welcome us within 10 s"},
        // Its pings are no message of the game's, but they came.
        {"welcomed, then nothing but pings", frame(0x82, text(nettest::welcome(2))), 30.1,
         "no game message has come from the room for 30 s",
         "no game message has come from the room for 30 s"},
        {"welcomed by another version", frame(0x82, text(nettest::welcome(2, 115))), 0.0,
         "the server is on a different version of the game (redeploy it, or update this copy)",
         "the room is on a different version of the game"},
        {"turned away as full", frame(0x82, std::string("\x0E\x01", 2)), 0.0, "the room is full", ""},
        {"never welcomed, the close unanswered", "", 10.1, "the room did not welcome us",
         "the room did not welcome us within 10 s", false},
    };
    for (const Case& c : cases) {
        std::atomic<int> closeCode{0};
        std::string closeReason;  // written before closeCode
        std::atomic<bool> ended{false};   // the client's end of the connection came after its close
        std::atomic<bool> waited{false};  // the room is done waiting for it
        ScriptedServer server([&](int fd, const std::string& request) {
            ScriptedServer::upgrade(fd, request);
            nettest::sendAll(fd, c.first);
            const timeval wait{0, 10000};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            // Pings every 10 ms keep the connection busy, as a room does, until the client closes.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(40);
            while (std::chrono::steady_clock::now() < end) {
                if (::send(fd, "\x89\x00", 2, MSG_NOSIGNAL) <= 0) return;
                uint8_t op = 0;
                std::string payload;
                if (!nettest::readClientFrame(fd, op, payload)) {
                    if (errno == EAGAIN || errno == EWOULDBLOCK) continue;
                    return;
                }
                if (op == 8) {
                    closeReason = payload.size() > 2 ? payload.substr(2) : std::string();
                    closeCode = payload.size() >= 2 ? (static_cast<uint8_t>(payload[0]) << 8 | static_cast<uint8_t>(payload[1])) : 1005;
                    if (c.answers) nettest::sendAll(fd, frame(0x88, payload.substr(0, 2)));
                    // The room waits 10 s for the client to end the connection (generous: a busy
                    // machine), pinging on if it did not answer; the client has nothing more to send.
                    const auto waitEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                    while (std::chrono::steady_clock::now() < waitEnd) {
                        if (!c.answers) ::send(fd, "\x89\x00", 2, MSG_NOSIGNAL);
                        char byte = 0;
                        const ssize_t r = recv(fd, &byte, 1, 0);
                        if (r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                            ended = r == 0 || errno == ECONNRESET;
                            break;
                        }
                        if (r > 0) break;  // a byte after the close
                    }
                    waited = true;
                    return;
                }
            }
        });
        Connection k(server.url());
        ASSERT_TRUE(k.frameUntil([&] { return k.client->helloSent && k.client->helloAt >= 0.0; })) << c.what;
        if (c.verdictAfter > 0.0) {
            if (c.verdictAfter > 20.0) {
                // Joined, and the connection has told of a reading of its own: a Welcome that came
                // with the upgrade's answer is none, and the room's 30 s pass here at once, maybe
                // before its first ping has been read.
                ASSERT_TRUE(k.frameUntil([&] {
                    return k.client->state == 1 && k.client->transport->connectionHeardAt() > net::Transport::kNeverHeard;
                })) << c.what;
            }
            const double from = k.client->state == 1 ? k.clock : k.client->helloAt;
            k.clock = from + c.verdictAfter;
            k.client->frame(k.clock, 0.0f, 0, 0.0f, 0.0f);
        }
        ASSERT_TRUE(k.frameUntil([&] { return k.client->state >= 2; })) << c.what;
        EXPECT_EQ(k.client->error(), c.error) << c.what;
        // The close goes out from the connection's own thread, without another frame of ours.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (closeCode.load() == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(closeCode.load(), 1000) << c.what;
        EXPECT_EQ(closeReason, c.reason) << c.what;
        while (!waited.load() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(ended.load()) << c.what << ": the connection stayed open after the close handshake";
        EXPECT_EQ(nettest::waitState(*k.client->transport, 1), 2) << c.what;
    }
}

// A server switching maps faster than the client builds them (one a frame): the messages
// wait in the conditioner's queue, which keeps the transport's limit and ends the
// connection as a full inbox does, instead of growing by megabytes a second. Met that soon, it
// was met by a room that sent more than a room may, and the words say so.
TEST(ClientOnAWebSocket, AFloodOfMapSwitchesMeetsTheInboxLimit) {
    std::atomic<bool> finished{false};
    ScriptedServer server([&](int fd, const std::string& request) {
        ScriptedServer::upgrade(fd, request);
        nettest::sendAll(fd, frame(0x82, text(nettest::welcome(0))));
        // Bursts of 4,000 every 10 ms: each burst is taken by the next frame, so the
        // WebSocket's own queue never comes near its limit. The client takes all that has
        // waited whenever it has handled what it took before, so the two queues share the
        // flood: more than both limits together.
        nettest::WireSnapshot snap;
        const int bursts = static_cast<int>(2 * net::kMaxInboxMessages / 4000) + 4;
        for (int burst = 0; burst < bursts; ++burst) {
            std::string bytes;
            for (int i = 0; i < 4000; ++i) {
                const uint32_t n = static_cast<uint32_t>(burst * 4000 + i);
                snap.tick = 2 + 2 * n;
                snap.mapId = static_cast<uint8_t>(1 + n % 2);
                bytes += frame(0x82, text(snap.build()));
            }
            nettest::sendAll(fd, bytes);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        finished = true;
    });
    Connection k(server.url());
    ASSERT_TRUE(k.frameUntil([&] { return finished.load() || k.client->state >= 2; }));
    // Frames until the last bursts have arrived (generous: a busy machine).
    const auto settled = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    k.frameUntil([&] { return k.client->state == 3 || std::chrono::steady_clock::now() > settled; });
    EXPECT_EQ(k.client->state, 3);
    EXPECT_EQ(k.client->error().rfind("receiving failed (105: the room sent more than a room may, over ", 0), 0u)
        << k.client->error();
    EXPECT_LE(k.client->inbox.size(), net::kMaxInboxMessages);
}

// Known long work (a slow machine drawing the world's first frame) drains nothing for as long
// as it lasts, up to its bound, while the room goes on at its full rate: what a full room sends
// meanwhile waits for the game, which then takes it all and plays on.
TEST(ClientOnAWebSocket, WhatARoomSendsDuringKnownLongWorkWaitsForTheGame) {
    // A full room's snapshot: eleven others and two shots, 456 bytes (a full room's average is
    // about 450), 30 a second, from the work's start until the connection gives up on it.
    const auto count = static_cast<uint32_t>((net::kLongWorkSeconds + net::kSilentGameSeconds) * 30.0);
    nettest::WireSnapshot snap;
    for (uint8_t slot = 1; slot < 12; ++slot) snap.players.push_back({slot});
    snap.shots.resize(2);
    snap.shots[0].shooter = snap.shots[1].shooter = 5;
    const uint32_t last = 2 + 2 * count;
    std::atomic<int> stage{0};  // 1 joined, 2 the game busy, 3 all read by the connection, 4 drained
    std::atomic<bool> closed{false};
    ScriptedServer server([&](int fd, const std::string& request) {
        ScriptedServer::upgrade(fd, request);
        snap.tick = 2;
        nettest::sendAll(fd, frame(0x82, text(nettest::welcome(0))) + frame(0x82, text(snap.build())));
        const auto wait = [&](int s) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (stage.load() < s && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return stage.load() >= s;
        };
        if (!wait(2)) return;
        std::string bytes;
        for (uint32_t n = 1; n < count; ++n) {
            snap.tick = 2 + 2 * n;
            bytes += frame(0x82, text(snap.build()));
            if (bytes.size() > (1u << 20)) {
                nettest::sendAll(fd, bytes);
                bytes.clear();
            }
        }
        // Our ping's answer comes after everything before it is read (generous: a busy machine).
        nettest::sendAll(fd, bytes + frame(0x89, "all"));
        const timeval patience{60, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        uint8_t op = 0;
        std::string payload;
        while (nettest::readClientFrame(fd, op, payload)) {
            if (op == 8) closed = true;
            if (op == 8 || (op == 10 && payload == "all")) break;
        }
        stage = 3;
        if (closed.load() || !wait(4)) return;
        snap.tick = last;
        nettest::sendAll(fd, frame(0x82, text(snap.build())));
        while (nettest::readClientFrame(fd, op, payload)) {
        }
    });
    Connection k(server.url());
    ASSERT_TRUE(k.frameUntil([&] { return k.client->state == 1 && k.client->haveOwn; })) << k.client->error();
    k.client->transport->busy(true, "drawing the map's first frame");
    stage = 2;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (stage.load() < 3 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(stage.load(), 3) << "the room's messages were not all read";
    k.client->transport->busy(false);
    EXPECT_TRUE(k.frameUntil([&] { return k.client->state != 1 || k.client->lastSnapTick == last - 2; }));
    EXPECT_EQ(k.client->state, 1) << k.client->error();
    EXPECT_FALSE(closed.load());
    stage = 4;
    EXPECT_TRUE(k.frameUntil([&] { return k.client->state != 1 || k.client->lastSnapTick == last; }));
    EXPECT_EQ(k.client->state, 1) << k.client->error();
    EXPECT_EQ(k.client->lastSnapTick, last);
}

}  // namespace
