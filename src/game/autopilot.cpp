/*
 * Turns what a client shows into one frame of input for a pilot that plays like a person. The
 * net::Client overload packs the client's id, own state, map and remote lookup into a PilotView,
 * so the view overload can run against any source that answers like the client. Each pass picks a
 * target with findTarget, points yaw and pitch at it or sweeps to look, then adds the movement
 * pattern to the buttons. The pattern's state (rng, strafeTicks, ticks) carries from pass to pass,
 * so its timing counts passes, not seconds.
 */
#include "game/autopilot.h"

#include "net/client.h"
#include "sim/detmath.h"

namespace game {

namespace {

// Nearest living opponent in sight within range; -1 when none. Fills the aim point.
int32_t findTarget(const PilotView& view, sim::V3 eye, sim::V3& aim) {
    // Starting far above kPilotRange means the first opponent in range and in sight is always
    // taken.
    int32_t best = -1;
    float bestDist = 1e9f;
    for (int id = 0; id < net::kSlots; ++id) {
        if (id == view.myId) continue;
        sim::RemoteState r{};
        if (!view.remote(view.context, id, &r)) continue;
        if (!(r.flags & sim::PlayerFlag::Alive)) continue;
        // Aims 0.3 below the opponent's pos.y + crouch, the same height rule that places our own
        // eye.
        const sim::V3 point{r.pos.x, r.pos.y + (r.crouch - 0.3f), r.pos.z};
        const float dx = point.x - eye.x, dy = point.y - eye.y, dz = point.z - eye.z;
        const float d = sim::fsqrt(dx * dx + dy * dy + dz * dz);
        // The negated test also drops a NaN distance, and an equal distance keeps the earlier id.
        if (d > kPilotRange || !(d < bestDist)) continue;
        // An aim point at the eye itself has no direction to cast along; it is in sight.
        if (d > 1e-6f) {
            const sim::V3 dir{dx / d, dy / d, dz / d};
            const float free = sim::rayMap(*view.map, eye, dir, d, nullptr, nullptr);
            // The ray must run free to within 0.5 of the point: a target at 20 needs at least 19.5
            // clear; a NaN result counts as blocked.
            if (!(free >= d - 0.5f)) continue;
        }
        best = id;
        bestDist = d;
        aim = point;
    }
    return best;
}

}  // namespace

void Autopilot::update(const PilotView& view, float dt, uint16_t& buttons, float& outYaw, float& outPitch) {
    buttons = 0;
    target = -1;
    const sim::V3 eye{view.own->pos.x, view.own->pos.y + view.own->crouch, view.own->pos.z};

    sim::V3 aim{};
    target = findTarget(view, eye, aim);
    // With nobody to aim at, yaw sweeps 1.2 radians per second and pitch loses a tenth of itself
    // each pass toward level.
    if (target < 0) {
        yaw = sim::wrapAngle(yaw + dt * 1.2f);
        pitch = pitch * 0.9f;
    } else {
        const float dx = aim.x - eye.x, dy = aim.y - eye.y, dz = aim.z - eye.z;
        yaw = sim::polyAtan(dx, dz);
        pitch = sim::polyAtan(dy, sim::fsqrt(dx * dx + dz * dz));
        if (fire) buttons |= sim::Button::Fire;
    }

    if (move) {
        // strafeTicks counts down to 1, then a new strafe length and side are drawn: a draw of 0.5
        // gives 45 + 30 = 75 passes.
        if (strafeTicks >= 2) {
            --strafeTicks;
        } else {
            const uint32_t r1 = sim::xorshift(rng);
            strafeTicks = static_cast<int32_t>(sim::unitFromBits(r1) * 90.0f) + 30;
            const uint32_t r2 = sim::xorshift(rng);
            strafeDir = sim::unitFromBits(r2) < 0.5f ? -1 : 1;
        }
        buttons |= sim::Button::Forward | (strafeDir < 0 ? sim::Button::Left : sim::Button::Right);
        ++ticks;
        // Jump is held for the first 10 of every 70 passes, slide for passes 221 to 229 of every
        // 230.
        if (ticks % 70 < 10) buttons |= sim::Button::Jump;
        if (ticks % 230 > 220) buttons |= sim::Button::Slide;
    }

    outYaw = yaw;
    outPitch = pitch;
}

void Autopilot::update(const net::Client& client, float dt, uint16_t& buttons, float& outYaw, float& outPitch) {
    PilotView view;
    view.myId = client.myId;
    view.own = &client.own;
    view.map = &client.map;
    view.context = &client;
    // A lambda without captures converts to the plain function pointer PilotView holds; context
    // carries the client back in.
    view.remote = [](const void* context, int id, sim::RemoteState* out) {
        return static_cast<const net::Client*>(context)->remote(id, out);
    };
    update(view, dt, buttons, outYaw, outPitch);
}

}  // namespace game
