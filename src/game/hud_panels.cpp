// The health and ammunition panels and the HUD state that moves them (see hud_panels.h).
#include "game/hud_panels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/hud_lettering.h"
#include "gfx/guns/gun_anchors.h"
#include "gfx/render/colors.h"
#include "gfx/render/spring.h"
#include "raymath.h"
#include "rlgl.h"
#include "sim/player.h"
#include "sim/weapons.h"

namespace game {
namespace {

// A part of a cell from x0 to x1, slanted like the cell.
void cellPart(float x0, float x1, float top, float h, float slant, Color color) {
    slantedBox(x0, top, x1 - x0, h, slant, color);
}

// Thin wrappers over the rlgl matrix stack. Every push in the two panels is matched by a pop on
// each path, including the early return in ammoPanel for gun 0.
void push() { rlPushMatrix(); }
void pop() { rlPopMatrix(); }

// Turns the drawing about the point (px, py) on the z = 0 plane: yaw about Y, then pitch about X.
// The point itself stays put, so a card swings around its outer bottom corner.
void tilt(float px, float py, float yawDegrees, float pitchDegrees) {
    rlTranslatef(px, py, 0.0f);
    rlRotatef(yawDegrees, 0.0f, 1.0f, 0.0f);
    rlRotatef(pitchDegrees, 1.0f, 0.0f, 0.0f);
    rlTranslatef(-px, -py, 0.0f);
}

// Two layers under one tilt about the left corner (m, Y). The card moves with 0.55 of the sway.
// The numerals move with the full sway plus a shake, 24 u toward the camera, so they drift against
// the card.
void healthPanel(const HudScreen& s, const PanelInput& in, float Y, float N, float pulse) {
    const float u = s.u, m = s.m, sx = in.sway.x, sy = in.sway.y;
    const int hp = in.health;
    push();
    // The base turn is -18 degrees yaw and -7 pitch; sway adds 0.12 degree yaw per unit of sx / u,
    // e.g. sx = 10 u adds 1.2 degrees.
    tilt(m, Y, 0.12f * sx / u - 18.0f, 0.14f * sy / u - 7.0f);
    push();
    rlTranslatef(0.55f * sx, 0.55f * sy, 0.0f);
    const Color faint = scaleAlpha(in.accent, 0.45f);
    DrawRectangleGradientH((int)m, (int)(Y + 5.0f * u), (int)(190.0f * u), (int)std::max(1.5f * u, 1.0f), faint,
                           alphaByte(in.accent, 0));
    DrawRectangleRec(Rectangle{m, Y + u, 1.5f * u, 5.5f * u}, faint);
    const float rim = std::max(1.3f * u, 1.0f), ink = std::max(u, 1.0f);
    // Ten cells and nine 3 u gaps fill 160 u: 10 w + 27 u = 160 u, so w = 13.3 u.
    const float w = (160.0f * u - 27.0f * u) / 10.0f, top = Y - 6.0f * u, h = 6.0f * u, slant = 3.0f * u;
    const Color fill = hp <= 25 ? gfx::mix(kBlood, kBone, 0.3f * pulse) : in.accent;
    for (int i = 0; i < 10; i++) {
        const float x = m + (float)i * (w + 3.0f * u);
        // The filled share of cell i. With hp 47, cells 0 to 3 give 1, cell 4 gives (47 - 40) / 10
        // = 0.7, and later cells give 0.
        const float f = std::clamp((float)(hp - 10 * i) / 10.0f, 0.0f, 1.0f);
        // The share the lagging healthShown still covers, clamped only from above. A negative t
        // skips the cell, and the blood part from f to t shows health just lost.
        const float t = std::min((in.healthShown - 10.0f * (float)i) / 10.0f, 1.0f);
        slabCut(x, top, w, h, slant, rim, ink, alphaByte(kInk, 153));
        if (t >= 0.0f && t > f) cellPart(x + f * w, x + t * w, top, h, slant, alphaByte(kBlood, 229));
        if (f > 0.0f) cellPart(x, x + f * w, top, h, slant, fill);
    }
    rimLabel(in.mono, "HEALTH", m + 2.0f * u, Y - 24.0f * u, 10.0f * u, in.accent, 0);
    pop();
    // The shake grows with the square of the flash: 7 u at flash 1, 1.75 u at 0.5. Its two unequal
    // frequencies make x and y jitter apart.
    const float e = in.healthFlash * in.healthFlash * 7.0f * u;
    push();
    // Negative z is toward the camera in drawPanels' view, so the numerals stand in front of the
    // card and look slightly larger.
    rlTranslatef(sx + std::sin(91.0f * s.now) * e, sy + std::cos(77.0f * s.now) * e, -24.0f * u);
    const Color number = hp <= 25 ? gfx::mix(kBlood, kBone, 0.4f * pulse) : gfx::mix(in.accent, kBlood, in.healthFlash);
    char text[16];
    std::snprintf(text, sizeof text, "%d", hp);
    segText(in.glow, text, m + 2.0f * u, Y - 30.0f * u - N, N, number, 0, 0.3f + 0.2f * in.healthFlash, u);
    pop();
    pop();
}

void ammoPanel(const HudScreen& s, const PanelInput& in, float Y, float N) {
    const float u = s.u, R = s.sw - s.m, sx = in.sway.x, sy = in.sway.y;
    push();
    tilt(R, Y, 0.12f * sx / u + 18.0f, 0.14f * sy / u - 7.0f);
    push();
    rlTranslatef(0.55f * sx, 0.55f * sy, 0.0f);
    const Color faint = scaleAlpha(in.accent, 0.45f);
    DrawRectangleGradientH((int)(R - 190.0f * u), (int)(Y + 5.0f * u), (int)(190.0f * u), (int)std::max(1.5f * u, 1.0f),
                           alphaByte(in.accent, 0), faint);
    DrawRectangleRec(Rectangle{R - 1.5f * u, Y + u, 1.5f * u, 5.5f * u}, faint);

    // Without a gun, the inner layer is popped after the hint. The warning is drawn in its own
    // layer, and the outer tilt is popped before returning.
    if (in.gun == 0) {
        rimLabel(in.mono, "PICK ONE UP FROM A PAD", R, Y - 12.0f * u, 10.0f * u, scaleAlpha(in.accent, 0.85f), 2);
        pop();
        const float q = std::sin(5.0f * s.now) * 0.5f + 0.5f;
        push();
        rlTranslatef(sx, sy, -24.0f * u);
        const Color c = gfx::mix(kBlood, kBone, 0.25f * q);
        const float size = 26.0f * u, spacing = 0.02f * size;
        const float x = R - textWidth(in.mono, "NO WEAPON", size, spacing), y = Y - 48.0f * u;
        const float r1 = std::max(1.6f * u, 1.0f), r2 = std::max(1.1f * u, 1.0f);
        // Outline: 16 copies of the text at 22.5 degree steps, dark at radius r1 + r2 then light
        // at r1, under the fill. Both follow the fill's pulsing alpha.
        const Color dark = withAlpha(kOutlineDark, (float)c.a / 255.0f), light = withAlpha(kRimLight, (float)c.a / 255.0f);
        for (int pass = 0; pass < 2; pass++) {
            const float radius = pass == 0 ? r1 + r2 : r1;
            for (int k = 0; k < 16; k++) {
                const float a = (float)k * 22.5f * DEG2RAD;
                DrawTextEx(in.mono, "NO WEAPON", Vector2{x + std::cos(a) * radius, y + std::sin(a) * radius}, size, spacing,
                           pass == 0 ? dark : light);
            }
        }
        DrawTextEx(in.mono, "NO WEAPON", Vector2{x, y}, size, spacing, c);
        pop();
        pop();
        return;
    }

    const sim::WeaponSpec& gunRow = sim::weaponSpec(in.gun);
    // Keeps n at least 1, so L / n below always has a divisor.
    const int n = std::max((int)gunRow.magazine, 1);
    const int a = in.ammoShown;
    const bool reloading = in.reloadLeft != 0;
    // 14 u per round, at most 160 u. A 6-round magazine gives L = 84 u and P = 14 u. A 30-round
    // one gives 160 u, P = 5.33 u and slabs 0.62 P = 3.3 u wide.
    const float L = std::min(14.0f * u * (float)n, 160.0f * u);
    const float P = L / (float)n;
    const float w = n > 12 ? 0.62f * P : 0.72f * P;
    const float X0 = R - L;
    const float rim = std::max(1.3f * u, 1.0f), ink = std::max(u, 1.0f);
    // Accent while more than a third of the magazine is left or a reload runs, brass otherwise.
    // With n = 30 and a = 10, 30 > 30 fails, so brass.
    const Color full = 3 * a > n || reloading ? in.accent : kBrass;
    for (int i = 0; i < n; i++) {
        // Each slab sits at the right of its pitch, so the last one ends at R.
        const float x = X0 + (float)i * P + (P - w);
        if (i < std::min(a, n)) {
            slabCut(x, Y - 9.0f * u, w, 9.0f * u, 3.0f * u, rim, ink, full);
            continue;
        }
        slabCut(x, Y - 9.0f * u, w, 9.0f * u, 3.0f * u, rim, ink, alphaByte(kInk, 153));
        // The slab just emptied (index a) rises up to 7 u and fades as ammoFlash decays.
        if (i == a && in.ammoFlash > 0.0f && !reloading && w > 0.0f)
            slantedBox(x, Y - 9.0f * u - (1.0f - in.ammoFlash) * 7.0f * u, w, 9.0f * u, 3.0f * u, withAlpha(WHITE, in.ammoFlash));
    }
    if (reloading) {
        rimLabel(in.mono, "RELOADING", R, Y - 24.0f * u, 10.0f * u, alphaByte(kBrass, 242), 2);
        const float T = (float)reloadLength(in.gun, in.ammo);
        // reloadLength returns at least 1, so the bar's share 1 - reloadLeft / T is always
        // defined.
        DrawRectangleRec(Rectangle{X0, Y + 2.0f * u, (1.0f - (float)in.reloadLeft / T) * L, 2.0f * u}, kBrass);
    } else if (in.ammo == 0) {
        rimLabel(in.mono, "RELOAD", R, Y - 24.0f * u, 10.0f * u, kBone, 2);
        const float W = textWidth(in.mono, "RELOAD", 10.0f * u, 2.2f * u);
        keycap(in.mono, "R", R - W - 26.0f * u, Y - 28.0f * u, 17.0f * u, u);
    } else {
        rimLabel(in.mono, gfx::gunName(in.gun), R, Y - 24.0f * u, 10.0f * u, in.accent, 2);
    }
    pop();

    push();
    rlTranslatef(sx, sy - 6.0f * u * in.ammoFlash, -24.0f * u);
    char mag[16], count[16];
    std::snprintf(mag, sizeof mag, "/%d", n);
    std::snprintf(count, sizeof count, "%d", a);
    const float s2 = 0.42f * N;
    segText(in.glow, mag, R, Y - 30.0f * u - s2, s2, gfx::mix(in.accent, WHITE, 0.3f), 2, 0.0f, u);
    // The count is right-aligned 6 u to the left of the "/n" text, whose width is measured at its
    // own smaller size.
    const float W2 = segWidth(mag, s2);
    // The count swells by up to 14 % on a flash, while the layer lifts by up to 6 u.
    const float s1 = N * (1.0f + 0.14f * in.ammoFlash);
    const Color countColour = a == 0 && !reloading ? kBlood : full;
    segText(in.glow, count, R - W2 - 6.0f * u, Y - 30.0f * u - s1, s1, countColour, 2, 0.3f, u);
    pop();
    pop();
}

}  // namespace

void updateHudState(HudState& st, const HudStateInput& in, const HudScreen& s) {
    const float dt = s.dt, u = s.u;
    const Vector3 f = Vector3Normalize(in.forward);
    // The horizontal right vector of the view; vs is the sideways speed along it. rl is near zero
    // when looking straight up or down, and then vs is 0.
    const Vector3 r{-f.z, 0.0f, f.x};
    const float rl = std::sqrt(r.x * r.x + r.z * r.z);
    const float vs = rl > 0.001f ? (in.vel.x * r.x + in.vel.z * r.z) / rl : 0.0f;
    // Must be read before lastVel is overwritten, because landing compares this frame's vertical
    // speed with the last.
    const float prevVy = st.lastVel.y;
    st.lastVel = in.vel;

    float bob = 0.0f;
    // Both bits are masked, and only "on ground and not sliding" bobs.
    if ((in.flags & (sim::PlayerFlag::OnGround | sim::PlayerFlag::Sliding)) == sim::PlayerFlag::OnGround) {
        const float hs = std::sqrt(in.vel.x * in.vel.x + in.vel.z * in.vel.z);
        // Phase speed follows horizontal speed capped at 14; amplitude is hs / 10 up to 1.3, e.g.
        // hs = 8 gives 0.8.
        st.bobPhase += std::min(hs, 14.0f) * 1.15f * dt;
        bob = std::min(hs / 10.0f, 1.3f);
    }
    float tx = 0.0f, ty = 0.0f;
    if (!in.dead) {
        // Turns this frame's look delta into a rate per second; dt is floored at 1 ms against a
        // zero step.
        const float k = 1.0f / std::max(dt, 0.001f);
        tx = -in.lookDelta.x * k * 9.0f * u - 2.2f * u * vs + 7.0f * u * bob * std::sin(st.bobPhase);
        ty = -6.0f * u * bob * std::fabs(std::cos(st.bobPhase)) - in.lookDelta.y * k * 9.0f * u - 1.3f * u * in.vel.y;
        tx = std::clamp(tx, -56.0f * u, 56.0f * u);
        ty = std::clamp(ty, -40.0f * u, 40.0f * u);
        // A jump in vertical speed above 4, e.g. falling at -12 then stopping (12), kicks the
        // spring by up to 20 × 22 u.
        const float landing = in.vel.y - prevVy;
        if (landing > 4.0f) st.swayVel.y += std::min(landing, 20.0f) * 22.0f * u;
    }
    // While dead the targets stay 0, so the panels spring back to rest.
    gfx::stepSpring(st.sway.x, st.swayVel.x, tx, 140.0f, 13.0f, dt);
    gfx::stepSpring(st.sway.y, st.swayVel.y, ty, 140.0f, 13.0f, dt);

    const int hp = in.health;
    // The lagging health snaps to hp on the first frame, while dead, and on a heal.
    if (st.health < 0 || in.dead || hp > st.health) st.healthShown = (float)hp;
    // Damage holds the shown health at its old value for 0.45 s, then it drains at 90 per second.
    // From 100 to 60 it drains in about 0.44 s.
    if (hp < st.health) {
        st.healthShown = std::max((float)st.health, st.healthShown);
        st.healthFlash = 1.0f;
        st.healthHold = 0.45f;
    }
    st.healthHold -= dt;
    st.health = hp;
    if (st.healthHold <= 0.0f) st.healthShown = std::max(st.healthShown - 90.0f * dt, (float)hp);
    st.healthFlash = std::max(st.healthFlash - 2.5f * dt, 0.0f);

    const int a = in.ammoShown;
    // A weapon change never flashes; a count drop outside a reload does, and the flash fades in
    // 0.2 s.
    if (in.gun != st.weapon)
        st.weapon = in.gun;
    else if (!in.reloading && st.ammo > a)
        st.ammoFlash = 1.0f;
    st.ammo = a;
    st.ammoFlash = std::max(st.ammoFlash - 5.0f * dt, 0.0f);
}

int reloadLength(uint8_t gun, int ammo) {
    struct Saving {
        float k;
        int cap;
    };
    Saving saving{0.0f, 0};
    switch (gun) {
        case 1: saving = {0.06f, 5}; break;
        case 2: saving = {0.2f, 1}; break;
        case 3: saving = {0.09f, 4}; break;
        case 5: saving = {0.075f, 6}; break;
        case 6: saving = {0.16f, 1}; break;
        default: break;
    }
    const int Rg = sim::weaponSpec(gun).reloadTicks;
    if (saving.cap > 0 && ammo > 0) {
        // Each round left, up to the cap, saves k of the reload, rounded. With reloadTicks 100 and
        // 8 rounds on gun 1, 5 × 0.06 × 100 = 30, giving 70.
        const int T = Rg - (int)((float)std::min(ammo, saving.cap) * saving.k * (float)Rg + 0.5f);
        return std::max(T, 1);
    }
    return std::max(Rg, 1);
}

Color accentColor(int colourIndex) {
    const Vector3 hsv = ColorToHSV(gfx::playerColor(colourIndex));
    // Saturation ×1.2 capped at 1, value forced to 1.
    return ColorFromHSV(hsv.x, std::min(hsv.y * 1.2f, 1.0f), 1.0f);
}

void drawPanels(const HudScreen& s, const PanelInput& in) {
    // Y is the panels' baseline, m above the bottom; N is the numeral height, 31.68 u.
    const float Y = s.sh - s.m, N = 0.72f * 44.0f * s.u;
    const float pulse = in.health <= 25 ? std::sin(8.0f * s.now) * 0.5f + 0.5f : 0.0f;

    // Flushes the 2D draws made so far before the matrices change under them.
    rlDrawRenderBatchActive();
    rlMatrixMode(RL_PROJECTION);
    rlPushMatrix();
    rlLoadIdentity();
    // 0.46630767 is the tangent of the half field of view. At distance D the half-height is
    // exactly cy, so z = 0 maps one unit to one pixel; the -y up vector keeps y growing downward.
    const double D = s.cy / 0.46630767;
    const double nearPlane = 0.1 * D, farPlane = 10.0 * D;
    const double top = nearPlane * 0.46630767, right = top * s.sw / s.sh;
    rlFrustum(-right, right, -top, top, nearPlane, farPlane);
    rlMatrixMode(RL_MODELVIEW);
    rlLoadIdentity();
    const Matrix look = MatrixLookAt(Vector3{s.cx, s.cy, (float)-D}, Vector3{s.cx, s.cy, 0.0f}, Vector3{0.0f, -1.0f, 0.0f});
    rlMultMatrixf(MatrixToFloat(look));
    // Draw order decides overlap, and culling is off so turned cards still show.
    rlDisableDepthTest();
    rlDisableBackfaceCulling();

    healthPanel(s, in, Y, N, pulse);
    ammoPanel(s, in, Y, N);

    rlDrawRenderBatchActive();
    // EndMode3D pops the projection pushed above and resets the modelview, back to raylib's 2D
    // state.
    EndMode3D();
    rlEnableBackfaceCulling();
}

}  // namespace game
