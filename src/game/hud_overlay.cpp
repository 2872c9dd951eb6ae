// The death and killcam overlay (see hud_overlay.h).
#include "game/hud_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/hud_lettering.h"
#include "gfx/render/colors.h"
#include "raymath.h"

namespace game {
namespace {

// Spaced capitals in the interface font: letter spacing 0.22 size.
void caption(Font ui, const char* text, float x, float y, float size, Color color) {
    // Draws the death and killcam overlay: two dark bars that ease in from the top and bottom, a
    // title and replay details in the top bar, a winner, killer or death line in the bottom bar,
    // and progress strips. overlayClock supplies the timing: the replay clock in the final
    // killcam, otherwise the time since death. overlayEase turns that clock into bar height and
    // overlayTextOpacity into text fade, so the bars open before the text appears. drawOverlay
    // keeps one piece of state in the caller's respawnSpan, the longest respawn wait seen, which
    // turns the remaining ticks into a filling bar.
    DrawTextEx(ui, text, Vector2{x, y}, size, 0.22f * size, color);
}
// Measured with the same 0.22 size spacing caption draws with, so right-aligned captions end
// exactly at their edge.
float captionWidth(Font ui, const char* text, float size) { return textWidth(ui, text, size, 0.22f * size); }

}  // namespace

// The unsigned cast makes negative ids huge, so only ids 0 to 11 other than one's own count as
// kills by a player. -1 and 12 do not.
bool killedByPlayer(int killerId, int ownId) { return (unsigned)killerId <= 11u && killerId != ownId; }

const char* overlayTitle(const OverlayInput& in) {
    // The final killcam title takes precedence over the killcam title, which takes precedence over
    // the death titles.
    if (in.replayFinal) return "FINAL KILLCAM";
    if (in.replaying) return "KILLCAM";
    return killedByPlayer(in.killerId, in.ownId) ? "KILLED" : "DEAD";
}

float overlayClock(const OverlayInput& in) { return in.replayFinal ? in.replayClock : in.deadTime; }

float overlayEase(const OverlayInput& in) {
    // A non-final death with a negative deadTime shows the bars fully open at once.
    if (!in.replayFinal && in.dead && in.deadTime < 0.0f) return 1.0f;
    // Ease-out over 0.3 s. At 0.15 s, k is 0.5 and the ease is 0.75.
    const float k = 1.0f - std::min(overlayClock(in) / 0.3f, 1.0f);
    return 1.0f - k * k;
}

// Text starts fading in 0.15 s into the clock and is fully visible at 0.4 s.
float overlayTextOpacity(const OverlayInput& in) { return std::clamp((overlayClock(in) - 0.15f) * 4.0f, 0.0f, 1.0f); }

float overlayBarHeight(const HudScreen& s, const OverlayInput& in) { return 0.1f * s.sh * overlayEase(in); }

void drawOverlay(const HudScreen& s, const OverlayInput& in, float& respawnSpan) {
    const float u = s.u, m = s.m, sw = s.sw, sh = s.sh;
    const float e = overlayEase(in);
    const float b = overlayBarHeight(s, in);
    const Color bar = alphaByte(kInk, 239);
    // ceil, plus one extra pixel on the bottom bar, keeps fractional heights from leaving a gap.
    DrawRectangle(0, 0, (int)sw, (int)std::ceil(b), bar);
    DrawRectangle(0, (int)(sh - b), (int)sw, (int)std::ceil(b) + 1, bar);
    const float T = overlayTextOpacity(in);
    Font ui = in.ui;

    if (T > 0.0f) {
        const float yc = b / 2.0f;
        // The blood dot is on for 0.6 s of each second.
        if (std::fmod(s.now, 1.0f) < 0.6f) DrawCircleV(Vector2{m + 8.0f * u, yc}, 6.0f * u, withAlpha(kBlood, T));
        const char* title = overlayTitle(in);
        const float titleX = m + 24.0f * u;
        caption(ui, title, titleX, yc - 8.0f * u, 16.0f * u, withAlpha(kBone, 0.85f * T));
        if (in.replaying) {
            // Each replay caption starts after the measured width of the one before it, so the row
            // follows the font.
            const float asX = titleX + captionWidth(ui, title, 16.0f * u) + 18.0f * u;
            caption(ui, "REPLAY  -  AS", asX, yc - 6.0f * u, 12.0f * u, withAlpha(kBone, 0.5f * T));
            const float nameX = asX + captionWidth(ui, "REPLAY  -  AS", 12.0f * u) + 10.0f * u;
            inkText(ui, in.replayKillerName, nameX, yc - 10.0f * u, 20.0f * u,
                    scaleAlpha(gfx::mix(in.replayKillerColor, kBone, 0.35f), T), 0);
            if (!in.replayFinal) {
                const float w = captionWidth(ui, "CLICK OR SPACE TO SKIP", 12.0f * u);
                caption(ui, "CLICK OR SPACE TO SKIP", sw - m - w, yc - 6.0f * u, 12.0f * u, withAlpha(kBone, 0.6f * T));
            }
            // Replay progress runs along the bottom of the top bar. replayProgress 0.5 fills half
            // the width.
            DrawRectangleRec(Rectangle{0.0f, b - 3.0f * u, in.replayProgress * sw, 3.0f * u}, withAlpha(kBlood, 0.9f * T));
            if (in.victimShown && in.victimAlive) {
                // The pointer aims at the victim's position, raised by their crouch value plus
                // 0.75.
                const Vector3 P{in.victimPos.x, in.victimPos.y + in.victimCrouch + 0.75f, in.victimPos.z};
                const Vector3 ahead = Vector3Subtract(in.camera.target, in.camera.position);
                // Drawn only when the victim is in front of the camera, since a point behind it
                // can still project onto the screen.
                if (Vector3DotProduct(ahead, Vector3Subtract(P, in.camera.position)) > 0.0f) {
                    const Vector2 q = GetWorldToScreenEx(P, in.camera, (int)sw, (int)sh);
                    // The pointer bobs 3u up and down at 6 rad/s.
                    const float d = std::sin(6.0f * s.now) * 3.0f * u;
                    const float yt = q.y - 16.9f * u + d;
                    // A dark triangle a few u larger sits under the white one, both pointing down
                    // at the victim.
                    DrawTriangle(Vector2{q.x - 17.0f * u, yt - 2.5f * u}, Vector2{q.x, q.y + d + 4.0f * u},
                                 Vector2{q.x + 17.0f * u, yt - 2.5f * u}, withAlpha(kInk, 0.85f * T));
                    DrawTriangle(Vector2{q.x - 13.0f * u, yt}, Vector2{q.x, q.y + d}, Vector2{q.x + 13.0f * u, yt},
                                 withAlpha(WHITE, T));
                    inkText(ui, in.victimIsMe ? "YOU" : in.victimName, q.x, yt - 30.0f * u, 24.0f * u, withAlpha(WHITE, T), 1);
                }
            }
            const Vector2 c{s.cx, s.cy};
            DrawRing(c, 7.0f * u, 9.0f * u, 0.0f, 360.0f, 32, withAlpha(kBone, 0.55f * T));
            DrawCircleV(c, 2.0f * u, withAlpha(kBlood, 0.9f * T));
            // Shown only strictly between replaySlowFrom and replaySlowTo.
            if (in.replaySlowFrom < in.replayTick && in.replayTick < in.replaySlowTo) {
                const float w = captionWidth(ui, "SLOW MOTION", 12.0f * u);
                caption(ui, "SLOW MOTION", s.cx - w / 2.0f, b + 18.0f * u, 12.0f * u, withAlpha(kBone, 0.7f * T));
            }
        }

        const float yb = sh - b / 2.0f;
        // With winner 255, the killer or death line shows instead.
        if (in.replayFinal && in.winner != 255) {
            caption(ui, "ROUND WON BY", m, yb - 26.0f * u, 13.0f * u, withAlpha(kBrass, T));
            inkText(ui, in.winnerIsMe ? "YOU" : in.winnerName, m, yb - 8.0f * u, 38.0f * u,
                    scaleAlpha(gfx::mix(in.winnerColor, kBone, 0.35f), T), 0);
            char next[96];
            std::snprintf(next, sizeof next, "NEXT: %s IN %d", in.nextMapName,
                          (int)std::ceil((float)in.countdownTicks / 60.0f));
            caption(ui, next, sw - m - captionWidth(ui, next, 14.0f * u), yb - 7.0f * u, 14.0f * u, withAlpha(kBone, 0.8f * T));
        } else if (killedByPlayer(in.killerId, in.ownId)) {
            caption(ui, "KILLED BY", m, yb - 26.0f * u, 13.0f * u, withAlpha(kBrass, T));
            inkText(ui, in.killerName, m, yb - 8.0f * u, 38.0f * u, scaleAlpha(gfx::mix(in.killerColor, kBone, 0.35f), T), 0);
            if (in.killerHealthKnown) {
                char health[16];
                std::snprintf(health, sizeof health, "%d", in.killerHealth);
                const float size = 34.0f * u;
                inkText(ui, health, sw - m, yb - 0.55f * size, size, withAlpha(kBone, T), 2);
                // The number's left edge is measured with inkText's 0.04 size spacing, so the
                // caption ends 16u before it.
                const float numberLeft = sw - m - textWidth(ui, health, size, 0.04f * size);
                const float w = captionWidth(ui, "THEIR HEALTH", 12.0f * u);
                caption(ui, "THEIR HEALTH", numberLeft - 16.0f * u - w, yb - 7.0f * u, 12.0f * u, withAlpha(kBone, 0.6f * T));
            }
        } else {
            inkText(ui, "YOU DIED", m, yb - 19.0f * u, 38.0f * u, withAlpha(kBone, T), 0);
        }
    }

    const float left = (float)in.respawnTicks / 60.0f;
    // The largest wait seen becomes the span, so the bar fills as `left` falls. With span 3 and 1
    // s left, it is two-thirds full.
    respawnSpan = std::max(respawnSpan, left);
    float width;
    if (in.replayFinal)
        width = in.replayProgress * sw;
    else
        width = respawnSpan > 0.0f ? (1.0f - left / respawnSpan) * sw : sw;
    // Fades with the bar ease e rather than text opacity, so it appears along with the bars.
    DrawRectangleRec(Rectangle{0.0f, sh - b, width, 3.0f * u}, withAlpha(kBrass, 0.9f * e));
}

}  // namespace game
