// Shot feel: kicks, give-back, springs and sound layers with a fixed random source.
#include <gtest/gtest.h>

#include <cmath>

#include "game/feel.h"
#include "game_rig.h"

namespace {

using testutil::GameRig;

// Converts the degree values of the table into the radians that `kick` holds.
constexpr float kDeg = 3.14159265358979f / 180.0f;

// One gun's expected kick: `pitchDeg` is the pitch kick in degrees when the draw factor is 1, and
// `yawFactor` scales the yaw that the gun's own feel row gives.
struct KickCase {
    const char* name;
    unsigned char gun;
    float heatFraction;
    float scope;
    float pitchDeg;  // at factor 1 (draw in the middle)
    float yawFactor; // d x f
};

class FeelKick : public ::testing::TestWithParam<KickCase> {};

// Runs each case at the lowest, middle and highest draw, so one case checks both ends of the
// random spread and its centre.
TEST_P(FeelKick, KickAtTheEdgesAndTheMiddleOfItsRange) {
    const KickCase& c = GetParam();
    for (int draw : {-1000, 0, 1000}) {
        GameRig rig;
        rig.fixedDraw = draw;
        rig.g().scope = c.scope;
        rig.g().feelShot(c.gun, c.heatFraction, 5, {0, 0, 0});
        // The test reads the draw as thousandths, so the draws -1000, 0 and 1000 give u = -1, 0
        // and 1.
        const float u = static_cast<float>(draw) / 1000.0f;
        // Maps u onto 0.9 to 1.1. For example, u = 1 gives 0.9 + 0.2 * 1 = 1.1, so PistolCold
        // expects 3.6 * 1.1 = 3.96 degrees of pitch.
        const float factor = 0.9f + 0.2f * (0.5f * u + 0.5f);
        EXPECT_NEAR(rig.g().kick.x, c.pitchDeg * kDeg * factor, 1e-6f) << draw;
        const game::GunFeel& row = game::gunFeel(c.gun);
        EXPECT_NEAR(rig.g().kick.y, (u * row.yawSpreadDeg + row.yawBiasDeg) * kDeg * c.yawFactor, 1e-6f) << draw;
        // The give-back owed is a fixed share of the pitch kick, taken from the same feel row.
        EXPECT_NEAR(rig.g().recover.x, row.recoverShare * rig.g().kick.x, 1e-7f);
    }
}

// Heat and scope show in the numbers: the hot pistol kicks 5.76 / 3.6 = 1.6 times the cold one,
// matching its yaw factor. The sniper at scope 0.8 kicks 6.4 / 8.0 = 0.8 of its kick at scope 0.3.
INSTANTIATE_TEST_SUITE_P(Guns, FeelKick,
                         ::testing::Values(KickCase{"PistolCold", 1, 0.0f, 0.0f, 3.6f, 1.0f},
                                           KickCase{"PistolHot", 1, 1.0f, 0.0f, 5.76f, 1.6f},
                                           KickCase{"SniperScoped", 3, 0.0f, 0.8f, 6.4f, 0.8f},
                                           KickCase{"SniperUnscoped", 3, 0.0f, 0.3f, 8.0f, 1.0f},
                                           KickCase{"Smg", 4, 0.0f, 0.0f, 0.45f, 1.0f}),
                         [](const ::testing::TestParamInfo<KickCase>& info) { return std::string(info.param.name); });

TEST(GameFeel, LowAmmunitionTickRisesAsTheMagazineEmpties) {
    struct Row {
        unsigned char gun;
        int left;
        // Ticks start at 10 rounds left for gun 4 and climb in pitch as the magazine drains, from
        // 1.0 at 10 left to 1.5 at none. Guns 2 and 6 never tick, even when empty.
        float pitch;  // 0: no tick
    } rows[] = {{4, 10, 1.0f}, {4, 0, 1.5f}, {4, 11, 0.0f}, {2, 0, 0.0f}, {6, 0, 0.0f}, {1, 1, 1.25f}};
    for (const Row& r : rows) {
        GameRig rig;
        rig.g().feelShot(r.gun, 0.0f, r.left, {0, 0, 0});
        const auto ticks = rig.of(sfx::Id::Tick);
        if (r.pitch == 0.0f) {
            EXPECT_TRUE(ticks.empty()) << int(r.gun) << " " << r.left;
        } else {
            // Stops this test here on a wrong count, so that `ticks[0]` is never read from an
            // empty list.
            ASSERT_EQ(ticks.size(), 1u);
            EXPECT_FLOAT_EQ(ticks[0].pitch, r.pitch);
        }
    }
}

TEST(GameFeel, MouseDownEatsTheGiveBackAndUpLeavesIt) {
    GameRig down;
    down.g().feelShot(1, 0.0f, 5, {0, 0, 0});
    // A positive y look delta lowers the view. When it outweighs the owed give-back, the give-back
    // is used up at once, before its delay.
    down.g().lookDelta = {0.0f, 1.0f};  // lowers the view by more than the give-back
    down.g().updateFeel(0.001f);
    EXPECT_EQ(down.g().recover.x, 0.0f);

    GameRig up;
    up.g().feelShot(1, 0.0f, 5, {0, 0, 0});
    const float before = up.g().recover.x;
    up.g().lookDelta = {0.0f, -1.0f};
    up.g().updateFeel(0.001f);  // still within the delay: nothing given back yet
    EXPECT_EQ(up.g().recover.x, before);
}

// Gun 5's give-back stays untouched for 0.05 s. The second frame brings the total to 0.15 s, past
// the 0.12 s delay, so some of it has been paid.
TEST(GameFeel, GiveBackWaitsForItsDelay) {
    GameRig rig;
    rig.g().feelShot(5, 0.0f, 5, {0, 0, 0});
    const float owed = rig.g().recover.x;
    rig.g().updateFeel(0.05f);  // within the 0.12 s delay
    EXPECT_EQ(rig.g().recover.x, owed);
    rig.g().updateFeel(0.1f);   // past it
    EXPECT_LT(rig.g().recover.x, owed);
}

TEST(GameFeel, ZeroFrameMovesNothingAndALongFrameTakesTheWholeKick) {
    GameRig rig;
    rig.g().feelShot(2, 0.0f, 1, {0, 0, 0});
    const Vector2 kick = rig.g().kick;
    rig.g().updateFeel(0.0f);
    EXPECT_EQ(rig.g().kick.x, kick.x);
    EXPECT_EQ(rig.g().pitch, 0.0f);
    // A 100 s frame lets the springs settle fully: the kick is spent, the pitch does not overshoot
    // it, and the dip and roll springs stay finite.
    rig.g().updateFeel(100.0f);
    EXPECT_NEAR(rig.g().kick.x, 0.0f, 1e-9f);
    EXPECT_LE(rig.g().pitch, kick.x);  // never past the kick
    EXPECT_TRUE(std::isfinite(rig.g().dip) && std::isfinite(rig.g().rollKick));
}

TEST(GameFeel, DeathClearsEveryValueEachFrame) {
    GameRig rig;
    rig.g().feelShot(2, 0.0f, 1, {0, 0, 0});
    rig.g().dead = true;
    rig.g().updateFeel(0.016f);
    game::Game& g = rig.g();
    // One frame while dead zeroes every feel value that the shot set.
    EXPECT_EQ(g.kick.x + g.kick.y + g.recover.x + g.recover.y, 0.0f);
    EXPECT_EQ(g.heat + g.rollKick + g.rollKickVel + g.dip + g.dipVel + g.fovKick + g.jolt + g.rush, 0.0f);
    EXPECT_EQ(g.pitch, 0.0f);
}

TEST(GameFeel, HeadHitPunchAndBlood) {
    GameRig rig;
    rig.g().aimPunch(100, true, 0.0f);
    EXPECT_NEAR(rig.g().punchVel.x, 5.04f, 1e-5f);
    EXPECT_NEAR(rig.g().viewmodel.dipVel, -4.86f, 1e-5f);
    GameRig dead;
    dead.g().dead = true;
    // A dead player takes no aim punch, even from a head hit.
    dead.g().aimPunch(100, true, 0.0f);
    EXPECT_EQ(dead.g().punchVel.x, 0.0f);
}

TEST(GameFeel, VolleyKicksTwiceWithHeatCapped) {
    GameRig one, two;
    one.g().feelShot(6, 0.0f, 0, {0, 0, 0});
    two.g().feelShot(6, 0.0f, 0, {0, 0, 0});
    two.g().feelShot(6, 0.0f, 0, {0, 0, 0});
    // Gun 6 fires volleys: two shots double the kick and the dip speed, while heat stops at 1.0.
    EXPECT_FLOAT_EQ(two.g().kick.x, 2.0f * one.g().kick.x);
    EXPECT_FLOAT_EQ(two.g().dipVel, 2.0f * one.g().dipVel);
    EXPECT_FLOAT_EQ(two.g().heat, 1.0f);
}

TEST(GameFeel, YawWrapPinsFarValues) {
    // Values far outside the wrap range are pinned to 0.375. A value just past one turn has 2π
    // taken off, so 7.0 becomes about 0.717. Pitch is clamped to 1.5.
    EXPECT_FLOAT_EQ(game::wrapFeelYaw(-2e6f), 0.375f);
    EXPECT_NEAR(game::wrapFeelYaw(7.0f), 7.0f - 6.28318530717959f, 1e-6f);
    EXPECT_EQ(game::clampPitch(3.0f), 1.5f);
}

}  // namespace
