// Particle effects: the emitters and the per-frame update. Drawing is in effects_draw.cpp.
#include "gfx/render/effects.h"

#include <algorithm>
#include <cmath>

#include "gfx/render/colors.h"
#include "gfx/render/vec3.h"
#include "sim/map.h"

namespace gfx {

using namespace vec3;

namespace {

// Rotation of v about a unit axis by angle (Rodrigues).
Vector3 rotateAbout(Vector3 v, Vector3 axis, float angle) {
    // Rodrigues' formula: v·cos + (axis × v)·sin + axis·(axis·v)(1 − cos), with cr holding axis ×
    // v.
    float c = std::cos(angle), s = std::sin(angle);
    Vector3 cr{axis.y * v.z - axis.z * v.y, axis.z * v.x - axis.x * v.z, axis.x * v.y - axis.y * v.x};
    return add(add(mul(v, c), mul(cr, s)), mul(axis, dot(axis, v) * (1.0f - c)));
}

// Erase-remove: drops every element the predicate marks and keeps the survivors in their order.
template <class T, class Dead>
void compact(std::vector<T>& list, Dead dead) {
    list.erase(std::remove_if(list.begin(), list.end(), dead), list.end());
}

}  // namespace

// Xorshift with shifts 13, 17 and 5 on rng; if rng is 32 bits wide, rng >> 8 keeps 24 bits and the
// result lies in [0, 1). A state of 0 stays 0, so every later call would then give 0.
float Effects::rnd() {
    rng ^= rng << 13;
    rng ^= rng >> 17;
    rng ^= rng << 5;
    return (float)(rng >> 8) * (1.0f / 16777216.0f);
}

// x and z are uniform in [−side/2, side/2), y in [lift, lift + up).
Vector3 Effects::spread(float side, float up, float lift) {
    float x = side * rnd() - 0.5f * side;
    float y = up * rnd() + lift;
    float z = side * rnd() - 0.5f * side;
    return {x, y, z};
}

// Speed along dir is uniform in [base, base + range), plus the sideways and upward scatter of
// spread.
Vector3 Effects::flung(Vector3 dir, float base, float range, float side, float up) {
    float speed = base + range * rnd();
    return add(mul(dir, speed), spread(side, up, 0.0f));
}

void Effects::tracer(Vector3 from, Vector3 to, Color color) { tracers.push_back(Tracer{from, to, 0.0f, color}); }

// At kMaxHoles the oldest hole, at the front, is dropped. An upward-facing hole is set 0.008 above
// restingY of a point just below it; with restingY returning its point's y, pos.y ends unchanged.
void Effects::hole(Vector3 pos, Vector3 normal, Color color) {
    if ((int)holes.size() >= kMaxHoles) holes.erase(holes.begin());
    if (normal.y > 0.9f) pos.y = restingY(Vector3{pos.x, pos.y - 0.008f, pos.z}) + 0.008f;
    Hole h{};
    h.pos = pos;
    h.normal = normal;
    // Size lies in 0.045..0.06 and the angle in 0..6.28.
    h.size = 0.045f + 0.015f * rnd();
    h.angle = 6.28f * rnd();
    h.color = color;
    holes.push_back(h);
}

// Two short sprite flashes (0.05 s and 0.04 s) always appear; unless noSmoke, four smoke puffs
// follow, taking 0.8 of the carried velocity.
void Effects::muzzle(Vector3 pos, Vector3 dir, bool noSmoke, Vector3 carried) {
    Particle core{};
    core.pos = pos;
    core.life = 0.05f, core.size = 0.35f, core.growth = 2.0f;
    core.color = {255, 214, 130, 255};
    core.kind = Sprite;
    particles.push_back(core);
    Particle tip{};
    tip.pos = add(pos, mul(dir, 0.12f));
    tip.vel = mul(dir, 2.0f);
    tip.life = 0.04f, tip.size = 0.22f, tip.growth = 1.0f;
    tip.color = {255, 250, 220, 255};
    tip.kind = Sprite;
    particles.push_back(tip);
    if (noSmoke) return;
    for (int i = 0; i < 4; ++i) {
        Particle p{};
        p.pos = add(pos, mul(dir, 0.05f));
        p.vel = add(flung(dir, 2.0f, 3.5f, 0.9f, 0.6f), mul(carried, 0.8f));
        // Life spans 0.54..1.02 s.
        p.life = 0.6f * (0.9f + 0.8f * rnd());
        p.size = 0.5f * (0.07f + 0.06f * rnd());
        p.growth = 0.5f * (0.14f + 0.1f * rnd());
        p.color = {236, 234, 228, 130};
        p.gravity = -0.25f, p.drag = 3.0f;
        p.kind = Puff;
        p.spin = 1.0f + 6.0f * rnd();
        particles.push_back(p);
    }
}

// Lays smoke along the path from the last call's position. Heat at or below 0.01 resets the trail,
// so the next emission starts fresh rather than streaking from an old point. The count is the
// larger of 80·heat per second, with the fraction carried over, and one per 0.006 of travel,
// capped at 60; at dt 0.016, heat 0.5 and carry 0.5, h is 1.14, giving one particle and a carry of
// 0.14.
void Effects::wisp(Vector3 pos, Vector3 dir, float heat, float dt, SmokeTrail& trail, bool firstPerson,
                   Vector3 carried) {
    if (heat <= 0.01f) {
        trail.carry = 0.0f;
        trail.started = false;
        return;
    }
    if (!trail.started) {
        trail.last = pos;
        trail.started = true;
    }
    heat = std::min(heat, 1.0f);
    float h = dt * 80.0f * heat + trail.carry;
    trail.carry = h - std::trunc(h);
    int n = std::max((int)std::trunc(length(sub(pos, trail.last)) / 0.006f), (int)std::trunc(h));
    if (n > 0) {
        n = std::min(n, 60);
        for (int i = 1; i <= n; ++i) {
            // t = i/n runs up to 1, so the last particle lands on the current position.
            float t = (float)i / (float)n;
            Particle p{};
            float ox = (rnd() - 0.5f) * 0.01f;
            float oy = (rnd() - 0.5f) * 0.01f;
            float oz = (rnd() - 0.5f) * 0.01f;
            p.pos = add(add(trail.last, mul(sub(pos, trail.last), t)), Vector3{ox, oy, oz});
            float vx = 0.1f * (rnd() - 0.5f) + 0.12f;
            float vy = 0.2f * rnd() + 0.3f;
            float vz = 0.1f * (rnd() - 0.5f) + 0.05f;
            p.vel = add(add(Vector3{vx, vy, vz}, mul(dir, 0.12f)), mul(carried, 0.9f));
            p.life = 0.7f + 0.5f * rnd();
            p.size = firstPerson ? 0.0128f : 0.016f;
            p.growth = (0.03f + 0.02f * rnd()) * (firstPerson ? 0.8f : 1.0f);
            // Alpha runs from about 80 to 150 as heat rises to 1.
            p.color = {226, 224, 218, (unsigned char)std::trunc(80.0f + 70.0f * heat)};
            p.gravity = -0.3f, p.drag = 2.2f;
            // Only first-person smoke is a Wisp, the kind follow moves along with the view.
            p.kind = firstPerson ? Wisp : Puff;
            p.spin = 1.0f + 6.0f * rnd();
            particles.push_back(p);
        }
    }
    trail.last = pos;
}

// A hole set 0.008 out along the normal, seven Settle debris bits under strong gravity, three dust
// puffs halfway to a dust tone, and one spark sprite.
void Effects::impact(Vector3 pos, Vector3 normal, Color color) {
    hole(add(pos, mul(normal, 0.008f)), normal, color);
    for (int i = 0; i < 7; ++i) {
        Particle p{};
        p.pos = pos;
        p.vel = flung(normal, 2.0f, 3.0f, 3.0f, 2.5f);
        p.life = 0.6f + 0.4f * rnd();
        p.size = 0.035f + 0.04f * rnd();
        // Debris colour is 0.75..1.05 of the surface colour; scale clamps anything above 255.
        p.color = scale(color, 0.75f + 0.3f * rnd());
        p.gravity = 14.0f, p.drag = 0.6f;
        p.kind = Settle;
        p.spin = 14.0f * rnd();
        particles.push_back(p);
    }
    Color dustColor = mix(color, Color{226, 200, 160, 255}, 0.5f);
    dustColor.a = 130;
    for (int i = 0; i < 3; ++i) {
        Particle p{};
        p.pos = pos;
        p.vel = flung(normal, 0.8f, 1.2f, 0.6f, 0.5f);
        p.life = 0.7f + 0.5f * rnd();
        p.size = 0.1f, p.growth = 0.5f;
        p.color = dustColor;
        p.gravity = -0.2f, p.drag = 2.5f;
        p.kind = Puff;
        particles.push_back(p);
    }
    Particle spark{};
    spark.pos = pos;
    spark.life = 0.06f, spark.size = 0.18f, spark.growth = 1.5f;
    spark.color = {255, 220, 150, 200};
    spark.kind = Sprite;
    particles.push_back(spark);
}

// Every third spark (i = 0, 3, 6 …) takes a fixed pale colour instead of the given one.
void Effects::hitPuff(Vector3 pos, Vector3 dir, Color color, int sparks) {
    for (int i = 0; i < 5; ++i) {
        Particle p{};
        p.pos = pos;
        p.vel = flung(dir, 1.0f, 2.0f, 2.0f, 1.5f);
        p.life = 0.6f + 0.4f * rnd();
        p.size = 0.14f, p.growth = 0.8f;
        p.color = {222, 196, 156, 170};
        p.gravity = -0.3f, p.drag = 3.0f;
        p.kind = Puff;
        particles.push_back(p);
    }
    for (int i = 0; i < sparks; ++i) {
        Particle p{};
        p.pos = pos;
        p.vel = flung(dir, 2.0f, 3.0f, 4.0f, 3.5f);
        p.color = i % 3 == 0 ? Color{230, 214, 180, 255} : color;
        p.size = 0.05f + 0.04f * rnd();
        p.life = 0.7f + 0.5f * rnd();
        p.gravity = 10.0f, p.drag = 1.2f;
        p.kind = Settle;
        p.spin = 12.0f * rnd();
        particles.push_back(p);
    }
    Particle flash{};
    flash.pos = pos;
    flash.life = 0.1f, flash.size = 0.5f, flash.growth = 3.0f;
    flash.color = {255, 236, 200, 220};
    flash.kind = Sprite;
    particles.push_back(flash);
}

// Drops number trunc(10·amount), so 0.35 gives 3; one drop in four is thrown back against dir.
// Mist is trunc(2·amount) + 2, so at least two puffs show even at an amount of 0. Drops live 3 s
// unless update ends them sooner on a hit.
void Effects::blood(Vector3 pos, Vector3 dir, float amount) {
    int drops = (int)std::trunc(10.0f * amount);
    for (int i = 0; i < drops; ++i) {
        Particle p{};
        p.pos = pos;
        float h = i % 4 == 0 ? -(0.5f + 1.5f * rnd()) : 1.5f + 4.0f * rnd();
        p.vel = add(mul(dir, h), spread(3.0f, 2.5f, -0.3f));
        p.life = 3.0f;
        p.size = 0.018f + 0.022f * rnd() * amount;
        unsigned char r = (unsigned char)std::trunc(120.0f + 40.0f * rnd());
        unsigned char g = (unsigned char)std::trunc(8.0f + 12.0f * rnd());
        unsigned char b = (unsigned char)std::trunc(10.0f + 10.0f * rnd());
        p.color = {r, g, b, 255};
        p.gravity = 16.0f, p.drag = 0.4f;
        p.kind = Drop;
        particles.push_back(p);
    }
    int mist = (int)std::trunc(2.0f * amount) + 2;
    for (int i = 0; i < mist; ++i) {
        Particle p{};
        p.pos = pos;
        p.vel = flung(dir, 0.6f, 1.4f, 0.8f, 0.6f);
        p.life = 0.25f + 0.2f * rnd();
        p.size = 0.06f + 0.02f * amount;
        p.growth = 0.35f;
        p.color = {150, 18, 20, 200};
        p.gravity = 1.5f, p.drag = 4.0f;
        p.kind = Puff;
        particles.push_back(p);
    }
}

void Effects::dust(Vector3 pos, int count, float spread) {
    for (int i = 0; i < count; ++i) {
        Particle p{};
        float a = 6.28f * rnd();
        p.pos = add(pos, Vector3{0, 0.15f, 0});
        // The horizontal speed is spread times 0.5..1.5 along a random heading a.
        float sx = rnd() + 0.5f;
        float vy = 0.3f + 0.6f * rnd();
        float sz = rnd() + 0.5f;
        p.vel = {sx * std::cos(a) * spread, vy, sz * std::sin(a) * spread};
        p.life = 0.6f + 0.5f * rnd();
        p.size = 0.18f, p.growth = 0.6f;
        p.color = {214, 182, 140, 150};
        p.gravity = -0.3f, p.drag = 3.0f;
        p.kind = Puff;
        particles.push_back(p);
    }
}

void Effects::padBurst(Vector3 pos) {
    for (int i = 0; i < 16; ++i) {
        Particle p{};
        // Sixteen evenly spaced headings give a ring pushing outward at 4.5.
        float a = (float)i / 16.0f * 6.28f;
        p.pos = add(pos, Vector3{0, 0.3f, 0});
        p.vel = {4.5f * std::cos(a), 0.4f + 0.6f * rnd(), 4.5f * std::sin(a)};
        p.life = 0.6f + 0.3f * rnd();
        p.size = 0.2f, p.growth = 0.7f;
        p.color = {214, 182, 140, 150};
        p.gravity = -0.2f, p.drag = 3.5f;
        p.kind = Puff;
        particles.push_back(p);
    }
}

void Effects::eject(Vector3 pos, Vector3 vel, int count) {
    for (int i = 0; i < count; ++i) {
        Casing c{};
        float ox = 0.03f * rnd();
        float oy = 0.03f * rnd();
        float oz = 0.03f * rnd();
        c.pos = add(pos, Vector3{ox, oy, oz});
        float vx = 0.8f * rnd() - 0.4f;
        float vy = -0.5f - rnd();
        float vz = 0.8f * rnd() - 0.4f;
        c.vel = add(vel, Vector3{vx, vy, vz});
        float ax = rnd() - 0.5f;
        float ay = rnd() - 0.5f;
        float az = rnd() - 0.5f;
        Vector3 axis{ax, ay, az};
        float l = length(axis);
        // A zero-length random axis is kept as is; casingAxis then falls back to +Y.
        c.axis = l > 0.0f ? mul(axis, 1.0f / l) : axis;
        c.angle = 6.0f * rnd();
        c.spin = 10.0f + 20.0f * rnd();
        c.lie = {1, 0, 0};
        casings.push_back(c);
    }
    // Beyond kMaxCasings the oldest casings, at the front, are dropped.
    if ((int)casings.size() > kMaxCasings) casings.erase(casings.begin(), casings.end() - kMaxCasings);
}

// Shifts only Wisp particles, by delta scaled by k.
void Effects::follow(Vector3 delta, float k) {
    for (Particle& p : particles)
        if (p.kind == Wisp) p.pos = add(p.pos, mul(delta, k));
}

void Effects::clear() {
    tracers.clear();
    holes.clear();
    particles.clear();
    casings.clear();
}

// The casing's long axis is +Y turned about its spin axis by its angle; a zero axis gives plain
// +Y.
Vector3 Effects::casingAxis(const Casing& c) {
    Vector3 axis = c.axis;
    float l = length(axis);
    if (l > 0.0f) axis = mul(axis, 1.0f / l);
    else return Vector3{0, 1, 0};
    return rotateAbout(Vector3{0, 1, 0}, axis, c.angle);
}

// Fades as 1 − t² over the particle's life, scaled by alpha·2.2 capped at 1: alpha 130 gives 1.12,
// so 1, while alpha 80 gives about 0.69.
float Effects::puffWeight(const Particle& p) {
    float t = p.age / p.life;
    return (1.0f - t * t) * std::min((float)p.color.a / 255.0f * 2.2f, 1.0f);
}

void Effects::update(const sim::Map& map, float dt) {
    // clinks counts hard casing hits in this update only, so it is zeroed first; clinkPos keeps
    // the last one.
    clinks = 0;
    for (Tracer& t : tracers) t.age += dt;
    compact(tracers, [](const Tracer& t) { return t.age > 0.2f; });
    // Holes age here but are only removed by the kMaxHoles cap in hole and by clear.
    for (Hole& h : holes) h.age += dt;

    for (Particle& p : particles) {
        p.age += dt;
        // Positive gravity pulls down; smoke uses negative values and so rises.
        p.vel.y -= p.gravity * dt;
        // Exponential drag stays the same across frame rates: drag 3 at dt 0.016 keeps about 0.953
        // of the speed.
        float k = std::exp(-p.drag * dt);
        // A Drop casts a ray along this frame's move; hitting the map or falling below −0.5 pushes
        // its age past its life so compaction removes it. Drops neither grow nor sway.
        if (p.kind == Drop) {
            p.vel = mul(p.vel, k);
            Vector3 move = mul(p.vel, dt);
            float L = length(move);
            bool dies = false;
            if (L > 0.00001f) {
                sim::V3 n{0, 0, 0};
                int32_t index = -1;
                float d = sim::rayMap(map, sim::V3{p.pos.x, p.pos.y, p.pos.z},
                                      sim::V3{move.x / L, move.y / L, move.z / L}, L, &n, &index);
                dies = d < L;
            }
            if (p.pos.y + move.y < -0.5f) dies = true;
            if (dies) p.age = p.life + 1.0f;
            else p.pos = add(p.pos, move);
            continue;
        }
        p.vel = mul(p.vel, k);
        p.pos = add(p.pos, mul(p.vel, dt));
        p.size += p.growth * dt;
        // Puffs and wisps with a positive spin drift sideways on two sine waves, their sway
        // growing over the first second.
        if ((p.kind == Puff || p.kind == Wisp) && p.spin > 0.0f) {
            float w = 0.35f * std::min(p.age, 1.0f);
            p.pos.x += std::sin(3.1f * p.age + p.spin) * w * dt;
            p.pos.z += std::cos(1.7f * p.spin + 2.3f * p.age) * w * dt;
        }
        // Settle particles falling within −0.2..0.03 of the ground snap to 0.03 above restingY and
        // keep 30% of their velocity.
        if (p.kind == Settle && p.pos.y < 0.03f && p.vel.y < 0.0f && p.pos.y > -0.2f) {
            p.pos.y = restingY(Vector3{p.pos.x, 0.0f, p.pos.z}) + 0.03f;
            p.vel = mul(p.vel, 0.3f);
        }
    }
    compact(particles, [](const Particle& p) { return p.age > p.life; });

    for (Casing& c : casings) {
        c.age += dt;
        if (c.resting) continue;
        // After five bounces a casing comes to rest wherever it is.
        bool rest = c.bounces >= 5;
        if (!rest) {
            c.vel.y -= 20.0f * dt;
            Vector3 target = add(c.pos, mul(c.vel, dt));
            Vector3 m = sub(target, c.pos);
            float ml = length(m);
            bool moved = true;
            if (ml > 0.00001f) {
                Vector3 d = mul(m, 1.0f / ml);
                sim::V3 n{0, 0, 0};
                int32_t index = -1;
                // The ray reaches 0.01 past the move, so a surface just beyond the step still
                // counts as a hit.
                float dist = sim::rayMap(map, sim::V3{c.pos.x, c.pos.y, c.pos.z}, sim::V3{d.x, d.y, d.z},
                                         ml + 0.01f, &n, &index);
                if (dist < ml + 0.01f) {
                    moved = false;
                    Vector3 nv{n.x, n.y, n.z};
                    c.bounces += 1;
                    c.spin *= 0.6f;
                    float J = dot(c.vel, nv);
                    // Removes the normal part and sends 45% of it back, then keeps 60% overall:
                    // falling at 5 onto a floor, J is −5, v.y becomes −5 + 7.25 = 2.25, then 1.35.
                    c.vel = mul(sub(c.vel, mul(nv, 1.45f * J)), 0.6f);
                    // Stops 0.01 short of the surface, never moving backward.
                    c.pos = add(c.pos, mul(d, std::max(dist - 0.01f, 0.0f)));
                    // Only impacts with a normal speed above 1 count as clinks.
                    if (std::fabs(J) > 1.0f) {
                        clinks += 1;
                        clinkPos = c.pos;
                    }
                    // Rests after a slow hit on a surface facing mostly up.
                    if (nv.y > 0.7f && length(c.vel) < 0.9f) rest = true;
                }
            }
            if (moved) {
                c.pos = target;
                c.angle += c.spin * dt;
            }
        }
        if (rest) {
            Vector3 along = casingAxis(c);
            // The casing lies along its axis's horizontal direction; a near-vertical axis defaults
            // to +X.
            float hl = std::sqrt(along.x * along.x + along.z * along.z);
            c.lie = hl > 0.05f ? Vector3{along.x / hl, 0.0f, along.z / hl} : Vector3{1, 0, 0};
            c.resting = true;
            c.pos.y = restingY(Vector3{c.pos.x, c.pos.y - 0.01f, c.pos.z}) + 0.01f;
        }
    }
    // Casings of any state are removed 40 s after ejection.
    compact(casings, [](const Casing& c) { return c.age > 40.0f; });
}

}  // namespace gfx
