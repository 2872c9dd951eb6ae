/*
 * Tests the integer encoders. encodeRound rounds half away from zero inside a window. Above the
 * window it clamps to the top, and below it or on NaN it gives a sentinel. lowBits8 and lowBits16
 * keep the low bits of a signed value as unsigned. A lambda combines encodeRound with clampInt to
 * turn a float into hundredths that fit a 16-bit range.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "sim/encode.h"
#include "../common/param_names.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct RoundCase {
    float v;
    int32_t want;
};

class EncodeRound : public ::testing::TestWithParam<RoundCase> {};

TEST_P(EncodeRound, SentinelClampThenHalfAwayFromZero) {
    const RoundCase c = GetParam();
    // The window is [-1e9, 1e9] with sentinel -7. In the cases, 3e9 and +inf clamp to 1000000000,
    // while -1.0000001e9, -inf and NaN give -7, so the two ends are not handled alike.
    EXPECT_EQ(sim::encodeRound(c.v, -1e9f, 1e9f, -7), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Encode, EncodeRound,
    ::testing::Values(RoundCase{0.0f, 0}, RoundCase{-0.0f, 0}, RoundCase{2.5f, 3}, RoundCase{-2.5f, -3},
                      RoundCase{2.4999998f, 2}, RoundCase{-1.5f, -2},
                      RoundCase{0.49999997f, 1},  // v + 0.5 rounds up in single precision
                      RoundCase{1e9f, 1000000000}, RoundCase{3e9f, 1000000000}, RoundCase{kInf, 1000000000},
                      RoundCase{-1e9f, -1000000000}, RoundCase{-1.0000001e9f, -7}, RoundCase{-kInf, -7},
                      RoundCase{kNaN, -7}),
                         [](const ::testing::TestParamInfo<RoundCase>& info) {
                             const RoundCase& c = info.param;
                             const size_t i = info.index;
                             (void)c;
                             (void)i;
                             return std::to_string(i) + "_" + testnames::num(c.v);
                         });

TEST(Encode, LowBitsWrap) {
    // lowBits8 is the value modulo 256 read as unsigned: -1 becomes 255 and 351 becomes 95.
    EXPECT_EQ(sim::lowBits8(-1), 255);
    EXPECT_EQ(sim::lowBits8(160), 160);
    EXPECT_EQ(sim::lowBits8(256 + 95), 95);
    EXPECT_EQ(sim::lowBits16(-32768), 32768);
    EXPECT_EQ(sim::lowBits16(1000000000), 1000000000 & 0xFFFF);
}

TEST(Encode, CentiStyleComposition) {
    auto centi = [](float x) {
        // The sentinel for NaN is -32768, which already sits at the bottom of the clamp range, so
        // NaN leaves as -32768. Plus infinity clamps to 1e9 first and then to 32767.
        return sim::clampInt(sim::encodeRound(x * 100.0f, -1e9f, 1e9f, -32768), -32768, 32767);
    };
    EXPECT_EQ(centi(1.234f), 123);
    // -1.235 * 100 is about -123.5, and rounding half away from zero gives -124, not -123.
    EXPECT_EQ(centi(-1.235f), -124);
    EXPECT_EQ(centi(400.0f), 32767);
    EXPECT_EQ(centi(-400.0f), -32768);
    EXPECT_EQ(centi(kNaN), -32768);
    EXPECT_EQ(centi(kInf), 32767);
}

}  // namespace
