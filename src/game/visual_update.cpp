// The visual update: everything that moves only on this screen, once a frame; and the small
// accessors for a slot's name and colour and the local player as a shown state.
#include "game/visual_update.h"

#include <algorithm>
#include <cmath>

#include "game/game.h"
#include "game/hud_markers.h"
#include "gfx/guns/gun_anchors.h"
#include "gfx/render/colors.h"
#include "gfx/render/spring.h"
#include "sim/weapons.h"

namespace game {

float reloadProgress(uint8_t gun, int left, int ammo) {
    // No reload running; the first-person gun is told so with -1.
    if (left == 0) return -1.0f;
    const sim::WeaponSpec& gunRow = sim::weaponSpec(gun);
    // At least 1, so the divisions below never divide by zero.
    const float total = static_cast<float>(std::max<int>(gunRow.reloadTicks, 1));
    float k = 0, s = 0, o = 0;
    // Per gun: k caps how many loaded rounds shorten the reload, s is the share of reloadTicks
    // each saves, o is the share played before the skip; any other gun runs linearly.
    switch (gun) {
    case 1: k = 5; s = 0.06f; o = 0.36f; break;
    case 2: k = 1; s = 0.2f; o = 0.22f; break;
    case 3: k = 4; s = 0.09f; o = 0.21f; break;
    case 5: k = 6; s = 0.075f; o = 0.125f; break;
    case 6: k = 1; s = 0.16f; o = 0.26f; break;
    default: return std::max(total - static_cast<float>(left), 0.0f) / total;
    }
    // Say gun 1 with 100 reload ticks and 3 rounds loaded: skip = round(3·0.06·100) = 18, so the
    // reload lasts 82 ticks.
    const float skip = std::round(std::min(static_cast<float>(ammo), k) * s * static_cast<float>(gunRow.reloadTicks));
    const float elapsed = std::max(total - skip - static_cast<float>(left), 0.0f);
    // Continuing the example: with 47 ticks left progress is 35/100 = 0.35; with 46 left, elapsed
    // reaches 36 = 0.36·100, and progress jumps to (18+36)/100 = 0.54. With no rounds loaded, skip
    // is 0 and progress is linear.
    return o * total > elapsed ? elapsed / total : (skip + elapsed) / total;
}

namespace {

Vector3 toV(sim::V3 v) { return {v.x, v.y, v.z}; }
Vector3 add(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 scale(Vector3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
Vector3 unit(Vector3 v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0.0f ? scale(v, 1.0f / l) : v;
}
Vector3 cross(Vector3 a, Vector3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

}  // namespace

void Game::updateVisuals(float dt) {
    const sim::PlayerState& own = client->own;
    const bool alive = (own.flags & sim::PlayerFlag::Alive) != 0;
    // 1-2. Music, and which gun the first-person view shows.
    sfx::musicUpdate();
    sim::RemoteState killer{};
    // While replaying, the first-person gun shows the killer's gun, provided the killer's state
    // can be found.
    const bool killerView = replaying && client->remote(replayKiller, &killer);
    if (killerView) {
        viewmodel.armed(killer.gun != 0);
        viewmodel.setWeapon(killer.gun);
    } else {
        viewmodel.armed(own.gun != 0 || !alive);
        viewmodel.setWeapon(own.gun);
    }
    // 3. Guns in the world.
    updateItems(dt);
    // 4. The first-person gun.
    if (killerView) {
        // Horizontal speed only; vertical velocity is left out.
        const float speed = std::sqrt(killer.vel.x * killer.vel.x + killer.vel.z * killer.vel.z);
        // Only the low seven bits of the killer's ammo are passed; with reload progress -1 and
        // zero look deltas, the own mouse adds nothing during the killer view.
        viewmodel.update(dt, -1.0f, killer.ammo & 0x7f, speed, (killer.flags & sim::PlayerFlag::OnGround) != 0,
                         (killer.flags & sim::PlayerFlag::Sliding) != 0, 0.0f, 0.0f);
    } else {
        const float speed = std::sqrt(own.vel.x * own.vel.x + own.vel.z * own.vel.z);
        viewmodel.update(dt, reloadProgress(own.gun, own.reloadTicks, own.ammo), own.ammo, speed,
                         (own.flags & sim::PlayerFlag::OnGround) != 0, (own.flags & sim::PlayerFlag::Sliding) != 0,
                         lookDelta.x, lookDelta.y);
    }
    // 5-6. The gun's matrix and its shells.
    const Matrix gunXf = viewmodel.gunToWorld(camera);
    // Unit forward vector of the camera, used for shell velocity and for the smoke's direction.
    const Vector3 f = unit({camera.target.x - camera.position.x, camera.target.y - camera.position.y,
                            camera.target.z - camera.position.z});
    if (viewmodel.ejectCue) {
        const Vector3 right = unit(cross(f, camera.up));
        Vector3 side;
        // Each gun throws its shells with its own offset, built from the camera's right, forward
        // and up directions.
        switch (viewmodel.weapon) {
        case sim::Weapon::Pistol: side = {0.0f, -0.5f, 0.0f}; break;
        case sim::Weapon::LeverRifle: side = add(scale(right, 0.5f), {0.0f, 2.6f, 0.0f}); break;
        case sim::Weapon::CoachGun: side = add(add(scale(right, 0.4f), scale(f, -1.2f)), {0.0f, 1.8f, 0.0f}); break;
        default: side = add(scale(right, 1.6f), {0.0f, 1.2f, 0.0f}); break;
        }
        // Shells keep 85% of the player's own velocity, so they do not trail far behind while
        // moving.
        const Vector3 vel = add(add(side, scale(f, 0.3f)), scale(toV(own.vel), 0.85f));
        effects.eject(viewmodel.ejectPoint(gunXf), vel, viewmodel.casings);
    }
    // 7. Smoke travels with the view unless the camera jumped.
    const Vector3 d = {camera.position.x - lastCamPos.x, camera.position.y - lastCamPos.y,
                       camera.position.z - lastCamPos.z};
    // A move under 3 units this frame shifts smoke by 92% of it; a larger jump leaves the smoke
    // where it was.
    if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) < 3.0f) {
        effects.follow(d, 0.92f);
        barrelSmoke.last = add(barrelSmoke.last, scale(d, 0.92f));
    }
    lastCamPos = camera.position;
    // 8-9. First-person barrel smoke.
    barrelHeat = std::max(barrelHeat - 0.8f * dt, 0.0f);
    if (alive && !dead && !options.spectate && !viewmodel.hidden) {
        effects.wisp(gfx::gunMuzzle(viewmodel.weapon, gunXf), f, barrelHeat, dt, barrelSmoke, true, {0, 0, 0});
    } else {
        // With no gun shown, heat and trail are reset, so smoke starts fresh when the gun returns.
        barrelHeat = 0.0f;
        barrelSmoke = gfx::SmokeTrail{};
    }
    // 10. Sounds the first-person gun cued.
    const bool revolver = viewmodel.weapon == sim::Weapon::Pistol;
    // One sound per round inserted this frame, each pitched 0.1 higher than the one before.
    for (int i = 0; i < viewmodel.clicks; ++i)
        play(sfx::Id::RoundIn, 0.6f, 0.5f, (revolver ? 0.95f : 0.8f) + 0.1f * static_cast<float>(i));
    if (viewmodel.doneCue) play(sfx::Id::ReloadDone, 0.8f, 0.5f, revolver ? 1.0f : 0.8f);
    // Plays once, on the frame sinceShot crosses 0.06 s: at 1/144 s frames, 0.055 then 0.062
    // triggers it.
    if (revolver && viewmodel.sinceShot > 0.06f && viewmodel.sinceShot - dt <= 0.06f)
        play(sfx::Id::Click, 0.35f, 0.5f, 1.0f);
    // 11. Own footsteps.
    const float ownSpeed = std::sqrt(own.vel.x * own.vel.x + own.vel.z * own.vel.z);
    if ((own.flags & sim::PlayerFlag::OnGround) && !(own.flags & sim::PlayerFlag::Sliding) && ownSpeed > 2.0f) {
        // Accumulates only while on the ground, not sliding and faster than 2; at speed 6 a step
        // sounds about every 0.4 s, and leftover distance is dropped.
        stepDistance += ownSpeed * dt;
        if (stepDistance > 2.4f) {
            stepDistance = 0.0f;
            play(sfx::Id::Step, 0.25f, 0.5f, 0.9f + 0.2f * static_cast<float>(random(0, 100)) / 100.0f);
        }
    }
    // 12-13. Effects, rounds, shell clinks.
    effects.update(client->map, dt);
    updateRounds(dt);
    // At most three casing sounds a frame, however many shells landed.
    for (int i = 0; i < std::min(effects.clinks, 3); ++i)
        playAt(sfx::Id::Casing, effects.clinkPos, 0.5f, 0.9f + 0.2f * static_cast<float>(i), 0.06f);
    // 14. Ragdolls.
    for (gfx::Ragdoll& r : ragdolls) {
        r.update(client->map, dt);
        if (r.eyes.impact > 3.0f && !r.hidden) playAt(sfx::Id::BodyFall, r.pos[2], 0.25f, 1.3f, 0.06f);
    }
    // Ragdolls are removed once older than 14 s.
    ragdolls.erase(std::remove_if(ragdolls.begin(), ragdolls.end(), [](const gfx::Ragdoll& r) { return r.age > 14.0f; }),
                   ragdolls.end());
    if (dead) ownRagdoll.update(client->map, dt);
    // 15-16. Pixel bursts, their lights and tinks.
    pixels.update(client->map, dt, camera, clock);
    // Rebuilt from scratch every frame from the bursts' current glows.
    renderer.dynamics.clear();
    for (const gfx::Pixels::Glow& g : pixels.glows) {
        gfx::Renderer::Light light{};
        light.pos = g.pos;
        light.radius = g.radius;
        light.color = {g.r, g.g, g.b};
        light.flicker = false;
        light.haze = 1.6f;
        renderer.dynamics.push_back(light);
    }
    clinkWait -= dt;
    // Volume grows with hits, 0.12 + 0.03 per hit, capped at 0.4; after each tink, 35 to 75 ms
    // must pass before the next.
    if (pixels.hits > 0 && clinkWait <= 0.0f) {
        const float c = static_cast<float>(pixels.hits);
        playAt(sfx::Id::PixelTink, pixels.hitPos, std::min(0.12f + 0.03f * c, 0.4f),
               0.8f + 0.6f * static_cast<float>(random(0, 100)) / 100.0f, 0.06f);
        clinkWait = 0.035f + 0.04f * static_cast<float>(random(0, 100)) / 100.0f;
    }
    // 17. The dressing-room character.
    if (dressing) {
        const sim::RemoteState s = dressState();
        dressAnim.update(s, dt);
        dressAnim.eyes.update(dressAnim.pose(s), dt);
    }
    // 18. Every player's animation.
    for (int slot = 0; slot < 12; ++slot) {
        hitFlash[slot] = std::max(hitFlash[slot] - dt, 0.0f);
        gfx::CowboyAnim& anim = anims[slot];
        // The local slot is animated from selfAsRemote, and its smoke and steps are not handled in
        // this loop.
        if (slot == client->myId) {
            anim.update(selfAsRemote(), dt);
            continue;
        }
        sim::RemoteState st{};
        if (!client->remote(slot, &st)) {
            // A slot with no remote state is marked as not started, so its animation begins afresh
            // when the player returns.
            anim.started = false;
            continue;
        }
        // Phase before the update, compared after it to detect steps.
        const float phase0 = anim.phase;
        anim.update(st, dt);
        // Dead players get no eye, smoke or step updates.
        if (!(st.flags & sim::PlayerFlag::Alive)) continue;
        const gfx::Pose pose = anim.pose(st);
        anim.eyes.update(pose, dt);
        effects.wisp(gfx::heldMuzzle(pose), pose.gunForward, anim.smoke, dt, anim.trail, false, toV(st.vel));
        if (anim.reloadCue) {
            const Vector3 at = add(add(pose.joints[gfx::joint::RHand], scale(pose.gunForward, 0.12f)),
                                   scale(pose.gunUp, 0.1f));
            effects.eject(at, add(scale(toV(st.vel), 0.85f), {0.0f, -0.3f, 0.0f}), 6);
        }
        // A step sounds each time the phase crosses a multiple of π, so twice per 2π cycle, while
        // on the ground and running above 0.3.
        if ((st.flags & sim::PlayerFlag::OnGround) && std::floor(phase0 / 3.14159265f) != std::floor(anim.phase / 3.14159265f) &&
            anim.run > 0.3f)
            playAt(sfx::Id::Step, toV(st.pos), 0.35f, 1.0f, 0.06f);
    }
    // 19. Heads-up timers.
    hitMarker = std::max(hitMarker - (hitMarkerKill ? 2.0f : 3.4f) * dt, 0.0f);
    damageFlash = std::max(damageFlash - 1.6f * dt, 0.0f);
    // 20. The view punch spring.
    gfx::stepSpring(punch.x, punchVel.x, 0.0f, 170.0f, 16.1676216f, dt, 4);
    gfx::stepSpring(punch.y, punchVel.y, 0.0f, 170.0f, 16.1676216f, dt, 4);
    gfx::stepSpring(punch.z, punchVel.z, 0.0f, 170.0f, 16.1676216f, dt, 4);
    // While dead, the punch is zeroed after stepping, so none is left at respawn.
    if (dead) {
        punch = {};
        punchVel = {};
    }
    // 21-23. Shot feel and the crosshair.
    updateFeel(dt);
    crosshairKick = std::max(crosshairKick - 8.0f * dt, 0.0f);
    const float goal = crosshairSpreadGoal(own.gun, own.heat, own.fireCooldown, camera.fovy);
    // Eases toward the goal independently of frame rate: at 1/144 s it closes about 24% of the gap
    // per frame when widening and about 9% when narrowing.
    crosshairSpread += (goal - crosshairSpread) * (1.0f - std::exp((goal > crosshairSpread ? -40.0f : -14.0f) * dt));
    // 24. World flash.
    renderer.flash = std::max(renderer.flash - 6.0f * dt, 0.0f);
    renderer.tickFlashes(dt);
    // 25-27. Feed, chat and damage numbers age.
    for (Feed& e : feed) e.age += dt;
    while (!feed.empty() && feed.back().age > (feed.back().mine ? 8.0f : 6.0f)) feed.pop_back();
    // Chat entries age here but are never removed here.
    for (ChatEntry& e : chat) e.age += dt;
    for (DamageNumber& n : damageNumbers) {
        n.age += dt;
        // Damage numbers rise 1.2 units per second and are dropped after 0.9 s.
        n.pos.y += 1.2f * dt;
    }
    damageNumbers.erase(std::remove_if(damageNumbers.begin(), damageNumbers.end(),
                                       [](const DamageNumber& n) { return n.age > 0.9f; }),
                        damageNumbers.end());
}

std::string Game::nameOf(int slot) const {
    // The unsigned cast sends negative slots into this check too: -1 becomes huge and gives "the
    // desert"; only 0 to 11 index the roster.
    if (static_cast<unsigned>(slot) > 11u) return "the desert";
    const net::RosterEntry& e = client->roster[slot];
    return e.present ? e.name : "someone";
}

Color Game::colorOf(int slot) const {
    // The same out-of-range test as nameOf, with a fixed fallback colour.
    if (static_cast<unsigned>(slot) > 11u) return {255, 220, 150, 255};
    return gfx::playerColor(client->roster[slot].color);
}

sim::RemoteState Game::selfAsRemote() const {
    sim::RemoteState r{};
    // During a replay the local player is drawn from the replay snapshots, held back by replayLag
    // when it is the victim.
    if (replaying && client->myId >= 0) {
        const float at = replayTick - (client->myId == replayVictim ? replayLag : 0.0f);
        if (client->remoteAt(client->replaySnaps, at, client->myId, &r)) return r;
        // Clears anything the failed lookup may have written before the live state fills it.
        r = sim::RemoteState{};
    }
    const sim::PlayerState& s = client->own;
    r.slot = static_cast<uint8_t>(client->myId);
    r.flags = s.flags;
    r.pos = s.pos;
    r.vel = s.vel;
    r.yaw = s.yaw;
    r.pitch = s.pitch;
    r.crouch = s.crouch;
    r.reloading = s.reloadTicks != 0 ? 1 : 0;
    r.shotsFired = s.shotsFired;
    r.gun = s.gun;
    return r;
}

}  // namespace game
