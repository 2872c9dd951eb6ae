// Screen-space smoke: puffs splatted into a half-resolution field, then one composite pass.
#include "gfx/render/metaballs.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "gfx/render/screen_pass.h"
#include "raymath.h"
#include "rlgl.h"

namespace gfx {

namespace {

// Each puff is a disc over the billboard's texture coordinates, and fragments outside the unit
// circle are discarded. The weight is alpha·(1−r²)³, so at r² = 0.5 it is alpha·0.125. The shader
// writes d.x·w, −d.y·w, tint·w and w. With the additive blend set in beginPuffs, the target holds
// sums, and the composite divides rg and b by a to get a weighted mean normal and tint. The tint
// is full once red exceeds blue by about 0.3 (0.3·3.4 > 1).
const char* kSplatFS = R"(#version 330
in vec2 fragTexCoord;
in vec4 fragColor;
out vec4 finalColor;
void main() {
    vec2 d = fragTexCoord * 2.0 - 1.0;
    float r2 = dot(d, d);
    if (r2 >= 1.0) discard;
    float f = 1.0 - r2;
    float w = fragColor.a * f * f * f;
    float tint = clamp((fragColor.r - fragColor.b) * 3.4, 0.0, 1.0);
    finalColor = vec4(d.x * w, -d.y * w, tint * w, w);
}
)";

// The field's screen-space width is taken before any discard: derivatives are undefined once
// neighbouring fragments may have left.
const char* kCompositeFS = R"(#version 330
in vec2 fragTexCoord;
out vec4 finalColor;
uniform sampler2D texture0;
uniform vec2 texel;
uniform vec3 sunView;
const float T = 0.32;
float F(vec2 p) { return log(texture(texture0, p).a + 0.04); }
void main() {
    vec2 uv = fragTexCoord;
    vec4 s = texture(texture0, uv);
    float d = s.a;
    float aa = max(fwidth(d), 0.002) * 0.8;
    if (d < T * 0.5) discard;
    float cover = smoothstep(T - aa, T + aa, d);
    if (cover <= 0.0) discard;
    vec2 o = texel * 2.0;
    vec2 g = vec2(F(uv + vec2(o.x, 0.0)) - F(uv - vec2(o.x, 0.0)), F(uv + vec2(0.0, o.y)) - F(uv - vec2(0.0, o.y)));
    vec2 edgeN = -g / max(length(g), 0.001);
    vec2 domeN = s.rg / max(d, 0.0001) * 1.5;
    float edge = 1.0 - smoothstep(T, T * 1.8, d);
    vec2 nxy = mix(domeN, edgeN, edge * 0.85);
    float q = dot(nxy, nxy);
    if (q > 0.96) nxy *= sqrt(0.96 / q);
    vec3 n = vec3(nxy, sqrt(max(1.0 - dot(nxy, nxy), 0.0)));
    vec3 col = mix(vec3(0.93, 0.92, 0.89), vec3(0.86, 0.72, 0.56), clamp(s.b / max(d, 0.0001), 0.0, 1.0));
    float l = dot(n, sunView) * 0.75 + n.y * 0.55;
    float band = smoothstep(-0.05, 0.12, l);
    vec3 c = mix(col * vec3(0.7, 0.71, 0.84), col * vec3(1.13, 1.06, 0.97), band);
    c += smoothstep(0.55, 0.75, l) * 0.06;
    finalColor = vec4(c, cover * 0.6);
}
)";

// A float colour target with a depth renderbuffer in the window's depth format (so the window's
// depth can be copied into it); the library's standard render texture when the driver refuses
// it. id 0 when neither can be made, with the reason in `why`.
RenderTexture2D makeSmokeTarget(int w, int h, std::string* why) {
    // A zeroed texture means id 0, which callers read as "no target".
    RenderTexture2D rt{};
    // Clears any pending GL error, so the error read next belongs to the colour texture's
    // allocation.
    takeGlError();
    unsigned int fbo = rlLoadFramebuffer();
    // Sixteen-bit channels let the additive sums pass 1 and keep the signed normal sums in rg.
    unsigned int tex = fbo ? rlLoadTexture(nullptr, w, h, PIXELFORMAT_UNCOMPRESSED_R16G16B16A16, 1) : 0;
    unsigned int error = takeGlError();
    unsigned int depth = fbo ? screen::attachScreenLikeDepth(fbo, w, h) : 0;
    // The first error is kept: a texture failure is not overwritten by the depth check.
    if (error == 0) error = renderbufferStorageError(depth);
    unsigned int status = 0;
    if (fbo && tex && depth && error == 0) {
        rlFramebufferAttach(fbo, tex, RL_ATTACHMENT_COLOR_CHANNEL0, RL_ATTACHMENT_TEXTURE2D, 0);
        if (rlFramebufferComplete(fbo)) {
            rt.id = fbo;
            rt.texture = Texture2D{tex, w, h, 1, PIXELFORMAT_UNCOMPRESSED_R16G16B16A16};
            rt.depth = Texture2D{depth, w, h, 1, 19};
        } else {
            // Binds the framebuffer again to read its incompleteness status, which becomes part of
            // the reason in `why`.
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        }
    }
    // Leaves the default framebuffer bound on every path, so later drawing does not land in a
    // half-made target.
    rlDisableFramebuffer();
    if (rt.id == 0) {
        if (fbo) rlUnloadFramebuffer(fbo);  // also frees an attached depth buffer
        else if (depth) glDeleteRenderbuffers(1, &depth);
        if (tex) rlUnloadTexture(tex);
        // The fallback is the library's plain render texture, with no screen-like depth, so depth
        // copies into it may fail later.
        rt = LoadRenderTexture(w, h);
        if (rt.id == 0 || rt.texture.id == 0) {
            if (rt.id) UnloadRenderTexture(rt);
            *why = fbo ? targetProblem(error, status) : "no framebuffer";
            if (why->empty()) *why = "the driver refuses it";
            return RenderTexture2D{};
        }
    }
    // Composite reads the field bilinearly and two texels off each pixel; clamping keeps those
    // reads at the edges from wrapping to the far side.
    screen::setLinearClamp(rt.texture.id);
    return rt;
}

}  // namespace

// Integer halving drops an odd pixel: 1921×1081 gives 960×540, and a size of 0 or 1 gives 1.
void Metaballs::targetSize(int w, int h, int* tw, int* th) {
    *tw = w < 2 ? 1 : w >> 1;
    *th = h < 2 ? 1 : h >> 1;
}

// Both puff and reach use this as their skip test. Weights are truncated, so 0.5 gives 127;
// weights of 1 and above clamp to 255.
int Metaballs::puffAlpha(float weight, float radius) {
    if (weight <= 0.01f || radius <= 0.001f) return -1;
    return weight >= 1.0f ? 255 : (int)(weight * 255.0f);
}

// Builds the view basis as a look-at matrix does, with z pointing from the target to the eye. The
// result is the sun in that basis, normalised so its dot product with the shader's unit normals
// stays in [−1, 1]. norm returns a zero vector unchanged instead of dividing by zero.
Vector3 Metaballs::sunView(const Camera3D& camera, Vector3 sunDir) {
    auto norm = [](Vector3 v) {
        float l = Vector3Length(v);
        return l > 0.0f ? Vector3Scale(v, 1.0f / l) : v;
    };
    Vector3 z = norm(Vector3Subtract(camera.position, camera.target));
    Vector3 x = norm(Vector3CrossProduct(camera.up, z));
    Vector3 y = Vector3CrossProduct(z, x);
    return norm(Vector3{Vector3DotProduct(x, sunDir), Vector3DotProduct(y, sunDir), Vector3DotProduct(z, sunDir)});
}

// A null vertex source gives the library's default vertex stage. The locations are looked up once
// here, and composite sets them every frame.
void Metaballs::init() {
    splat = LoadShaderFromMemory(nullptr, kSplatFS);
    compositeShader = LoadShaderFromMemory(nullptr, kCompositeFS);
    locTexel = GetShaderLocation(compositeShader, "texel");
    locSunView = GetShaderLocation(compositeShader, "sunView");
}

// A new size clears the failure state, so each size gets one attempt. failed_ stops retries every
// frame at a size that failed, and warned_ limits the warning to one for the program's life.
bool Metaballs::makeTarget(int w, int h) {
    int tw, th;
    targetSize(w, h, &tw, &th);
    if (tw != targetWidth || th != targetHeight) {
        if (target.id) UnloadRenderTexture(target);
        target = RenderTexture2D{};
        targetFailure = TargetFailure{};
        failed_ = false;
    }
    if (target.id == 0 && !failed_) {
        targetWidth = tw;
        targetHeight = th;
        std::string why;
        target = makeSmokeTarget(tw, th, &why);
        if (target.id == 0) {
            failed_ = true;
            targetFailure = TargetFailure{"smoke", tw, th, why};
            if (!warned_) TraceLog(LOG_WARNING, "SMOKE: the smoke target could not be made at %dx%d; smoke is off", tw, th);
            warned_ = true;
        }
    }
    return target.id != 0;
}

// The tiles are reset before the early return, so tiles() shows no reach on frames when the pass
// is off. The batch is flushed first so queued screen drawing does not end up in the target.
void Metaballs::begin() {
    active_ = false;
    tilesWidth_ = GetRenderWidth();
    tilesHeight_ = GetRenderHeight();
    tiles_.reset(tilesWidth_, tilesHeight_);
    if (!makeTarget(tilesWidth_, tilesHeight_)) return;
    rlDrawRenderBatchActive();
    BeginTextureMode(target);
    ClearBackground(Color{0, 0, 0, 0});
    active_ = true;
}

bool Metaballs::depthFromScreen() {
    // Multisampled screens are never copied from, and one failed copy stops all later attempts.
    if (!active_ || screenDepthFailed_ || IsWindowState(FLAG_MSAA_4X_HINT)) return false;
    rlDrawRenderBatchActive();
    if (screen::copyScreenDepth(target.id, targetWidth, targetHeight, target.id)) return true;
    screenDepthFailed_ = true;
    TraceLog(LOG_INFO, "SMOKE: the screen's depth cannot be copied; the world is drawn for the smoke's depth");
    return false;
}

bool Metaballs::depthFromScreenReached() {
    if (!active_ || screenDepthFailed_ || IsWindowState(FLAG_MSAA_4X_HINT)) return false;
    int x0, y0, x1, y1;
    // No marked tile means no puff, so there is no depth to copy, and the call succeeds.
    if (!tiles_.extent(&x0, &y0, &x1, &y1)) return true;  // no puff to hide
    // Only at exactly half size does a part of the screen map onto whole texels of the target.
    if (tilesWidth_ != 2 * targetWidth || tilesHeight_ != 2 * targetHeight) return depthFromScreen();
    rlDrawRenderBatchActive();
    // Tiles are even in size, so their edges fall between texels; rows count from the bottom.
    const int dst[4] = {x0 / 2, targetHeight - y1 / 2, x1 / 2, targetHeight - y0 / 2};
    const int src[4] = {2 * dst[0], 2 * dst[1], 2 * dst[2], 2 * dst[3]};
    if (screen::copyScreenDepthArea(target.id, src, dst, target.id)) return true;
    screenDepthFailed_ = true;
    TraceLog(LOG_INFO, "SMOKE: the screen's depth cannot be copied; the world is drawn for the smoke's depth");
    return false;
}

void Metaballs::beginPuffs() {
    if (!active_) return;
    rlDrawRenderBatchActive();
    BeginShaderMode(splat);
    // ONE, ONE addition makes overlapping puffs sum into one field. With the depth mask off, puffs
    // are still hidden by the world's depth but not by each other.
    rlSetBlendFactors(RL_ONE, RL_ONE, RL_FUNC_ADD);
    BeginBlendMode(BLEND_CUSTOM);
    rlDisableDepthMask();
}

void Metaballs::endPuffs() {
    if (!active_) return;
    // The flush must come before the state is restored, or batched puffs would be drawn without
    // the splat program and blend.
    rlDrawRenderBatchActive();
    rlEnableDepthMask();
    EndBlendMode();
    EndShaderMode();
}

void Metaballs::puff(const Camera3D& camera, Texture2D texture, Vector3 position, float radius, Color color,
                     float weight) {
    int alpha = puffAlpha(weight, radius);
    if (alpha < 0) return;
    // Marks before drawing, so every drawn puff is covered by the composite's tiles.
    reach(camera, texture, position, radius, weight);
    DrawBillboard(camera, texture, position, 2.0f * radius, Color{color.r, color.g, color.b, (unsigned char)alpha});
}

void Metaballs::reach(const Camera3D& camera, Texture2D texture, Vector3 position, float radius, float weight) {
    if (!active_ || texture.height <= 0 || puffAlpha(weight, radius) < 0) return;
    // The billboard's width follows the texture's aspect ratio. The height check before this
    // avoids dividing by zero.
    tiles_.markBillboard(camera, position, 2.0f * radius * std::fabs((float)texture.width / (float)texture.height),
                         2.0f * radius, targetWidth, targetHeight);
}

void Metaballs::end() {
    if (!active_) return;
    rlDrawRenderBatchActive();
    EndTextureMode();
}

void Metaballs::composite(const Camera3D& camera, Vector3 sunDir) {
    if (target.id == 0) return;
    Vector3 sv = sunView(camera, sunDir);
    // The shader takes its gradient samples two of these texels apart.
    float texel[2] = {1.0f / (float)targetWidth, 1.0f / (float)targetHeight};
    float sun[3] = {sv.x, sv.y, sv.z};
    SetShaderValue(compositeShader, locTexel, texel, SHADER_UNIFORM_VEC2);
    SetShaderValue(compositeShader, locSunView, sun, SHADER_UNIFORM_VEC3);
    // The uniforms are already set; with tiles on and nothing reached, there is nothing to draw.
    if (useTiles && !tiles_.any()) return;
    BeginShaderMode(compositeShader);
    if (!useTiles || tiles_.all()) {
        screen::drawOverScreen(target, targetWidth, targetHeight);
    } else {
        // The full-screen quad's own texture coordinates, over the reached tiles only.
        tiles_.spans(spans_);
        const float rw = (float)tilesWidth_, rh = (float)tilesHeight_;
        const float sx = (float)GetScreenWidth() / rw, sy = (float)GetScreenHeight() / rh;
        rlSetTexture(target.texture.id);
        rlBegin(RL_QUADS);
        rlColor4ub(255, 255, 255, 255);
        rlNormal3f(0, 0, 1);
        for (const Rectangle& r : spans_) {
            const float u0 = r.x / rw, u1 = (r.x + r.width) / rw;
            const float v0 = 1.0f - r.y / rh, v1 = 1.0f - (r.y + r.height) / rh;
            const float x0 = r.x * sx, x1 = (r.x + r.width) * sx, y0 = r.y * sy, y1 = (r.y + r.height) * sy;
            rlTexCoord2f(u0, v0);
            rlVertex2f(x0, y0);
            rlTexCoord2f(u0, v1);
            rlVertex2f(x0, y1);
            rlTexCoord2f(u1, v1);
            rlVertex2f(x1, y1);
            rlTexCoord2f(u1, v0);
            rlVertex2f(x1, y0);
        }
        rlEnd();
        rlSetTexture(0);
    }
    EndShaderMode();
}

void Metaballs::shutdown() {
    // The ids are zeroed afterwards, so a second call finds nothing to unload.
    if (target.id) UnloadRenderTexture(target);
    target = RenderTexture2D{};
    targetWidth = targetHeight = 0;
    active_ = false;
    if (splat.id) UnloadShader(splat);
    if (compositeShader.id) UnloadShader(compositeShader);
    splat = compositeShader = Shader{};
}

}  // namespace gfx
