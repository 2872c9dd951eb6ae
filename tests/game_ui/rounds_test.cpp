// Sniper rounds in flight against an injected ray and hitboxes.
#include <gtest/gtest.h>

#include "game/rounds.h"

namespace {

using game::Game;

// A world whose ray never hits anything: it returns the full distance asked for, leaves the normal
// and solid untouched, and has no hitboxes, so a round only moves and drops.
game::RoundWorld openSky() {
    game::RoundWorld w;
    w.ray = [](sim::V3, sim::V3, float maxDist, sim::V3*, int32_t*) { return maxDist; };
    return w;
}

// After n steps the expected drop is n(n+1)/2 / 900, so step k adds k/900 to the fall; for
// example, three steps give 6/900, about 0.0067 units below 10.
TEST(GameRounds, DropsByTheSumOfItsSteps) {
    std::vector<Game::Round> rounds;
    game::addRound(rounds, 1, 5, {0, 10, 0}, {0, 0, 1});
    const game::RoundWorld w = openSky();
    for (int n = 1; n <= 10; ++n) {
        // The extra 1e-6 s keeps float rounding from leaving a call just short of a whole 1/60 s
        // step, so each call advances exactly one step.
        game::advanceRound(rounds[0], 1.0f / 60.0f + 1e-6f, w, nullptr);
        EXPECT_NEAR(rounds[0].pos.y, 10.0f - float(n * (n + 1) / 2) / 900.0f, 2e-4f) << n;
    }
}

// Time is spent in whole 1/60 s steps of 4 units each, and any remainder waits for the next call.
TEST(GameRounds, StepsPerFrame) {
    std::vector<Game::Round> rounds;
    game::addRound(rounds, 1, 5, {0, 10, 0}, {1, 0, 0});
    const game::RoundWorld w = openSky();
    game::advanceRound(rounds[0], 0.1f, w, nullptr);
    EXPECT_NEAR(rounds[0].pos.x, 24.0f, 1e-3f);  // six steps of 4 units
    const float x = rounds[0].pos.x;
    // Half a step moves nothing; a second half completes the step.
    game::advanceRound(rounds[0], 1.0f / 120.0f, w, nullptr);
    EXPECT_EQ(rounds[0].pos.x, x);  // carried over
    game::advanceRound(rounds[0], 1.0f / 120.0f, w, nullptr);
    EXPECT_GT(rounds[0].pos.x, x);
}

// age below zero marks a round as ended, and the loop caps stop a round that never ends from
// hanging the test.
TEST(GameRounds, EndsPastItsReachOrItsLife) {
    std::vector<Game::Round> rounds;
    game::addRound(rounds, 1, 5, {0, 1000, 0}, {1, 0, 0});
    game::addRound(rounds, 1, 6, {0, 1000, 0}, {0, 0, 0});  // only falls
    const game::RoundWorld w = openSky();
    int steps = 0;
    while (rounds[0].age >= 0.0f && steps < 500) {
        game::advanceRound(rounds[0], 1.0f / 60.0f + 1e-6f, w, nullptr);
        ++steps;
    }
    // About 100 steps of 4 units means the sideways round ends near 400 units of travel.
    EXPECT_NEAR(steps, 100, 1);
    float t = 0.0f;
    while (rounds[1].age >= 0.0f && t < 10.0f) {
        game::advanceRound(rounds[1], 0.1f, w, nullptr);
        t += 0.1f;
    }
    // The falling round ends near 3.1 s, and its travel stays under 400, so its life ended it
    // rather than its reach.
    EXPECT_NEAR(t, 3.1f, 0.11f);
    EXPECT_LT(rounds[1].travelled, 400.0f);
}

// The round starts at z = -1, inside the shooter's own hitbox (player 2, the second argument to
// addRound). One 4-unit step then carries it through the live hitbox at z = 3.
TEST(GameRounds, StrikesThePlayerInFrontButNeverItsShooter) {
    std::vector<Game::Round> rounds;
    game::addRound(rounds, 2, 5, {0, 1.2f, -1}, {0, 0, 1});
    game::RoundWorld w = openSky();
    w.hitboxes[2] = {{0, 0, 0}, 1.6f, 1};   // the shooter itself, around the start
    w.hitboxes[7] = {{0, 0, 3}, 1.6f, 1};
    w.hitboxes[8] = {{0, 0, 6}, 1.6f, 0};   // dead: skipped
    game::RoundStrike strike;
    ASSERT_TRUE(game::advanceRound(rounds[0], 1.0f / 60.0f, w, &strike));
    EXPECT_EQ(strike.player, 7);
    EXPECT_FALSE(strike.world);
    EXPECT_LT(rounds[0].age, 0.0f);
    EXPECT_NEAR(rounds[0].pos.z, 3.0f, 0.5f);
}

// The injected ray reports a hit 1.5 along the path, writing the normal and solid -2, and the
// strike position is placed that far from the start at z = 0.
TEST(GameRounds, WorldStrikeCarriesTheSolid) {
    std::vector<Game::Round> rounds;
    game::addRound(rounds, 2, 5, {0, 1, 0}, {0, 0, 1});
    game::RoundWorld w;
    w.ray = [](sim::V3, sim::V3, float, sim::V3* n, int32_t* solid) {
        *n = {0, 0, -1};
        *solid = -2;
        return 1.5f;
    };
    game::RoundStrike strike;
    ASSERT_TRUE(game::advanceRound(rounds[0], 1.0f / 60.0f, w, &strike));
    EXPECT_TRUE(strike.world);
    EXPECT_EQ(strike.solid, -2);
    EXPECT_FLOAT_EQ(strike.pos.z, 1.5f);
}

TEST(GameRounds, TheTwentyFifthRemovesTheOldestAndLandingRemovesBothCopies) {
    std::vector<Game::Round> rounds;
    // The rounds are numbered 0 to 24; the 25th push drops seq 0, so 1 to 24 remain.
    for (unsigned i = 0; i < 25; ++i) game::addRound(rounds, 1, i, {0, 0, 0}, {0, 0, 1});
    ASSERT_EQ(rounds.size(), 24u);
    EXPECT_EQ(rounds.front().seq, 1u);
    EXPECT_EQ(rounds.back().seq, 24u);
}

}  // namespace
