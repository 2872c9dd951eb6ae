// Thrown guns as the room keeps them: launch into a free or the oldest resting entry,
// strike the first player in the path, then tumble and rest until picked up; and the
// pickup of guns from pads (with refill timers and a fresh roll) and from the floor.
#include <bit>

#include "sim/items.h"
#include "sim/room.h"

namespace sim {

namespace {

constexpr float kDt = std::bit_cast<float>(0x3C888889u);  // 1/60 s
constexpr float kItemGravity = 0.3f;                      // per tick
constexpr float kContactMargin = 0.12f;
constexpr float kStrikeRadius = 0.18f;
constexpr uint8_t kStrikeDamage = 100;
constexpr uint16_t kItemLifetime = 900;
constexpr uint16_t kOwnPickupDelay = 30;
constexpr float kPickupReach2 = 1.6899998f;  // 1.3 squared

inline bool alive(const PlayerState& s) { return (s.flags & PlayerFlag::Alive) != 0; }

// Saturates at 65535 instead of wrapping to 0, so a long-resting gun never looks fresh to the
// oldest-entry search in launch or to the lifetime check in stepItem.
inline void ageItem(Item& it) {
    if (it.age < 65535) ++it.age;
}

}  // namespace

// Takes the lowest free entry (id 0); when there is none, it takes the resting entry with the
// greatest age, and a tie keeps the lowest index because the comparison is strict. The gun carries
// the thrower's current ammo, and throwStart sets its starting position and velocity.
void Room::launch(int slot, uint8_t gun) {
    int pick = -1;
    for (int i = 0; i < kMaxItems && pick < 0; ++i) {
        if (items[i].id == 0) pick = i;
    }
    if (pick < 0) {
        // Full: the gun that has lain longest makes room; flying guns are never replaced.
        int oldest = -1;
        for (int i = 0; i < kMaxItems; ++i) {
            if (items[i].flags & ItemFlag::Flying) continue;
            if (oldest < 0 || items[i].age > items[oldest].age) oldest = i;
        }
        if (oldest < 0) return;  // all 24 in flight: the gun is lost
        pick = oldest;
    }
    Item& it = items[pick];
    // Clears everything the previous occupant left behind, such as its age, bounces and flags.
    it = Item{};
    // Ids cycle through 1..65535 and skip 0, because id 0 marks a free entry: 65535 is followed by
    // 1.
    nextItemId = nextItemId == 65535 ? 1 : static_cast<uint16_t>(nextItemId + 1);
    it.id = nextItemId;
    const PlayerState& s = slots[slot].state;
    it.gun = gun;
    it.ammo = s.ammo;
    it.thrower = static_cast<uint8_t>(slot);
    it.flags = ItemFlag::Flying;
    throwStart(s, &it.pos, &it.vel);
}

void Room::stepItems() {
    for (Item& it : items) {
        if (it.id == 0) continue;
        if (it.flags & ItemFlag::Flying) {
            const V3 v{it.vel.x, it.vel.y - kItemGravity, it.vel.z};
            const float speed = fsqrt((v.z * v.z + v.y * v.y) + v.x * v.x);
            if (speed > 0.0001f) {
                const float inv = 1.0f / speed;
                float step = speed * kDt;
                const V3 dir{v.x * inv, v.y * inv, v.z * inv};
                V3 n{0.0f, 0.0f, 0.0f};
                int32_t solid = -1;
                // The ray reaches kContactMargin beyond this tick's travel (speed 30 gives a step
                // of 0.5 and a ray of 0.62), but only a hit within the step shortens it.
                const float w = rayMap(map, it.pos, dir, step + kContactMargin, &n, &solid);
                if (w <= step) step = w;  // a strike must come before the world

                int victim = -1;
                uint8_t victimPart = 0;
                for (int j = 0; j < kSlots; ++j) {
                    if (j == it.thrower || !slots[j].used || !alive(slots[j].state)) continue;
                    const PlayerState& p = slots[j].state;
                    const Hitbox hb{p.pos, p.crouch, 1};
                    uint8_t part = 0;
                    const float t = sweepHitbox(hb, it.pos, dir, step, kStrikeRadius, &part);
                    // Step shrinks to each hit, so a later slot must hit at or before the best so
                    // far: the nearest player wins, and on an exact tie the higher slot wins.
                    if (t >= 0.0f && t <= step) {
                        victim = j;
                        victimPart = part;
                        step = t;
                    }
                }

                // A strike ends the flight and rebounds the gun at -0.15 of its velocity plus 3
                // upward. The continue skips stepItem for this tick.
                if (victim >= 0) {
                    it.flags = static_cast<uint8_t>(it.flags & ~ItemFlag::Flying);
                    ++it.bounces;
                    it.pos = V3{step * dir.x + it.pos.x, (v.y * inv) * step + it.pos.y, step * dir.z + it.pos.z};
                    it.vel = V3{v.x * -0.15f + 0.0f, v.y * -0.15f + 3.0f, v.z * -0.15f + 0.0f};
                    ageItem(it);
                    if (gunHitCount < kMaxGunHitEvents) {
                        gunHitEvents[gunHitCount++] =
                            GunHitEvent{it.thrower, static_cast<uint8_t>(victim), victimPart, kStrikeDamage, it.pos, dir};
                    }
                    PlayerState& vs = slots[victim].state;
                    // A strike deals 100 damage. Health of 100 or less is a kill credited to the
                    // thrower with the thrown gun as cause.
                    if (vs.health <= kStrikeDamage) {
                        kill(victim, it.thrower, victimPart, dir, KillCause::ThrownGun, it.gun, 0);
                    } else {
                        vs.health = static_cast<uint8_t>(vs.health - kStrikeDamage);
                    }
                    continue;
                }
            }
        }
        const uint8_t bits = stepItem(it, map);
        // Flying guns that struck no one also land here. An entry is freed when stepItem reports
        // Gone or when its age passes 900.
        if ((bits & ItemStep::Gone) || it.age > kItemLifetime) it.id = 0;
    }
}

void Room::pickUp(int slot) {
    PlayerState& s = slots[slot].state;
    if (!alive(s)) return;

    // Pads come first, with only ready pads offered; floor guns are checked afterwards against the
    // player's state as it then stands.
    const int pad = takeFromPad(s, map, padReadyMask());
    // The bound keeps the index inside padTimers. Off the range, a taken pad waits 480 ticks and
    // rerolls its gun with one draw of the generator; on the range, it waits 60 ticks and keeps
    // the same gun.
    if (pad >= 0 && pad < kPadTimers) {
        if (!map.range) {
            padTimers[pad] = kPadRefillTicks;
            map.gunPads[pad].weapon = pickPadWeapon(rng, map.gunPads[pad].kind);
        } else {
            padTimers[pad] = kRangePadRefillTicks;
        }
    }

    for (Item& it : items) {
        if (it.id == 0 || (it.flags & ItemFlag::Flying)) continue;
        // Floor guns go only to empty hands and must be a gun between Pistol and Carbine.
        if (!alive(s) || it.gun < Weapon::Pistol || it.gun > Weapon::Carbine || s.gun != Weapon::None) continue;
        // A thrower cannot take back its own gun during the gun's first 30 ticks of age.
        if (it.thrower == slot && it.age < kOwnPickupDelay) continue;
        const float dx = it.pos.x - (s.pos.x + 0.0f);
        const float dz = it.pos.z - (s.pos.z + 0.0f);
        // Horizontal reach is 1.3: dx 1 and dz 0.8 give 1.64, which is within 1.69. Vertically,
        // the gun must lie from 0.8 below the feet to 2.0 above them. The negated comparisons
        // reject NaN.
        if (!(dx * dx + dz * dz <= kPickupReach2)) continue;
        const float dy = it.pos.y - (s.pos.y + 0.6f);
        if (!((dy < 0.0f ? -dy : dy) <= 1.4f)) continue;
        giveGun(s, it.gun, it.ammo);
        it.id = 0;
        // At most one floor gun is taken per call.
        break;
    }
}

}  // namespace sim
