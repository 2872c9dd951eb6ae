// Gun table, getting guns, pellet directions and hit shapes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "player_util.h"
#include "sim/detmath.h"
#include "sim/guns.h"
#include "sim/weapons.h"
#include "../common/param_names.h"

namespace {

using namespace simtest;
namespace HitPart = sim::HitPart;
using sim::Hitbox;
using sim::PlayerState;
using sim::V3;
namespace Weapon = sim::Weapon;

// Compares exact bit patterns, so a one-ulp drift fails and -0.0 is told apart from 0.0, which ==
// would call equal.
uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }

// Angle between two directions, well conditioned for small angles.
double angleBetween(V3 a, V3 b) {
    // Widens to double first, so the cross and dot products keep the digits that small pellet
    // angles need.
    const double ax = a.x, ay = a.y, az = a.z, bx = b.x, by = b.y, bz = b.z;
    const double cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
    // atan2 of |a x b| over a . b gives the angle without normalising, since both terms scale by
    // |a||b|. Near zero it stays accurate where acos of a dot close to 1 would lose most digits.
    return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), ax * bx + ay * by + az * bz);
}

double length(V3 v) {
    // Double-precision length, used to check that each pellet direction is unit to within 1e-6.
    return std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y + static_cast<double>(v.z) * v.z);
}

// Rebuilds the aim with the sim's own polySin and polyCos, so shotDir can be compared to it bit
// for bit. Positive yaw turns x positive, and pitch feeds y directly.
V3 lookDir(float yaw, float pitch) {
    const float cp = sim::polyCos(pitch);
    return V3{sim::polySin(yaw) * cp, sim::polySin(pitch), sim::polyCos(yaw) * cp};
}

// --- Gun table ---

TEST(WeaponSpec, KindsAboveEightReadRowZero) {
    // Kinds past the table must resolve to the very same row as Weapon::None, checked by address,
    // and not read past the end.
    for (int gun : {9, 100, 255}) {
        const sim::WeaponSpec& row = sim::weaponSpec(static_cast<uint8_t>(gun));
        EXPECT_EQ(&row, &sim::weaponSpec(Weapon::None));
        EXPECT_EQ(row.magazine, 0);
        EXPECT_EQ(row.heatCap, 1);  // the bloom divides by it
    }
    // Every real row also needs a positive heatCap, or the bloom would divide by zero.
    for (int gun = 0; gun < sim::kWeaponKinds; ++gun) EXPECT_GT(sim::weaponSpec(static_cast<uint8_t>(gun)).heatCap, 0);
}

TEST(WeaponSpec, RowsHoldTheirNumbers) {
    // Spot values from the table; the ring and reach tests below read pelletSpread, pellets,
    // magazine and heatPerShot from these same rows.
    const sim::WeaponSpec& coach = sim::weaponSpec(Weapon::CoachGun);
    EXPECT_EQ(coach.magazine, 2);
    EXPECT_EQ(coach.fireTicks, 9);
    EXPECT_EQ(coach.reloadTicks, 102);
    EXPECT_EQ(coach.pellets, 9);
    EXPECT_EQ(coach.altRounds, 2);
    EXPECT_EQ(coach.pelletSpread, 0.055f);
    const sim::WeaponSpec& carbine = sim::weaponSpec(Weapon::Carbine);
    EXPECT_EQ(carbine.headDamage, 68);
    EXPECT_EQ(carbine.range, 350.0f);
    EXPECT_EQ(carbine.spread, 0.006f);
    EXPECT_EQ(sim::weaponSpec(Weapon::Sniper).bodyDamage, 200);
    EXPECT_EQ(sim::weaponSpec(Weapon::Smg).magazine, 50);
}

// --- giveGun ---

struct GiveCase {
    uint8_t held;
    int heldAmmo;
    uint8_t gun;
    int ammo;
    int wantAmmo;
    int wantCooldown;  // from a cooldown of 3
};

class Give : public ::testing::TestWithParam<GiveCase> {};

TEST_P(Give, TopsUpTheSameKindAndDelaysASwitch) {
    const GiveCase c = GetParam();
    // The cases show the outcomes. On the same kind, a pistol with 5 keeps 5 when offered 2 and
    // rises to 5 from 2. On a switch the cooldown goes from 3 to 15, kind 12 ends with no ammo,
    // and -4 offered ammo gives 0.
    PlayerState s = standingAt({0, 0, 0});
    s.gun = c.held;
    s.ammo = static_cast<uint8_t>(c.heldAmmo);
    // A starting cooldown of 3 lets the expectations separate the two cases: 3 means a top-up
    // added no delay, and 15 means the switch delay replaced a smaller value.
    s.fireCooldown = 3;
    // A running reload is set so each case can show that giveGun cancels it.
    s.reloadTicks = 30;
    sim::giveGun(s, c.gun, c.ammo);
    EXPECT_EQ(s.gun, c.gun);
    EXPECT_EQ(s.ammo, c.wantAmmo);
    EXPECT_EQ(s.fireCooldown, c.wantCooldown);
    EXPECT_EQ(s.reloadTicks, 0);
}

INSTANTIATE_TEST_SUITE_P(Guns, Give,
                         ::testing::Values(GiveCase{Weapon::Pistol, 5, Weapon::Pistol, 2, 5, 3},
                                           GiveCase{Weapon::Pistol, 2, Weapon::Pistol, 5, 5, 3},
                                           GiveCase{Weapon::Pistol, 2, Weapon::Shotgun, 5, 2, 15},
                                           GiveCase{Weapon::Smg, 40, Weapon::Shotgun, 0, 0, 15},
                                           GiveCase{Weapon::None, 0, Weapon::Sniper, 3, 3, 15},
                                           GiveCase{Weapon::Pistol, 6, 12, 3, 0, 15},
                                           GiveCase{Weapon::Pistol, 6, Weapon::Smg, -4, 0, 15}),
                         [](const ::testing::TestParamInfo<GiveCase>& info) {
                             const GiveCase& c = info.param;
                             const size_t i = info.index;
                             (void)c;
                             (void)i;
                             // The name is built only from the held and offered gun and ammo, with
                             // no index, so two cases with equal fields would clash.
                             return testnames::gun(c.held) + testnames::num(c.heldAmmo) + "_takes_" + testnames::gun(c.gun) + testnames::num(c.ammo);
                         });

TEST(Give, KeepsALongerSwitchDelay) {
    PlayerState s = standingAt({0, 0, 0});
    // 40 already exceeds the 15-tick switch delay and must survive: the delay only raises the
    // cooldown, never lowers it.
    s.fireCooldown = 40;
    sim::giveGun(s, Weapon::Sniper, 5);
    EXPECT_EQ(s.fireCooldown, 40);
}

// --- Gun pads ---

struct PadCase {
    bool range;
    uint8_t held;
    int ammo;
    int reloadTicks;
    uint8_t padGun;
    V3 offset;  // player feet relative to the pad
    bool takes;
};

class Pad : public ::testing::TestWithParam<PadCase> {};

TEST_P(Pad, TakesAWantedGunWithinReach) {
    const PadCase c = GetParam();
    static sim::Map m;
    // The map is static, so it is reassigned from flatMap on every case; otherwise pads added by
    // earlier cases would stay in the record.
    m = flatMap();
    m.range = c.range;
    sim::addGunPad(m, sim::GunPad{{3.0f, 0.0f, -2.0f}, 0, 0});  // never ready below
    sim::addGunPad(m, sim::GunPad{{3.0f, 0.0f, -2.0f}, c.padGun, sim::PadKind::Bag});
    PlayerState s = standingAt({3.0f + c.offset.x, c.offset.y, -2.0f + c.offset.z});
    s.gun = c.held;
    s.ammo = static_cast<uint8_t>(c.ammo);
    s.reloadTicks = static_cast<uint8_t>(c.reloadTicks);
    const PlayerState before = s;
    // The third argument is a ready mask with bit i for pad i. 0x2 readies only the second pad, so
    // a take returns its index 1, and the decoy pad 0 with kind 0 is never ready.
    const int got = sim::takeFromPad(s, m, 0x2u);
    if (!c.takes) {
        EXPECT_EQ(got, -1);
        EXPECT_EQ(s.gun, before.gun);
        EXPECT_EQ(s.ammo, before.ammo);
        return;
    }
    EXPECT_EQ(got, 1);
    EXPECT_EQ(s.gun, c.padGun);
    // A take fills the pad gun's whole magazine and cancels any reload. The 15-tick switch delay
    // applies only when the kind changes, and otherwise the cooldown stays at the 0 set by
    // standingAt.
    EXPECT_EQ(s.ammo, sim::weaponSpec(c.padGun).magazine);
    EXPECT_EQ(s.reloadTicks, 0);
    EXPECT_EQ(s.fireCooldown, c.padGun != c.held ? 15 : 0);
}

// Feet exactly on the pad's centre.
constexpr V3 kOn{0.0f, 0.0f, 0.0f};

// On an ordinary map a same-kind pad is wanted only when something is short. A shotgun with 2 is
// refused, while 1, or 2 with a reload running, are taken. Pads of kind 0 or kind 9 are never
// taken. On the range any other kind is swapped at once, and the same-kind rule still holds: a
// sniper with 5 is refused and one with 4 takes.
INSTANTIATE_TEST_SUITE_P(
    Guns, Pad,
    ::testing::Values(
        // Ordinary map: only the unarmed, the pistol and a top-up want a pad.
        PadCase{false, Weapon::Shotgun, 2, 0, Weapon::Sniper, kOn, false},
        PadCase{false, Weapon::Pistol, 6, 0, Weapon::Sniper, kOn, true},
        PadCase{false, Weapon::None, 0, 0, Weapon::Smg, kOn, true},
        PadCase{false, Weapon::Shotgun, 2, 0, Weapon::Shotgun, kOn, false},
        PadCase{false, Weapon::Shotgun, 1, 0, Weapon::Shotgun, kOn, true},
        PadCase{false, Weapon::Shotgun, 2, 30, Weapon::Shotgun, kOn, true},
        PadCase{false, Weapon::Pistol, 6, 0, Weapon::Pistol, kOn, false},
        PadCase{false, Weapon::None, 0, 0, 0, kOn, false},
        PadCase{false, Weapon::None, 0, 0, 9, kOn, false},
        // The firing range swaps any other kind at once.
        PadCase{true, Weapon::Shotgun, 2, 0, Weapon::Sniper, kOn, true},
        PadCase{true, Weapon::Sniper, 5, 0, Weapon::Sniper, kOn, false},
        PadCase{true, Weapon::Sniper, 4, 0, Weapon::Sniper, kOn, true},
        // Reach: 1.25 across, from 0.6 below the pad to 1.9 above it.
        PadCase{false, Weapon::None, 0, 0, Weapon::Smg, V3{1.25f, 0.0f, 0.0f}, true},
        PadCase{false, Weapon::None, 0, 0, Weapon::Smg, V3{1.26f, 0.0f, 0.0f}, false},
        PadCase{false, Weapon::None, 0, 0, Weapon::Smg, V3{0.0f, 0.0f, -1.26f}, false},
        PadCase{false, Weapon::None, 0, 0, Weapon::Smg, V3{0.0f, -0.6f, 0.0f}, true},
        PadCase{false, Weapon::None, 0, 0, Weapon::Smg, V3{0.0f, -0.61f, 0.0f}, false},
        PadCase{false, Weapon::None, 0, 0, Weapon::Smg, V3{0.0f, 1.9f, 0.0f}, true},
        PadCase{false, Weapon::None, 0, 0, Weapon::Smg, V3{0.0f, 1.91f, 0.0f}, false}),
                         [](const ::testing::TestParamInfo<PadCase>& info) {
                             const PadCase& c = info.param;
                             const size_t i = info.index;
                             (void)c;
                             (void)i;
                             // The index is part of the name because the reach cases share their
                             // held and pad guns.
                             return std::to_string(i) + "_" + testnames::gun(c.held) + "_at_" + testnames::gun(c.padGun) + "_pad";
                         });

TEST(Pad, NotReadyOrDeadTakesNothing) {
    static sim::Map m;
    m = flatMap();
    sim::addGunPad(m, sim::GunPad{{0.0f, 0.0f, 0.0f}, Weapon::Smg, sim::PadKind::Bag});
    PlayerState s = standingAt({0, 0, 0});
    s.gun = Weapon::None;
    // Mask 0 means no pad is ready, so nothing is taken even with the player standing on it.
    EXPECT_EQ(sim::takeFromPad(s, m, 0u), -1);
    // Clearing the flags stands for a dead player: with pad 0 ready the take still returns -1 and
    // the gun is unchanged.
    s.flags = 0;
    EXPECT_EQ(sim::takeFromPad(s, m, 1u), -1);
    EXPECT_EQ(s.gun, Weapon::None);
}

TEST(Pad, TheFirstWantedPadInMapOrderWins) {
    static sim::Map m;
    m = flatMap();
    sim::addGunPad(m, sim::GunPad{{0.5f, 0.0f, 0.0f}, Weapon::Pistol, sim::PadKind::Bag});
    sim::addGunPad(m, sim::GunPad{{0.0f, 0.0f, 0.0f}, Weapon::Carbine, sim::PadKind::Bag});
    sim::addGunPad(m, sim::GunPad{{0.0f, 0.0f, 0.0f}, Weapon::Smg, sim::PadKind::Bag});
    PlayerState s = standingAt({0, 0, 0});
    EXPECT_EQ(sim::takeFromPad(s, m, 0x7u), 1);  // the pistol pad is not wanted by a full pistol
    // The carbine and smg pads sit at the same spot and both are ready and wanted. The carbine is
    // earlier in map order, so it is the one taken and its index 1 is returned.
    EXPECT_EQ(s.gun, Weapon::Carbine);
}

// --- Pellet directions ---

TEST(ShotDir, FirstPistolShotGoesWhereTheLookIs) {
    PlayerState s = standingAt({0, 0, 0});
    s.yaw = 0.7f;
    s.pitch = -0.2f;
    s.heat = 24;  // after the first shot from rest
    // heat 24 equals this gun's heat from one shot, so there is no heat before the shot and no
    // bloom. Pellet 0 also carries no ring offset, so the direction must equal lookDir exactly.
    const V3 d = sim::shotDir(s, 17, 0);
    const V3 look = lookDir(0.7f, -0.2f);
    EXPECT_EQ(bitsOf(d.x), bitsOf(look.x));
    EXPECT_EQ(bitsOf(d.y), bitsOf(look.y));
    EXPECT_EQ(bitsOf(d.z), bitsOf(look.z));
}

TEST(ShotDir, BloomGrowsWithTheHeatBeforeTheShot) {
    PlayerState s = standingAt({0, 0, 0});
    const V3 look = lookDir(0.0f, 0.0f);
    const float full = 0.07f;
    for (uint32_t seq = 1; seq < 200; ++seq) {
        // Varying shotsFired and seq gives a new random bloom draw each pass, so the bound holds
        // across about 200 directions, not one.
        s.shotsFired = static_cast<uint8_t>(seq * 7);
        s.heat = 36;  // 12 before the shot
        const double a = angleBetween(sim::shotDir(s, seq, 0), look);
        // The bloom scales with heat before the shot over the cap: 12/72 of the full 0.07 rad is
        // about 0.01167, with 1e-5 slack for float rounding.
        EXPECT_LE(a, full * 12.0 / 72.0 + 1e-5);
        s.heat = 200;  // clamped to the cap
        // Heat past the cap gives at most the full 0.07 rad, so the heat is clamped before
        // scaling.
        EXPECT_LE(angleBetween(sim::shotDir(s, seq, 0), look), full + 1e-5);
    }
}

TEST(ShotDir, SniperAndLeverRifleNeverBloom) {
    // 12 lies past the table and reads row zero, which must add no spread either.
    for (int gunId : {int{Weapon::Sniper}, int{Weapon::LeverRifle}, 12}) {
        const auto gun = static_cast<uint8_t>(gunId);
        PlayerState s = standingAt({0, 0, 0});
        s.gun = gun;
        s.yaw = -2.0f;
        s.pitch = 0.3f;
        // Most heat, and pellet 3 rather than 0, to show that neither bloom nor a ring offset
        // applies to these guns.
        s.heat = 200;
        const V3 d = sim::shotDir(s, 99, 3);
        const V3 look = lookDir(-2.0f, 0.3f);
        EXPECT_EQ(bitsOf(d.x), bitsOf(look.x));
        EXPECT_EQ(bitsOf(d.y), bitsOf(look.y));
        EXPECT_EQ(bitsOf(d.z), bitsOf(look.z));
    }
}

TEST(ShotDir, SameInputsSameBitsAndShotsFiredChangesEveryPellet) {
    PlayerState s = standingAt({0, 0, 0});
    s.gun = Weapon::Shotgun;
    s.heat = 50;
    s.shotsFired = 9;
    V3 first[8];
    // The same state, seq and pellet must give the same bits on a second call, so shotDir keeps no
    // hidden state between calls.
    for (int p = 0; p < 8; ++p) first[p] = sim::shotDir(s, 1234, p);
    PlayerState other = s;
    other.shotsFired = 10;
    for (int p = 0; p < 8; ++p) {
        const V3 again = sim::shotDir(s, 1234, p);
        EXPECT_EQ(bitsOf(again.x), bitsOf(first[p].x));
        EXPECT_EQ(bitsOf(again.y), bitsOf(first[p].y));
        EXPECT_EQ(bitsOf(again.z), bitsOf(first[p].z));
        const V3 changed = sim::shotDir(other, 1234, p);
        // shotsFired must feed the random draw: moving it by one has to change every pellet. Only
        // x is compared, so a change that left x exactly equal would fail.
        EXPECT_NE(bitsOf(changed.x), bitsOf(first[p].x));
    }
}

struct RingCase {
    uint8_t gun;
    int pellets;  // pellets of one shot, a volley included
};

class Ring : public ::testing::TestWithParam<RingCase> {};

TEST_P(Ring, PelletsStayWithinTheirRing) {
    const RingCase c = GetParam();
    const float ps = sim::weaponSpec(c.gun).pelletSpread;
    // n is pellets per round. The coach gun fires two rounds in a volley, 18 pellets in all, and p
    // % n == 0 picks each round's centre pellet.
    const int n = sim::weaponSpec(c.gun).pellets;
    PlayerState s = standingAt({0, 0, 0});
    s.gun = c.gun;
    s.heat = sim::weaponSpec(c.gun).heatPerShot;  // first shot: no bloom
    for (uint32_t seq = 1; seq < 300; seq += 7) {
        // The aim varies with seq, and pitch runs from -1.4 to 1.4 in steps of 0.1, so the ring is
        // checked over many aims.
        s.yaw = static_cast<float>(seq) * 0.37f;
        s.pitch = static_cast<float>(seq % 29) * 0.1f - 1.4f;
        s.shotsFired = static_cast<uint8_t>(seq);
        const V3 look = lookDir(s.yaw, s.pitch);
        for (int p = 0; p < c.pellets; ++p) {
            const V3 d = sim::shotDir(s, seq, p);
            EXPECT_NEAR(length(d), 1.0, 1e-6);
            const double a = angleBetween(d, look);
            // Each round's first pellet stays near the centre, within 0.15 of pelletSpread. The
            // others fall in an annulus from 0.45 to 1.0 of it, for the coach gun's 0.055 from
            // 0.02475 to 0.055 rad.
            if (p % n == 0) {
                EXPECT_LE(a, 0.15 * ps + 1e-5) << "seq " << seq << " pellet " << p;
            } else {
                EXPECT_GE(a, 0.45 * ps - 1e-5) << "seq " << seq << " pellet " << p;
                EXPECT_LE(a, ps + 1e-5) << "seq " << seq << " pellet " << p;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Guns, Ring, ::testing::Values(RingCase{Weapon::Shotgun, 8}, RingCase{Weapon::CoachGun, 18}),
                         [](const ::testing::TestParamInfo<RingCase>& info) {
                             const RingCase& c = info.param;
                             const size_t i = info.index;
                             (void)c;
                             (void)i;
                             return testnames::gun(c.gun);
                         });

TEST(ShotDir, RingPelletsGoRoundTheCentre) {
    // Pellets 1..7 of a shotgun fall in seven different sectors round the look.
    PlayerState s = standingAt({0, 0, 0});
    s.gun = Weapon::Shotgun;
    s.heat = 30;
    int sectors = 0;
    for (int p = 1; p < 8; ++p) {
        const V3 d = sim::shotDir(s, 77, p);
        // With yaw and pitch 0 the look is along +z, right is -x and up is about +y, so atan2(y,
        // -x) places each pellet round the look.
        const double angle = std::atan2(static_cast<double>(d.y), -static_cast<double>(d.x));  // R = (-1, 0, 0), U ~ +y
        constexpr double kPi = std::numbers::pi;
        // Adding pi/7 puts the sector borders halfway between seven evenly spaced spots, and
        // adding 2 pi keeps the floor positive. Angle 0 gives (2pi + pi/7)/(2pi/7) = 7.5, floor 7,
        // and 7 % 7 = 0.
        const int sector = static_cast<int>(std::floor((angle + 2.0 * kPi + kPi / 7.0) / (2.0 * kPi / 7.0))) % 7;
        sectors |= 1 << sector;
    }
    // 0x7F has all seven bits set, so each of the seven pellets landed in a sector of its own.
    EXPECT_EQ(sectors, 0x7F);
}

// --- Hitboxes ---

TEST(HitShapes, StandingAndSquatted) {
    V3 a;
    V3 b;
    V3 head;
    float br = 0.0f;
    float hr = 0.0f;
    // For height 1.6 the body is a capsule from 0.35 to 1.15 above the feet with radius 0.4,
    // spanning -0.05 to 1.55. The head is a sphere of radius 0.34 centred 0.02 below the height,
    // at 1.58, so it reaches 1.92.
    sim::hitShapes(Hitbox{{1.0f, 2.0f, 3.0f}, 1.6f, 1}, &a, &b, &br, &head, &hr);
    EXPECT_EQ(a.y, 2.35f);
    EXPECT_EQ(b.y, 2.0f + 1.15f);
    EXPECT_EQ(head.y, (1.6f - 0.02f) + 2.0f);
    EXPECT_EQ(br, 0.4f);
    EXPECT_EQ(hr, 0.34f);
    EXPECT_EQ(a.x, 1.0f);
    EXPECT_EQ(b.z, 3.0f);
    sim::hitShapes(Hitbox{{0.0f, 0.0f, 0.0f}, 0.95f, 1}, &a, &b, &br, &head, &hr);
    // At height 0.95 the capsule's top end drops to 0.7. Heights 1.6 and 1.7 both give 1.15, so
    // taller heights don't stretch the body.
    EXPECT_NEAR(b.y, 0.7f, 1e-6f);
    sim::hitShapes(Hitbox{{0.0f, 0.0f, 0.0f}, 1.7f, 1}, &a, &b, &br, &head, &hr);
    EXPECT_EQ(b.y, 1.15f);  // never taller than standing
}

struct RayCase {
    V3 origin;
    V3 dir;
    float maxDist;
    uint8_t part;
    float t;  // expected distance (ignored for a miss)
};

class Ray : public ::testing::TestWithParam<RayCase> {};

TEST_P(Ray, HitsTheNearerPart) {
    const RayCase c = GetParam();
    const Hitbox h{{0.0f, 0.0f, 0.0f}, 1.6f, 1};
    // 77 is not a part, so the cases prove a live hitbox writes HitPart::None on a miss rather
    // than leaving the output as it was.
    uint8_t part = 77;
    const float t = sim::rayHitbox(h, c.origin, c.dir, c.maxDist, &part);
    EXPECT_EQ(part, c.part);
    if (c.part == HitPart::None) {
        EXPECT_EQ(t, -1.0f);
    } else {
        EXPECT_NEAR(t, c.t, 1e-5f);
    }
}

// At height 1.5 the head (centre 1.58, r 0.34) is met at 5 - sqrt(0.34^2 - 0.08^2), about 4.66955.
// The capsule's top cap (centre 1.15, r 0.4) is met at about 4.8064, so the head wins. At 1.4 they
// give 4.71156 and 4.68775, and the body wins.
INSTANTIATE_TEST_SUITE_P(
    Guns, Ray,
    ::testing::Values(
        RayCase{{0.0f, 1.58f, -5.0f}, {0.0f, 0.0f, 1.0f}, 100.0f, HitPart::Head, 5.0f - 0.34f},  // through the head
        RayCase{{0.0f, 1.0f, -5.0f}, {0.0f, 0.0f, 1.0f}, 100.0f, HitPart::Body, 4.6f},           // the cylinder
        RayCase{{0.0f, 1.0f, -5.0f}, {0.0f, 0.0f, 1.0f}, 4.5f, HitPart::None, 0.0f},             // out of reach
        RayCase{{0.0f, 10.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 100.0f, HitPart::Head, 10.0f - 1.92f}, // from above
        RayCase{{0.0f, -5.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 100.0f, HitPart::Body, 5.0f - 0.05f},   // from below
        RayCase{{0.0f, 1.5f, -5.0f}, {0.0f, 0.0f, 1.0f}, 100.0f, HitPart::Head, 4.669545f},      // head nearer
        RayCase{{0.0f, 1.4f, -5.0f}, {0.0f, 0.0f, 1.0f}, 100.0f, HitPart::Body, 4.687750f},      // top cap nearer
        RayCase{{0.5f, 1.0f, -5.0f}, {0.0f, 0.0f, 1.0f}, 100.0f, HitPart::None, 0.0f},           // beside the body
        RayCase{{0.0f, 2.0f, -5.0f}, {0.0f, 0.0f, -1.0f}, 100.0f, HitPart::None, 0.0f}),
                         [](const ::testing::TestParamInfo<RayCase>& info) {
                             const RayCase& c = info.param;
                             const size_t i = info.index;
                             (void)c;
                             (void)i;
                             return "ray" + std::to_string(i);
                         });        // facing away

TEST(Hitbox, DeadHitboxIsNeverHitAndLeavesThePart) {
    // The last field 0 marks the hitbox as dead. Both queries return -1, sweepHitbox leaves part
    // at 42, and rayHitbox takes a null part pointer.
    const Hitbox h{{0.0f, 0.0f, 0.0f}, 1.6f, 0};
    uint8_t part = 42;
    EXPECT_EQ(sim::sweepHitbox(h, {0.0f, 1.0f, -5.0f}, {0.0f, 0.0f, 1.0f}, 100.0f, 0.5f, &part), -1.0f);
    EXPECT_EQ(part, 42);
    EXPECT_EQ(sim::rayHitbox(h, {0.0f, 1.0f, -5.0f}, {0.0f, 0.0f, 1.0f}, 100.0f, nullptr), -1.0f);
}

TEST(Hitbox, ASweptGunHitsWhatARayJustMisses) {
    const Hitbox h{{0.0f, 0.0f, 0.0f}, 1.6f, 1};
    const V3 o{0.55f, 1.0f, -5.0f};
    const V3 d{0.0f, 0.0f, 1.0f};
    // The ray passes 0.55 from the axis, outside the body's 0.4 radius, and at height 1.0 the head
    // is out of reach.
    EXPECT_EQ(sim::rayHitbox(h, o, d, 100.0f, nullptr), -1.0f);
    uint8_t part = 0;
    // Sweeping a radius of 0.18 widens the body to 0.58, so the same ray now hits at 5 -
    // sqrt(0.58^2 - 0.55^2), about 5 - 0.1841 = 4.8159.
    const float t = sim::sweepHitbox(h, o, d, 100.0f, 0.18f, &part);
    EXPECT_EQ(part, HitPart::Body);
    EXPECT_NEAR(t, 5.0f - std::sqrt(0.58f * 0.58f - 0.55f * 0.55f), 1e-4f);
}

TEST(Hitbox, FromInsideTheHeadTheExitCounts) {
    const Hitbox h{{0.0f, 0.0f, 0.0f}, 1.6f, 1};
    uint8_t part = 0;
    // The ray starts at the head's centre, inside the sphere, and reports the exit at one radius,
    // 0.34, rather than a miss.
    const float t = sim::rayHitbox(h, {0.0f, 1.58f, 0.0f}, {0.0f, 0.0f, 1.0f}, 100.0f, &part);
    EXPECT_EQ(part, HitPart::Head);
    EXPECT_NEAR(t, 0.34f, 1e-6f);
}

// Below a crouch of about 0.95 the body stays the same and only the head moves, so the
// head can be slid to exactly the body's distance along a ray from straight above.
TEST(Hitbox, ATieGoesToTheHead) {
    int ties = 0;
    for (float top : {4.0f, 3.0f, 2.5f, 5.0f, 6.0f, 7.5f, 9.0f, 12.0f}) {
        const V3 o{0.0f, top, 0.0f};
        const V3 d{0.0f, -1.0f, 0.0f};
        uint8_t part = 0;
        // A height of -5 puts the head far below, so this ray from above meets only the body and
        // gives the body's distance.
        const float body = sim::rayHitbox(Hitbox{{0.0f, 0.0f, 0.0f}, -5.0f, 1}, o, d, 100.0f, &part);
        ASSERT_EQ(part, HitPart::Body);
        // Smallest crouch whose head is hit: search the float bit patterns.
        uint32_t lo = bitsOf(0.5f);
        uint32_t hi = bitsOf(0.9f);
        // Binary search over raw bits: for positive floats the uint32 order matches numeric order.
        // It finds the smallest height in [0.5, 0.9] that reports the head, which is where head
        // and body distances meet.
        while (lo < hi) {
            const uint32_t mid = lo + (hi - lo) / 2;
            sim::rayHitbox(Hitbox{{0.0f, 0.0f, 0.0f}, std::bit_cast<float>(mid), 1}, o, d, 100.0f, &part);
            if (part == HitPart::Head) {
                hi = mid;
            } else {
                lo = mid + 1;
            }
        }
        const float t = sim::rayHitbox(Hitbox{{0.0f, 0.0f, 0.0f}, std::bit_cast<float>(lo), 1}, o, d, 100.0f, &part);
        ASSERT_EQ(part, HitPart::Head);
        // At that height the head's distance may equal the body's exactly. A count here means the
        // equal distance was reported as Head.
        if (t == body) ++ties;
    }
    // At least one of the eight start heights must land on an exact tie; otherwise the tie rule
    // would go untested.
    EXPECT_GT(ties, 0);
}

}  // namespace
