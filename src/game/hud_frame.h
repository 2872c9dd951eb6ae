// The heads-up display's frame: which elements show in the current situation (connecting,
// dressing room, alive, dead, watching a killcam, paused) and in which order they are layered,
// over the post-processed picture. Everything it reads is gathered into a HudFrame by the game;
// the panels that other parts of the game own are called through HudHooks.
#pragma once

#include <cstdint>
#include <functional>

#include "game/hud_feed.h"
#include "game/hud_markers.h"
#include "game/hud_overlay.h"
#include "game/hud_panels.h"
#include "raylib.h"

namespace game {

struct DamageFloat {
    Vector3 pos{};
    int amount = 0;
    bool head = false;
    float age = 0.0f;
};

struct HudFrame {
    HudScreen screen;
    Font ui{}, mono{};
    Texture glow{};
    int clientState = 1;  // 0 connecting, 1 joined, 2 turned away, 3 lost
    const char* error = "";
    bool dressing = false;
    bool dead = false;
    bool replaying = false;
    bool replayFinal = false;
    Camera3D camera{};
    // Hurt flash.
    float damageFlash = 0.0f, damageYaw = 0.0f, yaw = 0.0f;
    // Crosshair, hit marker, speed.
    float scope = 0.0f;
    float crosshairKick = 0.0f, crosshairSpread = 0.0f;
    float hitMarker = 0.0f;
    bool hitMarkerHead = false, hitMarkerKill = false;
    float speed = 0.0f;  // own horizontal speed
    const DamageFloat* numbers = nullptr;
    int numberCount = 0;
    // Gun-pad marker (for the unarmed): the nearest pad holding a gun, when there is one.
    bool padMarker = false;
    Vector3 padPos{};
    float padDistance = 0.0f;
    // HUD state update and panels: the state input and the panel input (the panel's sway,
    // lagging health and flashes are filled in from the state).
    HudStateInput state;
    PanelInput panels;
    // Kill feed.
    const FeedCard* feed = nullptr;
    int feedCount = 0;
    const Texture* icons = nullptr;  // 9 kill icons by gun id
    // Death and killcam overlay.
    OverlayInput overlay;
    // Pause menu and the debug view.
    bool pauseMenu = false;
    bool showDebug = false;
};

struct HudHooks {
    std::function<void()> dressingRoom;
    std::function<void(Rectangle, float)> leaderboard;
    std::function<void(Rectangle, float)> mapPicker;
    std::function<void()> chat;
    std::function<void()> roundBanner;
    // The layout unit, the margin and the top edge to keep the margin from (the screen's, or the
    // bottom of the death overlay's top bar).
    std::function<void(float, float, float)> netIndicator;
    std::function<void()> debugPanel;
};

// Draws one frame of the HUD, updates its state and respawnSpan, and zeroes pickerRect (the map
// picker sets it again when it is drawn).
void drawHud(const HudFrame& f, HudState& st, float& respawnSpan, Rectangle& pickerRect, const HudHooks& hooks);

}  // namespace game
