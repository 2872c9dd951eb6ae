// The dressing room and the look file: the game's side (see look_file.h and dressing_screen.h
// for the rules and the panel).
#include <cmath>
#include <cstdio>
#include <string>

#include "game/dressing_screen.h"
#include "game/game.h"
#include "game/look_file.h"
#include "game/window_setup.h"
#include "sfx/sfx.h"

namespace game {

// Both file values start at -1 and stay there when the path is empty or the file cannot be read.
// resolveLook then works from those values, the command-line options and GetRandomValue draws. The
// result is narrowed to uint8_t.
void Game::loadLook() {
    int fileColor = -1, fileHat = -1;
    const std::string path = lookPathFromEnvironment();
    std::string text;
    if (!path.empty() && readLookFile(path, text)) parseLook(text, fileColor, fileHat);
    const Look look = resolveLook(fileColor, fileHat, options.color, options.hat,
                                  [](int lo, int hi) { return GetRandomValue(lo, hi); });
    lookColor = static_cast<uint8_t>(look.color);
    lookHat = static_cast<uint8_t>(look.hat);
}

// With no path from the environment nothing is written. A failed write is only reported on stderr,
// so the look in memory is kept either way.
void Game::saveLook() const {
    const std::string path = lookPathFromEnvironment();
    if (path.empty()) return;
    std::string why;
    if (!writeLookFile(path, formatLook(lookColor, lookHat), &why)) {
        std::fprintf(stderr, "look: not saved to %s: %s\n", path.c_str(), why.c_str());  // play goes on
        std::fflush(stderr);
    }
}

// Colours outside 0..11 answer false instead of indexing past the table.
bool Game::colorTaken(int color) const {
    if (color < 0 || color > 11) return false;
    bool taken[12];
    takenColors(client->roster, net::kSlots, client->myId, taken);
    return taken[color];
}

// The previous spot and yaw are passed back into chooseDressingSpot. The cursor is freed and
// marked uncaptured so the panel can be clicked.
void Game::startDressing() {
    const DressingSpot s = chooseDressingSpot(client->map, dressSpot, dressYaw);
    dressSpot = s.spot;
    dressYaw = s.yaw;
    dressEye = dressingEye(s);
    EnableCursor();
    mouseCaptured = false;
}

// The camera looks from the stored eye toward the target derived from the spot and yaw, with a
// fixed 50-degree field of view that is independent of the player's view settings.
void Game::placeDressingCamera() {
    camera.position = dressEye;
    camera.target = dressingTarget(dressSpot, dressYaw);
    camera.up = Vector3{0.0f, 1.0f, 0.0f};
    camera.fovy = 50.0f;
}

// A made-up alive, grounded remote state used to pose the model in the dressing room. Yaw follows
// the clock through dressingYaw, and pitch sways by ±0.05 at 0.9 per clock unit. Gun falls back to
// 1 when options.weapon is 0.
sim::RemoteState Game::dressState() const {
    sim::RemoteState r{};
    r.flags = sim::PlayerFlag::Alive | sim::PlayerFlag::OnGround;
    r.pos = sim::V3{dressSpot.x, dressSpot.y, dressSpot.z};
    r.yaw = dressingYaw(dressYaw, clock);
    r.pitch = 0.05f * std::sin(0.9f * clock);
    r.crouch = 1.6f;
    r.ammo = 6;
    r.gun = options.weapon != 0 ? options.weapon : 1;
    return r;
}

// Keys are applied before the panel is drawn, so a click on a swatch or hat row in the same frame
// overrides the key step. Both results are written back into lookColor and lookHat.
void Game::drawDressingRoom() {
    const Vector2 mouse = GetMousePosition();
    const bool clicked = IsMouseButtonPressed(MOUSE_BUTTON_LEFT);
    bool taken[12];
    takenColors(client->roster, net::kSlots, client->myId, taken);
    int color = lookColor, hat = lookHat;
    DressingKeys keys;
    keys.right = IsKeyPressed(KEY_RIGHT) || IsKeyPressed(KEY_D);
    keys.left = IsKeyPressed(KEY_LEFT) || IsKeyPressed(KEY_A);
    keys.down = IsKeyPressed(KEY_DOWN) || IsKeyPressed(KEY_S);
    keys.up = IsKeyPressed(KEY_UP) || IsKeyPressed(KEY_W);
    dressingKeys(keys, taken, color, hat);
    const bool play = drawDressingPanel(uiFont, (float)GetScreenHeight(), taken, color, hat, mouse, clicked);
    lookColor = static_cast<uint8_t>(color);
    lookHat = static_cast<uint8_t>(hat);
    if (play || IsKeyPressed(KEY_ENTER) || IsKeyPressed(KEY_KP_ENTER) || IsKeyPressed(KEY_SPACE)) finishDressing();
}

// The roster may have changed since the last frame, so a colour taken meanwhile is moved off once
// more before it is sent. colorAnswer records the asked colour with the client's current seq so
// that a later refusal by the room can be noticed. The cursor is captured again only when
// capturesCursorAtStart allows it.
void Game::finishDressing() {
    bool taken[12];
    takenColors(client->roster, net::kSlots, client->myId, taken);
    lookColor = static_cast<uint8_t>(leaveTakenColor(lookColor, taken));
    client->sendLook(lookColor, lookHat);
    colorAnswer.asked(lookColor, client->seq);
    saveLook();
    dressing = false;
    sfx::musicStart();
    spawnYawTaken = false;
    if (capturesCursorAtStart(options, false)) {
        DisableCursor();
        mouseCaptured = true;
    }
}

}  // namespace game
