// Launch and flight of thrown guns.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "player_util.h"
#include "sim/items.h"

namespace {

using namespace simtest;
using sim::Item;
namespace ItemFlag = sim::ItemFlag;
namespace ItemStep = sim::ItemStep;
using sim::V3;

Item flying(V3 pos, V3 vel) {
    // The other fields start at zero, so age and bounces count from 0.
    Item it{};
    it.id = 1;
    it.gun = sim::Weapon::Shotgun;
    it.flags = ItemFlag::Flying;
    it.pos = pos;
    it.vel = vel;
    return it;
}

// A floor at y = 0 and a wall whose face is at z = 10.
sim::Map& wallMap() {
    static sim::Map m;
    // The map is static so the returned reference stays valid. It is rebuilt on every call so each
    // test starts from the same floor and wall.
    m = flatMap();
    sim::addSolid(m, sim::Solid{{-20.0f, 0.0f, 10.0f}, {20.0f, 10.0f, 11.0f}, sim::Ramp::Flat, sim::Paint::Brick});
    return m;
}

TEST(ThrowStart, FromRestLooksAlongTheAimAndLiftsABit) {
    sim::PlayerState s = standingAt({1.0f, 2.0f, 3.0f});
    V3 pos;
    V3 vel;
    sim::throwStart(s, &pos, &vel);
    // The throw starts 0.12 below eye level, which is the feet plus crouch: 1.6 here and 0.95 in
    // the next test.
    EXPECT_EQ(pos.x, 1.0f);
    EXPECT_EQ(pos.y, (1.6f + 2.0f) - 0.12f);
    EXPECT_EQ(pos.z, 3.0f);
    EXPECT_EQ(vel.x, 0.0f);
    // A fixed lift of 2.5 is added to the aim scaled to 40.
    EXPECT_EQ(vel.y, 2.5f);
    // polyCos(0) is 0.99999988, so 40 comes out a few ulps short.
    const float c = sim::polyCos(0.0f);
    EXPECT_EQ(vel.z, (c * c) * 40.0f);
    EXPECT_NEAR(vel.z, 40.0f, 1e-4f);
}

TEST(ThrowStart, AddsSixTenthsOfTheThrowersVelocity) {
    // Yaw pi/2 aims along +x. The thrower's velocity times 0.6 is added, giving x = 40cos(0.5) +
    // 6, y = 40sin(0.5) + 2.5 - 3 and z = 1.2.
    sim::PlayerState s = standingAt({0.0f, 0.0f, 0.0f}, 1.5707964f);
    s.pitch = 0.5f;
    s.vel = V3{10.0f, -5.0f, 2.0f};
    s.crouch = 0.95f;
    V3 pos;
    V3 vel;
    sim::throwStart(s, &pos, &vel);
    EXPECT_EQ(pos.y, 0.95f - 0.12f);
    EXPECT_NEAR(vel.x, 40.0f * std::cos(0.5f) + 6.0f, 1e-3f);
    EXPECT_NEAR(vel.y, 40.0f * std::sin(0.5f) + 2.5f - 3.0f, 1e-3f);
    EXPECT_NEAR(vel.z, 1.2f, 1e-3f);
}

TEST(StepItem, FliesFreelyUnderGravity) {
    const sim::Map& m = wallMap();
    Item it = flying({0.0f, 5.0f, 0.0f}, {1.0f, 2.0f, 3.0f});
    EXPECT_EQ(sim::stepItem(it, m), 0);
    // Gravity takes 0.3 from vel.y before the move, and the position then advances with the
    // updated velocity times kDt.
    EXPECT_EQ(it.vel.y, 2.0f - 0.3f);
    EXPECT_EQ(it.pos.x, 1.0f * kDt + 0.0f);
    EXPECT_EQ(it.pos.y, it.vel.y * kDt + 5.0f);
    EXPECT_EQ(it.pos.z, 3.0f * kDt + 0.0f);
    EXPECT_EQ(it.age, 1);
    EXPECT_EQ(it.flags, ItemFlag::Flying);
}

TEST(StepItem, TopSpeedIsSixty) {
    static sim::Map m;
    sim::clearMap(m);
    m.killY = -100.0f;
    Item it = flying({0.0f, 5.0f, 0.0f}, {0.0f, 0.3f, 100.0f});
    sim::stepItem(it, m);
    // Speed is capped at 60. After gravity, (0, 0.3, 100) becomes (0, 0, 100), is scaled to 60 and
    // moves 60 * kDt = 1.0 in one step.
    EXPECT_NEAR(it.vel.z, 60.0f, 1e-4f);
    EXPECT_NEAR(it.pos.z, 1.0f, 1e-5f);
}

TEST(StepItem, BouncesOffAWallWithAThirdOfItsNormalSpeed) {
    const sim::Map& m = wallMap();
    Item it = flying({0.0f, 5.0f, 9.5f}, {6.0f, 0.3f, 40.0f});
    // On a wall hit the normal speed reverses at 0.35 and the sliding part keeps 0.65: z goes from
    // 40 to -14 and x from 6 to 3.9. Both Flying and Resting end up clear.
    EXPECT_EQ(sim::stepItem(it, m), ItemStep::Touched);
    EXPECT_EQ(it.bounces, 1);
    EXPECT_FALSE(it.flags & ItemFlag::Flying);
    EXPECT_FALSE(it.flags & ItemFlag::Resting);
    EXPECT_NEAR(it.vel.z, -40.0f * 0.35f, 1e-4f);
    EXPECT_NEAR(it.vel.x, 6.0f * 0.65f, 1e-5f);
    EXPECT_NEAR(it.vel.y, 0.0f, 1e-6f);
    // Kept off the face by the margin, measured along the flight.
    const double dirZ = 40.0 / std::sqrt(6.0 * 6.0 + 40.0 * 40.0);
    EXPECT_NEAR(it.pos.z, 10.0 - dirZ * 0.12, 1e-5);
}

TEST(StepItem, DroppedOnTheFloorComesToRest) {
    const sim::Map& m = wallMap();
    Item it = flying({0.0f, 0.05f, 0.0f}, {0.5f, -1.0f, 0.0f});
    EXPECT_EQ(sim::stepItem(it, m), ItemStep::Touched);
    // A slow drop onto the floor zeroes x and y velocity and leaves only Resting set.
    EXPECT_EQ(it.flags, ItemFlag::Resting);
    EXPECT_EQ(it.vel.x, 0.0f);
    EXPECT_EQ(it.vel.y, 0.0f);
    const V3 at = it.pos;
    // A resting gun only ages.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(sim::stepItem(it, m), 0);
    EXPECT_EQ(it.pos.y, at.y);
    // An age of 11 is the landing step plus the ten resting steps, so resting steps still count
    // age.
    EXPECT_EQ(it.age, 11);
}

TEST(StepItem, KeepsBouncingAlongTheFloorUntilSlow) {
    const sim::Map& m = wallMap();
    Item it = flying({-10.0f, 1.0f, 0.0f}, {8.0f, -10.0f, 0.0f});
    int touches = 0;
    // Capped at 600 steps, so a gun that never settles fails the test instead of looping forever.
    for (int i = 0; i < 600 && !(it.flags & ItemFlag::Resting); ++i) {
        touches += (sim::stepItem(it, m) & ItemStep::Touched) ? 1 : 0;
    }
    EXPECT_TRUE(it.flags & ItemFlag::Resting);
    EXPECT_GT(touches, 1);
    EXPECT_GE(it.pos.y, 0.0f);
    // Every step that reports Touched adds exactly one bounce, the settling step included.
    EXPECT_EQ(it.bounces, touches);
}

TEST(StepItem, NoMoveWhenAlmostStill) {
    static sim::Map m;
    sim::clearMap(m);
    m.killY = -100.0f;
    // Gravity's 0.3 cancels vel.y of 0.3 exactly, so with zero velocity nothing moves and the item
    // stays Flying.
    Item it = flying({1.0f, 2.0f, 3.0f}, {0.0f, 0.3f, 0.0f});
    EXPECT_EQ(sim::stepItem(it, m), 0);
    EXPECT_EQ(it.pos.y, 2.0f);
    EXPECT_EQ(it.flags, ItemFlag::Flying);
}

TEST(StepItem, BelowTheKillHeightItIsGone) {
    static sim::Map m;
    sim::clearMap(m);
    m.killY = -10.0f;
    // Falling at 5 from -9.99 crosses killY -10 in one step, and stepItem reports Gone.
    Item it = flying({0.0f, -9.99f, 0.0f}, {0.0f, -5.0f, 0.0f});
    EXPECT_EQ(sim::stepItem(it, m), ItemStep::Gone);
    // A resting gun is never tested against the kill height.
    it.flags = ItemFlag::Resting;
    EXPECT_EQ(sim::stepItem(it, m), 0);
}

TEST(StepItem, AgeStopsAt65535) {
    static sim::Map m;
    sim::clearMap(m);
    m.killY = -100.0f;
    Item it = flying({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    it.flags = ItemFlag::Resting;
    it.age = 65534;
    // Two steps from 65534 would reach 65536; the age stops at 65535 instead of wrapping to 0.
    sim::stepItem(it, m);
    sim::stepItem(it, m);
    EXPECT_EQ(it.age, 65535);
}

}  // namespace
