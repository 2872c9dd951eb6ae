// Minimal stand-ins for game operations whose full versions live in files of their own
// (the dressing room, kill icons, the heads-up display). Each stand-in does only what the frame loop and the drawing
// need to show a playable match; when an operation's own file defines it, its stand-in is
// deleted from here.
#include <cmath>

#include "game/frame_exit.h"
#include "game/window_setup.h"
#include "game/game.h"
#include "gfx/render/colors.h"
#include "sfx/sfx.h"

namespace game {

// --- dressing room and look file: the look comes from the options, the room closes at once ---
void Game::loadLook() {
    lookColor = static_cast<uint8_t>(options.color >= 0 ? options.color % 12 : 0);
    lookHat = static_cast<uint8_t>(options.hat >= 0 ? options.hat : 1);
}

sim::RemoteState Game::dressState() const {
    sim::RemoteState r{};
    r.flags = sim::PlayerFlag::Alive | sim::PlayerFlag::OnGround;
    r.pos = {dressSpot.x, dressSpot.y, dressSpot.z};
    r.yaw = dressYaw;
    r.crouch = 1.6f;
    r.gun = 1;
    return r;
}

void Game::startDressing() {
    dressing = false;
    client->sendLook(lookColor, lookHat);
    sfx::musicStart();
    spawnYawTaken = false;
    if (capturesCursorAtStart(options, false)) {
        DisableCursor();
        mouseCaptured = true;
    }
}

void Game::placeDressingCamera() {}

// --- kill icons: none yet ---
void Game::buildKillIcons() {}

// --- the panels the heads-up display calls: not built yet ---
void Game::drawDressingRoom() {}
void Game::leaderboard(Rectangle, float) {}
void Game::mapPicker(Rectangle, float) {}
void Game::drawChat() {}
void Game::roundBanner() {}
void Game::netIndicator(float, float) {}
void Game::debugPanel() {}

}  // namespace game
