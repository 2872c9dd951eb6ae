// Shots, kills, sniper rounds and lag compensation in the room.
#include <gtest/gtest.h>

#include <cmath>

#include "room_util.h"
#include "sim/guns.h"
#include "sim/room.h"

namespace {

using namespace simtest;
using sim::Hitbox;
using sim::Room;
using sim::V3;
namespace Button = sim::Button;
namespace HitPart = sim::HitPart;
namespace KillCause = sim::KillCause;
namespace KillFlag = sim::KillFlag;
namespace ShotKind = sim::ShotKind;
namespace Weapon = sim::Weapon;

// A flat room at tick 101 with an empty history and a shooter at the origin facing +z.
struct ShotRoom {
    std::unique_ptr<Room> r = makeRoom(8);
    int shooter;

    ShotRoom() {
        useFlatMap(*r);
        r->tick = 101;
        shooter = humanAt(*r, V3{0.0f, 0.0f, 0.0f});
    }
    int target(V3 feet) { return humanAt(*r, feet); }
    // Zeroing the fire cooldown lets the next applied input fire at once.
    void arm(uint8_t gun, int ammo) {
        sim::giveGun(r->slots[shooter].state, gun, ammo);
        r->slots[shooter].state.fireCooldown = 0;
    }
    void shoot(uint16_t buttons = Button::Fire, uint32_t view = 0, uint32_t seq = 1) {
        r->apply(shooter, makeInput(seq, buttons, 0.0f, 0.0f, view));
    }
    // The newest shot event; only meaningful once shotCount is above zero.
    const sim::ShotEvent& lastShot() const { return r->shotEvents[r->shotCount - 1]; }
    uint8_t health(int s) const { return r->slots[s].state.health; }
};

// Writes history row of tick t with one hitbox per listed slot (others empty).
void setRow(Room& r, uint32_t t, int slot, Hitbox h) {
    const int i = static_cast<int>((t / 2u) % sim::kHistoryRows);
    if (r.historyTick[i] != static_cast<int32_t>(t)) {
        r.historyTick[i] = static_cast<int32_t>(t);
        r.historyUsed[i] = 0;
        for (Hitbox& e : r.history[i]) e = Hitbox{{0.0f, 0.0f, 0.0f}, 1.6f, 0};
    }
    r.history[i][slot] = h;
    r.historyUsed[i] = static_cast<uint16_t>(r.historyUsed[i] | (1u << slot));
}

// Views are tick times scaled by 256. At tick 100 they are held between 77 and 98 whole ticks: 10
// and 0 rise to 77, anything past 98 falls to 98, and 90 plus 7/256 passes through. At tick 1
// everything becomes 0.
TEST(ClampView, Table) {
    struct Case {
        uint32_t tick;
        uint32_t view;
        uint32_t want;
    };
    const Case cases[] = {
        {100, 10 * 256, 77 * 256},   {100, 200 * 256, 98 * 256}, {100, 90 * 256 + 7, 90 * 256 + 7},
        {100, 0, 77 * 256},          {100, 98 * 256 + 1, 98 * 256}, {1, 5 * 256, 0},
        {22, 5 * 256, 5 * 256},      {23, 0, 1 * 256},           {23, 22 * 256, 22 * 256},
    };
    auto r = makeRoom();
    for (const Case& c : cases) {
        r->tick = c.tick;
        EXPECT_EQ(r->clampView(c.view), c.want) << c.tick << " " << c.view;
    }
}

// Two rows two ticks apart are blended by where the view falls between them: 8*256+128 is a
// quarter of the way, 9*256 the midpoint. Views at or past the newest row take it as is. A move
// longer than 5 jumps instead, to the earlier row before the midpoint and the later row from it
// on; exactly 5, as (3, 4), still glides. Alive needs both rows alive, except on a jump, where it
// comes from the chosen row.
TEST(Rewound, Table) {
    struct Case {
        const char* what;
        V3 later;          // feet of the row at tick 10 (the row at 8 stands at the origin)
        uint8_t alive0, alive1;
        uint32_t view;
        V3 feet;           // expected
        float crouch;
        uint8_t alive;
    };
    // Expected crouch values use the form (c1 - c0) * t + c0, as the checks below use exact
    // equality.
    const float c0 = 1.6f, c1 = 0.95f;
    const float half = (c1 - c0) * 0.5f + c0;
    const float quarter = (c1 - c0) * 0.25f + c0;
    const Case cases[] = {
        {"row 8 exactly", {2, 0, 0}, 1, 1, 8 * 256, {0, 0, 0}, c0, 1},
        {"midpoint", {2, 0, 0}, 1, 1, 8 * 256 + 256, {1, 0, 0}, half, 1},
        {"odd tick is the midpoint", {2, 0, 0}, 1, 1, 9 * 256, {1, 0, 0}, half, 1},
        {"quarter", {2, 0, 0}, 1, 1, 8 * 256 + 128, {0.5f, 0, 0}, quarter, 1},
        {"newest row has no later row", {2, 0, 0}, 1, 1, 10 * 256, {2, 0, 0}, c1, 1},
        {"the future clamps to the newest row", {2, 0, 0}, 1, 1, 60 * 256, {2, 0, 0}, c1, 1},
        {"teleport, second half", {6, 0, 0}, 1, 1, 8 * 256 + 256, {6, 0, 0}, c1, 1},
        {"teleport, first half", {6, 0, 0}, 1, 0, 8 * 256 + 128, {0, 0, 0}, c0, 1},
        {"exactly 5 units glides", {3, 4, 0}, 1, 1, 8 * 256 + 256, {1.5f, 2, 0}, half, 1},
        {"dead before", {2, 0, 0}, 0, 1, 8 * 256 + 128, {0.5f, 0, 0}, quarter, 0},
        {"dead after", {2, 0, 0}, 1, 0, 8 * 256 + 128, {0.5f, 0, 0}, quarter, 0},
    };
    for (const Case& c : cases) {
        auto r = makeRoom();
        r->tick = 11;  // newest row: tick 10
        setRow(*r, 8, 0, Hitbox{{0, 0, 0}, c0, c.alive0});
        setRow(*r, 10, 0, Hitbox{c.later, c1, c.alive1});
        Hitbox h{};
        ASSERT_TRUE(r->rewound(0, c.view, &h)) << c.what;
        EXPECT_EQ(h.feet.x, c.feet.x) << c.what;
        EXPECT_EQ(h.feet.y, c.feet.y) << c.what;
        EXPECT_EQ(h.feet.z, c.feet.z) << c.what;
        EXPECT_EQ(h.crouch, c.crouch) << c.what;
        EXPECT_EQ(h.alive, c.alive) << c.what;
    }
}

// Rewinding needs the rows around the view to hold the ticks asked for. It fails with no rows,
// with only row 8 for a view past it, and once row 72 has replaced row 8.
TEST(Rewound, FailsWithoutBothRows) {
    auto r = makeRoom();
    r->tick = 11;
    Hitbox h{};
    EXPECT_FALSE(r->rewound(0, 8 * 256, &h));
    setRow(*r, 8, 0, Hitbox{{0, 0, 0}, 1.6f, 1});
    EXPECT_FALSE(r->rewound(0, 8 * 256 + 10, &h));  // no row 10
    setRow(*r, 10, 0, Hitbox{{0, 0, 0}, 1.6f, 1});
    EXPECT_TRUE(r->rewound(0, 8 * 256 + 10, &h));
    setRow(*r, 72, 0, Hitbox{{0, 0, 0}, 1.6f, 1});  // takes row 8's place in the ring
    EXPECT_FALSE(r->rewound(0, 8 * 256, &h));
}

// A player who joined (or left) between two rows is judged from the row that has them,
// as the client shows them from their first (or last) snapshot.
TEST(Rewound, ARowFromBeforeTheSlotWasUsedIsSkipped) {
    struct Case {
        const char* what;
        bool used0, used1;
        uint32_t view;
        bool found;
        float x;  // expected feet.x
    };
    const Case cases[] = {
        {"joined after row 8, early view", false, true, 8 * 256 + 64, true, 20.0f},
        {"joined after row 8, view at row 8", false, true, 8 * 256, true, 20.0f},
        {"left after row 8, late view", true, false, 8 * 256 + 448, true, 10.0f},
        {"in neither row", false, false, 8 * 256 + 256, false, 0.0f},
    };
    for (const Case& c : cases) {
        auto r = makeRoom();
        r->tick = 11;
        setRow(*r, 8, 1, Hitbox{{0, 0, 0}, 1.6f, 1});
        setRow(*r, 10, 1, Hitbox{{0, 0, 0}, 1.6f, 1});
        if (c.used0) setRow(*r, 8, 0, Hitbox{{10, 0, 0}, 1.6f, 1});
        if (c.used1) setRow(*r, 10, 0, Hitbox{{20, 0, 0}, 1.6f, 1});
        Hitbox h{};
        EXPECT_EQ(r->rewound(0, c.view, &h), c.found) << c.what;
        if (!c.found) continue;
        EXPECT_EQ(h.feet.x, c.x) << c.what;
        EXPECT_EQ(h.alive, 1) << c.what;
    }
}

// At tick 40, recordHistory writes row 20. Feet and crouch keep hundredths: 1.234 becomes 1.23,
// -5.678 becomes -5.68. Slot 1 joined and left, so it is stored dead with crouch 1.6 and left out
// of the used mask.
TEST(History, RecordsRoundedPositions) {
    auto r = makeRoom();
    useFlatMap(*r);
    const int a = humanAt(*r, V3{1.234f, 0.0f, -5.678f});
    r->slots[a].state.crouch = 0.955f;
    r->join();
    r->leave(1);
    r->tick = 40;
    r->recordHistory();
    const int row = 20;
    EXPECT_EQ(r->historyTick[row], 40);
    // Expected values are whole hundredths times 0.01f, so exact float equality can hold.
    EXPECT_EQ(r->history[row][a].feet.x, 123.0f * 0.01f);
    EXPECT_EQ(r->history[row][a].feet.z, -568.0f * 0.01f);
    EXPECT_EQ(r->history[row][a].crouch, sim::round01(0.955f));
    EXPECT_EQ(r->history[row][a].alive, 1);
    EXPECT_EQ(r->history[row][1].alive, 0);
    EXPECT_EQ(r->history[row][1].crouch, 1.6f);
    EXPECT_EQ(r->historyUsed[row], 1u << a);
    // round01 rounds halves away from zero, turns NaN into -1e7 and clamps to plus or minus 1e7.
    EXPECT_EQ(sim::round01(-0.125f), -13.0f * 0.01f);  // half away from zero
    EXPECT_EQ(sim::round01(0.125f), 13.0f * 0.01f);
    EXPECT_EQ(sim::round01(std::nanf("")), -1e7f);
    EXPECT_EQ(sim::round01(-1e9f), -1e7f);
    EXPECT_EQ(sim::round01(1e9f), 1e7f);
}

// With targets in line at 10 and 20, only the nearer is struck, in the head, for 100. The ray ends
// about 0.34 short of its feet's z.
TEST(Hitscan, OnlyTheNearerOfTwoInALineIsHit) {
    // Both slot orders: the loop must keep the nearest victim and its part.
    for (int nearFirst = 0; nearFirst < 2; ++nearFirst) {
        ShotRoom f;
        const int a = f.target(V3{0.0f, 0.0f, nearFirst ? 10.0f : 20.0f});
        const int b = f.target(V3{0.0f, 0.0f, nearFirst ? 20.0f : 10.0f});
        const int nearSlot = nearFirst ? a : b;
        const int farSlot = nearFirst ? b : a;
        f.shoot();
        ASSERT_EQ(f.r->shotCount, 1);
        const sim::ShotEvent& e = f.lastShot();
        EXPECT_EQ(e.hit, nearSlot);
        EXPECT_EQ(e.part, HitPart::Head) << nearFirst;
        EXPECT_EQ(e.damage, 100);
        EXPECT_EQ(e.judged, nearSlot);
        EXPECT_EQ(e.late, 0);
        EXPECT_EQ(e.kind, ShotKind::Hitscan);
        EXPECT_EQ(e.normal.z, 0.0f);
        EXPECT_NEAR(e.end.z, 10.0f - 0.34f, 0.05f);
        EXPECT_EQ(f.health(farSlot), 100);
        EXPECT_FALSE(isAlive(f.r->slots[nearSlot]));
    }
}

// A box face at z 5 stops the shot before the target at 10. There is no hit (255) and no damage.
// The end lies on the face, with a normal pointing back at the shooter, and the target is still
// named as judged.
TEST(Hitscan, AWallShieldsAndGivesItsNormal) {
    ShotRoom f;
    addBox(*f.r, V3{-5.0f, 0.0f, 5.0f}, V3{5.0f, 5.0f, 6.0f});
    const int t = f.target(V3{0.0f, 0.0f, 10.0f});
    f.shoot();
    const sim::ShotEvent& e = f.lastShot();
    EXPECT_EQ(e.hit, 255);
    EXPECT_EQ(e.damage, 0);
    EXPECT_EQ(f.health(t), 100);
    EXPECT_NEAR(e.end.z, 5.0f, 1e-4f);
    EXPECT_EQ(e.normal.z, -1.0f);
    EXPECT_EQ(e.judged, t);  // a near miss in front of the shooter
}

// A head shot deals 100 and a body shot 55: 100 health leaves 45, 55 or less dies, 56 leaves 1. A
// kill records killer, part, cause, gun and a rounded distance of 10, and starts the respawn
// timer.
TEST(Hitscan, DamageSequences) {
    struct Case {
        const char* what;
        float feetY;  // 0: eye level meets the head; 0.6: the body
        uint8_t health;
        uint8_t healthAfter;  // 0: killed
        uint8_t part;
    };
    const Case cases[] = {
        {"head kills a full player", 0.0f, 100, 0, HitPart::Head},
        {"body leaves 45", 0.6f, 100, 45, HitPart::Body},
        {"second body hit kills", 0.6f, 45, 0, HitPart::Body},
        {"damage equal to health kills", 0.6f, 55, 0, HitPart::Body},
        {"one more survives", 0.6f, 56, 1, HitPart::Body},
    };
    for (const Case& c : cases) {
        ShotRoom f;
        const int t = f.target(V3{0.0f, c.feetY, 10.0f});
        f.r->slots[t].state.health = c.health;
        f.shoot();
        const sim::ShotEvent& e = f.lastShot();
        EXPECT_EQ(e.part, c.part) << c.what;
        EXPECT_EQ(f.health(t), c.healthAfter) << c.what;
        EXPECT_EQ(isAlive(f.r->slots[t]), c.healthAfter > 0) << c.what;
        EXPECT_EQ(f.r->killCount, c.healthAfter > 0 ? 0 : 1) << c.what;
        if (c.healthAfter == 0) {
            const sim::KillEvent& k = f.r->killEvents[0];
            EXPECT_EQ(k.killer, f.shooter);
            EXPECT_EQ(k.victim, t);
            EXPECT_EQ(k.part, c.part);
            EXPECT_EQ(k.cause, KillCause::Shot);
            EXPECT_EQ(k.gun, Weapon::Pistol);
            EXPECT_EQ(k.distance, 10);
            EXPECT_EQ(f.r->slots[t].respawnTimer, sim::kRespawnTicks);
        }
    }
}

// Both targets are alive in the row the view names. One dead now but alive there is reported late,
// with no damage. One 1.5 aside is a near miss, and late wins over near. A slot that has left
// counts as neither, though the row still holds it.
TEST(Hitscan, LateCandidatesAndNearMisses) {
    struct Case {
        const char* what;
        bool deadOne;  // slot "late": dead now, alive in the history on the line of fire
        bool nearOne;  // slot "near": alive, 1.5 to the side of the line
        uint8_t judged;  // 0: late, 1: near, 255: none
        uint8_t late;
    };
    const Case cases[] = {
        {"late only", true, false, 0, 1},
        {"near miss only", false, true, 1, 0},
        {"late replaces the near miss", true, true, 0, 1},
        {"nobody", false, false, 255, 0},
    };
    for (const Case& c : cases) {
        ShotRoom f;
        const int late = f.target(V3{0.0f, 0.0f, 10.0f});
        const int near = f.target(V3{1.5f, 0.0f, 12.0f});
        // Tick 101: the newest row is tick 100; the view is exactly that row.
        setRow(*f.r, 100, late, Hitbox{{0.0f, 0.0f, 10.0f}, 1.6f, 1});
        setRow(*f.r, 100, near, Hitbox{{1.5f, 0.0f, 12.0f}, 1.6f, 1});
        if (c.deadOne) {
            f.r->slots[late].state.flags = 0;
        } else {
            f.r->leave(late);
        }
        if (!c.nearOne) f.r->leave(near);
        f.shoot(Button::Fire, 100 * 256);
        const sim::ShotEvent& e = f.lastShot();
        const uint8_t judged = c.judged == 0 ? late : (c.judged == 1 ? near : 255);
        EXPECT_EQ(e.hit, 255) << c.what;
        EXPECT_EQ(e.damage, 0) << c.what;
        EXPECT_EQ(e.judged, judged) << c.what;
        EXPECT_EQ(e.late, c.late) << c.what;
        EXPECT_EQ(e.view, 100u * 256u) << c.what;
        if (judged == late) {
            EXPECT_EQ(e.judgedFeet.z, 10.0f) << c.what;
        } else if (judged == near) {
            EXPECT_EQ(e.judgedFeet.x, 1.5f) << c.what;
        } else {
            EXPECT_EQ(e.judgedCrouch, 0.0f) << c.what;
        }
    }
}

// The target stood on the line at tick 98 and was 3 aside by tick 100, so a human shot with view
// 98 hits it.
TEST(Hitscan, JudgedAgainstTheRewoundPosition) {
    // The target stood in the line of fire at the shooter's view, and has since stepped aside.
    ShotRoom f;
    const int t = f.target(V3{3.0f, 0.0f, 10.0f});
    setRow(*f.r, 98, t, Hitbox{{0.0f, 0.0f, 10.0f}, 1.6f, 1});
    setRow(*f.r, 100, t, Hitbox{{3.0f, 0.0f, 10.0f}, 1.6f, 1});
    f.shoot(Button::Fire, 98 * 256);
    EXPECT_EQ(f.lastShot().hit, t);
    EXPECT_EQ(f.lastShot().view, 98u * 256u);

    // A bot's shot looks at the newest row, whatever view its input carries.
    ShotRoom g;
    const int u = g.target(V3{3.0f, 0.0f, 10.0f});
    setRow(*g.r, 98, u, Hitbox{{0.0f, 0.0f, 10.0f}, 1.6f, 1});
    setRow(*g.r, 100, u, Hitbox{{3.0f, 0.0f, 10.0f}, 1.6f, 1});
    g.r->slots[g.shooter].bot = true;
    g.shoot(Button::Fire, 98 * 256);
    EXPECT_EQ(g.lastShot().hit, 255);
    EXPECT_EQ(g.lastShot().view, 100u * 256u);
}

// Alt fire with two rounds loaded records 18 shot events and one kill, flagged Volley.
TEST(Hitscan, CoachGunVolleyFiresEighteenPellets) {
    ShotRoom f;
    const int t = f.target(V3{0.0f, 0.6f, 4.0f});
    f.arm(Weapon::CoachGun, 2);
    f.shoot(Button::AltFire);
    EXPECT_EQ(f.r->shotCount, 18);
    ASSERT_EQ(f.r->killCount, 1);
    EXPECT_EQ(f.r->killEvents[0].victim, t);
    EXPECT_EQ(f.r->killEvents[0].flags, KillFlag::Volley);  // magazine 2: no LastRound
    EXPECT_EQ(f.r->killEvents[0].gun, Weapon::CoachGun);
}

// With 96 shot events stored none is added, but the body shot still deals its 55.
TEST(Hitscan, ShotListKeepsNinetySixButDamageGoesOn) {
    ShotRoom f;
    const int t = f.target(V3{0.0f, 0.6f, 4.0f});
    f.r->shotCount = 96;
    f.shoot();
    EXPECT_EQ(f.r->shotCount, 96);
    EXPECT_EQ(f.health(t), 45);
}

// A scoped sniper shot launches a round instead of striking at once. The launch event ends at the
// round's reach, z 400. The round is freed on the step it meets the face at 99.99, leaving a
// landed event with the wall's normal and a start at y 1.6.
TEST(SniperRound, LandsOnAWallAfterTwentyFiveTicks) {
    ShotRoom f;
    // The round makes 239.99994 units a second: a face at 100 is reached in tick 26.
    addBox(*f.r, V3{-10.0f, 0.0f, 99.99f}, V3{10.0f, 10.0f, 101.0f});
    f.arm(Weapon::Sniper, 5);
    f.shoot(Button::Fire | Button::Scoped);
    ASSERT_EQ(f.r->shotCount, 1);
    EXPECT_EQ(f.lastShot().kind, ShotKind::RoundLaunched);
    EXPECT_NEAR(f.lastShot().end.z, 400.0f, 1e-3f);
    EXPECT_EQ(f.r->rounds[0].used, 1);
    for (int i = 1; i <= 25; ++i) {
        ++f.r->tick;
        f.r->stepRounds();
        EXPECT_EQ(f.r->rounds[0].used, i < 25 ? 1 : 0) << i;
    }
    ASSERT_EQ(f.r->shotCount, 2);
    const sim::ShotEvent& e = f.lastShot();
    EXPECT_EQ(e.kind, ShotKind::RoundLanded);
    EXPECT_NEAR(e.end.z, 99.99f, 1e-4f);
    EXPECT_EQ(e.normal.z, -1.0f);
    EXPECT_EQ(e.hit, 255);
    EXPECT_EQ(e.from.y, 1.6f);
}

// In the open the round is freed after travelling its full 400 units, and its landed event has a
// zero normal.
TEST(SniperRound, IntoTheOpenEndsAtItsReach) {
    ShotRoom f;
    // On a pillar well above the floor, so the drop never meets the ground.
    addBox(*f.r, V3{-1.0f, 0.0f, -1.0f}, V3{1.0f, 100.0f, 1.0f});
    sim::spawnPlayer(f.r->slots[f.shooter].state, sim::Spawn{{0.0f, 100.0f, 0.0f}, 0.0f});
    f.arm(Weapon::Sniper, 5);
    f.shoot(Button::Fire | Button::Scoped);
    int ticks = 0;
    while (f.r->rounds[0].used && ticks < 300) {
        ++f.r->tick;
        f.r->stepRounds();
        ++ticks;
    }
    EXPECT_EQ(ticks, 100);  // 400 units at 4 a tick, long before 180 ticks
    const sim::ShotEvent& e = f.lastShot();
    EXPECT_EQ(e.kind, ShotKind::RoundLanded);
    EXPECT_EQ(e.normal.x, 0.0f);
    EXPECT_EQ(e.normal.y, 0.0f);
    EXPECT_EQ(e.normal.z, 0.0f);
    EXPECT_NEAR(f.r->rounds[0].travelled, 400.0f, 1e-3f);
    EXPECT_LT(e.end.y, 101.6f - 5.0f);  // dropped 4 units/s^2 for 5/3 s
}

// A round too slow to reach anything is freed after 180 steps and reports landing with no surface.
TEST(SniperRound, ASlowRoundExpiresAfterOneEightyTicks) {
    auto r = makeRoom();
    useFlatMap(*r);
    r->tick = 50;
    sim::SniperRound& s = r->rounds[3];
    s = sim::SniperRound{};
    s.used = 1;
    s.shooter = 4;
    s.gun = Weapon::Sniper;
    s.start = s.pos = V3{0.0f, 50.0f, 0.0f};
    s.vel = V3{1.0f, 0.0f, 0.0f};
    for (int i = 1; i <= 180; ++i) {
        ++r->tick;
        r->stepRounds();
        EXPECT_EQ(s.used, i < 180 ? 1 : 0) << i;
    }
    EXPECT_EQ(r->shotCount, 1);
    EXPECT_EQ(r->shotEvents[0].kind, ShotKind::RoundLanded);
    EXPECT_EQ(r->shotEvents[0].normal.y, 0.0f);
}

// An unscoped last round carries Unscoped and LastRound from launch. Striking at 50 adds LongShot.
// The landed event records the victim, 200 damage and the feet it was judged against.
TEST(SniperRound, LastUnscopedRoundKillsWithItsFlags) {
    ShotRoom f;
    const int t = f.target(V3{0.0f, 0.6f, 50.0f});
    f.arm(Weapon::Sniper, 1);
    f.shoot(Button::Fire);
    EXPECT_EQ(f.r->rounds[0].killFlags, KillFlag::Unscoped | KillFlag::LastRound);
    for (int i = 0; i < 20 && f.r->rounds[0].used; ++i) {
        ++f.r->tick;
        f.r->stepRounds();
    }
    ASSERT_EQ(f.r->killCount, 1);
    const sim::KillEvent& k = f.r->killEvents[0];
    EXPECT_EQ(k.victim, t);
    EXPECT_EQ(k.gun, Weapon::Sniper);
    EXPECT_EQ(k.flags, KillFlag::Unscoped | KillFlag::LastRound | KillFlag::LongShot);
    const sim::ShotEvent& e = f.lastShot();
    EXPECT_EQ(e.kind, ShotKind::RoundLanded);
    EXPECT_EQ(e.hit, t);
    EXPECT_EQ(e.judged, t);
    EXPECT_EQ(e.damage, 200);
    EXPECT_EQ(e.judgedFeet.z, 50.0f);
}

// With every round entry in use the shot is lost without any event, yet a round is still taken
// from the magazine.
TEST(SniperRound, ThirtyThreeInFlightLosesTheShot) {
    ShotRoom f;
    for (sim::SniperRound& s : f.r->rounds) s.used = 1;
    f.arm(Weapon::Sniper, 5);
    f.shoot(Button::Fire | Button::Scoped);
    EXPECT_EQ(f.r->shotCount, 0);
    EXPECT_EQ(f.r->slots[f.shooter].state.ammo, 4);  // fired all the same
}

// The distance is rounded: 10.2 gives 10, 29.5 gives 30, 300 caps at 255, and (0, 5, 10), about
// 11.18, gives 11. LongShot goes by the true distance, so 29.5 lacks it and 30.0 has it. Airborne
// needs the victim off the ground and well above the floor: 5 up counts, 1 up does not.
TEST(Kill, FlagsAndDistance) {
    struct Case {
        const char* what;
        V3 victim;      // the killer stands at the origin
        bool onGround;
        uint8_t distance;
        uint8_t flags;
    };
    const Case cases[] = {
        {"near", {0, 0, 10.2f}, true, 10, 0},
        {"rounds half up", {0, 0, 29.5f}, true, 30, 0},
        {"long shot at 30", {0, 0, 30.0f}, true, 30, KillFlag::LongShot},
        {"far away caps at 255", {0, 0, 300.0f}, true, 255, KillFlag::LongShot},
        {"in the air, floor far below", {0, 5.0f, 10.0f}, false, 11, KillFlag::Airborne},
        {"in the air, floor near", {0, 1.0f, 10.0f}, false, 10, 0},
    };
    for (const Case& c : cases) {
        ShotRoom f;
        const int v = f.target(c.victim);
        // Clears only OnGround, leaving Alive and the other flags.
        if (!c.onGround) f.r->slots[v].state.flags &= static_cast<uint8_t>(~sim::PlayerFlag::OnGround);
        f.r->kill(v, f.shooter, HitPart::Body, V3{0, 0, 1}, KillCause::Shot, Weapon::Pistol, 0);
        ASSERT_EQ(f.r->killCount, 1) << c.what;
        EXPECT_EQ(f.r->killEvents[0].distance, c.distance) << c.what;
        EXPECT_EQ(f.r->killEvents[0].flags, c.flags) << c.what;
    }
}

// A kill on an already dead victim adds no event and changes no score.
TEST(Kill, ADeadPlayerCannotDieAgain) {
    ShotRoom f;
    const int v = f.target(V3{0, 0, 5});
    f.r->kill(v, f.shooter, 1, V3{0, 0, 1}, KillCause::Shot, 1, 0);
    f.r->kill(v, f.shooter, 1, V3{0, 0, 1}, KillCause::Shot, 1, 0);
    EXPECT_EQ(f.r->killCount, 1);
    EXPECT_EQ(f.r->slots[v].deaths, 1);
    EXPECT_EQ(f.r->slots[f.shooter].kills, 1);
}

// At y -20.5, off the ground, an input with no buttons is enough to trigger the fall. The death
// has killer 255, cause Fall, no distance or part, and points down, and the roster is marked
// changed.
TEST(Kill, FallingOutIsADeathWithoutKiller) {
    ShotRoom f;
    sim::PlayerState& s = f.r->slots[f.shooter].state;
    s.pos = V3{150.0f, -20.5f, 0.0f};
    s.flags &= static_cast<uint8_t>(~sim::PlayerFlag::OnGround);
    f.shoot(0);
    ASSERT_EQ(f.r->killCount, 1);
    const sim::KillEvent& k = f.r->killEvents[0];
    EXPECT_EQ(k.killer, 255);
    EXPECT_EQ(k.victim, f.shooter);
    EXPECT_EQ(k.cause, KillCause::Fall);
    EXPECT_EQ(k.distance, 0);
    EXPECT_EQ(k.part, 0);
    EXPECT_EQ(k.dir.y, -1.0f);
    EXPECT_EQ(f.r->slots[f.shooter].deaths, 1);
    EXPECT_TRUE(f.r->rosterDirty);
}

// The kill that brings a player to 10 makes them winner and starts a 360-tick countdown. Kills
// during the countdown are logged as events but scored nowhere. The last countdown tick moves to
// the next map, clears winner and scores, and brings both players back alive.
TEST(Kill, TheTenthKillWinsAndTheNextMapResetsScores) {
    auto r = makeRoom(8);
    r->setMap(3);
    const int a = r->join();
    const int b = r->join();
    r->slots[a].kills = 9;
    r->kill(b, a, 1, V3{0, 0, 1}, KillCause::Shot, 1, 0);
    EXPECT_EQ(r->slots[a].kills, 10);
    EXPECT_EQ(r->slots[b].deaths, 1);
    EXPECT_EQ(r->winner, a);
    EXPECT_EQ(r->countdown, 360);

    // Kills during the countdown count nowhere.
    r->kill(a, b, 1, V3{0, 0, 1}, KillCause::Shot, 1, 0);
    EXPECT_EQ(r->slots[b].kills, 0);
    EXPECT_EQ(r->slots[a].deaths, 0);
    EXPECT_EQ(r->winner, a);
    EXPECT_EQ(r->killCount, 2);

    for (int i = 0; i < 359; ++i) r->tick1();
    EXPECT_EQ(r->mapId, 3);
    EXPECT_EQ(r->countdown, 1);
    r->tick1();
    EXPECT_EQ(r->mapId, 4);
    EXPECT_EQ(r->winner, 255);
    EXPECT_EQ(r->countdown, 0);
    EXPECT_EQ(r->slots[a].kills, 0);
    EXPECT_EQ(r->slots[b].deaths, 0);
    EXPECT_TRUE(isAlive(r->slots[a]));
    EXPECT_TRUE(isAlive(r->slots[b]));
}

// On the firing range the killer's count stays put, the victim's death counts with the range
// respawn time, and no countdown starts.
TEST(Kill, TheFiringRangeCountsDeathsOnly) {
    auto r = makeRoom(8);
    useFlatMap(*r, true);
    const int a = humanAt(*r, V3{0, 0, 0});
    const int b = humanAt(*r, V3{0, 0, 5});
    r->slots[a].kills = 9;
    r->kill(b, a, 1, V3{0, 0, 1}, KillCause::Shot, 1, 0);
    EXPECT_EQ(r->slots[a].kills, 9);
    EXPECT_EQ(r->slots[b].deaths, 1);
    EXPECT_EQ(r->slots[b].respawnTimer, sim::kRangeRespawnTicks);
    EXPECT_EQ(r->countdown, 0);
}

}  // namespace
