// The kill feed through the recording back end: card widths (thrown gun, long shot, badges),
// own kills, kills of the local player, kills by the world, missing icons, rows and the letterbox.
#include <gtest/gtest.h>

#include <cmath>

#include "game/hud_feed.h"
#include "game/hud_lettering.h"
#include "hud_recording.h"
#include "sim/records.h"

using namespace hudtest;

namespace {

// Builds the base card, ALICE killing BOB with gun 2 at `age` seconds; each test changes one field
// on a copy and compares the width against this base.
game::FeedCard card(float age = 1.0f) {
    game::FeedCard c;
    c.killerName = "ALICE";
    c.victimName = "BOB";
    c.killerColor = Color{200, 40, 40, 255};
    c.victimColor = Color{40, 200, 40, 255};
    c.age = age;
    c.gun = 2;
    return c;
}

// An icon texture with id 77, 600 by 200 (a 3:1 side view); the draw checks find it again by that
// id.
const Texture kIcon{77, 600, 200, 1, 7};

TEST(FeedCard, ThrownGunIsFourTenthsOfASlotWiderAndTilted) {
    const game::HudScreen s = screen();
    game::FeedCard plain = card(), thrown = card();
    thrown.thrown = true;
    // Without an icon texture: a slot h_s wide, plus 0.4 h_s of lead-in when thrown.
    const float w0 = game::feedCardLayout(s, ui(), plain, Texture{}).width;
    const float w1 = game::feedCardLayout(s, ui(), thrown, Texture{}).width;
    EXPECT_NEAR(w1 - w0, 0.4f * 30.0f, 1e-3f);
    // The plain width traced: four pads of 10, "ALICE" as 5 x 9.5 plus 4 gaps of 0.76, the 30-unit
    // slot, "BOB" as 3 x 9.5 plus 2 gaps, so 40 + 50.54 + 30 + 30.02 = 150.56. Each character is
    // half the 19-unit font size and each gap 0.04 of it.
    EXPECT_FLOAT_EQ(w0, 4 * 10.0f + (5 * 9.5f + 4 * 0.76f) + 30.0f + (3 * 9.5f + 2 * 0.76f));
    // With an icon: the tilted icon is fitted to 1.25 fs and spans e.
    const game::FeedCardLayout L = game::feedCardLayout(s, ui(), thrown, kIcon);
    EXPECT_TRUE(L.icon);
    // iw is the smaller of 4.2 fs = 79.8 and 1.15 fs times the icon's 3:1 aspect = 65.55, so with
    // kIcon the aspect bound wins.
    EXPECT_FLOAT_EQ(L.iw, std::fmin(4.2f * 19.0f, 1.15f * 19.0f * 3.0f));
    const float sn = std::sin(28.0f * DEG2RAD), cs = std::cos(28.0f * DEG2RAD);
    // The tilted icon's height, iw sin 28 + ih cos 28, is scaled down to 1.25 fs = 23.75 when
    // taller, never up, since fit is capped at 1.
    EXPECT_NEAR(L.fit, std::fmin(1.25f * 19.0f / (L.iw * sn + L.ih * cs), 1.0f), 1e-5f);
    EXPECT_NEAR(L.extent, L.fit * (L.iw * cs + L.ih * sn), 1e-4f);
    const Records calls = record([&] { game::drawFeedCard(s, ui(), thrown, kIcon, 25.0f); });
    auto icons = gamelib::findCall(calls, DrawCall::DrawTexturePro);
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0]->rotation, 28.0f);
    EXPECT_EQ(icons[0]->texture, 77u);
    EXPECT_EQ(withColour(calls, DrawCall::DrawRectangleRec, game::withAlpha(game::kInk, 0.8f)).size(), 3u);  // speed lines
}

TEST(FeedCard, LongShotAndEveryBadgeWidenTheCard) {
    const game::HudScreen s = screen();
    game::FeedCard plain = card();
    const float w0 = game::feedCardLayout(s, ui(), plain, kIcon).width;
    game::FeedCard longShot = card();
    longShot.flags = sim::KillFlag::LongShot;
    longShot.distance = 42;
    const game::FeedCardLayout L = game::feedCardLayout(s, ui(), longShot, kIcon);
    EXPECT_STREQ(L.longText, "42M");
    const float size = 0.72f * 19.0f;
    // "42M" is set at 0.72 fs = 13.68: three characters of half that plus two gaps of 0.04 of it
    // make 21.61, and 4 and 6 of padding bring the card 31.61 wider.
    EXPECT_NEAR(L.width - w0, 4.0f + 6.0f + (3 * 0.5f * size + 2 * 0.04f * size), 1e-3f);
    const Records calls = record([&] { game::drawFeedCard(s, ui(), longShot, kIcon, 25.0f); });
    ASSERT_EQ(gamelib::findText(calls, "42M").size(), 1u);

    game::FeedCard all = card();
    all.head = true;
    all.flags = sim::KillFlag::Unscoped | sim::KillFlag::Airborne | sim::KillFlag::Volley | sim::KillFlag::LastRound;
    const game::FeedCardLayout A = game::feedCardLayout(s, ui(), all, kIcon);
    // A head shot plus four flags give five badges, each 0.82 of the 30-unit slot, so 5 x 24.6 + 4
    // = 127 wider.
    EXPECT_EQ(A.badges, 5);
    EXPECT_NEAR(A.width - w0, 5 * 0.82f * 30.0f + 4.0f, 1e-3f);
    const Records badges = record([&] { game::drawFeedCard(s, ui(), all, kIcon, 25.0f); });
    EXPECT_EQ(gamelib::findCall(badges, DrawCall::DrawRing).size(), 1u);  // the scope's ring
    EXPECT_EQ(withColour(badges, DrawCall::DrawLineEx, game::kBlood).size(), 1u);  // struck through
}

TEST(FeedCard, OwnKillIsBrassAndPopsKillOnMeHasARedStripe) {
    const game::HudScreen s = screen();
    game::FeedCard own = card(0.0f);
    own.mine = true;
    const game::FeedCardLayout L = game::feedCardLayout(s, ui(), own, kIcon);
    // At age 0 an own kill starts 1.28 times as large and at 0.3 opacity; by 0.18 s the scale has
    // settled back to 1.
    EXPECT_FLOAT_EQ(L.k, 1.28f);
    EXPECT_FLOAT_EQ(L.opacity, 0.3f);
    EXPECT_FLOAT_EQ(game::feedCardLayout(s, ui(), card(0.18f), kIcon).k, 1.0f);
    const Records mine = record([&] { game::drawFeedCard(s, ui(), own, kIcon, 25.0f); });
    EXPECT_EQ(mine[0].color.r, game::kBrass.r);
    EXPECT_EQ(mine[0].color.a, 72);  // 242 x 0.3
    // Record 0 is the plate: its right edge sits 0.7 x 36 = 25.2 in from the 1600-wide screen's
    // edge, at 1574.8.
    EXPECT_FLOAT_EQ(mine[0].rect.x + mine[0].rect.width, 1600.0f - 0.7f * 36.0f);  // right edge
    EXPECT_FLOAT_EQ(mine[0].rect.y + mine[0].rect.height / 2.0f, 25.0f + 16.5f);   // centred on the row
    EXPECT_EQ(mine[2].rect.width, 5.0f);  // the ink stripe

    game::FeedCard onMe = card();
    onMe.onMe = true;
    const Records victim = record([&] { game::drawFeedCard(s, ui(), onMe, kIcon, 25.0f); });
    EXPECT_EQ(victim[0].color.r, game::kBone.r);
    auto stripes = withColour(victim, DrawCall::DrawRectangleRec, game::kBlood);
    ASSERT_EQ(stripes.size(), 1u);
    EXPECT_FLOAT_EQ(stripes[0]->rect.width, 4.0f);
    // Gone after six seconds (eight for own kills).
    EXPECT_LE(game::feedCardLayout(s, ui(), card(6.0f), kIcon).opacity, 0.0f);
    game::FeedCard late = card(7.0f);
    late.mine = true;
    // Age 7 is past the ordinary six-second life, yet an own kill still shows at full opacity.
    EXPECT_GT(game::feedCardLayout(s, ui(), late, kIcon).opacity, 0.99f);
}

TEST(FeedCard, WorldKillReadsFellInTheLavaWithNoIcon) {
    const game::HudScreen s = screen();
    game::FeedCard lava = card();
    lava.killerName = "";
    lava.gun = 0;
    const Records calls = record([&] { game::drawFeedCard(s, ui(), lava, kIcon, 25.0f); });
    ASSERT_EQ(gamelib::findText(calls, "fell in the lava").size(), 1u);
    EXPECT_TRUE(gamelib::findCall(calls, DrawCall::DrawTexturePro).empty());
    EXPECT_TRUE(gamelib::findText(calls, "ALICE").empty());
    // Without a killer the width is the slot, "BOB" and the 16-character "fell in the lava": 30 +
    // 30.02 + 163.4 = 223.42, with none of the plain card's four pads.
    EXPECT_FLOAT_EQ(game::feedCardLayout(s, ui(), lava, kIcon).width, 30.0f + 3 * 9.5f + 2 * 0.76f + 16 * 9.5f + 15 * 0.76f);
}

TEST(FeedCard, MissingIconDrawsThePistol) {
    const game::HudScreen s = screen();
    // Gun 0 and gun 5 both go through the no-texture path, and each draws the pistol from shapes,
    // told apart by its single ring outline.
    for (uint8_t gun : {0, 5}) {
        game::FeedCard c = card();
        c.gun = gun;
        const Records calls = record([&] { game::drawFeedCard(s, ui(), c, Texture{}, 25.0f); });
        EXPECT_TRUE(gamelib::findCall(calls, DrawCall::DrawTexturePro).empty());
        EXPECT_EQ(gamelib::findCall(calls, DrawCall::DrawRingLines).size(), 1u);  // the trigger guard
    }
}

TEST(Feed, RowsFortyOneApartBelowTheLetterbox) {
    const game::HudScreen s = screen();
    EXPECT_FLOAT_EQ(game::feedTop(s, false, -1.0f, false, 0.0f), 0.7f * 36.0f);
    EXPECT_FLOAT_EQ(game::feedTop(s, true, 0.15f, false, 0.0f), 0.7f * 36.0f + 45.0f);  // linear, not eased
    // With -1 for the letterbox time, or a replay at clock 1.0, the bars count as fully in and the
    // feed starts 25.2 + 90 = 115.2 down.
    EXPECT_FLOAT_EQ(game::feedTop(s, true, -1.0f, false, 0.0f), 0.7f * 36.0f + 90.0f);
    EXPECT_FLOAT_EQ(game::feedTop(s, false, -1.0f, true, 1.0f), 0.7f * 36.0f + 90.0f);
    game::FeedCard cards[5] = {card(), card(), card(), card(), card()};
    Texture icons[9] = {};
    const Records calls = record([&] { game::drawFeed(s, ui(), cards, 5, icons, 100.0f); });
    auto plates = gamelib::findCall(calls, DrawCall::DrawRectangleRec);
    std::vector<float> tops;
    // Only bone-coloured rectangles wider than 100 are taken as card plates, so each of the five
    // cards gives one top.
    for (const DrawRecord* r : plates)
        if (r->color.r == game::kBone.r && r->rect.width > 100.0f) tops.push_back(r->rect.y);
    ASSERT_EQ(tops.size(), 5u);
    for (int i = 1; i < 5; i++) EXPECT_FLOAT_EQ(tops[i] - tops[i - 1], 41.0f);
}

}  // namespace
