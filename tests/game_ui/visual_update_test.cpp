// The visual update's own arithmetic and its ageing of the HUD's records, on a game without a
// window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game/hud_markers.h"
#include "game/visual_update.h"
#include "game_rig.h"

namespace {

using testutil::GameRig;

TEST(GameVisuals, PartlyLoadedRevolverSkipsWhatItsRoundsSaved) {
    const int total = sim::weaponSpec(1).reloadTicks;  // 81
    const float skip = std::round(3 * 0.06f * total);
    EXPECT_EQ(game::reloadProgress(1, 0, 3), -1.0f);
    // Within the opening 36 %: plain progress of the full time.
    const int early = 20;
    EXPECT_FLOAT_EQ(game::reloadProgress(1, total - static_cast<int>(skip) - early, 3), early / float(total));
    // Past it: the skipped ticks are added.
    const int late = 40;
    EXPECT_FLOAT_EQ(game::reloadProgress(1, total - static_cast<int>(skip) - late, 3), (skip + late) / float(total));
    // An empty gun skips nothing; the smg never skips.
    EXPECT_FLOAT_EQ(game::reloadProgress(1, total - 40, 0), 40.0f / total);
    const int smg = sim::weaponSpec(4).reloadTicks;
    EXPECT_FLOAT_EQ(game::reloadProgress(4, smg - 10, 30), 10.0f / smg);
}

TEST(GameVisuals, CrosshairSpreadOfTheUnarmedIsZero) {
    EXPECT_EQ(game::crosshairSpreadGoal(0, 50, 0, 47.52f), 0.0f);
    EXPECT_EQ(game::crosshairSpreadGoal(9, 50, 0, 47.52f), 0.0f);
    // Full heat of the pistol: its whole bloom.
    const sim::WeaponSpec& p = sim::weaponSpec(1);
    EXPECT_NEAR(game::crosshairSpreadGoal(1, p.heatCap + 40, 0, 47.52f),
                std::tan(p.spread) / std::tan(47.52f * 0.5f * 3.14159265f / 180.0f), 1e-6f);
    // The cooldown still running counts against the heat.
    EXPECT_LT(game::crosshairSpreadGoal(1, 30, 10, 47.52f), game::crosshairSpreadGoal(1, 30, 0, 47.52f));
}

TEST(GameVisuals, NamesAndColoursWithTheirFallbacks) {
    GameRig rig;
    rig.client->roster[3].present = true;
    rig.client->roster[3].name = "Rook";
    EXPECT_EQ(rig.g().nameOf(3), "Rook");
    EXPECT_EQ(rig.g().nameOf(4), "someone");
    EXPECT_EQ(rig.g().nameOf(255), "the desert");
    EXPECT_EQ(rig.g().nameOf(-1), "the desert");
    const Color world = rig.g().colorOf(255);
    EXPECT_EQ(world.r, 255);
    EXPECT_EQ(world.g, 220);
    EXPECT_EQ(world.b, 150);
}

TEST(GameVisuals, FeedMarkersAndNumbersAge) {
    GameRig rig;
    game::Game& g = rig.g();
    game::Game::Feed mine, other;
    mine.mine = true;
    g.feed.push_front(mine);   // older
    g.feed.push_front(other);  // newer
    game::Game::DamageNumber n;
    n.pos = {0, 1, 0};
    g.damageNumbers.push_back(n);
    g.hitMarker = 1.0f;
    g.damageFlash = 1.0f;
    g.updateVisuals(0.1f);
    EXPECT_NEAR(g.hitMarker, 1.0f - 0.1f * 3.4f, 1e-5f);
    for (int i = 0; i < 4; ++i) g.updateVisuals(0.1f);
    EXPECT_EQ(g.hitMarker, 0.0f);
    EXPECT_NEAR(g.damageFlash, 1.0f - 0.5f * 1.6f, 1e-5f);
    ASSERT_EQ(g.damageNumbers.size(), 1u);
    EXPECT_NEAR(g.damageNumbers[0].pos.y, 1.6f, 1e-4f);
    for (int i = 0; i < 5; ++i) g.updateVisuals(0.1f);
    EXPECT_TRUE(g.damageNumbers.empty());
    // At 6.5 s the newer entry is past its 6 s, but the own kill behind it (the oldest) stays
    // until 8 s, and dropping stops at the first entry that stays.
    for (int i = 0; i < 55; ++i) g.updateVisuals(0.1f);
    EXPECT_EQ(g.feed.size(), 2u);
    for (int i = 0; i < 20; ++i) g.updateVisuals(0.1f);
    EXPECT_TRUE(g.feed.empty());
}

TEST(GameVisuals, DeadOrSpectatingClearsTheBarrelSmoke) {
    GameRig rig;
    game::Game& g = rig.g();
    g.barrelHeat = 1.0f;
    g.barrelSmoke.started = true;
    rig.client->own.flags = 0;  // not alive
    g.updateVisuals(0.016f);
    EXPECT_EQ(g.barrelHeat, 0.0f);
    EXPECT_FALSE(g.barrelSmoke.started);
}

TEST(GameVisuals, RagdollsGoAfterFourteenSeconds) {
    GameRig rig;
    game::Game& g = rig.g();
    gfx::Ragdoll r;
    r.hidden = true;
    r.age = 13.95f;
    g.ragdolls.push_back(r);
    g.updateVisuals(0.1f);
    EXPECT_TRUE(g.ragdolls.empty());
}

TEST(GameVisuals, PunchSpringSettlesAndIsZeroWhileDead) {
    GameRig rig;
    game::Game& g = rig.g();
    g.punchVel = {5.0f, 1.0f, 1.0f};
    g.updateVisuals(0.016f);
    EXPECT_GT(g.punch.x, 0.0f);
    for (int i = 0; i < 200; ++i) g.updateVisuals(0.016f);
    EXPECT_NEAR(g.punch.x, 0.0f, 1e-3f);
    g.punchVel = {5.0f, 1.0f, 1.0f};
    g.dead = true;
    g.updateVisuals(0.016f);
    EXPECT_EQ(g.punch.x, 0.0f);
    EXPECT_EQ(g.punchVel.x, 0.0f);
}

TEST(GameVisuals, LongAndEmptyFramesKeepTheViewAndTheGunSpringsInBounds) {
    // Frames of a few a second (and of no time between 1/60 s ones): shots, hits and landings
    // every few frames leave the camera's punch, roll and dip and the gun's springs finite and
    // within what 60 frames a second gives them.
    struct Worst {
        float view = 0, gun = 0;
    };
    auto run = [](float frame) {
        GameRig rig;
        game::Game& g = rig.g();
        Worst worst;
        for (int k = 0; k < 60; ++k) {
            if (k % (frame > 0 ? 6 : 12) == 0) {  // empty frames: as often as at 60 a second
                g.feelShot(2, 1.0f, 1, {0, 0, 0});
                g.aimPunch(100, true, 1.0f);
                g.viewmodel.fired(1.0f, false);
            }
            const float dt = frame > 0 ? frame : (k % 2 ? 1.0f / 60 : 0.0f);
            g.updateVisuals(dt);
            for (float v : {g.punch.x, g.punch.y, g.punch.z, g.rollKick, g.dip}) {
                EXPECT_TRUE(std::isfinite(v)) << frame << " frame " << k;
                worst.view = std::max(worst.view, std::fabs(v));
            }
            const gfx::Viewmodel& m = g.viewmodel;
            for (float v : {m.kickPitch, m.kickBack, m.kickUp, m.kickRoll, m.swayYaw, m.swayPitch, m.dip}) {
                EXPECT_TRUE(std::isfinite(v)) << frame << " frame " << k;
                worst.gun = std::max(worst.gun, std::fabs(v));
            }
        }
        return worst;
    };
    const Worst steady = run(1.0f / 60);
    for (float frame : {0.1f, 0.3f, 1.0f, 0.0f}) {
        const Worst w = run(frame);
        EXPECT_LE(w.view, 1.5f * steady.view) << frame;
        EXPECT_LE(w.gun, 1.5f * steady.gun) << frame;
    }
}

}  // namespace
