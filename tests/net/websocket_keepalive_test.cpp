// The WebSocket transport while the game is held up: its own thread keeps the room hearing
// from it, yet a game that has stopped for good does not keep its place.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "net/transport.h"
#include "scripted_server.h"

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
    EXPECT_GE(room.pings.load(), 2);
    t->send(net::Bytes{'a', 'f', 't', 'e', 'r'}, 0.0);
    EXPECT_TRUE(waitFor(room.heardAfter));
}

// A game that sends nothing at all for the transport's bound is taken to have stopped (hung, or
// no longer playing): though its thread pinged the room all along, the connection closes with
// 1001 and says why, to the room and to the game. The bound counts from the game's latest
// message, not from the connection's start.
TEST(WebSocketKeepAlive, AGameThatSendsNothingForTheBoundIsClosedWith1001) {
    constexpr double kBound = 2.0;
    SilenceRule room;
    room.limit = 30.0;
    ScriptedServer server([&](int fd, const std::string& request) { room.serve(fd, request); });
    auto t = net::connectWebSocket(server.url(), kBound);
    ASSERT_EQ(waitState(*t, 0), 1) << t->error();
    // Sending keeps it open past the bound: longest gap between two sends, as the clock saw it.
    const auto start = Clock::now();
    auto last = start;
    double longestGap = 0.0;
    while (Clock::now() - start < std::chrono::duration<double>(2.0 * kBound) && t->state() == 1) {
        t->send(net::Bytes{1}, 0.0);
        const auto now = Clock::now();
        longestGap = std::max(longestGap, std::chrono::duration<double>(now - last).count());
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (longestGap < kBound) {
        EXPECT_EQ(t->state(), 1) << "gaps of " << longestGap << " s at most: " << t->error();
    }
    const auto lastSend = Clock::now();
    t->send(net::Bytes{1}, 0.0);
    ASSERT_EQ(waitState(*t, 1), 2);
    const double after = std::chrono::duration<double>(Clock::now() - lastSend).count();
    EXPECT_GE(after, kBound) << "closed before the bound";
    EXPECT_EQ(t->error(), "the connection was closed after this game sent nothing for 2 s");
    EXPECT_TRUE(waitFor(room.done));
    EXPECT_EQ(room.closeCode.load(), 1001);
    EXPECT_EQ(room.closeReason, "the game sent nothing for 2 s");
    EXPECT_GE(room.pings.load(), 1) << "the room heard from the game while the bound ran";
    EXPECT_FALSE(room.closedForSilence.load());
}

// A room that closes the game for silence all the same (the network held its pings back, say)
// is told in words, with what this end knows: how long before the close it last sent anything.
TEST(WebSocketKeepAlive, ARoomClosingForSilenceIsToldInWords) {
    ScriptedServer server([](int fd, const std::string& request) {
        ScriptedServer::upgrade(fd, request);
        uint8_t op = 0;
        std::string payload;
        if (!readClientMessage(fd, op, payload)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sendAll(fd, frame(0x88, std::string("\x03\xF0", 2) + "nothing received for too long"));
    });
    auto t = net::connectWebSocket(server.url());
    ASSERT_EQ(waitState(*t, 0), 1) << t->error();
    const auto sent = Clock::now();
    t->send(net::Bytes{1}, 0.0);
    ASSERT_EQ(waitState(*t, 1), 2);
    const double most = std::chrono::duration<double>(Clock::now() - sent).count();
    const std::string text = t->error();
    const std::string head = "the room heard nothing from this game for too long and closed the connection, ";
    const std::string tail = " s after the game last sent something (closed: 1008 nothing received for too long)";
    ASSERT_EQ(text.rfind(head, 0), 0u) << text;
    ASSERT_GT(text.size(), head.size() + tail.size()) << text;
    ASSERT_EQ(text.compare(text.size() - tail.size(), tail.size(), tail), 0) << text;
    const std::string figure = text.substr(head.size(), text.size() - head.size() - tail.size());
    char* end = nullptr;
    const double seconds = std::strtod(figure.c_str(), &end);
    EXPECT_EQ(*end, '\0') << figure;
    EXPECT_GE(seconds, 0.0) << figure;
    EXPECT_LE(seconds, most + 0.05) << figure;
}

}  // namespace
