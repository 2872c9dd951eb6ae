// Loose guns, pads and the local player's thrown guns: what is hidden, where a throw is drawn,
// bounce volumes, the blink of old guns, resting heights and pad sounds.
#include <gtest/gtest.h>

#include "game/world_guns.h"
#include "game_rig.h"

namespace {

using testutil::GameRig;

// The item is value-initialised, so every field not set here, such as bounces, starts at zero; the
// gun kind is fixed at 3.
sim::Item gunAt(uint16_t id, uint8_t thrower, uint8_t flags, sim::V3 pos) {
    sim::Item it{};
    it.id = id;
    it.gun = 3;
    it.thrower = thrower;
    it.flags = flags;
    it.pos = pos;
    return it;
}

// The volume falls with each bounce: 0.9 at the first, and at or under 0.05 from the sixth on.
TEST(GameWorldGuns, BounceVolumeFallsSilentFromTheSixthBounce) {
    EXPECT_FLOAT_EQ(game::bounceVolume(1), 0.9f);
    EXPECT_GT(game::bounceVolume(5), 0.05f);
    EXPECT_LE(game::bounceVolume(6), 0.05f);
}

// A gun aged 780 shows at any clock. The same clock of 0.05 hides it at age 781 but shows it at
// 851, so the blink timing depends on the age band.
TEST(GameWorldGuns, OldGunsBlink) {
    struct Row {
        int age;
        float clock;
        bool visible;
    } rows[] = {{780, 0.05f, true}, {781, 0.05f, false}, {781, 0.1f, true}, {850, 0.19f, true},
                {851, 0.02f, false}, {851, 0.05f, true}};
    for (const Row& r : rows) EXPECT_EQ(game::blinkVisible(r.age, r.clock), r.visible) << r.age << " " << r.clock;
}

// When the second argument equals the third, the height is unchanged; at 0.5 it lowers 5 to 4.8.
TEST(GameWorldGuns, RestingGunWithNothingBelowKeepsItsHeight) {
    EXPECT_FLOAT_EQ(game::restHeight(5.0f, 2.0f, 2.0f), 5.0f);
    EXPECT_FLOAT_EQ(game::restHeight(5.0f, 0.5f, 2.0f), 4.8f);
}

TEST(GameWorldGuns, SpinRates) {
    // A flying gun spins at 26; once it is also resting it stops, and a gun with neither flag and
    // two bounces spins at 17/4.
    EXPECT_EQ(game::spinRate(sim::ItemFlag::Flying, 0), 26.0f);
    EXPECT_EQ(game::spinRate(sim::ItemFlag::Flying | sim::ItemFlag::Resting, 0), 0.0f);
    EXPECT_FLOAT_EQ(game::spinRate(0, 2), 17.0f / 4.0f);
}

// Thrower 0 is the local player here. A Thrown record for item 1 hides the room's copy of that
// same gun, whether flying or resting near the predicted landing at z = 6. Another player's gun,
// or a resting copy as far off as z = 9, stays visible.
TEST(GameWorldGuns, OwnPredictionHidesTheRoomsCopy) {
    GameRig rig;
    game::Game& g = rig.g();
    const sim::Item flyingOwn = gunAt(1, 0, sim::ItemFlag::Flying, {0, 2, 0});
    EXPECT_FALSE(g.itemHidden(flyingOwn));  // no prediction running
    game::Game::Thrown t;
    t.item = gunAt(1, 0, sim::ItemFlag::Flying, {0, 2, 0});
    t.start = {0, 1, 0};
    t.item.pos = {0, 1, 6};
    g.thrown.push_back(t);
    EXPECT_TRUE(g.itemHidden(flyingOwn));
    EXPECT_FALSE(g.itemHidden(gunAt(2, 4, sim::ItemFlag::Flying, {0, 2, 0})));  // another player's
    EXPECT_TRUE(g.itemHidden(gunAt(1, 0, sim::ItemFlag::Resting, {0, 1, 6.5f})));
    EXPECT_FALSE(g.itemHidden(gunAt(1, 0, sim::ItemFlag::Resting, {0, 1, 9})));
    // Right after the throw the gun moves from the hand to the predicted position.
    g.thrown[0].age = 0.06f;
    // The drawn position moves from the hand at z = 0 towards the predicted z = 6: halfway at 0.06
    // s, and fully there by 0.2 s.
    const Vector3 mid = g.thrownAt(g.thrown[0]);
    EXPECT_FLOAT_EQ(mid.z, 3.0f);
    g.thrown[0].age = 0.2f;
    EXPECT_FLOAT_EQ(g.thrownAt(g.thrown[0]).z, 6.0f);
}

TEST(GameWorldGuns, AnotherPlayersThrowAnnouncesItselfOnce) {
    GameRig rig;
    game::Game& g = rig.g();
    // The snapshot at tick 10 matches renderTick below, so updateItems reads the item from it.
    rig.addSnap(rig.client->snaps, 10, {});
    rig.client->snaps.back().items.push_back(gunAt(9, 4, sim::ItemFlag::Flying, {0, 2, 0}));
    rig.client->renderTick = 10.0f;
    g.updateItems(0.016f);
    rig.client->snaps.back().items[0].pos.x = 0.5f;
    g.clock = 0.016f;
    g.updateItems(0.016f);
    // Two updates of the same flying gun give one Throw sound, not one per frame.
    EXPECT_EQ(rig.of(sfx::Id::Throw).size(), 1u);
    ASSERT_EQ(g.seenItems.count(9), 1u);
    // Two frames of 0.016 s at the flying rate of 26 give a spin of about 0.832, and the trail
    // holds one point per update.
    EXPECT_NEAR(g.seenItems[9].spin, 2 * 26.0f * 0.016f, 1e-5f);
    EXPECT_EQ(g.seenItems[9].trail.count, 2);
    // A bounce sounds; a gun that vanished loses its entry.
    rig.client->snaps.back().items[0].bounces = 1;
    rig.client->snaps.back().items[0].flags = 0;
    g.updateItems(0.016f);
    EXPECT_EQ(rig.of(sfx::Id::GunDrop).size(), 1u);
    rig.client->snaps.back().items.clear();
    g.updateItems(0.016f);
    EXPECT_TRUE(g.seenItems.empty());
}

TEST(GameWorldGuns, OwnThrowRecordsAgeOut) {
    GameRig rig;
    game::Game& g = rig.g();
    game::Game::Thrown t;
    // A resting own throw is dropped only after it has rested long enough: after the first 1 s
    // update its restTime still reads 0, and three more seconds remove it.
    t.item = gunAt(1, 0, sim::ItemFlag::Resting, {0, -50, 0});
    g.thrown.push_back(t);
    g.updateItems(1.0f);
    ASSERT_EQ(g.thrown.size(), 1u);
    EXPECT_EQ(g.thrown[0].restTime, 0.0f);
    g.updateItems(2.0f);
    g.updateItems(1.0f);
    EXPECT_TRUE(g.thrown.empty());  // rested more than 2.5 s
}

TEST(GameWorldGuns, PadTakenFarAwayClicksAndItsReturnPops) {
    GameRig rig;
    game::Game& g = rig.g();
    sim::GunPad pad{};
    pad.pos = {10, 0, 0};
    // Zeroing the count makes the added pad index 0, which padWaits[0] and padLooks[0] refer to.
    rig.client->map.gunPadCount = 0;
    sim::addGunPad(rig.client->map, pad);
    rig.client->padsReady = 1;
    rig.client->padsReadyPredicted = 1;
    // Ready and predicted counts agree at 1, so a pad that is full from the start makes no sound.
    g.updateItems(0.016f);
    EXPECT_TRUE(rig.sounds.empty());  // a full pad at the start plays nothing
    rig.client->padWaits[0] = 60;     // 4 s
    g.updateItems(0.016f);
    ASSERT_EQ(rig.of(sfx::Id::Click).size(), 1u);
    // The pad's look records the 4 s wait as its span.
    EXPECT_FLOAT_EQ(g.padLooks[0].span, 4.0f);
    rig.client->padWaits[0] = 0;
    // The wait reaching 0 pops with RoundIn and restarts the look's age at one frame.
    g.updateItems(0.016f);
    EXPECT_EQ(rig.of(sfx::Id::RoundIn).size(), 1u);
    EXPECT_FLOAT_EQ(g.padLooks[0].age, 0.016f);

    // A second rig puts the camera at the pad; the same wait then plays no Click, so only a pad
    // taken far away clicks.
    GameRig near;
    near.client->map.gunPadCount = 0;
    sim::addGunPad(near.client->map, pad);
    near.client->padsReady = 1;
    near.client->padsReadyPredicted = 1;
    near.g().camera.position = {10, 1.5f, 0};
    near.g().updateItems(0.016f);
    near.client->padWaits[0] = 60;
    near.g().updateItems(0.016f);
    EXPECT_TRUE(near.of(sfx::Id::Click).empty());
}

}  // namespace
