// Outlines: a ring shader over the mask the game drew of the other players and the pad guns.
#include "gfx/render/outline.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include "gfx/render/screen_pass.h"
#include "raymath.h"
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

void Outline::markBox(const Camera3D& camera, Vector3 lo, Vector3 hi) {
    const int w = std::max(GetRenderWidth(), 1), h = std::max(GetRenderHeight(), 1);
    // The camera's own basis; only directions matter, so no projection matrix is needed.
    const Vector3 f = Vector3Normalize(Vector3Subtract(camera.target, camera.position));
    const Vector3 rgt = Vector3Normalize(Vector3CrossProduct(f, camera.up));
    const Vector3 up = Vector3CrossProduct(rgt, f);
    const float ty = std::tan(camera.fovy * DEG2RAD * 0.5f), tx = ty * (float)w / (float)h;
    // Corners in view space: x right, y up, z forward.
    Vector3 v[8];
    for (int i = 0; i < 8; ++i) {
        const Vector3 d = Vector3Subtract(Vector3{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z},
                                          camera.position);
        v[i] = Vector3{Vector3DotProduct(d, rgt), Vector3DotProduct(d, up), Vector3DotProduct(d, f)};
    }
    // The part of the box in front of a plane just before the eye is a convex solid whose corners
    // are the box's corners in front and the points where its edges cross the plane; the screen
    // rectangle of those bounds everything of the box that can be seen.
    const float nearZ = 0.01f;
    auto add = [&](Vector3 p) {
        const float px = (p.x / (p.z * tx) * 0.5f + 0.5f) * (float)w;
        const float py = (p.y / (p.z * ty) * 0.5f + 0.5f) * (float)h;
        if (!marked) {
            boundX0 = boundX1 = px;
            boundY0 = boundY1 = py;
            marked = true;
        }
        boundX0 = std::min(boundX0, px);
        boundY0 = std::min(boundY0, py);
        boundX1 = std::max(boundX1, px);
        boundY1 = std::max(boundY1, py);
    };
    for (int i = 0; i < 8; ++i) {
        if (v[i].z >= nearZ) add(v[i]);
        for (int bit = 1; bit < 8; bit <<= 1) {
            const int j = i | bit;
            if (j == i) continue;
            const Vector3 a = v[i], b = v[j];
            if ((a.z < nearZ) == (b.z < nearZ)) continue;
            const float t = (nearZ - a.z) / (b.z - a.z);
            add(Vector3{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, nearZ});
        }
    }
}

bool Outline::ringRect(int w, int h, int* x, int* y, int* rw, int* rh) const {
    if (!marked) return false;
    // Rings sample out to gap + width pixels; one more for rounding.
    const float grow = std::ceil(gapPixels(h) + bandPixels(h)) + 2.0f;
    auto limit = [](float v) { return std::clamp(v, -1e6f, 1e6f); };
    const int x0 = std::max((int)std::floor(limit(boundX0 - grow)), 0);
    const int y0 = std::max((int)std::floor(limit(boundY0 - grow)), 0);
    const int x1 = std::min((int)std::ceil(limit(boundX1 + grow)), w);
    const int y1 = std::min((int)std::ceil(limit(boundY1 + grow)), h);
    if (x1 <= x0 || y1 <= y0) return false;
    *x = x0;
    *y = y0;
    *rw = x1 - x0;
    *rh = y1 - y0;
    return true;
}

void Outline::ensureMask() {
    int w = GetRenderWidth(), h = GetRenderHeight();
    if (mask.id != 0 && w == maskWidth && h == maskHeight) return;
    if (mask.id) UnloadRenderTexture(mask);
    mask = RenderTexture2D{};
    depthCaptured_ = false;
    captureFailed_ = false;
    // 8-bit colour and a depth buffer in the window's format, so the window's depth can be
    // copied in; the library's standard render texture when that cannot be made.
    unsigned int fbo = rlLoadFramebuffer();
    unsigned int tex = fbo ? rlLoadTexture(nullptr, w, h, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, 1) : 0;
    unsigned int depth = tex ? screen::attachScreenLikeDepth(fbo, w, h) : 0;
    if (depth) {
        rlFramebufferAttach(fbo, tex, RL_ATTACHMENT_COLOR_CHANNEL0, RL_ATTACHMENT_TEXTURE2D, 0);
        if (rlFramebufferComplete(fbo)) {
            mask.id = fbo;
            mask.texture = Texture2D{tex, w, h, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
            mask.depth = Texture2D{depth, w, h, 1, 19};
        }
        rlDisableFramebuffer();
    }
    if (mask.id == 0) {
        if (fbo) rlUnloadFramebuffer(fbo);  // also frees an attached depth buffer
        if (tex) rlUnloadTexture(tex);
        mask = LoadRenderTexture(w, h);
        captureFailed_ = true;
    }
    SetTextureFilter(mask.texture, TEXTURE_FILTER_POINT);
    SetTextureWrap(mask.texture, TEXTURE_WRAP_CLAMP);
    maskWidth = w;
    maskHeight = h;
}

bool Outline::captureDepth() { return capture(nullptr); }

bool Outline::captureDepth(const Outline& area) { return capture(&area); }

bool Outline::capture(const Outline* area) {
    depthCaptured_ = false;
    if (!enabled || captureFailed_ || IsWindowState(FLAG_MSAA_4X_HINT)) return false;
    rlDrawRenderBatchActive();
    ensureMask();
    if (mask.id == 0 || captureFailed_) return false;
    int x = 0, y = 0, w = 0, h = 0;
    if (area == nullptr) {
        depthCaptured_ = screen::copyScreenDepth(mask.id, maskWidth, maskHeight, 0);
    } else if (!area->ringRect(maskWidth, maskHeight, &x, &y, &w, &h)) {
        depthCaptured_ = true;  // nothing will be drawn into the mask
    } else {
        depthCaptured_ = screen::copyScreenDepthRect(mask.id, x, y, w, h, 0);
    }
    if (!depthCaptured_) {
        captureFailed_ = true;
        TraceLog(LOG_INFO, "OUTLINE: the screen's depth cannot be copied; the scenery is drawn for the mask");
    }
    return depthCaptured_;
}

void Outline::begin() {
    marked = false;
    boundX0 = boundY0 = boundX1 = boundY1 = 0.0f;
    const int w = GetRenderWidth(), h = GetRenderHeight();
    // A captured depth is only good for the size it was taken at.
    if (w != maskWidth || h != maskHeight) depthCaptured_ = false;
    ensureMask();
    BeginTextureMode(mask);
    if (depthCaptured_) {
        rlClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    } else {
        ClearBackground(Color{0, 0, 0, 0});
    }
}

void Outline::end() {
    EndTextureMode();
    depthCaptured_ = false;
}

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
    int sx = 0, sy = 0, sw = 0, sh = 0;
    if (useBounds) {
        // Outside the marked boxes the mask is empty, so every ring there would find nothing.
        if (!ringRect(maskWidth, maskHeight, &sx, &sy, &sw, &sh)) return;
        rlDrawRenderBatchActive();
        rlEnableScissorTest();
        rlScissor(sx, sy, sw, sh);
    }
    BeginShaderMode(shader);
    screen::drawOverScreen(mask, maskWidth, maskHeight);
    EndShaderMode();
    if (useBounds) {
        rlDrawRenderBatchActive();
        rlDisableScissorTest();
    }
}

void Outline::shutdown() {
    if (mask.id) UnloadRenderTexture(mask);
    mask = RenderTexture2D{};
    maskWidth = maskHeight = 0;
    if (shader.id) UnloadShader(shader);
    shader = Shader{};
}

}  // namespace gfx
