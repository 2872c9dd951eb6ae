// Post-processing: bloom over four levels, vignette, film grain, rush smear, jolt split and the
// edge filter.
#include "gfx/render/post.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "gfx/render/screen_pass.h"
#include "rlgl.h"

namespace gfx {

namespace {

// The first level is a quarter of the frame's size: its pixel centres fall on the middle of 4 x 4
// frame pixels, and four bilinear samples one frame pixel off each way are their mean.
const char* kThresholdFS = R"(#version 330
in vec2 fragTexCoord;
out vec4 finalColor;
uniform sampler2D texture0;
uniform vec2 texel;
uniform float threshold;
uniform float scale;
void main() {
    vec2 uv = fragTexCoord;
    vec3 c = texture(texture0, uv + vec2(-texel.x, -texel.y)).rgb + texture(texture0, uv + vec2(texel.x, -texel.y)).rgb;
    c += texture(texture0, uv + vec2(-texel.x, texel.y)).rgb + texture(texture0, uv + vec2(texel.x, texel.y)).rgb;
    c *= 0.25;
    float br = max(c.r, max(c.g, c.b));
    const float knee = 0.12;
    float soft = clamp(br - threshold + knee, 0.0, 2.0 * knee);
    soft = soft * soft / (4.0 * knee + 0.0001);
    float k = max(soft, br - threshold) / max(br, 0.0001);
    finalColor = vec4(c * (k * scale), 1.0);
}
)";

// Each level is half the one before: one bilinear sample on the corner between four of its pixels
// is their mean.
const char* kDownFS = R"(#version 330
in vec2 fragTexCoord;
out vec4 finalColor;
uniform sampler2D texture0;
void main() {
    finalColor = vec4(texture(texture0, fragTexCoord).rgb, 1.0);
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

// The composite, compiled per variant with EDGE_FILTER, RUSH and JOLT defined in front of it as
// needed.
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

vec3 texelAt(ivec2 p) { return texelFetch(texture0, p, 0).rgb; }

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
vec3 sceneAt(vec2 uv) { return texelAt(ivec2(gl_FragCoord.xy)); }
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
#ifdef RUSH
    vec2 stepv = (uv - 0.5) * rush * 0.06 / 9.0;
    for (int i = 1; i <= 9; ++i) c += texture(texture0, uv - stepv * float(i)).rgb;
    c /= 10.0;
#endif
#ifdef JOLT
    vec2 off = (uv - 0.5) * jolt * 0.012;
    c.r = texture(texture0, uv + off).r;
    c.b = texture(texture0, uv - off).b;
#endif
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

// What the threshold pass multiplies the bloom by and the composite divides out again: a level
// holds at most its own part plus all those below it, each at most 1, and fixed-point levels end at
// 1 (float levels use the same scale, so that all levels agree whichever format each got).
constexpr float kLevelScale = 1.0f / (float)Post::kLevels;

void freeTarget(Post::Target& t) {
    if (t.fbo) rlUnloadFramebuffer(t.fbo);
    if (t.tex) rlUnloadTexture(t.tex);
    t = Post::Target{};
}

// A target of a GL pixel format (internal format, and the upload format and type that pick it);
// false, with the reason in `why`, when it cannot be made.
bool makeTarget(Post::Target& t, int w, int h, GLenum internal, GLenum format, GLenum type, std::string* why) {
    t = Post::Target{};
    takeGlError();
    GLuint tex = 0, fbo = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, (GLint)internal, w, h, 0, format, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    const GLenum error = takeGlError();
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    const bool ok = error == GL_NO_ERROR && status == GL_FRAMEBUFFER_COMPLETE;
    rlDisableFramebuffer();
    if (!ok) {
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &tex);
        *why = targetProblem(error, status);
        return false;
    }
    screen::setLinearClamp(tex);
    t.fbo = fbo;
    t.tex = tex;
    t.width = w;
    t.height = h;
    return true;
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
    *lw = std::max(w >> (i + 2), 1);
    *lh = std::max(h >> (i + 2), 1);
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

int Post::compositeVariant() const {
    return (edgeFilter ? kEdgeFilter : 0) | (rush > 0.001f ? kRush : 0) | (jolt > 0.001f ? kJolt : 0);
}

int Post::usableVariant(int variant) {
    for (;;) {
        if (composites[variant].id != 0) return variant;
        if (!failed_[variant]) {
            std::string text = "#version 330\n";
            if (variant & kEdgeFilter) text += "#define EDGE_FILTER\n";
            if (variant & kRush) text += "#define RUSH\n";
            if (variant & kJolt) text += "#define JOLT\n";
            text += kCompositeBody;
            composites[variant] = LoadShaderFromMemory(nullptr, text.c_str());
            if (composites[variant].id != 0) {
                compositeLocs[variant] = compositeLocsOf(composites[variant]);
                return variant;
            }
            failed_[variant] = true;
        }
        if (variant == 0) return 0;
        // Drop the edge filter first, then the effects.
        variant = (variant & kEdgeFilter) ? variant & ~kEdgeFilter : 0;
    }
}

void Post::init() {
    thresholdShader = LoadShaderFromMemory(nullptr, kThresholdFS);
    downShader = LoadShaderFromMemory(nullptr, kDownFS);
    upShader = LoadShaderFromMemory(nullptr, kUpFS);
    locThresholdTexel = GetShaderLocation(thresholdShader, "texel");
    locThreshold = GetShaderLocation(thresholdShader, "threshold");
    locThresholdScale = GetShaderLocation(thresholdShader, "scale");
    locUpTexel = GetShaderLocation(upShader, "texel");
    usableVariant(0);
}

void Post::release() {
    endScene();
    freeTarget(scene);
    sceneHasDepth_ = false;
    for (Target& t : levels) freeTarget(t);
    width = 0;
    height = 0;
}

void Post::resize(int w, int h) {
    release();
    width = w;
    height = h;
    targetFailure = TargetFailure{};
    std::string why;
    // In the window's byte order: the copy of the frame then converts nothing, which a software
    // rasteriser does measurably faster.
    bool ok = makeTarget(scene, w, h, GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, &why) ||
              makeTarget(scene, w, h, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, &why);
    if (!ok) {
        scene = Target{};
        targetFailure = TargetFailure{"post-processing", w, h, why};
    }
    // The levels in 16-bit fixed point: a software rasteriser samples and blends them faster than
    // half floats.
    for (int i = 0; i < kLevels; ++i) {
        int lw, lh;
        levelSize(w, h, i, &lw, &lh);
        if (!makeTarget(levels[i], lw, lh, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, &why) &&
            !makeTarget(levels[i], lw, lh, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, &why) &&
            !makeTarget(levels[i], lw, lh, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, &why)) {
            levels[i] = Target{};
            if (ok) targetFailure = TargetFailure{"post-processing's bloom", lw, lh, why};
            ok = false;
        }
    }
    GLint previous = 0, samples = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
    glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)previous);
    windowMultisampled_ = samples > 0;
    // The frame can be drawn straight into the scene target when it has a depth buffer like the
    // window's (the passes copy depth from the screen into targets of that format).
    sceneHasDepth_ = false;
    if (ok && !windowMultisampled_ && screen::attachScreenLikeDepth(scene.fbo, w, h) != 0) {
        while (glGetError() != GL_NO_ERROR) {
        }
        sceneHasDepth_ = rlFramebufferComplete(scene.fbo);
    }
    if (!ok && !warned_) {
        TraceLog(LOG_WARNING, "POST: the render targets could not be made at %dx%d; post-processing is off", w, h);
        warned_ = true;
    }
    if (ok) warned_ = false;
}

void Post::shutdown() {
    release();
    for (Shader* s : {&thresholdShader, &downShader, &upShader}) {
        if (s->id) UnloadShader(*s);
        *s = Shader{};
    }
    for (int i = 0; i < kVariants; ++i) {
        if (composites[i].id) UnloadShader(composites[i]);
        composites[i] = Shader{};
        compositeLocs[i] = CompositeLocs{};
        failed_[i] = false;
    }
    warmed_[0] = warmed_[1] = false;
}

void Post::warmVariants() {
    // A software rasteriser compiles a program for the state it is drawn with on its first draw,
    // which takes a good part of a frame: the variants of the current edge setting each draw one
    // pixel in the corner now (the composite covers it after), rather than the first shot's jolt
    // or the first rush stalling a frame in play.
    const int edge = edgeFilter ? kEdgeFilter : 0;
    for (int v : {edge, edge | kRush, edge | kJolt, edge | kRush | kJolt}) {
        const int usable = usableVariant(v);
        BeginShaderMode(composites[usable]);
        SetShaderValueTexture(composites[usable], compositeLocs[usable].bloomTex,
                              Texture2D{levels[0].tex, levels[0].width, levels[0].height, 1,
                                        PIXELFORMAT_UNCOMPRESSED_R16G16B16A16});
        screen::fullQuad(scene.tex, 1.0f, 1.0f);
        EndShaderMode();
    }
    warmed_[edge ? 1 : 0] = true;
}

void Post::copyScreen(int w, int h) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    if (windowMultisampled_) {
        // A multisampled window is resolved by a blit; a texture copy cannot read it.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scene.fbo);
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    } else {
        glBindTexture(GL_TEXTURE_2D, scene.tex);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    rlDisableFramebuffer();
}

bool Post::targetsReady(int w, int h) {
    if (w < 8 || h < 8) return false;
    if (w != width || h != height || scene.fbo == 0) resize(w, h);
    if (scene.fbo == 0) return false;
    for (const Target& t : levels)
        if (t.fbo == 0) return false;
    return true;
}

bool Post::makeTargets(int w, int h) {
    if (!enabled) return true;
    targetsReady(w, h);
    return !targetFailure;
}

bool Post::beginFrame() {
    endScene();
    if (!enabled || !targetsReady(GetRenderWidth(), GetRenderHeight()) || !sceneHasDepth_) return false;
    rlDrawRenderBatchActive();
    rlSetScreenFramebuffer(scene.fbo);
    rlDisableFramebuffer();
    drawingIntoScene_ = true;
    return true;
}

bool Post::endScene() {
    if (!drawingIntoScene_) return false;
    rlDrawRenderBatchActive();
    if (rlGetScreenFramebuffer() == scene.fbo) rlSetScreenFramebuffer(0);
    rlDisableFramebuffer();
    drawingIntoScene_ = false;
    return true;
}

void Post::apply(float time) {
    const bool drawnIntoScene = endScene();
    const int w = GetRenderWidth(), h = GetRenderHeight();
    if (!enabled || (!drawnIntoScene && !targetsReady(w, h))) {
        // A frame begun into the scene target still reaches the window.
        if (drawnIntoScene) {
            rlDisableDepthTest();
            rlDisableColorBlend();
            screen::fullQuad(scene.tex, (float)GetScreenWidth(), (float)GetScreenHeight());
            rlDrawRenderBatchActive();
            rlEnableColorBlend();
        }
        return;
    }

    rlDrawRenderBatchActive();
    if (!drawnIntoScene) copyScreen(w, h);

    rlDisableDepthTest();
    rlDisableBackfaceCulling();
    rlDisableColorBlend();

    setFloat(thresholdShader, locThreshold, threshold);
    setFloat(thresholdShader, locThresholdScale, kLevelScale);
    setVec2(thresholdShader, locThresholdTexel, 1.0f / (float)w, 1.0f / (float)h);
    pass(thresholdShader, scene.tex, levels[0]);
    for (int i = 1; i < kLevels; ++i) pass(downShader, levels[i - 1].tex, levels[i]);
    rlEnableColorBlend();
    BeginBlendMode(BLEND_ADDITIVE);
    for (int i = kLevels - 2; i >= 0; --i) {
        setVec2(upShader, locUpTexel, 1.0f / (float)levels[i + 1].width, 1.0f / (float)levels[i + 1].height);
        pass(upShader, levels[i + 1].tex, levels[i]);
    }
    EndBlendMode();
    rlDisableColorBlend();

    if (!warmed_[edgeFilter ? 1 : 0]) warmVariants();
    const int variant = usableVariant(compositeVariant());
    const Shader composite = composites[variant];
    const CompositeLocs& l = compositeLocs[variant];
    // The bloom is the mean of the levels, doubled.
    setFloat(composite, l.bloom, bloom / (float)kLevels * 2.0f / kLevelScale);
    setFloat(composite, l.time, time);
    setFloat(composite, l.grain, grain);
    setFloat(composite, l.vignette, vignette);
    setFloat(composite, l.grainPx, (float)grainPx(h));
    setFloat(composite, l.aspect, (float)w / (float)h);
    setFloat(composite, l.jolt, jolt);
    setFloat(composite, l.rush, rush);
    setVec2(composite, l.texel, 1.0f / (float)w, 1.0f / (float)h);
    BeginShaderMode(composite);
    SetShaderValueTexture(composite, l.bloomTex, Texture2D{levels[0].tex, levels[0].width, levels[0].height, 1,
                                                          PIXELFORMAT_UNCOMPRESSED_R16G16B16A16});
    screen::fullQuad(scene.tex, (float)GetScreenWidth(), (float)GetScreenHeight());
    EndShaderMode();

    rlEnableColorBlend();
    rlEnableBackfaceCulling();
}

}  // namespace gfx
