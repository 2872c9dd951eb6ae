// Mouse look, the chat entry line, capturing and freeing the cursor, quitting, the debug
// views, the sniper scope, the gun inspect, the sensitivity and the network keys.
#include "game/controls.h"
#include "game/game.h"
#include "gfx/body/blob_draw.h"
#include "sfx/sfx.h"

namespace game {

// Each frame starts with no look turn, so a freed cursor turns nothing; while captured, mouseLook
// writes this frame's turn into lookDelta, scaled down by the scope's factor for the current fov.
void Game::input(float /*dt*/) {
    lookDelta = {0.0f, 0.0f};
    if (mouseCaptured) {
        const Vector2 d = GetMouseDelta();
        mouseLook(yaw, pitch, d.x, d.y, sensitivity, scopeLookFactor(scope, fov), lookDelta.x, lookDelta.y);
    }

    // While chat is open, every key goes to the line and the early return keeps Escape, Tab, Q, F
    // and the debug keys from also acting on it.
    if (chatOpen) {
        // Drains every character queued this frame, not just one, so fast typing loses nothing.
        for (int c = GetCharPressed(); c != 0; c = GetCharPressed()) chatType(chatLine, c);
        if (IsKeyPressed(KEY_BACKSPACE) || IsKeyPressedRepeat(KEY_BACKSPACE)) chatBackspace(chatLine);
        // Enter always closes the line; nothing is sent when chatToSend leaves it empty.
        if (IsKeyPressed(KEY_ENTER) || IsKeyPressed(KEY_KP_ENTER)) {
            const std::string line = chatToSend(chatLine);
            if (!line.empty()) client->sendChat(line);
            chatLine.clear();
            chatOpen = false;
        } else if (IsKeyPressed(KEY_ESCAPE)) {
            chatLine.clear();
            chatOpen = false;
        }
        return;
    }

    // Chat opens only when the client's state is 1 and the player is not dressing.
    if ((IsKeyPressed(KEY_ENTER) || IsKeyPressed(KEY_KP_ENTER)) && !dressing && client->state == 1) {
        chatOpen = true;
        chatLine.clear();
        // Discards characters already queued this frame, so nothing typed before opening lands in
        // the new line.
        while (GetCharPressed() != 0) {
        }
        return;
    }
    // Escape quits whenever chat is closed, even with the cursor captured; Q below quits only
    // while the cursor is free.
    if (IsKeyPressed(KEY_ESCAPE)) quit = true;
    if (IsKeyPressed(KEY_TAB) && !dressing) {
        if (mouseCaptured) {
            EnableCursor();
            mouseCaptured = false;
        } else {
            DisableCursor();
            mouseCaptured = true;
        }
    }
    // A click captures the cursor again, but not under autopilot, during a screenshot run, or over
    // pickerRect.
    if (IsMouseButtonPressed(MOUSE_BUTTON_LEFT) && !mouseCaptured && !dressing && !options.autopilot &&
        options.screenshot.empty() && !CheckCollisionPointRec(GetMousePosition(), pickerRect)) {
        DisableCursor();
        mouseCaptured = true;
    }
    if (IsKeyPressed(KEY_Q) && !mouseCaptured && !dressing) quit = true;
    // This runs after the recapture above, so a click that recaptures the cursor during a replay
    // also skips the killcam.
    if ((IsMouseButtonPressed(MOUSE_BUTTON_LEFT) || IsKeyPressed(KEY_SPACE)) && replaying && mouseCaptured)
        killcamSkip = true;
    if (IsKeyPressed(KEY_F1)) showDebug = !showDebug;
    if (IsKeyPressed(KEY_F2)) showHitboxes = !showHitboxes;
    if (IsKeyPressed(KEY_F3)) showNetGraph = !showNetGraph;
    if (IsKeyPressed(KEY_U)) gfx::blobUnlit = !gfx::blobUnlit;
    if (IsKeyPressed(KEY_M)) sfx::musicToggle();

    const sim::PlayerState& own = client->own;
    const bool alive = (own.flags & sim::PlayerFlag::Alive) != 0;
    // Weapon 3 scopes while the right button is held, starting only when not reloading; release
    // unscopes.
    if (viewmodel.weapon == 3 && !viewmodel.hidden && !dead && alive && mouseCaptured) {
        if (IsMouseButtonDown(MOUSE_BUTTON_RIGHT) && !scoped && own.reloadTicks == 0) {
            scoped = true;
            sfx::play(sfx::Id::Click, 0.3f, 0.5f, 1.3f);
        } else if (IsMouseButtonReleased(MOUSE_BUTTON_RIGHT) && scoped) {
            scoped = false;
            sfx::play(sfx::Id::Click, 0.3f, 0.5f, 1.15f);
        }
    }
    // F toggles the scope for weapon 3 without the alive and captured checks; for other guns it
    // starts the inspect, with the twirl sound for weapons 1 and 5 only when inspect went from
    // below zero to running.
    if (IsKeyPressed(KEY_F)) {
        if (viewmodel.weapon == 3 && !viewmodel.hidden && !dead) {
            scoped = !scoped;
            sfx::play(sfx::Id::Click, 0.3f, 0.5f, scoped ? 1.3f : 1.15f);
        } else {
            const bool wasRunning = viewmodel.inspect >= 0.0f;
            viewmodel.startInspect();
            if (!wasRunning && viewmodel.inspect >= 0.0f && (viewmodel.weapon == 1 || viewmodel.weapon == 5))
                sfx::play(sfx::Id::Twirl, 0.6f, 0.5f, 1.0f);
        }
    }
    // One press each way multiplies and divides by the same step, so they cancel up to rounding.
    if (IsKeyPressed(KEY_EQUAL)) sensitivity *= kSensitivityStep;
    if (IsKeyPressed(KEY_MINUS)) sensitivity /= kSensitivityStep;
    // With the debug view shown, keys 1 to 8 pass n = 1..8 to networkKey.
    if (showDebug) {
        for (int n = 1; n <= 8; ++n)
            if (IsKeyPressed(KEY_ONE + n - 1)) networkKey(n, conditions, client->interpDelayMs);
    }
}

}  // namespace game
