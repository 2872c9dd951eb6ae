// The death and killcam overlay: a letterboxed film while the local player is dead or the final
// killcam plays. Ink bars slide in; the top bar has a blinking red dot, the title and, during a
// replay, whose eyes are shown, a skip hint and a red progress line; the bottom bar says who
// killed the player, "YOU DIED", or who won the match, over a brass line that fills as the
// respawn (or the final killcam) approaches. During a replay an arrow marks the victim.
#pragma once

#include "game/hud_markers.h"
#include "raylib.h"

namespace game {

// What the overlay reads, gathered by the game.
struct OverlayInput {
    bool dead = false;
    float deadTime = -1.0f;
    int killerId = -1;
    int ownId = -1;
    bool replaying = false;
    bool replayFinal = false;
    float replayClock = 0.0f;
    float replayTick = 0.0f, replaySlowFrom = 0.0f, replaySlowTo = 0.0f;
    float replayProgress = 0.0f;
    const char* replayKillerName = "";  // nameOf(replayKiller)
    Color replayKillerColor{};
    const char* killerName = "";        // nameOf(killerId)
    Color killerColor{};
    // The killer's health, when the newest live snapshot shows the killer present and alive.
    bool killerHealthKnown = false;
    int killerHealth = 0;
    // The victim of the replay as shown (for its arrow).
    bool victimShown = false;
    bool victimAlive = false;
    Vector3 victimPos{};
    float victimCrouch = 0.0f;
    bool victimIsMe = false;
    const char* victimName = "";
    Camera3D camera{};
    // The match's winner (255 none), for the final killcam.
    int winner = 255;
    bool winnerIsMe = false;
    const char* winnerName = "";
    Color winnerColor{};
    const char* nextMapName = "";
    int countdownTicks = 0;  // round-end countdown
    int respawnTicks = 0;    // own respawn countdown
    Font ui{};
};

// True when the killer is another player: slot 0 to 11 and not the local player.
bool killedByPlayer(int killerId, int ownId);
// "FINAL KILLCAM", "KILLCAM", "KILLED" or "DEAD".
const char* overlayTitle(const OverlayInput& in);
// The overlay's clock and its eased bar share (1 at and after 0.3 s).
float overlayClock(const OverlayInput& in);
float overlayEase(const OverlayInput& in);
// Text opacity T: 0 until 0.15 s, full from 0.4 s.
float overlayTextOpacity(const OverlayInput& in);
// The height of the top bar, which holds the title, the recording dot and the replay's lines.
float overlayBarHeight(const HudScreen& s, const OverlayInput& in);

// Draws the overlay and raises respawnSpan to the respawn countdown seen (seconds).
void drawOverlay(const HudScreen& s, const OverlayInput& in, float& respawnSpan);

}  // namespace game
