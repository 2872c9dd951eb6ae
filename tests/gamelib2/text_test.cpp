// Fonts and text in a window: loading TrueType files into an atlas, the measuring rule against the glyph
// tables, ink inside the measured box, and the built-in font when no font file exists.
#include "gl_fixture.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>
#include "../common/param_names.h"

using gl2test::Frame;
using gl2test::render;

namespace {

const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// The rule written out from the glyph tables: advance (or rectangle width plus x offset) per codepoint,
// scaled, plus the spacing between neighbours on the longest line; lines add size + 2.
Vector2 ruleWidth(Font font, const std::string& text, float size, float spacing) {
    // Empty text measures 0 by 0, not one line of height size.
    if (text.empty()) return Vector2{0, 0};
    // Widths build up unscaled in line and widest; scale is applied once at the end, and height
    // starts at one line.
    float scale = size / (float)font.baseSize, line = 0, widest = 0, height = size;
    int count = 0, most = 0;
    for (size_t i = 0; i < text.size();) {
        int bytes = 0;
        // Decodes one UTF-8 codepoint and reports its length in bytes, so a two-byte sequence
        // counts as a single codepoint.
        int cp = GetCodepointNext(text.c_str() + i, &bytes);
        i += (size_t)bytes;
        // A newline closes the line: widest is updated, the counters restart, and each extra line
        // adds size + 2, so "two\nlines" at 24 has height 50.
        if (cp == '\n') {
            widest = std::max(widest, line);
            line = 0;
            count = 0;
            height += size + 2;
            continue;
        }
        int g = GetGlyphIndex(font, cp);
        // A zero advance falls back to rectangle width plus x offset.
        line += font.glyphs[g].advanceX ? (float)font.glyphs[g].advanceX : font.recs[g].width + (float)font.glyphs[g].offsetX;
        // most is the letter count of the line with the most letters, which need not be the widest
        // line.
        most = std::max(most, ++count);
    }
    widest = std::max(widest, line);
    // Spacing is not scaled: "HEALTH" at 22 adds 5 * 4.84 at any size; one letter gives most - 1 =
    // 0, so no spacing, and negative spacing shrinks the width.
    return Vector2{widest * scale + (float)(most - 1) * spacing, height};
}

class LoadedFont : public ::testing::Test {
protected:
    // Loaded once for the whole suite at size 128 and shared by every test deriving from this
    // fixture; tests check texture.id first since loading needs the font file.
    static Font font;
    static void SetUpTestSuite() { font = LoadFontEx(kDejaVu, 128, nullptr, 0); }
    static void TearDownTestSuite() { UnloadFont(font); }
};
// Zero-initialised until SetUpTestSuite loads it.
Font LoadedFont::font{};

TEST_F(LoadedFont, AtlasHoldsThePrintableAscii) {
    ASSERT_NE(font.texture.id, 0u) << "fonts-dejavu-core is part of the project's dependencies";
    EXPECT_EQ(font.baseSize, 128);
    // 95 glyphs are codepoints 32 to 126 in order, so glyph i holds 32 + i.
    EXPECT_EQ(font.glyphCount, 95);
    EXPECT_EQ(font.glyphPadding, 4);
    for (int i = 0; i < font.glyphCount; i++) {
        EXPECT_EQ(font.glyphs[i].value, 32 + i);
        // every glyph rectangle, padding included, lies inside the atlas
        EXPECT_GE(font.recs[i].x - 4, 0.0f);
        EXPECT_LE(font.recs[i].x + font.recs[i].width + 4, (float)font.texture.width);
        EXPECT_LE(font.recs[i].y + font.recs[i].height + 4, (float)font.texture.height);
    }
    EXPECT_EQ(font.recs[0].height, 128.0f);  // the space keeps a blank cell of the full height
    // Indexing by codepoint - 32 works because the glyphs run consecutively from the space.
    EXPECT_GT(font.glyphs['M' - 32].advanceX, font.glyphs['i' - 32].advanceX);
}

TEST_F(LoadedFont, MipmapsAndTrilinearFiltering) {
    Font copy = LoadFontEx(kDejaVu, 64, nullptr, 0);
    ASSERT_NE(copy.texture.id, 0u);
    // A freshly loaded font has one level; the full chain is made only by GenTextureMipmaps.
    EXPECT_EQ(copy.texture.mipmaps, 1);
    GenTextureMipmaps(&copy.texture);
    // One level per halving down to one pixel: a longest side of 512 gives 1 + 9 = 10 levels.
    int levels = 1 + (int)std::floor(std::log2((float)std::max(copy.texture.width, copy.texture.height)));
    EXPECT_EQ(copy.texture.mipmaps, levels);
    SetTextureFilter(copy.texture, TEXTURE_FILTER_TRILINEAR);
    // Drawn much smaller than its size, the mipmapped font still leaves ink.
    Frame f;
    render(64, 32, [&] { DrawTextEx(copy, "HUD", Vector2{2, 2}, 12, 0.5f, WHITE); }, f);
    EXPECT_GT(f.coveredCount(), 20);
    UnloadFont(copy);
}

TEST(FontFiles, MissingOrBrokenFileGivesAnEmptyFont) {
    Font missing = LoadFontEx("/nonexistent/font.ttf", 64, nullptr, 0);
    EXPECT_EQ(missing.texture.id, 0u);
    EXPECT_EQ(missing.glyphCount, 0);
    std::string path = ::testing::TempDir() + "not_a_font.ttf";
    const char junk[] = "this is not a font file at all, just some text";
    // sizeof junk includes the terminating NUL, so that byte is written too.
    ASSERT_TRUE(SaveFileData(path.c_str(), (void*)junk, (int)sizeof junk));
    Font broken = LoadFontEx(path.c_str(), 64, nullptr, 0);
    EXPECT_EQ(broken.texture.id, 0u);
    UnloadFont(broken);  // harmless on an empty font
    // The temporary file is removed by hand once the test is done.
    std::remove(path.c_str());
}

TEST(FontFiles, CodepointListSelectsGlyphs) {
    const int cps[] = {'A', 'B', '?'};
    Font f = LoadFontEx(kDejaVu, 40, cps, 3);
    ASSERT_NE(f.texture.id, 0u);
    EXPECT_EQ(f.glyphCount, 3);
    // Glyphs are stored in list order, so 'B' is at index 1.
    EXPECT_EQ(GetGlyphIndex(f, 'B'), 1);
    EXPECT_EQ(GetGlyphIndex(f, 'Z'), 2);  // missing: the '?' glyph
    UnloadFont(f);
    // The list is still passed, but a count of 0 ignores it.
    Font all = LoadFontEx(kDejaVu, 40, cps, 0);  // an empty list means the printable ASCII range
    EXPECT_EQ(all.glyphCount, 95);
    UnloadFont(all);
}

struct MeasureCase {
    const char* text;
    float size;
    float spacing;
};

// Cases cover empty text, single letters, a fractional size, negative spacing, a tab, a newline, a
// two-byte codepoint and spaces only.
const MeasureCase kMeasureCases[] = {
    {"", 40, 2},          {"I", 40, 2},          {"I", 17.5f, 0},         {"W", 128, 5},
    {"Tulmo", 40, 0},     {"Tulmo", 40, 1.6f},   {"HEALTH", 22, 4.84f},   {"42 / 6", 55, -1},
    {"a b\tc", 30, 3},    {"two\nlines", 24, 1}, {"caf\xC3\xA9", 20, 1},  {"  ", 64, 8},
};

class MeasureAgainstRule : public LoadedFont, public ::testing::WithParamInterface<MeasureCase> {};

TEST_P(MeasureAgainstRule, LoadedFontFollowsTheAdvanceRule) {
    const MeasureCase& c = GetParam();
    ASSERT_NE(font.texture.id, 0u);
    Vector2 got = MeasureTextEx(font, c.text, c.size, c.spacing);
    // ruleWidth works the rule out on its own from the glyph tables; EXPECT_FLOAT_EQ then allows
    // only a few units in the last place.
    Vector2 want = ruleWidth(font, c.text, c.size, c.spacing);
    EXPECT_FLOAT_EQ(got.x, want.x) << '"' << c.text << '"';
    EXPECT_FLOAT_EQ(got.y, want.y) << '"' << c.text << '"';
}

TEST_P(MeasureAgainstRule, DefaultFontFollowsTheAdvanceRule) {
    const MeasureCase& c = GetParam();
    Font def = GetFontDefault();
    ASSERT_NE(def.texture.id, 0u);
    Vector2 got = MeasureTextEx(def, c.text, c.size, c.spacing);
    Vector2 want = ruleWidth(def, c.text, c.size, c.spacing);
    EXPECT_FLOAT_EQ(got.x, want.x) << '"' << c.text << '"';
    EXPECT_FLOAT_EQ(got.y, want.y) << '"' << c.text << '"';
}

INSTANTIATE_TEST_SUITE_P(Text, MeasureAgainstRule, ::testing::ValuesIn(kMeasureCases),
                         [](const ::testing::TestParamInfo<MeasureCase>& info) {
                             const MeasureCase& c = info.param;
                             const size_t i = info.index;
                             return std::to_string(i) + "_" + testnames::ident(c.text);
                         });

struct InkCase {
    const char* text;
    float size;
    float spacing;
};

class InkInsideBox : public LoadedFont, public ::testing::WithParamInterface<InkCase> {};

void expectInkInside(Font f, const InkCase& c) {
    // The fractional x starts the text off a pixel boundary.
    const Vector2 pos{5.25f, 7.0f};
    Vector2 box = MeasureTextEx(f, c.text, c.size, c.spacing);
    Frame frame;
    render(256, 96, [&] { DrawTextEx(f, c.text, pos, c.size, c.spacing, WHITE); }, frame);
    int inside = 0, outside = 0;
    for (int y = 0; y < frame.height(); y++) {
        for (int x = 0; x < frame.width(); x++) {
            if (!frame.covered(x, y)) continue;
            // A pixel counts as inside when its square from x to x + 1 overlaps the measured box
            // at all, so partly covered edge pixels are not counted outside.
            bool in = (float)x + 1.0f > pos.x && (float)x < pos.x + box.x && (float)y + 1.0f > pos.y && (float)y < pos.y + box.y;
            (in ? inside : outside)++;
        }
    }
    EXPECT_GT(inside, 0) << '"' << c.text << '"';
    EXPECT_EQ(outside, 0) << '"' << c.text << "\" box " << box.x << "x" << box.y;
}

TEST_P(InkInsideBox, LoadedFont) { expectInkInside(font, GetParam()); }

TEST_P(InkInsideBox, DefaultFont) { expectInkInside(GetFontDefault(), GetParam()); }

INSTANTIATE_TEST_SUITE_P(Text, InkInsideBox,
                         ::testing::Values(InkCase{"I", 40, 0}, InkCase{"I", 64, 3}, InkCase{"HUD", 48, 2},
                                           InkCase{"MAP 42", 30, 1.2f}, InkCase{"Round", 36, 0},
                                           InkCase{"HP\n100", 28, 1}),
                         [](const ::testing::TestParamInfo<InkCase>& info) {
                             const InkCase& c = info.param;
                             const size_t i = info.index;
                             return std::to_string(i) + "_" + testnames::ident(c.text);
                         });

TEST(DrawTextAdvance, EachLetterAdvancesBySpacing) {
    // At the font's own size and whole-pixel positions, extra spacing moves the n-th letter n * spacing to the right.
    Font def = GetFontDefault();
    ASSERT_NE(def.texture.id, 0u);
    // Drawing at the base size makes the scale 1, so advances land on whole pixels.
    float size = (float)def.baseSize;
    auto rightmost = [&](float spacing) {
        Frame f;
        render(160, 64, [&] { DrawTextEx(def, "III", Vector2{4, 4}, size, spacing, WHITE); }, f);
        int right = -1;
        for (int y = 0; y < f.height(); y++)
            for (int x = 0; x < f.width(); x++)
                if (f.covered(x, y)) right = std::max(right, x);
        return right;
    };
    // Three letters: the second moves by 7 and the third by 14, so the rightmost ink moves 14.
    int r0 = rightmost(0), r7 = rightmost(7);
    EXPECT_EQ(r7 - r0, 14);
}

// Mirrors how the game picks its fonts: the first candidate file that exists and loads, else the default.
Font firstFontOrDefault(const std::vector<std::string>& candidates, bool* fromFile) {
    for (const auto& path : candidates) {
        // Missing files are skipped without a load attempt.
        if (!FileExists(path.c_str())) continue;
        Font f = LoadFontEx(path.c_str(), 128, nullptr, 0);
        // A file that exists but does not load (texture id 0) also falls through to the next
        // candidate.
        if (f.texture.id != 0) {
            *fromFile = true;
            return f;
        }
    }
    *fromFile = false;
    // Reached only when every candidate was missing or failed to load.
    return GetFontDefault();
}

// Average coverage over a grid x grid split of one letter's cell: its advance (plus a margin) by the size, so
// the letter's place against the baseline counts too; the advance itself is the last feature.
std::vector<float> cellSignature(const Frame& f, float pen, float adv, int top, int size, int grid) {
    const float margin = 6;
    // The cell runs from 6 pixels before the pen to 6 pixels past the advance.
    float x0 = pen - margin, w = adv + 2 * margin;
    std::vector<float> sig((size_t)(grid * grid) + 1, 0.0f);
    std::vector<int> count((size_t)(grid * grid), 0);
    for (int y = top; y < top + size; y++)
        for (int x = (int)std::floor(x0); x < (int)std::ceil(x0 + w); x++) {
            if (x < 0 || x >= f.width() || y < 0 || y >= f.height()) continue;
            // A pixel centre maps to a column by its share of the cell width, clamped to 0 to grid
            // - 1.
            int gx = std::min(grid - 1, std::max(0, (int)(((float)x + 0.5f - x0) / w * (float)grid)));
            int gy = std::min(grid - 1, (y - top) * grid / size);
            // Coverage as a fraction from 0 to 1, summed per grid cell and averaged below.
            sig[(size_t)(gy * grid + gx)] += f.at(x, y).a / 255.0f;
            count[(size_t)(gy * grid + gx)]++;
        }
    for (size_t i = 0; i < count.size(); i++)
        if (count[i] > 0) sig[i] /= (float)count[i];
    // The extra feature is the advance over the size: 24 at size 48 gives 0.5.
    sig[(size_t)(grid * grid)] = adv / (float)size;
    return sig;
}

float distance(const std::vector<float>& a, const std::vector<float>& b) {
    float d = 0;
    // Squared Euclidean distance; both vectors come from the same grid, so their lengths match.
    for (size_t i = 0; i < a.size(); i++) d += (a[i] - b[i]) * (a[i] - b[i]);
    return d;
}

TEST(DefaultFont, DrawsReadableTextWithNoFontFiles) {
    // An empty folder stands in for a system without any font file.
    std::string dirTemplate = ::testing::TempDir() + "gamelib2_nofonts_XXXXXX";
    std::vector<char> buf(dirTemplate.begin(), dirTemplate.end());
    buf.push_back('\0');
    // mkdtemp replaces the XXXXXX in place, hence the writable, NUL-terminated copy.
    ASSERT_NE(mkdtemp(buf.data()), nullptr);
    std::string dir = buf.data();
    bool fromFile = true;
    Font ui = firstFontOrDefault({dir + "/DIN Alternate Bold.ttf", dir + "/Arial Bold.ttf", dir + "/DejaVuSans-Bold.ttf"}, &fromFile);
    // The folder is removed straight after the choice; it never held a font file.
    rmdir(dir.c_str());
    EXPECT_FALSE(fromFile);
    ASSERT_NE(ui.texture.id, 0u);
    EXPECT_EQ(ui.glyphCount, 95);
    EXPECT_GT(ui.baseSize, 0);

    // Each letter drawn on its own is recognised among all the others by where its ink lies in its cell.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789?!%&#@";
    const int grid = 10, size = 48, top = 4;
    std::vector<std::vector<float>> sigs;
    for (char ch : alphabet) {
        char s[2] = {ch, 0};
        float adv = MeasureTextEx(ui, s, (float)size, 0).x;
        Frame f;
        render(80, 64, [&] { DrawTextEx(ui, s, Vector2{8, (float)top}, (float)size, 0, WHITE); }, f);
        ASSERT_GT(f.coveredCount(), 20) << "no ink for '" << ch << "'";
        // Pen 8 matches the x position the letter was drawn at.
        sigs.push_back(cellSignature(f, 8, adv, top, size, grid));
    }
    // A word is read back letter by letter, using the measuring rule to find each letter's cell.
    const std::string word = "Tulmo42";
    const float spacing = 12;
    Frame line;
    render(400, 64, [&] { DrawTextEx(ui, word.c_str(), Vector2{4, (float)top}, (float)size, spacing, WHITE); }, line);
    std::string read;
    float pen = 4;
    for (char ch : word) {
        char s[2] = {ch, 0};
        float adv = MeasureTextEx(ui, s, (float)size, 0).x;
        std::vector<float> sig = cellSignature(line, pen, adv, top, size, grid);
        size_t best = 0;
        // Nearest signature wins; on a tie the earlier letter in the alphabet is kept.
        for (size_t k = 1; k < sigs.size(); k++)
            if (distance(sig, sigs[k]) < distance(sig, sigs[best])) best = k;
        read += alphabet[best];
        // Each letter takes its advance plus one spacing, as in the measuring rule.
        pen += adv + spacing;
    }
    EXPECT_EQ(read, word);

    // Shapes a reader relies on: 'I' is a tall bar, '-' a flat one, 'O' has a hole.
    auto inkBox = [&](const char* s, int* w, int* h, Frame& f) {
        render(64, 64, [&] { DrawTextEx(ui, s, Vector2{8, 4}, 48, 0, WHITE); }, f);
        int x0 = 64, y0 = 64, x1 = -1, y1 = -1;
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++)
                if (f.at(x, y).a > 127) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
        *w = x1 - x0 + 1;
        *h = y1 - y0 + 1;
        // The centre of the ink box, used to look into the middle of 'O'.
        return Vector2{(x0 + x1) / 2.0f, (y0 + y1) / 2.0f};
    };
    int w = 0, h = 0;
    Frame fi, fd, fo;
    inkBox("I", &w, &h, fi);
    EXPECT_GT(h, 3 * w);
    inkBox("-", &w, &h, fd);
    EXPECT_GT(w, 2 * h);
    Vector2 c = inkBox("O", &w, &h, fo);
    EXPECT_FALSE(fo.covered((int)c.x, (int)c.y));
    // One row inside the top of the ink box, on the letter's outline.
    EXPECT_TRUE(fo.covered((int)c.x, (int)c.y - h / 2 + 1));
}

TEST(DefaultFont, UnloadingItIsANoOpAndCopiesShareIt) {
    Font def = GetFontDefault();
    ASSERT_NE(def.texture.id, 0u);
    Font copy = def;
    // Unloading a copy and the original must leave the shared default intact: GetFontDefault then
    // returns the same texture and glyph table, and it still draws.
    UnloadFont(copy);
    UnloadFont(def);
    Font again = GetFontDefault();
    EXPECT_EQ(again.texture.id, def.texture.id);
    EXPECT_EQ(again.glyphs, def.glyphs);
    Frame f;
    render(64, 32, [] { DrawTextEx(GetFontDefault(), "OK", Vector2{2, 2}, 20, 1, WHITE); }, f);
    EXPECT_GT(f.coveredCount(), 10);
}

TEST(DefaultFont, FontWithoutTextureDrawsWithTheDefault) {
    // A zero font has texture id 0, the case that falls back to the default when drawing.
    Font none{};
    Frame a, b;
    render(128, 48, [&] { DrawTextEx(none, "Tulmo", Vector2{2, 2}, 30, 1, WHITE); }, a);
    render(128, 48, [&] { DrawTextEx(GetFontDefault(), "Tulmo", Vector2{2, 2}, 30, 1, WHITE); }, b);
    // Guards against both frames matching only because neither drew anything.
    ASSERT_GT(a.coveredCount(), 0);
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < 128; x++) ASSERT_EQ(a.at(x, y).a, b.at(x, y).a);
}

}  // namespace
