// Outlines: a ring shader over the mask the game drew of the other players and the pad guns.
#include "gfx/render/outline.h"

#include <algorithm>
#include <cmath>

#include "gfx/render/screen_pass.h"
#include "rlgl.h"

namespace gfx {

namespace {

// Every sample is taken before the one discard at the end, and the choice between the lines is
// made by arithmetic: some drivers compile branches round texture samples wrongly, and
// derivatives (implicit texture LOD) are undefined after a discard.
const char* kRingFS = R"(#version 330
in vec2 fragTexCoord;
out vec4 finalColor;
uniform sampler2D texture0;
uniform vec2 texel;
uniform float width;
uniform float gap;
uniform vec4 color;

vec4 ring(vec2 uv, float r, float spin, out float gun) {
    vec3 sum = vec3(0.0);
    float ps = 0.0;
    float cov = 0.0;
    gun = 0.0;
    for (int i = 0; i < 16; ++i) {
        float a = float(i) * 0.392699 + spin;
        vec4 s = texture(texture0, uv + vec2(cos(a), sin(a)) * r * texel);
        float p = s.a * (1.0 - s.g);
        sum += s.rgb * p;
        ps += p;
        cov = max(cov, p);
        gun = max(gun, s.a * s.g);
    }
    return vec4(sum / max(ps, 0.0001), cov);
}

void main() {
    vec2 uv = fragTexCoord;
    float own = texture(texture0, uv).a;
    float g1, g2, ga, gb, gc;
    float edge = ring(uv, gap, 0.0, g1).a;
    ring(uv, gap * 0.5, 0.2, g2);
    float gun = max(g1, g2);
    vec4 a = ring(uv, gap + width / 3.0, 0.13, ga);
    vec4 b = ring(uv, gap + width * 2.0 / 3.0, 0.26, gb);
    vec4 c = ring(uv, gap + width, 0.39, gc);
    float f = (a.r * a.a + b.r * b.a + c.r * c.a) / max(a.a + b.a + c.a, 0.0001);
    float kb = b.a * clamp(3.0 * f - 1.0, 0.0, 1.0);
    float kc = c.a * clamp(3.0 * f - 2.0, 0.0, 1.0) * 0.45;
    float cover = max(a.a, max(kb, kc));
    vec4 o = vec4(color.rgb, cover);
    o = mix(o, vec4(1.0, 1.0, 1.0, 0.95), step(0.5, gun));
    o = mix(o, vec4(0.05, 0.04, 0.06, 0.9), step(0.5, edge));
    if (own > 0.5 || o.a < 0.01) discard;
    finalColor = o;
}
)";

}  // namespace

Color Outline::scale(float distance) {
    float f = std::clamp(10.0f / std::max(distance, 0.1f), 1.0f / 3.0f, 1.0f);
    return Color{(unsigned char)(int)(f * 255.0f + 0.5f), 0, 0, 255};
}

void Outline::init() {
    shader = LoadShaderFromMemory(nullptr, kRingFS);
    locTexel = GetShaderLocation(shader, "texel");
    locWidth = GetShaderLocation(shader, "width");
    locGap = GetShaderLocation(shader, "gap");
    locColor = GetShaderLocation(shader, "color");
}

void Outline::begin() {
    int w = GetRenderWidth(), h = GetRenderHeight();
    if (mask.id == 0 || w != maskWidth || h != maskHeight) {
        if (mask.id) UnloadRenderTexture(mask);
        mask = LoadRenderTexture(w, h);
        SetTextureFilter(mask.texture, TEXTURE_FILTER_POINT);
        SetTextureWrap(mask.texture, TEXTURE_WRAP_CLAMP);
        maskWidth = w;
        maskHeight = h;
    }
    BeginTextureMode(mask);
    ClearBackground(Color{0, 0, 0, 0});
}

void Outline::end() { EndTextureMode(); }

void Outline::apply() {
    if (!enabled || mask.id == 0) return;
    float texel[2] = {1.0f / (float)maskWidth, 1.0f / (float)maskHeight};
    float band = bandPixels(maskHeight);
    float line = gapPixels(maskHeight);
    float col[4] = {color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, 1.0f};
    SetShaderValue(shader, locTexel, texel, SHADER_UNIFORM_VEC2);
    SetShaderValue(shader, locWidth, &band, SHADER_UNIFORM_FLOAT);
    SetShaderValue(shader, locGap, &line, SHADER_UNIFORM_FLOAT);
    SetShaderValue(shader, locColor, col, SHADER_UNIFORM_VEC4);
    BeginShaderMode(shader);
    screen::drawOverScreen(mask, maskWidth, maskHeight);
    EndShaderMode();
}

void Outline::shutdown() {
    if (mask.id) UnloadRenderTexture(mask);
    mask = RenderTexture2D{};
    maskWidth = maskHeight = 0;
    if (shader.id) UnloadShader(shader);
    shader = Shader{};
}

}  // namespace gfx
