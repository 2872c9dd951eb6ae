// The room's computer players. Every random choice comes from the room's generator in a
// fixed order, which clients and the WebAssembly build reproduce; everything else here is
// pure, so it runs cheapest first (distances and heights before rays) and stops as soon as
// an answer is known.
#include <bit>

#include "sim/room.h"

namespace sim {

namespace {

constexpr float kGunSearch2 = 1600.0f;
constexpr float kGunHeight = 1.6f;
constexpr float kTargetSearch2 = 3025.0f;
constexpr int32_t kRetargetTicks = 12;
constexpr float kWalkTurn = 0.10000001f;
static_assert(std::bit_cast<uint32_t>(kWalkTurn) == 0x3DCCCCCEu);
constexpr float kTick = 0.016666668f;
constexpr float kProbeLength = 12.0f;
constexpr float kSightSlack = 0.3f;

// Probe distances ahead: the first three on the ground, all five in the air. Literals,
// not a running sum, so every build probes the same points.
constexpr float kEdgeProbes[5] = {1.0f, 1.8f, 2.6f, 3.4f, 4.2f};
constexpr int kGroundProbes = 3;
constexpr int kAirProbes = 5;
constexpr float kLandingProbe = 5.0f;  // beyond the near probes when jumping

constexpr uint16_t kMoveButtons = Button::Forward | Button::Back | Button::Left | Button::Right;

inline bool alive(const PlayerState& s) { return (s.flags & PlayerFlag::Alive) != 0; }
inline float absf(float v) { return v < 0.0f ? -v : v; }

// Truncation toward zero of a value that is small in every sane room; NaN and huge
// values are clamped first so native and WebAssembly agree even then.
inline int32_t truncInt(float v) { return static_cast<int32_t>(fclamp(v, -1e6f, 1e6f)); }

inline V3 eyeOf(const PlayerState& s) { return V3{s.pos.x + 0.0f, s.crouch + s.pos.y, s.pos.z + 0.0f}; }

// The input a bot sends when it does nothing: the next number after its queued inputs,
// its own look, no buttons, viewing the current tick.
Input stillInput(const Room& r, const Slot& s) {
    Input in{};
    in.seq = s.lastSeq + 1u + static_cast<uint32_t>(s.inputCount);
    in.yaw = s.state.yaw;
    in.pitch = s.state.pitch;
    in.buttons = 0;
    in.view = r.tick * 256u;
    return in;
}

// Floor within 12 straight down that is not lava.
bool groundProbe(const Map& m, float x, float y, float z) {
    int32_t index = -1;
    const float d = rayMap(m, V3{x, y, z}, V3{0.0f, -1.0f, 0.0f}, kProbeLength, nullptr, &index);
    if (d >= kProbeLength) return false;
    return !(index >= 0 && m.solids[index].paint == Paint::Lava);
}

bool sightClear(const Map& m, V3 a, V3 b) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float dz = b.z - a.z;
    const float len = fsqrt((dx * dx + dy * dy) + dz * dz);
    const float need = len - kSightSlack;
    // A ray never reports less than 0, so a short sight line is clear without casting.
    if (need <= 0.0f) return true;
    const float inv = 1.0f / len;
    return rayMap(m, a, V3{dx * inv, dy * inv, dz * inv}, len, nullptr, nullptr) >= need;
}

// Ground under the straight way from pos to q, sampled every 0.8 or less, ending at q.
bool walkable(const Map& m, V3 pos, V3 q) {
    const float dx = q.x - pos.x;
    const float dz = q.z - pos.z;
    const int32_t n = truncInt(fsqrt(dz * dz + dx * dx) / 0.8f);
    const float y = fmax2(pos.y, q.y) + 0.6f;
    const float steps = static_cast<float>(n + 1);
    for (int32_t k = 1; k <= n + 1; ++k) {
        const float f = static_cast<float>(k) / steps;
        if (!groundProbe(m, dx * f + pos.x, y, f * dz + pos.z)) return false;
    }
    return true;
}

// True at the first failing probe along (dx, dz) from pos.
bool edgeAhead(const Map& m, V3 pos, float dx, float dz, int probes) {
    for (int i = 0; i < probes; ++i) {
        const float d = kEdgeProbes[i];
        if (!groundProbe(m, pos.x + d * dx, pos.y + 0.6f, pos.z + d * dz)) return true;
    }
    return false;
}

// Candidates kept in ascending d^2; equal distances stay in the order they were offered,
// so the first passing one is exactly what a strict "nearer than the best so far" scan
// over the original order picks.
template <int N>
struct Nearest {
    float d2[N];
    V3 at[N];
    int id[N];
    int count = 0;

    void offer(float dist2, V3 p, int ident) {
        if (count >= N) return;
        int i = count++;
        while (i > 0 && d2[i - 1] > dist2) {
            d2[i] = d2[i - 1];
            at[i] = at[i - 1];
            id[i] = id[i - 1];
            --i;
        }
        d2[i] = dist2;
        at[i] = p;
        id[i] = ident;
    }
};

inline float dist2(V3 a, V3 b) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float dz = b.z - a.z;
    return (dx * dx + dy * dy) + dz * dz;
}

// The nearest gun the bot can see and walk to: pads it would take, then loose guns when
// it has none. Writes the goal's x and z.
bool findGun(const Room& r, const PlayerState& st, V3 eye, float* gx, float* gz) {
    Nearest<kMaxGunPads + kMaxItems> c;
    const auto consider = [&](V3 q) {
        const float d2 = dist2(eye, q);
        if (!(d2 < kGunSearch2) || !(absf(q.y - st.pos.y) <= kGunHeight)) return;
        c.offer(d2, q, 0);
    };
    const int pads = r.map.gunPadCount < kPadTimers ? r.map.gunPadCount : kPadTimers;
    for (int i = 0; i < pads; ++i) {
        const GunPad& pad = r.map.gunPads[i];
        const uint8_t g = pad.weapon;
        if (r.padTimers[i] != 0 || g < Weapon::Pistol || g > Weapon::Carbine) continue;
        const bool topUp = g == st.gun && (st.ammo < weaponSpec(g).magazine || st.reloadTicks > 0);
        const bool wants = st.gun == Weapon::None || (st.gun == Weapon::Pistol && g != Weapon::Pistol) || topUp;
        if (wants) consider(V3{pad.pos.x + 0.0f, pad.pos.y + 1.0f, pad.pos.z + 0.0f});
    }
    if (st.gun == Weapon::None) {
        for (const Item& it : r.items) {
            if (it.id == 0 || (it.flags & ItemFlag::Flying)) continue;
            consider(V3{it.pos.x + 0.0f, it.pos.y + 0.6f, it.pos.z + 0.0f});
        }
    }
    for (int i = 0; i < c.count; ++i) {
        const V3 q = c.at[i];
        if (!(fsqrt(c.d2[i]) <= 0.5f || sightClear(r.map, eye, q))) continue;
        if (!walkable(r.map, st.pos, q)) continue;
        *gx = q.x;
        *gz = q.z;
        return true;
    }
    return false;
}

// The nearest other living player within reach whose eye the bot's eye can see, or -1.
int chooseTarget(const Room& r, int self, V3 eye) {
    Nearest<kSlots> c;
    for (int j = 0; j < kSlots; ++j) {
        const Slot& o = r.slots[j];
        if (j == self || !o.used || !alive(o.state)) continue;
        const V3 e = eyeOf(o.state);
        const float d2 = dist2(eye, e);
        if (d2 < kTargetSearch2) c.offer(d2, e, j);
    }
    for (int i = 0; i < c.count; ++i) {
        if (sightClear(r.map, eye, c.at[i])) return c.id[i];
    }
    return -1;
}

// Keeps a running slide held, or rolls for a new one when the bot is fast enough.
void slideOrRoll(Rng& rng, Slot& me, uint16_t& buttons, float chance) {
    if (me.slideTicks > 0) {
        buttons |= Button::Slide;
        --me.slideTicks;
        return;
    }
    const float u = rng.uniform();
    const V3 v = me.state.vel;
    if (u < chance && fsqrt(v.z * v.z + v.x * v.x) > 8.0f) {
        buttons |= Button::Slide;
        me.slideTicks = static_cast<int32_t>(rng.next() % 21u) + 30;
    }
}

}  // namespace

int Room::nextNav(int node) {
    const int count = map.navCount < kMaxNav ? map.navCount : kMaxNav;
    if (count <= 0) return 0;  // nothing to walk to; bots stand still on such maps
    uint64_t row[4] = {0, 0, 0, 0};
    int linked = 0;
    if (node >= 0 && node < kMaxNav) {
        for (int w = 0; w < 4; ++w) {
            const int left = count - w * 64;
            if (left <= 0) break;
            const uint64_t mask = left >= 64 ? ~uint64_t{0} : (uint64_t{1} << left) - 1;
            row[w] = map.navLinks[node][w] & mask;
            linked += std::popcount(row[w]);
        }
    }
    const uint32_t x = rng.next();
    if (linked == 0) return static_cast<int>(x % static_cast<uint32_t>(count));
    int k = static_cast<int>(x % static_cast<uint32_t>(linked));
    for (int w = 0; w < 4; ++w) {
        const int here = std::popcount(row[w]);
        if (k >= here) {
            k -= here;
            continue;
        }
        uint64_t bits = row[w];
        for (; k > 0; --k) bits &= bits - 1;
        return w * 64 + std::countr_zero(bits);
    }
    return 0;  // not reached: k < linked
}

Input Room::targetInput(int slot) {
    Slot& me = slots[slot];
    Input out = stillInput(*this, me);
    out.pitch = 0.0f;
    if (!alive(me.state) || me.rangeIndex != map.spawnCount - 2) return out;
    // The Walker paces between x = -14 and 14 without turning.
    if (me.strafeDir == 0) me.strafeDir = 1;
    if (me.state.pos.x > 14.0f) {
        me.strafeDir = -1;
    } else if (me.state.pos.x < -14.0f) {
        me.strafeDir = 1;
    }
    const bool plusX = me.strafeDir > 0;
    const float c = polyCos(me.state.yaw);
    // Right is (-cos yaw, 0, sin yaw): it moves toward +x exactly when cos yaw < 0.
    out.buttons = plusX == (c < 0.0f) ? Button::Right : Button::Left;
    return out;
}

Input Room::botInput(int slot) {
    Slot& me = slots[slot];
    const PlayerState& st = me.state;
    Input out = stillInput(*this, me);
    if (!alive(st)) {
        me.target = -1;
        return out;
    }
    // Without nodes there is nowhere to walk and nothing to draw a node from.
    if (map.navCount <= 0) return out;
    // A node left over from another map (the host loaded one without respawning).
    if (me.navNode < 0 || me.navNode >= map.navCount) me.navNode = 0;

    const V3 eye = eyeOf(st);
    const float skill = botSkill;

    if (--me.retargetTimer <= 0) {
        me.retargetTimer = kRetargetTicks;
        const int choice = chooseTarget(*this, slot, eye);
        if (choice != me.target) {
            const float u = rng.uniform();
            me.reactTimer = truncInt(u * 8.0f + ((1.0f - skill) * 22.0f + 6.0f));
        }
        me.target = choice;
    }

    const int t = me.target;
    const bool fight =
        st.gun != Weapon::None && t >= 0 && t < kSlots && slots[t].used && alive(slots[t].state);

    uint16_t buttons = 0;
    float yawWant = 0.0f;
    float pitchWant = 0.0f;
    float rate = kWalkTurn;
    const PlayerState* foe = nullptr;

    if (!fight) {
        // The gun search draws nothing, so it runs only when its goal is used: walking.
        float ax = 0.0f, az = 0.0f;
        const bool goal =
            (st.gun == Weapon::None || st.gun == Weapon::Pistol) && findGun(*this, st, eye, &ax, &az);
        float dx, dz;
        if (goal) {
            dx = ax - st.pos.x;
            dz = az - st.pos.z;
        } else {
            const V3 p = map.navNodes[me.navNode];
            dx = p.x - st.pos.x;
            dz = p.z - st.pos.z;
            // Reached: pick the next node, but steer toward this one for the tick.
            if (fsqrt(dz * dz + dx * dx) < 1.6f && absf(p.y - st.pos.y) < 1.5f) me.navNode = nextNav(me.navNode);
        }
        yawWant = polyAtan(dx, dz);
        pitchWant = 0.0f;
        buttons = Button::Forward;
        slideOrRoll(rng, me, buttons, 0.006f);
    } else {
        foe = &slots[t].state;
        const PlayerState& ts = *foe;
        float h = ts.crouch;
        if (rng.uniform() >= skill * 0.35f + 0.25f) h = h * 0.62f;
        const float lead = skill * 0.05f;
        const float dx = (ts.vel.x * lead + (ts.pos.x + 0.0f)) - eye.x;
        const float dy = (ts.vel.y * lead + (h + ts.pos.y)) - eye.y;
        const float dz = (lead * ts.vel.z + (0.0f + ts.pos.z)) - eye.z;

        if (--me.aimTimer <= 0) {
            const float u1 = rng.uniform();
            const float u2 = rng.uniform();
            const float u3 = rng.uniform();
            me.aimTimer = truncInt(u1 * 30.0f) + 20;
            const float w = (1.0f - skill) * 0.12f + 0.02f;
            me.aimYaw = u2 * (w + w) - w;
            me.aimPitch = (u3 * (w + w) - w) * 0.5f;
        }
        yawWant = me.aimYaw + polyAtan(dx, dz);
        pitchWant = me.aimPitch + polyAtan(dy, fsqrt(dx * dx + dz * dz));
        const float dist = fsqrt((dy * dy + dx * dx) + dz * dz);

        if (--me.strafeTimer <= 0) {
            const float u = rng.uniform();
            me.strafeTimer = truncInt(u * 40.0f) + 18;
            me.strafeDir = rng.uniform() >= 0.5f ? 1 : -1;
        }
        const uint16_t side = me.strafeDir > 0 ? Button::Right : Button::Left;
        if (dist > 20.0f) {
            buttons = side | Button::Forward;
        } else if (dist < 7.0f) {
            buttons = side | Button::Back;
        } else {
            buttons = side;
        }

        if (rng.uniform() < 0.015f) buttons |= Button::Jump;

        if (me.reactTimer > 0) --me.reactTimer;
        const bool cornered = me.reactTimer <= 0 && (st.ammo == 0 || st.reloadTicks > 20) && dist < 13.0f;
        if (cornered && rng.uniform() < skill * 0.03f + 0.02f) buttons |= Button::Throw;
        slideOrRoll(rng, me, buttons, 0.004f);
        rate = (skill * 9.0f + 7.0f) * kTick;
    }

    // Turn at a limited rate; the fire decision looks at the errors before the limit.
    const float ey = wrapAngle(yawWant - st.yaw);
    out.yaw = wrapAngle(fclamp(ey, -rate, rate) + st.yaw);
    const float ep = pitchWant - st.pitch;
    out.pitch = fclamp(fclamp(ep, -rate, rate) + st.pitch, -1.4f, 1.4f);

    if (foe && me.reactTimer <= 0 && absf(ey) < 0.06f && absf(ep) < 0.06f) {
        const float hx = foe->pos.x - st.pos.x;
        const float hz = foe->pos.z - st.pos.z;
        const float hd = fsqrt(hx * hx + hz * hz);
        const WeaponSpec& row = weaponSpec(st.gun);
        if (row.altRounds >= 2 && st.ammo >= 2 && hd < 8.0f) {
            buttons |= Button::AltFire;
        } else if (st.gun == Weapon::Sniper && hd > 12.0f) {
            buttons |= Button::Fire | Button::Scoped;
        } else {
            buttons |= Button::Fire;
        }
    }

    // Unsticking: three 20-tick checks in a row without progress pick another node.
    if (tick % 20u == 0) {
        const float mx = st.pos.x - me.lastPos.x;
        const float mz = st.pos.z - me.lastPos.z;
        const bool trying = (buttons & (Button::Forward | Button::Left | Button::Right)) != 0;
        if (fsqrt(mz * mz + mx * mx) >= 1.0f || !trying) {
            me.stuckCount = 0;
        } else if (++me.stuckCount >= 3) {
            int node = nearestNav(map, st.pos);
            if (node == me.navNode) node = static_cast<int>(rng.next() % static_cast<uint32_t>(map.navCount));
            me.navNode = node;
            me.stuckCount = 0;
        }
        me.lastPos = st.pos;
    }
    if (me.stuckCount > 0) {
        // Jump, let go for five ticks, jump again: the air jump needs a fresh press.
        if (me.jumpTimer <= 0) {
            me.jumpTimer = 14;
            buttons |= Button::Jump;
        } else {
            const int32_t old = me.jumpTimer--;
            if (old < 4 || old > 8) buttons |= Button::Jump;
        }
    }

    // Edge probes along the new heading.
    const float s = polySin(out.yaw);
    const float c = polyCos(out.yaw);
    const int probes = (st.flags & PlayerFlag::OnGround) ? kGroundProbes : kAirProbes;
    if ((buttons & Button::Forward) && edgeAhead(map, st.pos, s, c, probes)) {
        buttons &= static_cast<uint16_t>(~(Button::Forward | Button::Jump | Button::Slide));
    }
    if ((buttons & Button::Back) && edgeAhead(map, st.pos, -s, -c, probes)) {
        buttons &= static_cast<uint16_t>(~(Button::Back | Button::Jump));
    }
    if ((buttons & Button::Right) && edgeAhead(map, st.pos, -c, s, probes)) {
        buttons = static_cast<uint16_t>((buttons & ~(Button::Right | Button::Jump)) | Button::Left);
        me.strafeDir = -1;
    }
    if ((buttons & Button::Left) && edgeAhead(map, st.pos, c, -s, probes)) {
        buttons = static_cast<uint16_t>((buttons & ~(Button::Left | Button::Jump)) | Button::Right);
        me.strafeDir = 1;
    }

    // Momentum: counter-steer when the bot's own speed carries it toward a gap.
    const float hv = fsqrt(st.vel.x * st.vel.x + st.vel.z * st.vel.z);
    if (hv > 1.5f) {
        const float mx = st.vel.x / hv;
        const float mz = st.vel.z / hv;
        if (edgeAhead(map, st.pos, mx, mz, probes)) {
            buttons &= static_cast<uint16_t>(~(kMoveButtons | Button::Jump | Button::Slide));
            const float f = (s * st.vel.x + st.vel.y * 0.0f) + c * st.vel.z;
            const float r = (st.vel.x * (-c) + st.vel.y * 0.0f) + st.vel.z * s;
            if (f < -0.5f) buttons |= Button::Forward;
            if (f > 0.5f) buttons |= Button::Back;
            if (r < -0.5f) buttons |= Button::Right;
            if (r > 0.5f) buttons |= Button::Left;
        } else if (buttons & Button::Jump) {
            // Landing probes at 2.6, 3.4, 4.2 and 5.0; those among the near probes passed.
            bool land = groundProbe(map, st.pos.x + kLandingProbe * mx, st.pos.y + 0.6f,
                                    st.pos.z + kLandingProbe * mz);
            for (int i = probes; land && i < kAirProbes; ++i) {
                const float d = kEdgeProbes[i];
                land = groundProbe(map, st.pos.x + d * mx, st.pos.y + 0.6f, st.pos.z + d * mz);
            }
            if (!land) buttons &= static_cast<uint16_t>(~Button::Jump);
        }
    }

    out.buttons = buttons;
    return out;
}

}  // namespace sim
