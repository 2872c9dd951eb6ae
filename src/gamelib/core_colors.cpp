// Colour helpers (no GL): fades, packing, HSV.
#include "raylib.h"

#include <cmath>

namespace {

// Truncates rather than rounds, so 0.999 maps to 254. The negated test sends NaN, as well as
// values at or below zero, to 0.
unsigned char unitToByte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return (unsigned char)(v * 255.0f);
}

float clampUnit(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// One channel of the HSV->RGB mapping: n is 5 for red, 3 for green, 1 for blue.
unsigned char hsvChannel(float n, float hue, float saturation, float value) {
    // Worked example for red (n = 5) at hue 120: k = fmod(5 + 2, 6) = 1, then t = 3, so min(3, 1)
    // = 1, which stays 1 after both clamps. Red is then value * (1 - saturation) * 255, which is 0
    // at full saturation.
    float k = std::fmod(n + hue / 60.0f, 6.0f);
    float t = 4.0f - k;
    k = t < k ? t : k;
    k = k < 1.0f ? k : 1.0f;
    k = k > 0.0f ? k : 0.0f;
    return (unsigned char)((value - value * saturation * k) * 255.0f);
}

}  // namespace

Color Fade(Color color, float alpha) { return ColorAlpha(color, alpha); }

Color ColorAlpha(Color color, float alpha) {
    // clampUnit keeps alpha in 0..1 so the cast never wraps. The product is truncated, so alpha
    // 0.5 gives 127.
    color.a = (unsigned char)(255.0f * clampUnit(alpha));
    return color;
}

int ColorToInt(Color color) {
    // Red goes in the top byte and alpha in the lowest, so {255, 0, 0, 255} packs as 0xFF0000FF.
    // GetColor below unpacks this same layout.
    return (int)(((unsigned)color.r << 24) | ((unsigned)color.g << 16) | ((unsigned)color.b << 8) | (unsigned)color.a);
}

Color GetColor(unsigned int hexValue) {
    return Color{(unsigned char)(hexValue >> 24), (unsigned char)(hexValue >> 16), (unsigned char)(hexValue >> 8),
                 (unsigned char)hexValue};
}

Vector4 ColorNormalize(Color color) {
    return Vector4{color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f};
}

Color ColorFromNormalized(Vector4 normalized) {
    return Color{unitToByte(normalized.x), unitToByte(normalized.y), unitToByte(normalized.z), unitToByte(normalized.w)};
}

Vector3 ColorToHSV(Color color) {
    float r = color.r / 255.0f, g = color.g / 255.0f, b = color.b / 255.0f;
    float mn = r < g ? r : g;
    mn = mn < b ? mn : b;
    float mx = r > g ? r : g;
    mx = mx > b ? mx : b;
    float delta = mx - mn;
    Vector3 hsv{0.0f, 0.0f, mx};
    if (delta < 0.00001f) return hsv;  // grey: hue and saturation 0
    hsv.y = delta / mx;
    // The hue sector depends on which channel is the maximum, with red tested first. Pure magenta
    // (1, 0, 1) gives (0 - 1) / 1 = -1, which times 60 is -60 and is wrapped below to 300.
    if (r >= mx) hsv.x = (g - b) / delta;
    else if (g >= mx) hsv.x = 2.0f + (b - r) / delta;
    else hsv.x = 4.0f + (r - g) / delta;
    hsv.x *= 60.0f;
    if (hsv.x < 0.0f) hsv.x += 360.0f;
    return hsv;
}

Color ColorFromHSV(float hue, float saturation, float value) {
    return Color{hsvChannel(5.0f, hue, saturation, value), hsvChannel(3.0f, hue, saturation, value),
                 hsvChannel(1.0f, hue, saturation, value), 255};
}

// The integer products stay at or below 65025. A tint of 255 leaves a channel unchanged, and 200 *
// 128 / 255 gives 100.
Color ColorTint(Color color, Color tint) {
    return Color{(unsigned char)(color.r * tint.r / 255), (unsigned char)(color.g * tint.g / 255),
                 (unsigned char)(color.b * tint.b / 255), (unsigned char)(color.a * tint.a / 255)};
}

Color ColorBrightness(Color color, float factor) {
    factor = factor < -1.0f ? -1.0f : (factor > 1.0f ? 1.0f : factor);
    float c[3] = {(float)color.r, (float)color.g, (float)color.b};
    // A negative factor scales toward black and a positive one moves toward 255. With factor 0.5,
    // the value 100 becomes 155 * 0.5 + 100 = 177.5, which truncates to 177.
    for (float& v : c) v = factor < 0.0f ? v * (1.0f + factor) : (255.0f - v) * factor + v;
    return Color{(unsigned char)c[0], (unsigned char)c[1], (unsigned char)c[2], color.a};
}

Color ColorLerp(Color a, Color b, float t) {
    t = clampUnit(t);
    // Because t is clamped first, every mixed value lies between the two input bytes.
    auto mix = [t](unsigned char x, unsigned char y) { return (unsigned char)((1.0f - t) * x + t * y); };
    return Color{mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

bool ColorIsEqual(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
