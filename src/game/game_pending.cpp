// Minimal stand-ins for game operations whose full versions live in files of their own
// (the dressing room, kill icons, the heads-up display). Each stand-in does only what the frame loop and the drawing
// need to show a playable match; when an operation's own file defines it, its stand-in is
// deleted from here.
#include <cmath>

#include "game/frame_exit.h"
#include "game/window_setup.h"
#include "game/game.h"
#include "gfx/render/colors.h"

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
    spawnYawTaken = false;
    if (capturesCursorAtStart(options, false)) {
        DisableCursor();
        mouseCaptured = true;
    }
}

void Game::placeDressingCamera() {}

// --- kill icons: none yet ---
void Game::buildKillIcons() {}

// --- heads-up display: the connection screen ---
void Game::hud() {
    if (client->state == 1) return;
    const float sw = static_cast<float>(GetScreenWidth()), sh = static_cast<float>(GetScreenHeight());
    const float u = sh / 900.0f, m = 36.0f * u, cx = sw / 2.0f, cy = sh / 2.0f;
    const Color ink = {14, 14, 18, 255}, bone = {238, 238, 240, 255};
    DrawRectangle(0, 0, static_cast<int>(sw), static_cast<int>(sh), bone);
    DrawRectangleLinesEx({m, m, sw - 2.0f * m, sh - 2.0f * m}, 2.0f * u, {14, 14, 18, 127});
    auto centred = [&](const char* s, float size, float spacing, float top, Color color) {
        const Vector2 w = MeasureTextEx(uiFont, s, size, spacing);
        DrawTextEx(uiFont, s, {cx - w.x / 2.0f, top}, size, spacing, color);
    };
    centred("TULMO", 120.0f * u, 0.06f * 120.0f * u, cy - 130.0f * u, ink);
    DrawRectangleRec({cx - 140.0f * u, cy + 6.0f * u, 280.0f * u, 2.0f * u}, ink);
    centred(client->state == 0 ? "CONNECTING" : "DISCONNECTED", 22.0f * u, 0.22f * 22.0f * u, cy + 24.0f * u, ink);
    if (client->state != 0) {
        std::string err = client->error();
        if (err.empty()) err = "the server turned us away";
        centred(err.c_str(), 22.0f * u, 0.04f * 22.0f * u, cy + 64.0f * u, {14, 14, 18, 178});
    }
}

}  // namespace game
