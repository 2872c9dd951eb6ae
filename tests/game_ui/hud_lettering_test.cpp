// HUD lettering through the recording back end: seven-segment numerals, key caps, slanted
// segments, outlined labels, plates and the alpha rules.
#include <gtest/gtest.h>

#include <cmath>

#include "game/hud_lettering.h"
#include "hud_recording.h"

using namespace hudtest;
using game::kInk;

namespace {

// The lit strokes of the fill layer are drawn in the fill colour; ghosts in ink at alpha 0.28.
TEST(SegText, FortyTwoOverSixWidthGlowGhostsAndSlash) {
    const float s = 100.0f;
    const Color fill{200, 100, 50, 255};
    const Texture glow{9, 64, 64, 1, 7};
    EXPECT_FLOAT_EQ(game::segWidth("42/6", s), (0.68f * 3 + 0.56f - 0.16f) * s);
    const Records calls = record([&] { game::segText(glow, "42/6", 10.0f, 20.0f, s, fill, 0, 0.5f, 1.0f); });

    auto glows = gamelib::findCall(calls, DrawCall::DrawTexturePro);
    ASSERT_EQ(glows.size(), 1u);
    const float W = game::segWidth("42/6", s);
    EXPECT_FLOAT_EQ(glows[0]->rect.width, 1.9f * W);
    EXPECT_FLOAT_EQ(glows[0]->rect.x, 10.0f - 0.45f * W);
    EXPECT_FLOAT_EQ(glows[0]->rect.height, 1.7f * s);
    EXPECT_EQ(glows[0]->color.a, 127);  // (int)(clamp(0.5 * 1) * 255)

    // Ghost strokes: "4" shows 3 (0, 3, 4), "2" shows 2 (2, 5), "6" shows 1 (1); the slash none.
    const Color ghost{kInk.r, kInk.g, kInk.b, 71};
    EXPECT_EQ(withColour(calls, DrawCall::DrawLineEx, ghost).size(), 6u);
    // Lit: 4 + 5 + 6 segments in the fill colour; the slash's fill is drawn in its own colour.
    auto lit = withColour(calls, DrawCall::DrawLineEx, fill);
    EXPECT_EQ(lit.size(), 15u + 1u);  // the opaque slash fill equals the fill colour

    // The first digit "4": segments 1, 2, 5, 6 lit (right side twice, upper left, middle).
    const float t = 0.13f * s, h = t / 2, c = 0.55f * t;
    const float xl = 10.0f + h, xr = 10.0f + 0.52f * s - h, yt = 20.0f + h, ym = 20.0f + 0.5f * s;
    auto skewX = [&](float x, float y) { return x + 0.14f * (s - (y - 20.0f)); };
    bool upperRight = false, upperLeft = false, top = false;
    for (const DrawRecord* r : lit) {
        if (std::fabs(r->points[0].x - skewX(xr, yt + c)) < 1e-3f && std::fabs(r->points[0].y - (yt + c)) < 1e-3f)
            upperRight = true;
        if (std::fabs(r->points[0].x - skewX(xl, yt + c)) < 1e-3f && std::fabs(r->points[1].y - (ym - c)) < 1e-3f)
            upperLeft = true;
        if (std::fabs(r->points[0].x - skewX(xl + c, yt)) < 1e-3f && std::fabs(r->points[0].y - yt) < 1e-3f) top = true;
    }
    EXPECT_TRUE(upperRight);
    EXPECT_TRUE(upperLeft);
    EXPECT_FALSE(top);  // segment 0 of "4" is a ghost, not lit
}

// Every stroke ends in two whole round caps as wide as the stroke, with fewer segments the
// smaller they are, never so few that the chords stray a tenth of a pixel inside the circle.
TEST(SegText, StrokesEndInWholeRoundCapsOfFewerSegmentsWhenSmall) {
    for (float s : {12.0f, 30.0f, 100.0f, 400.0f}) {
        const Records calls = record([&] { game::segText(Texture{}, "8", 0.0f, 0.0f, s, WHITE, 0, 0.0f, 1.0f); });
        const auto lines = gamelib::findCall(calls, DrawCall::DrawLineEx);
        const auto caps = gamelib::findCall(calls, DrawCall::DrawCircleSector);
        ASSERT_EQ(caps.size(), 2 * lines.size()) << s;
        for (size_t i = 0; i < lines.size(); i++) {
            for (int end = 0; end < 2; end++) {
                const DrawRecord& cap = *caps[2 * i + (size_t)end];
                EXPECT_FLOAT_EQ(cap.points[0].x, lines[i]->points[end].x);
                EXPECT_FLOAT_EQ(cap.points[0].y, lines[i]->points[end].y);
                EXPECT_FLOAT_EQ(cap.radius, lines[i]->thick / 2.0f);
                EXPECT_FLOAT_EQ(cap.endAngle - cap.startAngle, 360.0f);
                const float sag = cap.radius * (1.0f - std::cos(3.14159265f / (float)cap.segments));
                EXPECT_LE(sag, std::max(0.1f, cap.radius * (1.0f - std::cos(3.14159265f / 8.0f))) + 1e-4f) << s;
            }
        }
    }
    EXPECT_EQ(game::capSegments(1.0f), 8);
    EXPECT_EQ(game::capSegments(3.7f), 14);
    EXPECT_EQ(game::capSegments(1000.0f), 36);
    EXPECT_EQ(game::capSegments(0.0f), 8);
}

TEST(SegText, OnlyRightAlignShiftsAndAlphaZeroHidesEveryLayer) {
    const Texture none{};
    const Records centred = record([&] { game::segText(none, "8", 100.0f, 0.0f, 50.0f, WHITE, 1, 0.0f, 1.0f); });
    const Records right = record([&] { game::segText(none, "8", 100.0f, 0.0f, 50.0f, WHITE, 2, 0.0f, 1.0f); });
    const Records left = record([&] { game::segText(none, "8", 100.0f, 0.0f, 50.0f, WHITE, 0, 0.0f, 1.0f); });
    ASSERT_FALSE(centred.empty());
    EXPECT_FLOAT_EQ(centred[0].points[0].x, left[0].points[0].x);
    EXPECT_FLOAT_EQ(right[0].points[0].x, left[0].points[0].x - game::segWidth("8", 50.0f));
    // "8" lights every segment: no ghosts; three layers (outline, rim, fill) of 7 strokes each.
    EXPECT_EQ(gamelib::findCall(left, DrawCall::DrawLineEx).size(), 21u);

    const Records hidden = record([&] { game::segText(Texture{9, 8, 8, 1, 7}, "8/1", 0, 0, 40.0f, Color{255, 0, 0, 0}, 0, 1.0f, 1.0f); });
    for (const DrawRecord& r : hidden) EXPECT_EQ(r.color.a, 0) << gamelib::drawCallName(r.call);
}

TEST(Keycap, OneLetterIsSquareALongLabelWidens) {
    Records calls;
    float w1 = 0, w2 = 0;
    calls = record([&] { w1 = game::keycap(ui(), "R", 0, 0, 40.0f, 1.0f); });
    EXPECT_FLOAT_EQ(w1, 40.0f);  // 0.6 h + 0.55 h * 0.5 < h
    calls = record([&] { w2 = game::keycap(ui(), "SPACE", 0, 0, 40.0f, 1.0f); });
    const float f = 0.55f * 40.0f;
    const float lw = 5 * 0.5f * f + 4 * 0.04f * f;
    EXPECT_FLOAT_EQ(w2, 0.6f * 40.0f + lw);
    // Shadow, face, border, label.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].color.a, 153);
    EXPECT_FLOAT_EQ(calls[0].rect.x, 2.0f);
    EXPECT_EQ(calls[3].text, "SPACE");
    EXPECT_FLOAT_EQ(calls[3].rect.x, (w2 - lw) / 2.0f);
    EXPECT_FLOAT_EQ(calls[3].rect.y, 8.0f);
}

TEST(SlabCut, NothingForNoWidthAndOutlineRimFillOtherwise) {
    EXPECT_TRUE(record([] { game::slabCut(0, 0, 0.0f, 6, 3, 1, 1, WHITE); }).empty());
    EXPECT_TRUE(record([] { game::slabCut(0, 0, -2.0f, 6, 3, 1, 1, WHITE); }).empty());
    const Records calls = record([] { game::slabCut(10, 20, 30, 6, 3, 1.5f, 1.0f, Color{1, 2, 3, 40}); });
    ASSERT_EQ(calls.size(), 6u);  // three parallelograms of two triangles
    EXPECT_EQ(calls[0].color.a, 255);  // outline and rim opaque whatever the fill
    EXPECT_EQ(calls[2].color.r, 250);
    EXPECT_EQ(calls[4].color.a, 40);
    // Outline grown by ink + rim: its top-left corner is shifted by the slant.
    EXPECT_FLOAT_EQ(calls[0].points[0].x, 10.0f - 2.5f + 3.0f);
    EXPECT_FLOAT_EQ(calls[0].points[0].y, 20.0f - 2.5f);
    // Counter-clockwise on screen (y down): a negative cross product.
    for (const DrawRecord& r : calls) {
        const Vector2 a = r.points[0], b = r.points[1], c = r.points[2];
        EXPECT_LT((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 0.0f);
    }
}

TEST(Labels, RimLabelAndInkTextCopiesAndAlignment) {
    const Records rim = record([] { game::rimLabel(ui(), "HEALTH", 100, 50, 10.0f, Color{10, 200, 30, 90}, 1); });
    ASSERT_EQ(rim.size(), 25u);
    EXPECT_FLOAT_EQ(rim[24].rect.x, 100.0f);  // align 1 draws from x
    EXPECT_EQ(rim[0].color.a, 90);            // the rings copy the alpha byte
    EXPECT_FLOAT_EQ(rim[0].rect.x, 100.0f + 1.0f + 1.0f);  // r1 + r2 along +x (both at least 1)
    const Records right = record([] { game::rimLabel(ui(), "AB", 100, 50, 10.0f, WHITE, 2); });
    EXPECT_FLOAT_EQ(right[24].rect.x, 100.0f - (2 * 5.0f + 2.2f));

    const Records ink = record([] { game::inkText(ui(), "KILLED", 200, 10, 20.0f, Color{255, 255, 255, 0}, 1); });
    ASSERT_EQ(ink.size(), 10u);
    for (const DrawRecord& r : ink) EXPECT_EQ(r.color.a, 0);
    const float w = 6 * 10.0f + 5 * 0.8f;
    EXPECT_FLOAT_EQ(ink[9].rect.x, 200.0f - w / 2.0f);
    EXPECT_NEAR(ink[8].rect.x - ink[9].rect.x, 0.6f * 1.1f, 1e-4f);  // the drop shadow
    EXPECT_NEAR(ink[8].rect.y - ink[9].rect.y, 1.6f * 1.1f, 1e-4f);
}

TEST(Plate, AlphaIsClampedAndScalesBothColours) {
    const Records over = record([] { game::plate(Rectangle{0, 0, 10, 10}, 0.5f, Color{1, 1, 1, 200}, Color{2, 2, 2, 100}, 3.0f); });
    ASSERT_EQ(over.size(), 2u);
    EXPECT_EQ(over[0].color.a, 200);
    EXPECT_EQ(over[1].color.a, 100);
    EXPECT_FLOAT_EQ(over[1].thick, 1.0f);
    const Records under = record([] { game::plate(Rectangle{0, 0, 10, 10}, 2, Color{1, 1, 1, 200}, Color{2, 2, 2, 100}, -1.0f); });
    EXPECT_EQ(under[0].color.a, 0);
    EXPECT_EQ(under[1].color.a, 0);
}

TEST(Alpha, FractionsAreClampedBeforeConversion) {
    EXPECT_EQ(game::alphaOf(2.0f), 255);
    EXPECT_EQ(game::alphaOf(-0.5f), 0);
    EXPECT_EQ(game::alphaOf(0.5f), 127);
    EXPECT_EQ(game::scaleAlpha(Color{0, 0, 0, 200}, 1.7f).a, 200);
    EXPECT_EQ(game::scaleAlpha(Color{0, 0, 0, 200}, -3.0f).a, 0);
    EXPECT_EQ(game::scaleAlpha(Color{0, 0, 0, 239}, 0.5f).a, 119);
}

}  // namespace
