#include <gtest/gtest.h>

#include <deque>

#include "client_fixture.h"
#include "net/conditioner.h"

namespace {

// An inner transport that records what reaches it (and at what time it was sent) and hands
// out scripted messages: those of toDeliver arrive at its latest update, those of stamped when
// they say.
struct Probe final : net::Transport {
    std::vector<net::Bytes>* sent;
    std::vector<double> sentAt;
    std::vector<net::Bytes> toDeliver;
    std::vector<net::Received> stamped;
    double clock = 0.0;
    std::string leftWith = "(not left)";  // the reason of the caller's leave
    int leftCode = 0;                      // and its close code
    explicit Probe(std::vector<net::Bytes>* s) : sent(s) {}
    void leave(const std::string& reason, uint16_t code) override {
        leftWith = reason;
        leftCode = code;
    }
    void send(const net::Bytes& m, double at) override {
        sent->push_back(m);
        sentAt.push_back(at);
    }
    void drain(std::vector<net::Received>& out) override {
        for (auto& m : toDeliver) out.push_back({std::move(m), clock});
        for (auto& m : stamped) out.push_back(std::move(m));
        toDeliver.clear();
        stamped.clear();
    }
    void update(double now) override { clock = now; }
    // Like a transport on real time: the caller has worked a little since its latest update.
    double sendTime(double updateClock) const override { return updateClock + 0.004; }
    int state() const override { return 1; }
    std::string error() const override { return "probe"; }
};

struct Fixture {
    std::vector<net::Bytes> sent;
    net::Conditions conditions;
    Probe* probe = nullptr;
    std::unique_ptr<net::Transport> t;
    Fixture(float lag, float jitter, float stall) {
        conditions = {lag, jitter, stall};
        auto p = std::make_unique<Probe>(&sent);
        probe = p.get();
        t = net::condition(std::move(p), &conditions);
    }
    std::vector<net::Received> frameAt(double now) {
        t->update(now);
        std::vector<net::Received> out;
        t->drain(out);
        return out;
    }
    size_t deliveredAt(double now) { return frameAt(now).size(); }
};

// Without conditions nothing waits for a frame: a message sent goes on at once, and one that
// arrives is handed out with its arrival time.
TEST(Conditioner, NoConditionsPassAtOnce) {
    Fixture f(0, 0, 0);
    f.t->update(0.5);
    f.t->send({1}, 0.5);
    ASSERT_EQ(f.sent.size(), 1u);
    EXPECT_EQ(f.probe->sentAt[0], 0.5);
    f.probe->stamped.push_back({{2}, 0.51});
    const auto got = f.frameAt(0.6);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].at, 0.51);
    EXPECT_EQ(f.t->state(), 1);
    EXPECT_EQ(f.t->error(), "probe");
}

// A message sent later than the latest update (stamped as it went out) still leaves at once
// without conditions, with its own time; the clock it brings holds for what follows.
TEST(Conditioner, SendingLaterThanTheUpdateMovesTheClockOn) {
    Fixture f(0, 0, 0);
    f.t->update(0.5);
    f.t->send({1}, 0.53);
    ASSERT_EQ(f.sent.size(), 1u);
    EXPECT_EQ(f.probe->sentAt[0], 0.53);
    f.t->send({2}, 0.5);
    ASSERT_EQ(f.sent.size(), 2u);
    EXPECT_EQ(f.probe->sentAt[1], 0.53) << "never before what went first";
    f.probe->clock = 7.0;
    EXPECT_EQ(f.t->sendTime(0.5), 0.504) << "the inner transport's answer";
}

// The game's client talks through the conditioner: its Ping must carry the time the transport
// beneath gives for the moment it goes out, and the round trip count from then, lag or not.
TEST(Conditioner, PingCarriesTheInnerTransportsSendTime) {
    const struct {
        float lagMs;
        double handedOver;  // when the Ping reaches the transport beneath
        double rttMs;       // answered 125 ms after that, plus the lag back
    } cases[] = {{0.0f, 2.25, 125.0}, {125.0f, 2.3125, 250.0}};  // times exact in binary
    for (const auto& c : cases) {
        net::Conditions conditions{c.lagMs, 0.0f, 0.0f};
        nettest::ClientFixture f(1, "tester", &conditions);
        f.join(0);
        f.t->workSeconds = 0.25;  // the frame has worked a quarter of a second when its Ping goes out
        f.frame(2.0, 1.5f);
        f.frame(2.35, 0.0f);  // a lagged Ping is handed over by a later frame
        const auto pings = f.sentOfType(sim::Msg::Ping);
        ASSERT_EQ(pings.size(), 1u) << c.lagMs;
        EXPECT_EQ(pings[0], nettest::Bytes().u8(3).u32(2250).b) << c.lagMs << ": stamped when it went out";
        EXPECT_DOUBLE_EQ(f.t->sentAt.back(), c.handedOver) << c.lagMs;
        f.t->workSeconds = 0.0;
        f.deliverAt(nettest::Bytes().u8(13).u32(2250).b, c.handedOver + 0.125);
        f.frame(3.0, 0.65f);
        EXPECT_FLOAT_EQ(f.c->stats.rttMs, static_cast<float>(c.rttMs)) << c.lagMs;
    }
}

TEST(Conditioner, LagHoldsHalfTheRoundTripEachWay) {
    Fixture f(100, 0, 0);
    f.t->update(1.0);
    f.t->send({1}, 1.0);
    f.t->update(1.049);
    EXPECT_TRUE(f.sent.empty());
    f.t->update(1.0501);
    EXPECT_EQ(f.sent.size(), 1u);
    f.probe->toDeliver.push_back({2});
    EXPECT_EQ(f.deliveredAt(2.0), 0u);
    EXPECT_EQ(f.deliveredAt(2.049), 0u);
    EXPECT_EQ(f.deliveredAt(2.0501), 1u);
}

// The delays count from when a message was sent or reached the inner transport, not from the
// frame that handles it, and a message comes out with its due time however late the frame that
// takes it. One handed to the inner transport late carries its due time there.
TEST(Conditioner, DelaysCountFromArrivalAndMessagesCarryTheirDueTime) {
    Fixture f(100, 0, 0);
    f.t->update(1.0);
    f.t->send({1}, 1.0);                         // due at 1.05
    f.probe->stamped.push_back({{2}, 0.98});     // reached the inner transport at 0.98: due at 1.03
    const auto got = f.frameAt(1.2);             // one slow frame takes both
    ASSERT_EQ(f.sent.size(), 1u);
    EXPECT_DOUBLE_EQ(f.probe->sentAt[0], 1.05);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_DOUBLE_EQ(got[0].at, 1.03);

    // A later message never comes out before an earlier one, nor with an earlier time.
    f.probe->stamped.push_back({{3}, 0.95});
    const auto next = f.frameAt(1.21);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_DOUBLE_EQ(next[0].at, 1.03);
}

TEST(Conditioner, FullStallsAddAFifthOfASecondAndKeepOrder) {
    Fixture f(0, 0, 100);
    f.probe->toDeliver = {{1}, {2}, {3}};
    EXPECT_EQ(f.deliveredAt(1.0), 0u);
    EXPECT_EQ(f.deliveredAt(1.19), 0u);
    const auto out = f.frameAt(1.2001);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].bytes[0], 1);
    EXPECT_EQ(out[2].bytes[0], 3);
}

TEST(Conditioner, JitterNeverReordersAndChangesApplyToLaterMessagesOnly) {
    Fixture f(40, 200, 0);
    for (int i = 0; i < 50; ++i) f.t->send({static_cast<uint8_t>(i)}, 0.0);
    f.conditions.lagMs = 10000;  // only messages scheduled from now on wait this long
    f.t->update(0.3);
    ASSERT_EQ(f.sent.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(f.sent[i][0], i);
}

TEST(Conditioner, SameCallsGiveSameDelays) {
    auto run = [] {
        Fixture f(50, 30, 10);
        std::vector<double> times;
        double now = 0;
        for (int frame = 0; frame < 300; ++frame) {
            now += 1.0 / 60.0;
            f.probe->toDeliver.push_back({static_cast<uint8_t>(frame)});
            if (f.deliveredAt(now) > 0) times.push_back(now);
        }
        return times;
    };
    EXPECT_EQ(run(), run());
}

// The conditioner takes every message of the inner transport each frame, so its queue keeps
// the inner transport's bounds, judged by its rule: past them the connection fails, and the
// room is told why at once. A burst that meets them at once was the room's flood.
TEST(Conditioner, HeldMessagesKeepTheTransportsLimits) {
    struct Case {
        const char* what;
        size_t count;
        size_t size;
        size_t fit;
        const char* bound;  // as the words say it
    };
    const Case cases[] = {
        {"one message more than the count allows", net::kMaxInboxMessages + 1, 1, net::kMaxInboxMessages,
         "163,000 messages"},
        {"one mebibyte more than the bytes allow", (net::kMaxInboxBytes >> 20) + 1, size_t{1} << 20,
         net::kMaxInboxBytes >> 20, "72 MiB"},
    };
    for (const Case& c : cases) {
        Fixture f(0, 0, 0);
        f.t->update(0.5);  // nothing is due before the game's next frame
        for (size_t i = 0; i < c.count; ++i) f.probe->toDeliver.push_back(net::Bytes(c.size, 11));
        f.t->update(0.5);
        EXPECT_EQ(f.t->state(), 2) << c.what;
        EXPECT_EQ(f.t->error(), "receiving failed (105: the room sent more than a room may, over " +
                                    std::string(c.bound) + " in 0.00 s)")
            << c.what;
        EXPECT_EQ(f.probe->leftWith, "the room sent more than a room may") << c.what;
        EXPECT_EQ(f.probe->leftCode, 1008) << c.what;
        f.t->send({1}, 0.6);
        f.probe->toDeliver.push_back({2});
        std::vector<net::Received> out;
        f.t->update(0.6);
        f.t->drain(out);
        EXPECT_EQ(out.size(), c.fit) << c.what << ": what was held can still be drained";
        EXPECT_TRUE(f.sent.empty()) << c.what << ": nothing goes out after the failure";
    }
    // A game that drains as messages come is never cut off, however many there are.
    Fixture g(0, 0, 0);
    double now = 0.0;
    for (int frame = 0; frame < 4; ++frame) {
        for (size_t i = 0; i < net::kMaxInboxMessages - 1; ++i) g.probe->toDeliver.push_back({3});
        now += 1.0 / 60.0;
        g.deliveredAt(now);
    }
    EXPECT_EQ(g.t->state(), 1);
}

// The bounds hold what a room sends at its most (123 messages and 56,667 bytes a second) for as
// long as the game may take nothing (its known long work, then its silence), and what the room
// sent while the game still took its messages but the conditioner held them back. Met sooner,
// the room sent more than a room may; met later, the game is not taking the room's messages. The
// game's clock is the conditioner's, so 22 minutes pass at once here.
TEST(Conditioner, TheBoundsHoldARoomAtItsMostForAsLongAsTheGameMayWait) {
    struct Case {
        const char* what;
        size_t times;    // the room's rate, in times the most a room may send
        double seconds;  // the game takes nothing for so long, or until the bounds are met
        int state;       // the transport's, at the end
        int code;        // of the room's close, 0 for none
        const char* error;  // the start of the game's words
    };
    const Case cases[] = {
        {"at its most, for as long as the game may wait", 1, net::kGameWaitSeconds, 1, 0, "probe"},
        {"at its most, past that", 1, 2.0 * net::kGameWaitSeconds, 2, 1000,
         "receiving failed (105: the game is not taking the room's messages)"},
        {"at twice its most", 2, net::kGameWaitSeconds, 2, 1008,
         "receiving failed (105: the room sent more than a room may, over "},
    };
    constexpr int kTaking = 5;  // seconds the game takes all that is due, first
    for (const Case& c : cases) {
        for (const bool held : {false, true}) {
            // Held back as long as the fake network may: the lag, the jitter and a stall at their most.
            Fixture f(held ? net::kMaxLagMs : 0.0f, held ? net::kMaxJitterMs : 0.0f, held ? net::kMaxStallPercent : 0.0f);
            const size_t each = c.times * net::kRoomMostMessagesPerSecond;
            const size_t bytes = c.times * net::kRoomMostBytesPerSecond;
            int second = 0;
            for (; second < kTaking + c.seconds && f.t->state() == 1; ++second) {
                // One second of the room's messages, as they come through it.
                for (size_t i = 0; i < each; ++i) {
                    const size_t size = bytes / each + (i == 0 ? bytes % each : 0);
                    f.probe->stamped.push_back({net::Bytes(size, 11), second + static_cast<double>(i) / each});
                }
                f.t->update(second + 1.0);
                if (second < kTaking) {
                    std::vector<net::Received> due;
                    f.t->drain(due);
                }
            }
            const std::string what = std::string(c.what) + (held ? ", held back" : "");
            EXPECT_EQ(f.t->state(), c.state) << what << ": after " << second << " s";
            EXPECT_EQ(f.t->error().rfind(c.error, 0), 0u) << what << ": " << f.t->error();
            EXPECT_EQ(f.probe->leftCode, c.code) << what;
        }
    }
}

TEST(Conditioner, DestroyingDropsWaitingMessages) {
    std::vector<net::Bytes> sent;
    net::Conditions c{1000, 0, 0};
    {
        auto t = net::condition(std::make_unique<Probe>(&sent), &c);
        t->update(0.0);
        t->send({1}, 0.0);
        t->update(0.1);
    }
    EXPECT_TRUE(sent.empty());
}

// The simulated network runs on the caller's updates: before the first one (a game still
// loading) the Hello goes on at once instead of waiting for frames that have not begun.
TEST(Conditioner, WhatIsSentBeforeTheFirstUpdateGoesOnAtOnce) {
    Fixture f(1000, 200, 50);
    f.t->send({1}, 0.0);
    ASSERT_EQ(f.sent.size(), 1u);
    f.t->update(0.0);
    f.t->send({2}, 0.0);
    EXPECT_EQ(f.sent.size(), 1u);
}

}  // namespace
