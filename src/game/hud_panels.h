// The health and ammunition panels: flat cards standing in 3D in the bottom corners, turned away
// from the screen around their outer bottom corners, swaying with the player's turning, running
// and landing, with italic seven-segment numerals floating in front of them. Also the small
// per-frame state that moves them and makes them flash (sway spring, walking bob, lagging health,
// health and ammunition flashes).
#pragma once

#include <cstdint>

#include "game/hud_markers.h"
#include "raylib.h"

namespace game {

// The HUD's own state, carried from frame to frame (the game keeps it in its hud* members).
struct HudState {
    Vector2 sway{};     // panel offset, pixels
    Vector2 swayVel{};  // its velocity
    Vector3 lastVel{};  // the own velocity seen last frame
    float bobPhase = 0.0f;
    int health = -1;  // health seen last frame (-1 before the first)
    float healthShown = 100.0f;
    float healthHold = 0.0f;
    float healthFlash = 0.0f;
    int ammo = -1;  // ammunition shown last frame (-1 before the first)
    uint8_t weapon = 0;
    float ammoFlash = 0.0f;
};

// What the state update reads this frame.
struct HudStateInput {
    Vector3 vel{};        // the own predicted velocity
    uint8_t flags = 0;    // sim::PlayerFlag bits of the own player
    int health = 0;
    int ammoShown = 0;    // the first-person gun's count while reloading, else the own ammunition
    bool reloading = false;
    uint8_t gun = 0;
    bool dead = false;
    Vector2 lookDelta{};  // this frame's mouse turn (yaw part, pitch part), radians
    Vector3 forward{};    // camera target - camera position
};

void updateHudState(HudState& st, const HudStateInput& in, const HudScreen& s);

// The reload's full length in ticks for the progress bar: a gun with a shortened reload saves a
// share of it per round still in the magazine; at least 1.
int reloadLength(uint8_t gun, int ammo);

// The panels' accent: the player colour, saturated by 1.2 and at full value.
Color accentColor(int colourIndex);

struct PanelInput {
    Vector2 sway{};
    float healthShown = 100.0f;
    float healthFlash = 0.0f;
    float ammoFlash = 0.0f;
    int health = 100;
    int ammo = 0;       // the own ammunition
    int ammoShown = 0;  // a: the count on the panel
    int reloadLeft = 0; // reload ticks still to run (0: no reload)
    uint8_t gun = 0;
    Color accent{};
    Font mono{};
    Texture glow{};
};

// Both panels under their own projection; restores the 2D state afterwards.
void drawPanels(const HudScreen& s, const PanelInput& in);

}  // namespace game
