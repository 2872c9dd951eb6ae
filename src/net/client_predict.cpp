// Own-player prediction: one fixed tick ahead of the room with the room's own step,
// and every pellet fired judged against the map and the other players as shown.
#include <cmath>

#include "net/client.h"
#include "sim/items.h"
#include "sim/weapons.h"

namespace net {

namespace {

// The room skips an input it cannot trust; keep ours acceptable so it applies every one
// we predicted. Non-numbers become 0 and magnitudes stay inside the room's limits.
float saneAngle(float a, float limit) {
    if (!std::isfinite(a)) return 0.0f;
    return a < -limit ? -limit : (a > limit ? limit : a);
}

}  // namespace

void Client::tick(uint16_t buttons, float yaw, float pitch) {
    ++seq;
    sim::Input input{};
    input.seq = seq;
    input.yaw = saneAngle(yaw, 1000.0f);
    input.pitch = saneAngle(pitch, 10.0f);
    input.buttons = buttons;
    input.view = static_cast<uint32_t>(std::llround(static_cast<double>(renderTick) * 256.0));

    ownPrev = own;
    const uint32_t events = sim::stepPlayer(own, input, map);
    // The room fires and throws from the state right after the step, before a pickup.
    const sim::PlayerState stepped = own;

    const int pad = sim::takeFromPad(own, map, padsReadyPredicted);
    if (pad >= 0) padsReadyPredicted &= ~(1u << pad);

    if (events & sim::StepEvent::Thrown) {
        sim::Item it{};
        it.id = 0;
        it.gun = ownPrev.gun;
        it.ammo = stepped.ammo;
        it.thrower = static_cast<uint8_t>(myId);
        it.flags = sim::ItemFlag::Flying;
        it.bounces = 0;
        sim::throwStart(stepped, &it.pos, &it.vel);
        it.age = 0;
        throws.push_back(it);
    }

    history[seq % 256] = {input, own};
    pending.push_back(input);
    steps.push_back({static_cast<uint16_t>(events), own, input});

    if (events & sim::StepEvent::Fired) predictShot(stepped, input, events);
}

void Client::predictShot(const sim::PlayerState& s, const sim::Input& in, uint32_t events) {
    const uint8_t g = s.gun;
    const sim::WeaponSpec& row = sim::weaponSpec(g);
    int n = 1;
    if (g <= 8 && row.pellets > 0) n = row.pellets;
    if ((events & sim::StepEvent::Volley) && row.altRounds >= 2) n *= row.altRounds;
    const float range = g <= 8 ? row.range : 0.0f;

    // Everyone as shown at the render tick: the same for every pellet of this tick.
    sim::Hitbox seen[kSlots];
    for (int j = 0; j < kSlots; ++j) seen[j] = seenHitbox(j);  // our own slot reads hidden

    const sim::V3 eye{s.pos.x + 0.0f, s.crouch + s.pos.y, s.pos.z + 0.0f};
    for (int i = 0; i < n; ++i) {
        OwnShot shot{};
        shot.seq = in.seq;
        shot.view = in.view;
        shot.origin = eye;
        shot.predicted = -1;
        shot.dir = sim::shotDir(s, in.seq, i);
        shot.range = range;
        shot.gun = g;
        float t = sim::rayMap(map, eye, shot.dir, range, nullptr, nullptr);
        for (int j = 0; j < kSlots; ++j) {
            shot.seen[j] = seen[j];
            if (j == myId) continue;
            uint8_t part = 0;
            const float d = sim::rayHitbox(seen[j], eye, shot.dir, t, &part);
            if (d >= 0.0f && d < t) {
                t = d;
                shot.predicted = j;
                shot.part = part;
            }
        }
        shot.end = {eye.x + shot.dir.x * t, eye.y + shot.dir.y * t, eye.z + shot.dir.z * t};
        shot.time = now;
        ownShots.push_back(shot);
        shotLog.push_back(shot);
        if (shotLog.size() > kMaxShotLog) shotLog.pop_front();
    }
}

}  // namespace net
