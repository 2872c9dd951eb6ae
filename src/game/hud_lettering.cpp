// The HUD's lettering and shapes (see hud_lettering.h).
#include "game/hud_lettering.h"

#include <algorithm>
#include <cmath>

namespace game {
namespace {

// Draws the HUD's text and shapes directly with raylib's 2D calls, keeping no state between calls.
// Outlined text comes from ring, which stamps the same string at evenly spaced offsets in an
// outline colour before the real text goes on top. Seven-segment numerals come from eachStroke,
// which lays out segment and slash strokes. segText walks those strokes four times, once per
// layer, so each narrower layer covers the wider one before it. Widths are measured with the same
// spacing used to draw, so the alignment matches what appears on screen.
constexpr float kPi = 3.14159265358979323846f;

float clamp01(float f) { return std::clamp(f, 0.0f, 1.0f); }

void textAt(Font font, const char* text, float x, float y, float size, float spacing, Color color) {
    DrawTextEx(font, text, Vector2{x, y}, size, spacing, color);
}

// Copies of the text around (x, y) at `count` even angles starting along +x, turning toward +y.
void ring(Font font, const char* text, float x, float y, float size, float spacing, float radius, int count,
          Color color) {
    // With count 0 nothing is drawn. With 12, the copies sit every 30 degrees, the first at (x +
    // radius, y).
    for (int k = 0; k < count; k++) {
        float a = 2.0f * kPi * (float)k / (float)count;
        textAt(font, text, x + std::cos(a) * radius, y + std::sin(a) * radius, size, spacing, color);
    }
}

// The seven-segment geometry of one string, visited stroke by stroke.
struct SegStroke {
    // End points before segText's italic skew is applied.
    Vector2 from, to;
    bool slash;  // a '/' stroke
    bool lit;    // digit segments: lit or a ghost
};

template <class Visit>
void eachStroke(const char* text, float x, float y, float s, Visit visit) {
    // t is the stroke thickness, h is half of it so strokes stay inside the glyph box, and c is
    // trimmed from each segment end so neighbouring segments don't touch at corners. For s 100: t
    // 13, h 6.5, c 7.15.
    const float t = 0.13f * s, h = t / 2.0f, c = 0.55f * t;
    float px = x;
    for (const char* p = text; *p; ++p) {
        // Rows of the top, middle and bottom segments. y is the top of the box and s is its
        // height.
        const float yt = y + h, ym = y + 0.5f * s, yb = y + s - h;
        if (*p == '/') {
            // A slash rises from bottom-left to top-right across 0.28 s and advances 0.56 s, the
            // same advance segWidth counts for '/'.
            visit(SegStroke{Vector2{px, yb}, Vector2{px + 0.28f * s, yt}, true, true});
            px += 0.56f * s;
            continue;
        }
        // Any other character draws nothing but still advances 0.68 s, as segWidth counts it.
        if (*p >= '0' && *p <= '9') {
            const float xl = px + h, xr = px + 0.52f * s - h;
            // Segment k's two ends, in the bit order the header gives for seg::kDigit.
            const Vector2 ends[7][2] = {
                {{xl + c, yt}, {xr - c, yt}}, {{xr, yt + c}, {xr, ym - c}}, {{xr, ym + c}, {xr, yb - c}},
                {{xl + c, yb}, {xr - c, yb}}, {{xl, ym + c}, {xl, yb - c}}, {{xl, yt + c}, {xl, ym - c}},
                {{xl + c, ym}, {xr - c, ym}},
            };
            const unsigned char bits = seg::kDigit[*p - '0'];
            // All seven segments are visited for every digit, unlit ones with lit false, so
            // segText can draw them as ghosts.
            for (int k = 0; k < 7; k++) visit(SegStroke{ends[k][0], ends[k][1], false, ((bits >> k) & 1) != 0});
        }
        // A digit box is 0.52 s wide, so this advance leaves a 0.16 s gap after it.
        px += 0.68f * s;
    }
}

}  // namespace

// Radii at or below 0.1, and NaN (which fails the comparison), get the minimum of 8.
int capSegments(float radius) {
    // Chords at most a tenth of a pixel inside the circle: as round as the library's 36 at these
    // sizes, with a fraction of the triangles (the numerals' caps are most of the HUD's).
    if (!(radius > 0.1f)) return 8;
    // half is the half-angle of a chord whose sagitta is 0.1 px, from r(1 - cos half) = 0.1. For r
    // 10: acos(0.99) ≈ 0.1415.
    const float half = std::acos(std::max(1.0f - 0.1f / radius, -1.0f));
    // A full circle needs pi / half chords, so r 10 gives ceil(22.2) = 23. The 1e-3 floor bounds
    // the division.
    return std::clamp((int)std::ceil(kPi / std::max(half, 1e-3f)), 8, 36);
}

// Truncates, so 0.999 gives 254 and only 1.0 gives 255.
unsigned char alphaOf(float fraction) { return (unsigned char)(int)(clamp01(fraction) * 255.0f); }

Color withAlpha(Color c, float fraction) { return Color{c.r, c.g, c.b, alphaOf(fraction)}; }

// Alpha 200 with f 0.5 gives 100.
Color scaleAlpha(Color c, float f) { return Color{c.r, c.g, c.b, (unsigned char)(int)((float)c.a * clamp01(f))}; }

float textWidth(Font font, const char* text, float size, float spacing) { return MeasureTextEx(font, text, size, spacing).x; }

void rimLabel(Font font, const char* text, float x, float y, float size, Color color, int align) {
    const float spacing = 0.22f * size;
    if (align == 2) x -= textWidth(font, text, size, spacing);
    // r1 is the light rim's offset and r1 + r2 the dark outline's, each at least 1 px. For size 20
    // they are 2 and 3.6.
    const float r1 = std::max(0.1f * size, 1.0f), r2 = std::max(0.08f * size, 1.0f);
    // The dark ring goes down first and the light ring over it, so the light shows as a band
    // between the letters and the dark edge. Both take the caller's alpha.
    ring(font, text, x, y, size, spacing, r1 + r2, 12, alphaByte(kOutlineDark, color.a));
    ring(font, text, x, y, size, spacing, r1, 12, alphaByte(kRimLight, color.a));
    textAt(font, text, x, y, size, spacing, color);
}

void inkText(Font font, const char* text, float x, float y, float size, Color color, int align) {
    const float spacing = 0.04f * size;
    const float w = textWidth(font, text, size, spacing);
    // x moves by half or all of the measured width before any copy is drawn, so outline, shadow
    // and text share one origin.
    if (align == 1) x -= w / 2.0f;
    if (align == 2) x -= w;
    const float r = std::max(0.055f * size, 1.0f);
    // The outline takes 85% of the caller's alpha, so alpha 255 gives (int)216.75 = 216.
    const Color ink = withAlpha(kInk, (float)color.a / 255.0f * 0.85f);
    ring(font, text, x, y, size, spacing, r, 8, ink);
    // A shadow copy offset down-right by (0.6 r, 1.6 r), beneath the real text.
    textAt(font, text, x + 0.6f * r, y + 1.6f * r, size, spacing, ink);
    textAt(font, text, x, y, size, spacing, color);
}

void plainText(Font font, const char* text, float x, float y, float size, Color color, int align, bool ink) {
    if (ink) {
        inkText(font, text, x, y, size, color, align);
        return;
    }
    // Same spacing and alignment as inkText, so toggling ink keeps the text in place.
    const float spacing = 0.04f * size;
    const float w = textWidth(font, text, size, spacing);
    if (align == 1) x -= w / 2.0f;
    if (align == 2) x -= w;
    textAt(font, text, x, y, size, spacing, color);
}

void plate(Rectangle r, float thick, Color fill, Color line, float alpha) {
    // Both colours' own alphas scale by the same fraction, so the card and its outline fade
    // together.
    const float a = clamp01(alpha);
    DrawRectangleRec(r, scaleAlpha(fill, a));
    DrawRectangleLinesEx(r, std::max(thick, 1.0f), scaleAlpha(line, a));
}

float keycapWidth(Font font, const char* label, float h) {
    // The label is drawn at 0.55 h with 0.3 h padding on each side, and the cap is never narrower
    // than it is tall. For h 40 and a label 10 wide: max(34, 40) = 40.
    const float f = 0.55f * h;
    return std::max(0.6f * h + textWidth(font, label, f, 0.04f * f), h);
}

float keycap(Font font, const char* label, float x, float y, float h, float thick) {
    const float f = 0.55f * h, spacing = 0.04f * f;
    const float lw = textWidth(font, label, f, spacing);
    // Uses keycapWidth, so callers laying out keys get exactly the width drawn here.
    const float w = keycapWidth(font, label, h);
    // The shadow is offset 2 thick down-right at alpha 153 and drawn first, so the face covers
    // most of it.
    DrawRectangleRec(Rectangle{x + 2.0f * thick, y + 2.0f * thick, w, h}, alphaByte(kInk, 153));
    DrawRectangleRec(Rectangle{x, y, w, h}, kBone);
    DrawRectangleLinesEx(Rectangle{x, y, w, h}, std::max(thick, 1.0f), kInk);
    // The label is centred horizontally, with its top 0.2 h below the cap's top.
    textAt(font, label, x + (w - lw) / 2.0f, y + 0.2f * h, f, spacing, kInk);
    return w;
}

void slantedBox(float x, float y, float w, float h, float slant, Color color) {
    // Both triangles share the tl-br diagonal, so together they cover the parallelogram exactly.
    const Vector2 tl{x + slant, y}, bl{x, y + h}, br{x + w, y + h}, tr{x + w + slant, y};
    DrawTriangle(tl, bl, br, color);
    DrawTriangle(tl, br, tr, color);
}

void slabCut(float x, float y, float w, float h, float slant, float rim, float ink, Color color) {
    if (w <= 0.0f) return;
    // g is the outline's total reach outside the box: ink plus rim.
    const float g = ink + rim;
    // Layers go largest first (outline, rim, fill), all with the same slant so the edges stay
    // parallel. An outer layer is skipped when a negative rim or ink would leave it no width.
    if (2.0f * g + w > 0.0f) slantedBox(x - g, y - g, w + 2.0f * g, h + 2.0f * g, slant, kOutlineDark);
    if (2.0f * rim + w > 0.0f) slantedBox(x - rim, y - rim, w + 2.0f * rim, h + 2.0f * rim, slant, kRimLight);
    slantedBox(x, y, w, h, slant, color);
}

float segWidth(const char* text, float size) {
    float sum = 0.0f;
    for (const char* p = text; *p; ++p) sum += *p == '/' ? 0.56f * size : 0.68f * size;
    // Drops the gap after the last glyph. For "12" at s 10: 6.8 + 6.8 - 1.6 = 12.
    return sum - 0.16f * size;
}

void segText(Texture glow, const char* text, float x, float y, float size, Color color, int align, float glowAmount,
             float thick) {
    // Null or empty text draws nothing, glow included.
    if (!text || !*text) return;
    const float s = size;
    const float W = segWidth(text, s);
    if (align == 2) x -= W;
    const float t = 0.13f * s;
    // E scales the ghost, outline and rim as well, so the whole numeral fades with the caller's
    // alpha.
    const float E = (float)color.a / 255.0f;
    const float rim = std::max(1.5f * thick, 1.0f);
    // rim and ink are widths per side. For thick 2, rim is 3 and the outline reaches 2 + 3 = 5 px
    // beyond each stroke.
    const float ink = std::max(thick, 1.0f) + rim;
    // Shifts x right by 0.14 times the height above the box's bottom: nothing at y + s, 0.14 s at
    // y. For s 100, a point at y moves 14 px.
    auto skew = [&](Vector2 p) { return Vector2{p.x + 0.14f * (s - (p.y - y)), p.y}; };
    auto stroke = [&](Vector2 p, Vector2 q, float v, Color c) {
        const Vector2 a = skew(p), b = skew(q);
        DrawLineEx(a, b, v, c);
        // Caps get fewer triangles when strokes are thin.
        const int n = capSegments(v / 2.0f);
        DrawCircleSector(a, v / 2.0f, 0.0f, 360.0f, n, c);
        DrawCircleSector(b, v / 2.0f, 0.0f, 360.0f, n, c);
    };

    // The glow needs a positive amount and a texture id other than 0. It is stretched over 1.9 W
    // by 1.7 s, centred on the text box.
    if (glowAmount > 0.0f && glow.id != 0) {
        // For alpha 255 and glowAmount 0.5, the tint alpha is 127.
        const Color tint{color.r, color.g, color.b, (unsigned char)(int)(clamp01(glowAmount * E) * (float)color.a)};
        DrawTexturePro(glow, Rectangle{0.0f, 0.0f, (float)glow.width, (float)glow.height},
                       Rectangle{x - 0.45f * W, y - 0.35f * s, 1.9f * W, 1.7f * s}, Vector2{0.0f, 0.0f}, 0.0f, tint);
    }
    const Color ghost = withAlpha(kInk, 0.28f * E);
    // Ghosts first, so lit segments drawn afterwards cover them where they overlap.
    eachStroke(text, x, y, s, [&](const SegStroke& k) {
        if (!k.slash && !k.lit) stroke(k.from, k.to, t, ghost);
    });
    const Color dark = withAlpha(kOutlineDark, E);
    const Color light = withAlpha(kRimLight, E);
    eachStroke(text, x, y, s, [&](const SegStroke& k) {
        // Slashes take 0.8 of a segment's width in every lit pass.
        if (k.lit) stroke(k.from, k.to, (2.0f * ink + t) * (k.slash ? 0.8f : 1.0f), dark);
    });
    eachStroke(text, x, y, s, [&](const SegStroke& k) {
        if (k.lit) stroke(k.from, k.to, (2.0f * rim + t) * (k.slash ? 0.8f : 1.0f), light);
    });
    const Color slashFill{color.r, color.g, color.b, (unsigned char)(int)(clamp01(E) * (float)color.a)};
    eachStroke(text, x, y, s, [&](const SegStroke& k) {
        if (k.lit) stroke(k.from, k.to, k.slash ? 0.8f * t : t, k.slash ? slashFill : color);
    });
}

}  // namespace game
