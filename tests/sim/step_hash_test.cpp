/*
 * stepHash(seed, steps) returns 0x811C9DC5 for zero or negative step counts whatever the seed,
 * treats seed 0 as seed 1, and otherwise repeats exactly while changing with both seed and length.
 */
#include <gtest/gtest.h>

#include "sim/check.h"

namespace {

TEST(StepHash, NoStepsGiveTheOffsetBasis) {
    EXPECT_EQ(sim::stepHash(7, 0), 0x811C9DC5u);
    EXPECT_EQ(sim::stepHash(7, -5), 0x811C9DC5u);
}

TEST(StepHash, SeedZeroCountsAsOne) { EXPECT_EQ(sim::stepHash(0, 500), sim::stepHash(1, 500)); }

TEST(StepHash, RepeatsAndDependsOnSeedAndLength) {
    const uint32_t a = sim::stepHash(7, 2000);
    EXPECT_EQ(sim::stepHash(7, 2000), a);
    EXPECT_NE(sim::stepHash(8, 2000), a);
    EXPECT_NE(sim::stepHash(7, 1999), a);
}

}  // namespace
