// Death ragdolls and pixel bursts: the killed body turns into a ragdoll in its last shown pose,
// bursts into pixels along the killing blow with a violet-white flash and a sound; its hat flies.
#include "game/game.h"

namespace game {

namespace {

constexpr size_t kMaxRagdolls = 12;

Vector3 toV(sim::V3 v) { return {v.x, v.y, v.z}; }

}  // namespace

void Game::burst(gfx::Ragdoll& ragdoll, sim::V3 dir, unsigned char part, Vector3 vel) {
    ragdoll.hidden = true;
    const Vector3 centre = pixels.burst(ragdoll.pose(), toV(dir), part == sim::HitPart::Head, vel);
    renderer.flashLight(centre, 9.0f, {2.4f, 2.0f, 2.6f}, 0.28f, 0.6f);
    playAt(sfx::Id::Burst, centre, 1.0f, 0.94f + 0.12f * static_cast<float>(random(0, 100)) / 100.0f, 0.06f);
}

void Game::startRagdoll(int victim, sim::V3 dir, unsigned char part) {
    if (victim < 0 || victim > 11) return;
    const net::RosterEntry& entry = client->roster[victim];
    if (victim == client->myId) {
        const sim::RemoteState self = selfAsRemote();
        const gfx::Pose pose = anims[victim].pose(self);
        ownRagdoll.start(pose, self.vel, dir, part, entry.color, victim, entry.hat);
        burst(ownRagdoll, dir, part, toV(self.vel));
        dead = true;
        startKillcam();
        return;
    }
    sim::RemoteState state{};
    if (!client->remote(victim, &state)) return;
    gfx::Ragdoll ragdoll;
    ragdoll.start(anims[victim].pose(state), state.vel, dir, part, entry.color, victim, entry.hat);
    if (replaying)
        ragdoll.hidden = true;
    else
        burst(ragdoll, dir, part, toV(state.vel));
    if (ragdolls.size() >= kMaxRagdolls) ragdolls.erase(ragdolls.begin());
    ragdolls.push_back(ragdoll);
}

}  // namespace game
