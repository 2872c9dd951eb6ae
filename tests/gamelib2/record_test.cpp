// The recording back end of the 2D calls, without a window: what each call records, that only the
// outermost call is recorded, transforms, the fixed-advance font and switching recording off.
#include "draw_record.h"
#include "raylib.h"
#include "rlgl.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using gamelib::DrawCall;
using gamelib::DrawRecord;

// Compares all four channels field by field; every recorded colour in this file is checked through
// this helper.
bool same(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// The inner block bounds the ScopedRecording, so recording has ended before calls is read; exactly
// eight records are expected, one per top-level call and in call order.
TEST(Recording, EachCallIsOneRecordWithItsGeometryAndColour) {
    std::vector<DrawRecord> calls;
    const Color red{200, 10, 20, 128};
    {
        gamelib::ScopedRecording rec(&calls);
        DrawRectangle(1, 2, 3, 4, red);  // made of DrawRectangleRec: still one record
        DrawRectangleLinesEx(Rectangle{5, 6, 70, 80}, 2.5f, red);
        DrawLineEx(Vector2{1, 1}, Vector2{9, 9}, 3.0f, red);
        DrawTriangle(Vector2{0, 0}, Vector2{0, 10}, Vector2{10, 10}, red);
        DrawCircleV(Vector2{50, 60}, 7.0f, red);
        // Negative angles are passed as given; the record below is expected to keep startAngle at
        // -112 rather than a wrapped value.
        DrawRing(Vector2{50, 60}, 118.0f, 128.0f, -112.0f, -68.0f, 24, red);
        DrawRectangleGradientH(0, 0, 10, 5, red, BLANK);
        // The texture is made from an id and sizes alone, with nothing uploaded; the record keeps
        // that id (42), and the origin {64, 32} turns up as points[0].
        DrawTexturePro(Texture2D{42, 64, 32, 1, 7}, Rectangle{0, 0, 64, 32}, Rectangle{10, 20, 128, 64},
                       Vector2{64, 32}, 28.0f, WHITE);
    }
    // ASSERT rather than EXPECT, so the indexing of calls[0] to calls[7] below never runs past the
    // end.
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls[0].call, DrawCall::DrawRectangle);
    EXPECT_EQ(calls[0].rect.x, 1.0f);
    EXPECT_EQ(calls[0].rect.height, 4.0f);
    EXPECT_TRUE(same(calls[0].color, red));
    EXPECT_EQ(calls[1].call, DrawCall::DrawRectangleLinesEx);
    EXPECT_EQ(calls[1].thick, 2.5f);
    EXPECT_EQ(calls[2].call, DrawCall::DrawLineEx);
    EXPECT_EQ(calls[2].points[1].x, 9.0f);
    EXPECT_EQ(calls[2].thick, 3.0f);
    EXPECT_EQ(calls[3].call, DrawCall::DrawTriangle);
    EXPECT_EQ(calls[3].points[2].x, 10.0f);
    EXPECT_EQ(calls[4].call, DrawCall::DrawCircleV);
    EXPECT_EQ(calls[4].radius, 7.0f);
    EXPECT_EQ(calls[5].call, DrawCall::DrawRing);
    EXPECT_EQ(calls[5].inner, 118.0f);
    EXPECT_EQ(calls[5].radius, 128.0f);
    EXPECT_EQ(calls[5].startAngle, -112.0f);
    EXPECT_EQ(calls[5].segments, 24);
    EXPECT_EQ(calls[6].call, DrawCall::DrawRectangleGradientH);
    EXPECT_TRUE(same(calls[6].colors[0], red));
    EXPECT_TRUE(same(calls[6].colors[1], BLANK));
    EXPECT_EQ(calls[7].call, DrawCall::DrawTexturePro);
    EXPECT_EQ(calls[7].texture, 42u);
    EXPECT_EQ(calls[7].rotation, 28.0f);
    EXPECT_EQ(calls[7].points[0].x, 64.0f);
    EXPECT_STREQ(gamelib::drawCallName(calls[7].call), "DrawTexturePro");
}

TEST(Recording, TextIsMeasuredWithTheFixedAdvanceFont) {
    // The first argument comes back as the recorded texture id (11, 12 below), the second as the
    // advance per unit of size: 0.5 at size 20 gives 10 per glyph.
    Font ui = gamelib::fixedAdvanceFont(11, 0.5f);
    Font mono = gamelib::fixedAdvanceFont(12, 0.6f);
    // n glyphs: n * advance * size + (n - 1) * spacing.
    EXPECT_FLOAT_EQ(MeasureTextEx(ui, "HEALTH", 20.0f, 2.0f).x, 6 * 10.0f + 5 * 2.0f);
    // 0.6 * 10 = 6 per glyph, two glyphs and no spacing: 12.
    EXPECT_FLOAT_EQ(MeasureTextEx(mono, "42", 10.0f, 0.0f).x, 12.0f);
    std::vector<DrawRecord> calls;
    {
        gamelib::ScopedRecording rec(&calls);
        DrawTextEx(ui, "DISCONNECTED", Vector2{100, 200}, 22.0f, 4.84f, BLACK);
        DrawTextEx(mono, "7", Vector2{1, 2}, 10.0f, 0.0f, WHITE);
    }
    // The results are dereferenced with ->, so they refer into calls and are used only while calls
    // is alive and unchanged.
    auto found = gamelib::findText(calls, "DISCONNECTED");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->texture, 11u);
    EXPECT_EQ(found[0]->rect.x, 100.0f);
    // The recorded width follows the same rule: 12 letters * 0.5 * 22 = 132, plus 11 gaps of 4.84.
    EXPECT_FLOAT_EQ(found[0]->rect.width, 12 * 11.0f + 11 * 4.84f);
    EXPECT_EQ(found[0]->fontSize, 22.0f);
    EXPECT_FLOAT_EQ(found[0]->spacing, 4.84f);
    EXPECT_EQ(gamelib::findText(calls, "7")[0]->texture, 12u);
    // A text that was never drawn gives an empty result rather than a failure.
    EXPECT_TRUE(gamelib::findText(calls, "nothing").empty());
}

TEST(Recording, RecordsThePushTransformAndNeedsNoContext) {
    std::vector<DrawRecord> calls;
    {
        gamelib::ScopedRecording rec(&calls);
        rlDrawRenderBatchActive();
        rlDisableDepthTest();  // state switches are harmless without a context
        rlDisableBackfaceCulling();
        rlMatrixMode(RL_MODELVIEW);
        rlPushMatrix();
        rlTranslatef(100.0f, 50.0f, 0.0f);
        DrawRectangleRec(Rectangle{1, 2, 3, 4}, WHITE);
        rlPopMatrix();
        rlEnableBackfaceCulling();
        DrawRectangleRec(Rectangle{1, 2, 3, 4}, WHITE);
    }
    // Only the two rectangles are recorded; the batch flush, the state switches and the matrix
    // calls leave no records.
    ASSERT_EQ(calls.size(), 2u);
    // onScreen applies the transform stored with the record: the first rectangle was drawn after
    // the translate by (100, 50), so (1, 2) maps to (101, 52); the second came after the pop and
    // stays at (1, 2).
    Vector2 moved = gamelib::onScreen(calls[0], Vector2{1, 2});
    EXPECT_FLOAT_EQ(moved.x, 101.0f);
    EXPECT_FLOAT_EQ(moved.y, 52.0f);
    Vector2 still = gamelib::onScreen(calls[1], Vector2{1, 2});
    EXPECT_FLOAT_EQ(still.x, 1.0f);
}

TEST(Recording, StopsWhenSwitchedOff) {
    std::vector<DrawRecord> calls;
    // Unlike ScopedRecording, this pair is called by hand, so recording stays on until
    // stopRecording is reached.
    gamelib::startRecording(&calls);
    EXPECT_TRUE(gamelib::isRecording());
    DrawCircleV(Vector2{0, 0}, 1.0f, WHITE);
    gamelib::stopRecording();
    EXPECT_FALSE(gamelib::isRecording());
    DrawCircleV(Vector2{0, 0}, 1.0f, WHITE);  // no window, no batch: nothing happens
    EXPECT_EQ(calls.size(), 1u);
    // findCall filters the records by kind: the single DrawCircleV from before the stop.
    EXPECT_EQ(gamelib::findCall(calls, DrawCall::DrawCircleV).size(), 1u);
}

}  // namespace
