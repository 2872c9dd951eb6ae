/*
 * Checks the camera math without a window: field-of-view targets and easing, scope easing and when
 * scoping is allowed, zoomed view angles, roll and shake, view direction and pitch limits, the
 * death camera, fixed views and spectator choice. Each test calls the functions directly with
 * fixed inputs and compares the results with hand-worked numbers.
 */
#include "game/cameras.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Cameras, FieldOfViewTargets) {
    EXPECT_FLOAT_EQ(game::fovTarget(0.0f, false), 66.0f);
    // The target holds 66 up to 10.5, rises linearly to 71 at 30.5 and stays there. At 20.5,
    // halfway, it is 68.5, and the true flag adds 2.
    EXPECT_FLOAT_EQ(game::fovTarget(10.5f, false), 66.0f);
    EXPECT_FLOAT_EQ(game::fovTarget(20.5f, false), 68.5f);
    EXPECT_FLOAT_EQ(game::fovTarget(30.5f, false), 71.0f);
    EXPECT_FLOAT_EQ(game::fovTarget(80.0f, false), 71.0f);
    EXPECT_FLOAT_EQ(game::fovTarget(80.0f, true), 73.0f);
    EXPECT_FLOAT_EQ(game::fovTarget(5.0f, true), 68.0f);
    // Easing: a long frame gets close, a zero frame changes nothing.
    EXPECT_FLOAT_EQ(game::easeToward(66.0f, 71.0f, 6.0f, 0.0f), 66.0f);
    // The eased value is from + (to - from) * (1 - exp(-rate * dt)), so 66 + 5 * (1 - e^-0.6) ≈
    // 68.26.
    EXPECT_NEAR(game::easeToward(66.0f, 71.0f, 6.0f, 0.1f), 66.0f + 5.0f * (1.0f - std::exp(-0.6f)), 1e-5);
}

TEST(Cameras, ScopeEasingSnapsAndClears) {
    float s = 0.0f;
    for (int i = 0; i < 60; ++i) s = game::easeScope(s, true, 1.0f / 60.0f);
    // Sixty frames of 1/60 s take the scope above 0.99.
    EXPECT_GT(s, 0.99f);
    for (int i = 0; i < 200 && s > 0.0f; ++i) s = game::easeScope(s, false, 1.0f / 60.0f);
    EXPECT_EQ(s, 0.0f);  // snapped to exactly zero
    // A small value falls straight to zero in one frame instead of approaching it forever.
    EXPECT_EQ(game::easeScope(0.0021f, false, 1.0f / 60.0f), 0.0f);
    EXPECT_TRUE(game::mayScope(false, true, 3, 0, false));
    EXPECT_FALSE(game::mayScope(true, true, 3, 0, false));   // dead
    EXPECT_FALSE(game::mayScope(false, false, 3, 0, false));  // not alive
    EXPECT_FALSE(game::mayScope(false, true, 1, 0, false));   // not the sniper
    EXPECT_FALSE(game::mayScope(false, true, 3, 5, false));   // reloading
    EXPECT_FALSE(game::mayScope(false, true, 3, 0, true));    // thrown
}

TEST(Cameras, ZoomFieldOfView) {
    // The 0.72 factor applies at every scope: 0.72 * 66 = 47.52 unscoped, and 0.72 * 22 = 15.84
    // fully scoped.
    EXPECT_FLOAT_EQ(game::firstPersonFovy(66.0f, 0.0f, 0.0f), 47.52f);
    EXPECT_NEAR(game::firstPersonFovy(66.0f, 1.0f, 0.0f), 15.84f, 1e-4);
    // Near full scope the third argument adds a fifth of itself to 22. At 0.55 scope it adds in
    // full to the base angle: 70 + 2 = 72.
    EXPECT_NEAR(game::firstPersonFovy(66.0f, 0.95f, 3.0f), 0.72f * (22.0f + 0.2f * 3.0f), 1e-4);
    EXPECT_NEAR(game::firstPersonFovy(70.0f, 0.55f, 2.0f), 0.72f * 72.0f, 1e-4);
    const float mid = game::firstPersonFovy(66.0f, 0.75f, 0.0f);
    EXPECT_LT(mid, 47.52f);
    EXPECT_GT(mid, 15.84f);
}

TEST(Cameras, RollAndShake) {
    // Each side gives 0.018, and the flag adds 0.06 on top.
    EXPECT_FLOAT_EQ(game::rollGoal(1, false), 0.018f);
    EXPECT_FLOAT_EQ(game::rollGoal(-1, false), -0.018f);
    EXPECT_FLOAT_EQ(game::rollGoal(0, true), 0.06f);
    EXPECT_FLOAT_EQ(game::rollGoal(1, true), 0.078f);
    const Vector3 none = game::shakeNoise(0.0f, 0.0f, 1.234f);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
    EXPECT_EQ(none.z, 0.0f);
    float worst = 0.0f, worstScoped = 0.0f;
    for (int i = 0; i < 2000; ++i) {
        const float t = i * 0.0037f;
        const Vector3 n = game::shakeNoise(1.0f, 0.0f, t);
        const Vector3 m = game::shakeNoise(1.0f, 1.0f, t);
        EXPECT_LE(std::fabs(n.x), 0.03f + 1e-6f);
        EXPECT_LE(std::fabs(n.z), 0.045f + 1e-6f);
        worst = std::max(worst, std::fabs(n.y));
        worstScoped = std::max(worstScoped, std::fabs(m.y));
    }
    EXPECT_GT(worst, 0.02f);
    // Scoping scales the vertical shake to 15 percent of its unscoped peak.
    EXPECT_NEAR(worstScoped, 0.15f * worst, 1e-4);
    // Up vector: no roll is straight up; a roll leans it toward the right.
    const Vector3 f = game::viewDirection(0.0f, 0.0f);
    const Vector3 up0 = game::rolledUp(f, 0.0f);
    EXPECT_NEAR(up0.y, 1.0f, 1e-6);
    const Vector3 up = game::rolledUp(f, 0.1f);
    // The up vector stays a unit vector turned about the view direction, with cos and sin of the
    // roll as its parts.
    EXPECT_NEAR(up.y, std::cos(0.1f), 1e-6);
    EXPECT_NEAR(std::fabs(up.x), std::sin(0.1f), 1e-6);
}

TEST(Cameras, ViewDirectionAndPitchClamp) {
    const Vector3 f = game::viewDirection(0.0f, 0.0f);
    EXPECT_NEAR(f.z, 1.0f, 1e-6);
    EXPECT_NEAR(f.x, 0.0f, 1e-6);
    const Vector3 up = game::viewDirection(1.0f, 1.5f);
    EXPECT_GT(up.y, 0.99f);
    // Pitch is the sum of the three arguments clamped to ±1.5, so 1.4 + 0.5 + 0.03 = 1.93 becomes
    // 1.5.
    EXPECT_FLOAT_EQ(game::viewPitch(1.4f, 0.5f, 0.03f), 1.5f);
    EXPECT_FLOAT_EQ(game::viewPitch(-1.4f, -0.5f, -0.03f), -1.5f);
    EXPECT_FLOAT_EQ(game::viewPitch(0.1f, 0.2f, 0.0f), 0.3f);
}

TEST(Cameras, DeathCameraEasesBehindAndAbove) {
    const Vector3 f = game::viewDirection(0.0f, 0.0f);  // looking along +z
    Vector3 pos = {0.0f, 1.6f, 0.0f};
    const Vector3 body = {0.0f, 0.5f, 10.0f};
    // Ten seconds of frames settle the camera 3.2 above the body and 4.5 behind it along the view
    // direction.
    for (int i = 0; i < 600; ++i) pos = game::deathCameraStep(pos, body, f, 1.0f / 60.0f);
    EXPECT_NEAR(pos.x, 0.0f, 1e-3);
    EXPECT_NEAR(pos.y, 3.7f, 1e-3);
    EXPECT_NEAR(pos.z, 10.0f - 4.5f, 1e-3);
    // A zero time step leaves the position as it was.
    const Vector3 still = game::deathCameraStep({1, 2, 3}, body, f, 0.0f);
    EXPECT_EQ(still.x, 1.0f);
    EXPECT_EQ(still.z, 3.0f);
}

TEST(Cameras, FixedView) {
    // The fourth value is yaw in degrees; 90 puts the target one unit along +x from the position.
    const float pose[5] = {1.0f, 2.0f, 3.0f, 90.0f, 0.0f};
    const Camera3D c = game::fixedViewCamera(pose);
    EXPECT_EQ(c.position.x, 1.0f);
    EXPECT_EQ(c.fovy, 70.0f);
    EXPECT_NEAR(c.target.x, 2.0f, 1e-5);  // yaw 90 degrees looks along +x
    EXPECT_NEAR(c.target.z, 3.0f, 1e-5);
    EXPECT_EQ(c.up.y, 1.0f);
}

TEST(Cameras, SpectatorChoiceAndGoal) {
    const Vector3 from = {0, 0, 0};
    const Vector3 three[] = {{5, 0, 0}, {0, 0, -3}, {3, 0, 0}};
    // Slots 1 and 2 are both 3 away, and the lower slot wins, as in the tie below. An empty list
    // gives -1.
    EXPECT_EQ(game::nearestCandidate(three, 3, from), 1);
    const Vector3 tie[] = {{4, 0, 0}, {0, 4, 0}};
    EXPECT_EQ(game::nearestCandidate(tie, 2, from), 0);  // the lower slot wins a tie
    EXPECT_EQ(game::nearestCandidate(tie, 0, from), -1);
    const Vector3 g = game::spectatorGoal({10, 0, 0}, -0.5f);  // a = 0: straight along +z
    EXPECT_NEAR(g.x, 10.0f, 1e-5);
    // The goal lies 1.5 up and 3.6 along +z from the candidate for this angle, with x unchanged.
    EXPECT_NEAR(g.y, 1.5f, 1e-6);
    EXPECT_NEAR(g.z, 3.6f, 1e-5);
}

}  // namespace
