// Event handling: the client's per-frame lists turned into what the local player sees and
// hears, in a fixed order (own steps, own throws, gun changes, gun hits, own shots and their
// verdicts, other players' shots, hits on the local player, kills, chat, respawns).
#include <algorithm>
#include <cmath>

#include "game/feel.h"
#include "game/game.h"
#include "gfx/guns/gun_anchors.h"
#include "sim/weapons.h"

namespace game {

namespace {

Vector3 toV(sim::V3 v) { return {v.x, v.y, v.z}; }

// Returns the zero vector for lengths of 1e-8 or less instead of dividing by nearly zero.
Vector3 normalised(Vector3 v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 1e-8f ? Vector3{v.x / l, v.y / l, v.z / l} : Vector3{0, 0, 0};
}

void hitMarker(Game& g, bool head, bool kill) {
    g.hitMarker = 1.0f;
    g.hitMarkerHead = head;
    g.hitMarkerKill = kill;
}

void damageNumber(Game& g, Vector3 pos, int amount, bool head) {
    Game::DamageNumber n;
    n.pos = pos;
    n.amount = amount;
    n.head = head;
    g.damageNumbers.push_back(n);
}

// Slots outside 0..11, such as 255, are ignored.
void flashSlot(Game& g, int slot) {
    if (slot >= 0 && slot < 12) g.hitFlash[slot] = 0.12f;
}

// A shot or thrown gun that struck the local player; s points toward its source.
void localHurt(Game& g, int damage, bool head, Vector3 s) {
    g.damageFlash = 1.0f;
    // A source straight above or below gives no horizontal direction, so the yaw is set to 0.
    // aimPunch and bleed then use the same angle.
    g.damageYaw = (std::fabs(s.x) <= 1e-12f && std::fabs(s.z) <= 1e-12f) ? 0.0f : std::atan2(s.x, s.z);
    g.play(sfx::Id::Hurt, 0.9f, 0.5f, 1.0f);
    g.aimPunch(damage, head, g.damageYaw);
    g.bleed(damage, head, g.damageYaw);
}

// The gunshot layers of one own shot, j drawn once.
void gunshotLayers(Game& g, uint8_t gun, bool volley) {
    // One jitter is drawn per shot and shared by every layer so the layers keep their pitch
    // ratios. random gives 0..100, so j ranges from 0.96 to 1.04 (50 gives 1.0).
    const float j = 0.96f + 0.08f * static_cast<float>(g.random(0, 100)) / 100.0f;
    auto layer = [&](float v, float p) { g.play(sfx::Id::Shot, v, 0.5f, p * j); };
    switch (gun) {
    case 2: layer(0.85f, 0.78f); layer(0.6f, 0.62f); break;
    case 3: layer(0.935f, 0.7f); break;
    case 4: layer(0.527f, 1.22f); break;
    case 5: layer(0.85f, 0.86f); break;
    case 6: layer(0.85f, 0.74f); layer(0.6f, 0.62f); break;
    case 7: layer(0.4675f, 1.3f); break;
    case 8: layer(0.612f, 1.08f); break;
    default: layer(0.85f, 1.0f); break;
    }
    if (volley) layer(0.8f, 0.55f);
}

void ownSteps(Game& g, Vector3 muzzle) {
    for (const net::OwnStep& step : g.client->steps) {
        const uint32_t bits = step.events;
        const sim::PlayerState& st = step.after;
        const Vector3 at = toV(st.pos);
        if (bits & sim::StepEvent::Fired) {
            const uint8_t gun = st.gun;
            const float h = shotHeatFraction(gun, st.heat);
            const bool volley = (bits & sim::StepEvent::Volley) != 0;
            g.viewmodel.fired(h, volley);
            g.feelShot(gun, h, st.ammo, muzzle);
            if (volley) g.feelShot(gun, h, st.ammo, muzzle);
            g.crosshairKick = 1.0f;
            gunshotLayers(g, gun, volley);
            Vector3 forward = {g.camera.target.x - g.camera.position.x, g.camera.target.y - g.camera.position.y,
                               g.camera.target.z - g.camera.position.z};
            const float l = std::sqrt(forward.x * forward.x + forward.y * forward.y + forward.z * forward.z);
            if (l > 0.0f) forward = {forward.x / l, forward.y / l, forward.z / l};
            g.effects.muzzle(muzzle, forward, true, {0, 0, 0});
            if (volley) g.effects.muzzle(muzzle, forward, true, {0, 0, 0});
            float add = 0.5f, flash = 0.35f;
            if (gun == 2 || gun == 6) {
                add = volley ? 1.2f : 0.8f;
                flash = volley ? 0.7f : 0.5f;
            } else if (gun == 4 || gun == 7 || gun == 8) {
                add = 0.18f;
            }
            // Shot heat accumulates per shot up to 1.2. Guns 2 and 6 add the most, and 4, 7 and 8
            // add the least.
            g.barrelHeat = std::min(g.barrelHeat + add, 1.2f);
            g.renderer.flash = flash;
        }
        if (bits & sim::StepEvent::Jumped) g.play(sfx::Id::Jump, 0.5f, 0.5f, 1.0f);
        if (bits & sim::StepEvent::AirJumped) {
            g.play(sfx::Id::AirJump, 0.6f, 0.5f, 1.0f);
            g.effects.dust(at, 8, 2.5f);
        }
        if (bits & sim::StepEvent::Landed) {
            // lastVelY holds the previous step's vertical speed and is updated only at the end of
            // the loop, so Landed reads the fall speed before touchdown. Example: -12 gives v =
            // 0.6, a dip of 1.5, volume 0.6 and dust, since 0.6 > 0.4.
            float v = -g.lastVelY / 20.0f;
            if (v < 0.1f) {
                g.viewmodel.dipVel -= 0.25f;
                g.play(sfx::Id::Land, 0.35f, 0.5f, 1.0f);
            } else {
                v = std::min(v, 1.0f);
                g.viewmodel.dipVel -= 2.5f * v;
                g.play(sfx::Id::Land, 0.3f + 0.5f * v, 0.5f, 1.0f);
                if (v > 0.4f) g.effects.dust(at, 6, 2.0f);
            }
        }
        if (bits & sim::StepEvent::SlideStarted) {
            g.play(sfx::Id::Slide, 0.6f, 0.5f, 1.0f);
            g.effects.dust(at, 10, 1.5f);
        }
        if (bits & sim::StepEvent::JumpPad) g.effects.padBurst(at);
        if (bits & sim::StepEvent::ReloadStarted) g.play(sfx::Id::ReloadStart, 0.7f, 0.5f, 1.0f);
        if (bits & sim::StepEvent::Thrown) {
            g.viewmodel.thrown();
            g.play(sfx::Id::Throw, 0.9f, 0.5f, 1.0f);
            g.barrelSmoke = gfx::SmokeTrail{};
            g.barrelHeat = 0.0f;
            g.rush = 1.0f;
        }
        g.lastVelY = st.vel.y;
    }
}

// Compares the own gun against the gun, ammo and alive flag stored on the previous call. The same
// gun gaining ammo with no reload event and no reload running counts as a pickup. A new gun while
// alive and not dead plays the switch sounds. While dead the stored gun is reset to 1.
void gunChange(Game& g) {
    const sim::PlayerState& own = g.client->own;
    const bool alive = (own.flags & sim::PlayerFlag::Alive) != 0;
    const uint8_t gun = own.gun;
    const int ammo = own.ammo;
    bool reloaded = false;
    for (const net::OwnStep& step : g.client->steps)
        if (step.events & sim::StepEvent::Reloaded) reloaded = true;
    // A respawn refills the gun without a pickup: only a player alive at the last call picks up.
    if (alive && gun != 0 && gun == g.seenWeapon) {
        if (ammo > g.seenAmmo && !reloaded && own.reloadTicks == 0 && g.seenAlive) {
            g.play(sfx::Id::ReloadDone, 0.8f, 0.5f, 1.0f);
            g.play(sfx::Id::RoundIn, 0.6f, 0.5f, 1.1f);
        }
    } else if (alive && gun != 0 && !g.dead) {
        const bool pistol = gun == 1;
        g.play(sfx::Id::Click, 0.8f, 0.5f, pistol ? 1.0f : 0.8f);
        g.play(sfx::Id::ReloadDone, 0.6f, 0.5f, pistol ? 1.1f : 0.85f);
    }
    g.seenWeapon = alive ? gun : 1;
    g.seenAmmo = ammo;
    g.seenAlive = alive;
}

void gunHits(Game& g) {
    const int me = g.client->myId;
    for (const sim::GunHitEvent& e : g.client->gunHits) {
        const Vector3 pos = toV(e.pos), dir = toV(e.dir);
        const bool head = e.part == sim::HitPart::Head;
        g.playAt(sfx::Id::GunDrop, pos, 1.0f, 0.9f, 0.06f);
        g.effects.hitPuff(pos, {-dir.x, -dir.y, -dir.z}, g.colorOf(e.victim), 10);
        if (e.victim != me) g.effects.blood(pos, dir, head ? 1.6f : 1.0f);
        if (e.thrower == me) {
            hitMarker(g, head, false);
            g.play(head ? sfx::Id::Headshot : sfx::Id::Hit, 0.8f, 0.5f, 1.0f);
            flashSlot(g, e.victim);
            damageNumber(g, pos, e.damage, head);
            // A hit by the local player's thrown gun removes the first local thrown entry still
            // flagged Flying, so it stops being drawn.
            for (size_t i = 0; i < g.thrown.size(); ++i)
                if (g.thrown[i].item.flags & sim::ItemFlag::Flying) {
                    g.thrown.erase(g.thrown.begin() + static_cast<long>(i));
                    break;
                }
        }
        if (e.victim == me)
            localHurt(g, e.damage, head, {-dir.x, -dir.y, -dir.z});
        else
            flashSlot(g, e.victim);
    }
}

void ownShots(Game& g, Vector3 muzzle) {
    for (const net::OwnShot& shot : g.client->ownShots) {
        const Vector3 dir = toV(shot.dir);
        // Sniper shots launch a visible round and show nothing else yet. Their outcome arrives
        // later as a RoundLanded verdict.
        if (shot.gun == sim::Weapon::Sniper) {
            g.launchRound(g.client->myId, shot.seq, muzzle, dir);
            continue;
        }
        const Vector3 end = toV(shot.end);
        g.effects.tracer(muzzle, end, {255, 248, 200, 255});
        // A predicted player hit shows a puff and blood at the shot's end instead of a map impact.
        if (shot.predicted >= 0) {
            g.effects.hitPuff(end, {-dir.x, -dir.y, -dir.z}, g.colorOf(shot.predicted), 8);
            g.effects.blood(end, dir, 1.0f);
            continue;
        }
        sim::V3 n{0, 0, 0};
        int32_t solid = -1;
        const float t = sim::rayMap(g.client->map, shot.origin, shot.dir, shot.range, &n, &solid);
        // Written as !(t < range) so that a miss at full range, or a NaN, also skips the impact.
        if (!(t < shot.range)) continue;
        const Vector3 point = {shot.origin.x + t * dir.x, shot.origin.y + t * dir.y, shot.origin.z + t * dir.z};
        const Vector3 normal = toV(n);
        const Color surface = g.renderer.surfaceColor(g.client->map, solid);
        g.effects.impact(point, normal, surface);
        // Heaviness is read from the viewmodel's weapon rather than shot.gun.
        const bool heavy = g.viewmodel.weapon == sim::Weapon::Sniper || g.viewmodel.weapon == sim::Weapon::LeverRifle;
        const Vector3 lightAt = {point.x + 0.3f * normal.x, point.y + 0.3f * normal.y, point.z + 0.3f * normal.z};
        g.renderer.flashLight(lightAt, heavy ? 4.0f : 2.2f, {0.9f, 0.62f, 0.32f}, heavy ? 0.08f : 0.045f, 0.0f);
        if (heavy) {
            g.effects.impact(point, normal, surface);
            g.effects.dust(point, 6, 1.2f);
        }
    }
}

void verdicts(Game& g) {
    for (const sim::ShotEvent& e : g.client->verdicts) {
        // A hit of 255 means no player was struck.
        const bool hitPlayer = e.hit != 255;
        const bool head = e.part == sim::HitPart::Head;
        const Vector3 end = toV(e.end);
        if (e.kind == sim::ShotKind::RoundLanded) {
            g.landRound(g.client->myId, e.seq);
            if (hitPlayer) {
                // The puff faces back along the round's path from e.from to e.end, normalised; a
                // zero-length path gives no direction.
                const Vector3 d = normalised({e.end.x - e.from.x, e.end.y - e.from.y, e.end.z - e.from.z});
                g.effects.hitPuff(end, {-d.x, -d.y, -d.z}, g.colorOf(e.hit), 10);
                g.effects.blood(end, d, head ? 1.6f : 1.2f);
            }
        }
        if (hitPlayer) {
            hitMarker(g, head, false);
            g.play(head ? sfx::Id::Headshot : sfx::Id::Hit, 0.8f, 0.5f, 1.0f);
            flashSlot(g, e.hit);
            damageNumber(g, end, e.damage, head);
            if (head) g.jolt = std::max(g.jolt, 0.3f);
        }
    }
}

void kills(Game& g) {
    const int me = g.client->myId;
    for (const sim::KillEvent& k : g.client->kills) {
        g.startRagdoll(k.victim, k.dir, k.part);
        const bool local = k.victim == me;
        Vector3 place = g.camera.position;
        // Another player's fall and blood are placed at their last animated position, and a slot
        // of 12 or more keeps the camera position. No blood is added without a killer (255), and
        // the feed then shows an empty killer name.
        if (!local && k.victim < 12) place = g.anims[k.victim].lastPos;
        if (!local && k.killer != 255) {
            const Vector3 dir = toV(k.dir);
            if (k.part == sim::HitPart::Head)
                g.effects.blood({place.x, place.y + 1.6f, place.z}, dir, 2.2f);
            else
                g.effects.blood({place.x, place.y + 1.15f, place.z}, dir, 1.6f);
        }
        g.playAt(sfx::Id::BodyFall, place, 0.9f, 1.0f, 0.06f);
        Game::Feed f;
        f.killerName = k.killer == 255 ? std::string() : g.nameOf(k.killer);
        f.victimName = g.nameOf(k.victim);
        f.killerColor = g.colorOf(k.killer);
        f.victimColor = g.colorOf(k.victim);
        f.head = k.part == sim::HitPart::Head;
        f.mine = k.killer == me && k.victim != me;
        f.onMe = local;
        f.thrown = k.cause == sim::KillCause::ThrownGun;
        f.gun = k.gun;
        f.flags = k.flags;
        f.distance = k.distance;
        g.feed.push_front(f);
        // The feed holds the five newest kills, newest first.
        if (g.feed.size() > 5) g.feed.pop_back();
        if (f.mine) {
            ++g.killStreak;
            const int n = g.recordings(sfx::Id::Kill);
            // Kill sound variants rise with the streak and stop at the last recording. For
            // example, a streak of 4 with 3 recordings plays variant 2.
            if (n > 0) g.playVariant(sfx::Id::Kill, std::min(g.killStreak, n) - 1, 0.85f, 0.5f, 1.0f);
            g.play(sfx::Id::Thump, 0.7f, 0.5f, 0.8f);
            g.jolt = std::max(g.jolt, 0.55f);
            g.heat = std::min(g.heat + 0.12f, 1.0f);
            hitMarker(g, f.head, true);
        }
        if (f.onMe) {
            g.killStreak = 0;
            g.killerId = k.killer;
        }
    }
}

void chatLines(Game& g) {
    for (const net::ChatMessage& m : g.client->chat) {
        Game::ChatEntry e;
        e.from = m.from;
        e.text = m.text;
        g.chat.push_back(e);
        // Chat keeps its newest 30 entries. The local player's own lines tick at pitch 1.3, others
        // at 1.6.
        if (g.chat.size() > 30) g.chat.pop_front();
        g.play(sfx::Id::Tick, 0.35f, 0.5f, m.from == g.client->myId ? 1.3f : 1.6f);
    }
}

// The room keeps another player's colour from this one without a word: tell the player.
void colorRefused(Game& g) {
    if (g.dressing) return;  // the dressing room strikes out taken colours itself
    // Passes the acknowledged seq and the last snapshot tick so the answer tracker can tell
    // whether the asked colour was applied. Empty text means there is nothing to report.
    std::string text = g.colorAnswer.update(g.client->roster, net::kSlots, g.client->myId, g.client->ackedSeq,
                                             g.client->lastSnapTick);
    if (text.empty()) return;
    Game::ChatEntry e;
    e.from = g.client->myId;
    e.text = std::move(text);
    e.label = "colour";
    g.chat.push_back(e);
    if (g.chat.size() > 30) g.chat.pop_front();
}

void respawnsAndDeathView(Game& g) {
    const int me = g.client->myId;
    bool respawned = false;
    for (int32_t slot : g.client->respawned) {
        // Only the local player's own respawn resets the view, taking the server's yaw and
        // clearing punch and feel.
        if (slot != me || me < 0) continue;
        respawned = true;
        g.pitch = 0.0f;
        g.yaw = g.client->own.yaw;
        g.punch = {};
        g.punchVel = {};
        g.resetFeel();
    }
    const bool alive = (g.client->own.flags & sim::PlayerFlag::Alive) != 0;
    if (respawned) g.dead = false;
    // Being alive clears the death view and stops a running replay unless it is the final one.
    if (alive) {
        g.dead = false;
        if (g.replaying && !g.replayFinal) g.stopReplay();
        return;
    }
    if (g.dead) return;
    // A death seen with no kill event, while playing after the spawn yaw was taken, still starts
    // the own ragdoll at rest and the killcam with no known killer (-1). An invalid own slot falls
    // back to slot 0 and colour 0.
    if (!g.dressing && g.client->state == 1 && g.spawnYawTaken) {
        g.dead = true;
        const sim::RemoteState self = g.selfAsRemote();
        const int slot = me >= 0 && me < 12 ? me : 0;
        const gfx::Pose pose = g.anims[slot].pose(self);
        const int colour = me >= 0 && me < 12 ? g.client->roster[me].color : 0;
        g.ownRagdoll.start(pose, {0, 0, 0}, {0, 0, 1}, sim::HitPart::Body, colour, me, 0);
        g.killerId = -1;
        g.startKillcam();
    } else if (g.replaying && !g.replayFinal) {
        g.stopReplay();
    }
}

}  // namespace

void Game::handleEvents() {
    // 1. The first-person gun and its muzzle.
    uint8_t weapon = client->own.gun;
    // During a replay the first-person gun shows the killer's weapon, so the muzzle used by every
    // effect below follows it.
    if (replaying) {
        sim::RemoteState killer{};
        if (client->remote(replayKiller, &killer)) weapon = killer.gun;
    }
    viewmodel.setWeapon(weapon);
    const Matrix gunXf = viewmodel.gunToWorld(camera);
    const Vector3 muzzle = gfx::gunMuzzle(viewmodel.weapon, gunXf);
    const Vector3 gunOrigin = {gunXf.m12, gunXf.m13, gunXf.m14};

    ownSteps(*this, muzzle);
    // 3. Own throws.
    for (const sim::Item& item : client->throws) {
        Thrown t;
        t.item = item;
        // Each new throw starts halfway between the gun's origin and its muzzle.
        t.start = {(gunOrigin.x + muzzle.x) * 0.5f, (gunOrigin.y + muzzle.y) * 0.5f, (gunOrigin.z + muzzle.z) * 0.5f};
        t.trail.count = 0;
        thrown.push_back(t);
    }
    gunChange(*this);
    gunHits(*this);
    ownShots(*this, muzzle);
    verdicts(*this);
    // Other players' shots are not shown while a replay is running.
    if (!replaying)
        for (const sim::ShotEvent& shot : client->shots) remoteShot(shot);
    for (const sim::ShotEvent& e : client->hitsOnMe) {
        const sim::V3 p = client->own.pos;
        localHurt(*this, e.damage, e.part == sim::HitPart::Head, {e.from.x - p.x, e.from.y - p.y, e.from.z - p.z});
    }
    kills(*this);
    chatLines(*this);
    colorRefused(*this);
    respawnsAndDeathView(*this);
}

}  // namespace game
