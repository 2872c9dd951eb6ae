// Pellet directions and hit shapes. Seeds are wrapping uint32 arithmetic and every float
// expression keeps its operand order, so the client and the room agree to the bit.
#include "sim/guns.h"

#include <bit>

#include "sim/detmath.h"
#include "sim/weapons.h"

namespace sim {
namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kSquatRange = std::bit_cast<float>(0x3F266667u);  // 1.6 - 0.95
constexpr float kBodyRadius = 0.4f;
constexpr float kHeadRadius = 0.34f;

// Offsets d by polar (angle, radius) in the frame (R, U) and normalises the result.
V3 offsetDir(V3 d, V3 R, V3 U, float c, float s) {
    const V3 v{(c * R.x + d.x) + s * U.x, (c * 0.0f + d.y) + s * U.y, (c * R.z + d.z) + s * U.z};
    const float n = fsqrt((v.x * v.x + v.y * v.y) + v.z * v.z);
    if (n <= 1e-8f) return V3{0.0f, 0.0f, 0.0f};
    const float inv = 1.0f / n;
    return V3{v.x * inv, v.y * inv, v.z * inv};
}

// Four xorshift steps give u, a fifth gives w.
void drawPair(uint32_t a, uint32_t b, float* u, float* w) {
    uint32_t x = a == b ? 1u : (a ^ b);
    for (int i = 0; i < 4; ++i) xorshift(x);
    *u = unitFromBits(x);
    xorshift(x);
    *w = unitFromBits(x);
}

// Entry distance of a sphere of radius r centred at -m (m = origin - centre); from inside,
// the exit. -1 on a miss (NaN included).
float sphereHit(V3 m, V3 d, float r) {
    const float b = (m.y * d.y + d.x * m.x) + d.z * m.z;
    const float c = ((m.y * m.y + m.x * m.x) + m.z * m.z) - r * r;
    const float disc = b * b - c;
    if (disc < 0.0f) return -1.0f;
    const float s = fsqrt(disc);
    float t = -b - s;
    if (t < 0.0f) t = s - b;
    return t >= 0.0f ? t : -1.0f;
}

float bodyTop(float crouch) {
    const float t = (1.6f - crouch) / kSquatRange;
    if (t < 0.0f) return 1.15f;
    return 1.15f - fmin2(t, 1.0f) * 0.45f;
}

// The capsule's side: a cylinder from A along ba, radius rb. -1 on a miss.
float cylinderHit(V3 ba, V3 oa, V3 d, float rb) {
    const float baba = (ba.z * ba.z + ba.y * ba.y) + ba.x * ba.x;
    const float bard = (ba.y * d.y + d.x * ba.x) + d.z * ba.z;
    if (baba - bard * bard <= 1e-8f) return -1.0f;  // along the axis
    const float baoa = (ba.x * oa.x + ba.y * oa.y) + ba.z * oa.z;
    const V3 qv{d.x * baba - ba.x * bard, d.y * baba - ba.y * bard, d.z * baba - ba.z * bard};
    const V3 pv{oa.x * baba - ba.x * baoa, oa.y * baba - ba.y * baoa, oa.z * baba - ba.z * baoa};
    const float a2 = (qv.y * qv.y + qv.x * qv.x) + qv.z * qv.z;
    float b2 = (qv.y * pv.y + qv.x * pv.x) + qv.z * pv.z;
    b2 = b2 + b2;
    const float pp = (pv.y * pv.y + pv.x * pv.x) + pv.z * pv.z;
    const float disc = b2 * b2 - (a2 * 4.0f) * (pp - (rb * rb * baba) * baba);
    if (disc < 0.0f || a2 <= 1e-12f) return -1.0f;
    const float t = (-b2 - fsqrt(disc)) / (a2 + a2);
    if (!(t >= 0.0f)) return -1.0f;
    const float y = (bard * t + baoa) / baba;
    if (!(y >= 0.0f && y <= 1.0f)) return -1.0f;
    return t;
}

// Smallest of the non-negative distances; -1 if none.
float nearest(float a, float b) {
    if (a < 0.0f) return b;
    if (b < 0.0f) return a;
    return fmin2(a, b);
}

}  // namespace

V3 shotDir(const PlayerState& s, uint32_t seq, int pellet) {
    const float cp = polyCos(s.pitch);
    const float sp = polySin(s.pitch);
    const float sy = polySin(s.yaw);
    const float cy = polyCos(s.yaw);
    V3 d{sy * cp, sp, cy * cp};
    const V3 R{-cy, 0.0f, sy};
    const V3 U{R.y * d.z - R.z * d.y, R.z * d.x - R.x * d.z, R.x * d.y - R.y * d.x};

    // Bloom from the heat before this shot; every pellet of the shot shares it.
    const WeaponSpec& row = weaponSpec(s.gun);
    int hi = static_cast<int>(s.heat) - static_cast<int>(row.heatPerShot);
    hi = hi < 0 ? 0 : (hi > row.heatCap ? row.heatCap : hi);
    const float bloom = (static_cast<float>(hi) * row.spread) / static_cast<float>(row.heatCap);
    if (bloom > 0.0f) {
        float u;
        float w;
        drawPair(seq * 0x9E3779B1u, static_cast<uint32_t>(s.shotsFired) * 0x9E37u + 0x9E3779B9u, &u, &w);
        const float angle = u * kTwoPi;
        const float radius = fsqrt(w) * bloom;
        d = offsetDir(d, R, U, polyCos(angle) * radius, polySin(angle) * radius);
    }

    // Pellet ring: one near the centre, the rest round a ring; a second barrel's pellets
    // sit half a step further round.
    if (row.pellets < 2 || !(row.pelletSpread > 0.0f)) return d;
    const int n = row.pellets;
    const float ps = row.pelletSpread;
    float u;
    float w;
    const uint32_t a = (seq * 0x85EBCA77u) ^ (static_cast<uint32_t>(s.shotsFired) * 0xC2B2AE3Du);
    drawPair(a, static_cast<uint32_t>(pellet) * 0x27D4EB2Fu + 0x7F4A7C15u, &u, &w);
    const int k = pellet % n;
    const int q = pellet / n;
    float angle;
    float radius;
    if (k == 0) {
        angle = u * kTwoPi;
        radius = (ps * 0.15f) * w;
    } else {
        radius = (w * 0.55f + 0.45f) * ps;
        angle = (u * 0.7f - 0.35f) +
                ((static_cast<float>(k - 1) + static_cast<float>(q) * 0.5f) * kTwoPi) / static_cast<float>(n - 1);
    }
    return offsetDir(d, R, U, polyCos(angle) * radius, polySin(angle) * radius);
}

void hitShapes(const Hitbox& h, V3* a, V3* b, float* bodyRadius, V3* head, float* headRadius) {
    const float x = h.feet.x + 0.0f;
    const float z = h.feet.z + 0.0f;
    *a = V3{x, h.feet.y + 0.35f, z};
    *b = V3{x, h.feet.y + bodyTop(h.crouch), z};
    *bodyRadius = kBodyRadius;
    *head = V3{x, (h.crouch - 0.02f) + h.feet.y, z};
    *headRadius = kHeadRadius;
}

float sweepHitbox(const Hitbox& h, V3 o, V3 d, float maxDist, float radius, uint8_t* part) {
    if (h.alive == 0) return -1.0f;
    const float fx = h.feet.x + 0.0f;
    const float fz = h.feet.z + 0.0f;

    const V3 mh{o.x - fx, o.y - ((h.crouch - 0.02f) + h.feet.y), o.z - fz};
    const float tHead = sphereHit(mh, d, radius + kHeadRadius);

    const float rb = radius + kBodyRadius;
    const float top = bodyTop(h.crouch);
    const V3 A{fx, h.feet.y + 0.35f, fz};
    const V3 B{fx, h.feet.y + top, fz};
    const V3 ba{B.x - A.x, B.y - A.y, B.z - A.z};
    const V3 oa{o.x - A.x, o.y - A.y, o.z - A.z};
    const float tCyl = cylinderHit(ba, oa, d, rb);
    const float tBottom = sphereHit(oa, d, rb);
    const float tTop = sphereHit(V3{o.x - fx, o.y - (top + h.feet.y), o.z - fz}, d, rb);
    const float tBody = nearest(nearest(tCyl, tBottom), tTop);

    const bool bodyIn = tBody >= 0.0f && tBody <= maxDist;
    uint8_t hit;
    float t;
    if (tHead < 0.0f || tHead > maxDist) {
        hit = bodyIn ? HitPart::Body : HitPart::None;
        t = bodyIn ? tBody : -1.0f;
    } else if (bodyIn) {
        hit = tHead <= tBody ? HitPart::Head : HitPart::Body;
        t = fmin2(tHead, tBody);
    } else {
        hit = HitPart::Head;
        t = tHead;
    }
    if (part != nullptr) *part = hit;
    return t;
}

}  // namespace sim
