// Colour helpers: HSV conversions against hand-computed values, fades and packing.
#include "raylib.h"

#include <gtest/gtest.h>

#include <ostream>
#include "../common/param_names.h"

namespace {

// One row of the ColorToHSV table: an 8-bit colour with the expected hue in degrees and saturation
// and value on a 0..1 scale.
struct HsvCase {
    Color rgb;
    float h, s, v;
};

// gtest finds this overload by argument-dependent lookup and uses it to print a failing parameter;
// the channels are cast to int because unsigned char would print as characters.
void PrintTo(const HsvCase& c, std::ostream* os) {
    *os << "rgb(" << (int)c.rgb.r << "," << (int)c.rgb.g << "," << (int)c.rgb.b << ")";
}

class ColorToHsvTable : public ::testing::TestWithParam<HsvCase> {};

TEST_P(ColorToHsvTable, MatchesHandValues) {
    const HsvCase& c = GetParam();
    Vector3 hsv = ColorToHSV(c.rgb);
    // Hue runs up to 360, so its float error is larger in absolute terms and gets a looser
    // tolerance than saturation and value.
    EXPECT_NEAR(hsv.x, c.h, 1e-3f);
    EXPECT_NEAR(hsv.y, c.s, 1e-5f);
    EXPECT_NEAR(hsv.z, c.v, 1e-5f);
}

// The expected values are written as the fractions the formula gives, so they need no rounding;
// for example (255,186,64) has max 255, min 64 and delta 191, so hue is 60*122/191, about 38.3,
// and saturation is 191/255.
INSTANTIATE_TEST_SUITE_P(
    Colours, ColorToHsvTable,
    ::testing::Values(HsvCase{{255, 0, 0, 255}, 0.0f, 1.0f, 1.0f}, HsvCase{{0, 255, 0, 255}, 120.0f, 1.0f, 1.0f},
                      HsvCase{{0, 0, 255, 255}, 240.0f, 1.0f, 1.0f}, HsvCase{{255, 0, 255, 255}, 300.0f, 1.0f, 1.0f},
                      // grey: hue and saturation 0, value the level
                      HsvCase{{128, 128, 128, 255}, 0.0f, 0.0f, 128.0f / 255.0f}, HsvCase{{0, 0, 0, 255}, 0.0f, 0.0f, 0.0f},
                      // (255,186,64): max r, delta 191 -> hue 60*(186-64)/191
                      HsvCase{{255, 186, 64, 255}, 60.0f * 122.0f / 191.0f, 191.0f / 255.0f, 1.0f},
                      // (226,52,44): hue 60*(52-44)/182, s 182/226
                      HsvCase{{226, 52, 44, 255}, 60.0f * 8.0f / 182.0f, 182.0f / 226.0f, 226.0f / 255.0f},
                      // blue max: hue 240 + 60*(r-g)/delta = 240 + 60*(10-20)/90
                      HsvCase{{10, 20, 100, 255}, 240.0f - 60.0f * 10.0f / 90.0f, 90.0f / 100.0f, 100.0f / 255.0f}),
                         [](const ::testing::TestParamInfo<HsvCase>& info) {
                             // Names are built from the channels, for example rgb255_186_64; gtest
                             // needs them unique and made only of letters, digits and underscores.
                             const HsvCase& c = info.param;
                             return "rgb" + std::to_string(c.rgb.r) + "_" + std::to_string(c.rgb.g) + "_" + std::to_string(c.rgb.b);
                         });

// One row of the ColorFromHSV table: hue in degrees, saturation and value in 0..1, and the
// expected 8-bit colour.
struct RgbCase {
    float h, s, v;
    Color rgb;
};

void PrintTo(const RgbCase& c, std::ostream* os) { *os << "hsv(" << c.h << "," << c.s << "," << c.v << ")"; }

class ColorFromHsvTable : public ::testing::TestWithParam<RgbCase> {};

TEST_P(ColorFromHsvTable, MatchesHandValues) {
    const RgbCase& c = GetParam();
    Color got = ColorFromHSV(c.h, c.s, c.v);
    // Exact equality works because every case was picked so that truncating each channel gives a
    // known integer.
    EXPECT_EQ(got.r, c.rgb.r);
    EXPECT_EQ(got.g, c.rgb.g);
    EXPECT_EQ(got.b, c.rgb.b);
    // Alpha is not an input, so every case expects an opaque result.
    EXPECT_EQ(got.a, 255);
}

INSTANTIATE_TEST_SUITE_P(Colours, ColorFromHsvTable,
                         ::testing::Values(RgbCase{0.0f, 1.0f, 1.0f, {255, 0, 0, 255}},
                                           RgbCase{120.0f, 1.0f, 1.0f, {0, 255, 0, 255}},
                                           RgbCase{240.0f, 1.0f, 1.0f, {0, 0, 255, 255}},
                                           RgbCase{60.0f, 1.0f, 1.0f, {255, 255, 0, 255}},
                                           // channels are truncated: 0.5*255 = 127.5 -> 127
                                           RgbCase{0.0f, 0.0f, 0.5f, {127, 127, 127, 255}},
                                           // hue 30: red 1, green 1-k with k = min(k,4-k) of (3+0.5) -> 0.5
                                           RgbCase{30.0f, 1.0f, 1.0f, {255, 127, 0, 255}},
                                           RgbCase{180.0f, 1.0f, 1.0f, {0, 255, 255, 255}},
                                           // hue 300 at half saturation: green keeps half its value
                                           RgbCase{300.0f, 0.5f, 1.0f, {255, 127, 255, 255}},
                                           // hue 360 wraps to red
                                           RgbCase{360.0f, 1.0f, 1.0f, {255, 0, 0, 255}}),
                         [](const ::testing::TestParamInfo<RgbCase>& info) {
                             // Float parameters would put dots into the names, which gtest
                             // rejects, so the cases are named by position.
                             const size_t i = info.index;
                             return "case" + std::to_string(i);
                         });

// Each channel may come back one step off because ColorFromHSV truncates; a channel that computes
// to 51.999 becomes 51.
TEST(ColorHelpers, RoundTripThroughHsvStaysClose) {
    const Color samples[] = {{14, 14, 18, 255}, {238, 238, 240, 255}, {226, 52, 44, 255}, {255, 186, 64, 255}, {3, 200, 90, 255}};
    for (Color c : samples) {
        Vector3 hsv = ColorToHSV(c);
        Color back = ColorFromHSV(hsv.x, hsv.y, hsv.z);
        EXPECT_NEAR(back.r, c.r, 1);
        EXPECT_NEAR(back.g, c.g, 1);
        EXPECT_NEAR(back.b, c.b, 1);
    }
}

TEST(ColorHelpers, FadeClampsAndTruncates) {
    Color c{10, 20, 30, 200};
    // The result is 0.5*255 = 127.5 truncated to 127, not half of the original 200, so Fade
    // replaces alpha rather than scaling it; 2.0 and -1.0 show the factor is clamped to 0..1.
    EXPECT_EQ(Fade(c, 0.5f).a, 127);
    EXPECT_EQ(Fade(c, 2.0f).a, 255);
    EXPECT_EQ(Fade(c, -1.0f).a, 0);
    EXPECT_EQ(Fade(c, 0.5f).r, 10);
    EXPECT_EQ(ColorAlpha(c, 1.0f).a, 255);
}

TEST(ColorHelpers, PackingRoundTrips) {
    Color c{0x12, 0x34, 0x56, 0x78};
    // Red lands in the highest byte and alpha in the lowest, and GetColor unpacks the same order.
    EXPECT_EQ((unsigned)ColorToInt(c), 0x12345678u);
    Color back = GetColor(0x12345678u);
    EXPECT_TRUE(ColorIsEqual(back, c));
    Vector4 n = ColorNormalize(Color{255, 0, 51, 255});
    EXPECT_FLOAT_EQ(n.x, 1.0f);
    // Each channel is divided by 255, so 51 becomes exactly 0.2.
    EXPECT_FLOAT_EQ(n.z, 0.2f);
    EXPECT_TRUE(ColorIsEqual(ColorFromNormalized(n), Color{255, 0, 51, 255}));
}

TEST(ColorHelpers, PointInRectangleIncludesTopLeftEdgeOnly) {
    Rectangle r{10.0f, 20.0f, 30.0f, 40.0f};
    // The left and top edges count as inside: x in [10, 40) and y in [20, 60).
    EXPECT_TRUE(CheckCollisionPointRec(Vector2{10.0f, 20.0f}, r));
    EXPECT_TRUE(CheckCollisionPointRec(Vector2{39.9f, 59.9f}, r));
    // x = 40 is x + width, so the right edge is outside.
    EXPECT_FALSE(CheckCollisionPointRec(Vector2{40.0f, 30.0f}, r));
    EXPECT_FALSE(CheckCollisionPointRec(Vector2{9.9f, 30.0f}, r));
}

}  // namespace
