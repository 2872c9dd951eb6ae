// Whole matches against the practice room through a bad simulated network, on a clock
// the test advances itself: prediction must never be contradicted when alone, and every
// judged own shot must be reproduced exactly by the room's rewound hitboxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "net/client.h"
#include "net/conditioner.h"
#include "pilot.h"

namespace {

struct Outcome {
    int acks = 0;
    int corrections = 0;
    int shots = 0;
    int verdicts = 0;
    int hits = 0;
    int compared = 0;
    int exact = 0;
    int agreed = 0;
    int clamped = 0;
    float worstError = 0.0f;
    double firstCompared = -1.0;  // clock of the first compared verdict
};

void tally(Outcome& o, const net::ShotRecord& r) {
    if (r.errorCm < 0.0f) return;
    if (r.clamped) {
        ++o.clamped;
        return;
    }
    ++o.compared;
    if (r.errorCm < 0.01f) ++o.exact;
    if ((r.predicted >= 0) == (r.hit >= 0 || r.late)) ++o.agreed;
    if (r.errorCm > o.worstError) o.worstError = r.errorCm;
    if (o.firstCompared < 0.0) o.firstCompared = r.time;
}

const net::Conditions kBadNetwork{120.0f, 25.0f, 2.0f};

// A client of the practice room driven by the test's own clock. The frame's wall-clock budget for
// handling messages is lifted: on a busy machine it would hold messages back a frame, and what
// these matches measure would then depend on the machine's speed.
std::unique_ptr<net::Client> localClient(int bots, net::Conditions* conditions, const char* name) {
    auto client = std::make_unique<net::Client>(net::condition(net::connectLocal(bots, 0.5f, 0, 0), conditions), name);
    client->messageBudgetMs = 1e9f;
    return client;
}

Outcome play(int bots, float seconds, bool fire, net::Conditions conditions = kBadNetwork) {
    auto client = localClient(bots, &conditions, "pilot");
    nettest::Pilot pilot;
    pilot.fire = fire;
    const float step = 1.0f / 144.0f;
    const int count = static_cast<int>(seconds / step);
    double clock = 0.0;
    Outcome o;
    for (int i = 0; i < count; ++i) {
        clock += static_cast<double>(step);
        const uint16_t buttons = pilot.update(*client, step);
        client->frame(clock, step, buttons, pilot.yaw, pilot.pitch);
        o.shots += static_cast<int>(client->ownShots.size());
        o.verdicts += static_cast<int>(client->verdicts.size());
        for (const sim::ShotEvent& v : client->verdicts) o.hits += v.hit != 255 ? 1 : 0;
        // The client keeps only its newest records: tally each one in the frame it arrives,
        // so the match's first shots count as much as its last.
        for (const net::ShotRecord& r : client->records) {
            if (r.time != clock) break;
            tally(o, r);
        }
    }
    o.acks = client->stats.acks;
    o.corrections = client->stats.corrections;
    EXPECT_EQ(client->state, 1);
    return o;
}

TEST(ClientMatch, AlonePredictionIsNeverCorrected) {
    const Outcome o = play(0, 30.0f, false);
    std::printf("alone: %d acks, %d corrections\n", o.acks, o.corrections);
    EXPECT_GT(o.acks, 800);
    EXPECT_EQ(o.corrections, 0);
}

// Every verdict of a minute's match counts, from the first shots on, while the bots have
// only just joined and the room's history still holds rows from before them.
TEST(ClientMatch, EveryJudgedShotIsReproducedExactly) {
    const Outcome o = play(7, 60.0f, true);
    std::printf("seven bots: %d shots, %d verdicts, %d hits; %d compared, %d exact, %d agreed, %d clamped, "
                "worst %.3f cm, first compared at %.2f s\n",
                o.shots, o.verdicts, o.hits, o.compared, o.exact, o.agreed, o.clamped, o.worstError,
                o.firstCompared);
    EXPECT_GT(o.verdicts, 20);
    EXPECT_GT(o.compared, 12);
    EXPECT_LT(o.firstCompared, 5.0);
    EXPECT_GT(o.compared, 0);
    EXPECT_EQ(o.exact, o.compared);
    EXPECT_EQ(o.agreed, o.compared);
}

// A minute on a quiet network: the first shots come while the room's history still holds rows from
// before the bots joined: a player must be judged where the client showed them, never at
// the free slot's empty row.
TEST(ClientMatch, ShotsAtMatchStartAreJudgedWhereSeen) {
    const Outcome o = play(7, 60.0f, true, net::Conditions{0.0f, 0.0f, 0.0f});
    std::printf("match start: %d verdicts; %d compared, %d exact, worst %.3f cm, first at %.2f s\n", o.verdicts,
                o.compared, o.exact, o.worstError, o.firstCompared);
    EXPECT_GT(o.compared, 5);
    EXPECT_LT(o.firstCompared, 2.0);
    EXPECT_EQ(o.exact, o.compared);
    EXPECT_EQ(o.agreed, o.compared);
}

// The trigger tapped now and then while the network stalls for 0.65 s: the room takes the
// held inputs at once and drains the backlog they leave, but every shot the client showed
// still gets the room's verdict for that very input.
TEST(ClientMatch, ShotsTappedThroughANetworkStallAllGetVerdicts) {
    net::Conditions conditions{0.0f, 0.0f, 0.0f};
    auto client = localClient(0, &conditions, "tapper");
    std::set<uint32_t> predicted, judged;
    const float step = 1.0f / 120.0f;
    double clock = 0.0;
    for (int i = 0; i < 120 * 12; ++i) {
        clock += static_cast<double>(step);
        // Stalls at 3 s, 6 s and 9 s: what is sent in those 50 ms is held 0.65 s, and all
        // that follows waits behind it.
        const double phase = std::fmod(clock, 3.0);
        conditions.lagMs = clock > 1.0 && phase < 0.05 ? 1300.0f : 0.0f;
        const uint16_t buttons = i % 43 == 0 ? sim::Button::Fire : 0;
        client->frame(clock, step, buttons, 0.0f, 0.0f);
        for (const net::OwnShot& s : client->ownShots) predicted.insert(s.seq);
        for (const sim::ShotEvent& v : client->verdicts) judged.insert(v.seq);
    }
    ASSERT_EQ(client->state, 1);
    // Shots of the last half second may still be on their way.
    std::set<uint32_t> missing;
    for (uint32_t seq : predicted) {
        if (seq + 30 < client->seq && judged.count(seq) == 0) missing.insert(seq);
    }
    EXPECT_GT(predicted.size(), 10u);
    EXPECT_TRUE(missing.empty()) << missing.size() << " shots without a verdict, first at seq " << *missing.begin();
    EXPECT_EQ(client->state, 1);
}

}  // namespace

// Frame time is no part of the round trip or of the snapshot gaps: the practice room read
// through slow frames, or after a frame of two seconds, shows no network at all, and a
// simulated lag reads as that lag at any frame rate. (Timed when a frame read the Pong, the
// round trip was a frame or two long; and a room that ran no more than a tenth of a second's
// ticks a frame fell behind below ten frames a second, its snapshots bunched as jitter.)
TEST(ClientMatch, FrameTimeIsNoPartOfTheRoundTripOrTheSnapshotGaps) {
    struct Case {
        const char* what;
        float lagMs;
        float frameSeconds;
        bool stall;             // one frame of two seconds, at 5 s
        float rttLow, rttHigh;  // the round trip after ten seconds
    };
    const Case cases[] = {
        {"no network, 60 frames a second", 0.0f, 1.0f / 60.0f, false, 0.0f, 0.0f},
        {"no network, 10 frames a second", 0.0f, 0.1f, false, 0.0f, 0.0f},
        {"no network, 5 frames a second", 0.0f, 0.2f, false, 0.0f, 0.0f},
        {"no network, a two-second frame", 0.0f, 1.0f / 30.0f, true, 0.0f, 0.0f},
        {"120 ms lag, 60 frames a second", 120.0f, 1.0f / 60.0f, false, 119.0f, 121.0f},
        {"120 ms lag, 10 frames a second", 120.0f, 0.1f, false, 119.0f, 121.0f},
        {"120 ms lag, 5 frames a second", 120.0f, 0.2f, false, 119.0f, 121.0f},
        {"120 ms lag, a two-second frame", 120.0f, 1.0f / 30.0f, true, 119.0f, 121.0f},
    };
    for (const Case& c : cases) {
        net::Conditions conditions{c.lagMs, 0.0f, 0.0f};
        auto client = localClient(5, &conditions, "framed");
        double clock = 0.0;
        bool stalled = false;
        float worstGapMs = 0.0f, worstJitterMs = 0.0f;
        while (clock < 10.0) {
            float dt = c.frameSeconds;
            if (c.stall && !stalled && clock > 5.0) {
                dt = 2.0f;
                stalled = true;
            }
            clock += static_cast<double>(dt);
            client->frame(clock, dt, 0, 0.0f, 0.0f);
            if (clock < 2.0) continue;  // joining
            worstGapMs = std::max(worstGapMs, client->stats.sinceSnapMs);
            worstJitterMs = std::max(worstJitterMs, client->stats.jitterMs);
        }
        ASSERT_EQ(client->state, 1) << c.what;
        EXPECT_GE(client->stats.rttMs, c.rttLow) << c.what;
        EXPECT_LE(client->stats.rttMs, c.rttHigh) << c.what;
        // A round trip of 0 is also what it reads before any Pong: Pongs came, to the end (a
        // Ping a second from a frame, answered a frame or two and the lag later).
        EXPECT_GT(client->lastPong, 2.0) << c.what;
        const double pongWithin = 1.0 + 3.0 * static_cast<double>(c.frameSeconds) + static_cast<double>(c.lagMs) / 1000.0 + 0.05;
        EXPECT_LE(clock - client->lastPong, pongWithin) << c.what;
        EXPECT_LT(worstJitterMs, 1.0f) << c.what;
        EXPECT_LE(worstGapMs, 1000.0f * (3.0f / 60.0f + c.lagMs / 2000.0f) + 1.0f)
            << c.what << ": at most a tick and a snapshot's spacing behind (and the lag's half)";
    }
}
