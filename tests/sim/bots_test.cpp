// Bots: node choice, the firing range, target choice and reaction, aim, turning, strafing,
// firing, gun fetching, edge and momentum probes, unsticking, throws, and long runs of
// eleven bots on every map. Random draws are pinned by running the generator backwards,
// so a test can decide what the k-th draw of a call returns.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "alloc_counter.h"
#include "room_util.h"
#include "sim/room.h"

namespace {

using namespace simtest;
using sim::Room;
using sim::V3;
namespace Button = sim::Button;
namespace Weapon = sim::Weapon;
namespace PlayerFlag = sim::PlayerFlag;

// The movement buttons, masked out of an input to compare movement alone.
constexpr uint16_t kMove = Button::Forward | Button::Back | Button::Left | Button::Right;
// Every firing button, including the scope.
constexpr uint16_t kShoot = Button::Fire | Button::AltFire | Button::Scoped;
// The yaw a bot turns in one tick while it is not fighting. The walking cases expect exactly this
// step at skill 0 and at skill 1.
constexpr float kWalkTurn = 0.10000001f;

// --- Pinning draws -------------------------------------------------------------------

uint32_t undoLeft(uint32_t y, int k) {
    // Inverts x ^= x << k by xoring in y << k, y << 2k and so on, each term cancelling the shifted
    // copy left by the one before. Shifts of 32 or more would drop every bit, so the loop stops
    // there.
    uint32_t x = y;
    for (int s = k; s < 32; s += k) x ^= y << s;
    return x;
}
// The same inversion for x ^= x >> k.
uint32_t undoRight(uint32_t y, int k) {
    uint32_t x = y;
    for (int s = k; s < 32; s += k) x ^= y >> s;
    return x;
}
// The state one xorshift step (13, 17, 5) before y.
uint32_t unstep(uint32_t y) { return undoLeft(undoRight(undoLeft(y, 5), 17), 13); }

// Sets the generator so that its k-th draw from now returns x.
void pinDraw(sim::Rng& rng, int k, uint32_t x) {
    // Steps back k times from x, so k forward steps from the pinned state reach x. With next()
    // returning the new state, the k-th call returns x, as PinningWorks checks with k = 3.
    uint32_t s = x;
    for (int i = 0; i < k; ++i) s = unstep(s);
    rng.state = s;
}

int drawsBetween(uint32_t from, uint32_t to) {
    // Counts the forward steps from from to to, up to 64, and returns -1 if to is not reached. A
    // test uses it to count how many draws a call made.
    for (int n = 0; n <= 64; ++n) {
        if (from == to) return n;
        sim::xorshift(from);
    }
    return -1;
}

// The draw whose uniform value is u (u a multiple of 2^-24 in [0, 1)).
uint32_t drawFor(double u) { return (static_cast<uint32_t>(u * 16777216.0) << 8) | 0x5Au; }
// drawFor puts u × 2^24 in the top 24 bits above a fixed low byte: u = 0.25 gives 0x4000005A,
// which unitFromBits reads back as exactly 0.25. kLow is the smallest such draw.
constexpr uint32_t kLow = 0x0000005Au;   // u = 0
// All ones: the largest uniform value.
constexpr uint32_t kHigh = 0xFFFFFFFFu;  // u = 1 - 2^-24

TEST(BotDraws, PinningWorks) {
    sim::Rng rng{};
    // Pinned for the third draw, so two next() calls pass and the third returns the pinned value.
    pinDraw(rng, 3, 0x12345678u);
    rng.next();
    rng.next();
    EXPECT_EQ(rng.next(), 0x12345678u);
    EXPECT_EQ(sim::unitFromBits(drawFor(0.25)), 0.25f);
}

// --- Fixture -------------------------------------------------------------------------

// A heap room on the 200 x 200 test floor with one node, tick 1.
struct Bots {
    std::unique_ptr<Room> r = makeRoom(3);

    explicit Bots(float skill = 0.6f) {
        useFlatMap(*r);
        r->map.navNodes[0] = V3{0.0f, 0.0f, 30.0f};  // ahead of a bot at the origin facing +z
        r->botSkill = skill;
        // Tick 1 is not a multiple of 20, so no stuck check runs unless a test changes the tick.
        r->tick = 1;
    }
    sim::Slot& slot(int i) { return r->slots[i]; }
    sim::Map& map() { return r->map; }

    // A bot standing at pos facing yaw with a full `gun`: no target yet, aim and strafe
    // timers far from running out, strafing right.
    int bot(V3 pos, float yaw = 0.0f, uint8_t gun = Weapon::Pistol) {
        // addBot places the bot. Everything below overrides its starting state so that a test
        // begins from known values.
        const int i = r->addBot();
        sim::Slot& s = r->slots[i];
        sim::spawnPlayer(s.state, sim::Spawn{pos, yaw});
        s.state.gun = gun;
        s.state.ammo = sim::weaponSpec(gun).magazine;
        s.navNode = 0;
        s.target = -1;
        // A zero retarget timer makes the first botInput choose a target.
        s.retargetTimer = 0;
        s.reactTimer = 0;
        // Aim and strafe timers of 1000 keep their redraws out of a test's draw count.
        s.aimTimer = 1000;
        s.strafeTimer = 1000;
        s.strafeDir = 1;
        s.aimYaw = 0.0f;
        s.aimPitch = 0.0f;
        s.stuckCount = 0;
        s.jumpTimer = 0;
        s.slideTicks = 0;
        // lastPos equals pos, so a stuck check at this spot sees no movement.
        s.lastPos = pos;
        return i;
    }
    // A bot already fighting a standing human at `foe`.
    int fighter(V3 pos, V3 foe, uint8_t gun = Weapon::Pistol, int* human = nullptr) {
        const int h = humanAt(*r, foe);
        const int b = bot(pos, 0.0f, gun);
        slot(b).target = h;
        // A long retarget timer keeps the target fixed, so the bot fights without a target search
        // or its draw.
        slot(b).retargetTimer = 1000;
        if (human) *human = h;
        return b;
    }
    // Replaces the floor by boxes with tops at y = 0, keeping spawns and the node.
    void floors(std::initializer_list<sim::Solid> boxes) {
        // solidCount = 0 drops every solid before the boxes are added.
        map().solidCount = 0;
        for (const sim::Solid& s : boxes) sim::addSolid(map(), s);
    }
};

sim::Solid floorBox(float x0, float z0, float x1, float z1, float top = 0.0f, uint8_t paint = sim::Paint::Stone) {
    // A flat box one unit thick, from (x0, top - 1, z0) to (x1, top, z1).
    return sim::Solid{{x0, top - 1.0f, z0}, {x1, top, z1}, sim::Ramp::Flat, paint};
}

// --- nextNav -------------------------------------------------------------------------

TEST(BotNav, NextNodeIsALinkChosenByOneDraw) {
    struct Case {
        int node;
        uint32_t x;
        int expected;
    };
    // Node 0 links to 2, 70 and 130 (three words of the row); 150 lies beyond navCount.
    // Node 5 has no links: any node of the graph.
    const Case cases[] = {
        {0, 3u * 1000u + 0u, 2}, {0, 3u * 1000u + 1u, 70}, {0, 3u * 1000u + 2u, 130},
        {5, 140u * 7u + 9u, 9},  {5, 140u * 7u + 139u, 139}, {300, 140u * 3u + 4u, 4},
    };
    // The remainder of x by the number of links picks a link in increasing node order: 3000 % 3 =
    // 0 gives node 2 and 3002 % 3 = 2 gives node 130. Without links the remainder is taken over
    // all 140 nodes, so 989 % 140 = 9. Node 300, past navCount, is handled the same way: 424 % 140
    // = 4.
    for (const Case& c : cases) {
        Bots b;
        sim::Map& m = b.map();
        m.navCount = 0;
        for (int i = 0; i < 140; ++i) sim::addNav(m, V3{static_cast<float>(i), 0.0f, 0.0f});
        for (auto& row : m.navLinks)
            for (uint64_t& w : row) w = 0;
        // Bit j of a row sits in word j >> 6 at bit j & 63: node 70 is bit 6 of word 1 and node
        // 150 is bit 22 of word 2.
        for (int j : {2, 70, 130, 150}) m.navLinks[0][j >> 6] |= uint64_t{1} << (j & 63);
        pinDraw(b.r->rng, 1, c.x);
        const uint32_t before = b.r->rng.state;
        EXPECT_EQ(b.r->nextNav(c.node), c.expected) << c.node << " " << c.x;
        // Exactly one draw, whatever the row holds.
        EXPECT_EQ(drawsBetween(before, b.r->rng.state), 1);
    }
}

TEST(BotNav, NoNodesMeansNoDraw) {
    Bots b;
    b.map().navCount = 0;
    const uint32_t before = b.r->rng.state;
    // With no nodes the answer is node 0 and the generator is untouched.
    EXPECT_EQ(b.r->nextNav(0), 0);
    EXPECT_EQ(b.r->rng.state, before);
}

TEST(BotNav, AReachedNodeHandsOverButStillSteersTowardIt) {
    Bots b;
    sim::Map& m = b.map();
    m.navCount = 0;
    sim::addNav(m, V3{0.0f, 0.0f, 1.5f});  // within 1.6 of the bot
    sim::addNav(m, V3{10.0f, 0.0f, 0.0f});
    m.navLinks[0][0] = uint64_t{1} << 1;
    // A shotgun holder does not look for pads, and the retarget timer below keeps it from choosing
    // targets, so only navigation acts.
    const int s = b.bot(V3{0.0f, 0.0f, 0.0f}, 0.5f, Weapon::Shotgun);
    b.slot(s).retargetTimer = 100;
    const uint32_t before = b.r->rng.state;
    const sim::Input in = b.r->botInput(s);
    EXPECT_EQ(b.slot(s).navNode, 1);
    EXPECT_EQ(drawsBetween(before, b.r->rng.state), 2);  // the node, then the slide roll
    EXPECT_FLOAT_EQ(in.yaw, 0.5f - kWalkTurn);            // toward node 0 (heading 0)
    // Walking presses Forward alone.
    EXPECT_EQ(in.buttons & kMove, Button::Forward);
}

// --- Input header, dead bots, maps without nodes ----------------------------------------

TEST(BotInput, HeaderAndTheStillInput) {
    Bots b;
    const int s = b.bot(V3{0.0f, 0.0f, 0.0f}, 0.7f);
    b.slot(s).state.pitch = 0.3f;
    b.slot(s).lastSeq = 41;
    b.slot(s).inputCount = 2;
    b.slot(s).target = 4;
    b.r->tick = 7;
    b.slot(s).state.flags = 0;  // dead
    const uint32_t before = b.r->rng.state;
    const sim::Input dead = b.r->botInput(s);
    // The sequence comes out as 44 from lastSeq 41 with two inputs queued, and the view field is
    // the tick times 256.
    EXPECT_EQ(dead.seq, 44u);
    EXPECT_EQ(dead.view, 7u * 256u);
    // A dead bot holds its yaw and pitch, presses nothing, drops its target and draws nothing.
    EXPECT_EQ(dead.yaw, 0.7f);
    EXPECT_EQ(dead.pitch, 0.3f);
    EXPECT_EQ(dead.buttons, 0);
    EXPECT_EQ(b.slot(s).target, -1);
    EXPECT_EQ(b.r->rng.state, before);

    // The range input shares the header but levels the pitch.
    const sim::Input range = b.r->targetInput(s);
    EXPECT_EQ(range.seq, 44u);
    EXPECT_EQ(range.view, 7u * 256u);
    EXPECT_EQ(range.pitch, 0.0f);
}

TEST(BotInput, AMapWithoutNodesLeavesBotsStandingStill) {
    Bots b;
    int h = -1;
    const int s = b.fighter(V3{0.0f, 0.0f, 0.0f}, V3{0.0f, 0.0f, 10.0f}, Weapon::Pistol, &h);
    // The target search runs on the first tick, with a living human 10 ahead.
    b.slot(s).retargetTimer = 0;
    b.map().navCount = 0;
    const uint32_t before = b.r->rng.state;
    // For 60 ticks, through several target choices, the bot neither moves, turns nor fires, and it
    // draws nothing.
    for (uint32_t t = 1; t <= 60; ++t) {
        b.r->tick = t;
        const sim::Input in = b.r->botInput(s);
        EXPECT_EQ(in.buttons, 0);
        EXPECT_EQ(in.yaw, 0.0f);
    }
    EXPECT_EQ(b.r->rng.state, before);
}

// --- The firing range ----------------------------------------------------------------

TEST(BotRange, WalkerPacesAndTargetsStand) {
    struct Case {
        float yaw;
        float x;
        int dirBefore;
        uint16_t buttons;
        int dirAfter;
    };
    const float pi = 3.1415927f;
    const Case cases[] = {
        {0.0f, 0.0f, 1, Button::Left, 1},     // facing +z, right is -x: go left for +x
        {pi, 0.0f, 1, Button::Right, 1},      // facing -z, right is +x
        {0.0f, 0.0f, 0, Button::Left, 1},     // no direction yet: +x
        {0.0f, 14.5f, 1, Button::Right, -1},  // past x = 14: turn back
        {0.0f, 14.0f, 1, Button::Left, 1},    // at 14 exactly: keep going
        {0.0f, -14.5f, -1, Button::Left, 1},
        {0.0f, -14.0f, -1, Button::Right, -1},
        {pi, 20.0f, 1, Button::Left, -1},
    };
    // The Walker turns back only once it is past 14 either way, and it pushes toward +x when it
    // has no direction yet. Whether that is Left or Right depends on its facing. In the last case,
    // facing -z at x = 20, it turns to -x, which is Left when facing -z.
    for (const Case& c : cases) {
        Bots b;
        b.map().range = true;
        // mapId is set beside the range flag without loading map 200, so the flat test floor
        // stays.
        b.r->mapId = 200;
        // Four spawns: the bot with range index 2 is the Walker.
        int walker = -1;
        // The third bot added gets range index 2, as asserted below.
        for (int k = 0; k < 3; ++k) walker = b.r->addBot();
        sim::Slot& w = b.slot(walker);
        ASSERT_EQ(w.rangeIndex, 2);
        w.state.pos.x = c.x;
        w.state.yaw = c.yaw;
        // A raised pitch, which the range input must level.
        w.state.pitch = 0.2f;
        w.strafeDir = c.dirBefore;
        const uint32_t before = b.r->rng.state;
        const sim::Input in = b.r->targetInput(walker);
        EXPECT_EQ(in.buttons, c.buttons) << c.yaw << " " << c.x << " " << c.dirBefore;
        EXPECT_EQ(w.strafeDir, c.dirAfter);
        EXPECT_EQ(in.yaw, c.yaw);
        EXPECT_EQ(in.pitch, 0.0f);
        // Range inputs make no random draws.
        EXPECT_EQ(b.r->rng.state, before);

        // A target stands; a dead Walker too.
        const sim::Input still = b.r->targetInput(walker - 1);
        EXPECT_EQ(still.buttons, 0);
        w.state.flags = 0;
        EXPECT_EQ(b.r->targetInput(walker).buttons, 0);
    }
}

TEST(BotRange, TheRealRangeWalkerPacesAcrossTheMiddle) {
    auto r = makeRoom(6);
    // The real range map. Its last spawn belongs to the Walker, range index n - 2, and range index
    // k stands at spawn k + 1.
    r->setMap(200);
    const int n = r->map.spawnCount;
    const float spawnYaw = r->map.spawns[n - 1].yaw;
    float lo = 1e9f, hi = -1e9f;
    for (int t = 0; t < 1800; ++t) {
        r->tick1();
        for (int i = 0; i < sim::kSlots; ++i) {
            const sim::Slot& s = r->slots[i];
            if (!s.used || !s.bot) continue;
            if (s.rangeIndex == n - 2) {
                lo = std::fmin(lo, s.state.pos.x);
                hi = std::fmax(hi, s.state.pos.x);
                // Never turns (the step's wrap may flip pi to -pi).
                EXPECT_NEAR(sim::polySin(s.state.yaw), sim::polySin(spawnYaw), 1e-6f);
                EXPECT_NEAR(sim::polyCos(s.state.yaw), sim::polyCos(spawnYaw), 1e-6f);
            } else if (t > 60) {
                EXPECT_EQ(s.state.pos.x, r->map.spawns[s.rangeIndex + 1].pos.x);
                EXPECT_EQ(s.state.pos.z, r->map.spawns[s.rangeIndex + 1].pos.z);
            }
        }
    }
    // The Walker goes past ±14, where it turns, but overshoots by less than 3.
    EXPECT_LT(lo, -14.0f);
    EXPECT_GT(hi, 14.0f);
    EXPECT_GT(lo, -17.0f);
    EXPECT_LT(hi, 17.0f);
}

// --- Targets and reaction --------------------------------------------------------------

TEST(BotTarget, NearestVisibleLivingPlayer) {
    struct Other {
        V3 pos;
        bool alive;
    };
    struct Case {
        const char* name;
        Other others[2];
        int count;
        bool wall;  // a wall across the +z axis at z = 6..7
        int expected;  // index into others, -1 none
    };
    // The reach lies between 54.9 and 56, and at equal distance the lower slot wins. The wall at z
    // 6..7 hides a target at z = 10 but not one at x = 20.
    const Case cases[] = {
        {"nearer wins", {{{0, 0, 20}, true}, {{0, 0, 10}, true}}, 2, false, 1},
        {"hidden is skipped", {{{0, 0, 10}, true}, {{20, 0, 0}, true}}, 2, true, 1},
        {"out of reach", {{{0, 0, 56}, true}}, 1, false, -1},
        {"just in reach", {{{0, 0, 54.9f}, true}}, 1, false, 0},
        {"equal: lower slot", {{{10, 0, 0}, true}, {{-10, 0, 0}, true}}, 2, false, 0},
        {"the dead are skipped", {{{0, 0, 5}, false}, {{0, 0, 30}, true}}, 2, false, 1},
        {"all hidden", {{{0, 0, 10}, true}}, 1, true, -1},
    };
    for (const Case& c : cases) {
        Bots b;
        if (c.wall) addBox(*b.r, V3{-3.0f, 0.0f, 6.0f}, V3{3.0f, 4.0f, 7.0f});
        int slots[2];
        for (int i = 0; i < c.count; ++i) {
            slots[i] = humanAt(*b.r, c.others[i].pos);
            if (!c.others[i].alive) b.slot(slots[i]).state.flags = 0;
        }
        const int s = b.bot(V3{0.0f, 0.0f, 0.0f});
        b.r->botInput(s);
        EXPECT_EQ(b.slot(s).target, c.expected < 0 ? -1 : slots[c.expected]) << c.name;
        // Every choice, even one that finds nobody, restarts the retarget countdown at 12.
        EXPECT_EQ(b.slot(s).retargetTimer, 12) << c.name;
    }
}

TEST(BotTarget, ChosenEveryTwelveTicksWithADrawOnlyOnChange) {
    Bots b;
    const int far = humanAt(*b.r, V3{0.0f, 0.0f, 30.0f});
    const int s = b.bot(V3{0.0f, 0.0f, 0.0f});
    // A far-off strafe timer keeps strafe redraws out of the way over the 13 calls.
    b.slot(s).strafeTimer = 100000;
    b.r->botInput(s);
    EXPECT_EQ(b.slot(s).target, far);
    const int near = humanAt(*b.r, V3{0.0f, 0.0f, 10.0f});
    // For the next 11 calls the timer counts down from 11 to 1, and the nearer human is ignored.
    for (int i = 0; i < 11; ++i) {
        b.r->botInput(s);
        EXPECT_EQ(b.slot(s).target, far) << i;
        EXPECT_EQ(b.slot(s).retargetTimer, 11 - i);
    }
    // The twelfth call after a choice chooses again, and now picks the nearer human.
    b.r->botInput(s);
    EXPECT_EQ(b.slot(s).target, near);
    EXPECT_EQ(b.slot(s).retargetTimer, 12);

    // The same choice again: no reaction draw. Fighting with the timers far away draws
    // head aim, jump and slide only.
    b.slot(s).retargetTimer = 1;
    const uint32_t before = b.r->rng.state;
    b.r->botInput(s);
    EXPECT_EQ(b.slot(s).target, near);
    EXPECT_EQ(drawsBetween(before, b.r->rng.state), 3);
}

TEST(BotTarget, ReactionDelayBySkill) {
    struct Case {
        float skill;
        uint32_t x;
        int react;  // as drawn; the fighting tick that drew it already counted one down
    };
    // The expected values fit 6 + 22 × (1 − skill) + 8u, cut to whole ticks, so skill 0 runs from
    // 28 to 36 and skill 1 from 6 to 14.
    const Case cases[] = {
        {0.0f, kLow, 28},
        {0.0f, drawFor(1.0 - 5.0 / 16777216.0), 35},
        // The largest draws round up to the next whole tick in single precision.
        {0.0f, kHigh, 36},
        {1.0f, kLow, 6},
        {1.0f, drawFor(1.0 - 5.0 / 16777216.0), 13},
        {1.0f, kHigh, 14},
        {0.5f, drawFor(0.5), 21},  // 4 + 11 + 6
    };
    for (const Case& c : cases) {
        Bots b(c.skill);
        humanAt(*b.r, V3{0.0f, 0.0f, 10.0f});
        const int s = b.bot(V3{0.0f, 0.0f, 0.0f});
        // The reaction delay is the first draw when a new target is chosen.
        pinDraw(b.r->rng, 1, c.x);
        b.r->botInput(s);
        // The same tick counts the delay down once after drawing it.
        EXPECT_EQ(b.slot(s).reactTimer, c.react - 1) << c.skill << " " << c.x;
    }
}

TEST(BotTarget, ADeadTargetIsFoughtNoLongerAndDroppedAtTheNextChoice) {
    Bots b;
    int h = -1;
    const int s = b.fighter(V3{0.0f, 0.0f, 0.0f}, V3{0.0f, 0.0f, 10.0f}, Weapon::Pistol, &h);
    b.slot(h).state.flags = 0;
    // With the timer at 2, this call counts down without choosing, and the next one chooses.
    b.slot(s).retargetTimer = 2;
    uint32_t before = b.r->rng.state;
    sim::Input in = b.r->botInput(s);
    EXPECT_EQ(in.buttons & kMove, Button::Forward);  // walking to its node
    EXPECT_EQ(b.slot(s).target, h);
    EXPECT_EQ(drawsBetween(before, b.r->rng.state), 1);  // the slide roll only
    before = b.r->rng.state;
    b.r->botInput(s);
    // The next choice finds no living target and clears it.
    EXPECT_EQ(b.slot(s).target, -1);
    EXPECT_EQ(drawsBetween(before, b.r->rng.state), 2);  // reaction and slide roll
}

// --- Modes: fetching guns instead of fighting ---------------------------------------------

TEST(BotMode, AGunlessBotNeverFights) {
    Bots b;
    humanAt(*b.r, V3{0.0f, 0.0f, 8.0f});
    const int s = b.bot(V3{0.0f, 0.0f, 0.0f}, 0.0f, Weapon::None);
    // Over 39 ticks, with a visible human 8 ahead, it never fires, strafes, backs off or throws.
    for (uint32_t t = 1; t < 40; ++t) {
        b.r->tick = t;
        const sim::Input in = b.r->botInput(s);
        EXPECT_EQ(in.buttons & (kShoot | Button::Left | Button::Right | Button::Back | Button::Throw), 0);
    }
    EXPECT_GE(b.slot(s).target, 0);  // it sees the enemy all the same
}

TEST(BotMode, APistolBotFightsBeforeFetchingAndFetchesWhenAlone) {
    Bots b;
    sim::addGunPad(b.map(), sim::GunPad{{-10.0f, 0.0f, 0.0f}, Weapon::Carbine, sim::PadKind::Big});
    int h = -1;
    const int s = b.fighter(V3{0.0f, 0.0f, 0.0f}, V3{0.0f, 0.0f, 10.0f}, Weapon::Pistol, &h);
    sim::Input in = b.r->botInput(s);
    // A pistol bot with a living target fights: it strafes and keeps facing the human.
    EXPECT_NE(in.buttons & (Button::Left | Button::Right), 0);
    EXPECT_FLOAT_EQ(in.yaw, 0.0f);

    // With the target dead it stops fighting and heads for the carbine pad, turning by the walking
    // step toward -x.
    b.slot(h).state.flags = 0;
    in = b.r->botInput(s);
    EXPECT_EQ(in.buttons & kMove, Button::Forward);
    EXPECT_FLOAT_EQ(in.yaw, -kWalkTurn);  // toward the pad at -x
}

// Gun search: the bot at the origin faces +z; a pad ahead at (0, padY, 10) pulls it
// straight on (no turn), otherwise it turns toward its node at (-30, 0, 0).
TEST(BotFetch, WhichPadsAreWorthWalkingTo) {
    enum Way { Open, Wall, Gap, Lava, DeepGap, PadOverEdge };
    struct Case {
        const char* name;
        uint8_t held;
        uint8_t ammo;
        uint8_t padGun;
        uint16_t timer;
        float padY;
        float padZ;
        Way way;
        bool goesToPad;
    };
    // A gunless bot takes any pad gun. A pistol holder wants another gun, or a pistol pad that
    // would refill a partial magazine, and holders of other guns ignore pads. The pad is ruled out
    // by any of: a refilling timer, an empty or unknown pad gun, a wall, gap or lava on the way, a
    // pad beyond its floor's end, a raise of 0.7 rather than 0.5, or a distance of 40 or more. A
    // floor 10 down across the way does not rule it out.
    const Case cases[] = {
        {"gunless takes anything", Weapon::None, 0, Weapon::Shotgun, 0, 0.0f, 10.0f, Open, true},
        {"pistol wants another gun", Weapon::Pistol, 6, Weapon::Shotgun, 0, 0.0f, 10.0f, Open, true},
        {"pistol full, pistol pad", Weapon::Pistol, 6, Weapon::Pistol, 0, 0.0f, 10.0f, Open, false},
        {"pistol tops up", Weapon::Pistol, 3, Weapon::Pistol, 0, 0.0f, 10.0f, Open, true},
        {"other guns never look", Weapon::Shotgun, 0, Weapon::Shotgun, 0, 0.0f, 10.0f, Open, false},
        {"pad still refilling", Weapon::None, 0, Weapon::Shotgun, 5, 0.0f, 10.0f, Open, false},
        {"empty pad", Weapon::None, 0, Weapon::None, 0, 0.0f, 10.0f, Open, false},
        {"odd pad gun", Weapon::None, 0, 9, 0, 0.0f, 10.0f, Open, false},
        {"behind a wall", Weapon::None, 0, Weapon::Shotgun, 0, 0.0f, 10.0f, Wall, false},
        {"across a gap", Weapon::None, 0, Weapon::Shotgun, 0, 0.0f, 10.0f, Gap, false},
        {"across lava", Weapon::None, 0, Weapon::Shotgun, 0, 0.0f, 10.0f, Lava, false},
        {"over a floor 10 down", Weapon::None, 0, Weapon::Shotgun, 0, 0.0f, 10.0f, DeepGap, true},
        {"pad past the floor's end", Weapon::None, 0, Weapon::Shotgun, 0, 0.0f, 10.0f, PadOverEdge, false},
        {"low enough", Weapon::None, 0, Weapon::Shotgun, 0, 0.5f, 10.0f, Open, true},
        {"too high", Weapon::None, 0, Weapon::Shotgun, 0, 0.7f, 10.0f, Open, false},
        {"within 40", Weapon::None, 0, Weapon::Shotgun, 0, 0.0f, 39.9f, Open, true},
        {"beyond 40", Weapon::None, 0, Weapon::Shotgun, 0, 0.0f, 40.0f, Open, false},
    };
    for (const Case& c : cases) {
        Bots b;
        b.map().navNodes[0] = V3{-30.0f, 0.0f, 0.0f};
        switch (c.way) {
            case Open:
                break;
            case Wall:
                addBox(*b.r, V3{-3.0f, 0.0f, 6.0f}, V3{3.0f, 4.0f, 7.0f});
                break;
            case Gap:
                // The floor is missing between z = 4 and z = 6, across the bot's way to the pad.
                b.floors({floorBox(-100, -100, 100, 4), floorBox(-100, 6, 100, 100)});
                break;
            case Lava:
                // Lava fills the strip between z = 4 and z = 6.
                b.floors({floorBox(-100, -100, 100, 4), floorBox(-100, 4, 100, 6, 0.0f, sim::Paint::Lava),
                          floorBox(-100, 6, 100, 100)});
                break;
            case DeepGap:
                // The strip between z = 4 and z = 6 is a floor 10 below the rest.
                b.floors({floorBox(-100, -100, 100, 4), floorBox(-100, 4, 100, 6, -10.0f),
                          floorBox(-100, 6, 100, 100)});
                break;
            case PadOverEdge:
                // The floor ends at z = 9.7, short of the pad at z = 10.
                b.floors({floorBox(-100, -100, 100, 9.7f)});
                break;
        }
        // A raised pad stands on a 2 × 2 box whose top is at the pad's height.
        if (c.padY > 0.0f) addBox(*b.r, V3{-1.0f, 0.0f, c.padZ - 1.0f}, V3{1.0f, c.padY, c.padZ + 1.0f});
        sim::addGunPad(b.map(), sim::GunPad{{0.0f, c.padY, c.padZ}, c.padGun, sim::PadKind::Bag});
        // Pad 0's timer; a nonzero value means the pad is still refilling.
        b.r->padTimers[0] = c.timer;
        const int s = b.bot(V3{0.0f, 0.0f, 0.0f}, 0.0f, c.held);
        b.slot(s).state.ammo = c.ammo;
        const sim::Input in = b.r->botInput(s);
        // A chosen pad straight ahead needs no turn. Otherwise the bot turns one walking step
        // toward its node at -x.
        EXPECT_FLOAT_EQ(in.yaw, c.goesToPad ? 0.0f : -kWalkTurn) << c.name;
        EXPECT_EQ(in.buttons & kShoot, 0) << c.name;
    }
}

TEST(BotFetch, NearestPadWinsAndTiesGoToTheLowerIndex) {
    struct Case {
        V3 pads[2];
        int expected;
    };
    // Both pads in the first two cases are 10 away, so index 0 wins in either order. In the last
    // case the pad at 12 loses to the one at 10.
    const Case cases[] = {
        {{{-6.0f, 0.0f, 8.0f}, {6.0f, 0.0f, 8.0f}}, 0},
        {{{6.0f, 0.0f, 8.0f}, {-6.0f, 0.0f, 8.0f}}, 0},
        {{{12.0f, 0.0f, 0.0f}, {-6.0f, 0.0f, 8.0f}}, 1},
    };
    for (const Case& c : cases) {
        Bots b;
        // The node sits behind, at -z, so heading for it would turn the bot.
        b.map().navNodes[0] = V3{0.0f, 0.0f, -30.0f};
        for (const V3& p : c.pads) sim::addGunPad(b.map(), sim::GunPad{p, Weapon::Smg, sim::PadKind::Small});
        const V3 want = c.pads[c.expected];
        const float heading = sim::polyAtan(want.x - 0.0f, want.z - 0.0f);
        // The bot already faces the expected pad, so its yaw stays put only if it heads there.
        const int s = b.bot(V3{0.0f, 0.0f, 0.0f}, heading, Weapon::None);
        const sim::Input in = b.r->botInput(s);
        EXPECT_FLOAT_EQ(in.yaw, heading) << c.expected;
    }
}

TEST(BotFetch, LooseGunsOnlyWhenUnarmed) {
    struct Case {
        const char* name;
        uint8_t held;
        uint16_t id;
        uint8_t flags;
        bool goesToGun;
    };
    // Loose guns count while resting or rolling but not in flight. id 0 marks a free item entry,
    // and only an unarmed bot goes for loose guns.
    const Case cases[] = {
        {"resting gun", Weapon::None, 5, sim::ItemFlag::Resting, true},
        {"still rolling", Weapon::None, 5, 0, true},
        {"in flight", Weapon::None, 5, sim::ItemFlag::Flying, false},
        {"free entry", Weapon::None, 0, sim::ItemFlag::Resting, false},
        {"pistol ignores loose guns", Weapon::Pistol, 5, sim::ItemFlag::Resting, false},
    };
    for (const Case& c : cases) {
        Bots b;
        b.map().navNodes[0] = V3{-30.0f, 0.0f, 0.0f};
        sim::Item& it = b.r->items[3];
        it = sim::Item{};
        it.id = c.id;
        it.gun = Weapon::Shotgun;
        it.ammo = 2;
        it.thrower = 255;
        it.flags = c.flags;
        // The gun lies 10 ahead, just above the floor.
        it.pos = V3{0.0f, 0.1f, 10.0f};
        const int s = b.bot(V3{0.0f, 0.0f, 0.0f}, 0.0f, c.held);
        const sim::Input in = b.r->botInput(s);
        EXPECT_FLOAT_EQ(in.yaw, c.goesToGun ? 0.0f : -kWalkTurn) << c.name;
    }
}

// --- Aim, turning, firing ------------------------------------------------------------------

TEST(BotAim, HeadAimChanceBySkill) {
    struct Case {
        float skill;
        double u;
        bool head;
    };
    // The first draw picks head or body: below 0.6 at skill 1, or below 0.25 at skill 0, the bot
    // aims at the head.
    const Case cases[] = {{1.0f, 0.59, true}, {1.0f, 0.61, false}, {0.0f, 0.24, true}, {0.0f, 0.26, false}};
    for (const Case& c : cases) {
        Bots b(c.skill);
        const int s = b.fighter(V3{0.0f, 0.0f, 0.0f}, V3{0.0f, 0.0f, 10.0f});
        pinDraw(b.r->rng, 1, drawFor(c.u));
        const sim::Input in = b.r->botInput(s);
        // The head is at eye height; the body point 0.62 up the target is below it.
        if (c.head) {
            EXPECT_EQ(in.pitch, 0.0f) << c.skill << " " << c.u;
        } else {
            EXPECT_LT(in.pitch, -0.05f) << c.skill << " " << c.u;
        }
    }
}

TEST(BotAim, PitchTowardTheBodyAndLeadBySkill) {
    struct Case {
        float skill;
        V3 vel;
        float yaw;  // heading of the led aim point at (lead x vel.x, 10 + lead x vel.z)
    };
    const Case cases[] = {
        {1.0f, {10.0f, 0.0f, 0.0f}, sim::polyAtan(0.5f, 10.0f)},
        {0.6f, {-10.0f, 0.0f, 0.0f}, sim::polyAtan(-0.3f, 10.0f)},
        {0.0f, {10.0f, 0.0f, 0.0f}, 0.0f},
    };
    for (const Case& c : cases) {
        Bots b(c.skill);
        int h = -1;
        const int s = b.fighter(V3{0.0f, 0.0f, 0.0f}, V3{0.0f, 0.0f, 10.0f}, Weapon::Pistol, &h);
        b.slot(h).state.vel = c.vel;
        pinDraw(b.r->rng, 1, kHigh);  // the body: 0.62 of the standing height
        const sim::Input in = b.r->botInput(s);
        EXPECT_NEAR(in.yaw, c.yaw, 2e-6f) << c.skill;
        // The body point, at 0.62 of the 1.6 standing height, lies 0.608 below the eye at 1.6.
        const float dy = 1.6f * 0.62f - 1.6f;
        const float dz = 10.0f;
        // The lead is skill × 0.05 times the target's velocity: 0.5 sideways at skill 1 and speed
        // 10, -0.3 at skill 0.6 and speed -10, and none at skill 0.
        const float dx = c.skill * 0.05f * c.vel.x;
        EXPECT_NEAR(in.pitch, sim::polyAtan(dy, std::sqrt(dx * dx + dz * dz)), 2e-6f) << c.skill;
    }
}

TEST(BotAim, DrawsPerFightingTick) {
    struct Case {
        int aimTimer;
        int strafeTimer;
        int slideTicks;
        int draws;
    };
    // Head aim, jump and slide roll every tick; three for new aim errors, two for a new
    // strafe; a held slide needs no roll.
    const Case cases[] = {{5, 5, 0, 3}, {1, 5, 0, 6}, {0, 5, 0, 6}, {5, 1, 0, 5}, {1, 1, 0, 8}, {5, 5, 3, 2}};
    for (const Case& c : cases) {
        Bots b;
        const int s = b.fighter(V3{0.0f, 0.0f, 0.0f}, V3{0.0f, 0.0f, 10.0f});
        b.slot(s).aimTimer = c.aimTimer;
        b.slot(s).strafeTimer = c.strafeTimer;
        b.slot(s).slideTicks = c.slideTicks;
        const uint32_t before = b.r->rng.state;
        b.r->botInput(s);
        EXPECT_EQ(drawsBetween(before, b.r->rng.state), c.draws) << c.aimTimer << " " << c.strafeTimer;
    }
}

TEST(BotAim, ErrorRedrawsBySkill) {
    enum Field { Timer, Yaw, Pitch };
    struct Case {
        float skill;
        int draw;  // 2: the timer, 3: yaw error, 4: pitch error
        uint32_t x;
        Field field;
        float expected;
    };
    // With aimTimer 1, the second draw sets the aim timer, 20 to 49 at skill 0.6. The third and
    // fourth draws set yaw and pitch errors centred on zero, spanning ±0.14 and ±0.07 at skill 0
    // and ±0.02 and ±0.01 at skill 1.
    const Case cases[] = {
        {0.6f, 2, kLow, Timer, 20.0f},     {0.6f, 2, kHigh, Timer, 49.0f},
        {0.0f, 3, kLow, Yaw, -0.14f},      {0.0f, 3, kHigh, Yaw, 0.14f},
        {0.0f, 4, kLow, Pitch, -0.07f},    {0.0f, 4, kHigh, Pitch, 0.07f},
        {1.0f, 3, kLow, Yaw, -0.02f},      {1.0f, 3, kHigh, Yaw, 0.02f},
        {1.0f, 4, kLow, Pitch, -0.01f},    {1.0f, 3, drawFor(0.5), Yaw, 0.0f},
    };
    for (const Case& c : cases) {
        Bots b(c.skill);
        const int s = b.fighter(V3{0.0f, 0.0f, 0.0f}, V3{0.0f, 0.0f, 10.0f});
        b.slot(s).aimTimer = 1;
        pinDraw(b.r->rng, c.draw, c.x);
        b.r->botInput(s);
        const sim::Slot& me = b.slot(s);
        const float got = c.field == Timer ? static_cast<float>(me.aimTimer)
                          : c.field == Yaw ? me.aimYaw
                                           : me.aimPitch;
        EXPECT_NEAR(got, c.expected, 1e-6f) << c.skill << " " << c.draw;
    }
}

TEST(BotAim, TurnRateBySkillAndPitchLimit) {
    struct Case {
        float skill;
        bool fighting;
        float rate;
    };
    // Fighting turns at about 0.1167 + 0.15 × skill per tick, which gives 0.2067 at skill 0.6.
    // Walking uses kWalkTurn at either skill.
    const Case cases[] = {{1.0f, true, 0.2667f}, {0.0f, true, 0.1167f}, {0.6f, true, 0.2067f},
                          {1.0f, false, kWalkTurn}, {0.0f, false, kWalkTurn}};
    for (const Case& c : cases) {
        Bots b(c.skill);
        int s;
        if (c.fighting) {
            // A foe at +x is a quarter turn away, far more than one tick's turn, so the yaw shows
            // the full rate.
            s = b.fighter(V3{0.0f, 0.0f, 0.0f}, V3{10.0f, 0.0f, 0.0f});
        } else {
            b.map().navNodes[0] = V3{10.0f, 0.0f, 0.0f};
            s = b.bot(V3{0.0f, 0.0f, 0.0f}, 0.0f, Weapon::Shotgun);
            b.slot(s).retargetTimer = 100;
        }
        const sim::Input in = b.r->botInput(s);
        EXPECT_NEAR(in.yaw, c.rate, 5e-5f) << c.skill << " " << c.fighting;
        EXPECT_EQ(in.buttons & kShoot, 0);  // far from its aim
    }

    // Straight up: the pitch stops at 1.4.
    Bots b(1.0f);
    // A human 30 up and 0.5 ahead is almost straight above.
    const int s = b.fighter(V3{0.0f, 0.0f, 0.0f}, V3{0.0f, 30.0f, 0.5f});
    b.slot(s).state.pitch = 1.35f;
    // From 1.35 the pitch would pass 1.4, so it is held at 1.4.
    EXPECT_EQ(b.r->botInput(s).pitch, 1.4f);
}

TEST(BotFire, WhenAimedAndWithWhichTrigger) {
    struct Case {
        const char* name;
        uint8_t gun;
        uint8_t ammo;
        float hd;
        float yaw;
        float pitch;
        int react;
        uint16_t expected;
    };
    // The bot fires when yaw and pitch are within 0.05 of its aim but not at 0.07, and once the
    // reaction timer is down to 1. The coach gun uses AltFire with 2 rounds and the foe closer
    // than 8, and the sniper adds the scope beyond 12.
    const Case cases[] = {
        {"aimed", Weapon::Pistol, 6, 10.0f, 0.0f, 0.0f, 0, Button::Fire},
        {"close enough right", Weapon::Pistol, 6, 10.0f, 0.05f, 0.0f, 0, Button::Fire},
        {"close enough left", Weapon::Pistol, 6, 10.0f, -0.05f, 0.0f, 0, Button::Fire},
        {"yaw too far off", Weapon::Pistol, 6, 10.0f, 0.07f, 0.0f, 0, 0},
        {"pitch too far off", Weapon::Pistol, 6, 10.0f, 0.0f, 0.07f, 0, 0},
        {"reaction ends this tick", Weapon::Pistol, 6, 10.0f, 0.0f, 0.0f, 1, Button::Fire},
        {"still reacting", Weapon::Pistol, 6, 10.0f, 0.0f, 0.0f, 2, 0},
        {"coach gun volley", Weapon::CoachGun, 2, 5.0f, 0.0f, 0.0f, 0, Button::AltFire},
        {"coach gun, one round", Weapon::CoachGun, 1, 5.0f, 0.0f, 0.0f, 0, Button::Fire},
        {"coach gun at 8", Weapon::CoachGun, 2, 8.0f, 0.0f, 0.0f, 0, Button::Fire},
        {"shotgun has no volley", Weapon::Shotgun, 2, 5.0f, 0.0f, 0.0f, 0, Button::Fire},
        {"sniper scopes beyond 12", Weapon::Sniper, 5, 15.0f, 0.0f, 0.0f, 0, Button::Fire | Button::Scoped},
        {"sniper at 12", Weapon::Sniper, 5, 12.0f, 0.0f, 0.0f, 0, Button::Fire},
    };
    for (const Case& c : cases) {
        Bots b;
        const int s = b.fighter(V3{0.0f, 0.0f, 0.0f}, V3{0.0f, 0.0f, c.hd}, c.gun);
        sim::Slot& me = b.slot(s);
        me.state.ammo = c.ammo;
        me.state.yaw = c.yaw;
        me.state.pitch = c.pitch;
        me.reactTimer = c.react;
        pinDraw(b.r->rng, 1, kLow);  // aim at the head, level with the eye
        const sim::Input in = b.r->botInput(s);
        EXPECT_EQ(in.buttons & kShoot, c.expected) << c.name;
    }
}

// --- Strafing, jumping, sliding ------------------------------------------------------------

TEST(BotMove, RangeBandsAndStrafe) {
    struct Case {
        float dist;
        int dir;
        uint16_t moves;
    };
    // Beyond 20 the bot closes in, from 7 up to 20 it holds its distance, and below 7 it backs
    // off. Throughout, it strafes Right for strafeDir 1 and Left for -1.
    const Case cases[] = {
        {25.0f, 1, Button::Forward | Button::Right}, {20.5f, -1, Button::Forward | Button::Left},
        {20.0f, 1, Button::Right},                   {10.0f, -1, Button::Left},
        {7.0f, 1, Button::Right},                    {6.9f, 1, Button::Back | Button::Right},
        {3.0f, -1, Button::Back | Button::Left},
    };
    for (const Case& c : cases) {
        Bots b;
        const int s = b.fighter(V3{0.0f, 0.0f, 0.0f}, V3{0.0f, 0.0f, c.dist});
        b.slot(s).strafeDir = c.dir;
        pinDraw(b.r->rng, 1, kLow);  // head aim: the distance is exactly c.dist
        const sim::Input in = b.r->botInput(s);
        EXPECT_EQ(in.buttons & kMove, c.moves) << c.dist << " " << c.dir;
    }
}

TEST(BotMove, StrafeRedraws) {
    struct Case {
        int draw;  // 2: the timer, 3: the direction
        uint32_t x;
        int timer;
        int dir;
    };
    // With strafeTimer 1, the second draw sets the strafe timer, 18 to 57, and the third sets the
    // direction: left below 0.5, right from 0.5.
    const Case cases[] = {{2, kLow, 18, 0}, {2, kHigh, 57, 0}, {3, drawFor(0.4999), 0, -1}, {3, drawFor(0.5), 0, 1}};
    for (const Case& c : cases) {
        Bots b;
        const int s = b.fighter(V3{0.0f, 0.0f, 0.0f}, V3{0.0f, 0.0f, 10.0f});
        b.slot(s).strafeTimer = 1;
        pinDraw(b.r->rng, c.draw, c.x);
        const sim::Input in = b.r->botInput(s);
        if (c.timer) {
            EXPECT_EQ(b.slot(s).strafeTimer, c.timer);
        }
        if (c.dir) {
            EXPECT_EQ(b.slot(s).strafeDir, c.dir);
            EXPECT_EQ(in.buttons & (Button::Left | Button::Right), c.dir > 0 ? Button::Right : Button::Left);
        }
    }
}

TEST(BotMove, JumpChanceInCombat) {
    // The jump roll is the second draw, after head aim, and the bot jumps below 0.015.
    for (const auto& [u, jumps] : {std::pair{0.0149, true}, std::pair{0.0151, false}}) {
        Bots b;
        const int s = b.fighter(V3{0.0f, 0.0f, 0.0f}, V3{0.0f, 0.0f, 10.0f});
        pinDraw(b.r->rng, 2, drawFor(u));
        EXPECT_EQ((b.r->botInput(s).buttons & Button::Jump) != 0, jumps) << u;
    }
}

TEST(BotMove, SlidesOnlyWhenFastAndHoldsTheSlide) {
    struct Case {
        bool fighting;
        double u;
        float speed;
        bool slides;
        int draws;
    };
    // Only speeds above 8 allow a slide. The chance is 0.006 when walking and 0.004 when fighting,
    // and starting a slide costs one more draw for its length.
    const Case cases[] = {
        {false, 0.0059, 9.0f, true, 2},  {false, 0.0061, 9.0f, false, 1}, {false, 0.0, 8.0f, false, 1},
        {true, 0.0039, 9.0f, true, 4},   {true, 0.0041, 9.0f, false, 3},
    };
    for (const Case& c : cases) {
        Bots b;
        int s;
        int slideDraw;
        if (c.fighting) {
            s = b.fighter(V3{0.0f, 0.0f, 0.0f}, V3{0.0f, 0.0f, 10.0f});
            slideDraw = 3;  // after head aim and jump
        } else {
            b.map().navNodes[0] = V3{0.0f, 0.0f, 30.0f};
            s = b.bot(V3{0.0f, 0.0f, 0.0f}, 0.0f, Weapon::Shotgun);
            b.slot(s).retargetTimer = 100;
            // When walking, the slide roll is the first draw.
            slideDraw = 1;
        }
        b.slot(s).state.vel = V3{0.0f, 0.0f, c.speed};
        pinDraw(b.r->rng, slideDraw, drawFor(c.u));
        const uint32_t before = b.r->rng.state;
        const sim::Input in = b.r->botInput(s);
        EXPECT_EQ((in.buttons & Button::Slide) != 0, c.slides) << c.fighting << " " << c.u;
        EXPECT_EQ(drawsBetween(before, b.r->rng.state), c.draws);
        if (!c.slides) continue;
        const int held = b.slot(s).slideTicks;
        // The held length lies from 30 to 50 ticks.
        EXPECT_GE(held, 30);
        EXPECT_LE(held, 50);
        // Held, counted down, no more rolls.
        const uint32_t mid = b.r->rng.state;
        EXPECT_NE(b.r->botInput(s).buttons & Button::Slide, 0);
        EXPECT_EQ(b.slot(s).slideTicks, held - 1);
        // Fighting still draws head aim and jump while the slide is held.
        EXPECT_EQ(drawsBetween(mid, b.r->rng.state), c.fighting ? 2 : 0);
    }
}

// --- Throws when cornered ------------------------------------------------------------------

TEST(BotThrow, OnlyWhenCorneredAndLucky) {
    struct Case {
        const char* name;
        uint8_t ammo;
        uint8_t reload;
        float dist;
        int react;
        bool cornered;
    };
    // Cornered means out of ammo or reloading for more than 20 ticks, with the foe at 5 rather
    // than 13, and the reaction down to 1. Only then is a throw rolled.
    const Case cases[] = {
        {"empty and close", 0, 0, 5.0f, 0, true},
        {"long reload", 3, 21, 5.0f, 0, true},
        {"short reload", 3, 20, 5.0f, 0, false},
        {"loaded", 1, 0, 5.0f, 0, false},
        {"far", 0, 0, 13.0f, 0, false},
        {"reaction ends now", 0, 0, 5.0f, 1, true},
        {"still reacting", 0, 0, 5.0f, 2, false},
    };
    for (const Case& c : cases) {
        for (const uint32_t x : {kLow, kHigh}) {
            Bots b;
            const int s = b.fighter(V3{0.0f, 0.0f, 0.0f}, V3{0.0f, 0.0f, c.dist});
            sim::Slot& me = b.slot(s);
            me.state.ammo = c.ammo;
            me.state.reloadTicks = c.reload;
            me.reactTimer = c.react;
            pinDraw(b.r->rng, 3, x);  // after head aim and jump
            uint32_t before = b.r->rng.state;
            const sim::Input in = b.r->botInput(s);
            // When cornered, the throw roll is the third draw, before the slide roll, making four
            // draws.
            EXPECT_EQ(drawsBetween(before, b.r->rng.state), c.cornered ? 4 : 3) << c.name;
            // kLow lies under every chance tried here and throws; kHigh does not throw.
            EXPECT_EQ((in.buttons & Button::Throw) != 0, c.cornered && x == kLow) << c.name;
        }
    }

    // The chance: skill x 0.03 + 0.02.
    for (const auto& [skill, u, throws] : {std::tuple{1.0f, 0.0499, true}, std::tuple{1.0f, 0.0501, false},
                                           std::tuple{0.0f, 0.0199, true}, std::tuple{0.0f, 0.0201, false}}) {
        Bots b(skill);
        const int s = b.fighter(V3{0.0f, 0.0f, 0.0f}, V3{0.0f, 0.0f, 5.0f});
        b.slot(s).state.ammo = 0;
        pinDraw(b.r->rng, 3, drawFor(u));
        EXPECT_EQ((b.r->botInput(s).buttons & Button::Throw) != 0, throws) << skill << " " << u;
    }

    // Throwing while a slide is held keeps the slide without another roll.
    Bots b;
    const int s = b.fighter(V3{0.0f, 0.0f, 0.0f}, V3{0.0f, 0.0f, 5.0f});
    b.slot(s).state.ammo = 0;
    b.slot(s).slideTicks = 5;
    pinDraw(b.r->rng, 3, kLow);
    const uint32_t before = b.r->rng.state;
    const sim::Input in = b.r->botInput(s);
    EXPECT_EQ(in.buttons & (Button::Throw | Button::Slide), Button::Throw | Button::Slide);
    EXPECT_EQ(b.slot(s).slideTicks, 4);
    // Head aim, jump and the throw roll, with no slide roll while the slide is held.
    EXPECT_EQ(drawsBetween(before, b.r->rng.state), 3);
}

// --- Edges, lava and momentum --------------------------------------------------------------

TEST(BotEdge, ForwardStopsShortOfGapsAndLava) {
    struct Case {
        const char* name;
        bool onGround;
        float edge;      // the floor ends at z = edge
        float beyondY;   // top of a floor beyond the edge
        uint8_t beyond;  // its paint; 0: nothing beyond
        bool forward;
    };
    // On the ground the probe reaches 2.6 ahead, and in the air 4.2. Lava beyond stops the bot,
    // and a drop to a floor 11 down is accepted but one of 11.5 is not.
    const Case cases[] = {
        {"open floor", true, 50.0f, 0.0f, 0, true},
        {"edge inside 2.6", true, 2.5f, 0.0f, 0, false},
        {"edge beyond 2.6", true, 2.7f, 0.0f, 0, true},
        {"in the air it looks further", false, 3.0f, 0.0f, 0, false},
        {"in the air, edge beyond 4.2", false, 4.3f, 0.0f, 0, true},
        {"lava ahead", true, 2.0f, 0.0f, sim::Paint::Lava, false},
        {"floor 11 down", true, 2.0f, -11.0f, sim::Paint::Stone, true},
        {"floor 11.5 down", true, 2.0f, -11.5f, sim::Paint::Stone, false},
    };
    for (const Case& c : cases) {
        Bots b;
        if (c.beyond != 0) {
            b.floors({floorBox(-50, -50, 50, c.edge), floorBox(-50, c.edge, 50, 60, c.beyondY, c.beyond)});
        } else {
            b.floors({floorBox(-50, -50, 50, c.edge)});
        }
        b.map().navNodes[0] = V3{0.0f, 0.0f, 30.0f};
        const int s = b.bot(V3{0.0f, 0.0f, 0.0f}, 0.0f, Weapon::Shotgun);
        sim::Slot& me = b.slot(s);
        me.retargetTimer = 100;
        // Keeping only Alive among the flags takes the bot off the ground.
        if (!c.onGround) me.state.flags = PlayerFlag::Alive;
        // A held slide and stuckCount 1 make Slide and Jump pressed along with Forward, so the
        // probe has to drop all three.
        me.slideTicks = 5;
        me.stuckCount = 1;  // jumping
        const sim::Input in = b.r->botInput(s);
        const uint16_t all = Button::Forward | Button::Jump | Button::Slide;
        EXPECT_EQ(in.buttons & all, c.forward ? all : 0) << c.name;
    }
}

TEST(BotEdge, BackAndStrafeProbes) {
    struct Case {
        const char* name;
        float foe;  // enemy at (0, 0, foe)
        int dir;
        sim::Solid floor;
        uint16_t moves;
        int dirAfter;
        bool jumps;
    };
    // At 5 from the foe the bot backs off, and at 10 it only strafes. A floor ending 1.5 behind
    // stops both the backing and the jump. An edge 1.5 to the strafing side turns the strafe
    // around, and with edges on both sides the bot keeps its direction.
    const Case cases[] = {
        {"backing off an edge", 5.0f, 1, floorBox(-50, -1.5f, 50, 50), Button::Right, 1, false},
        {"backing off safely", 5.0f, 1, floorBox(-50, -50, 50, 50), Button::Back | Button::Right, 1, true},
        // Right is -x at yaw 0.
        {"edge on the right", 10.0f, 1, floorBox(-1.5f, -50, 50, 50), Button::Left, -1, false},
        {"edge on the left", 10.0f, -1, floorBox(-50, -50, 1.5f, 50), Button::Right, 1, false},
        {"edges on both sides", 10.0f, 1, floorBox(-1.5f, -50, 1.5f, 50), Button::Right, 1, false},
    };
    for (const Case& c : cases) {
        Bots b;
        b.floors({c.floor});
        const int s = b.fighter(V3{0.0f, 0.0f, 0.0f}, V3{0.0f, 0.0f, c.foe});
        b.slot(s).strafeDir = c.dir;
        b.slot(s).stuckCount = 1;  // jumping
        pinDraw(b.r->rng, 1, kLow);
        const sim::Input in = b.r->botInput(s);
        EXPECT_EQ(in.buttons & kMove, c.moves) << c.name;
        EXPECT_EQ(b.slot(s).strafeDir, c.dirAfter) << c.name;
        EXPECT_EQ((in.buttons & Button::Jump) != 0, c.jumps) << c.name;
    }
}

TEST(BotEdge, MomentumTowardAGapCounterSteers) {
    struct Case {
        const char* name;
        float yaw;
        V3 node;
        V3 vel;
        sim::Solid floor;
        uint16_t moves;
    };
    const float pi = 3.1415927f;
    // A sideways speed of 6 toward the edge 2 to the right replaces Forward by a step away from
    // that edge, while 1.4 is too slow to count. Facing -z while carried +z toward the floor's end
    // at z = 2, the bot keeps walking forward.
    const Case cases[] = {
        {"sliding sideways off", 0.0f, {0, 0, 30}, {-6, 0, 0}, floorBox(-2, -50, 50, 50), Button::Left},
        {"too slow to matter", 0.0f, {0, 0, 30}, {-1.4f, 0, 0}, floorBox(-2, -50, 50, 50), Button::Forward},
        {"carried backward off", pi, {0, 0, -30}, {0, 0, 6}, floorBox(-50, -50, 50, 2), Button::Forward},
        {"carried along safely", 0.0f, {0, 0, 30}, {0, 0, 6}, floorBox(-50, -50, 50, 50), Button::Forward},
    };
    for (const Case& c : cases) {
        Bots b;
        b.floors({c.floor});
        b.map().navNodes[0] = c.node;
        const int s = b.bot(V3{0.0f, 0.0f, 0.0f}, c.yaw, Weapon::Shotgun);
        b.slot(s).retargetTimer = 100;
        b.slot(s).state.vel = c.vel;
        const sim::Input in = b.r->botInput(s);
        EXPECT_EQ(in.buttons & kMove, c.moves) << c.name;
    }
}

TEST(BotEdge, NoJumpWithoutALanding) {
    // Moving at 5 toward an edge, the bot jumps only when the floor reaches past 5. At 4.9 it
    // walks on without jumping.
    for (const auto& [edge, jumps] : {std::pair{4.9f, false}, std::pair{5.1f, true}}) {
        Bots b;
        b.floors({floorBox(-50, -50, 50, edge)});
        b.map().navNodes[0] = V3{0.0f, 0.0f, 30.0f};
        const int s = b.bot(V3{0.0f, 0.0f, 0.0f}, 0.0f, Weapon::Shotgun);
        b.slot(s).retargetTimer = 100;
        b.slot(s).state.vel = V3{0.0f, 0.0f, 5.0f};
        b.slot(s).stuckCount = 1;  // jumping
        const sim::Input in = b.r->botInput(s);
        EXPECT_EQ(in.buttons & kMove, Button::Forward) << edge;
        EXPECT_EQ((in.buttons & Button::Jump) != 0, jumps) << edge;
    }
}

// --- Unsticking ----------------------------------------------------------------------------

TEST(BotStuck, ChecksEveryTwentyTicks) {
    struct Case {
        const char* name;
        uint32_t tick;
        V3 lastPos;
        int stuckBefore;
        int navBefore;
        int stuckAfter;
        int navAfter;
        int extraDraws;
    };
    // The bot stands at the origin; node 1 at (0, 0, 2) is the nearest, node 0 is far.
    const Case cases[] = {
        {"not a check tick", 21, {0, 0, 0}, 1, 0, 1, 0, 0},
        {"first miss", 20, {0, 0, 0}, 0, 0, 1, 0, 0},
        {"moved", 40, {-0.6f, 0, 0.81f}, 2, 0, 0, 0, 0},
        {"barely short", 40, {-0.6f, 0, 0.79f}, 1, 0, 2, 0, 0},
        {"third miss: nearest node", 60, {0, 0, 0}, 2, 0, 0, 1, 0},
        {"third miss at the nearest: drawn", 60, {0, 0, 0}, 2, 1, 0, 0, 1},
    };
    // Checks run on ticks divisible by 20. Moving more than 1 since lastPos clears the count
    // (distances of about 1.008 and 0.992 here), and otherwise the count rises. The third miss
    // resets it and sends the bot to the nearest node, or to a drawn node if it is already there.
    // The pinned 0x80000000 is even, so that draw gives node 0.
    for (const Case& c : cases) {
        Bots b;
        sim::Map& m = b.map();
        m.navCount = 0;
        sim::addNav(m, V3{0.0f, 0.0f, 40.0f});
        sim::addNav(m, V3{0.0f, 0.0f, 2.0f});
        const int s = b.bot(V3{0.0f, 0.0f, 0.0f}, 0.0f, Weapon::Shotgun);
        sim::Slot& me = b.slot(s);
        me.retargetTimer = 100;
        me.lastPos = c.lastPos;
        me.stuckCount = c.stuckBefore;
        me.navNode = c.navBefore;
        b.r->tick = c.tick;
        // The slide roll is the first draw; the node draw, when made, the second.
        pinDraw(b.r->rng, 2, 0x80000000u);
        const uint32_t before = b.r->rng.state;
        b.r->botInput(s);
        EXPECT_EQ(me.stuckCount, c.stuckAfter) << c.name;
        EXPECT_EQ(me.navNode, c.navAfter) << c.name;
        EXPECT_EQ(drawsBetween(before, b.r->rng.state), 1 + c.extraDraws) << c.name;
        // On check ticks lastPos moves to the current position, ready for the next check.
        if (c.tick % 20 == 0) {
            EXPECT_EQ(me.lastPos.x, 0.0f) << c.name;
            EXPECT_EQ(me.lastPos.z, 0.0f) << c.name;
        }
    }
}

TEST(BotStuck, JumpsLetGoAndJumpAgain) {
    Bots b;
    b.map().navNodes[0] = V3{0.0f, 0.0f, 30.0f};
    const int s = b.bot(V3{0.0f, 0.0f, 0.0f}, 0.0f, Weapon::Shotgun);
    b.slot(s).retargetTimer = 100000;
    b.slot(s).stuckCount = 1;
    // jumpTimer before each tick: 0 (-> 14), 14 .. 9 pressed, 8 .. 4 released, 3 .. 0 pressed.
    const char* expected = "JJJJJJJ.....JJJJ";
    std::string got;
    for (int i = 0; i < 16; ++i) {
        // Resetting the tick to 1 on each call keeps the stuck check from running.
        b.r->tick = 1;
        got += (b.r->botInput(s).buttons & Button::Jump) ? 'J' : '.';
    }
    EXPECT_EQ(got, expected);
    // The timer was 0 before the sixteenth tick, so it was reloaded to 14.
    EXPECT_EQ(b.slot(s).jumpTimer, 14);
}

// --- Whole rooms ---------------------------------------------------------------------------

struct RunStats {
    int kills = 0;
    int shots = 0;
    float travelled[sim::kSlots] = {};
    bool finite = true;
    // The sum over ticks of every slot's queued input count.
    int queued = 0;
};

// Ticks a room of eleven bots, keeping scores below a round win so the map stays.
RunStats runBots(Room& r, int ticks) {
    RunStats st;
    uint16_t kills[sim::kSlots] = {};
    uint8_t shots[sim::kSlots] = {};
    V3 last[sim::kSlots] = {};
    bool seen[sim::kSlots] = {};
    for (int t = 0; t < ticks; ++t) {
        r.tick1();
        for (int i = 0; i < sim::kSlots; ++i) {
            sim::Slot& s = r.slots[i];
            if (!s.used) continue;
            const sim::PlayerState& p = s.state;
            // A slot's first appearance only sets its baselines for position and shots.
            if (!seen[i]) {
                seen[i] = true;
                last[i] = p.pos;
                shots[i] = p.shotsFired;
            }
            // Kills are summed as increases since the last tick. The reset below lowers the stored
            // count, so the baseline is taken after it.
            st.kills += s.kills - kills[i];
            if (s.kills >= 8) s.kills = 0;
            kills[i] = s.kills;
            // Counted in uint8_t, so casting the difference back to uint8_t keeps it right when
            // the counter wraps from 255 to 0.
            st.shots += static_cast<uint8_t>(p.shotsFired - shots[i]);
            shots[i] = p.shotsFired;
            const float dx = p.pos.x - last[i].x, dz = p.pos.z - last[i].z;
            // Only horizontal distance is counted.
            st.travelled[i] += std::sqrt(dx * dx + dz * dz);
            last[i] = p.pos;
            st.finite = st.finite && std::isfinite(p.pos.x) && std::isfinite(p.pos.y) && std::isfinite(p.pos.z) &&
                        std::isfinite(p.yaw) && std::isfinite(p.pitch);
            st.queued += s.inputCount;
        }
    }
    return st;
}

class BotRun : public ::testing::TestWithParam<int> {};

TEST_P(BotRun, ElevenBotsMoveShootAndKill) {
    auto r = makeRoom(1000u + static_cast<uint32_t>(GetParam()));
    r->setMap(GetParam());
    r->setBots(11, 0.6f);
    // Allocations are counted only across the run, after setup.
    const int64_t allocs = testalloc::newCalls();
    // 3 × 60 × 60 = 10800 ticks.
    const RunStats st = runBots(*r, 3 * 60 * 60);
    // The ticks must not call any global operator new.
    EXPECT_EQ(testalloc::newCalls(), allocs);
    EXPECT_EQ(r->mapId, GetParam());
    EXPECT_TRUE(st.finite);
    EXPECT_EQ(st.queued, 0);  // a bot's input is applied in the tick that made it
    EXPECT_GT(st.kills, 10);
    EXPECT_GT(st.shots, 100);
    for (int i = 0; i < 11; ++i) {
        // Slots 0 to 10 must still hold the eleven bots.
        EXPECT_TRUE(r->slots[i].used && r->slots[i].bot) << i;
        EXPECT_GT(st.travelled[i], 100.0f) << "slot " << i;
    }
}

// Maps 0 to 14, each listed as mapN, each given makeRoom(1000 + N).
INSTANTIATE_TEST_SUITE_P(EveryMap, BotRun, ::testing::Range(0, 15),
                         [](const ::testing::TestParamInfo<int>& info) { return "map" + std::to_string(info.param); });

TEST(BotRunDeterminism, SameSeedSameMatch) {
    auto a = makeRoom(77);
    auto b = makeRoom(77);
    for (Room* r : {a.get(), b.get()}) {
        r->setMap(5);
        r->setBots(11, 0.8f);
        // Both rooms run the same 1200 ticks from the same start.
        runBots(*r, 1200);
    }
    // Equal generator states, and equal positions and nodes in every slot, show that both matches
    // ran identically.
    EXPECT_EQ(a->rng.state, b->rng.state);
    for (int i = 0; i < sim::kSlots; ++i) {
        EXPECT_EQ(a->slots[i].state.pos.x, b->slots[i].state.pos.x);
        EXPECT_EQ(a->slots[i].state.pos.z, b->slots[i].state.pos.z);
        EXPECT_EQ(a->slots[i].navNode, b->slots[i].navNode);
    }
}

}  // namespace
