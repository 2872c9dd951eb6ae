// A room that floods the game as the game connects to it: through the network conditioner, which
// takes the WebSocket's messages every frame, so that its queue, not the WebSocket's, is the one a
// flood fills. Whichever it is, the words and the close say what the room did.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/conditioner.h"
#include "scripted_server.h"

namespace {

using namespace nettest;

std::string repeated(const std::string& part, size_t times) {
    std::string all;
    all.reserve(part.size() * times);
    for (size_t i = 0; i < times; ++i) all += part;
    return all;
}

// A room floods the game with a burst every 10 ms, fewer messages each than the WebSocket's
// bounds, which the conditioner empties every frame: the conditioner's queue meets its bounds.
// The game takes nothing (behind with what it took before), or, with the conditioner holding
// every message back for a long lag, all that is due each frame. Either way the room sent more
// than a room may, and it is told so (1008), as the game is.
TEST(ConditionedFlood, AFloodIsTheRoomsWhicheverQueueItFills) {
    constexpr size_t kMiB = size_t{1} << 20;
    struct Case {
        const char* what;
        float lagMs;
        bool takes;  // the game takes what is due every frame
        std::string burst;
    };
    const Case cases[] = {
        {"1-byte binary messages", 0.0f, false, repeated(frame(0x82, "x"), 10000)},
        {"1-byte binary and text messages in turn", 0.0f, false,
         repeated(frame(0x82, "x") + frame(0x81, "t"), 5000)},
        {"1 MiB binary messages", 0.0f, false, repeated(frame(0x82, std::string(kMiB, 'b')), 2)},
        {"1-byte binary messages held back by a lag of 2 s, the game taking all that is due", 2000.0f, true,
         repeated(frame(0x82, "x"), 10000)},
    };
    for (const Case& c : cases) {
        std::atomic<bool> closed{false};
        int code = 0;
        std::string reason;
        ScriptedServer server([&](int fd, const std::string& request) {
            ScriptedServer::upgrade(fd, request);
            std::thread reader([&] {
                uint8_t op = 0;
                std::string payload;
                while (readClientFrame(fd, op, payload)) {
                    if (op != 8) continue;
                    code = payload.size() >= 2 ? (static_cast<uint8_t>(payload[0]) << 8 | static_cast<uint8_t>(payload[1])) : 1005;
                    reason = payload.size() > 2 ? payload.substr(2) : std::string();
                    break;
                }
                closed = true;
            });
            // Until the game closes or hangs up (or a minute, a bound on a hang).
            const auto end = Clock::now() + std::chrono::seconds(60);
            while (!closed.load() && Clock::now() < end && sendAll(fd, c.burst))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            reader.join();
        });
        net::Conditions conditions{c.lagMs, 0.0f, 0.0f};
        auto t = net::condition(net::connectWebSocket(server.url()), &conditions);
        ASSERT_EQ(waitState(*t, 0), 1) << c.what << ": " << t->error();
        const auto start = Clock::now();
        while (t->state() == 1 && Clock::now() - start < std::chrono::seconds(60)) {
            t->update(std::chrono::duration<double>(Clock::now() - start).count());
            if (c.takes) {
                std::vector<net::Received> got;
                t->drain(got);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(t->state(), 2) << c.what;
        EXPECT_EQ(t->error().rfind("receiving failed (105: the room sent more than a room may, over ", 0), 0u)
            << c.what << ": " << t->error();
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (!closed.load() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(code, 1008) << c.what;
        EXPECT_EQ(reason, "the room sent more than a room may") << c.what;
    }
}

}  // namespace
