// Post-processing: bloom over five levels, vignette, film grain, rush smear and jolt split.
#include "gfx/render/post.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "gfx/render/screen_pass.h"
#include "rlgl.h"

namespace gfx {

namespace {

const char* kThresholdFS = R"(#version 330
in vec2 fragTexCoord;
out vec4 finalColor;
uniform sampler2D texture0;
uniform vec2 texel;
uniform float threshold;
void main() {
    vec2 uv = fragTexCoord;
    vec2 o = texel * 0.5;
    vec3 c = (texture(texture0, uv + vec2(-o.x, -o.y)).rgb + texture(texture0, uv + vec2(o.x, -o.y)).rgb +
              texture(texture0, uv + vec2(-o.x, o.y)).rgb + texture(texture0, uv + vec2(o.x, o.y)).rgb) * 0.25;
    float br = max(c.r, max(c.g, c.b));
    const float knee = 0.12;
    float soft = clamp(br - threshold + knee, 0.0, 2.0 * knee);
    soft = soft * soft / (4.0 * knee + 0.0001);
    float k = max(soft, br - threshold) / max(br, 0.0001);
    finalColor = vec4(c * k, 1.0);
}
)";

const char* kDownFS = R"(#version 330
in vec2 fragTexCoord;
out vec4 finalColor;
uniform sampler2D texture0;
uniform vec2 texel;
void main() {
    vec2 uv = fragTexCoord;
    vec2 o = texel * 0.5;
    vec3 c = 4.0 * texture(texture0, uv).rgb;
    c += texture(texture0, uv + vec2(-o.x, -o.y)).rgb + texture(texture0, uv + vec2(o.x, -o.y)).rgb;
    c += texture(texture0, uv + vec2(-o.x, o.y)).rgb + texture(texture0, uv + vec2(o.x, o.y)).rgb;
    finalColor = vec4(c * 0.125, 1.0);
}
)";

const char* kUpFS = R"(#version 330
in vec2 fragTexCoord;
out vec4 finalColor;
uniform sampler2D texture0;
uniform vec2 texel;
void main() {
    vec2 uv = fragTexCoord;
    vec2 o = texel * 0.5;
    vec3 c = texture(texture0, uv + vec2(2.0 * o.x, 0.0)).rgb + texture(texture0, uv - vec2(2.0 * o.x, 0.0)).rgb;
    c += texture(texture0, uv + vec2(0.0, 2.0 * o.y)).rgb + texture(texture0, uv - vec2(0.0, 2.0 * o.y)).rgb;
    c += 2.0 * (texture(texture0, uv + vec2(-o.x, -o.y)).rgb + texture(texture0, uv + vec2(o.x, -o.y)).rgb);
    c += 2.0 * (texture(texture0, uv + vec2(-o.x, o.y)).rgb + texture(texture0, uv + vec2(o.x, o.y)).rgb);
    finalColor = vec4(c / 12.0, 1.0);
}
)";

// The composite, compiled twice: plain, and with EDGE_FILTER defined in front of it.
const char* kCompositeBody = R"(
in vec2 fragTexCoord;
out vec4 finalColor;
uniform sampler2D texture0;
uniform sampler2D bloomTex;
uniform float bloom;
uniform float time;
uniform float grain;
uniform float vignette;
uniform float grainPx;
uniform float aspect;
uniform float jolt;
uniform float rush;
uniform vec2 texel;

#ifdef EDGE_FILTER
// Anti-aliasing for a frame drawn without multisampling: where the luminance around a pixel
// changes sharply, blend along the edge (across the gradient's perpendicular) with up to 8 pixels'
// reach. Low-contrast detail and flat areas are left exactly as they are. The pixel and its four
// diagonal neighbours are read unfiltered (the composite covers the scene pixel for pixel).
float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
vec3 at(ivec2 p, ivec2 hi) { return texelFetch(texture0, clamp(p, ivec2(0), hi), 0).rgb; }
vec3 sceneAt(vec2 uv) {
    ivec2 hi = textureSize(texture0, 0) - 1;
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec3 m = at(p, hi);
    float lNW = luma(at(p + ivec2(-1, -1), hi));
    float lNE = luma(at(p + ivec2(1, -1), hi));
    float lSW = luma(at(p + ivec2(-1, 1), hi));
    float lSE = luma(at(p + ivec2(1, 1), hi));
    float lM = luma(m);
    float lMin = min(lM, min(min(lNW, lNE), min(lSW, lSE)));
    float lMax = max(lM, max(max(lNW, lNE), max(lSW, lSE)));
    vec2 dir = vec2(-((lNW + lNE) - (lSW + lSE)), (lNW + lSW) - (lNE + lSE));
    float reduce = max((lNW + lNE + lSW + lSE) * 0.03125, 0.0078125);
    float rcpMin = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
    dir = clamp(dir * rcpMin, vec2(-8.0), vec2(8.0)) * texel;
    vec3 a = 0.5 * (texture(texture0, uv - dir / 6.0).rgb + texture(texture0, uv + dir / 6.0).rgb);
    vec3 b = a * 0.5 + 0.25 * (texture(texture0, uv - dir * 0.5).rgb + texture(texture0, uv + dir * 0.5).rgb);
    float lB = luma(b);
    vec3 filtered = (lB < lMin || lB > lMax) ? a : b;
    return (lMax - lMin < max(0.0625, lMax * 0.166)) ? m : filtered;
}
#else
vec3 sceneAt(vec2 uv) { return texture(texture0, uv).rgb; }
#endif

uint pcg(uvec3 v) {
    v = v * 1664525u + 1013904223u;
    v.x += v.y * v.z; v.y += v.z * v.x; v.z += v.x * v.y;
    v ^= v >> 16u;
    v.x += v.y * v.z; v.y += v.z * v.x; v.z += v.x * v.y;
    return v.x ^ v.y ^ v.z;
}
float rnd(uvec3 v) { return float(pcg(v) & 0xFFFFFFu) / 16777216.0; }

void main() {
    vec2 uv = fragTexCoord;
    vec3 c = sceneAt(uv);
    if (rush > 0.001) {
        vec2 stepv = (uv - 0.5) * rush * 0.06 / 9.0;
        for (int i = 1; i <= 9; ++i) c += texture(texture0, uv - stepv * float(i)).rgb;
        c /= 10.0;
    }
    if (jolt > 0.001) {
        vec2 off = (uv - 0.5) * jolt * 0.012;
        c.r = texture(texture0, uv + off).r;
        c.b = texture(texture0, uv - off).b;
    }
    vec3 b = texture(bloomTex, uv).rgb * bloom;
    c = 1.0 - (1.0 - c) * (1.0 - b);
    vec2 d = (uv - 0.5) * vec2(aspect, 1.0);
    c *= 1.0 - (vignette + jolt * 0.22) * smoothstep(0.35 - jolt * 0.12, 1.05, length(d));
    uvec3 g = uvec3(uvec2(gl_FragCoord.xy / grainPx), uint(time * 24.0));
    float n = rnd(g) + rnd(g + uvec3(7919u, 104729u, 31u)) - 1.0;
    float lum = dot(c, vec3(0.299, 0.587, 0.114));
    float e = abs(2.0 * lum - 1.0);
    float w = 1.0 - e * e * 0.7;
    c += n * grain * w;
    finalColor = vec4(c, 1.0);
}
)";

void freeTarget(Post::Target& t) {
    if (t.fbo) rlUnloadFramebuffer(t.fbo);
    if (t.tex) rlUnloadTexture(t.tex);
    t = Post::Target{};
}

bool makeTarget(Post::Target& t, int w, int h, int format) {
    t.width = w;
    t.height = h;
    return screen::makeColorTarget(w, h, format, &t.fbo, &t.tex);
}

RenderTexture2D renderTexture(const Post::Target& t) {
    return screen::asRenderTexture(t.fbo, t.tex, t.width, t.height, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
}

void setVec2(Shader s, int loc, float x, float y) {
    float v[2] = {x, y};
    SetShaderValue(s, loc, v, SHADER_UNIFORM_VEC2);
}
void setFloat(Shader s, int loc, float x) { SetShaderValue(s, loc, &x, SHADER_UNIFORM_FLOAT); }

// Draws src over the whole of dst with a shader whose uniforms the caller has set.
void pass(Shader shader, unsigned int srcTex, const Post::Target& dst) {
    BeginTextureMode(renderTexture(dst));
    BeginShaderMode(shader);
    screen::fullQuad(srcTex, (float)dst.width, (float)dst.height);
    EndShaderMode();
    EndTextureMode();
}

}  // namespace

void Post::levelSize(int w, int h, int i, int* lw, int* lh) {
    *lw = std::max(w >> (i + 1), 1);
    *lh = std::max(h >> (i + 1), 1);
}

int Post::grainPx(int h) { return std::max((int)std::lround((float)h / 900.0f), 1); }

uint32_t Post::pcgHash(uint32_t x, uint32_t y, uint32_t z) {
    x = x * 1664525u + 1013904223u;
    y = y * 1664525u + 1013904223u;
    z = z * 1664525u + 1013904223u;
    x += y * z;
    y += z * x;
    z += x * y;
    x ^= x >> 16;
    y ^= y >> 16;
    z ^= z >> 16;
    x += y * z;
    y += z * x;
    z += x * y;
    return x ^ y ^ z;
}

float Post::grainNoise(int x, int y, float time, int cellPx) {
    // The shader sees pixel centres.
    uint32_t gx = (uint32_t)(((float)x + 0.5f) / (float)cellPx);
    uint32_t gy = (uint32_t)(((float)y + 0.5f) / (float)cellPx);
    uint32_t gt = (uint32_t)(time * 24.0f);
    auto rnd = [](uint32_t a, uint32_t b, uint32_t c) {
        return (float)(pcgHash(a, b, c) & 0xFFFFFFu) / 16777216.0f;
    };
    return rnd(gx, gy, gt) + rnd(gx + 7919u, gy + 104729u, gt + 31u) - 1.0f;
}

Post::CompositeLocs Post::compositeLocsOf(Shader s) {
    CompositeLocs l;
    l.bloomTex = GetShaderLocation(s, "bloomTex");
    l.bloom = GetShaderLocation(s, "bloom");
    l.time = GetShaderLocation(s, "time");
    l.grain = GetShaderLocation(s, "grain");
    l.vignette = GetShaderLocation(s, "vignette");
    l.grainPx = GetShaderLocation(s, "grainPx");
    l.aspect = GetShaderLocation(s, "aspect");
    l.jolt = GetShaderLocation(s, "jolt");
    l.rush = GetShaderLocation(s, "rush");
    l.texel = GetShaderLocation(s, "texel");
    return l;
}

void Post::init() {
    thresholdShader = LoadShaderFromMemory(nullptr, kThresholdFS);
    downShader = LoadShaderFromMemory(nullptr, kDownFS);
    upShader = LoadShaderFromMemory(nullptr, kUpFS);
    const std::string body = kCompositeBody;
    compositeShader = LoadShaderFromMemory(nullptr, ("#version 330\n" + body).c_str());
    edgeCompositeShader = LoadShaderFromMemory(nullptr, ("#version 330\n#define EDGE_FILTER\n" + body).c_str());
    locThresholdTexel = GetShaderLocation(thresholdShader, "texel");
    locThreshold = GetShaderLocation(thresholdShader, "threshold");
    locDownTexel = GetShaderLocation(downShader, "texel");
    locUpTexel = GetShaderLocation(upShader, "texel");
    plainLocs = compositeLocsOf(compositeShader);
    const CompositeLocs& l = plainLocs;
    locBloomTex = l.bloomTex;
    locBloom = l.bloom;
    locTime = l.time;
    locGrain = l.grain;
    locVignette = l.vignette;
    locGrainPx = l.grainPx;
    locAspect = l.aspect;
    locJolt = l.jolt;
    locRush = l.rush;
    edgeLocs = compositeLocsOf(edgeCompositeShader);
}

void Post::release() {
    freeTarget(scene);
    for (Target& t : levels) freeTarget(t);
    width = 0;
    height = 0;
}

void Post::resize(int w, int h) {
    release();
    width = w;
    height = h;
    bool ok = makeTarget(scene, w, h, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    if (!ok) scene = Target{};
    for (int i = 0; i < kLevels; ++i) {
        int lw, lh;
        levelSize(w, h, i, &lw, &lh);
        if (!makeTarget(levels[i], lw, lh, PIXELFORMAT_UNCOMPRESSED_R16G16B16A16) &&
            !makeTarget(levels[i], lw, lh, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8)) {
            levels[i] = Target{};
            ok = false;
        }
    }
    if (!ok && !warned_) {
        TraceLog(LOG_WARNING, "POST: the render targets could not be made at %dx%d; post-processing is off", w, h);
        warned_ = true;
    }
    if (ok) warned_ = false;
}

void Post::shutdown() {
    release();
    for (Shader* s : {&thresholdShader, &downShader, &upShader, &compositeShader, &edgeCompositeShader}) {
        if (s->id) UnloadShader(*s);
        *s = Shader{};
    }
}

void Post::apply(float time) {
    if (!enabled) return;
    int w = GetRenderWidth(), h = GetRenderHeight();
    if (w < 8 || h < 8) return;
    if (w != width || h != height || scene.fbo == 0) resize(w, h);
    if (scene.fbo == 0) return;
    for (const Target& t : levels)
        if (t.fbo == 0) return;

    rlDrawRenderBatchActive();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scene.fbo);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    rlDisableDepthTest();
    rlDisableBackfaceCulling();
    rlDisableColorBlend();

    setVec2(thresholdShader, locThresholdTexel, 1.0f / (float)w, 1.0f / (float)h);
    setFloat(thresholdShader, locThreshold, threshold);
    pass(thresholdShader, scene.tex, levels[0]);
    for (int i = 1; i < kLevels; ++i) {
        setVec2(downShader, locDownTexel, 1.0f / (float)levels[i - 1].width, 1.0f / (float)levels[i - 1].height);
        pass(downShader, levels[i - 1].tex, levels[i]);
    }
    rlEnableColorBlend();
    BeginBlendMode(BLEND_ADDITIVE);
    for (int i = kLevels - 2; i >= 0; --i) {
        setVec2(upShader, locUpTexel, 1.0f / (float)levels[i + 1].width, 1.0f / (float)levels[i + 1].height);
        pass(upShader, levels[i + 1].tex, levels[i]);
    }
    EndBlendMode();
    rlDisableColorBlend();

    // The edge filter needs its program; without it the plain composite still runs.
    const bool edges = edgeFilter && edgeCompositeShader.id != 0;
    const Shader composite = edges ? edgeCompositeShader : compositeShader;
    const CompositeLocs& l = edges ? edgeLocs : plainLocs;
    setFloat(composite, l.bloom, bloom / 5.0f * 2.0f);
    setFloat(composite, l.time, time);
    setFloat(composite, l.grain, grain);
    setFloat(composite, l.vignette, vignette);
    setFloat(composite, l.grainPx, (float)grainPx(h));
    setFloat(composite, l.aspect, (float)w / (float)h);
    setFloat(composite, l.jolt, jolt);
    setFloat(composite, l.rush, rush);
    if (edges) setVec2(composite, l.texel, 1.0f / (float)w, 1.0f / (float)h);
    BeginShaderMode(composite);
    SetShaderValueTexture(composite, l.bloomTex, Texture2D{levels[0].tex, levels[0].width, levels[0].height, 1,
                                                          PIXELFORMAT_UNCOMPRESSED_R16G16B16A16});
    screen::fullQuad(scene.tex, (float)GetScreenWidth(), (float)GetScreenHeight());
    EndShaderMode();

    rlEnableColorBlend();
    rlEnableBackfaceCulling();
}

}  // namespace gfx
