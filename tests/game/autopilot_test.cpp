/*
 * Pins down game::Autopilot pass by pass. Scene fakes a client: an empty map, the own player, and
 * a PilotView whose remote callback answers only for placed players. run calls update once and
 * returns the buttons, yaw and pitch it wrote, while the tests also read the pilot's public
 * counters. Movement follows the pass count and a xorshift generator. Targeting picks the nearest
 * living, answering, visible opponent within 60, and with nobody picked the view turns and levels.
 */
#include "game/autopilot.h"

#include "sim/detmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using game::Autopilot;

// A client as the autopilot sees it: an empty map, the own player at the origin standing,
// and whichever other players a case places.
struct Scene {
    std::unique_ptr<sim::Map> map = std::make_unique<sim::Map>();
    sim::PlayerState own{};
    int32_t myId = 0;
    // Slots the remote callback reports. place sets the flag, and a test clears it to model a
    // player the client does not show.
    bool answers[net::kSlots] = {};
    sim::RemoteState players[net::kSlots] = {};

    Scene() { own.crouch = 1.6f; }

    // Aim point (0.3 below the top of the head) at eye height: feet at y 1.6, crouch 0.3.
    void place(int id, float x, float z, bool alive = true) {
        // Resetting the whole state first means a re-placed slot keeps no old flags or position.
        sim::RemoteState& r = players[id];
        r = {};
        r.slot = static_cast<uint8_t>(id);
        r.flags = alive ? sim::PlayerFlag::Alive : 0;
        r.pos = {x, 1.6f, z};
        r.crouch = 0.3f;
        answers[id] = true;
    }
    void wall(float zNear) {
        sim::addSolid(*map, sim::Solid{{-5.0f, -5.0f, zNear}, {5.0f, 5.0f, zNear + 1.0f}, 0, sim::Paint::Stone});
    }
    // The view points into this Scene through own, map and context, so the Scene must outlive any
    // update that uses it.
    game::PilotView view() const {
        game::PilotView v;
        v.myId = myId;
        v.own = &own;
        v.map = map.get();
        v.context = this;
        // A captureless lambda converts to a plain function pointer, and the context argument
        // carries the Scene back. Out-of-range ids and unanswered slots report false.
        v.remote = [](const void* c, int id, sim::RemoteState* out) {
            const auto* s = static_cast<const Scene*>(c);
            if (id < 0 || id >= net::kSlots || !s->answers[id]) return false;
            *out = s->players[id];
            return true;
        };
        return v;
    }
};

struct Pass {
    uint16_t buttons = 0;
    float yaw = 0.0f;
    float pitch = 0.0f;
};

Pass run(Autopilot& pilot, const Scene& scene, float dt = 1.0f / 60.0f) {
    Pass p;
    p.buttons = 0xFFFF;  // update must start from 0
    pilot.update(scene.view(), dt, p.buttons, p.yaw, p.pitch);
    return p;
}

// The whole button word of the first pass is compared, so any extra or missing bit fails the test,
// not just the strafe bit.
TEST(Autopilot, FirstPassStrafesLeftFor117PassesAndJumps) {
    Scene scene;
    Autopilot pilot;
    const Pass first = run(pilot, scene);
    EXPECT_EQ(first.buttons, 0x015);
    EXPECT_EQ(pilot.strafeDir, -1);
    EXPECT_EQ(pilot.strafeTicks, 117);
    EXPECT_EQ(pilot.ticks, 1);
    EXPECT_EQ(pilot.target, -1);

    // The choice holds through pass 117; pass 118 draws a new one (two generator steps).
    const uint32_t rngAfterChoice = pilot.rng;
    // While the strafe count runs down, no draws happen and the generator stays exactly where the
    // first choice left it.
    for (int pass = 2; pass <= 117; ++pass) {
        const Pass p = run(pilot, scene);
        ASSERT_EQ(pilot.rng, rngAfterChoice) << "pass " << pass;
        ASSERT_TRUE(p.buttons & sim::Button::Left) << "pass " << pass;
    }
    // Pass 118 picks a new strafe with exactly two generator steps, and the new length lands in 30
    // .. 119.
    run(pilot, scene);
    uint32_t expected = rngAfterChoice;
    sim::xorshift(expected);
    sim::xorshift(expected);
    EXPECT_EQ(pilot.rng, expected);
    EXPECT_GE(pilot.strafeTicks, 30);
    EXPECT_LE(pilot.strafeTicks, 119);
}

TEST(Autopilot, JumpAndSlideFollowThePassCount) {
    struct Case {
        int pass;
        bool jump;
        bool slide;
    };
    // The tested jump windows are passes 1-9, 70-79 and 140-149. The tested slide windows are
    // 221-229 and 451-459. Forward is held on every sampled pass.
    const std::vector<Case> cases = {
        {1, true, false},    {9, true, false},    {10, false, false},  {69, false, false},
        {70, true, false},   {79, true, false},   {80, false, false},  {140, true, false},
        {149, true, false},  {150, false, false}, {220, false, false}, {221, false, true},
        {229, false, true},  {230, false, false}, {450, false, false}, {451, false, true},
        {459, false, true},  {460, false, false},
    };
    Scene scene;
    Autopilot pilot;
    // The vector is indexed by pass number, so it has 461 entries for passes 1 .. 460 and leaves
    // index 0 unused.
    std::vector<uint16_t> buttons(461);
    for (int pass = 1; pass <= 460; ++pass) buttons[pass] = run(pilot, scene).buttons;
    for (const Case& c : cases) {
        EXPECT_EQ((buttons[c.pass] & sim::Button::Jump) != 0, c.jump) << "pass " << c.pass;
        EXPECT_EQ((buttons[c.pass] & sim::Button::Slide) != 0, c.slide) << "pass " << c.pass;
        EXPECT_TRUE(buttons[c.pass] & sim::Button::Forward) << "pass " << c.pass;
    }
}

TEST(Autopilot, WithoutMovingOnlyAimsAndFires) {
    Scene scene;
    scene.place(1, 0.0f, 10.0f);
    Autopilot pilot;
    // With move off, update neither counts passes nor draws, so ticks stays 0 and rng keeps its
    // starting value.
    pilot.move = false;
    for (int i = 0; i < 20; ++i) EXPECT_EQ(run(pilot, scene).buttons, sim::Button::Fire);
    EXPECT_EQ(pilot.ticks, 0);
    EXPECT_EQ(pilot.rng, 0xC0FFEEu);
}

// Which opponent a single pass picks, over the rules of range, sight, ties and eligibility.
TEST(Autopilot, TargetChoice) {
    struct Opponent {
        int id;
        float x, z;
        bool alive;
    };
    struct Case {
        const char* name;
        int myId;
        std::vector<Opponent> opponents;
        float wallZ;  // 0: no wall; else a wall across +z whose near face is here
        int expected;
    };
    // Worked edges: at exactly 60 the opponent is taken, but at 60.01 it is not. A wall whose near
    // face sits 0.5 short of the aim point still allows the shot, while 0.6 short blocks it. At
    // equal distance the lower id wins.
    const std::vector<Case> cases = {
        {"exactly 60 away", 0, {{1, 0.0f, 60.0f, true}}, 0.0f, 1},
        {"60.01 away", 0, {{1, 0.0f, 60.01f, true}}, 0.0f, -1},
        {"ray stops 0.5 short", 0, {{1, 0.0f, 20.0f, true}}, 19.5f, 1},
        {"ray stops 0.6 short", 0, {{1, 0.0f, 20.0f, true}}, 19.4f, -1},
        {"equal distance, lower id", 0, {{7, 10.0f, 0.0f, true}, {3, -10.0f, 0.0f, true}}, 0.0f, 3},
        {"strictly nearer wins", 0, {{2, 10.0f, 0.0f, true}, {9, 0.0f, -9.5f, true}}, 0.0f, 9},
        {"dead player", 0, {{1, 0.0f, 5.0f, false}}, 0.0f, -1},
        {"dead nearer, living farther", 0, {{1, 0.0f, 5.0f, false}, {2, 0.0f, 8.0f, true}}, 0.0f, 2},
        {"own id", 4, {{4, 0.0f, 5.0f, true}}, 0.0f, -1},
        {"own id skipped for the next", 4, {{4, 0.0f, 5.0f, true}, {5, 0.0f, 6.0f, true}}, 0.0f, 5},
        {"aim point at the eye", 0, {{1, 0.0f, 0.0f, true}}, 0.0f, 1},
        {"blocked nearer, seen farther", 0, {{1, 0.0f, 20.0f, true}, {2, 0.0f, -30.0f, true}}, 10.0f, 2},
    };
    for (const Case& c : cases) {
        Scene scene;
        scene.myId = c.myId;
        for (const Opponent& o : c.opponents) scene.place(o.id, o.x, o.z, o.alive);
        // A wall at z 0 cannot be asked for, since 0 means no wall.
        if (c.wallZ != 0.0f) scene.wall(c.wallZ);
        Autopilot pilot;
        const Pass p = run(pilot, scene);
        EXPECT_EQ(pilot.target, c.expected) << c.name;
        // Fire is held exactly when a target was picked, and the angles must stay finite even for
        // an aim point on the eye.
        EXPECT_EQ((p.buttons & sim::Button::Fire) != 0, c.expected >= 0) << c.name;
        EXPECT_TRUE(std::isfinite(p.yaw) && std::isfinite(p.pitch)) << c.name;
    }
}

TEST(Autopilot, PlayersTheClientDoesNotShowAreNeverTargets) {
    Scene scene;
    scene.place(2, 0.0f, 5.0f);
    scene.answers[2] = false;
    Autopilot pilot;
    run(pilot, scene);
    EXPECT_EQ(pilot.target, -1);
}

TEST(Autopilot, AimsAlongTheDirectionToTheAimPoint) {
    struct Case {
        float x, y, z;  // aim point relative to the eye
        float yaw, pitch;
    };
    const float halfPi = 1.5707964f, pi = 3.1415927f;
    // Expected yaw is the heading atan2(x, z), and pitch is the elevation over the horizontal
    // distance. For example, (5, 0, 5) gives yaw pi/4, and straight up gives pitch pi/2.
    const std::vector<Case> cases = {
        {0.0f, 0.0f, 10.0f, 0.0f, 0.0f},    {10.0f, 0.0f, 0.0f, halfPi, 0.0f},
        {-10.0f, 0.0f, 0.0f, -halfPi, 0.0f}, {0.0f, 0.0f, -10.0f, pi, 0.0f},
        {5.0f, 0.0f, 5.0f, pi / 4, 0.0f},     {0.0f, 10.0f, 10.0f, 0.0f, pi / 4},
        {0.0f, -10.0f, 10.0f, 0.0f, -pi / 4}, {0.0f, 5.0f, 0.0f, 0.0f, halfPi},
    };
    for (const Case& c : cases) {
        Scene scene;
        scene.place(1, c.x, c.z);
        // Raising the feet raises the aim point by the same amount, which gives the case its y
        // offset from the eye.
        scene.players[1].pos.y += c.y;
        Autopilot pilot;
        const Pass p = run(pilot, scene);
        ASSERT_EQ(pilot.target, 1);
        EXPECT_NEAR(p.yaw, c.yaw, 1e-4f) << c.x << " " << c.y << " " << c.z;
        EXPECT_NEAR(p.pitch, c.pitch, 1e-4f) << c.x << " " << c.y << " " << c.z;
        // The returned angles must also be stored on the pilot, because the next pass turns on
        // from them.
        EXPECT_EQ(p.yaw, pilot.yaw);
        EXPECT_EQ(p.pitch, pilot.pitch);
    }
}

TEST(Autopilot, HoldsFireOnlyWhenFiring) {
    Scene scene;
    scene.place(1, 0.0f, 10.0f);
    Autopilot pilot;
    pilot.fire = false;
    const Pass p = run(pilot, scene);
    EXPECT_EQ(pilot.target, 1);
    EXPECT_EQ(p.buttons & sim::Button::Fire, 0);
}

TEST(Autopilot, WithNobodyInSightTurnsAndLevels) {
    Scene scene;
    Autopilot pilot;
    pilot.pitch = 0.5f;
    // At dt 1.0 the yaw grows 1.2 per pass. 3.6 passes pi, so it wraps to 3.6 - 2pi. The pitch
    // shrinks by the factor 0.9 each pass.
    const float expectedYaw[] = {1.2f, 2.4f, 3.6f - 6.2831855f, 4.8f - 6.2831855f};
    float pitch = 0.5f;
    for (float want : expectedYaw) {
        const Pass p = run(pilot, scene, 1.0f);
        pitch *= 0.9f;
        EXPECT_NEAR(p.yaw, want, 1e-5f);
        EXPECT_GE(p.yaw, -3.1415927f);
        EXPECT_LE(p.yaw, 3.1415927f);
        EXPECT_FLOAT_EQ(p.pitch, pitch);
        EXPECT_EQ(p.buttons & sim::Button::Fire, 0);
    }
}

TEST(Autopilot, TurnGoesOnFromTheLastAimAfterTheTargetIsLost) {
    Scene scene;
    scene.place(1, 10.0f, 0.0f);
    scene.players[1].pos.y += 10.0f;
    Autopilot pilot;
    run(pilot, scene);
    ASSERT_EQ(pilot.target, 1);
    const float aimYaw = pilot.yaw, aimPitch = pilot.pitch;
    scene.answers[1] = false;
    // Half a second of turning adds 0.6 to the last aim yaw. The pitch still shrinks by 0.9, so
    // the levelling does not scale with dt.
    const Pass p = run(pilot, scene, 0.5f);
    EXPECT_EQ(pilot.target, -1);
    EXPECT_NEAR(p.yaw, aimYaw + 0.6f, 1e-5f);
    EXPECT_FLOAT_EQ(p.pitch, aimPitch * 0.9f);
}

TEST(Autopilot, ExtremeYawsWrapLikeTheSimulation) {
    struct Case {
        float start, want;
    };
    // At dt 0 there is no turn, so the output is only the wrapped start yaw and must equal the
    // simulation's wrapAngle bit for bit.
    const std::vector<Case> cases = {{-2e6f, 0.375f}, {2e6f, sim::wrapAngle(1e6f)}};
    for (const Case& c : cases) {
        Scene scene;
        Autopilot pilot;
        pilot.yaw = c.start;
        const Pass p = run(pilot, scene, 0.0f);
        EXPECT_EQ(p.yaw, c.want) << c.start;
    }
}

}  // namespace
