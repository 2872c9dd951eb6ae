// Crosshair and screen markers through the recording back end: hurt flash and arc, crosshair
// ring and gap, hit and kill markers, speed readout, damage numbers, the gun-pad marker.
#include <gtest/gtest.h>

#include <cmath>

#include "game/hud_lettering.h"
#include "game/hud_markers.h"
#include "hud_recording.h"
#include "raymath.h"

using namespace hudtest;

namespace {

constexpr float kPi = 3.14159265358979323846f;

// hurtArcAngle maps a hit direction and the player's yaw, both in radians, to a ring angle in
// degrees on a y-down screen. The same direction gives -90, the top. The opposite direction gives
// 90, the bottom. A quarter turn gives 0, along +x. Inputs many turns away, even 1e30, must still
// give a finite angle.
TEST(HurtFlash, ArcFromBehindIsAtTheBottomAndHalfFlashAlphas) {
    // Ring angles are equal modulo a whole turn.
    auto turn = [](float degrees) { return std::fmod(std::fmod(degrees, 360.0f) + 360.0f, 360.0f); };
    EXPECT_FLOAT_EQ(game::hurtArcAngle(0.3f, 0.3f), -90.0f);                 // ahead: the top
    EXPECT_NEAR(game::hurtArcAngle(0.3f + kPi, 0.3f), 90.0f, 1e-3f);         // behind: the bottom
    // From the other side the angle can come out as -270, so it is compared only after folding by
    // whole turns.
    EXPECT_NEAR(turn(game::hurtArcAngle(0.3f - kPi, 0.3f)), 90.0f, 1e-3f);
    EXPECT_NEAR(game::hurtArcAngle(kPi / 2 + 8 * kPi, 0.0f), -180.0f, 1e-2f);  // wrapped by whole turns
    EXPECT_NEAR(game::hurtArcAngle(-kPi / 2, 0.0f), 0.0f, 1e-3f);              // a quarter turn: along +x
    EXPECT_TRUE(std::isfinite(game::hurtArcAngle(1e30f, 0.0f)));
    const game::HudScreen s = screen();
    // Half-way through a flash from behind, the seven calls are the tint, four edge strips, a
    // wider faint arc and the ring arc.
    const Records calls = record([&] { game::drawHurtFlash(s, 0.5f, kPi, 0.0f); });
    ASSERT_EQ(calls.size(), 7u);
    // The tint alpha here is 70 times the flash squared, and each strip edge is 170 times the
    // flash: 170 × 0.5 = 85.
    EXPECT_EQ(calls[0].color.a, 17);  // (int)(70 * 0.25)
    EXPECT_EQ(calls[1].colors[0].a, 85);
    EXPECT_EQ(calls[1].colors[1].a, 0);
    EXPECT_EQ(calls[2].colors[1].a, 85);  // the right strip is strongest on the right
    // The right strip starts at (int)(0.84 × 1600) = 1344.
    EXPECT_EQ(calls[2].rect.x, (float)(int)(0.84f * 1600));
    EXPECT_EQ(calls[4].rect.height, (float)(int)(0.18f * 900) + 1);
    EXPECT_EQ(calls[6].call, DrawCall::DrawRing);
    // From behind the arc is centred on 90 degrees and spans 20 degrees either side.
    EXPECT_NEAR(calls[6].startAngle, 70.0f, 1e-3f);
    EXPECT_NEAR(calls[6].endAngle, 110.0f, 1e-3f);
    EXPECT_EQ(calls[6].color.a, 127);
    EXPECT_EQ(calls[5].color.a, 63);
    // Late in the flash the tint is down to alpha 0 and is left out; the strips still show.
    const Records late = record([&] { game::drawHurtFlash(s, 0.1f, kPi, 0.0f); });
    ASSERT_EQ(late.size(), 6u);
    EXPECT_EQ(late[0].call, DrawCall::DrawRectangleGradientH);
    EXPECT_EQ(late[0].colors[0].a, 17);  // (int)(170 * 0.1)
    // At 0.12 the tint is 70 × 0.0144 = 1.008, which truncates to 1 and is still drawn; at 0.1 it
    // truncates to 0 and is dropped.
    EXPECT_EQ(record([&] { game::drawHurtFlash(s, 0.12f, kPi, 0.0f); }).size(), 7u);  // (int)(70 * 0.0144) = 1
}

TEST(Crosshair, ShotgunRingFromSixToEightAndTicksElsewhere) {
    const game::HudScreen s = screen();
    // At rest the gap is 6. A kick of 1 adds 5, giving 11, and a spread of 0.02 adds another 9.
    EXPECT_FLOAT_EQ(game::crosshairGap(s, 0.0f, 0.0f), 6.0f);
    EXPECT_FLOAT_EQ(game::crosshairGap(s, 1.0f, 0.02f), 11.0f + 9.0f);
    // Gun 2 draws a ring: index 1 is the bone ring from 6 to 8 at alpha 242, and index 0 is a
    // backing ring one pixel wider on each side, from 5 to 9.
    const Records ring = record([&] { game::drawCrosshair(s, 2, 0.0f, 0.0f); });
    auto rings = gamelib::findCall(ring, DrawCall::DrawRing);
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_FLOAT_EQ(rings[1]->inner, 6.0f);
    EXPECT_FLOAT_EQ(rings[1]->radius, 8.0f);
    EXPECT_EQ(rings[1]->color.a, 242);
    EXPECT_FLOAT_EQ(rings[0]->inner, 5.0f);
    EXPECT_FLOAT_EQ(rings[0]->radius, 9.0f);
    const Records kicked = record([&] { game::drawCrosshair(s, 6, 1.0f, 0.0f); });
    EXPECT_FLOAT_EQ(gamelib::findCall(kicked, DrawCall::DrawRing)[1]->inner, 11.0f);

    const Records ticks = record([&] { game::drawCrosshair(s, 1, 0.0f, 0.0f); });
    EXPECT_TRUE(gamelib::findCall(ticks, DrawCall::DrawRing).empty());
    auto bone = withColour(ticks, DrawCall::DrawRectangleRec, game::alphaByte(game::kBone, 242));
    ASSERT_EQ(bone.size(), 4u);
    // Ticks are 7 long, so the top tick runs from 437 down to 443, stopping at the gap of 6 above
    // the centre at 450.
    EXPECT_FLOAT_EQ(bone[0]->rect.y, 450.0f - 6.0f - 7.0f);  // top tick ends at the gap
    EXPECT_FLOAT_EQ(bone[3]->rect.x, 806.0f);                // right tick starts at the gap
}

TEST(Crosshair, SpreadGoalIsZeroUnarmedAndGrowsWithHeat) {
    // Guns 0 and 9 give no spread goal whatever the heat.
    EXPECT_EQ(game::crosshairSpreadGoal(0, 50, 0, 47.52f), 0.0f);
    EXPECT_EQ(game::crosshairSpreadGoal(9, 50, 0, 47.52f), 0.0f);
    const float cold = game::crosshairSpreadGoal(1, 0, 0, 47.52f);
    const float hot = game::crosshairSpreadGoal(1, 72, 0, 47.52f);
    EXPECT_EQ(cold, 0.0f);
    // At heat 72 the goal is the tangent of 0.07 divided by the tangent of half the 47.52-degree
    // field of view; heat 500 gives the same value.
    EXPECT_NEAR(hot, std::tan(0.07f) / std::tan(23.76f * kPi / 180.0f), 1e-5f);
    EXPECT_EQ(game::crosshairSpreadGoal(1, 500, 0, 47.52f), hot);  // capped at the heat cap
    EXPECT_GT(game::crosshairSpreadGoal(2, 0, 0, 47.52f), 0.0f);   // the pellet ring
}

TEST(HitMarker, KillIsGoldenLargerAndThickerHeadIsLargeButWhite) {
    const game::HudScreen s = screen();
    const game::HitMarkerLook hit = game::hitMarkerLook(s, 0.5f, false, false);
    const game::HitMarkerLook head = game::hitMarkerLook(s, 0.5f, true, false);
    const game::HitMarkerLook kill = game::hitMarkerLook(s, 0.5f, false, true);
    // The base marker is 7 to 16 with a 2.6 stroke. Headshots and kills reach 20, which is 16 ×
    // 1.25, and only a kill gets the thicker gold stroke.
    EXPECT_FLOAT_EQ(hit.inner, 7.0f);
    EXPECT_FLOAT_EQ(hit.outer, 16.0f);
    EXPECT_FLOAT_EQ(hit.stroke, 2.6f);
    EXPECT_FLOAT_EQ(head.outer, 20.0f);
    EXPECT_TRUE(same(head.color, WHITE));
    EXPECT_FLOAT_EQ(kill.outer, 20.0f);
    EXPECT_FLOAT_EQ(kill.stroke, 3.2f);
    EXPECT_TRUE(same(kill.color, (Color{255, 212, 52, 255})));
    // At t = 1 the kill marker grows 30 %: 20 × 1.3 = 26.
    EXPECT_FLOAT_EQ(game::hitMarkerLook(s, 1.0f, false, true).outer, 26.0f);  // pops 30 % at the start
    EXPECT_FLOAT_EQ(game::hitMarkerLook(s, 0.2f, false, false).opacity, 0.52f);
    const Records calls = record([&] { game::drawHitMarker(s, 0.5f, false, true); });
    // The eight calls are four backing strokes and then four front strokes; a backing stroke is
    // 2.2 thicker than the front one.
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_FLOAT_EQ(calls[4].points[0].x, 808.0f);
    EXPECT_FLOAT_EQ(calls[4].points[1].y, 470.0f);
    EXPECT_FLOAT_EQ(calls[0].thick, 3.2f + 2.2f);
}

TEST(SpeedReadout, InvisibleAtElevenAndAHalfAndFortyPercentAtFourteen) {
    const game::HudScreen s = screen();
    // At 11.5 nothing is drawn. At 14 the text reads "140", ten times the speed, at alpha 102 (0.4
    // × 255) and at y 478, 28 below the centre.
    EXPECT_TRUE(record([&] { game::drawSpeed(s, ui(), 11.5f); }).empty());
    const Records calls = record([&] { game::drawSpeed(s, ui(), 14.0f); });
    auto found = gamelib::findText(calls, "140");
    ASSERT_EQ(found.size(), 10u);  // inkText: 8 outline copies, the shadow, the text
    EXPECT_EQ(found[9]->color.a, 102);
    EXPECT_FLOAT_EQ(found[9]->rect.y, 478.0f);
    EXPECT_EQ(game::speedAlpha(40.0f), 204);
}

TEST(DamageNumbers, RiseAndFadeOverNineTenths) {
    const game::HudScreen s = screen();
    const Records fresh = record([&] { game::drawDamageNumber(s, ui(), Vector2{500, 300}, 55, false, 0.0f); });
    // A fresh number is fully opaque at size 26.
    EXPECT_EQ(fresh.back().text, "55");
    EXPECT_EQ(fresh.back().color.a, 255);
    EXPECT_FLOAT_EQ(fresh.back().fontSize, 26.0f);
    // With the flag set and age 0.9, the number is brass at size 34, has faded to alpha 0 and has
    // risen 27 pixels.
    const Records old = record([&] { game::drawDamageNumber(s, ui(), Vector2{500, 300}, 100, true, 0.9f); });
    EXPECT_EQ(old.back().color.a, 0);
    EXPECT_FLOAT_EQ(old.back().rect.y, 300.0f - 27.0f);
    EXPECT_FLOAT_EQ(old.back().fontSize, 34.0f);
    EXPECT_EQ(old.back().color.r, game::kBrass.r);
}

// The camera stands at eye height 2, looks along +z and has a 60-degree perspective view.
Camera3D lookingAlongZ() {
    Camera3D cam{};
    cam.position = Vector3{0, 2, 0};
    cam.target = Vector3{0, 2, 1};
    cam.up = Vector3{0, 1, 0};
    cam.fovy = 60.0f;
    cam.projection = CAMERA_PERSPECTIVE;
    return cam;
}

TEST(PadMarker, BehindAtEyeHeightGoesToTheMiddleOfTheRightEdge) {
    const game::HudScreen s = screen();
    const Camera3D cam = lookingAlongZ();
    // A pad straight behind is clamped to the right edge less a 70-pixel margin, at mid height,
    // with the arrow pointing +x.
    const game::PadMarkerPlace behind = game::padMarkerPlace(s, cam, Vector3{0, 2, -10});
    EXPECT_FALSE(behind.onScreen);
    EXPECT_NEAR(behind.at.x, 1600.0f - 70.0f, 1e-2f);
    EXPECT_NEAR(behind.at.y, 450.0f, 1e-2f);
    EXPECT_GT(behind.dir.x, 0.99f);

    const game::PadMarkerPlace below = game::padMarkerPlace(s, cam, Vector3{-1, -30, -10});
    EXPECT_NEAR(below.at.y, 900.0f - 90.0f, 1e-2f);  // near the bottom edge
    // The right vector is normalize(cross((0,0,1),(0,1,0))) = (-1,0,0). The offset (-1,-32,-10)
    // from the camera gives hx = 1, so the marker should sit right of 800.
    const float hx = Vector3DotProduct(Vector3{-1, -32, -10}, Vector3Normalize(Vector3CrossProduct({0, 0, 1}, {0, 1, 0})));
    EXPECT_EQ(below.at.x > 800.0f, hx > 0.0f);  // toward hx's side

    const game::PadMarkerPlace ahead = game::padMarkerPlace(s, cam, Vector3{0, 2, 10});
    EXPECT_TRUE(ahead.onScreen);
    EXPECT_NEAR(ahead.at.x, 800.0f, 1e-2f);
    const Records onScreen = record([&] { game::drawPadMarker(s, ui(), cam, Vector3{0, 0.4f, 10}, 10.0f); });
    // The distance label goes through inkText, which makes 10 records. Off-screen placement adds
    // an arrow of two more triangles.
    EXPECT_EQ(gamelib::findCall(onScreen, DrawCall::DrawTriangle).size(), 4u);  // two diamonds, no arrow
    EXPECT_EQ(gamelib::findText(onScreen, "10m").size(), 10u);
    const Records offScreen = record([&] { game::drawPadMarker(s, ui(), cam, Vector3{0, 0.4f, -10}, 10.9f); });
    EXPECT_EQ(gamelib::findCall(offScreen, DrawCall::DrawTriangle).size(), 6u);  // and the arrow both ways
}

TEST(PadMarker, NearestPadWithAGunFirstOnATie) {
    const Vector3 pads[4] = {{10, 0, 0}, {2, 0, 0}, {-2, 0, 0}, {1, 0, 0}};
    const float waits[4] = {0.0f, 0.0f, -1.0f, 3.0f};
    // A wait of 0 or less counts as a pad with a gun. Pad 3, at distance 1, is waiting; pads 1 and
    // 2 tie at 2, and the earlier index wins.
    EXPECT_EQ(game::nearestPad(pads, waits, 4, Vector3{0, 0, 0}), 1);  // 3 waits; 1 and 2 tie
    const float allWaiting[4] = {1, 1, 1, 1};
    // When every pad is waiting, or the count is 0, the result is -1.
    EXPECT_EQ(game::nearestPad(pads, allWaiting, 4, Vector3{0, 0, 0}), -1);
    EXPECT_EQ(game::nearestPad(pads, waits, 0, Vector3{0, 0, 0}), -1);
}

}  // namespace
