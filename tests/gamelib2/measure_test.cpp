// MeasureTextEx's width rule on a hand-made font (no window needed): the sum of the glyph advances scaled
// to the size, plus one letter spacing between neighbouring codepoints of the longest line.
#include "raylib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include "../common/param_names.h"

namespace {

// Five glyphs: explicit advances for 'A', 'B', '?', ' '; 'C' has advance 0, so its rectangle width
// plus its x offset stands in for the advance.
struct HandFont {
    GlyphInfo glyphs[5];
    Rectangle recs[5];
    Font font;
    HandFont() {
        std::memset(glyphs, 0, sizeof glyphs);
        const int values[5] = {'A', 'B', 'C', '?', ' '};
        const int advances[5] = {10, 7, 0, 9, 5};
        const float widths[5] = {9.0f, 6.0f, 11.0f, 8.0f, 5.0f};
        for (int i = 0; i < 5; i++) {
            glyphs[i].value = values[i];
            glyphs[i].advanceX = advances[i];
            glyphs[i].offsetX = i == 2 ? 2 : 1;
            recs[i] = Rectangle{0.0f, 0.0f, widths[i], 20.0f};
        }
        std::memset(&font, 0, sizeof font);
        font.baseSize = 20;
        font.glyphCount = 5;
        font.glyphs = glyphs;
        font.recs = recs;
        font.texture.id = 1;  // never drawn; measuring only reads the tables
    }
};

struct MeasureCase {
    const char* text;
    float size;
    float spacing;
    float width;
    float height;
};

class MeasureRule : public ::testing::TestWithParam<MeasureCase> {};

TEST_P(MeasureRule, WidthIsAdvancesPlusSpacingBetweenLetters) {
    HandFont hf;
    const MeasureCase& c = GetParam();
    Vector2 m = MeasureTextEx(hf.font, c.text, c.size, c.spacing);
    EXPECT_FLOAT_EQ(m.x, c.width) << '"' << c.text << '"';
    EXPECT_FLOAT_EQ(m.y, c.height) << '"' << c.text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Table, MeasureRule,
    ::testing::Values(MeasureCase{"", 20.0f, 3.0f, 0.0f, 0.0f},            // empty: nothing at all
                      MeasureCase{"A", 20.0f, 3.0f, 10.0f, 20.0f},         // one letter: no spacing
                      MeasureCase{"A", 40.0f, 3.0f, 20.0f, 40.0f},         // scaled by size/baseSize
                      MeasureCase{"AB", 20.0f, 3.0f, 20.0f, 20.0f},        // 10 + 7 + one spacing
                      MeasureCase{"AB", 10.0f, 0.0f, 8.5f, 10.0f},         // (10 + 7) / 2
                      MeasureCase{"C", 20.0f, 1.0f, 13.0f, 20.0f},         // advance 0: width 11 + offset 2
                      MeasureCase{"A B", 20.0f, 2.0f, 26.0f, 20.0f},       // 10 + 5 + 7: the space counts as a letter
                      MeasureCase{"AAA", 30.0f, -1.5f, 42.0f, 30.0f},      // negative spacing: 45 - 2 * 1.5
                      MeasureCase{"Z", 20.0f, 0.0f, 9.0f, 20.0f},          // missing glyph measures as '?'
                      MeasureCase{"\xC3\xA9", 20.0f, 4.0f, 9.0f, 20.0f},   // one two-byte codepoint -> '?', no spacing
                      // lines: widest line's width, the most letters on one line, height + (size + 2) per line
                      MeasureCase{"AB\nA", 20.0f, 3.0f, 20.0f, 42.0f}, MeasureCase{"A\nABB", 20.0f, 1.0f, 26.0f, 42.0f},
                      MeasureCase{"AAA\nCC", 20.0f, 0.0f, 30.0f, 42.0f}),
                         [](const ::testing::TestParamInfo<MeasureCase>& info) {
                             const MeasureCase& c = info.param;
                             const size_t i = info.index;
                             return std::to_string(i) + "_" + testnames::ident(c.text);
                         });

TEST(MeasureRule, WidestLineAndMostLettersMayComeFromDifferentLines) {
    HandFont hf;
    // "CC" is 26 wide with 2 letters, "BBB" 21 wide with 3: 26 + (3 - 1) * 5
    Vector2 m = MeasureTextEx(hf.font, "CC\nBBB", 20.0f, 5.0f);
    EXPECT_FLOAT_EQ(m.x, 36.0f);
}

TEST(MeasureRule, FontWithoutTablesMeasuresNothing) {
    Font empty;
    std::memset(&empty, 0, sizeof empty);
    Vector2 m = MeasureTextEx(empty, "abc", 20.0f, 1.0f);
    EXPECT_EQ(m.x, 0.0f);
    EXPECT_EQ(m.y, 0.0f);
}

}  // namespace

namespace {

TEST(NoWindow, FontsAndTexturesNeedTheWindow) {
    // Without a GL context nothing is uploaded: empty fonts and textures, and drawing is harmless.
    EXPECT_EQ(GetFontDefault().texture.id, 0u);
    Font f = LoadFontEx("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 32, nullptr, 0);
    EXPECT_EQ(f.texture.id, 0u);
    EXPECT_EQ(f.glyphs, nullptr);
    Image img = GenImageColor(4, 4, WHITE);
    EXPECT_EQ(LoadTextureFromImage(img).id, 0u);
    UnloadImage(img);
    DrawTextEx(f, "abc", Vector2{0, 0}, 20, 1, WHITE);
    EXPECT_EQ(MeasureTextEx(GetFontDefault(), "abc", 20, 1).x, 0.0f);
}

}  // namespace
