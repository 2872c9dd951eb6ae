// The client's connection: greeting, the room's small messages (well-formed and not),
// the senders, the frame's fixed ticks, render clock and statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "client_fixture.h"

namespace {

using nettest::Bytes;
using nettest::ClientFixture;

const char* const kVersionText = "the server is on a different version of the game (redeploy it, or update this copy)";

// --- Welcome and Reject ---

struct WelcomeCase {
    const char* name;
    std::vector<net::Bytes> messages;
    int state;
    int myId;
    std::string error;
};

TEST(ClientMessages, WelcomeAndRejectTable) {
    const std::vector<WelcomeCase> cases = {
        {"accepted", {nettest::welcome(3)}, 1, 3, ""},
        {"four bytes are enough", {{10, 116, 0, 7}}, 1, 7, ""},
        {"short", {{10, 116, 0}}, 2, -1, kVersionText},
        {"older version", {nettest::welcome(0, 115)}, 2, -1, kVersionText},
        {"slot 12 is malformed", {nettest::welcome(12)}, 0, -1, ""},
        {"slot 255 is malformed", {nettest::welcome(255)}, 0, -1, ""},
        {"reject without reason", {{14}}, 2, -1, "the server turned us away"},
        {"room full", {{14, 1}}, 2, -1, "the room is full"},
        {"reject for version", {{14, 2}}, 2, -1, kVersionText},
        {"unknown reason", {{14, 9}}, 2, -1, "the server turned us away"},
        {"welcome after reject", {{14, 1}, nettest::welcome(0)}, 2, -1, "the room is full"},
        {"second welcome keeps the first slot", {nettest::welcome(2), nettest::welcome(5)}, 1, 2, ""},
        {"reject after welcome", {nettest::welcome(2), {14, 1}}, 2, 2, "the room is full"},
        {"other types ignored", {{0}, {7, 1, 2}, {16}, {255, 1}, {}}, 0, -1, ""},
    };
    for (const WelcomeCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        ClientFixture f;
        for (const net::Bytes& m : tc.messages) f.deliver(m);
        f.frame(0.1);
        EXPECT_EQ(f.c->state, tc.state);
        EXPECT_EQ(f.c->myId, tc.myId);
        EXPECT_EQ(f.c->error(), tc.error);
    }
}

TEST(ClientMessages, TransportFailureLosesUnlessRefused) {
    ClientFixture f;
    f.t->text = "connecting failed (111)";
    f.t->open = 2;
    f.frame(0.1);
    EXPECT_EQ(f.c->state, 3);
    EXPECT_EQ(f.c->error(), "connecting failed (111)");

    ClientFixture g;
    g.deliver({14, 1});
    g.frame(0.1);
    g.t->open = 2;
    g.t->text = "closed: 1000 ";
    g.frame(0.2);
    EXPECT_EQ(g.c->state, 2);
    EXPECT_EQ(g.c->error(), "the room is full");
}

// --- Pong ---

TEST(ClientMessages, PongSetsThenBlendsTheRoundTrip) {
    ClientFixture f;
    f.deliver({13, 1, 2, 3});  // four bytes: ignored
    f.frame(2.0);
    EXPECT_EQ(f.c->stats.rttMs, 0.0f);
    EXPECT_EQ(f.c->lastPong, 0.0);

    f.deliver(Bytes().u8(13).u32(1900).u32(77).b);
    f.frame(2.0);
    EXPECT_EQ(f.c->stats.rttMs, 100.0f);
    EXPECT_EQ(f.c->lastPong, 2.0);

    f.deliver(Bytes().u8(13).u32(2950).b);  // five bytes suffice
    f.frame(3.0);
    EXPECT_FLOAT_EQ(f.c->stats.rttMs, 0.7f * 100.0f + 0.3f * 50.0f);
}

// The round trip ends when the Pong reached the transport, not when a frame read it: a slow
// frame, or a Pong left in the client's inbox for later frames, adds nothing to it.
TEST(ClientMessages, RoundTripEndsWhenThePongArrived) {
    ClientFixture f;
    f.deliverAt(Bytes().u8(13).u32(1900).b, 1.904);  // the Ping of 1.9 s, answered in 4 ms
    f.frame(2.5);                                     // read half a second later
    EXPECT_EQ(f.c->stats.rttMs, 4.0f);
    EXPECT_EQ(f.c->lastPong, 1.904);
    EXPECT_NEAR(f.c->stats.sincePongMs, 596.0f, 1e-3f);

    f.c->messageBudgetMs = 0.0f;  // one message a frame: the second waits a frame
    f.deliverAt(Bytes().u8(13).u32(2900).b, 2.910);
    f.deliverAt(Bytes().u8(13).u32(2950).b, 2.960);
    f.frame(3.5);
    EXPECT_EQ(f.c->inbox.size(), 1u);
    EXPECT_FLOAT_EQ(f.c->stats.rttMs, 0.7f * 4.0f + 0.3f * 10.0f);
    f.frame(4.0);
    EXPECT_FLOAT_EQ(f.c->stats.rttMs, 0.7f * (0.7f * 4.0f + 0.3f * 10.0f) + 0.3f * 10.0f);
    EXPECT_EQ(f.c->lastPong, 2.960);
}

// The Ping is stamped as it goes out: what the frame did before (its messages, a map build, its
// prediction ticks) is no part of the round trip.
TEST(ClientMessages, PingIsStampedWhenItIsSent) {
    ClientFixture f;
    f.join(0);
    f.t->workSeconds = 0.25;  // the frame has worked a quarter of a second when its Ping goes out
    f.frame(2.0, 1.5f);
    const auto pings = f.sentOfType(sim::Msg::Ping);
    ASSERT_EQ(pings.size(), 1u);
    EXPECT_EQ(pings[0], Bytes().u8(3).u32(2250).b);
    EXPECT_EQ(f.t->sentAt.back(), 2.25) << "handed over with the same time";
    f.t->workSeconds = 0.0;
    f.deliverAt(Bytes().u8(13).u32(2250).b, 2.375);  // answered 125 ms after it went out
    f.frame(2.5, 0.5f);
    EXPECT_EQ(f.c->stats.rttMs, 125.0f);
}

TEST(ClientMessages, PongAcrossTheMillisecondWrap) {
    ClientFixture f;
    f.deliver(Bytes().u8(13).u32(0xFFFFFFF0u).b);
    f.frame(0.010);
    EXPECT_EQ(f.c->stats.rttMs, 26.0f);
}

TEST(ClientMessages, ClockMilliseconds) {
    const struct {
        double seconds;
        uint32_t ms;
    } cases[] = {
        {0.0, 0},
        {1.2345, 1234},
        {4294967.296, 0},  // 2^32 ms wraps to 0
        {4294968.0, 704},
        {-0.0015, 0xFFFFFFFFu},  // truncated toward zero, then the low 32 bits
        {std::nan(""), 0},
        {1e300, 0},
    };
    for (const auto& tc : cases) EXPECT_EQ(net::clockMs(tc.seconds), tc.ms) << tc.seconds;
}

// --- Roster ---

Bytes& rosterEntry(Bytes& b, uint8_t slot, const std::string& name, uint8_t bot = 0) {
    return b.u8(slot).u8(slot % 12).u8(2).u8(bot).u16(3u + slot).u16(1).u8(static_cast<uint32_t>(name.size())).str(name);
}

TEST(ClientMessages, RosterTable) {
    struct Case {
        const char* name;
        net::Bytes message;
        std::vector<int> present;
    };
    std::vector<Case> cases;
    {
        Bytes b;
        b.u8(12).u8(3);
        rosterEntry(b, 0, "Ann");
        rosterEntry(b, 12, "Bad");
        rosterEntry(b, 2, "Cat", 1);
        cases.push_back({"bad slot skipped", b.b, {0, 2}});
    }
    {
        Bytes b;
        b.u8(12).u8(3);
        rosterEntry(b, 0, "Ann");
        rosterEntry(b, 1, "Bob");
        rosterEntry(b, 2, "Dora");
        b.b.resize(b.b.size() - 2);
        cases.push_back({"cut inside the third name", b.b, {0, 1}});
    }
    {
        Bytes b;
        b.u8(12).u8(2);
        rosterEntry(b, 4, "Ann");
        b.u8(5).u8(1).u8(1);
        cases.push_back({"cut inside fixed fields", b.b, {4}});
    }
    {
        Bytes b;
        b.u8(12).u8(5);
        rosterEntry(b, 6, "Eve");
        cases.push_back({"fewer entries than counted", b.b, {6}});
    }
    cases.push_back({"type byte only", {12}, {}});
    cases.push_back({"count zero", {12, 0}, {}});

    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        ClientFixture f;
        f.c->roster[7].present = true;
        f.c->roster[7].name = "Old";
        f.deliver(tc.message);
        f.frame(0.1);
        for (int s = 0; s < 12; ++s) {
            const bool want = std::find(tc.present.begin(), tc.present.end(), s) != tc.present.end();
            EXPECT_EQ(f.c->roster[s].present, want) << "slot " << s;
        }
        EXPECT_EQ(f.c->roster[7].name, "Old");  // absent entries keep their fields
    }
}

TEST(ClientMessages, RosterFieldsAndPrintableNames) {
    ClientFixture f;
    Bytes b;
    b.u8(12).u8(1);
    rosterEntry(b, 2, std::string("A\x01" "B\x7F\xC3\xA9" "C\x1B[2J", 11), 1);
    f.deliver(b.b);
    f.frame(0.1);
    const net::RosterEntry& e = f.c->roster[2];
    EXPECT_TRUE(e.present);
    EXPECT_EQ(e.color, 2);
    EXPECT_EQ(e.hat, 2);
    EXPECT_TRUE(e.bot);
    EXPECT_EQ(e.kills, 5);
    EXPECT_EQ(e.deaths, 1);
    EXPECT_EQ(e.name, "ABC[2J");
}

// --- Chat ---

TEST(ClientMessages, ChatLineTable) {
    struct Case {
        const char* name;
        net::Bytes message;
        bool added;
        int from;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"plain", {15, 3, 2, 'h', 'i'}, true, 3, "hi"},
        {"one byte", {15}, false, 0, ""},
        {"two bytes", {15, 3}, false, 0, ""},
        {"empty text", {15, 3, 0}, true, 3, ""},
        {"sender 12", {15, 12, 2, 'h', 'i'}, false, 0, ""},
        {"sender 255", {15, 255, 1, 'x'}, false, 0, ""},
        {"cut short", {15, 4, 5, 'h', 'i'}, false, 0, ""},
        {"control bytes dropped", {15, 11, 5, 'a', 0x07, 'b', 0x0A, 0xFF}, true, 11, "ab"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        ClientFixture f;
        f.deliver(tc.message);
        f.frame(0.1);
        ASSERT_EQ(f.c->chat.size(), tc.added ? 1u : 0u);
        if (tc.added) {
            EXPECT_EQ(f.c->chat[0].from, tc.from);
            EXPECT_EQ(f.c->chat[0].text, tc.text);
        }
        f.frame(0.2);
        EXPECT_TRUE(f.c->chat.empty());  // a per-frame list
    }
}

// --- Greeting and senders ---

// The name the client says the room will show is the one the room's own code shows: a client
// greets the practice room and reads its name back from the roster.
TEST(ClientMessages, TheNameInTheRoomIsTheRoomsOwn) {
    const char* const names[] = {"Player", "Zo\xc3\xab J\xc3\xbcrgen", "a-rather-long-player-name",
                                 "J\xc3\xbcrgen Zo\xc3\xab M\xc3\xbcller", "\xd0\x90\xd0\xbd\xd1\x8f",
                                 "tab\there\x1b[2J", "", " ", "Stranger"};
    for (const char* name : names) {
        net::Client c(net::connectLocal(0, 0.5f, 0, 0), name);
        for (double t = 0.0; t < 0.5; t += 1.0 / 60.0) c.frame(t, 1.0f / 60.0f, 0, 0.0f, 0.0f);
        ASSERT_EQ(c.state, 1) << name;
        ASSERT_TRUE(c.roster[c.myId].present) << name;
        EXPECT_EQ(c.roster[c.myId].name, net::nameInRoom(name)) << name;
        EXPECT_EQ(net::nameNotice(name).empty(), net::nameInRoom(name) == name) << name;
    }
}

TEST(ClientMessages, HelloOnceWhenTheTransportFirstOpens) {
    ClientFixture f(0, "a-rather-long-player-name");
    EXPECT_EQ(f.c->name, "a-rather-long-p");
    f.c->color = 4;
    f.c->hat = 2;
    f.c->dress = 1;
    f.frame(0.1);
    EXPECT_TRUE(f.t->sent.empty());
    EXPECT_FALSE(f.c->helloSent);
    f.t->open = 1;
    f.frame(0.2);
    f.frame(0.3);
    ASSERT_EQ(f.t->sent.size(), 1u);
    const net::Bytes want = Bytes().u8(1).u8(0x74).u8(0).u8(15).str("a-rather-long-p").u8(4).u8(2).u8(1).b;
    EXPECT_EQ(f.t->sent[0], want);
}

// The Hello goes to the transport at once, before any frame and while still connecting; the
// wait for the Welcome starts only once a frame sees the connection open.
TEST(ClientMessages, GreetingHandsTheHelloOverAtOnceAndTheWelcomeWaitStartsOnOpening) {
    ClientFixture f(0, "early");
    f.c->color = 3;
    f.c->greet(0.0);
    ASSERT_EQ(f.t->sent.size(), 1u);
    EXPECT_EQ(f.t->sent[0], Bytes().u8(1).u8(0x74).u8(0).u8(5).str("early").u8(3).u8(0).u8(0).b);
    f.c->greet(0.1);
    f.frame(5.0);
    f.frame(15.0);  // connecting for longer than the Welcome wait: no verdict of the room
    EXPECT_EQ(f.c->state, 0);
    f.t->open = 1;
    f.frame(20.0);
    f.frame(29.9);
    EXPECT_EQ(f.c->state, 0);
    EXPECT_EQ(f.t->sent.size(), 1u);
    f.frame(30.1);
    EXPECT_EQ(f.c->state, 3);
    EXPECT_EQ(f.c->error(), "the room did not welcome us");
}

// After a long frame the Welcome may still wait behind messages a frame had no time for: it
// arrived in time, so the room did welcome us.
TEST(ClientMessages, AWelcomeWaitingItsTurnIsNoMissingWelcome) {
    ClientFixture f;
    f.frame(0.1);  // Hello
    f.c->messageBudgetMs = 0.0f;  // one message a frame
    f.deliverAt(Bytes().u8(15).u8(1).u8(2).str("hi").b, 0.2);
    f.deliverAt(nettest::welcome(4), 0.3);
    f.frame(10.5);
    EXPECT_EQ(f.c->state, 0) << f.c->error();
    f.frame(10.6);
    EXPECT_EQ(f.c->state, 1) << f.c->error();
    EXPECT_EQ(f.c->myId, 4);
}

TEST(ClientMessages, LookBeforeHelloIsCarriedByTheHello) {
    ClientFixture f(0);
    f.c->dress = 1;
    f.c->sendLook(7, 3);
    EXPECT_TRUE(f.t->sent.empty());
    EXPECT_EQ(f.c->color, 7);
    EXPECT_EQ(f.c->dress, 0);
    f.t->open = 1;
    f.frame(0.1);
    ASSERT_EQ(f.t->sent.size(), 1u);
    const net::Bytes& hello = f.t->sent[0];
    EXPECT_EQ(net::Bytes(hello.end() - 3, hello.end()), (net::Bytes{7, 3, 0}));
    f.c->sendLook(1, 6);
    EXPECT_EQ(f.t->sent.back(), (net::Bytes{4, 1, 6}));
}

TEST(ClientMessages, ChatAndMapSenders) {
    ClientFixture f;
    f.c->sendChat("too early");
    EXPECT_TRUE(f.t->sent.empty());
    f.frame(0.1);  // Hello
    f.t->sent.clear();
    f.c->sendChat("");
    EXPECT_TRUE(f.t->sent.empty());
    f.c->sendChat(std::string(200, 'x'));
    ASSERT_EQ(f.t->sent.size(), 1u);
    EXPECT_EQ(f.t->sent[0].size(), 98u);
    EXPECT_EQ(f.t->sent[0][0], 6);
    EXPECT_EQ(f.t->sent[0][1], 96);
    f.c->sendMap(200);
    EXPECT_EQ(f.t->sent.back(), (net::Bytes{5, 200}));

    f.t->open = 0;
    f.t->sent.clear();
    f.c->sendChat("hello");
    f.c->sendMap(3);
    EXPECT_TRUE(f.t->sent.empty());
}

TEST(ClientMessages, FortyPendingInputsSendThirtyTwo) {
    ClientFixture f;
    for (uint32_t i = 1; i <= 40; ++i) f.c->pending.push_back({i, 0.5f, -0.25f, 0x41, i * 256u});
    f.c->sendInputs();
    ASSERT_EQ(f.t->sent.size(), 1u);
    const net::Bytes& m = f.t->sent[0];
    ASSERT_EQ(m.size(), 2u + 32u * 18u);
    EXPECT_EQ(m[0], 2);
    EXPECT_EQ(m[1], 32);
    const net::Bytes first = Bytes().u32(1).f32(0.5f).f32(-0.25f).u16(0x41).u32(256).b;
    EXPECT_EQ(net::Bytes(m.begin() + 2, m.begin() + 20), first);
    EXPECT_TRUE(f.c->pending.empty());
    EXPECT_EQ(f.c->bytesOut, static_cast<float>(m.size() + 10));
    f.c->sendInputs();  // nothing pending: nothing sent
    EXPECT_EQ(f.t->sent.size(), 1u);
}

// --- Frames ---

TEST(ClientFrame, NothingRunsBeforeTheOwnState) {
    ClientFixture f;
    f.deliver(nettest::welcome(0));
    f.frame(0.1, 0.1f, sim::Button::Forward);
    EXPECT_EQ(f.c->state, 1);
    EXPECT_FALSE(f.c->haveOwn);
    EXPECT_TRUE(f.c->steps.empty());
    EXPECT_EQ(f.sentOfType(sim::Msg::Ping).size(), 0u);
}

TEST(ClientFrame, FixedTicksFromFrameTime) {
    ClientFixture f;
    f.join();
    f.frame(1.0, 0.3f);
    EXPECT_EQ(f.c->steps.size(), 15u);
    EXPECT_LT(f.c->alpha, 0.01f);
    EXPECT_EQ(f.c->pending.size(), 0u);
    ASSERT_EQ(f.sentOfType(sim::Msg::Inputs).size(), 1u);
    EXPECT_EQ(f.sentOfType(sim::Msg::Inputs)[0][1], 15);

    f.frame(1.01, 0.01f);
    EXPECT_EQ(f.c->steps.size(), 0u);
    f.frame(1.02, 0.01f);
    EXPECT_EQ(f.c->steps.size(), 1u);
}

TEST(ClientFrame, BadFrameTimesRunNoTicksAndLeaveTheClocksSound) {
    ClientFixture f;
    f.join();
    f.frame(1.0, std::numeric_limits<float>::quiet_NaN());
    f.frame(1.1, -0.5f);
    f.frame(1.15, std::numeric_limits<float>::infinity());
    EXPECT_TRUE(f.c->steps.empty());
    EXPECT_EQ(f.c->serverTick, 2.0);
    f.frame(1.2, 0.02f);
    EXPECT_EQ(f.c->steps.size(), 1u);
    EXPECT_TRUE(std::isfinite(f.c->renderTick));
}

TEST(ClientFrame, LatchedPressGoesWithTheNextTickOnce) {
    ClientFixture f;
    f.join();
    f.c->pressLatch = sim::Button::Jump;
    f.frame(1.0, 0.01f);
    EXPECT_TRUE(f.c->steps.empty());
    EXPECT_EQ(f.c->pressLatch, sim::Button::Jump);
    f.frame(1.03, 0.03f, sim::Button::Forward);
    ASSERT_EQ(f.c->steps.size(), 2u);
    EXPECT_EQ(f.c->steps[0].input.buttons, sim::Button::Forward | sim::Button::Jump);
    EXPECT_EQ(f.c->steps[1].input.buttons, sim::Button::Forward);
    EXPECT_EQ(f.c->pressLatch, 0);
}

TEST(ClientFrame, TwoTicksInOneFrame) {
    ClientFixture f;
    f.join();
    f.frame(1.0, 0.034f, sim::Button::Forward);
    ASSERT_EQ(f.c->steps.size(), 2u);
    EXPECT_EQ(f.c->steps[0].input.seq + 1, f.c->steps[1].input.seq);
    EXPECT_EQ(f.c->history[f.c->seq % 256].after.pos.x, f.c->own.pos.x);
    EXPECT_TRUE(nettest::sameState(f.c->ownPrev, f.c->steps[0].after));
    EXPECT_TRUE(nettest::sameState(f.c->own, f.c->steps[1].after));
}

TEST(ClientFrame, RenderTimeTrailsTheServerClock) {
    struct Case {
        const char* name;
        float interpDelayMs;
        float jitter;
        double serverTick;
        uint32_t firstSnap, lastSnap;  // even ticks buffered; 0, 0 for none
        float renderTick;
    };
    const Case cases[] = {
        {"adaptive, no jitter", -1.0f, 0.0f, 110.0, 100, 120, 106.0f},
        {"adaptive, jitter 10 clamps at 18", -1.0f, 10.0f, 120.0, 100, 120, 102.0f},
        {"adaptive, jitter 2", -1.0f, 2.0f, 112.0, 100, 120, 103.0f},
        {"fixed 100 ms", 100.0f, 0.0f, 110.0, 100, 120, 104.0f},
        {"newer than the newest", 0.0f, 0.0f, 130.0, 100, 120, 120.0f},
        {"older than the oldest", 0.0f, 0.0f, 90.0, 100, 120, 100.0f},
        {"no snapshots, never below 0", -1.0f, 0.0f, 2.5, 0, 0, 0.0f},
        {"rounded to 1/256", 0.0f, 0.0f, 110.3, 100, 120, 110.30078125f},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        ClientFixture f;
        f.join();
        f.c->snaps.clear();
        for (uint32_t t = tc.firstSnap; t != 0 && t <= tc.lastSnap; t += 2) {
            net::Client::Snap s{};
            s.tick = t;
            f.c->snaps.push_back(s);
        }
        f.c->interpDelayMs = tc.interpDelayMs;
        f.c->jitter = tc.jitter;
        f.c->serverTick = tc.serverTick;
        f.frame(1.0, 0.0f);
        EXPECT_EQ(f.c->renderTick, tc.renderTick);
    }
}

TEST(ClientFrame, HeldBackEventLeavesWhenRenderTimeReachesItsTickLessOne) {
    for (const double serverTick : {202.99, 203.0}) {
        ClientFixture f;
        f.join();
        f.c->snaps.clear();
        for (uint32_t t = 190; t <= 220; t += 2) {
            net::Client::Snap s{};
            s.tick = t;
            f.c->snaps.push_back(s);
        }
        f.c->interpDelayMs = 4000.0f / 60.0f;  // 4 ticks
        net::Client::Timed kill{};
        kill.tick = 200;
        kill.kind = 1;
        kill.kill.victim = 5;
        net::Client::Timed respawn{};
        respawn.tick = 200;
        respawn.kind = 2;
        respawn.slot = 6;
        f.c->timed = {kill, respawn};
        f.c->serverTick = serverTick;
        f.frame(1.0, 0.0f);
        const bool released = serverTick >= 203.0;
        EXPECT_EQ(f.c->kills.size(), released ? 1u : 0u) << serverTick;
        EXPECT_EQ(f.c->respawned.size(), released ? 1u : 0u);
        EXPECT_EQ(f.c->timed.size(), released ? 0u : 2u);
    }
}

TEST(ClientFrame, PingOnceASecondWhileJoined) {
    ClientFixture f;
    f.deliver(nettest::welcome(0));
    nettest::WireSnapshot s;
    s.own = f.spawned();
    f.deliver(s.build());
    f.frame(0.5);
    auto pings = f.sentOfType(sim::Msg::Ping);
    ASSERT_EQ(pings.size(), 1u);
    EXPECT_EQ(pings[0], Bytes().u8(3).u32(500).b);
    f.t->sent.clear();
    f.frame(1.5);
    EXPECT_TRUE(f.sentOfType(sim::Msg::Ping).empty());
    f.frame(1.5001);
    EXPECT_EQ(f.sentOfType(sim::Msg::Ping).size(), 1u);
}

// Pings go out from frames, so a long frame asks nothing: the wait for a Pong after it counts
// from the Ping's usual second before the first Ping since, not from the last Pong. A room
// that stops answering still reads silent after three seconds of Pings.
TEST(ClientFrame, ALongFrameIsNoSilenceOfTheRoom) {
    ClientFixture f;
    f.join(0);                                        // its Ping went out at 0.5 s
    f.deliverAt(Bytes().u8(13).u32(500).b, 0.504);
    f.frame(0.6);
    EXPECT_NEAR(f.c->stats.sincePongMs, 96.0f, 1e-3f);
    f.frame(8.5, 7.9f);                               // a frame of eight seconds, then a Ping
    ASSERT_EQ(f.sentOfType(sim::Msg::Ping).size(), 1u);
    EXPECT_NEAR(f.c->stats.sincePongMs, 1000.0f, 1e-3f);
    f.frame(8.6, 0.1f);
    EXPECT_NEAR(f.c->stats.sincePongMs, 1100.0f, 1e-3f);

    // No answer to the Pings of 8.5, 9.6 and 10.7 s: the wait goes on from before the first.
    for (double t = 8.7; t < 11.6; t += 0.1) f.frame(t, 0.1f);
    EXPECT_EQ(f.sentOfType(sim::Msg::Ping).size(), 3u);
    EXPECT_GT(f.c->stats.sincePongMs, 3000.0f);

    f.deliverAt(Bytes().u8(13).u32(10700).b, 11.58);  // answered at last
    f.frame(11.6, 0.1f);
    EXPECT_NEAR(f.c->stats.sincePongMs, 20.0f, 1e-3f);
}

// A network drop-out: the room's snapshots stop coming, and what the client sends waits on the
// way to reach the room at once when the network returns. However long the silence, that stays
// far within the room host's burst (400 messages, 32 kB): the inputs stop after a second and
// only the newest message's worth is kept, sent with the first frame that hears the room again.
TEST(ClientFrame, AQuietRoomGetsTheNewestInputsOnlyWhenHeardAgain) {
    ClientFixture f;
    f.join(0);  // the room's snapshot came at 0.5 s
    const double step = 1.0 / 60.0;
    double t = 0.5;
    size_t messages = 0, bytes = 0, lateInputs = 0, mostPending = 0;
    while (t < 25.0) {
        t += step;
        f.frame(t, static_cast<float>(step), sim::Button::Forward);
        ASSERT_EQ(f.c->state, 1) << t;
        if (t > 1.6) lateInputs += f.sentOfType(sim::Msg::Inputs).size();
        mostPending = std::max(mostPending, f.c->pending.size());
        messages += f.t->sent.size();
        for (const net::Bytes& m : f.t->sent) bytes += m.size();
        f.t->sent.clear();
    }
    EXPECT_EQ(lateInputs, 0u) << "inputs sent after the first second of silence";
    EXPECT_LE(mostPending, static_cast<size_t>(net::kMaxInputsPerMessage));
    // The inputs of the first second, and a Ping a second.
    EXPECT_LE(messages, 100u);
    EXPECT_LE(bytes, 2000u);
    ASSERT_GT(f.c->seq, 1400u);
    nettest::WireSnapshot s;
    s.tick = 1500;
    s.own = f.c->own;
    s.ack = f.c->sentSeq;
    f.deliver(s.build());
    t += step;
    f.frame(t, static_cast<float>(step), sim::Button::Forward);
    const auto inputs = f.sentOfType(sim::Msg::Inputs);
    ASSERT_EQ(inputs.size(), 1u);
    ASSERT_EQ(inputs[0][1], net::kMaxInputsPerMessage);
    const auto seqAt = [&](size_t i) {
        const uint8_t* r = inputs[0].data() + 2 + 18 * i;
        return static_cast<uint32_t>(r[0] | r[1] << 8 | r[2] << 16 | static_cast<uint32_t>(r[3]) << 24);
    };
    EXPECT_EQ(seqAt(net::kMaxInputsPerMessage - 1), f.c->seq);
    EXPECT_EQ(seqAt(0), f.c->seq - net::kMaxInputsPerMessage + 1);
    EXPECT_EQ(f.c->sentSeq, f.c->seq);
    // And the next frame's inputs go at once, as usual.
    f.t->sent.clear();
    t += step;
    f.frame(t, static_cast<float>(step), sim::Button::Forward);
    EXPECT_EQ(f.sentOfType(sim::Msg::Inputs).size(), 1u);
}

TEST(ClientFrame, StatisticsRefreshOnceASecond) {
    ClientFixture f;
    f.frame(0.5);
    EXPECT_EQ(f.c->lastStats, 0.0);
    EXPECT_EQ(f.c->stats.sinceSnapMs, 0.0f);
    EXPECT_EQ(f.c->stats.sincePongMs, 0.0f);
    f.deliver(Bytes().u8(13).u32(0).b);  // 5 bytes: counted as 11
    f.frame(0.9);
    f.frame(1.0);
    EXPECT_EQ(f.c->lastStats, 1.0);
    EXPECT_EQ(f.c->stats.bytesInPerSec, 11.0f);
    EXPECT_EQ(f.c->bytesIn, 0.0f);
    EXPECT_NEAR(f.c->stats.sincePongMs, 100.0f, 1e-3f);

    f.c->correctionLog = {{0.5, 3.0f}, {2.0, 1.0f}};
    f.frame(2.6);
    EXPECT_EQ(f.c->stats.worstCorrectionCm, 1.0f);
    EXPECT_EQ(f.c->correctionLog.size(), 1u);
}

// Each snapshot counts once, in the second it came, however late a frame handles it: a starved
// game (frames 90 ms apart, each with time for one message) falls behind the room's 30 a second
// and then catches up in one frame, and no second reads more or fewer than came in it.
TEST(ClientFrame, SnapshotsCountInTheSecondTheyCame) {
    ClientFixture f;
    f.join(0);
    const sim::PlayerState own = f.spawned();
    uint32_t tick = 4;
    double nextArrival = 1.0;
    double t = 1.0;
    std::vector<int> shown;
    double closed = f.c->lastStats;
    while (t < 14.0) {
        const bool starved = (t >= 4.0 && t < 5.7) || (t >= 8.2 && t < 10.5);
        t += starved ? 0.09 : 1.0 / 60.0;
        // What came since the last frame, 30 a second.
        for (; nextArrival <= t; nextArrival += 1.0 / 30.0, tick += 2) {
            nettest::WireSnapshot s;
            s.tick = tick;
            s.own = own;
            f.deliverAt(s.build(), nextArrival);
        }
        f.c->messageBudgetMs = starved ? 0.0f : 1e9f;
        f.frame(t, static_cast<float>(starved ? 0.09 : 1.0 / 60.0));
        ASSERT_EQ(f.c->state, 1);
        if (f.c->lastStats != closed && t > 2.0) shown.push_back(f.c->stats.snapsPerSec);
        closed = f.c->lastStats;
    }
    ASSERT_GE(shown.size(), 8u);
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_GE(shown[i], 29) << "second " << i;
        EXPECT_LE(shown[i], 31) << "second " << i;
    }
}

}  // namespace
