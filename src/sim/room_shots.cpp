// The room's authority over shooting: each applied input is stepped and its shot judged
// against hitboxes rewound to what the shooter saw; sniper rounds fly and are judged tick
// by tick; kills settle deaths, scores and the round win.
#include <bit>

#include "sim/room.h"

namespace sim {

namespace {

// Both float constants are given as exact bit patterns through std::bit_cast, so every build
// starts from the same bits. The round's per-tick drop is subtracted from its velocity once per
// tick in stepRounds.
constexpr float kDt = std::bit_cast<float>(0x3C888889u);         // 1/60 s
constexpr float kRoundDrop = std::bit_cast<float>(0x3D888889u);  // 4 units/s^2, per tick
constexpr float kRoundSpeed = 240.0f;
// A round still flying after this many ticks lands in the air at its last position, even short of
// the weapon's range.
constexpr uint32_t kRoundTicks = 180;

inline bool alive(const PlayerState& s) { return (s.flags & PlayerFlag::Alive) != 0; }

// A player's hitbox now, rounded as the history and the snapshots keep it.
Hitbox currentHitbox(const PlayerState& s, uint8_t aliveFlag) {
    Hitbox h;
    h.feet = V3{round01(s.pos.x), round01(s.pos.y), round01(s.pos.z)};
    h.crouch = round01(s.crouch);
    h.alive = aliveFlag;
    return h;
}

// The newest even tick already recorded while this tick's inputs run.
inline uint32_t newestRow(uint32_t tick) { return (tick - 1u) & ~1u; }
// The rewind window's earliest tick. It is held at 0 near the start, so the unsigned subtraction
// cannot wrap.
inline uint32_t oldestView(uint32_t tick) {
    const uint32_t t = newestRow(tick);
    return t >= kMaxRewindTicks ? t - kMaxRewindTicks : 0u;
}

// When the list is full the event is dropped. The damage or kill it describes has still been
// applied.
void addShot(Room& r, const ShotEvent& e) {
    if (r.shotCount < kMaxShotEvents) r.shotEvents[r.shotCount++] = e;
}

// Applies a hit's damage; enough of it kills.
void damage(Room& r, int victim, int shooter, uint8_t part, V3 dir, uint8_t gun, uint8_t amount, uint8_t flags) {
    PlayerState& v = r.slots[victim].state;
    if (amount < v.health) {
        v.health = static_cast<uint8_t>(v.health - amount);
    } else {
        r.kill(victim, shooter, part, dir, KillCause::Shot, gun, flags);
    }
}

}  // namespace

void Room::apply(int slot, const Input& in) {
    PlayerState& s = slots[slot].state;
    // The gun is read before stepPlayer runs, so launch receives the gun that was held as this
    // step began, whatever the step leaves in s.gun.
    const uint8_t held = s.gun;
    const uint32_t ev = stepPlayer(s, in, map);
    if (ev & StepEvent::Fired) fire(slot, in, static_cast<uint16_t>(ev));
    if (ev & StepEvent::Thrown) launch(slot, held);
    if (ev & StepEvent::FellOut) kill(slot, kNoSlot, 0, V3{0.0f, -1.0f, 0.0f}, KillCause::Fall, 0, 0);
    // Pickups are checked only if the player is still alive after the fall-out kill above.
    if (alive(s)) pickUp(slot);
}

void Room::fire(int slot, const Input& in, uint16_t events) {
    const PlayerState& s = slots[slot].state;
    const WeaponSpec& row = weaponSpec(s.gun);
    uint8_t flags = 0;
    if (s.gun == Weapon::Sniper && !(in.buttons & Button::Scoped)) flags |= KillFlag::Unscoped;
    if (events & StepEvent::Volley) flags |= KillFlag::Volley;
    // ammo is read after the step that fired, so 0 here means this shot emptied the magazine.
    // Weapons with a magazine of 4 or fewer never get the flag.
    if (s.ammo == 0 && row.magazine > 4) flags |= KillFlag::LastRound;
    int count = row.pellets > 1 ? row.pellets : 1;
    // A volley multiplies the count: 6 pellets and 2 alternate rounds give 12 calls to firePellet.
    // The kill flags are shared by all of them.
    if ((events & StepEvent::Volley) && row.altRounds > 1) count *= row.altRounds;
    for (int i = 0; i < count; ++i) firePellet(slot, in, i, flags);
}

void Room::firePellet(int slot, const Input& in, int pellet, uint8_t killFlags) {
    const PlayerState& s = slots[slot].state;
    const uint8_t gun = s.gun;
    const WeaponSpec& row = weaponSpec(gun);
    // The shot starts at the player's eye, which is the feet height plus the crouch height.
    const V3 o{s.pos.x + 0.0f, s.crouch + s.pos.y, s.pos.z + 0.0f};
    const V3 d = shotDir(s, in.seq, pellet);
    const float range = row.range;
    V3 normal{0.0f, 0.0f, 0.0f};
    int32_t solid = -1;
    const float wd = rayMap(map, o, d, range, &normal, &solid);
    // Views are in 1/256 tick units. A bot has no view of its own and asks for the current tick,
    // which clampView then pulls back to the newest recorded row.
    const uint32_t view = slots[slot].bot ? tick * 256u : in.view;
    const uint32_t cv = clampView(view);

    ShotEvent e{};
    e.shooter = static_cast<uint8_t>(slot);
    e.seq = in.seq;
    e.from = o;
    e.tick = tick;
    e.view = cv;
    e.hit = kNoSlot;
    e.judged = kNoSlot;

    if (gun == Weapon::Sniper) {
        SniperRound* round = nullptr;
        for (SniperRound& r : rounds) {
            if (!r.used) {
                round = &r;
                break;
            }
        }
        // Reusing the first free slot zeroes every field, so nothing is left over from an earlier
        // round.
        if (round == nullptr) return;  // every round is in flight: this one is lost
        *round = SniperRound{};
        round->used = 1;
        round->shooter = static_cast<uint8_t>(slot);
        round->seq = in.seq;
        round->start = o;
        round->pos = o;
        round->vel = V3{d.x * kRoundSpeed, d.y * kRoundSpeed, d.z * kRoundSpeed};
        // The round stores how far the shooter's view lagged, not the view itself. stepRounds
        // subtracts this lag from each later tick, so the judged view moves forward with the
        // flight.
        round->rewind = tick * 256u - cv;
        round->gun = Weapon::Sniper;
        round->killFlags = killFlags;
        // For a launched round, end is where the straight line reaches full range. The landing
        // point is reported later, by the RoundLanded event.
        e.end = V3{d.x * range + o.x, d.y * range + o.y, d.z * range + o.z};
        e.kind = ShotKind::RoundLaunched;
        addShot(*this, e);
        return;
    }

    // best starts at the distance to the wall, so a player behind it can never be chosen. Each
    // closer hit shortens best further, which leaves the nearest player as the victim.
    float best = wd;
    int victim = -1;
    uint8_t victimPart = 0;
    int judged = -1;
    Hitbox judgedBox{};
    int lateSlot = -1;
    Hitbox lateBox{};
    float nearMiss = 1e9f;
    for (int j = 0; j < kSlots; ++j) {
        if (j == slot || !slots[j].used) continue;
        const PlayerState& t = slots[j].state;
        Hitbox hb;
        // Without usable history rows, the player's present hitbox stands in for the rewound one.
        if (!rewound(j, cv, &hb)) hb = currentHitbox(t, alive(t) ? 1 : 0);
        if (!alive(t)) {
            // Dead here but perhaps alive on the shooter's screen: a late candidate.
            if (lateSlot < 0 && rayHitbox(hb, o, d, best, nullptr) >= 0.0f) {
                lateSlot = j;
                lateBox = hb;
            }
            continue;
        }
        uint8_t part = 0;
        const float dist = rayHitbox(hb, o, d, best, &part);
        if (dist >= 0.0f && dist < best) {
            victim = j;
            victimPart = part;  // only the chosen victim's part counts
            judged = j;
            judgedBox = hb;
            best = dist;
        } else if (victim < 0) {
            const V3 q{hb.feet.x + 0.0f, hb.feet.y + 1.0f, hb.feet.z + 0.0f};
            // a is the dot product of (q - o) and d. e2 is the squared distance from q to the
            // point o + d*a.
            const float a = ((q.z - o.z) * d.z + (q.x - o.x) * d.x) + (q.y - o.y) * d.y;
            if (a > 0.0f) {
                const V3 m{q.x - (d.x * a + o.x), q.y - (d.y * a + o.y), q.z - (d.z * a + o.z)};
                const float e2 = (m.x * m.x + m.y * m.y) + m.z * m.z;
                if (e2 < nearMiss) {
                    nearMiss = e2;
                    judged = j;
                    judgedBox = hb;
                }
            }
        }
    }

    if (victim < 0) {
        if (lateSlot >= 0) {
            // Only a miss reports a late candidate, and that candidate replaces any near-miss
            // choice.
            e.late = 1;
            judged = lateSlot;
            judgedBox = lateBox;
        }
        // When no wall lies within range, the miss ends in the air and the event carries a zero
        // normal.
        if (wd >= range) normal = V3{0.0f, 0.0f, 0.0f};
    } else {
        const uint8_t amount = victimPart == HitPart::Head ? row.headDamage : row.bodyDamage;
        e.hit = static_cast<uint8_t>(victim);
        e.part = victimPart;
        e.damage = amount;
        damage(*this, victim, slot, victimPart, d, gun, amount, killFlags);
        // A hit on a player also clears the wall normal, because the shot ended at the player.
        normal = V3{0.0f, 0.0f, 0.0f};
    }
    e.end = V3{d.x * best + o.x, d.y * best + o.y, best * d.z + o.z};
    e.normal = normal;
    if (judged >= 0) {
        e.judged = static_cast<uint8_t>(judged);
        e.judgedFeet = judgedBox.feet;
        e.judgedCrouch = judgedBox.crouch;
    }
    e.kind = ShotKind::Hitscan;
    addShot(*this, e);
}

void Room::kill(int victim, int killer, uint8_t part, V3 dir, uint8_t cause, uint8_t gun, uint8_t flags) {
    Slot& vs = slots[victim];
    PlayerState& v = vs.state;
    // An already dead victim is left untouched. A second fatal pellet in the same volley therefore
    // adds no death, score or event.
    if (!alive(v)) return;
    // Falls and self-kills have no other killer. They get distance 0, no LongShot or Airborne
    // flag, and no kill credit.
    const bool other = killer != kNoSlot && killer != victim;
    uint8_t distance = 0;
    if (other) {
        const V3 kp = slots[killer].state.pos;
        const float dx = kp.x - v.pos.x;
        const float dy = kp.y - v.pos.y;
        const float dz = kp.z - v.pos.z;
        const float dist = fsqrt((dx * dx + dy * dy) + dz * dz);
        // fmin2 turns a NaN into 255, so the conversion stays in range.
        distance = static_cast<uint8_t>(static_cast<int32_t>(fmin2(dist + 0.5f, 255.0f)));
        if (dist >= 30.0f) flags |= KillFlag::LongShot;
        if (!(v.flags & PlayerFlag::OnGround)) {
            V3 n{0.0f, 1.0f, 0.0f};
            int32_t idx = -1;
            // Airborne needs both things: the victim is off the ground, and no map surface lies
            // within 1.5 units straight below.
            if (rayMap(map, v.pos, V3{0.0f, -1.0f, 0.0f}, 1.5f, &n, &idx) >= 1.5f) flags |= KillFlag::Airborne;
        }
    }
    v.flags = static_cast<uint8_t>(v.flags & ~PlayerFlag::Alive);
    v.health = 0;
    vs.respawnTimer = map.range ? kRangeRespawnTicks : kRespawnTicks;

    // Scores change only while no round-end countdown runs. The first kill that reaches kWinKills
    // starts the countdown, so no later kill can also win. Range maps count deaths but credit no
    // kills.
    if (countdown == 0) {
        ++vs.deaths;
        if (!map.range && other) {
            Slot& ks = slots[killer];
            ++ks.kills;
            if (ks.kills >= kWinKills) {
                winner = static_cast<uint8_t>(killer);
                countdown = kRoundEndTicks;
            }
        }
    }

    if (killCount < kMaxKillEvents) {
        KillEvent& k = killEvents[killCount++];
        k.killer = static_cast<uint8_t>(killer);
        k.victim = static_cast<uint8_t>(victim);
        k.part = part;
        k.dir = dir;
        k.cause = cause;
        k.gun = gun;
        k.flags = flags;
        k.distance = distance;
    }
    rosterDirty = true;
}

void Room::recordHistory() {
    // Each row covers two ticks, so the ring of kHistoryRows rows spans twice that many ticks
    // before the oldest row is overwritten.
    const int row = static_cast<int>((tick / 2u) % kHistoryRows);
    historyTick[row] = static_cast<int32_t>(tick);
    historyUsed[row] = 0;
    for (int j = 0; j < kSlots; ++j) {
        Hitbox& h = history[row][j];
        // The mask marks which slots held a player when this row was recorded. rewound relies on
        // it to skip the placeholder boxes written for free slots.
        if (slots[j].used) historyUsed[row] = static_cast<uint16_t>(historyUsed[row] | (1u << j));
        if (!slots[j].used) {
            h.feet = V3{0.0f, 0.0f, 0.0f};
            h.crouch = 1.6f;
            h.alive = 0;
        } else {
            const PlayerState& s = slots[j].state;
            h = currentHitbox(s, alive(s) ? 1 : 0);
        }
    }
}

uint32_t Room::clampView(uint32_t view) const {
    const uint32_t hi = newestRow(tick) * 256u;
    const uint32_t lo = oldestView(tick) * 256u;
    const uint32_t v = view < hi ? view : hi;
    return v > lo ? v : lo;
}

bool Room::rewound(int slot, uint32_t view, Hitbox* out) const {
    const uint32_t v = clampView(view);
    // With v at 101.5 ticks (25984), t0 is 100, t1 is 102 and v % 512 is 384. That gives f = 384 /
    // 512 = 0.75 between the two rows.
    const uint32_t t0 = (v / 256u) & ~1u;
    const uint32_t i0 = (v / 512u) % kHistoryRows;
    // The tick stored in each row is checked against the expected tick. A row already overwritten
    // by a newer tick, or never written, sends the caller back to the present hitbox.
    if (historyTick[i0] != static_cast<int32_t>(t0)) return false;
    const uint32_t newest = newestRow(tick);
    // At the newest row, t1 equals t0. f then stays 0 and the newest row is used as it is.
    const uint32_t t1 = t0 + 2u < newest ? t0 + 2u : newest;
    const uint32_t i1 = (t1 / 2u) % kHistoryRows;
    if (historyTick[i1] != static_cast<int32_t>(t1)) return false;

    // A row recorded while the slot was free says nothing about its player: like the
    // client, which shows a player from its first or last snapshot, take the other row.
    const bool used0 = (historyUsed[i0] >> slot) & 1u;
    const bool used1 = (historyUsed[i1] >> slot) & 1u;
    if (!used0 && !used1) return false;
    if (used0 != used1) {
        *out = used0 ? history[i0][slot] : history[i1][slot];
        return true;
    }
    const Hitbox& h0 = history[i0][slot];
    const Hitbox& h1 = history[i1][slot];
    const float dx = h1.feet.x - h0.feet.x;
    const float dy = h1.feet.y - h0.feet.y;
    const float dz = h1.feet.z - h0.feet.z;
    const float dd = (dx * dx + dy * dy) + dz * dz;
    float f = 0.0f;
    if (t0 < t1 && v % 512u != 0) {
        f = fmin2(static_cast<float>(v % 512u) / static_cast<float>((t1 - t0) * 256u), 1.0f);
    }
    if (dd > 25.0f) {
        // Moved more than 5 units between rows: a respawn or teleport, never a glide.
        *out = f >= 0.5f ? h1 : h0;
    } else {
        out->feet = V3{dx * f + h0.feet.x, dy * f + h0.feet.y, dz * f + h0.feet.z};
        out->crouch = (h1.crouch - h0.crouch) * f + h0.crouch;
        // The blend counts as alive only if it was alive in the earlier row.
        out->alive = h0.alive ? h1.alive : 0;
    }
    return true;
}

void Room::stepRounds() {
    for (SniperRound& r : rounds) {
        if (!r.used) continue;
        const WeaponSpec& row = weaponSpec(r.gun);
        // Gravity changes the velocity first, and the new velocity then moves the round for this
        // tick.
        r.vel.y -= kRoundDrop;
        const V3 p0 = r.pos;
        r.pos = V3{r.vel.x * kDt + p0.x, r.vel.y * kDt + p0.y, r.vel.z * kDt + p0.z};
        ++r.age;

        const V3 seg{r.pos.x - p0.x, r.pos.y - p0.y, r.pos.z - p0.z};
        float len = fsqrt((seg.x * seg.x + seg.y * seg.y) + seg.z * seg.z);
        if (len < 1e-6f) continue;
        const float inv = 1.0f / len;
        const V3 dir{seg.x * inv, seg.y * inv, seg.z * inv};
        // On the last segment the step is cut to the distance left, so the round never tests past
        // its range. If it stops because of its age, it keeps the full step.
        const bool last = r.travelled + len >= row.range || r.age >= kRoundTicks;
        if (last && r.travelled < row.range && row.range - r.travelled <= len) len = row.range - r.travelled;

        V3 normal{0.0f, 0.0f, 0.0f};
        int32_t solid = -1;
        const float wd = rayMap(map, p0, dir, len, &normal, &solid);

        // The shooter's view advanced by the flight time, kept inside the window.
        const uint32_t now = tick * 256u;
        // A lag larger than now gives view 0, which the clamp below raises to the window's start.
        uint32_t v = now <= r.rewind ? 0u : now - r.rewind;
        const uint32_t hi = newestRow(tick) * 256u;
        const uint32_t lo = oldestView(tick) * 256u;
        if (v > hi) v = hi;
        if (v < lo) v = lo;

        float best = wd;
        int victim = -1;
        uint8_t victimPart = 0;
        Hitbox victimBox{};
        for (int j = 0; j < kSlots; ++j) {
            // Unlike hitscan shots, rounds never pick late candidates, because dead players are
            // skipped outright.
            if (j == r.shooter || !slots[j].used || !alive(slots[j].state)) continue;
            Hitbox hb;
            if (!rewound(j, v, &hb)) hb = currentHitbox(slots[j].state, 1);
            uint8_t part = 0;
            const float t = rayHitbox(hb, p0, dir, best, &part);
            if (t >= 0.0f && t < best) {
                victim = j;
                victimPart = part;
                best = t;
                victimBox = hb;
            }
        }
        // The travel counts only the part before the wall or player that stopped this segment.
        r.travelled += best;

        if (victim < 0 && wd >= len && !last) continue;  // flies on
        r.used = 0;
        ShotEvent e{};
        e.shooter = r.shooter;
        e.seq = r.seq;
        e.from = r.start;
        e.end = V3{p0.x + dir.x * best, dir.y * best + p0.y, best * dir.z + p0.z};
        e.hit = kNoSlot;
        e.judged = kNoSlot;
        e.tick = tick;
        e.view = v;
        e.kind = ShotKind::RoundLanded;
        if (victim < 0) {
            if (wd >= len) normal = V3{0.0f, 0.0f, 0.0f};  // ran out in the air
            e.normal = normal;
        } else {
            const uint8_t amount = victimPart == HitPart::Head ? row.headDamage : row.bodyDamage;
            e.hit = static_cast<uint8_t>(victim);
            e.part = victimPart;
            e.damage = amount;
            e.judged = static_cast<uint8_t>(victim);
            e.judgedFeet = victimBox.feet;
            e.judgedCrouch = victimBox.crouch;
            damage(*this, victim, r.shooter, victimPart, dir, r.gun, amount, r.killFlags);
        }
        addShot(*this, e);
    }
}

}  // namespace sim
