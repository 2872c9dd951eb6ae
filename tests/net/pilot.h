// A scripted pilot for client tests: aims at the nearest player it can see and fires,
// runs forward at a slant that changes side now and then, and jumps on a fixed beat.
#pragma once
#include <cmath>
#include <cstdint>

#include "net/client.h"
#include "sim/detmath.h"

namespace nettest {

struct Pilot {
    bool fire = true;
    int passes = 0;
    float yaw = 0.0f;
    float pitch = 0.0f;
    int target = -1;

    uint16_t update(const net::Client& c, float dt) {
        ++passes;
        uint16_t buttons = sim::Button::Forward;
        buttons |= (passes / 200) % 2 ? sim::Button::Left : sim::Button::Right;
        if (passes % 90 < 8) buttons |= sim::Button::Jump;
        if (passes % 400 > 390) buttons |= sim::Button::Slide;

        const sim::V3 eye{c.own.pos.x, c.own.pos.y + c.own.crouch, c.own.pos.z};
        float best = 60.0f;
        target = -1;
        sim::V3 aim{};
        for (int id = 0; id < 12; ++id) {
            sim::RemoteState r;
            if (id == c.myId || !c.remote(id, &r) || !(r.flags & sim::PlayerFlag::Alive)) continue;
            const sim::V3 p{r.pos.x, r.pos.y + r.crouch - 0.3f, r.pos.z};
            const float dx = p.x - eye.x, dy = p.y - eye.y, dz = p.z - eye.z;
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (d >= best || d < 1e-3f) continue;
            const sim::V3 dir{dx / d, dy / d, dz / d};
            if (sim::rayMap(c.map, eye, dir, d, nullptr, nullptr) < d - 0.5f) continue;
            best = d;
            target = id;
            aim = {dx, dy, dz};
        }
        if (target < 0) {
            yaw = std::remainder(yaw + dt * 1.2f, 6.2831855f);
            pitch *= 0.9f;
            return buttons;
        }
        yaw = std::atan2(aim.x, aim.z);
        pitch = std::atan2(aim.y, std::sqrt(aim.x * aim.x + aim.z * aim.z));
        if (fire) buttons |= sim::Button::Fire;
        return buttons;
    }
};

}  // namespace nettest
