// Other players' shots: the flash at the gun the shooter is shown holding, tracers, impacts,
// hits and a placed gunshot that turns distant beyond 45 units; landed sniper rounds.
#include <cmath>

#include "game/feel.h"
#include "game/game.h"
#include "gfx/guns/gun_anchors.h"

namespace game {

namespace {

Vector3 toV(sim::V3 v) { return {v.x, v.y, v.z}; }

// Vectors of length 1e-8 or less come back as zero instead of being divided by a near-zero length.
Vector3 unitOr0(Vector3 v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 1e-8f ? Vector3{v.x / l, v.y / l, v.z / l} : Vector3{0, 0, 0};
}

// A zero normal marks a shot whose end has no surface to decorate; callers then skip the impact.
bool isZero(sim::V3 n) { return n.x == 0.0f && n.y == 0.0f && n.z == 0.0f; }

// The solid a shot ended on, found by a ray from its start (-1 for a shot of no length).
int struckSolid(const Game& g, const sim::ShotEvent& shot) {
    const Vector3 d = {shot.end.x - shot.from.x, shot.end.y - shot.from.y, shot.end.z - shot.from.z};
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    int32_t solid = -1;
    // For shots of 0.01 or shorter no ray is cast.
    if (len <= 0.01f) return solid;
    const sim::V3 dir{d.x / len, d.y / len, d.z / len};
    // The ray runs 0.05 past the shot's end so the surface the shot stopped on is still reached.
    sim::rayMap(g.client->map, shot.from, dir, len + 0.05f, nullptr, &solid);
    return solid;
}

}  // namespace

// Landed rounds are handled first and return early. For other shots a repeated sequence number is
// detected, the muzzle point is chosen from the killer's first-person view, the shooter's drawn
// pose or else shot.from, and then the tracer or launched round, the impact or hit and, once per
// sequence, the gunshot sound follow.
void Game::remoteShot(const sim::ShotEvent& shot) {
    const Vector3 from = toV(shot.from), end = toV(shot.end);
    const bool head = shot.part == sim::HitPart::Head;
    // A hit of 255 means no player was struck.
    const bool hitPlayer = shot.hit != 255;
    const bool hitIsMe = hitPlayer && shot.hit == client->myId;
    // A landed round draws no flash, tracer or sound. A wall hit gets two impacts, dust and a
    // short light; a player hit gets a puff of 8 and heavier blood.
    if (shot.kind == sim::ShotKind::RoundLanded) {
        landRound(shot.shooter, shot.seq);
        if (!hitPlayer) {
            if (isZero(shot.normal)) return;
            const Vector3 n = toV(shot.normal);
            const Color c = renderer.surfaceColor(client->map, struckSolid(*this, shot));
            effects.impact(end, n, c);
            effects.impact(end, n, c);
            effects.dust(end, 6, 1.2f);
            renderer.flashLight({end.x + 0.3f * n.x, end.y + 0.3f * n.y, end.z + 0.3f * n.z}, 4.0f,
                                {0.9f, 0.62f, 0.32f}, 0.08f, 0.0f);
            return;
        }
        // A hit on the own player draws nothing here unless a replay is running.
        if (hitIsMe && !replaying) return;
        effects.hitPuff(end, unitOr0({from.x - end.x, from.y - end.y, from.z - end.z}), colorOf(shot.hit), 8);
        effects.blood(end, unitOr0({end.x - from.x, end.y - from.y, end.z - from.z}), head ? 1.8f : 1.3f);
        if (shot.hit < 12) hitFlash[shot.hit] = 0.12f;
        return;
    }

    // A shot whose seq equals the last one seen from the same shooter is a repeat. It still gets
    // its tracer and impact, but no muzzle flash and no sound. Shooters 12 and up are never
    // tracked and never count as repeats.
    bool repeat = false;
    if (shot.shooter < 12) {
        repeat = seenShots[shot.shooter] == static_cast<int>(shot.seq);
        seenShots[shot.shooter] = static_cast<int>(shot.seq);
    }

    Vector3 o = from;
    uint8_t gun = sim::Weapon::Pistol;
    sim::RemoteState state{};
    // When replaying from the killer's eyes, the muzzle is the first-person viewmodel's. The gun
    // stays Pistol unless the shooter's remote state is found.
    if (replaying && replayKillerView && replayKiller == shot.shooter) {
        const Matrix xf = viewmodel.gunToWorld(camera);
        o = gfx::gunMuzzle(viewmodel.weapon, xf);
        const Vector3 forward = unitOr0({camera.target.x - camera.position.x, camera.target.y - camera.position.y,
                                         camera.target.z - camera.position.z});
        if (client->remote(shot.shooter, &state)) gun = state.gun;
        if (!repeat) {
            viewmodel.fired(0.3f, false);
            effects.muzzle(o, forward, true, {0, 0, 0});
            renderer.flash = (gun == 2 || gun == 6) ? 0.5f : 0.35f;
            const GunFeel& row = gunFeelOrNone(gun);
            // For gun numbers above 8 the light level is 0 and the radius fixed, instead of the
            // gunFeel row's values.
            const float lv = gun > 8 ? 0.0f : row.flashLevel;
            renderer.flashLight(o, gun > 8 ? 1.0f : row.flashRadius, {lv, 0.72f * lv, 0.38f * lv}, 0.065f, 0.0f);
        }
    } else if (shot.shooter < 12 && shown(shot.shooter, &state)) {
        const gfx::Pose pose = anims[shot.shooter].pose(state);
        o = gfx::heldMuzzle(pose);
        gun = state.gun;
        if (!repeat) {
            effects.muzzle(o, pose.gunForward, false, toV(state.vel));
            const GunFeel& row = gunFeelOrNone(gun);
            const float lv = gun > 8 ? 0.0f : row.flashLevel;
            renderer.flashLight(o, gun > 8 ? 0.9f : 0.9f * row.flashRadius,
                                {0.85f * lv, 0.595f * lv, 0.306f * lv}, 0.06f, 0.0f);
        }
    }

    // A launched round becomes its own projectile in place of a tracer. It starts at the drawn
    // muzzle but heads along the shot's own from-to-end direction.
    if (shot.kind == sim::ShotKind::RoundLaunched)
        launchRound(shot.shooter, shot.seq, o, unitOr0({end.x - from.x, end.y - from.y, end.z - from.z}));
    else
        effects.tracer(o, end, {255, 240, 190, 255});

    if (!hitPlayer) {
        if (!isZero(shot.normal))
            effects.impact(end, toV(shot.normal), renderer.surfaceColor(client->map, struckSolid(*this, shot)));
    } else if (!(hitIsMe && !replaying)) {
        effects.hitPuff(end, unitOr0({from.x - end.x, from.y - end.y, from.z - end.z}), colorOf(shot.hit), 6);
        effects.blood(end, unitOr0({end.x - from.x, end.y - from.y, end.z - from.z}), head ? 1.5f : 1.0f);
        if (shot.hit < 12) hitFlash[shot.hit] = 0.12f;
    }

    if (repeat) return;
    const float dx = camera.position.x - o.x, dy = camera.position.y - o.y, dz = camera.position.z - o.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float u1 = static_cast<float>(random(0, 100)) / 100.0f;
    // u1 runs from 0 to 1 in steps of 0.01, so the base pitch lies between 0.92 and 1.04 before
    // the gun's factor.
    const float pitchF = (0.92f + 0.12f * u1) * shotPitchFactor(gun);
    const float volume = 1.55f * shotVolumeFactor(gun);
    // Distance is measured from the camera to the drawn muzzle; at d = 60 the distant sample
    // plays.
    playAt(d > 45.0f ? sfx::Id::ShotFar : sfx::Id::Shot, o, volume, pitchF, 0.03f);
    const float u2 = static_cast<float>(random(0, 100)) / 100.0f;
    const float tail = gun > 8 ? 0.0f : gunFeel(gun).tailVolume;
    // The tail is played unplaced and fades with distance: at d = 100 it is 0.7 * tail / 2.5, that
    // is 0.28 of the gun's tail volume.
    play(sfx::Id::ShotTail, 0.7f * tail / (1.0f + 0.015f * d), 0.5f, 0.9f + 0.1f * u2);
}

}  // namespace game
