/*
 * Pins sim's deterministic math to exact bit patterns: seeding and stepping the random generator,
 * angle wrapping, the polynomial trigonometry and the two-value min and max. Comparing bits
 * catches changes in rounding, evaluation order or sign of zero that an ordinary float comparison
 * could miss.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "sim/detmath.h"

namespace {

// Reinterprets the float's bits so that 0 and -0 compare unequal.
uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }

TEST(Rng, SeedingHashesZeroToOneAndDiscardsEightSteps) {
    sim::Rng r;
    r.seed(0);
    EXPECT_EQ(r.state, 0x19F91CB2u);
    r.seed(0x9E3779B8u);
    EXPECT_EQ(r.state, 0x62948681u);
}

TEST(Rng, UniformIsTheTop24BitsOfTheNextState) {
    sim::Rng r;
    r.state = 0x19F91CB2u;
    uint32_t x = 0x19F91CB2u;
    const float u = r.uniform();
    sim::xorshift(x);
    EXPECT_EQ(r.state, x);
    // uniform advances the state once, then keeps its top 24 bits over 2^24, so the largest result
    // is (2^24 - 1) / 2^24, below 1.
    EXPECT_EQ(u, static_cast<float>(x >> 8) / 16777216.0f);
    EXPECT_LT(u, 1.0f);
}

TEST(DetMath, WrapAngleClampsHugeAndInfiniteAngles) {
    // Huge and infinite angles are clamped before folding: -2e6 and -infinity both land on 0.375,
    // and +infinity gives the same bits as 1e6.
    EXPECT_EQ(sim::wrapAngle(-2e6f), 0.375f);
    EXPECT_EQ(bitsOf(sim::wrapAngle(std::numeric_limits<float>::infinity())), bitsOf(sim::wrapAngle(1e6f)));
    EXPECT_EQ(sim::wrapAngle(-std::numeric_limits<float>::infinity()), 0.375f);
    EXPECT_TRUE(std::isnan(sim::polySin(std::numeric_limits<float>::quiet_NaN())));
}

struct TrigCase {
    const char* what;
    float value;
    float expected;
};

TEST(DetMath, TrigonometryCheckValues) {
    const TrigCase cases[] = {
        {"polySin(-2e6) folds to polySin(0.375)", sim::polySin(-2e6f), 0.36627254f},
        {"polySin(0.375)", sim::polySin(0.375f), 0.36627254f},
        {"polySin(1)", sim::polySin(1.0f), 0.84147096f},
        {"polyCos(0) is not exactly 1", sim::polyCos(0.0f), 0.99999988f},
        {"polyAtan(0, 0)", sim::polyAtan(0.0f, 0.0f), 0.0f},
        {"polyAtan(0, -1)", sim::polyAtan(0.0f, -1.0f), 3.1415927f},
        {"polyAtan(1, 0)", sim::polyAtan(1.0f, 0.0f), 1.5707964f},
        {"polyAtan(-1, 0)", sim::polyAtan(-1.0f, 0.0f), -1.5707964f},
        {"polyAtan(2, -1), the hall's first spawn yaw", sim::polyAtan(2.0f, -1.0f), 2.0344429f},
    };
    // polyCos(0) is 0.99999988, not exactly 1.
    for (const TrigCase& c : cases) EXPECT_EQ(bitsOf(c.value), bitsOf(c.expected)) << c.what;
}

TEST(DetMath, AtanKeepsTheSignOfZero) {
    EXPECT_EQ(bitsOf(sim::polyAtan(-0.0f, 10.0f)), bitsOf(-0.0f));
    EXPECT_EQ(bitsOf(sim::polyAtan(0.0f, 10.0f)), bitsOf(0.0f));
}

TEST(DetMath, MinMaxFollowTheWrittenComparisons) {
    // Both fmin2 and fmax2 return the second value when the comparison fails, so 0 against -0
    // gives -0 from each, and a NaN first gives the other value.
    EXPECT_EQ(bitsOf(sim::fmin2(0.0f, -0.0f)), bitsOf(-0.0f));
    EXPECT_EQ(bitsOf(sim::fmax2(0.0f, -0.0f)), bitsOf(-0.0f));
    EXPECT_EQ(sim::fmin2(std::nanf(""), 1.0f), 1.0f);
}

}  // namespace
