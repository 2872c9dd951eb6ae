// The client over a network whose way to the room stalls while the room's messages still come,
// and over the longest round trip the lag options make: a room at the far end of a network the
// test shapes reads what the client sends as the room does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "far_room.h"

namespace {

using nettest::ClientFixture;
using nettest::FarRoom;
using nettest::kFrame;

constexpr uint32_t kHostBurst = 400;  // messages the room host takes at once from a connection

struct Network {
    const char* name;
    net::Conditions conditions;  // the game's own lag options
    double upSeconds;
    double downSeconds;
};

// Plays from the Hello to `until`; `each` runs after every frame. Once joined the client stays.
template <typename Each>
void play(ClientFixture& f, FarRoom& room, double until, const std::string& what, Each each) {
    bool joined = false;
    f.c->greet(0.5);  // as the game does, before the first frame
    for (double t = 0.5; t < until; t += kFrame) {
        f.frame(t, static_cast<float>(kFrame), sim::Button::Forward);
        room.step(t);
        joined = joined || f.c->state == 1;
        ASSERT_EQ(f.c->state, joined ? 1 : 0) << what << " at " << t;
        each();
    }
    ASSERT_TRUE(joined) << what;
}

// A congested uplink or a proxy that stopped reading: the room's snapshots still come, but
// nothing the client sends reaches it for a while, then all of it at once. The inputs stop
// soon after the room stops acknowledging them, so what arrives at once (with a keep-alive
// ping a second from the connection itself) stays well within the room host's burst, and the
// newest message's worth goes as soon as the acknowledgements move again.
TEST(ClientUpload, AStalledUploadHoldsTheInputsBack) {
    struct Case {
        Network network;
        double stallFrom;
        double stallSeconds;
        uint32_t mostAtOnce;  // the first second's inputs, the round trip's and a Ping a second
    };
    const Case cases[] = {
        {{"loopback", {}, 0.001, 0.001}, 12, 10, 60 + 10 + 10},
        {{"loopback", {}, 0.001, 0.001}, 12, 20, 60 + 20 + 10},
        {{"150 ms each way", {}, 0.15, 0.15}, 12, 20, 60 + 18 + 20 + 10},
        {{"the longest simulated round trip", {2000, 500, 100}, 0.001, 0.001}, 12, 20, 60 + 204 + 20 + 10},
        {{"the longest simulated round trip", {2000, 500, 100}, 0.001, 0.001}, 12, 29, 60 + 204 + 29 + 10},
        // Only the Hello went: no Ping has been answered (a game still loading when it began).
        {{"loopback, from the Hello on", {}, 0.001, 0.001}, 0.51, 20, 60 + 20 + 10},
        {{"150 ms each way, from the Hello on", {}, 0.15, 0.15}, 0.66, 20, 60 + 18 + 18 + 20 + 10},
    };
    for (const Case& k : cases) {
        const std::string what =
            std::string(k.network.name) + ", " + std::to_string(static_cast<int>(k.stallSeconds)) + " s";
        const net::Conditions conditions = k.network.conditions;
        ClientFixture f(1, "tester", &conditions);
        FarRoom room(f);
        room.upSeconds = k.network.upSeconds;
        room.downSeconds = k.network.downSeconds;
        room.stallFrom = k.stallFrom;
        room.stallTo = room.stallFrom + k.stallSeconds;
        bool held = false;
        play(f, room, room.stallTo + 10.0, what, [&] { held = held || f.c->uploadStalled; });
        EXPECT_TRUE(held) << what;
        if (k.stallFrom > 1.0) {
            EXPECT_TRUE(room.noneMissing(0.0, room.stallFrom)) << what;
        }
        EXPECT_LE(room.burstMessages, k.mostAtOnce) << what;
        // With a keep-alive ping a second, a fifth of the burst is left for a chat line or a look.
        EXPECT_LE(room.burstMessages + static_cast<uint32_t>(k.stallSeconds), kHostBurst * 4 / 5) << what;
        EXPECT_LE(room.burstBytes, 8000u) << what;
        // After the backlog, the newest message's worth in one message, then one a frame again.
        const auto after = std::find_if(room.inputs.begin(), room.inputs.end(),
                                        [&](const FarRoom::Read& r) { return r.at > room.stallTo; });
        ASSERT_NE(after, room.inputs.end()) << what;
        EXPECT_EQ(after->records, static_cast<uint32_t>(net::kMaxInputsPerMessage)) << what;
        EXPECT_GE(room.inputs.back().newest, f.c->seq - 300) << what;
        EXPECT_TRUE(room.noneMissing(after->at, 1e9)) << what;
        EXPECT_FALSE(f.c->uploadStalled) << what;
        std::printf("%s: %u messages (%u bytes) at once\n", what.c_str(), room.burstMessages, room.burstBytes);
    }
}

// However long the round trip, in normal play every input goes: the age counts from when the
// room could first have had an input, by its own ticks, so the way back and the usual delay on
// the way there are no stall. The options' worst: 2 s of lag, 0.5 s of jitter each way and a
// 0.2 s stall on every message, a round trip of up to 3.4 s.
TEST(ClientUpload, ALongRoundTripIsNotHeldBack) {
    const Network cases[] = {
        {"no lag", {}, 0.001, 0.001},
        {"--lag 2000", {2000, 0, 0}, 0.001, 0.001},
        {"--lag 2000 --jitter 500", {2000, 500, 0}, 0.001, 0.001},
        {"--lag 2000 --jitter 500 --loss 50", {2000, 500, 50}, 0.001, 0.001},
        {"--lag 2000 --jitter 500 --loss 100", {2000, 500, 100}, 0.001, 0.001},
        {"--lag 2000 --jitter 500 --loss 100 over 300 ms each way", {2000, 500, 100}, 0.3, 0.3},
    };
    for (const Network& k : cases) {
        const net::Conditions conditions = k.conditions;
        ClientFixture f(1, "tester", &conditions);
        FarRoom room(f);
        room.upSeconds = k.upSeconds;
        room.downSeconds = k.downSeconds;
        int heldFrames = 0;
        play(f, room, 60.0, k.name, [&] { heldFrames += f.c->uploadStalled ? 1 : 0; });
        EXPECT_EQ(heldFrames, 0) << k.name;
        ASSERT_FALSE(room.inputs.empty()) << k.name;
        EXPECT_TRUE(room.noneMissing(0.0, 1e9)) << k.name;
        // Every input the client made reached the room, but those still on the way.
        EXPECT_GE(room.seqs.size() + 60 * 4, f.c->seq) << k.name;
    }
}

// A frame that works for a long while before it sends (a slow machine building a map, a long
// hitch): its inputs leave when the work is done, and the room has them a one-way trip later,
// on time by its clock. Nothing is held back and nothing dropped.
TEST(ClientUpload, ALongFrameBeforeItsSendsIsNoStall) {
    struct Case {
        double workSeconds;
        double oneWaySeconds;
    };
    const Case cases[] = {{1.5, 0.3}, {1.5, 0.001}, {3.0, 0.3}, {0.8, 0.3}};
    for (const Case& k : cases) {
        const std::string what = std::to_string(k.workSeconds) + " s of work at " +
                                 std::to_string(k.oneWaySeconds) + " s each way";
        ClientFixture f(1, "tester");
        FarRoom room(f);
        room.upSeconds = k.oneWaySeconds;
        room.downSeconds = k.oneWaySeconds;
        int heldFrames = 0;
        bool joined = false;
        bool worked = false;
        f.c->greet(0.5);
        double dt = kFrame;
        for (double t = 0.5; t < 30.0; t += kFrame) {
            const bool work = !worked && t >= 10.0;
            f.t->workSeconds = work ? k.workSeconds : 0.0;
            f.frame(t, static_cast<float>(dt), sim::Button::Forward);
            dt = kFrame;
            if (work) {
                // What the frame sent left once its work was done, whatever it was stamped with.
                for (double& at : f.t->sentAt) at = std::max(at, t + k.workSeconds);
                t += k.workSeconds;
                dt += k.workSeconds;
                worked = true;
            }
            room.step(t);
            joined = joined || f.c->state == 1;
            ASSERT_EQ(f.c->state, joined ? 1 : 0) << what << " at " << t;
            heldFrames += f.c->uploadStalled || f.c->roomQuiet ? 1 : 0;
        }
        ASSERT_TRUE(joined) << what;
        EXPECT_EQ(heldFrames, 0) << what;
        ASSERT_FALSE(room.inputs.empty()) << what;
        EXPECT_TRUE(room.noneMissing(0.0, 1e9)) << what;
        EXPECT_GE(room.seqs.size() + 60, f.c->seq) << what;
    }
}

}  // namespace
