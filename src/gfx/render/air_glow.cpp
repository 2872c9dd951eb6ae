#include "gfx/render/air_glow.h"

#include "gfx/render/gl_state.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include "raymath.h"
#include "rlgl.h"

namespace gfx {

namespace {

// A corner of a light's rectangle: position (3), the light's centre and radius squared (4), its
// glow colour (3). The screen rectangles use the position alone.
constexpr int kVertexFloats = 10;

// The least glow a light's rectangle covers: a quarter of an 8-bit step.
constexpr float kLeastGlow = 0.25f / 255.0f;

// Per light: the segment of the view ray inside its sphere, integrated as the lit shader does over
// a surface. What depends on the light alone comes with the rectangle's corners (the same for each
// pixel, and read without indexing an array): the light's centre, its radius squared and its
// colour times haze weight, haze density and glow strength; the vertex stage works out what
// follows from those. The view ray of each texel is interpolated across the rectangle: the ray to
// the plane at one depth ahead is linear on screen, and the depth drawn only scales it.
const char* kGlowVS = R"(#version 330
layout(location = 0) in vec3 glowCorner;
layout(location = 1) in vec4 glowSphere;
layout(location = 2) in vec3 glowColor;
uniform mat4 invViewProj;
uniform vec3 camPos;
uniform vec2 size;
uniform vec2 halfSize;
noperspective out vec3 ray;
flat out vec4 toLight;  // the light's centre from the eye, and its distance squared
flat out vec2 sphere;   // the radius squared, and the inverse of the ease term
flat out vec3 color;
void main() {
    // Texel i (centre i + 0.5) stands for pixel 2i (centre 2i + 0.5): texel position u lies on
    // pixel position 2u - 0.5.
    vec2 u = (glowCorner.xy * 0.5 + 0.5) * halfSize;
    vec4 w = invViewProj * vec4((2.0 * u - 0.5) / size * 2.0 - 1.0, 0.0, 1.0);
    ray = w.xyz / w.w - camPos;
    vec3 l = glowSphere.xyz - camPos;
    toLight = vec4(l, dot(l, l));
    sphere = vec2(glowSphere.w, 1.0 / (glowSphere.w + 0.09));
    color = glowColor;
    gl_Position = vec4(glowCorner, 1.0);
}
)";

const char* kGlowFS = R"(#version 330
noperspective in vec3 ray;
flat in vec4 toLight;
flat in vec2 sphere;
flat in vec3 color;
uniform sampler2D depthTex;
uniform vec2 size;
uniform float depthBias;
out vec4 finalColor;
void main() {
    // This texel stands for the full-size pixel at twice its coordinates.
    ivec2 src = min(ivec2(gl_FragCoord.xy) * 2, ivec2(size) - 1);
    float z = texelFetch(depthTex, src, 0).r;
    float len = length(ray);
    vec3 rd = ray / len;
    // The ray reaches the plane of device depth 0; the surface lies at this many times its length.
    // Nothing drawn (the sky): the ray runs on past every light.
    float t = z >= 1.0 ? 1e9 : len * depthBias / (z * 2.0 - 1.0 + depthBias);
    vec3 l = toLight.xyz;
    float rr = sphere.x;
    float b = dot(l, rd);
    float h2 = max(toLight.w - b * b, 0.0);
    float c = sqrt(max(rr - h2, 0.0));
    float s0 = max(b - c, 0.0);
    float s1 = min(b + c, t);
    float inv = inversesqrt(h2 + 0.09);
    // atan(a1) - atan(a0) in one: the angle of (1 + i a1)(1 - i a0).
    float a1 = (s1 - b) * inv, a0 = (s0 - b) * inv;
    float g = atan(a1 - a0, 1.0 + a1 * a0) * inv - (s1 - s0) * sphere.y;
    bool on = h2 < rr && s1 > s0;
    finalColor = vec4(on ? color * max(g, 0.0) : vec3(0.0), 1.0);
}
)";

const char* kScreenVS = R"(#version 330
layout(location = 0) in vec3 glowCorner;
void main() { gl_Position = vec4(glowCorner.xy, 0.0, 1.0); }
)";

// Clears the glow target, with each texel's alpha set to the inverse distance ahead of the pixel
// it stands for (up to a constant) for the depth-aware blend when adding, and writes that pixel's
// depth for the depth test of the lights' rectangles.
const char* kHalveFS = R"(#version 330
uniform sampler2D depthTex;
uniform float depthBias;
out vec4 finalColor;
void main() {
    ivec2 src = min(ivec2(gl_FragCoord.xy) * 2, textureSize(depthTex, 0) - 1);
    float z = texelFetch(depthTex, src, 0).r;
    gl_FragDepth = z;
    finalColor = vec4(0.0, 0.0, 0.0, z * 2.0 - 1.0 + depthBias);
}
)";

// Each pixel takes the glow of the (up to four) texels around it, weighted by distance, and each
// texel weighted down by how far its depth is from the pixel's: across a depth edge the glow of
// the other side does not bleed over.
const char* kAddFS = R"(#version 330
uniform sampler2D accum;
uniform sampler2D depthTex;
uniform ivec2 origin;
uniform ivec2 lastTexel;
uniform float depthBias;
out vec4 finalColor;
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy) - origin;
    float here = texelFetch(depthTex, p, 0).r * 2.0 - 1.0 + depthBias;
    float scale = 200.0 / max(abs(here), 1e-6);
    ivec2 b0 = p >> 1;
    ivec2 b1 = min(b0 + 1, lastTexel);
    vec4 g00 = texelFetch(accum, b0, 0), g10 = texelFetch(accum, ivec2(b1.x, b0.y), 0);
    vec4 g01 = texelFetch(accum, ivec2(b0.x, b1.y), 0), g11 = texelFetch(accum, b1, 0);
    // The second texel each way weighs half at an odd pixel, nothing at an even one.
    vec2 t = vec2(p & 1) * 0.5, s = 1.0 - t;
    vec4 apart = (vec4(g00.a, g10.a, g01.a, g11.a) - here) * scale;
    vec4 w = vec4(s.x * s.y, t.x * s.y, s.x * t.y, t.x * t.y) / (1.0 + apart * apart);
    vec3 sum = g00.rgb * w.x + g10.rgb * w.y + g01.rgb * w.z + g11.rgb * w.w;
    finalColor = vec4(sum / (w.x + w.y + w.z + w.w), 0.0);
}
)";

}  // namespace

unsigned int compileProgram(const char* vs, const char* fs) {
    auto stage = [](GLenum type, const char* src) {
        GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &src, nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[1024];
            glGetShaderInfoLog(s, sizeof log, nullptr, log);
            TraceLog(LOG_WARNING, "RENDER: air glow shader: %s", log);
            glDeleteShader(s);
            return 0u;
        }
        return s;
    };
    GLuint v = stage(GL_VERTEX_SHADER, vs), f = stage(GL_FRAGMENT_SHADER, fs);
    if (!v || !f) {
        if (v) glDeleteShader(v);
        if (f) glDeleteShader(f);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

namespace {

// The depth format of the framebuffer bound for drawing, as an internal format a texture can take
// so that a depth blit between the two is allowed (same bits, same type). 0 when unknown.
int boundDepthFormat() {
    GLint fbo = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fbo);
    const GLenum attachment = fbo == 0 ? GL_DEPTH : GL_DEPTH_ATTACHMENT;
    GLint type = GL_NONE;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (fbo != 0 && type == GL_NONE) {
        glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    }
    if (type == GL_NONE) {
        glGetError();
        return 0;
    }
    GLint bits = 0, kind = GL_NONE;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &bits);
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE,
                                          &kind);
    if (glGetError() != GL_NO_ERROR) return 0;
    if (kind == GL_FLOAT) return GL_DEPTH_COMPONENT32F;
    if (bits == 16) return GL_DEPTH_COMPONENT16;
    if (bits == 24) return GL_DEPTH_COMPONENT24;
    if (bits == 32) return GL_DEPTH_COMPONENT32;
    return 0;
}

}  // namespace

NdcRect sphereOnScreen(const LightView& v, Vector4 light) {
    const Vector3 d{light.x - v.eye.x, light.y - v.eye.y, light.z - v.eye.z};
    const double z = Vector3DotProduct(d, v.f), x = Vector3DotProduct(d, v.r), y = Vector3DotProduct(d, v.u);
    const double rad = light.w, halfPi = PI / 2.0;
    // In the plane of one screen axis and the view direction the sphere is a disc of the same
    // radius: a ray through the sphere passes through that disc, so the disc's angular span bounds
    // the screen span on that axis.
    auto axis = [&](double a, double slope, float* lo, float* hi) {
        const double dd = a * a + z * z;
        if (dd <= rad * rad) {
            *lo = -1.0f;
            *hi = 1.0f;
            return;
        }
        const double phi = std::atan2(a, z), alpha = std::asin(rad / std::sqrt(dd));
        const double p0 = phi - alpha, p1 = phi + alpha;
        if (p1 <= -halfPi || p0 >= halfPi) {
            *lo = 1.0f;
            *hi = -1.0f;
            return;
        }
        *lo = p0 <= -halfPi ? -1.0f : (float)std::max(-1.0, std::tan(p0) / slope);
        *hi = p1 >= halfPi ? 1.0f : (float)std::min(1.0, std::tan(p1) / slope);
    };
    NdcRect r;
    axis(x, v.tx, &r.x0, &r.x1);
    axis(y, v.ty, &r.y0, &r.y1);
    if (r.empty()) return NdcRect{};
    return r;
}

void disjointRects(const std::vector<PixelRect>& rects, std::vector<PixelRect>& out) {
    out.clear();
    std::vector<int> ys;
    for (const PixelRect& r : rects)
        if (r.x0 < r.x1 && r.y0 < r.y1) ys.insert(ys.end(), {r.y0, r.y1});
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    std::vector<std::pair<int, int>> spans;
    size_t lastBand = 0;  // where the previous band's rectangles start in `out`
    for (size_t k = 0; k + 1 < ys.size(); k++) {
        const int y0 = ys[k], y1 = ys[k + 1];
        spans.clear();
        for (const PixelRect& r : rects)
            if (r.x0 < r.x1 && r.y0 <= y0 && r.y1 >= y1) spans.push_back({r.x0, r.x1});
        std::sort(spans.begin(), spans.end());
        const size_t bandStart = out.size();
        for (const auto& [a, b] : spans) {
            if (out.size() > bandStart && a <= out.back().x1) {
                out.back().x1 = std::max(out.back().x1, b);
                continue;
            }
            out.push_back({a, y0, b, y1});
        }
        // A band whose spans are those of the band just above continues its rectangles.
        const size_t bandCount = out.size() - bandStart;
        if (bandStart > lastBand && bandCount == bandStart - lastBand && out[lastBand].y1 == y0) {
            bool same = true;
            for (size_t i = 0; i < bandCount && same; i++)
                same = out[lastBand + i].x0 == out[bandStart + i].x0 && out[lastBand + i].x1 == out[bandStart + i].x1;
            if (same) {
                for (size_t i = 0; i < bandCount; i++) out[lastBand + i].y1 = y1;
                out.resize(bandStart);
                continue;
            }
        }
        lastBand = bandStart;
    }
}

float glowReach(float radius, float strength, float least) {
    if (radius <= 0.0f || strength <= 0.0f) return 0.0f;
    const double rr = (double)radius * radius;
    // What a ray passing h from the centre gathers through the whole sphere (the most it can).
    auto chord = [&](double h) {
        const double c = std::sqrt(std::max(rr - h * h, 0.0)), hh = std::sqrt(h * h + 0.09);
        return strength * (2.0 * std::atan(c / hh) / hh - 2.0 * c / (rr + 0.09));
    };
    if (chord(0.0) < least) return 0.0f;
    // It falls as h grows (the integrand shrinks everywhere and the chord shortens).
    double lo = 0.0, hi = radius;
    for (int i = 0; i < 40; i++) {
        const double mid = 0.5 * (lo + hi);
        (chord(mid) >= least ? lo : hi) = mid;
    }
    return (float)hi;
}

bool AirGlowPass::compile() {
    if (glow_.id != 0) return true;
    if (broken_) return false;
    glow_.id = compileProgram(kGlowVS, kGlowFS);
    halve_.id = compileProgram(kScreenVS, kHalveFS);
    add_.id = compileProgram(kScreenVS, kAddFS);
    if (glow_.id == 0 || halve_.id == 0 || add_.id == 0) {
        for (Shader* p : {&glow_, &halve_, &add_})
            if (p->id) glDeleteProgram(p->id);
        glow_.id = halve_.id = add_.id = 0;
        broken_ = true;
        return false;
    }
    locDepth_ = glGetUniformLocation(glow_.id, "depthTex");
    locInvVP_ = glGetUniformLocation(glow_.id, "invViewProj");
    locCamPos_ = glGetUniformLocation(glow_.id, "camPos");
    locSize_ = glGetUniformLocation(glow_.id, "size");
    locHalfSize_ = glGetUniformLocation(glow_.id, "halfSize");
    locGlowBias_ = glGetUniformLocation(glow_.id, "depthBias");
    locHalveDepth_ = glGetUniformLocation(halve_.id, "depthTex");
    locHalveBias_ = glGetUniformLocation(halve_.id, "depthBias");
    locAccum_ = glGetUniformLocation(add_.id, "accum");
    locAddDepth_ = glGetUniformLocation(add_.id, "depthTex");
    locOrigin_ = glGetUniformLocation(add_.id, "origin");
    locLastTexel_ = glGetUniformLocation(add_.id, "lastTexel");
    locDepthBias_ = glGetUniformLocation(add_.id, "depthBias");
    GLint vao = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    const GLsizei stride = kVertexFloats * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, (void*)0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, (void*)(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, stride, (void*)(7 * sizeof(float)));
    glBindVertexArray((GLuint)vao);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

void AirGlowPass::releaseTargets() {
    if (depthFbo_) glDeleteFramebuffers(1, &depthFbo_);
    if (accumFbo_) glDeleteFramebuffers(1, &accumFbo_);
    if (depthTex_) glDeleteTextures(1, &depthTex_);
    if (accumTex_) glDeleteTextures(1, &accumTex_);
    if (accumDepth_) glDeleteRenderbuffers(1, &accumDepth_);
    depthFbo_ = accumFbo_ = depthTex_ = accumTex_ = accumDepth_ = 0;
    width_ = height_ = 0;
    sourceFormat_ = -1;
}

bool AirGlowPass::ensureTargets(int w, int h) {
    const int format = boundDepthFormat();
    if (format == 0) return false;
    if (w == width_ && h == height_ && format == sourceFormat_ && depthFbo_ != 0) return true;
    GLint drawFbo = 0, readFbo = 0, tex = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &tex);
    releaseTargets();
    targetFailure = TargetFailure{};
    takeGlError();
    auto texture = [](GLint internal, GLenum fmt, GLenum type, int tw, int th) {
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glTexImage2D(GL_TEXTURE_2D, 0, internal, tw, th, 0, fmt, type, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return t;
    };
    const int hw = (w + 1) / 2, hh = (h + 1) / 2;
    depthTex_ = texture(format, GL_DEPTH_COMPONENT, format == GL_DEPTH_COMPONENT32F ? GL_FLOAT : GL_UNSIGNED_INT, w, h);
    // Full floats: the alpha holds an inverse distance, compared to a fraction of a percent.
    accumTex_ = texture(GL_RGBA32F, GL_RGBA, GL_FLOAT, hw, hh);
    GLenum error = takeGlError();
    glGenFramebuffers(1, &depthFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, depthFbo_);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTex_, 0);
    glDrawBuffer(GL_NONE);
    GLenum status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
    bool ok = error == GL_NO_ERROR && status == GL_FRAMEBUFFER_COMPLETE;
    glGenFramebuffers(1, &accumFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, accumFbo_);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, accumTex_, 0);
    // The half-size depth, for the depth test that drops a light's texels where the surface lies
    // in front of its sphere (the glow there is zero).
    glGenRenderbuffers(1, &accumDepth_);
    glBindRenderbuffer(GL_RENDERBUFFER, accumDepth_);
    glRenderbufferStorage(GL_RENDERBUFFER, (GLenum)format, hw, hh);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, accumDepth_);
    if (ok) {
        error = renderbufferStorageError(accumDepth_);
        status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
        ok = error == GL_NO_ERROR && status == GL_FRAMEBUFFER_COMPLETE;
    }
    // Targets without storage cannot be had at this size; a refused copy below is the driver's
    // way, and the glow stays in the lit shader.
    if (!ok) targetFailure = TargetFailure{"the lights' glow", w, h, targetProblem(error, status)};
    // A one-pixel trial copy: some drivers refuse depth copies between formats they report alike.
    if (ok) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)drawFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, depthFbo_);
        glGetError();
        glBlitFramebuffer(0, 0, 1, 1, 0, 0, 1, 1, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
        ok = glGetError() == GL_NO_ERROR;
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)drawFbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)readFbo);
    glBindTexture(GL_TEXTURE_2D, (GLuint)tex);
    if (!ok) {
        releaseTargets();
        return false;
    }
    width_ = w;
    height_ = h;
    sourceFormat_ = format;
    return true;
}

bool AirGlowPass::makeTargets(int w, int h) {
    if (!compile()) return true;  // the glow stays in the lit shader: no targets wanted
    ensureTargets(w, h);
    return !targetFailure;
}

bool AirGlowPass::prepare() {
    if (!compile()) return false;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (viewport[2] < 1 || viewport[3] < 1) return false;
    return ensureTargets(viewport[2], viewport[3]);
}

void AirGlowPass::draw(const Camera3D& camera, const Vector4* lights, const Vector4* colors, int count, Vector3 haze,
                       float airGlow) {
    rlDrawRenderBatchActive();
    if (!prepare()) return;
    GlState s;
    s.save();
    const int x = s.viewport[0], y = s.viewport[1], w = s.viewport[2], h = s.viewport[3];
    const int hw = (w + 1) / 2, hh = (h + 1) / 2;
    const LightView view = lightViewOf(camera, (float)w / (float)h);
    const float padX = 2.0f * 2.0f / (float)w, padY = 2.0f * 2.0f / (float)h;
    const Matrix proj = rlGetMatrixProjection();
    // Window depth of the view-space point `ahead` metres in front of the eye; 0 at or before
    // the near plane (the sphere reaches the eye: nothing is in front of it).
    auto depthAhead = [&](float ahead) {
        if (ahead <= 0.02f) return 0.0f;
        const float z = -ahead;
        const float cz = proj.m10 * z + proj.m14, cw = proj.m11 * z + proj.m15;
        if (cw <= 0.0f) return 0.0f;
        return std::min(std::max((cz / cw) * 0.5f + 0.5f, 0.0f), 1.0f);
    };
    // Texel i of the half-size target stands for pixel 2i: a full-size x in device coordinates
    // lands on the half-size target's device coordinates by this.
    const float halfX = (float)w / (float)(2 * hw), halfY = (float)h / (float)(2 * hh);
    vertices_.clear();
    lightRects_.clear();
    NdcRect all;
    for (int i = 0; i < count; i++) {
        if (colors[i].w <= 0.0f) continue;
        // Only rays passing near enough to gather a visible glow: the rest of the sphere adds less
        // than a quarter of an 8-bit step.
        const float dens = 0.35f + 0.65f * std::exp(-haze.y * std::max(lights[i].y - haze.z, 0.0f));
        const float strength = std::max({colors[i].x, colors[i].y, colors[i].z}) * colors[i].w * dens * airGlow;
        const float reach = glowReach(lights[i].w, strength, kLeastGlow);
        if (reach <= 0.0f) continue;
        NdcRect r = sphereOnScreen(view, {lights[i].x, lights[i].y, lights[i].z, reach});
        if (r.empty()) continue;
        r = {std::max(-1.0f, r.x0 - padX), std::max(-1.0f, r.y0 - padY), std::min(1.0f, r.x1 + padX),
             std::min(1.0f, r.y1 + padY)};
        const float sphere[4] = {lights[i].x, lights[i].y, lights[i].z, lights[i].w * lights[i].w};
        const float k = colors[i].w * dens * airGlow;
        // The quad lies at the front of the sphere, a centimetre nearer for rounding.
        const Vector3 d{lights[i].x - view.eye.x, lights[i].y - view.eye.y, lights[i].z - view.eye.z};
        const float ndcZ = depthAhead(Vector3DotProduct(d, view.f) - lights[i].w - 0.01f) * 2.0f - 1.0f;
        const float qx0 = (r.x0 + 1.0f) * halfX - 1.0f, qx1 = (r.x1 + 1.0f) * halfX - 1.0f;
        const float qy0 = (r.y0 + 1.0f) * halfY - 1.0f, qy1 = (r.y1 + 1.0f) * halfY - 1.0f;
        const float quad[6][2] = {{qx0, qy0}, {qx1, qy0}, {qx1, qy1}, {qx0, qy0}, {qx1, qy1}, {qx0, qy1}};
        for (const auto& c : quad)
            vertices_.insert(vertices_.end(), {c[0], c[1], ndcZ, sphere[0], sphere[1], sphere[2], sphere[3],
                                               colors[i].x * k, colors[i].y * k, colors[i].z * k});
        all = {std::min(all.x0, r.x0), std::min(all.y0, r.y0), std::max(all.x1, r.x1), std::max(all.y1, r.y1)};
        lightRects_.push_back({std::max(0, (int)std::floor((r.x0 * 0.5f + 0.5f) * (float)w)),
                               std::max(0, (int)std::floor((r.y0 * 0.5f + 0.5f) * (float)h)),
                               std::min(w, (int)std::ceil((r.x1 * 0.5f + 0.5f) * (float)w)),
                               std::min(h, (int)std::ceil((r.y1 * 0.5f + 0.5f) * (float)h))});
    }
    if (vertices_.empty()) return;

    // Only the pixels of some light's rectangle are added to, and the texels they blend cleared.
    disjointRects(lightRects_, addRects_);
    auto quads = [&](float sx, float sy, auto&& corners) {
        rectVertices_.clear();
        for (const PixelRect& p : addRects_) {
            const PixelRect q = corners(p);
            const float x0 = (float)q.x0 * sx - 1.0f, y0 = (float)q.y0 * sy - 1.0f, x1 = (float)q.x1 * sx - 1.0f,
                        y1 = (float)q.y1 * sy - 1.0f;
            const float quad[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}};
            for (const auto& c : quad) {
                rectVertices_.insert(rectVertices_.end(), {c[0], c[1]});
                rectVertices_.resize(rectVertices_.size() + kVertexFloats - 2, 0.0f);
            }
        }
        glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(rectVertices_.size() * sizeof(float)), rectVertices_.data(),
                     GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, (GLsizei)(rectVertices_.size() / kVertexFloats));
    };
    // Their bounds.
    const int px0 = std::max(0, (int)std::floor((all.x0 * 0.5f + 0.5f) * (float)w)),
              py0 = std::max(0, (int)std::floor((all.y0 * 0.5f + 0.5f) * (float)h)),
              px1 = std::min(w, (int)std::ceil((all.x1 * 0.5f + 0.5f) * (float)w)),
              py1 = std::min(h, (int)std::ceil((all.y1 * 0.5f + 0.5f) * (float)h));
    // The texels those pixels blend, and the pixels those texels stand for.
    const int hx0 = px0 / 2, hy0 = py0 / 2, hx1 = std::min(hw, px1 / 2 + 2), hy1 = std::min(hh, py1 / 2 + 2);
    const int dx0 = 2 * hx0, dy0 = 2 * hy0, dx1 = std::min(w, 2 * hx1), dy1 = std::min(h, 2 * hy1);

    // The depth drawn so far, copied where the passes can read it.
    glEnable(GL_SCISSOR_TEST);
    glScissor(dx0, dy0, dx1 - dx0, dy1 - dy0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)s.drawFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, depthFbo_);
    glBlitFramebuffer(x, y, x + w, y + h, 0, 0, w, h, GL_DEPTH_BUFFER_BIT, GL_NEAREST);

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, accumFbo_);
    glViewport(0, 0, hw, hh);
    glScissor(hx0, hy0, hx1 - hx0, hy1 - hy0);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_TRUE);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, depthTex_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glUseProgram(halve_.id);
    glUniform1i(locHalveDepth_, 0);
    glUniform1f(locHalveBias_, proj.m10);
    // Pixel p blends texels p/2 and p/2 + 1 each way.
    quads(2.0f / (float)hw, 2.0f / (float)hh, [&](const PixelRect& p) {
        return PixelRect{p.x0 / 2, p.y0 / 2, std::min(hw, (p.x1 - 1) / 2 + 2), std::min(hh, (p.y1 - 1) / 2 + 2)};
    });

    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
    const Matrix vp = MatrixMultiply(rlGetMatrixModelview(), proj);
    const float16 inv = MatrixToFloatV(MatrixInvert(vp));
    glUseProgram(glow_.id);
    glUniformMatrix4fv(locInvVP_, 1, GL_FALSE, inv.v);
    glUniform3f(locCamPos_, camera.position.x, camera.position.y, camera.position.z);
    glUniform2f(locSize_, (float)w, (float)h);
    glUniform2f(locHalfSize_, (float)hw, (float)hh);
    glUniform1f(locGlowBias_, proj.m10);
    glUniform1i(locDepth_, 0);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(vertices_.size() * sizeof(float)), vertices_.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, (GLsizei)(vertices_.size() / kVertexFloats));
    glDisable(GL_DEPTH_TEST);

    // Added to the frame once.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)s.drawFbo);
    glViewport(x, y, w, h);
    glScissor(x + px0, y + py0, px1 - px0, py1 - py0);
    glUseProgram(add_.id);
    glUniform1i(locAccum_, 0);
    glUniform1i(locAddDepth_, 1);
    glUniform2i(locOrigin_, x, y);
    glUniform2i(locLastTexel_, hw - 1, hh - 1);
    glUniform1f(locDepthBias_, proj.m10);
    glBindTexture(GL_TEXTURE_2D, accumTex_);
    glActiveTexture(GL_TEXTURE1);
    GLint tex1 = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &tex1);
    glBindTexture(GL_TEXTURE_2D, depthTex_);
    glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
    quads(2.0f / (float)w, 2.0f / (float)h, [](const PixelRect& p) { return p; });
    glBindTexture(GL_TEXTURE_2D, (GLuint)tex1);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    s.restore();
}

void AirGlowPass::shutdown() {
    releaseTargets();
    for (Shader* p : {&glow_, &halve_, &add_})
        if (p->id) glDeleteProgram(p->id);
    glow_ = halve_ = add_ = Shader{};
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    vbo_ = vao_ = 0;
    broken_ = false;
}

}  // namespace gfx
