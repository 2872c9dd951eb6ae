/*
 * Checks spawning, looking, ground friction and acceleration, slides, jumps, collisions with
 * boxes, ramps and heightmap terrain, the speed cap with its substeps, jump pads and the kill
 * height. Each test drives sim::stepPlayer tick by tick and asserts on PlayerState fields and on
 * the StepEvent bits each tick returns. Maps come from flatMap, from slopeMap, or from a
 * function-local static sim::Map that the test clears or reassigns before adding solids. A map
 * therefore keeps its contents between calls only until the next reset. Many checks compare floats
 * exactly, so they fix the exact arithmetic a step performs.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "player_util.h"
#include "sim/detmath.h"
#include "sim/player.h"
#include "../common/param_names.h"

namespace {

using namespace simtest;
namespace Button = sim::Button;
namespace PlayerFlag = sim::PlayerFlag;
using sim::PlayerState;
namespace StepEvent = sim::StepEvent;
using sim::V3;

// memset first fills every byte with 0xAB, so any field spawnPlayer leaves untouched fails its
// zero check. Position and yaw come from the Spawn; the rest are fixed values such as crouch 1.6,
// six pistol rounds and 100 health.
TEST(Spawn, ResetsEveryFieldAndStandsAliveWithALoadedPistol) {
    PlayerState s;
    std::memset(&s, 0xAB, sizeof s);
    sim::spawnPlayer(s, sim::Spawn{{1.0f, 2.0f, 3.0f}, 0.5f});
    EXPECT_EQ(s.pos.x, 1.0f);
    EXPECT_EQ(s.pos.y, 2.0f);
    EXPECT_EQ(s.pos.z, 3.0f);
    EXPECT_EQ(s.yaw, 0.5f);
    EXPECT_EQ(s.crouch, 1.6f);
    EXPECT_EQ(s.flags, PlayerFlag::Alive | PlayerFlag::OnGround);
    EXPECT_EQ(s.ammo, 6);
    EXPECT_EQ(s.health, 100);
    EXPECT_EQ(s.gun, sim::Weapon::Pistol);
    EXPECT_EQ(s.pitch, 0.0f);
    EXPECT_EQ(s.vel.x, 0.0f);
    EXPECT_EQ(s.jumpGrace, 0.0f);
    EXPECT_EQ(s.shotsFired, 0);
    EXPECT_EQ(s.heat, 0);
    EXPECT_EQ(s.trigger, 0);
    EXPECT_EQ(s.fireCooldown, 0);
    EXPECT_EQ(s.reloadTicks, 0);
}

// The flags lack Alive, so even with buttons 0x7FF the step reports nothing and only copies in yaw
// and pitch. memcmp over kPlayerStateBytes then shows that velocity, reload ticks, slide cooldown
// and every other byte stayed as they were.
TEST(Step, DeadPlayerOnlyLooks) {
    const sim::Map& m = flatMap();
    PlayerState s = standingAt({0, 0, 0});
    s.flags = PlayerFlag::JumpHeld | PlayerFlag::OnGround;
    s.vel = V3{1.0f, 2.0f, 3.0f};
    s.reloadTicks = 7;
    s.slideCooldown = 0.5f;
    PlayerState before = s;
    EXPECT_EQ(sim::stepPlayer(s, input(0x7FF, 1.0f, 0.25f), m), 0u);
    EXPECT_EQ(s.yaw, 1.0f);
    EXPECT_EQ(s.pitch, 0.25f);
    before.yaw = s.yaw;
    before.pitch = s.pitch;
    EXPECT_EQ(std::memcmp(&before, &s, sim::kPlayerStateBytes), 0);
}

// Yaw and pitch fed in for one tick, and the values the state must hold after it.
struct LookCase {
    float yaw, pitch, wantYaw, wantPitch;
};

class Look : public ::testing::TestWithParam<LookCase> {};

TEST_P(Look, WrapsYawAndClampsPitch) {
    const LookCase c = GetParam();
    PlayerState s = standingAt({0, 0, 0});
    sim::stepPlayer(s, input(0, c.yaw, c.pitch), flatMap());
    EXPECT_EQ(s.yaw, c.wantYaw);
    EXPECT_EQ(s.pitch, c.wantPitch);
}

// Pitch is clamped to ±1.5: 2.0 and -9.0 both clamp and 1.5 stays. Yaw 3.0 is kept, yaw 7.0 is
// reduced once by 6.2831855, and yaw -2e6 must land exactly on 0.375.
INSTANTIATE_TEST_SUITE_P(Player, Look,
                         ::testing::Values(LookCase{0.5f, 0.25f, 0.5f, 0.25f},
                                           LookCase{7.0f, 2.0f, 7.0f - 6.2831855f, 1.5f},
                                           LookCase{-2e6f, -9.0f, 0.375f, -1.5f},
                                           LookCase{3.0f, 1.5f, 3.0f, 1.5f}),
                         [](const ::testing::TestParamInfo<LookCase>& info) {
                             const LookCase& c = info.param;
                             const size_t i = info.index;
                             (void)c;
                             (void)i;
                             return "case" + std::to_string(i);
                         });

// --- Ground movement ---

struct FrictionCase {
    float speed;
    bool sliding;
    float want;  // horizontal speed after one tick with no keys
};

class Friction : public ::testing::TestWithParam<FrictionCase> {};

// Only vel.z is set and no movement keys are held, so the change in speed is friction alone and
// vel.x must stay 0. The sliding case keeps its slide alive with a held Slide, SlideHeld and a
// live slideTime.
TEST_P(Friction, DropsByMaxSpeedOrThreeTimesTheFactor) {
    const FrictionCase c = GetParam();
    PlayerState s = standingAt({0, 0, 0});
    s.vel = V3{0.0f, 0.0f, c.speed};
    uint16_t buttons = 0;
    if (c.sliding) {
        s.flags |= PlayerFlag::Sliding | PlayerFlag::SlideHeld;
        s.slideTime = 0.5f;
        buttons = Button::Slide;
    }
    sim::stepPlayer(s, input(buttons), flatMap());
    EXPECT_NEAR(s.vel.z, c.want, 1e-5f);
    EXPECT_EQ(s.vel.x, 0.0f);
}

// The drop per tick is max(speed, 3) × factor × kDt, with factor 7 on foot and 0.8 sliding. So 10
// loses 70·kDt, 2 loses 3·7 = 21·kDt, and a 10 slide loses 8·kDt. The 0.2 case must stop at
// exactly 0 rather than go negative.
INSTANTIATE_TEST_SUITE_P(Player, Friction,
                         ::testing::Values(FrictionCase{10.0f, false, 10.0f - 70.0f * kDt},
                                           FrictionCase{2.0f, false, 2.0f - 21.0f * kDt},
                                           FrictionCase{0.2f, false, 0.0f},
                                           FrictionCase{10.0f, true, 10.0f - 8.0f * kDt}),
                         [](const ::testing::TestParamInfo<FrictionCase>& info) {
                             const FrictionCase& c = info.param;
                             const size_t i = info.index;
                             (void)c;
                             (void)i;
                             return "speed" + testnames::num(c.speed) + testnames::yesNo(c.sliding, "_sliding", "");
                         });

// The first Forward tick reaches 14 × 10.5 × kDt. The diagonal wish gains more than 1.4 times that
// in the same tick, yet after 120 more ticks both settle at 10.5 within 0.01.
TEST(Step, DiagonalReachesTheSameTopSpeedButAcceleratesFaster) {
    const sim::Map& m = flatMap();
    PlayerState straight = standingAt({0, 0, 0});
    PlayerState diagonal = straight;
    sim::stepPlayer(straight, input(Button::Forward), m);
    sim::stepPlayer(diagonal, input(Button::Forward | Button::Right), m);
    EXPECT_NEAR(horizontalSpeed(straight), 14.0f * 10.5f * kDt, 1e-5f);
    EXPECT_GT(horizontalSpeed(diagonal), horizontalSpeed(straight) * 1.4f);
    for (int i = 0; i < 120; ++i) {
        sim::stepPlayer(straight, input(Button::Forward), m);
        sim::stepPlayer(diagonal, input(Button::Forward | Button::Right), m);
    }
    EXPECT_NEAR(horizontalSpeed(straight), 10.5f, 0.01f);
    EXPECT_NEAR(horizontalSpeed(diagonal), 10.5f, 0.01f);
    // Yaw 0 looks along +z and Right moves toward -x.
    EXPECT_GT(straight.pos.z, 10.0f);
    EXPECT_LT(diagonal.pos.x, -5.0f);
}

// --- Slides ---

struct SlideStartCase {
    float speed;
    bool starts;
    float target;  // horizontal speed set before this tick's friction
};

class SlideStart : public ::testing::TestWithParam<SlideStartCase> {};

// k is the friction factor this tick uses: 0.8 once sliding, 7 on foot. Every target is at least
// 3, so the drop is target × k × kDt.
TEST_P(SlideStart, BoostsToTwentyTwoByAtMostSix) {
    const SlideStartCase c = GetParam();
    PlayerState s = standingAt({0, 0, 0});
    s.vel = V3{0.0f, 0.0f, c.speed};
    const uint32_t ev = sim::stepPlayer(s, input(Button::Slide), flatMap());
    EXPECT_EQ((ev & StepEvent::SlideStarted) != 0, c.starts);
    EXPECT_EQ((s.flags & PlayerFlag::Sliding) != 0, c.starts);
    const float k = c.starts ? 0.8f : 7.0f;
    const float v = c.target;
    EXPECT_NEAR(s.vel.z, v - (v * k) * kDt, 1e-5f);
    if (c.starts) {
        // slideTime is compared as raw bits, so its start value must match to the last bit. 0.9 is
        // the cooldown armed when the slide starts.
        EXPECT_EQ(std::bit_cast<uint32_t>(s.slideTime), 0x3F555556u);  // not decremented this tick
        EXPECT_EQ(s.slideCooldown, 0.9f);
    }
}

// A fresh press at speed 6 or more starts the slide and adds up to 6 without passing 22: 10→16,
// 18→22 and 6→12. At 25 the speed is already past 22 and stays 25. At 5.9 no slide starts and the
// speed is unchanged.
INSTANTIATE_TEST_SUITE_P(Player, SlideStart,
                         ::testing::Values(SlideStartCase{10.0f, true, 16.0f}, SlideStartCase{18.0f, true, 22.0f},
                                           SlideStartCase{25.0f, true, 25.0f}, SlideStartCase{6.0f, true, 12.0f},
                                           SlideStartCase{5.9f, false, 5.9f}),
                         [](const ::testing::TestParamInfo<SlideStartCase>& info) {
                             const SlideStartCase& c = info.param;
                             const size_t i = info.index;
                             (void)c;
                             (void)i;
                             return "speed" + testnames::num(c.speed);
                         });

TEST(Slide, RunsFiftyTimerTicksThenEndsAndCoolsDown) {
    const sim::Map& m = flatMap();
    PlayerState s = standingAt({0, 0, 0});
    s.vel = V3{0.0f, 0.0f, 10.0f};
    ASSERT_TRUE(sim::stepPlayer(s, input(Button::Slide | Button::Forward), m) & StepEvent::SlideStarted);
    int ticks = 0;
    // Slide and Forward stay held, so only the timer can end the slide. The cap of 100 keeps the
    // loop finite.
    while ((s.flags & PlayerFlag::Sliding) && ticks < 100) {
        sim::stepPlayer(s, input(Button::Slide | Button::Forward), m);
        ++ticks;
    }
    // The timer survives 50 decrements (float rounding) and the slide ends on the 51st.
    EXPECT_EQ(ticks, 51);
    EXPECT_EQ(s.slideTime, 0.0f);
    // A fresh press cannot restart it until the 0.9 s cooldown has run out.
    int wait = 0;
    uint32_t ev = 0;
    while (!(ev & StepEvent::SlideStarted) && wait < 100) {
        // Wait 0 releases Slide and wait 1 presses it again, so presses are fresh only on odd
        // waits. The press at wait 1 is refused by the cooldown; the one at wait 3 starts a new
        // slide and rearms the 0.9 cooldown.
        const uint16_t b = (wait % 2) ? (Button::Slide | Button::Forward) : Button::Forward;
        ev = sim::stepPlayer(s, input(b), m);
        ++wait;
    }
    EXPECT_EQ(s.slideCooldown, 0.9f);
    EXPECT_EQ(wait, 4);  // 55 cooldown ticks from the start, 51 of them sliding
}

TEST(Slide, EndsOnReleaseAndBelowSpeedThree) {
    const sim::Map& m = flatMap();
    PlayerState s = standingAt({0, 0, 0});
    s.vel = V3{0.0f, 0.0f, 10.0f};
    // A slide started by Slide alone ends on the very next tick that Slide is released.
    sim::stepPlayer(s, input(Button::Slide), m);
    sim::stepPlayer(s, input(0), m);
    EXPECT_FALSE(s.flags & PlayerFlag::Sliding);

    // A slide already running at 2.9, below 3, ends even with Slide held, and its timer is zeroed.
    PlayerState slow = standingAt({0, 0, 0});
    slow.flags |= PlayerFlag::Sliding | PlayerFlag::SlideHeld;
    slow.slideTime = 0.5f;
    slow.vel = V3{0.0f, 0.0f, 2.9f};
    sim::stepPlayer(slow, input(Button::Slide), m);
    EXPECT_FALSE(slow.flags & PlayerFlag::Sliding);
    EXPECT_EQ(slow.slideTime, 0.0f);
}

// While sliding, each tick moves crouch 30% of the way toward 0.95. The first tick gives 1.6 +
// (0.95 - 1.6) × 0.3 = 1.405. With no buttons it eases back to exactly 1.6 within 40 ticks.
TEST(Slide, CrouchEasesDownWhileSlidingAndBackUp) {
    const sim::Map& m = flatMap();
    PlayerState s = standingAt({0, 0, 0});
    s.vel = V3{0.0f, 0.0f, 10.0f};
    sim::stepPlayer(s, input(Button::Slide | Button::Forward), m);
    EXPECT_EQ(s.crouch, (0.95f - 1.6f) * 0.3f + 1.6f);
    for (int i = 0; i < 40; ++i) sim::stepPlayer(s, input(Button::Slide | Button::Forward), m);
    EXPECT_EQ(s.crouch, 0.95f);  // snapped once within 0.002
    for (int i = 0; i < 40; ++i) sim::stepPlayer(s, input(0), m);
    EXPECT_EQ(s.crouch, 1.6f);
}

struct QueueCase {
    bool holdUntilLanding;
    float speed;
    bool slides;
};

class SlideQueue : public ::testing::TestWithParam<QueueCase> {};

// The player starts 0.5 above the floor with OnGround cleared, so the Slide press is stored as
// SlideQueued rather than starting a slide. Across 30 ticks the player lands; a slide starts only
// if Slide is still held at landing and the speed is at least 6.
TEST_P(SlideQueue, PressedInTheAirStartsOnLanding) {
    const QueueCase c = GetParam();
    const sim::Map& m = flatMap();
    PlayerState s = standingAt({0, 0.5f, 0});
    s.flags &= static_cast<uint8_t>(~PlayerFlag::OnGround);
    s.vel = V3{0.0f, 0.0f, c.speed};
    sim::stepPlayer(s, input(Button::Slide), m);
    EXPECT_TRUE(s.flags & PlayerFlag::SlideQueued);
    uint32_t all = 0;
    for (int i = 0; i < 30; ++i) {
        all |= sim::stepPlayer(s, input(c.holdUntilLanding ? Button::Slide : 0), m);
    }
    EXPECT_TRUE(all & StepEvent::Landed);
    EXPECT_EQ((all & StepEvent::SlideStarted) != 0, c.slides);
}

INSTANTIATE_TEST_SUITE_P(Player, SlideQueue,
                         ::testing::Values(QueueCase{true, 12.0f, true}, QueueCase{false, 12.0f, false},
                                           QueueCase{true, 4.0f, false}),
                         [](const ::testing::TestParamInfo<QueueCase>& info) {
                             const QueueCase& c = info.param;
                             const size_t i = info.index;
                             (void)c;
                             (void)i;
                             return testnames::yesNo(c.holdUntilLanding, "held", "released") + "_speed" + testnames::num(c.speed);
                         });

// On the ground a fresh press at speed 5 is dropped rather than queued. Raising the speed to 12
// with Slide still held starts nothing, because the press is no longer fresh.
TEST(Slide, FreshPressBelowSpeedSixIsForgotten) {
    const sim::Map& m = flatMap();
    PlayerState s = standingAt({0, 0, 0});
    s.vel = V3{0.0f, 0.0f, 5.0f};
    sim::stepPlayer(s, input(Button::Slide), m);
    EXPECT_FALSE(s.flags & PlayerFlag::SlideQueued);
    s.vel = V3{0.0f, 0.0f, 12.0f};
    EXPECT_FALSE(sim::stepPlayer(s, input(Button::Slide), m) & StepEvent::SlideStarted);
}

// --- Jumps ---

// Walks off a ledge, then presses Jump on the n-th airborne tick after the walk-off tick.
struct GraceCase {
    int airborneTick;
    uint32_t want;
};

class Grace : public ::testing::TestWithParam<GraceCase> {};

TEST_P(Grace, WithinTheGraceTimeJumpIsAGroundJump) {
    const GraceCase c = GetParam();
    // The map is one slab with its top at y 0 spanning z -5..5, and killY -100. Starting at z 5.39
    // with vel.z 2, the first tick carries the player off the edge and sets jumpGrace to 0.1.
    static sim::Map m;
    sim::clearMap(m);
    sim::addSolid(m, sim::Solid{{-5.0f, -1.0f, -5.0f}, {5.0f, 0.0f, 5.0f}, sim::Ramp::Flat, sim::Paint::FloorSlabs});
    m.killY = -100.0f;
    PlayerState s = standingAt({0.0f, 0.0f, 5.39f});
    s.vel = V3{0.0f, 0.0f, 2.0f};
    sim::stepPlayer(s, input(0), m);  // walks off the edge
    ASSERT_FALSE(s.flags & PlayerFlag::OnGround);
    EXPECT_EQ(s.jumpGrace, 0.1f);
    for (int i = 1; i < c.airborneTick; ++i) sim::stepPlayer(s, input(0), m);
    // Jump on airborne ticks 1 to 6 still counts as a ground jump; from tick 7 on it is an air
    // jump.
    const uint32_t ev = sim::stepPlayer(s, input(Button::Jump), m);
    EXPECT_EQ(ev & (StepEvent::Jumped | StepEvent::AirJumped), c.want);
    if (c.want == StepEvent::Jumped) {
        // A ground jump gives 8.6 and an air jump 8.0, each less one tick of gravity, 0.41666669,
        // applied in the same step.
        EXPECT_EQ(s.vel.y, 8.6f - 0.41666669f);
        EXPECT_FALSE(s.flags & PlayerFlag::AirJumpUsed);
        // The air jump is still there after a ground jump.
        sim::stepPlayer(s, input(0), m);
        EXPECT_EQ(sim::stepPlayer(s, input(Button::Jump), m) & StepEvent::AirJumped, StepEvent::AirJumped);
    } else {
        EXPECT_EQ(s.vel.y, 8.0f - 0.41666669f);
        EXPECT_TRUE(s.flags & PlayerFlag::AirJumpUsed);
    }
}

INSTANTIATE_TEST_SUITE_P(Player, Grace,
                         ::testing::Values(GraceCase{1, StepEvent::Jumped}, GraceCase{5, StepEvent::Jumped},
                                           GraceCase{6, StepEvent::Jumped}, GraceCase{7, StepEvent::AirJumped},
                                           GraceCase{20, StepEvent::AirJumped}),
                         [](const ::testing::TestParamInfo<GraceCase>& info) {
                             const GraceCase& c = info.param;
                             const size_t i = info.index;
                             (void)c;
                             (void)i;
                             return "airborne" + std::to_string(c.airborneTick);
                         });

// After the ground jump, Jump stays held for 8 ticks and gives no air jump. A release tick reports
// nothing, and the fresh press after it air jumps. A second release and press in the same flight
// gets nothing.
TEST(Jump, AirJumpNeedsAFreshPressAndComesOncePerFlight) {
    const sim::Map& m = flatMap();
    PlayerState s = standingAt({0, 0, 0});
    EXPECT_TRUE(sim::stepPlayer(s, input(Button::Jump), m) & StepEvent::Jumped);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(sim::stepPlayer(s, input(Button::Jump), m) & StepEvent::AirJumped, 0u);
    EXPECT_TRUE(sim::stepPlayer(s, input(0), m) == 0u);
    EXPECT_TRUE(sim::stepPlayer(s, input(Button::Jump), m) & StepEvent::AirJumped);
    sim::stepPlayer(s, input(0), m);
    EXPECT_EQ(sim::stepPlayer(s, input(Button::Jump), m) & StepEvent::AirJumped, 0u);
}

// Airborne at y 3 and moving (2, -1, 0), Jump with Forward at yaw 0 turns the horizontal velocity
// fully onto +z. x drops to 0 and z becomes 9.45, up from a horizontal speed of 2.
TEST(Jump, AirJumpTurnsTheFlightTowardTheWishAtLeast945) {
    const sim::Map& m = flatMap();
    PlayerState s = standingAt({0, 3.0f, 0});
    s.flags = PlayerFlag::Alive;
    s.vel = V3{2.0f, -1.0f, 0.0f};
    EXPECT_TRUE(sim::stepPlayer(s, input(Button::Jump | Button::Forward), m) & StepEvent::AirJumped);
    EXPECT_NEAR(s.vel.x, 0.0f, 1e-5f);
    EXPECT_NEAR(s.vel.z, 9.45f, 1e-4f);
}

TEST(Jump, HeldJumpJumpsAgainAtEveryLanding) {
    const sim::Map& m = flatMap();
    PlayerState s = standingAt({0, 0, 0});
    int jumps = 0;
    int landings = 0;
    for (int i = 0; i < 200; ++i) {
        // Holding Jump re-jumps after each landing. Landings may trail jumps by one, because the
        // last flight can still be airborne when the loop ends.
        const uint32_t ev = sim::stepPlayer(s, input(Button::Jump), m);
        jumps += (ev & StepEvent::Jumped) ? 1 : 0;
        landings += (ev & StepEvent::Landed) ? 1 : 0;
    }
    EXPECT_GE(jumps, 4);
    EXPECT_GE(landings, jumps - 1);
}

// A grounded player rising at 0.6 gets no ground jump; the test name puts the limit at 0.5.
TEST(Jump, NoJumpWhileRisingFasterThanHalfAUnit) {
    PlayerState s = standingAt({0, 0, 0});
    s.vel.y = 0.6f;
    EXPECT_EQ(sim::stepPlayer(s, input(Button::Jump), flatMap()) & StepEvent::Jumped, 0u);
}

// --- Steps, walls and ceilings ---

struct LedgeCase {
    float height;
    bool climbs;
};

class Ledge : public ::testing::TestWithParam<LedgeCase> {};

// The box spans z 1 to 3 ahead. vel.x 1 rides along with vel.z 10.5 so the test can see that
// hitting the box zeroes only vel.z. Climbable heights end with the feet on the box top past z 1
// and vel.z never zeroed. Taller boxes leave the player on the floor at z 1 - 0.4 - 0.001.
TEST_P(Ledge, StepsUpAtMostHalfAUnit) {
    const LedgeCase c = GetParam();
    static sim::Map m;
    m = flatMap();
    sim::addSolid(m, sim::Solid{{-5.0f, 0.0f, 1.0f}, {5.0f, c.height, 3.0f}, sim::Ramp::Flat, sim::Paint::Stone});
    PlayerState s = standingAt({0, 0, 0});
    s.vel = V3{1.0f, 0.0f, 10.5f};
    bool blockedTick = false;
    for (int i = 0; i < 12; ++i) {
        sim::stepPlayer(s, input(Button::Forward), m);
        if (s.vel.z == 0.0f && !blockedTick) {
            blockedTick = true;
            EXPECT_NE(s.vel.x, 0.0f);  // only the blocked axis stops
        }
    }
    if (c.climbs) {
        EXPECT_EQ(s.pos.y, c.height);
        EXPECT_GT(s.pos.z, 1.0f);
        EXPECT_FALSE(blockedTick);
    } else {
        EXPECT_EQ(s.pos.y, 0.0f);
        EXPECT_EQ(s.pos.z, (1.0f - 0.4f) - 0.001f);
        EXPECT_TRUE(blockedTick);
    }
}

// 0.5 climbs and 0.51 does not, so the step limit includes 0.5 itself.
INSTANTIATE_TEST_SUITE_P(Player, Ledge,
                         ::testing::Values(LedgeCase{0.3f, true}, LedgeCase{0.5f, true}, LedgeCase{0.51f, false},
                                           LedgeCase{1.0f, false}),
                         [](const ::testing::TestParamInfo<LedgeCase>& info) {
                             const LedgeCase& c = info.param;
                             const size_t i = info.index;
                             (void)c;
                             (void)i;
                             return "height" + testnames::num(c.height);
                         });

TEST(Move, NoStepUpWhereTheBodyDoesNotFit) {
    static sim::Map m;
    m = flatMap();
    sim::addSolid(m, sim::Solid{{-5.0f, 0.0f, 1.0f}, {5.0f, 0.5f, 3.0f}, sim::Ramp::Flat, sim::Paint::Stone});
    sim::addSolid(m, sim::Solid{{-5.0f, 2.2f, 0.8f}, {5.0f, 3.0f, 3.0f}, sim::Ramp::Flat, sim::Paint::Stone});
    PlayerState s = standingAt({0, 0, 0});
    for (int i = 0; i < 12; ++i) sim::stepPlayer(s, input(Button::Forward), m);
    EXPECT_EQ(s.pos.y, 0.0f);
    EXPECT_EQ(s.pos.z, (1.0f - 0.4f) - 0.001f);
}

TEST(Move, ClipBoxesBlockPlayers) {
    static sim::Map m;
    m = flatMap();
    // This solid has Paint::None and still stops the player at the same distance as a painted box.
    sim::addSolid(m, sim::Solid{{-5.0f, 0.0f, 1.0f}, {5.0f, 4.0f, 1.2f}, sim::Ramp::Flat, sim::Paint::None});
    PlayerState s = standingAt({0, 0, 0});
    for (int i = 0; i < 12; ++i) sim::stepPlayer(s, input(Button::Forward), m);
    EXPECT_EQ(s.pos.z, (1.0f - 0.4f) - 0.001f);
}

struct PlankCase {
    float feet;  // start height of the feet, falling from rest, under a plank topped at 1.0
    bool lands;
};

class Plank : public ::testing::TestWithParam<PlankCase> {};

// The plank spans 0.9 to 1.0. Feet at 0.55 are 0.45 below its top, so they land and snap to 1.0.
// Feet at 0.45 are 0.55 below, so they keep falling.
TEST_P(Plank, FallingLandsOnlyOnATopAtMostHalfAUnitAboveTheFeet) {
    const PlankCase c = GetParam();
    static sim::Map m;
    m = flatMap();
    sim::addSolid(m, sim::Solid{{-5.0f, 0.9f, -5.0f}, {5.0f, 1.0f, 5.0f}, sim::Ramp::Flat, sim::Paint::Stone});
    PlayerState s = standingAt({0.0f, c.feet, 0.0f});
    s.flags = PlayerFlag::Alive;
    const uint32_t ev = sim::stepPlayer(s, input(0), m);
    EXPECT_EQ((ev & StepEvent::Landed) != 0, c.lands);
    if (c.lands) {
        EXPECT_EQ(s.pos.y, 1.0f);
    } else {
        EXPECT_LT(s.pos.y, c.feet);
    }
}

INSTANTIATE_TEST_SUITE_P(Player, Plank, ::testing::Values(PlankCase{0.45f, false}, PlankCase{0.55f, true}),
                         [](const ::testing::TestParamInfo<PlankCase>& info) {
                             const PlankCase& c = info.param;
                             const size_t i = info.index;
                             (void)c;
                             (void)i;
                             return "feet" + testnames::num(c.feet);
                         });

TEST(Move, HeadStopsAtACeiling) {
    static sim::Map m;
    m = flatMap();
    sim::addSolid(m, sim::Solid{{-5.0f, 2.0f, -5.0f}, {5.0f, 3.0f, 5.0f}, sim::Ramp::Flat, sim::Paint::Stone});
    PlayerState s = standingAt({0, 0, 0});
    // The jump tick leaves the head, at feet + 1.8, still below the slab at 2.0. The next tick
    // stops the head 0.001 under the slab and zeroes vel.y.
    sim::stepPlayer(s, input(Button::Jump), m);
    EXPECT_LT(s.pos.y + 1.8f, 2.0f);
    sim::stepPlayer(s, input(0), m);
    EXPECT_EQ(s.pos.y, (2.0f - 1.8f) - 0.001f);
    EXPECT_EQ(s.vel.y, 0.0f);
}

TEST(Move, WalksUpARamp) {
    static sim::Map m;
    m = flatMap();
    sim::addSolid(m, sim::Solid{{-5.0f, 0.0f, 1.0f}, {5.0f, 2.0f, 9.0f}, sim::Ramp::RisePosZ, sim::Paint::Stone});
    PlayerState s = standingAt({0, 0, 0});
    // After 40 Forward ticks the feet must match the ramp's top at z + 0.4. The ramp is read back
    // as solids[1], the solid added here.
    for (int i = 0; i < 40; ++i) sim::stepPlayer(s, input(Button::Forward), m);
    EXPECT_GT(s.pos.z, 4.0f);
    EXPECT_NEAR(s.pos.y, sim::solidTop(m.solids[1], 0.0f, s.pos.z + 0.4f), 1e-5f);
    EXPECT_TRUE(s.flags & PlayerFlag::OnGround);
}

// --- Terrain ---

// Ground of terrain only, rising along +z from z = `from` by `rise` per unit; flat across x.
sim::Map& slopeMap(float from, float rise) {
    // One static map is cleared on every call, so all callers share the same reference and each
    // new call wipes what an earlier caller added. Heights form a 9 × 9 grid of unit cells from -4
    // to 4. Row j sits at z = j - 4 and rises by rise per unit past from; for example, slopeMap(1,
    // 5) puts row z = 3 at 10.
    static sim::Map m;
    sim::clearMap(m);
    m.killY = -100.0f;
    sim::Terrain& t = m.terrain;
    t.n = 9;
    t.originX = -4.0f;
    t.originZ = -4.0f;
    t.cell = 1.0f;
    t.maxHeight = 0.0f;
    for (int j = 0; j < t.n; ++j) {
        const float z = static_cast<float>(j) - 4.0f;
        const float h = z > from ? (z - from) * rise : 0.0f;
        t.maxHeight = h > t.maxHeight ? h : t.maxHeight;
        for (int i = 0; i < t.n; ++i) t.heights[j * t.n + i] = h;
    }
    return m;
}

// On rise 0.5 the player stays grounded each tick with the feet exactly on terrainHeight. On rise
// 5 it stops near z 1 at floor height, with vel.z zeroed and still grounded.
TEST(Terrain, WalksUpAGentleSlopeAndStopsAtASteepOne) {
    {
        const sim::Map& m = slopeMap(0.0f, 0.5f);  // normal y about 0.89
        PlayerState s = standingAt({0.0f, 0.0f, -1.0f});
        for (int i = 0; i < 25; ++i) {
            sim::stepPlayer(s, input(Button::Forward), m);
            ASSERT_TRUE(s.flags & PlayerFlag::OnGround) << i;
            ASSERT_EQ(s.pos.y, sim::terrainHeight(m.terrain, s.pos.x, s.pos.z)) << i;
        }
        EXPECT_GT(s.pos.z, 0.5f);
    }
    {
        const sim::Map& m = slopeMap(1.0f, 5.0f);  // normal y about 0.2
        PlayerState s = standingAt({0.0f, 0.0f, 0.0f});
        for (int i = 0; i < 25; ++i) sim::stepPlayer(s, input(Button::Forward), m);
        EXPECT_LE(s.pos.z, 1.0002f);
        EXPECT_LT(s.pos.y, 0.001f);
        EXPECT_EQ(s.vel.z, 0.0f);
        EXPECT_TRUE(s.flags & PlayerFlag::OnGround);
    }
}

// A box 0.3 high ahead, and the terrain beyond its edge either flat or too steep: in one
// sub-move the body steps onto the box, then meets the terrain. Steep terrain abandons the
// whole move, the step-up included.
TEST(Terrain, ASteepSlopeAbandonsTheMoveAndItsStepUp) {
    // On flat terrain the body rests on the 0.3 box top and keeps vel.z 32. On steep terrain it
    // stays at z 0.8 and y 0 with vel.z zeroed, even though the box alone could be climbed.
    for (const bool steep : {false, true}) {
        sim::Map& m = slopeMap(1.0f, steep ? 5.0f : 0.0f);
        sim::addSolid(m, sim::Solid{{-5.0f, 0.0f, 1.2f}, {5.0f, 0.3f, 3.0f}, sim::Ramp::Flat, sim::Paint::Stone});
        PlayerState s = standingAt({0.0f, 0.0f, 0.8f});
        s.flags = PlayerFlag::Alive;                   // airborne: no friction
        s.vel = V3{0.0f, 0.41666669f, 32.0f};          // level after gravity; two sub-moves of 0.27
        sim::stepPlayer(s, input(0), m);
        if (steep) {
            EXPECT_EQ(s.pos.z, 0.8f);
            EXPECT_EQ(s.pos.y, 0.0f);
            EXPECT_EQ(s.vel.z, 0.0f);
        } else {
            EXPECT_GT(s.pos.z, 1.3f);
            EXPECT_EQ(s.pos.y, 0.3f);
            EXPECT_EQ(s.vel.z, 32.0f);
        }
    }
}

struct TerrainFallCase {
    float rise;  // per unit, from z = 1
    bool lands;
};

class TerrainFall : public ::testing::TestWithParam<TerrainFallCase> {};

// Falling at 10 from 0.05 above the terrain at z 1.5, the feet end exactly on terrainHeight either
// way. Only walkable terrain counts as a landing, and it zeroes vel.y and vel.z.
TEST_P(TerrainFall, LandsOnWalkableTerrainAndSlidesOffSteepTerrain) {
    const TerrainFallCase c = GetParam();
    const sim::Map& m = slopeMap(1.0f, c.rise);
    const float th = sim::terrainHeight(m.terrain, 0.0f, 1.5f);
    PlayerState s = standingAt({0.0f, th + 0.05f, 1.5f});
    s.flags = PlayerFlag::Alive;
    s.vel = V3{0.0f, -10.0f, 0.0f};
    const uint32_t ev = sim::stepPlayer(s, input(0), m);
    EXPECT_EQ(s.pos.y, th);
    EXPECT_EQ((ev & StepEvent::Landed) != 0, c.lands);
    EXPECT_EQ((s.flags & PlayerFlag::OnGround) != 0, c.lands);
    if (c.lands) {
        EXPECT_EQ(s.vel.y, 0.0f);
        EXPECT_EQ(s.vel.z, 0.0f);
    } else {
        // Only the velocity along the slope is kept: it now runs downhill.
        const V3 n = sim::terrainNormal(m.terrain, 0.0f, 1.5f);
        // The dot product with the terrain normal is near zero, so no velocity is left pointing
        // into the slope.
        EXPECT_NEAR((s.vel.x * n.x + s.vel.y * n.y) + s.vel.z * n.z, 0.0f, 1e-4f);
        EXPECT_LT(s.vel.z, 0.0f);
        EXPECT_LT(s.vel.y, 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Player, TerrainFall,
                         ::testing::Values(TerrainFallCase{0.5f, true}, TerrainFallCase{5.0f, false}),
                         [](const ::testing::TestParamInfo<TerrainFallCase>& info) {
                             const TerrainFallCase& c = info.param;
                             const size_t i = info.index;
                             (void)c;
                             (void)i;
                             return "rise" + testnames::num(c.rise);
                         });

// --- Speed limit and substeps ---

struct SubstepCase {
    float speed;
    int substeps;
};

class Substeps : public ::testing::TestWithParam<SubstepCase> {};

// The player falls in empty air, so only gravity and the speed cap act. The expected vel.x repeats
// the cap's arithmetic, so 50 becomes 50 × (32 / 50). The expected x repeats the per-substep
// additions so that float rounding matches.
TEST_P(Substeps, FollowTheDistanceOfTheTick) {
    const SubstepCase c = GetParam();
    static sim::Map m;
    sim::clearMap(m);
    m.killY = -1000.0f;
    PlayerState s = standingAt({0.1f, 100.0f, 0.0f});
    s.flags = PlayerFlag::Alive;  // airborne: no friction, only gravity
    s.vel = V3{c.speed, 0.41666669f, 0.0f};
    sim::stepPlayer(s, input(0), m);
    float vx = c.speed;
    const float speed = sim::fsqrt(vx * vx);
    if (speed > 32.0f) vx = vx * (32.0f / speed);
    EXPECT_EQ(s.vel.x, vx);
    // Two substeps add vx × 0.008333334 twice instead of vx × kDt once. The exact equality depends
    // on following that same order of additions.
    const float h = c.substeps == 1 ? kDt : (c.substeps == 2 ? 0.008333334f : std::bit_cast<float>(0x3BB60B61u));
    float x = 0.1f;
    for (int i = 0; i < c.substeps; ++i) x = x + vx * h;
    EXPECT_EQ(s.pos.x, x);
}

// 18 units/s moves exactly 0.3 in a tick (one substep); the limit of 32 gives two.
INSTANTIATE_TEST_SUITE_P(Player, Substeps,
                         ::testing::Values(SubstepCase{10.0f, 1}, SubstepCase{18.0f, 1}, SubstepCase{18.1f, 2},
                                           SubstepCase{32.0f, 2}, SubstepCase{50.0f, 2}),
                         [](const ::testing::TestParamInfo<SubstepCase>& info) {
                             const SubstepCase& c = info.param;
                             const size_t i = info.index;
                             (void)c;
                             (void)i;
                             return "speed" + testnames::num(c.speed);
                         });

// The starting speed is sqrt(900 + 900 + 400), about 46.9. After the tick the whole 3D velocity,
// gravity included, has length 32 within 2e-5.
TEST(Move, SpeedOverThirtyTwoIsScaledToThirtyTwo) {
    static sim::Map m;
    sim::clearMap(m);
    m.killY = -1000.0f;
    PlayerState s = standingAt({0.0f, 100.0f, 0.0f});
    s.flags = PlayerFlag::Alive;
    s.vel = V3{30.0f, -30.0f, 20.0f};
    sim::stepPlayer(s, input(0), m);
    const float speed = sim::fsqrt((s.vel.x * s.vel.x + s.vel.y * s.vel.y) + s.vel.z * s.vel.z);
    EXPECT_NEAR(speed, 32.0f, 2e-5f);
}

// --- Jump pads and falling out ---

TEST(JumpPad, LaunchesWithinReachAndWindow) {
    static sim::Map m;
    m = flatMap();
    // The pad sits at the origin with 1.0 and 20.0. (0.7, 0.7) lies about 0.99 away and launches;
    // (0.8, 0.8), about 1.13 away, does not. A launch sets vel.y to 20 and clears OnGround and
    // jumpGrace.
    sim::addJumpPad(m, sim::JumpPad{{0.0f, 0.0f, 0.0f}, 1.0f, 20.0f});
    struct Case {
        V3 pos;
        float vy;
        bool launches;
    } cases[] = {
        {{0.0f, 0.0f, 0.0f}, 0.0f, true},
        {{0.7f, 0.0f, 0.7f}, 0.0f, true},
        {{0.8f, 0.0f, 0.8f}, 0.0f, false},
    };
    for (const Case& c : cases) {
        PlayerState s = standingAt(c.pos);
        s.vel.y = c.vy;
        const uint32_t ev = sim::stepPlayer(s, input(0), m);
        EXPECT_EQ((ev & StepEvent::JumpPad) != 0, c.launches);
        if (c.launches) {
            EXPECT_EQ(s.vel.y, 20.0f);
            EXPECT_FALSE(s.flags & PlayerFlag::OnGround);
            EXPECT_EQ(s.jumpGrace, 0.0f);
        }
    }
    // Rising faster than 1 unit/s past the pad: no launch.
    PlayerState up = standingAt({0.0f, 0.1f, 0.0f});
    up.flags = PlayerFlag::Alive;
    up.vel.y = 1.5f;
    EXPECT_EQ(sim::stepPlayer(up, input(0), m) & StepEvent::JumpPad, 0u);
}

TEST(JumpPad, GivesTheAirJumpBack) {
    static sim::Map m;
    m = flatMap();
    // Falling at -1 from 0.2 above the pad still launches, and the launch clears AirJumpUsed, so
    // the air jump can be used again.
    sim::addJumpPad(m, sim::JumpPad{{0.0f, 0.0f, 0.0f}, 1.0f, 20.0f});
    PlayerState s = standingAt({0.0f, 0.2f, 0.0f});
    s.flags = PlayerFlag::Alive | PlayerFlag::AirJumpUsed;
    s.vel.y = -1.0f;
    EXPECT_TRUE(sim::stepPlayer(s, input(0), m) & StepEvent::JumpPad);
    EXPECT_FALSE(s.flags & PlayerFlag::AirJumpUsed);
}

TEST(Step, FellOutBelowTheKillHeight) {
    static sim::Map m;
    sim::clearMap(m);
    m.killY = -10.0f;
    // The feet start 0.004 above killY -10 on an empty map, and one tick's fall must report
    // FellOut.
    PlayerState s = standingAt({0.0f, -9.996f, 0.0f});
    s.flags = PlayerFlag::Alive;
    EXPECT_TRUE(sim::stepPlayer(s, input(0), m) & StepEvent::FellOut);
}

TEST(Hall, EverySpawnStandsOnTheFloorAndWalksAway) {
    static sim::Map m;
    sim::buildTulmo(m);
    ASSERT_GT(m.spawnCount, 0);
    // Each spawn of the built map must idle for 30 ticks with no events, feet still at the spawn
    // height and on the ground. It then walks Forward along its own yaw for 30 ticks without
    // falling out. Passing s.yaw back as input keeps the heading unchanged.
    for (int i = 0; i < m.spawnCount; ++i) {
        PlayerState s;
        sim::spawnPlayer(s, m.spawns[i]);
        for (int t = 0; t < 30; ++t) EXPECT_EQ(sim::stepPlayer(s, input(0, s.yaw), m), 0u) << "spawn " << i;
        EXPECT_EQ(s.pos.y, m.spawns[i].pos.y) << "spawn " << i;
        EXPECT_TRUE(s.flags & PlayerFlag::OnGround) << "spawn " << i;
        uint32_t all = 0;
        for (int t = 0; t < 30; ++t) all |= sim::stepPlayer(s, input(Button::Forward, s.yaw), m);
        EXPECT_FALSE(all & StepEvent::FellOut) << "spawn " << i;
    }
}

}  // namespace
