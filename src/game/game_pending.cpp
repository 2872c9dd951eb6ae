// Minimal stand-ins for game operations whose full versions live in files of their own
// (events, shot feel, replays, the visual update, guns in the world, the dressing room, kill
// icons, the heads-up display). Each stand-in does only what the frame loop and the drawing
// need to show a playable match; when an operation's own file defines it, its stand-in is
// deleted from here.
#include <cmath>

#include "game/frame_exit.h"
#include "game/window_setup.h"
#include "game/game.h"
#include "gfx/render/colors.h"
#include "sfx/sfx.h"

namespace game {

// --- events: the own gun kicks and own pellets leave tracers ---
void Game::handleEvents() {
    for (const net::OwnStep& step : client->steps)
        if (step.events & sim::StepEvent::Fired) viewmodel.fired(0.0f, (step.events & sim::StepEvent::Volley) != 0);
    for (const net::OwnShot& shot : client->ownShots)
        effects.tracer({shot.origin.x, shot.origin.y - 0.1f, shot.origin.z}, {shot.end.x, shot.end.y, shot.end.z},
                       {255, 248, 200, 255});
}

// --- replays: none are started yet ---
void Game::updateReplay(float) {}
void Game::replayCamera(float) {}
float Game::replayProgress() const { return game::replayProgress(replayTick, replayStart, replayEnd); }

// --- visual update: the first-person gun, effects, pixels and every player's animation ---
void Game::updateVisuals(float dt) {
    const sim::PlayerState& own = client->own;
    const bool alive = (own.flags & sim::PlayerFlag::Alive) != 0;
    viewmodel.armed(own.gun != 0 || !alive);
    viewmodel.setWeapon(own.gun);
    const float speed = std::sqrt(own.vel.x * own.vel.x + own.vel.z * own.vel.z);
    viewmodel.update(dt, -1.0f, own.ammo, speed, (own.flags & sim::PlayerFlag::OnGround) != 0,
                     (own.flags & sim::PlayerFlag::Sliding) != 0, lookDelta.x, lookDelta.y);
    effects.update(client->map, dt);
    pixels.update(client->map, dt, camera, clock);
    for (int slot = 0; slot < 12; ++slot) {
        hitFlash[slot] = std::fmax(hitFlash[slot] - dt, 0.0f);
        if (slot == client->myId) {
            anims[slot].update(selfAsRemote(), dt);
            continue;
        }
        sim::RemoteState state{};
        if (client->remote(slot, &state)) {
            anims[slot].update(state, dt);
            if (state.flags & sim::PlayerFlag::Alive) anims[slot].eyes.update(anims[slot].pose(state), dt);
        } else {
            anims[slot].started = false;
        }
    }
    dryFireWait = std::fmax(dryFireWait - dt, 0.0f);
    renderer.flash = std::fmax(renderer.flash - 6.0f * dt, 0.0f);
    renderer.tickFlashes(dt);
}

std::string Game::nameOf(int slot) const {
    if (static_cast<unsigned>(slot) > 11u) return "the desert";
    const net::RosterEntry& e = client->roster[slot];
    return e.present ? e.name : "someone";
}

Color Game::colorOf(int slot) const {
    if (static_cast<unsigned>(slot) > 11u) return {255, 220, 150, 255};
    return gfx::playerColor(client->roster[slot].color);
}

sim::RemoteState Game::selfAsRemote() const {
    const sim::PlayerState& s = client->own;
    sim::RemoteState r{};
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

// --- guns in the world and sniper rounds: not drawn yet ---
void Game::drawItems() {}
void Game::drawItemGlow() {}
void Game::drawRounds(bool) {}

// --- the replay's view of a player ---
bool Game::shown(int slot, sim::RemoteState* out) const { return client->remote(slot, out); }

}  // namespace game
