// The player step. Every expression keeps its operand order and every constant its
// exact bits: the room, the client and the WebAssembly build must agree to the bit.
#include "sim/player.h"

#include <bit>

#include "sim/detmath.h"

namespace sim {
namespace {

// Spelling these constants as bit patterns fixes their exact float bits, so no build depends on
// how a decimal literal rounds.
constexpr float kDt = std::bit_cast<float>(0x3C888889u);          // 1/60 s
constexpr float kGravity = std::bit_cast<float>(0x3ED55556u);     // per airborne tick
constexpr float kSlideTime = std::bit_cast<float>(0x3F555556u);   // 50 ticks
constexpr float kSlideAccel = std::bit_cast<float>(0x3E866667u);  // per tick at most
constexpr float kSubstep3 = std::bit_cast<float>(0x3BB60B61u);    // dt / 3
// Length of each substep when stepPlayer splits a tick in two.
constexpr float kSubstep2 = 0.008333334f;

constexpr float kHalf = 0.4f;      // footprint half-width
constexpr float kHeight = 1.8f;    // collision body height
// Highest rise that moveAcross climbs and that fall still lands on, measured from the feet.
constexpr float kStepUp = 0.5f;
// Slack for comparing feet with solid tops; it is also the gap left between the body and a wall or
// ceiling it is pushed clear of.
constexpr float kFloorTol = 0.001f;
// How far below the feet snapToFloor still finds a floor for a grounded body.
constexpr float kSnapDepth = 0.4f;
// Least y of a terrain normal that counts as standable; steeper terrain blocks step-ups and
// deflects falls.
constexpr float kWalkableY = 0.7f;
// Target speed of ground acceleration; ws can exceed it on diagonals, but the walking branch caps
// its target at this value.
constexpr float kWishSpeed = 10.5f;
constexpr float kStand = 1.6f;
constexpr float kSlideCrouch = 0.95f;
// Least fire cooldown, in ticks, that switching to a different gun imposes.
constexpr int kSwitchDelay = 15;

// The held-button flags are left out so that they can be rebuilt from this tick's buttons after
// edges are found against last tick's.
constexpr uint8_t kKeptFlags = PlayerFlag::Alive | PlayerFlag::OnGround | PlayerFlag::Sliding |
                               PlayerFlag::AirJumpUsed | PlayerFlag::SlideQueued;

// Guns that load round by round: a partial magazine reloads faster and a trigger press
// can stop the reload with the rounds loaded so far.
struct PerRound {
    float start;  // fraction of the full reload before the first round is in
    float step;   // fraction per further round
};

// Returns false and leaves out untouched for guns that reload the whole magazine at once.
bool perRound(uint8_t gun, PerRound* out) {
    switch (gun) {
        case Weapon::Pistol: *out = {0.42f, 0.06f}; return true;
        case Weapon::Shotgun: *out = {0.42f, 0.2f}; return true;
        case Weapon::Sniper: *out = {0.3f, 0.09f}; return true;
        case Weapon::LeverRifle: *out = {0.2f, 0.075f}; return true;
        case Weapon::CoachGun: *out = {0.42f, 0.16f}; return true;
        default: return false;
    }
}

inline int imin(int a, int b) { return a < b ? a : b; }
inline int imax(int a, int b) { return a > b ? a : b; }
inline float fabs1(float v) { return v < 0.0f ? -v : v; }

// The footprint is a square of side 2 * kHalf; strict comparisons mean a body exactly touching a
// face does not overlap it.
inline bool overlaps(const Solid& s, float x, float z) {
    return x + kHalf > s.min.x && x - kHalf < s.max.x && z + kHalf > s.min.z && z - kHalf < s.max.z;
}

// Top of a solid under the body: a ramp counts at its highest footprint corner.
inline float topUnder(const Solid& s, float x, float z) {
    // Kinds outside the rise range are treated as flat at max.y.
    if (s.ramp < Ramp::RisePosX || s.ramp > Ramp::RiseNegZ) return s.max.y;
    // Keeping the highest of the four footprint corners puts the feet on the uphill edge of a
    // ramp.
    float t = solidTop(s, x - kHalf, z - kHalf);
    t = fmax2(t, solidTop(s, x + kHalf, z + kHalf));
    t = fmax2(t, solidTop(s, x - kHalf, z + kHalf));
    return fmax2(t, solidTop(s, x + kHalf, z - kHalf));
}

// A grid size of zero marks a map without terrain; every terrain query below checks this first.
inline bool hasTerrain(const Map& m) { return m.terrain.n != 0; }

// Whether the collision body standing at `feet` is clear of every solid. Terrain is not asked.
// Solids the body's footprint at (x, z) can overlap, from the map's grid: every other
// solid fails `overlaps`, so the loops below visit them as a full scan would skip them.
struct Near {
    uint64_t words[SolidGrid::kWords];
    int count;
    // solidsNear fills the candidate bitset for the footprint box and returns how many 64-bit
    // words hold it.
    Near(const Map& m, float x, float z) { count = solidsNear(m, x - kHalf, x + kHalf, z - kHalf, z + kHalf, words); }
    // The next solid in index order, or -1.
    int next() {
        // Takes the lowest set bit of the current word and clears it with x & (x - 1); for
        // example, bit 3 of word 1 yields solid 67. The word index persists, so repeated calls
        // walk upward and do not revisit a solid.
        for (; word < count; ++word) {
            if (words[word] != 0) {
                const int i = word * 64 + __builtin_ctzll(words[word]);
                words[word] &= words[word] - 1;
                return i;
            }
        }
        return -1;
    }
    // Drops every solid up to and including index i.
    void skipThrough(int i) {
        // Clears every word below i's word, then keeps only bits above i in that word. For
        // example, i = 70 clears word 0 and bits 0..6 of word 1 (mask ~127); bit 63 leaves nothing
        // in its word.
        for (int w = 0; w < (i >> 6) && w < count; ++w) words[w] = 0;
        if ((i >> 6) < count) words[i >> 6] &= (i & 63) == 63 ? 0 : ~((uint64_t{2} << (i & 63)) - 1);
        word = i >> 6;
    }
    // Word that next() is scanning; it only moves forward.
    int word = 0;
};

// Clear means no overlapping solid has its top above the feet by more than kFloorTol while its
// bottom is below the head at feet.y + kHeight.
bool fits(const Map& m, V3 feet) {
    Near near(m, feet.x, feet.z);
    for (int i = near.next(); i >= 0; i = near.next()) {
        const Solid& s = m.solids[i];
        if (!overlaps(s, feet.x, feet.z)) continue;
        const float top = topUnder(s, feet.x, feet.z);
        if (feet.y >= top - kFloorTol || s.min.y >= feet.y + kHeight) continue;
        return false;
    }
    return true;
}

// Moves pos along x (axis 0) or z (axis 2) by d, stepping up low ledges and stopping at walls.
void moveAcross(PlayerState& s, const Map& m, int axis, float d) {
    const bool alongX = axis == 0;
    // a is the coordinate along the moving axis after the move, b the other horizontal coordinate,
    // and c the feet height, which step-ups can raise.
    float a = (alongX ? s.pos.x : s.pos.z) + d;
    const float b = alongX ? s.pos.z : s.pos.x;
    float c = s.pos.y;
    float& vel = alongX ? s.vel.x : s.vel.z;
    // Candidates come from the footprint at the destination, not the start.
    Near near(m, alongX ? a : b, alongX ? b : a);
    for (int i = near.next(); i >= 0; i = near.next()) {
        const Solid& so = m.solids[i];
        const float x = alongX ? a : b;
        const float z = alongX ? b : a;
        if (!overlaps(so, x, z)) continue;
        const float top = topUnder(so, x, z);
        // Solids at or under the feet (within tolerance) or wholly above the head are not in the
        // way.
        if (top - kFloorTol <= c || so.min.y >= c + kHeight) continue;
        // A ledge at most kStepUp above c is climbed when the body fits standing on it; c rises,
        // so later solids are tested from the new height. For example, feet at 0 climb a top at
        // 0.4, while a top at 0.6 blocks.
        if (top - c <= kStepUp && fits(m, V3{x, top, z})) {
            c = top;
        } else {
            const float lo = alongX ? so.min.x : so.min.z;
            const float hi = alongX ? so.max.x : so.max.z;
            // Leaves the body just outside the face it hit: moving +x into a box with min.x 10
            // gives a = 10 - 0.4 - 0.001 = 9.599.
            a = d > 0.0f ? (lo - kHalf) - kFloorTol : (hi + kHalf) + kFloorTol;
            vel = 0.0f;
            // The body now stands elsewhere: the solids after this one are those near there.
            near = Near(m, alongX ? a : b, alongX ? b : a);
            // Solids up to i were already handled, so the rebuilt scan resumes after i.
            near.skipThrough(i);
        }
    }
    // Terrain is checked once, at the final a after all solids, against c including any step-up.
    if (hasTerrain(m)) {
        const float x = alongX ? a : b;
        const float z = alongX ? b : a;
        const float th = terrainHeight(m.terrain, x, z);
        if (th > c + kFloorTol) {
            if (th - c <= kStepUp && terrainNormal(m.terrain, x, z).y >= kWalkableY && fits(m, V3{x, th, z})) {
                c = th;
            } else {
                vel = 0.0f;  // the whole axis move is abandoned, a step-up included
                return;
            }
        }
    }
    // Position is written only here, so a blocked terrain check leaves both this axis and the
    // height unchanged.
    if (alongX) {
        s.pos.x = a;
    } else {
        s.pos.z = a;
    }
    s.pos.y = c;
}

// The floor under a grounded body within the snap depth, or false when it walked off.
bool snapToFloor(PlayerState& s, const Map& m) {
    // best starts far below any floor; the final test against -1e8 tells whether anything was
    // found.
    float best = -1e9f;
    Near near(m, s.pos.x, s.pos.z);
    for (int i = near.next(); i >= 0; i = near.next()) {
        const Solid& so = m.solids[i];
        if (!overlaps(so, s.pos.x, s.pos.z)) continue;
        const float top = topUnder(so, s.pos.x, s.pos.z);
        // A top counts when it lies between kSnapDepth below the feet and kFloorTol above them,
        // and the highest wins. For example, feet at 2.0 with tops 1.7 and 1.5 snap to 1.7; a lone
        // top at 1.5 is out of reach.
        if (s.pos.y - kSnapDepth <= top && top <= s.pos.y + kFloorTol) best = fmax2(best, top);
    }
    if (hasTerrain(m)) {
        const float th = terrainHeight(m.terrain, s.pos.x, s.pos.z);
        // Terrain has no upper bound here, so terrain above the feet lifts the body as well,
        // provided it beats the best solid and is walkable.
        if (th >= s.pos.y - kSnapDepth && th > best && terrainNormal(m.terrain, s.pos.x, s.pos.z).y >= kWalkableY) {
            best = th;
        }
    }
    if (best > -1e8f) {
        s.pos.y = best;
        return true;
    }
    return false;
}

// Vertical move of an airborne substep; returns whether the player landed.
bool fall(PlayerState& s, const Map& m, float h) {
    const float dy = s.vel.y * h;
    float ny = s.pos.y + dy;
    const float old = s.pos.y;
    bool landed = false;
    Near near(m, s.pos.x, s.pos.z);
    // When moving down, every qualifying top replaces ny only if it is higher, so the body lands
    // on the highest top under it that is no more than kStepUp above the start height.
    if (dy <= 0.0f) {
        for (int i = near.next(); i >= 0; i = near.next()) {
            const Solid& so = m.solids[i];
            if (!overlaps(so, s.pos.x, s.pos.z)) continue;
            const float top = topUnder(so, s.pos.x, s.pos.z);
            if (ny < top && so.min.y < ny + kHeight && top - kStepUp <= old) {
                ny = top;
                landed = true;
            }
        }
    } else {
        for (int i = near.next(); i >= 0; i = near.next()) {
            const Solid& so = m.solids[i];
            if (!overlaps(so, s.pos.x, s.pos.z)) continue;
            // A ceiling is a solid whose underside is below the new head but was at or above the
            // head before the move.
            if (so.min.y < ny + kHeight && so.min.y + kFloorTol >= old + kHeight) {
                ny = (so.min.y - kHeight) - kFloorTol;  // the head meets its underside
                if (s.vel.y > 0.0f) s.vel.y = 0.0f;
            }
        }
    }
    float th = 0.0f;
    // th is read only on terrain maps; when the ground is above ny, the body is put on the terrain
    // even if a solid landing set ny.
    if (hasTerrain(m) && (th = terrainHeight(m.terrain, s.pos.x, s.pos.z)) > ny) {
        const V3 n = terrainNormal(m.terrain, s.pos.x, s.pos.z);
        s.pos.y = th;
        if (n.y < kWalkableY) {
            // Too steep to stand on: keep only the velocity along the slope.
            const float dn = (s.vel.x * n.x + s.vel.y * n.y) + s.vel.z * n.z;
            if (dn < 0.0f) {
                s.vel.x = s.vel.x - n.x * dn;
                s.vel.y = s.vel.y - n.y * dn;
                s.vel.z = s.vel.z - n.z * dn;
            }
        }
        // Terrain lands the body only when it is walkable and the move went down; steep ground
        // leaves the body airborne, sliding along the slope.
        if (n.y >= kWalkableY && dy <= 0.0f) landed = true;
    } else {
        s.pos.y = ny;
    }
    if (landed && s.vel.y < 0.0f) s.vel.y = 0.0f;
    return landed;
}

inline float dotWish(float wx, float wz, const V3& v) { return wx * v.x + wz * v.z; }

// Speed drops by max(v, 3) * k * dt per tick, so below 3 it falls at a fixed rate to zero. For
// example, walking at 10 gives n = 10 - 70/60 ≈ 8.83; sliding (k 0.8) loses only about 0.13.
void friction(PlayerState& s) {
    const float v = fsqrt(s.vel.x * s.vel.x + s.vel.z * s.vel.z);
    // The negated test also returns on NaN.
    if (!(v > 0.0f)) return;
    const float k = (s.flags & PlayerFlag::Sliding) ? 0.8f : 7.0f;
    float n = v - (fmax2(v, 3.0f) * k) * kDt;
    n = fmax2(n, 0.0f);
    const float q = n / v;
    s.vel.x = s.vel.x * q;
    s.vel.z = q * s.vel.z;
}

// The reload that a fresh trigger press stops: the rounds already in, as the shortened
// reload timeline counts them. Returns true when it loaded any.
bool interruptReload(PlayerState& s, const WeaponSpec& row, const PerRound& pr) {
    // skip is the ticks that starting with k0 rounds saved, as the reload start computed them; e
    // is the elapsed time on the full timeline. For example, with reloadTicks 100, magazine 6,
    // step 0.06 and start 0.42, k0 2 gives skip 12; r 30 gives e 58, which is not below 36, so
    // frac = 70/100 and n = floor(4.667) + 1 = 5.
    const int k0 = s.ammo;
    const int r = s.reloadTicks;
    const int big = row.reloadTicks;
    const int total = imax(big, 1);
    const int mag = row.magazine;
    int skip = 0;
    if (k0 != 0) {
        const float k = static_cast<float>(imin(k0, mag - 1));
        skip = static_cast<int>(((pr.step * k) * static_cast<float>(big)) + 0.5f);
    }
    const int e = imax(total - skip - r, 0);
    const float tf = static_cast<float>(total);
    const float threshold = pr.start - pr.step;
    const float frac = static_cast<float>(e) < threshold * tf ? static_cast<float>(e) / tf
                                                               : static_cast<float>(e + skip) / tf;
    int n = 0;
    // Round one is in once frac reaches start, and each further step adds one; the 0.001 absorbs
    // float error at exact boundaries.
    if (!(frac < pr.start)) n = static_cast<int>((frac - pr.start) / pr.step + 0.001f) + 1;
    n = imin(imax(n, k0), mag);
    // With nothing gained, reloadTicks is kept, and stepGun returns while the reload is still
    // running.
    if (n <= k0) return false;
    s.ammo = static_cast<uint8_t>(n);
    s.reloadTicks = 0;
    return true;
}

// Bit 0 of s.trigger records that a trigger was held; only a press made while it is clear can
// interrupt a reload. Returns StepEvent bits.
uint32_t stepGun(PlayerState& s, uint16_t buttons, bool throwEdge) {
    if (s.gun == Weapon::None) {
        s.reloadTicks = 0;
        return 0;
    }
    if (throwEdge) {
        s.gun = Weapon::None;  // the ammo stays for the thrown item
        s.reloadTicks = 0;
        return StepEvent::Thrown;
    }
    const WeaponSpec& row = weaponSpec(s.gun);
    const bool fire = (buttons & Button::Fire) != 0;
    const bool alt = (buttons & Button::AltFire) != 0;
    const bool trigger = fire || alt;
    uint32_t ev = 0;
    bool pull = false;  // go on to the trigger (step e); otherwise to the reload start
    if (s.reloadTicks > 0) {
        s.reloadTicks = static_cast<uint8_t>(s.reloadTicks - 1);
        // The reload finishes this tick with a full magazine; a held trigger goes straight on to
        // fire in the same tick.
        if (s.reloadTicks == 0) {
            s.ammo = row.magazine;
            ev |= StepEvent::Reloaded;
            pull = trigger;
            if (!trigger) s.trigger &= static_cast<uint8_t>(~1u);
        } else if (!trigger) {
            // Releasing the trigger clears bit 0, so the next press counts as fresh.
            s.trigger &= static_cast<uint8_t>(~1u);
            return ev;
        } else if (s.trigger & 1u) {
            return ev;
        } else {
            PerRound pr;
            // Guns without per-round loading also go on to the trigger step, which returns because
            // the reload is still running.
            if (perRound(s.gun, &pr) && interruptReload(s, row, pr)) ev |= StepEvent::Reloaded;
            pull = true;
        }
    } else if (trigger) {
        pull = true;
    } else {
        s.trigger &= static_cast<uint8_t>(~1u);
    }

    if (pull) {
        s.trigger |= 1u;
        // Alt fires a volley only on guns with at least two alt rounds; elsewhere alt alone does
        // not shoot.
        const bool volley = alt && row.altRounds >= 2;
        // With nothing to shoot, or while the cooldown runs, control falls through to the reload
        // start once no reload is running.
        if (!(volley || fire) || s.fireCooldown > 0) {
            if (s.reloadTicks > 0) return ev;
        } else {
            if (s.reloadTicks > 0) return ev;
            if (s.ammo > 0) {
                // A volley is cut to the rounds left: altRounds 2 with 1 round fires one and
                // reports no Volley.
                const int rounds = volley ? imin(row.altRounds, s.ammo) : 1;
                s.shotsFired = static_cast<uint8_t>(s.shotsFired + rounds);
                s.ammo = static_cast<uint8_t>(s.ammo - rounds);
                s.fireCooldown = row.fireTicks;
                // Heat is capped before the shot's heat is added, so it can rise above heatCap by
                // up to heatPerShot.
                s.heat = static_cast<uint8_t>(imin(s.heat, row.heatCap) + row.heatPerShot);
                ev |= StepEvent::Fired;
                if (rounds >= 2) ev |= StepEvent::Volley;
                return ev;
            }
            // A press on an empty gun that has a magazine starts a full reload instead of firing.
            if (row.magazine > 0) {
                s.reloadTicks = row.reloadTicks;
                ev |= StepEvent::ReloadStarted;
            }
            return ev;
        }
    }

    // Reload start.
    if (s.ammo >= row.magazine) return ev;
    if (buttons & Button::Reload) {
        const int big = row.reloadTicks;
        int ticks = big;
        PerRound pr;
        if (s.ammo > 0 && perRound(s.gun, &pr)) {
            // Per-round guns shorten a manual reload by the rounds already in. For example, step
            // 0.06 with 2 rounds and reloadTicks 100 gives 100 - 12 = 88 ticks.
            const float k = static_cast<float>(imin(s.ammo, row.magazine - 1));
            ticks = big - static_cast<int>(((k * pr.step) * static_cast<float>(big)) + 0.5f);
        }
        s.reloadTicks = static_cast<uint8_t>(ticks);
        ev |= StepEvent::ReloadStarted;
    } else if (s.ammo == 0 && s.fireCooldown == 0) {
        s.reloadTicks = row.reloadTicks;
        ev |= StepEvent::ReloadStarted;
    }
    return ev;
}

}  // namespace

// Resets every field first; the starting pistol's six rounds are set here, not taken from its
// weapon row.
void spawnPlayer(PlayerState& s, const Spawn& sp) {
    s = PlayerState{};
    s.pos = sp.pos;
    s.yaw = sp.yaw;
    s.crouch = kStand;
    s.flags = PlayerFlag::Alive | PlayerFlag::OnGround;
    s.ammo = 6;
    s.health = 100;
    s.gun = Weapon::Pistol;
}

uint32_t stepPlayer(PlayerState& s, const Input& in, const Map& m) {
    // 1. Look.
    s.yaw = wrapAngle(in.yaw);
    s.pitch = fclamp(in.pitch, -1.5f, 1.5f);
    // A dead player still turns the view but gets no movement or events.
    if (!(s.flags & PlayerFlag::Alive)) return 0;

    // 3. Buttons and their fresh presses.
    const uint16_t bt = in.buttons;
    const bool jumpHeld = (bt & Button::Jump) != 0;
    const bool slideHeld = (bt & Button::Slide) != 0;
    const bool throwHeld = (bt & Button::Throw) != 0;
    const bool jumpEdge = jumpHeld && !(s.flags & PlayerFlag::JumpHeld);
    const bool slideEdge = slideHeld && !(s.flags & PlayerFlag::SlideHeld);
    const bool throwEdge = throwHeld && !(s.flags & PlayerFlag::ThrowHeld);
    uint8_t flags = s.flags & kKeptFlags;
    if (jumpHeld) flags |= PlayerFlag::JumpHeld;
    if (slideHeld) flags |= PlayerFlag::SlideHeld;
    if (throwHeld) flags |= PlayerFlag::ThrowHeld;
    s.flags = flags;

    // 4. Wish direction: yaw 0 looks along +z, Right moves toward -x.
    const float f = static_cast<float>(((bt & Button::Forward) ? 1 : 0) - ((bt & Button::Back) ? 1 : 0));
    const float r = static_cast<float>(((bt & Button::Right) ? 1 : 0) - ((bt & Button::Left) ? 1 : 0));
    const float sy = polySin(s.yaw);
    const float cy = polyCos(s.yaw);
    float wx = sy * f + (-cy) * r;
    float wz = cy * f + sy * r;
    // len is 1 for one key and about 1.414 for a diagonal; the vector is normalised but ws keeps
    // len, so a diagonal wish speed is about 14.85.
    const float len = fsqrt(wx * wx + wz * wz);
    if (len > 0.0f) {
        const float inv = 1.0f / len;
        wx = wx * inv;
        wz = wz * inv;
    }
    const float ws = len * kWishSpeed;

    uint32_t ev = 0;

    // 5. Timers and jumps.
    const float cd = s.slideCooldown - kDt;
    const bool groundTick = (s.flags & PlayerFlag::OnGround) != 0;
    bool jump = false;
    if (groundTick) {
        // Being on the ground refills 0.1 s of grace for jumping after walking off a ledge.
        s.jumpGrace = 0.1f;
        s.slideCooldown = fmax2(cd, 0.0f);
        // Jump needs only to be held, so holding it hops again on each landing; the vel.y limit
        // stops a re-jump while still rising.
        jump = jumpHeld && s.vel.y <= 0.5f;
    } else {
        s.jumpGrace = fmax2(s.jumpGrace - kDt, 0.0f);
        s.slideCooldown = fmax2(cd, 0.0f);
        if (jumpHeld && s.jumpGrace > 0.0f && s.vel.y <= 0.5f) {
            jump = true;
        } else if (jumpEdge && !(s.flags & PlayerFlag::AirJumpUsed)) {
            s.vel.y = 8.0f;
            if (len > 0.0f) {
                const float hs = fmax2(fsqrt(s.vel.x * s.vel.x + s.vel.z * s.vel.z), 9.45f);
                s.vel.x = hs * wx;
                s.vel.z = hs * wz;
            }
            s.flags |= PlayerFlag::AirJumpUsed;
            ev |= StepEvent::AirJumped;
        }
    }
    if (jump) {
        s.vel.y = 8.6f;
        s.jumpGrace = 0.0f;
        s.flags &= static_cast<uint8_t>(~PlayerFlag::Sliding);
        s.slideTime = 0.0f;
        ev |= StepEvent::Jumped;
    }
    // The jump tick already uses air physics.
    const bool airTick = !groundTick || jump;

    // 6. Horizontal speed.
    if (airTick) {
        if (slideEdge) {
            s.flags |= PlayerFlag::SlideQueued;
        } else if (!slideHeld) {
            s.flags &= static_cast<uint8_t>(~PlayerFlag::SlideQueued);
        }
        // Air control adds along the wish only up to 1.6 of speed in that direction; for example,
        // with ws 10.5 and no speed along the wish, it adds 1.6.
        float add = fmin2(ws, 1.6f) - dotWish(wx, wz, s.vel);
        if (add > 0.0f) {
            add = fmin2(add, (ws * 60.0f) * kDt);
            s.vel.x = s.vel.x + wx * add;
            s.vel.z = s.vel.z + wz * add;
        }
        // Gravity is a fixed amount per airborne tick, not scaled by a substep.
        s.vel.y = s.vel.y - kGravity;
    } else {
        if (!slideHeld) s.flags &= static_cast<uint8_t>(~PlayerFlag::SlideQueued);
        const float sp = fsqrt(s.vel.x * s.vel.x + s.vel.z * s.vel.z);
        if (s.flags & PlayerFlag::Sliding) {
            const float t = s.slideTime - kDt;
            // A slide ends when its timer runs out, the button is released, or speed drops below
            // 3.
            if (t <= 0.0f || !slideHeld || sp < 3.0f) {
                s.slideTime = 0.0f;
                s.flags &= static_cast<uint8_t>(~PlayerFlag::Sliding);
            } else {
                s.slideTime = t;
            }
        } else if ((slideEdge || (s.flags & PlayerFlag::SlideQueued)) && sp >= 6.0f && s.slideCooldown <= 0.0f) {
            s.flags |= PlayerFlag::Sliding;
            s.flags &= static_cast<uint8_t>(~PlayerFlag::SlideQueued);
            s.slideTime = kSlideTime;
            s.slideCooldown = 0.9f;
            // Slide boost: speed 10 becomes 16, speed 20 becomes 22, and speed 30 stays 30.
            const float target = fmin2(fmax2(sp, 22.0f), sp + 6.0f);
            s.vel.x = (s.vel.x / sp) * target;
            s.vel.z = (s.vel.z / sp) * target;
            ev |= StepEvent::SlideStarted;
        }
        // Friction runs after the slide decision, so a slide's lower friction already applies on
        // its first tick.
        friction(s);
        if (s.flags & PlayerFlag::Sliding) {
            float add = kWishSpeed - dotWish(wx, wz, s.vel);
            if (add > 0.0f) {
                // Steering while sliding adds at most kSlideAccel per tick toward kWishSpeed along
                // the wish.
                add = fmin2(add, kSlideAccel);
                s.vel.x = s.vel.x + wx * add;
                s.vel.z = s.vel.z + wz * add;
            }
        } else {
            float add = fmin2(ws, kWishSpeed) - dotWish(wx, wz, s.vel);
            if (add > 0.0f) {
                // Walking adds at most ws * 14 * dt per tick, about 2.45 at ws 10.5.
                add = fmin2(add, (ws * 14.0f) * kDt);
                s.vel.x = s.vel.x + wx * add;
                s.vel.z = s.vel.z + wz * add;
            }
        }
    }

    // 7. Speed limit and substeps.
    const float speed = fsqrt((s.vel.x * s.vel.x + s.vel.y * s.vel.y) + s.vel.z * s.vel.z);
    float step;
    // Total speed is capped at 32, and step is recomputed from the scaled velocity.
    if (speed > 32.0f) {
        const float q = 32.0f / speed;
        s.vel.x = s.vel.x * q;
        s.vel.y = s.vel.y * q;
        s.vel.z = s.vel.z * q;
        step = fsqrt((s.vel.z * s.vel.z + s.vel.x * s.vel.x) + s.vel.y * s.vel.y) * kDt;
    } else {
        step = speed * kDt;
    }
    // A tick moving at most 0.3 units runs one substep, up to 0.6 runs two, and more runs three;
    // for example, speed 24 moves 0.4 per tick, giving two substeps of 1/120 s.
    int substeps = 2;
    float h = kSubstep2;
    if (step <= 0.3f) {
        substeps = 1;
        h = kDt;
    } else if (step > 0.6f) {
        substeps = 3;
        h = kSubstep3;
    }

    // 8. Move.
    bool grounded = !airTick;
    bool landed = false;
    for (int i = 0; i < substeps; ++i) {
        const float dx = s.vel.x * h;
        // Each substep moves x, then z, then vertically; a zero component skips its collision
        // query.
        if (dx != 0.0f) moveAcross(s, m, 0, dx);
        const float dz = s.vel.z * h;
        if (dz != 0.0f) moveAcross(s, m, 2, dz);
        if (grounded) {
            // Once the body walks off, later substeps fall with the current vel.y.
            grounded = snapToFloor(s, m);
        } else if (fall(s, m, h)) {
            grounded = true;
            landed = true;
        }
    }

    // 9. Ground state.
    if (grounded) {
        s.flags |= PlayerFlag::OnGround;
        s.flags &= static_cast<uint8_t>(~PlayerFlag::AirJumpUsed);
        if (s.vel.y < 0.0f) s.vel.y = 0.0f;
    } else {
        s.flags &= static_cast<uint8_t>(~PlayerFlag::OnGround);
        if (s.flags & PlayerFlag::Sliding) {
            s.flags &= static_cast<uint8_t>(~PlayerFlag::Sliding);
            s.slideTime = 0.0f;
        }
    }
    // Landed is reported only on ticks that began airborne or jumped.
    if (airTick && landed) ev |= StepEvent::Landed;

    // 10. Jump pads: the first in reach launches, grounded or not.
    bool launched = false;
    for (int i = 0; i < m.jumpPadCount; ++i) {
        const JumpPad& p = m.jumpPads[i];
        const float ddx = s.pos.x - p.centre.x;
        const float ddz = s.pos.z - p.centre.z;
        // A pad launches within its radius, from 0.05 below to 0.3 above its centre, and only when
        // vel.y is at most 1, so a body already rising fast is not relaunched.
        if (ddx * ddx + ddz * ddz <= p.radius * p.radius && p.centre.y - 0.05f <= s.pos.y &&
            s.pos.y <= p.centre.y + 0.3f && s.vel.y <= 1.0f) {
            s.vel.y = p.launchSpeed;
            s.flags &= static_cast<uint8_t>(~(PlayerFlag::OnGround | PlayerFlag::Sliding | PlayerFlag::AirJumpUsed));
            s.slideTime = 0.0f;
            s.jumpGrace = 0.0f;
            ev |= StepEvent::JumpPad;
            launched = true;
            break;
        }
    }

    // 11. Crouch eases toward its target.
    const float target = (!launched && (s.flags & PlayerFlag::Sliding)) ? kSlideCrouch : kStand;
    // Crouch moves 30% of the way per tick, for example from 1.6 to 1.405 on a slide's first tick,
    // and snaps to the target within 0.002.
    const float eased = (target - s.crouch) * 0.3f + s.crouch;
    s.crouch = fabs1(target - eased) >= 0.002f ? eased : target;

    // 12. Cooldowns.
    if (s.fireCooldown != 0) s.fireCooldown = static_cast<uint8_t>(s.fireCooldown - 1);
    if (s.heat != 0) s.heat = static_cast<uint8_t>(s.heat - 1);

    // 13. Gun.
    ev |= stepGun(s, bt, throwEdge);

    // 14. Fell out of the map.
    if (s.pos.y < m.killY) ev |= StepEvent::FellOut;
    return ev;
}

// The same gun keeps its current ammo as a floor; a different gun imposes the switch delay. For
// example, holding a pistol with 4 rounds and being given a pistol with 2 leaves 4. Ammo never
// exceeds the magazine.
void giveGun(PlayerState& s, uint8_t gun, int ammo) {
    const int mag = weaponSpec(gun).magazine;
    int base = 0;
    if (gun == s.gun) {
        base = s.ammo;
    } else {
        s.fireCooldown = static_cast<uint8_t>(imax(s.fireCooldown, kSwitchDelay));
    }
    s.gun = gun;
    s.reloadTicks = 0;
    s.ammo = static_cast<uint8_t>(imin(imax(ammo, base), mag));
}

// Bit i of ready marks pad i as available; returns the first pad taken, or -1.
int takeFromPad(PlayerState& s, const Map& m, uint32_t ready) {
    const int count = imin(m.gunPadCount, kMaxGunPads);
    for (int i = 0; i < count; ++i) {
        if (!((ready >> i) & 1u)) continue;
        const GunPad& pad = m.gunPads[i];
        const float dx = s.pos.x - pad.pos.x;
        const float dz = s.pos.z - pad.pos.z;
        // 1.5625 is 1.25 squared, so the reach is a circle of radius 1.25.
        if (!(dx * dx + dz * dz <= 1.5625f)) continue;
        if (!(pad.pos.y - 0.6f <= s.pos.y && s.pos.y <= pad.pos.y + 1.9f)) continue;
        const uint8_t g = pad.weapon;
        if (!(s.flags & PlayerFlag::Alive) || g < Weapon::Pistol || g > Weapon::Carbine) continue;
        const uint8_t held = s.gun;
        const bool topUp = g == held && (s.ammo < weaponSpec(g).magazine || s.reloadTicks > 0);
        // On range maps any different gun or a top-up is taken; elsewhere only when unarmed, when
        // trading a pistol for another gun, or for a top-up.
        const bool wants = m.range ? (g != held || topUp)
                                   : (held == Weapon::None || (held == Weapon::Pistol && g != Weapon::Pistol) || topUp);
        if (!wants) continue;
        if (g != held) s.fireCooldown = static_cast<uint8_t>(imax(s.fireCooldown, kSwitchDelay));
        s.gun = g;
        // Taking from a pad fills the magazine and cancels any reload.
        s.ammo = weaponSpec(g).magazine;
        s.reloadTicks = 0;
        return i;
    }
    return -1;
}

}  // namespace sim
