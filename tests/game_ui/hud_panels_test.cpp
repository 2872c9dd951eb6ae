// The HUD state (lagging health, ammunition flash, sway) and the health and ammunition panels
// through the recording back end.
#include <gtest/gtest.h>

#include <cmath>

#include "game/hud_lettering.h"
#include "game/hud_panels.h"
#include "hud_recording.h"
#include "gfx/guns/gun_anchors.h"
#include "gfx/render/colors.h"
#include "sim/player.h"

using namespace hudtest;

namespace {

// An alive player on the ground, facing +z, with the given health, shown ammunition and gun.
game::HudStateInput standing(int health, int ammo, uint8_t gun) {
    game::HudStateInput in;
    in.flags = sim::PlayerFlag::Alive | sim::PlayerFlag::OnGround;
    in.health = health;
    in.ammoShown = ammo;
    in.gun = gun;
    in.forward = Vector3{0, 0, 1};
    return in;
}

TEST(HudState, FirstFrameTakesTheHealthThenAHitHoldsAndDrains) {
    const game::HudScreen s = screen(1600, 900, 0.0f, 0.01f);
    game::HudState st;
    // The first update adopts the health directly, and a later rise is taken at once without a
    // flash.
    game::updateHudState(st, standing(60, 6, 1), s);
    EXPECT_FLOAT_EQ(st.healthShown, 60.0f);  // no drain from 100
    game::updateHudState(st, standing(100, 6, 1), s);
    EXPECT_FLOAT_EQ(st.healthShown, 100.0f);
    EXPECT_EQ(st.healthFlash, 0.0f);

    game::updateHudState(st, standing(60, 6, 1), s);  // hit for 40
    EXPECT_FLOAT_EQ(st.healthShown, 100.0f);
    // With a frame of 0.01 s the flash loses 0.025 a frame, so it lasts 0.4 s.
    EXPECT_FLOAT_EQ(st.healthFlash, 1.0f - 0.025f);
    for (int i = 0; i < 40; i++) {
        game::updateHudState(st, standing(60, 6, 1), s);
        ASSERT_FLOAT_EQ(st.healthShown, 100.0f) << "frame " << i;
    }
    // One hit frame plus the 40 held frames have passed by now.
    int frames = 41;
    while (st.healthShown > 60.0f && frames < 300) {
        game::updateHudState(st, standing(60, 6, 1), s);
        frames++;
    }
    // Held for 0.45 s, then 40 points drain at 90 a second in about 0.44 s more.
    EXPECT_NEAR((float)frames * 0.01f, 0.45f + 40.0f / 90.0f, 0.02f);
    EXPECT_FLOAT_EQ(st.healthShown, 60.0f);
    EXPECT_EQ(st.healthFlash, 0.0f);  // gone after 0.4 s
}

TEST(HudState, FiringFlashesTheCountSwitchingGunsAndReloadingDoNot) {
    const game::HudScreen s = screen(1600, 900, 0.0f, 0.01f);
    game::HudState st;
    game::updateHudState(st, standing(100, 6, 1), s);
    EXPECT_EQ(st.ammoFlash, 0.0f);  // the first frame sees a new gun
    game::updateHudState(st, standing(100, 5, 1), s);
    // A one-round drop flashes at 0.95, losing 0.05 a frame, so the flash is gone within 30
    // frames.
    EXPECT_FLOAT_EQ(st.ammoFlash, 0.95f);
    for (int i = 0; i < 30; i++) game::updateHudState(st, standing(100, 5, 1), s);
    EXPECT_EQ(st.ammoFlash, 0.0f);
    // A change of gun or a reload lowers the count without a flash.
    game::updateHudState(st, standing(100, 2, 2), s);  // fewer rounds in the new gun
    EXPECT_EQ(st.ammoFlash, 0.0f);
    game::HudStateInput reload = standing(100, 1, 2);
    reload.reloading = true;
    game::updateHudState(st, reload, s);
    EXPECT_EQ(st.ammoFlash, 0.0f);
}

TEST(HudState, SwayFollowsTheTurnAndALandingKicksIt) {
    const game::HudScreen s = screen(1600, 900, 0.0f, 0.01f);
    game::HudState st;
    game::HudStateInput turn = standing(100, 6, 1);
    turn.lookDelta = Vector2{0.1f, 0.0f};
    for (int i = 0; i < 100; i++) game::updateHudState(st, turn, s);
    // A steady turn of 0.1 a frame settles the sway near -56, against the turn.
    EXPECT_NEAR(st.sway.x, -56.0f, 2.0f);  // clamped target, spring settled
    game::HudState fall;
    game::HudStateInput air = standing(100, 6, 1);
    air.vel = Vector3{0, -12, 0};
    game::updateHudState(fall, air, s);
    const float before = fall.swayVel.y;
    game::updateHudState(fall, standing(100, 6, 1), s);  // vertical speed rises by 12 on landing
    // Landing from a fall at -12 must kick the vertical sway speed by more than 12 × 22 × 0.8 =
    // 211.2.
    EXPECT_GT(fall.swayVel.y - before, 12.0f * 22.0f * 0.8f);
    game::HudState dead;
    game::HudStateInput gone = turn;
    gone.dead = true;
    game::updateHudState(dead, gone, s);
    // A dead player has no sway.
    EXPECT_EQ(dead.sway.x, 0.0f);
}

TEST(Panels, ReloadLengthTable) {
    // The arguments are the gun and the rounds to load. For 9 rounds the count is capped at 5: 5 ×
    // 0.06 × 81 + 0.5 = 24.8, which truncates to 24, giving 57.
    EXPECT_EQ(game::reloadLength(1, 3), 66);  // 81 - (int)(3 * 0.06 * 81 + 0.5)
    EXPECT_EQ(game::reloadLength(1, 0), 81);
    EXPECT_EQ(game::reloadLength(1, 9), 81 - (int)(5 * 0.06f * 81 + 0.5f));  // capped at 5 rounds
    EXPECT_EQ(game::reloadLength(4, 20), 132);                                // no entry: the full time
    // Gun 0 still gives 1, never 0.
    EXPECT_EQ(game::reloadLength(0, 0), 1);                                   // at least 1
}

// A full-health player with the given gun and ammunition, a blue accent and the mono font.
game::PanelInput armed(int ammo, uint8_t gun) {
    game::PanelInput in;
    in.health = 100;
    in.ammo = ammo;
    in.ammoShown = ammo;
    in.gun = gun;
    in.accent = Color{40, 160, 255, 255};
    in.mono = mono();
    return in;
}

// Pips are the slanted parallelograms of the ammunition panel: their fill triangles have the
// pip height 9 u and the given colour.
int pipsIn(const Records& calls, Color c) {
    int n = 0;
    for (const DrawRecord& r : calls)
        if (r.call == DrawCall::DrawTriangle && same(r.color, c) && std::fabs(r.points[1].y - r.points[0].y - 9.0f) < 1e-3f) n++;
    // Each parallelogram is two fill triangles, so the count is halved.
    return n / 2;
}

TEST(Panels, PistolPipsBrassInTheLastThirdAccentAbove) {
    const game::HudScreen s = screen();
    game::PanelInput two = armed(2, 1);
    const Records a = record([&] { game::drawPanels(s, two); });
    // With 2 rounds the pistol shows both pips in brass and 4 spent pips in ink at alpha 153. With
    // 3 rounds the pips take the accent colour.
    EXPECT_EQ(pipsIn(a, game::kBrass), 2);
    EXPECT_EQ(pipsIn(a, game::alphaByte(game::kInk, 153)), 4);
    const Records b = record([&] { game::drawPanels(s, armed(3, 1)); });
    EXPECT_EQ(pipsIn(b, Color{40, 160, 255, 255}), 3);
    // Row 84 u wide at 14 u pitch ending at the right edge; pips 10.08 u wide.
    float left = 1e9f, right = -1e9f;
    for (const DrawRecord& r : b)
        if (r.call == DrawCall::DrawTriangle && same(r.color, Color{40, 160, 255, 255}) &&
            std::fabs(r.points[1].y - r.points[0].y - 9.0f) < 1e-3f) {
            left = std::fmin(left, r.points[1].x);
            right = std::fmax(right, r.points[1].x);
        }
    // The row ends at 1564, which is 1600 − 36. It starts 84 to the left, plus the 3.92 gap
    // between pitch and pip width.
    EXPECT_NEAR(left, 1564.0f - 84.0f + (14.0f - 10.08f), 1e-3f);
    // The gun name is drawn through rimLabel, which makes 25 records.
    EXPECT_EQ(gamelib::findText(b, gfx::gunName(1)).size(), 25u);
}

TEST(Panels, SmgRowIsCappedAndEmptyGunAsksForAReload) {
    const game::HudScreen s = screen();
    const Records smg = record([&] { game::drawPanels(s, armed(50, 4)); });
    // The SMG, gun 4, shows all 50 pips.
    EXPECT_EQ(pipsIn(smg, Color{40, 160, 255, 255}), 50);
    const Records empty = record([&] { game::drawPanels(s, armed(0, 1)); });
    // An empty gun shows the RELOAD label in 25 records plus an R key cap.
    EXPECT_EQ(gamelib::findText(empty, "RELOAD").size(), 25u);
    EXPECT_EQ(gamelib::findText(empty, "R").size(), 1u);  // the key cap's label
    // The count 0 in blood red: its fill strokes.
    EXPECT_FALSE(withColour(empty, DrawCall::DrawLineEx, game::kBlood).empty());
}

TEST(Panels, ReloadingShowsTheCaptionAndTheProgressBar) {
    const game::HudScreen s = screen();
    game::PanelInput in = armed(3, 1);
    in.reloadLeft = 33;
    const Records calls = record([&] { game::drawPanels(s, in); });
    EXPECT_EQ(gamelib::findText(calls, "RELOADING").size(), 25u);
    auto bars = withColour(calls, DrawCall::DrawRectangleRec, game::kBrass);
    ASSERT_EQ(bars.size(), 1u);
    // 33 ticks are left of reloadLength(1, 3) = 66, so the brass bar is half of 84, which is 42.
    EXPECT_FLOAT_EQ(bars[0]->rect.width, (1.0f - 33.0f / 66.0f) * 84.0f);
}

TEST(Panels, LowHealthPulsesAndTheShotFloatsThePip) {
    const game::HudScreen s = screen(1600, 900, 0.0f);  // sin(0) = 0: the pulse is half way
    game::PanelInput low = armed(6, 1);
    low.health = 25;
    low.healthShown = 25;
    const Records calls = record([&] { game::drawPanels(s, low); });
    // Health 25 shows the pulse tint and 26 does not.
    EXPECT_EQ(withColour(calls, DrawCall::DrawTriangle, gfx::mix(game::kBlood, game::kBone, 0.15f)).size(), 6u);  // 2.5 cells
    EXPECT_FALSE(withColour(calls, DrawCall::DrawLineEx, gfx::mix(game::kBlood, game::kBone, 0.2f)).empty());
    game::PanelInput healthy = low;
    healthy.health = 26;
    const Records above = record([&] { game::drawPanels(s, healthy); });
    EXPECT_TRUE(withColour(above, DrawCall::DrawTriangle, gfx::mix(game::kBlood, game::kBone, 0.15f)).empty());
    game::PanelInput shot = armed(5, 1);
    shot.ammoFlash = 0.5f;
    const Records flash = record([&] { game::drawPanels(s, shot); });
    // With ammoFlash 0.5 the spent pip is white at alpha 127. It floats 3.5 above its row, whose
    // top is 864 − 9.
    auto spent = withColour(flash, DrawCall::DrawTriangle, Color{255, 255, 255, 127});
    ASSERT_EQ(spent.size(), 2u);
    EXPECT_FLOAT_EQ(spent[0]->points[0].y, 864.0f - 9.0f - 3.5f);
}

TEST(Panels, TheProjectionIsRestoredAndPushesBalance) {
    const game::HudScreen s = screen();
    const Records calls = record([&] {
        game::drawPanels(s, armed(6, 1));
        DrawRectangle(0, 0, 1, 1, WHITE);
    });
    // A rectangle drawn after drawPanels has the identity transform, so every push was popped.
    const Matrix t = calls.back().transform;
    EXPECT_FLOAT_EQ(t.m0, 1.0f);
    EXPECT_FLOAT_EQ(t.m12, 0.0f);
    // Inside the health panel the cards are turned: the transform is not the identity.
    auto health = gamelib::findText(calls, "HEALTH");
    ASSERT_FALSE(health.empty());
    EXPECT_LT(health[0]->transform.m0, 0.99f);
}

TEST(Panels, UnarmedShowsNoWeaponAndThePadHint) {
    const game::HudScreen s = screen();
    const Records calls = record([&] { game::drawPanels(s, armed(0, 0)); });
    // Unarmed, the player gets NO WEAPON in 33 records and the pad hint in 25.
    EXPECT_EQ(gamelib::findText(calls, "NO WEAPON").size(), 33u);
    EXPECT_EQ(gamelib::findText(calls, "PICK ONE UP FROM A PAD").size(), 25u);
}

}  // namespace
