// Whole matches against the practice room through a bad simulated network, on a clock
// the test advances itself: prediction must never be contradicted when alone, and every
// judged own shot must be reproduced exactly by the room's rewound hitboxes.
#include <gtest/gtest.h>

#include <cstdio>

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
};

Outcome play(int bots, float seconds, bool fire) {
    net::Conditions conditions{120.0f, 25.0f, 2.0f};
    auto client = std::make_unique<net::Client>(net::condition(net::connectLocal(bots, 0.5f, 0, 0), &conditions),
                                                "pilot");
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
    }
    o.acks = client->stats.acks;
    o.corrections = client->stats.corrections;
    for (const net::ShotRecord& r : client->records) {
        if (r.errorCm < 0.0f) continue;
        if (r.clamped) {
            ++o.clamped;
            continue;
        }
        ++o.compared;
        if (r.errorCm < 0.01f) ++o.exact;
        if ((r.predicted >= 0) == (r.hit >= 0 || r.late)) ++o.agreed;
        if (r.errorCm > o.worstError) o.worstError = r.errorCm;
    }
    EXPECT_EQ(client->state, 1);
    return o;
}

TEST(ClientMatch, AlonePredictionIsNeverCorrected) {
    const Outcome o = play(0, 30.0f, false);
    std::printf("alone: %d acks, %d corrections\n", o.acks, o.corrections);
    EXPECT_GT(o.acks, 800);
    EXPECT_EQ(o.corrections, 0);
}

TEST(ClientMatch, EveryJudgedShotIsReproducedExactly) {
    const Outcome o = play(7, 40.0f, true);
    std::printf("seven bots: %d shots, %d verdicts, %d hits; %d compared, %d exact, %d agreed, %d clamped, "
                "worst %.3f cm\n",
                o.shots, o.verdicts, o.hits, o.compared, o.exact, o.agreed, o.clamped, o.worstError);
    EXPECT_GT(o.verdicts, 20);
    EXPECT_GT(o.compared, 0);
    EXPECT_EQ(o.exact, o.compared);
    EXPECT_EQ(o.agreed, o.compared);
}

}  // namespace
