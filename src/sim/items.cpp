// Flight of a thrown gun: it flies along its velocity, bounces off what it meets
// (keeping 65 percent along the surface, 35 percent back off it) and rests on a floor.
#include "sim/items.h"

#include <bit>

#include "sim/detmath.h"

namespace sim {
namespace {

constexpr float kDt = std::bit_cast<float>(0x3C888889u);
constexpr float kMargin = 0.12f;  // kept between the gun and what it meets

}  // namespace

// The velocity is the aim direction times 40, plus 2.5 upward, plus 60 percent of the thrower's
// velocity, so a still thrower with yaw and pitch 0 gives (0, 2.5, 40). Adding 0.0f turns a -0
// coordinate into +0.
void throwStart(const PlayerState& s, V3* pos, V3* vel) {
    const float cp = polyCos(s.pitch);
    const float sp = polySin(s.pitch);
    const float sy = polySin(s.yaw);
    const float cy = polyCos(s.yaw);
    *pos = V3{s.pos.x + 0.0f, (s.crouch + s.pos.y) - 0.12f, s.pos.z + 0.0f};
    *vel = V3{((sy * cp) * 40.0f + 0.0f) + s.vel.x * 0.6f, (sp * 40.0f + 2.5f) + s.vel.y * 0.6f,
              ((cy * cp) * 40.0f + 0.0f) + s.vel.z * 0.6f};
}

uint8_t stepItem(Item& it, const Map& m) {
    if (it.age < 65535) it.age = static_cast<uint16_t>(it.age + 1);
    // Resting guns only age: they skip gravity and the kill-height test, so they never report
    // Gone.
    if (it.flags & ItemFlag::Resting) return 0;
    V3& v = it.vel;
    v.y = v.y - 0.3f;
    const float s = fsqrt((v.x * v.x + v.y * v.y) + v.z * v.z);
    uint8_t bits = 0;
    float reach;
    float inv;
    bool move = true;
    if (s > 60.0f) {
        const float q = 60.0f / s;
        v = V3{v.x * q, v.y * q, v.z * q};
        reach = 1.12f;
        inv = kDt;
    } else if (s * kDt <= 1e-5f) {
        move = false;
        reach = 0.0f;
        inv = 0.0f;
    } else {
        reach = s * kDt + kMargin;
        inv = 1.0f / s;
    }
    if (move) {
        const V3 dir{v.x * inv, v.y * inv, v.z * inv};
        V3 n{0.0f, 0.0f, 0.0f};
        // rayMap writes n only on a hit, hence the zero start.
        const float h = rayMap(m, it.pos, dir, reach, &n, nullptr);
        if (h >= reach) {
            it.pos = V3{v.x * kDt + it.pos.x, v.y * kDt + it.pos.y, v.z * kDt + it.pos.z};
        } else {
            it.bounces = static_cast<uint8_t>(it.bounces + 1);
            // The gun stops kMargin short of the hit point, but never behind its start.
            const float t = fmax2(h - kMargin, 0.0f);
            it.pos = V3{dir.x * t + it.pos.x, dir.y * t + it.pos.y, dir.z * t + it.pos.z};
            const float vn = (v.y * n.y + n.x * v.x) + n.z * v.z;
            const float k = vn * 0.35f;
            // Worked example: v after gravity (0, -10, 0) on a floor with n (0, 1, 0) gives vn
            // -10, k -3.5 and a new v.y of 3.5, which is too fast to rest; v.y -4 would leave 1.4
            // and come to rest.
            v = V3{(v.x - vn * n.x) * 0.65f - n.x * k, (v.y - vn * n.y) * 0.65f - k * n.y,
                   (v.z - vn * n.z) * 0.65f - k * n.z};
            it.flags &= static_cast<uint8_t>(~ItemFlag::Flying);
            if (n.y > 0.6f && fsqrt((v.y * v.y + v.x * v.x) + v.z * v.z) < 2.0f) {
                v = V3{0.0f, 0.0f, 0.0f};
                it.flags |= ItemFlag::Resting;
            }
            bits = ItemStep::Touched;
        }
    }
    if (it.pos.y < m.killY) bits |= ItemStep::Gone;
    return bits;
}

}  // namespace sim
