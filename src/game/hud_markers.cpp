// The flat markers of the heads-up display (see hud_markers.h).
#include "game/hud_markers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/hud_lettering.h"
#include "raymath.h"
#include "sim/weapons.h"

namespace game {
namespace {

// Draws the HUD's flat markers and computes the numbers behind them. hudScreen builds a per-frame
// HudScreen that every other function reads for screen size, centre, the unit u and time. Lengths
// scale with u, so the layout keeps its proportions to the screen height. Several drawings get
// their geometry, placement or alpha from a separate pure function that the draw call then uses,
// so those numbers can be checked without drawing. Most shapes draw a slightly larger dark ink
// copy first and the coloured shape over it, so they read over any scene.
constexpr float kPi = 3.14159265358979323846f;

Vector2 centre(const HudScreen& s) { return Vector2{s.cx, s.cy}; }

// Two triangles given in both orders, so the shape shows whichever way it turns.
void bothWays(Vector2 a, Vector2 b, Vector2 c, Color color) {
    DrawTriangle(a, b, c, color);
    DrawTriangle(a, c, b, color);
}

}  // namespace

HudScreen hudScreen(float sw, float sh, float now, float frameTime) {
    HudScreen s;
    s.sw = sw;
    s.sh = sh;
    s.cx = sw / 2.0f;
    s.cy = sh / 2.0f;
    // u is 1 on a 900 px tall screen. At 1080 px it is 1.2 and the margin m is 43.2 px.
    s.u = sh / 900.0f;
    s.m = 36.0f * s.u;
    s.now = now;
    // Capping dt at 0.05 s stops a long stall from jumping anything animated by dt.
    s.dt = std::min(frameTime, 0.05f);
    return s;
}

float hurtArcAngle(float damageYaw, float yaw) {
    // The clamp bounds huge differences before the wrap.
    float d = std::clamp(damageYaw - yaw, -1.0e6f, 1.0e6f);
    // Wraps into -pi..pi: for d = 3pi/2, round(0.75) is 1, leaving -pi/2.
    d -= 2.0f * kPi * std::round(d / (2.0f * kPi));  // std::round goes half away from zero
    // Positive d turns the arc counter-clockwise on screen: d pi/2 gives -180, the left side.
    return -90.0f - d * 180.0f / kPi;
}

void drawHurtFlash(const HudScreen& s, float f, float damageYaw, float yaw) {
    const float u = s.u;
    // The tint fades out before the strips: at alpha 0 it would leave every pixel as it was, and a
    // full-screen layer is dear under software rendering.
    const unsigned char tint = (unsigned char)(int)std::clamp(70.0f * f * f, 0.0f, 255.0f);
    if (tint > 0) DrawRectangle(0, 0, (int)s.sw, (int)s.sh, Color{170, 12, 12, tint});
    // Edges scale with f but the tint with f squared, so at f 0.5 the tint is 17 and the edges 85.
    const Color edge{170, 16, 16, (unsigned char)(int)std::clamp(170.0f * f, 0.0f, 255.0f)};
    const Color clear{170, 16, 16, 0};
    // Strips cover 16% of the width and 18% of the height. The right and bottom strips start at
    // 84% and 82% and take one extra pixel so truncation leaves no gap at the screen edge.
    const int w = (int)(0.16f * s.sw), h = (int)(0.18f * s.sh);
    DrawRectangleGradientH(0, 0, w, (int)s.sh, edge, clear);
    DrawRectangleGradientH((int)(0.84f * s.sw), 0, w + 1, (int)s.sh, clear, edge);
    DrawRectangleGradientV(0, 0, (int)s.sw, h, edge, clear);
    DrawRectangleGradientV(0, (int)(0.82f * s.sh), (int)s.sw, h + 1, clear, edge);
    const float theta = hurtArcAngle(damageYaw, yaw);
    // A dark band 2u thicker and 2 degrees longer at each end, under the blood arc, acting as its
    // outline.
    DrawRing(centre(s), 118.0f * u, 128.0f * u, theta - 22.0f, theta + 22.0f, 24, withAlpha(kInk, 0.5f * f));
    DrawRing(centre(s), 120.0f * u, 126.0f * u, theta - 20.0f, theta + 20.0f, 24, withAlpha(kBlood, f));
}

float crosshairGap(const HudScreen& s, float kick, float spread) {
    // spread is a share of half the screen height. At sh 900, u 1, kick 0 and spread 0.1, the gap
    // is 6 + 45 = 51 px.
    return (6.0f + 5.0f * kick) * s.u + 0.5f * s.sh * spread;
}

void drawCrosshair(const HudScreen& s, uint8_t gun, float kick, float spread) {
    const float u = s.u, g = crosshairGap(s, kick, spread);
    const Color ink = alphaByte(kInk, 178), bone = alphaByte(kBone, 242);
    // Gun ids 2 and 6 get a ring at the gap radius instead of ticks.
    if (gun == 2 || gun == 6) {
        // Each ink shape extends 1u past the bone shape on every side, forming its outline.
        DrawRing(centre(s), g - u, g + 3.0f * u, 0.0f, 360.0f, 64, ink);
        DrawCircleV(centre(s), 3.0f * u, ink);
        DrawRing(centre(s), g, g + 2.0f * u, 0.0f, 360.0f, 64, bone);
        DrawCircleV(centre(s), 2.0f * u, bone);
        return;
    }
    const float cx = s.cx, cy = s.cy;
    // Ticks 7u long and 2u wide begin at the gap above, below, left and right of centre.
    const Rectangle ticks[4] = {
        {cx - u, cy - g - 7.0f * u, 2.0f * u, 7.0f * u},
        {cx - u, cy + g, 2.0f * u, 7.0f * u},
        {cx - g - 7.0f * u, cy - u, 7.0f * u, 2.0f * u},
        {cx + g, cy - u, 7.0f * u, 2.0f * u},
    };
    // All outlines go down before any bone shape, so no outline covers part of another tick.
    for (const Rectangle& t : ticks)
        DrawRectangleRec(Rectangle{t.x - u, t.y - u, t.width + 2.0f * u, t.height + 2.0f * u}, ink);
    DrawCircleV(centre(s), 3.0f * u, ink);
    for (const Rectangle& t : ticks) DrawRectangleRec(t, bone);
    DrawCircleV(centre(s), 2.0f * u, bone);
}

float crosshairSpreadGoal(uint8_t gun, int heat, int fireCooldown, float fovyDegrees) {
    // Returns before weaponSpec is called for id 0 and for ids above 8.
    if (gun == 0 || gun > 8) return 0.0f;
    const sim::WeaponSpec& gunRow = sim::weaponSpec(gun);
    if (gunRow.heatCap == 0) return 0.0f;
    const float cap = (float)gunRow.heatCap;
    // Only heat beyond the fire cooldown counts, floored at 0 and capped at heatCap, so the heat
    // part of the angle runs from 0 up to the gun's spread.
    const float h = std::min((float)std::max(heat - fireCooldown, 0), cap);
    const float angle = h * gunRow.spread / cap + gunRow.pelletSpread;
    // Projects the angle as tan(angle) / tan(fovy / 2). For fovy 90 and 0.1 rad this is about
    // 0.1003. The 0.05 floor keeps tiny fields of view from dividing by almost zero.
    return std::tan(angle) / std::max(std::tan(fovyDegrees / 2.0f * kPi / 180.0f), 0.05f);
}

HitMarkerLook hitMarkerLook(const HudScreen& s, float h, bool head, bool kill) {
    HitMarkerLook look;
    // Opacity is full for h from about 0.385 up, then falls linearly to 0.
    look.opacity = std::min(2.6f * h, 1.0f);
    // pop is 1.3 at h 1 and 1 at h 0.88 or below. At h 0.94 it is 1.15.
    const float pop = 1.0f + 0.3f * std::max(0.0f, 1.0f - (1.0f - h) / 0.12f);
    if (kill || head) {
        look.inner = 8.0f * s.u * pop;
        look.outer = 20.0f * s.u * pop;
        look.stroke = 3.2f * s.u;
        look.color = kill ? Color{255, 212, 52, 255} : WHITE;
    } else {
        look.inner = 7.0f * s.u * pop;
        look.outer = 16.0f * s.u * pop;
        look.stroke = 2.6f * s.u;
        look.color = WHITE;
    }
    return look;
}

void drawHitMarker(const HudScreen& s, float h, bool head, bool kill) {
    const HitMarkerLook k = hitMarkerLook(s, h, head, kill);
    const Vector2 c = centre(s);
    const Vector2 dirs[4] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    // The ink copy extends 1.1u past each end and side of the coloured stroke, outlining it.
    const float grow = 1.1f * s.u;
    const Color ink = withAlpha(kInk, 0.75f * k.opacity);
    for (const Vector2& d : dirs)
        DrawLineEx(Vector2{c.x + d.x * (k.inner - grow), c.y + d.y * (k.inner - grow)},
                   Vector2{c.x + d.x * (k.outer + grow), c.y + d.y * (k.outer + grow)}, k.stroke + 2.0f * grow, ink);
    const Color fill = withAlpha(k.color, k.opacity);
    for (const Vector2& d : dirs)
        DrawLineEx(Vector2{c.x + d.x * k.inner, c.y + d.y * k.inner}, Vector2{c.x + d.x * k.outer, c.y + d.y * k.outer},
                   k.stroke, fill);
}

// In double: 0.16 as a float is a shade under, and 14 units a second would come out at 101.
unsigned char speedAlpha(float speed) {
    // Alpha rises 0.16 per unit above 11.5 and caps at 0.8 (204). At 14 it is 0.4, giving 102.
    return (unsigned char)(int)(std::clamp(std::min(((double)speed - 11.5) * 0.16, 0.8), 0.0, 1.0) * 255.0);
}

void drawSpeed(const HudScreen& s, Font ui, float speed) {
    // The negated comparison also skips NaN.
    if (!(speed > 11.5f)) return;
    char text[16];
    // Shown as speed times ten, truncated: 14.27 shows 142.
    std::snprintf(text, sizeof text, "%d", (int)(speed * 10.0f));
    inkText(ui, text, s.cx, s.cy + 28.0f * s.u, 15.0f * s.u, alphaByte(kBone, speedAlpha(speed)), 1);
}

void drawDamageNumber(const HudScreen& s, Font ui, Vector2 at, int amount, bool head, float age) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", amount);
    // Fades linearly to 0 over 0.9 s while rising 30u per second. At age 0.45 the alpha is 127 and
    // the top is 13.5u above `at`.
    const unsigned char a = alphaOf(1.0f - age / 0.9f);
    const float top = at.y - 30.0f * age * s.u;
    if (head)
        inkText(ui, text, at.x, top, 34.0f * s.u, alphaByte(kBrass, a), 1);
    else
        inkText(ui, text, at.x, top, 26.0f * s.u, alphaByte(kBone, a), 1);
}

int nearestPad(const Vector3* pads, const float* waits, int count, Vector3 from) {
    int best = -1;
    float bestDistance = 0.0f;
    for (int i = 0; i < count; i++) {
        // Pads still waiting are skipped.
        if (waits[i] > 0.0f) continue;
        const float d = Vector3Distance(pads[i], from);
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

PadMarkerPlace padMarkerPlace(const HudScreen& s, const Camera3D& camera, Vector3 target) {
    const float u = s.u;
    PadMarkerPlace place;
    const Vector3 f = Vector3Normalize(Vector3Subtract(camera.target, camera.position));
    const Vector3 D = Vector3Subtract(target, camera.position);
    // dot is the target's depth along the view direction. It must exceed 0.1 because a point
    // behind the camera can still project inside the screen. The inset keeps 70u from the sides
    // and 90u from the top and bottom.
    const float dot = Vector3DotProduct(f, D);
    const Vector2 q = GetWorldToScreenEx(target, camera, (int)s.sw, (int)s.sh);
    if (dot > 0.1f && q.x > 70.0f * u && q.x < s.sw - 70.0f * u && q.y > 90.0f * u && q.y < s.sh - 90.0f * u) {
        place.at = q;
        return place;
    }
    // r is the camera's right and cross(r, f) its up, so hx and vy are the target's offsets right
    // and up in view space.
    const Vector3 r = Vector3Normalize(Vector3CrossProduct(f, camera.up));
    float hx = Vector3DotProduct(D, r);
    const float vy = Vector3DotProduct(D, Vector3CrossProduct(r, f));
    float L;
    // A target behind and nearly straight back has almost no sideways offset. hx is pushed to ±0.2
    // so the arrow points to a side, and L is computed to match.
    if (dot <= 0.1f && std::fabs(hx) < 0.2f) {
        hx = hx < 0.0f ? -0.2f : 0.2f;
        L = std::sqrt(vy * vy + 0.04f);
    } else {
        L = std::sqrt(hx * hx + vy * vy);
    }
    // dy negates vy because screen y grows downward. The 0.0001 keeps a zero L from dividing by
    // zero.
    const float dx = hx / (L + 0.0001f), dy = -vy / (L + 0.0001f);
    // k scales the direction out to the nearer border of the inset. For dx 1, dy 0 on a 1600x900
    // screen with u 1, k = 800 - 70 = 730.
    const float k = std::min((s.cx - 70.0f * u) / std::max(std::fabs(dx), 0.0001f),
                             (s.cy - 90.0f * u) / std::max(std::fabs(dy), 0.0001f));
    place.at = Vector2{s.cx + dx * k, s.cy + dy * k};
    place.onScreen = false;
    place.dir = Vector2{dx, dy};
    return place;
}

void drawPadMarker(const HudScreen& s, Font ui, const Camera3D& camera, Vector3 pad, float distance) {
    const float u = s.u;
    // p pulses between 0 and 1 at 5 rad/s, about 0.8 times a second, so the half-height h swings
    // between 11u and 13u.
    const float p = std::sin(5.0f * s.now) * 0.5f + 0.5f;
    // The marker aims 1.6 units above the pad's position.
    const PadMarkerPlace place = padMarkerPlace(s, camera, Vector3{pad.x, pad.y + 1.6f, pad.z});
    const Vector2 M = place.at;
    const float h = (2.0f * p + 11.0f) * u, w = 0.8f * h, g = 2.5f * u;
    auto diamond = [](Vector2 top, Vector2 left, Vector2 bottom, Vector2 right, Color c) {
        DrawTriangle(top, left, right, c);     // upper half
        DrawTriangle(left, bottom, right, c);  // lower half
    };
    // The dark diamond is g larger on every side, with brass on top.
    diamond(Vector2{M.x, M.y - h - g}, Vector2{M.x - w - g, M.y}, Vector2{M.x, M.y + h + g}, Vector2{M.x + w + g, M.y},
            alphaByte(kInk, 204));
    diamond(Vector2{M.x, M.y - h}, Vector2{M.x - w, M.y}, Vector2{M.x, M.y + h}, Vector2{M.x + w, M.y}, kBrass);
    if (!place.onScreen) {
        const Vector2 d = place.dir;
        // The arrow's tip is 2h out from the centre along dir, and its base is 1.2h out and 1.2h
        // wide.
        const Vector2 tip{M.x + 2.0f * h * d.x, M.y + 2.0f * h * d.y};
        const Vector2 B{M.x + 1.2f * h * d.x, M.y + 1.2f * h * d.y};
        const Vector2 side{0.6f * h * d.y, -0.6f * h * d.x};
        bothWays(tip, Vector2{B.x + side.x, B.y + side.y}, Vector2{B.x - side.x, B.y - side.y}, kBrass);
    }
    char text[16];
    // Distance is truncated to whole units, with an m suffix.
    std::snprintf(text, sizeof text, "%dm", (int)distance);
    inkText(ui, text, M.x, M.y + h + 4.0f * u, 15.0f * u, kBone, 1);
}

}  // namespace game
