/*
 * Turns a map and a sky value into lighting inputs: a preset per sky, the horizontal extent of
 * painted solids, and fixed lights at lanterns and along lava. Short flashes sit in a bounded
 * vector that callers append to and age each frame. gatherLights merges statics, flashes and
 * per-frame lights into shader slot arrays, culling each one against a LightView built by
 * lightViewOf. shadowCameraFor sizes an orthographic sun camera by map extent, snaps a large map's
 * window to whole shadow texels, and leaves the projection and lightVP to shadowCameraCentred.
 */
#include "gfx/render/lights.h"

#include <algorithm>
#include <cmath>

#include "raymath.h"

namespace gfx {

// Day and Void get their own values, and any other sky value falls through to the last preset.
// Fields follow SkyPreset's order: sunDir, fogColor, skyTop, groundCol, ambTop, sunCol, fogP,
// haze, isDay, isVoid.
SkyPreset skyPreset(int sky) {
    if (sky == sim::Sky::Day)
        return SkyPreset{{-0.480210f, 0.688997f, -0.542846f}, {0.7f, 0.81f, 0.93f}, {0.17f, 0.39f, 0.78f},
                         {0.36f, 0.42f, 0.26f}, {0.56f, 0.66f, 0.86f}, {1.2f, 1.1f, 0.94f},
                         {0.0016f, 0.55f, 0.0f}, {0.0032f, 0.012f, 0.0f}, true, false};
    if (sky == sim::Sky::Void)
        return SkyPreset{{-0.349128f, 0.847883f, -0.399004f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f},
                         {0.34f, 0.34f, 0.38f}, {0.68f, 0.7f, 0.82f}, {1.0f, 0.97f, 0.92f},
                         {0.004f, 0.5f, 0.0f}, {0.0f, 0.15f, 0.0f}, false, true};
    return SkyPreset{{-0.318981f, 0.877197f, -0.358854f}, {0.15f, 0.11f, 0.11f}, {0.06f, 0.045f, 0.08f},
                     {0.34f, 0.25f, 0.2f}, {0.5f, 0.5f, 0.6f}, {0.98f, 0.92f, 0.86f},
                     {0.012f, 0.65f, 0.0f}, {0.03f, 0.15f, 0.0f}, false, false};
}

// Starts at 0, so a map with no painted solids has extent 0. Example: painted solids spanning x
// -30..12 and z -5..40 give 40.
float mapExtentOf(const sim::Map& map) {
    float extent = 0.0f;
    for (int i = 0; i < map.solidCount; i++) {
        const sim::Solid& s = map.solids[i];
        if (s.paint == sim::Paint::None) continue;
        extent = std::max({extent, std::fabs(s.min.x), std::fabs(s.max.x), std::fabs(s.min.z), std::fabs(s.max.z)});
    }
    return extent;
}

// Lanterns are taken before lava. Once kMaxStaticLights are held the whole function returns, so a
// map full of lanterns gets no lava lights.
void collectStaticLights(const sim::Map& map, std::vector<PointLight>& out) {
    out.clear();
    for (int i = 0; i < map.decorCount; i++) {
        if (out.size() >= (size_t)kMaxStaticLights) return;
        const sim::Decor& d = map.decor[i];
        if (d.kind != sim::DecorKind::Lantern) continue;
        // Any facing other than PosX, NegX or PosZ points down -z.
        Vector3 facing = d.facing == sim::Facing::PosX   ? Vector3{1.0f, 0.0f, 0.0f}
                         : d.facing == sim::Facing::NegX ? Vector3{-1.0f, 0.0f, 0.0f}
                         : d.facing == sim::Facing::PosZ ? Vector3{0.0f, 0.0f, 1.0f}
                                                         : Vector3{0.0f, 0.0f, -1.0f};
        // The light sits 0.55 out along the facing and 0.35 above the lantern's position.
        Vector3 p{d.pos.x + 0.55f * facing.x, d.pos.y + 0.35f, d.pos.z + 0.55f * facing.z};
        out.push_back(PointLight{p, 11.0f, {1.0f, 0.55f, 0.22f}, true, 0.2f});
    }
    for (int i = 0; i < map.solidCount; i++) {
        const sim::Solid& s = map.solids[i];
        if (s.paint != sim::Paint::Lava) continue;
        float dx = s.max.x - s.min.x, dz = s.max.z - s.min.z;
        // The strip of lights runs along the solid's longer side, and a square solid runs along x.
        bool alongX = dx >= dz;
        float length = alongX ? dx : dz;
        float start = alongX ? s.min.x : s.min.z;
        float across = alongX ? (s.min.z + s.max.z) * 0.5f : (s.min.x + s.max.x) * 0.5f;
        // One light per 8 m of length, never fewer than one. Example: length 20 gives n = 2 at
        // start+5 and start+15; length 3 gives one light at the middle.
        int n = std::max(1, (int)(length * 0.125f));
        for (int k = 0; k < n; k++) {
            if (out.size() >= (size_t)kMaxStaticLights) return;
            float along = start + ((float)k + 0.5f) * length / (float)n;
            Vector3 p = alongX ? Vector3{along, s.max.y + 1.2f, across} : Vector3{across, s.max.y + 1.2f, along};
            out.push_back(PointLight{p, 10.0f, {1.3f, 0.45f, 0.1f}, false, 0.2f});
        }
    }
}

// When full, the front element is the oldest, so the vector stays in insertion order.
void addFlash(std::vector<LightFlash>& flashes, const LightFlash& flash) {
    if (flashes.size() >= (size_t)kMaxFlashes) flashes.erase(flashes.begin());
    flashes.push_back(flash);
}

// remove_if keeps the survivors' relative order, which addFlash relies on to find the oldest at
// the front.
void ageFlashes(std::vector<LightFlash>& flashes, float dt) {
    for (LightFlash& f : flashes) f.age += dt;
    flashes.erase(std::remove_if(flashes.begin(), flashes.end(), [](const LightFlash& f) { return f.age >= f.life; }),
                  flashes.end());
}

// u is rebuilt from r and f, so the basis is orthonormal even when camera.up is not perpendicular
// to the view. sx and sy are sqrt(1 + slope^2), which turn a distance along r or u into a distance
// from the slanted side plane. Example: fovy 90 gives ty = 1 and sy ≈ 1.414.
LightView lightViewOf(const Camera3D& camera, float aspect) {
    LightView v{};
    v.eye = camera.position;
    v.f = Vector3Normalize(Vector3Subtract(camera.target, camera.position));
    v.r = Vector3Normalize(Vector3CrossProduct(v.f, camera.up));
    v.u = Vector3CrossProduct(v.r, v.f);
    v.ty = std::tan(camera.fovy * PI / 180.0f / 2.0f);
    v.tx = v.ty * aspect;
    v.sx = std::sqrt(v.tx * v.tx + 1.0f);
    v.sy = std::sqrt(v.ty * v.ty + 1.0f);
    return v;
}

// The sphere is rejected only when it lies wholly behind the eye or wholly outside one side plane,
// and there is no far test. Example: eye at the origin looking down +z with tx = 1, sx ≈ 1.414,
// and a light at x = 12, z = 10, r = 2: 12 is not above 10 + 2.83, so it is kept.
bool lightInView(const LightView& v, Vector3 c, float radius) {
    Vector3 d = Vector3Subtract(c, v.eye);
    float z = Vector3DotProduct(d, v.f);
    if (z < -radius) return false;
    if (std::fabs(Vector3DotProduct(d, v.r)) > v.tx * z + v.sx * radius) return false;
    if (std::fabs(Vector3DotProduct(d, v.u)) > v.ty * z + v.sy * radius) return false;
    return true;
}

// Flickering lights range over about 0.72..1.0 and steady ones over 0.8..1.0. The phase comes from
// the slot index j, not from the light itself.
float lightFlicker(bool flicker, float t, int j) {
    float fj = (float)j;
    if (flicker) return 0.86f + 0.09f * std::sin(11.0f * t + 1.7f * fj) + 0.05f * std::sin(23.0f * t + 0.9f * fj);
    return 0.9f + 0.1f * std::sin(1.3f * t + fj);
}

int gatherLights(const LightView& view, float time, const std::vector<PointLight>& statics,
                 const std::vector<LightFlash>& flashes, const std::vector<PointLight>& dynamics,
                 Vector4* positions, Vector4* colors, int* staticIndex) {
    int n = 0;
    for (size_t i = 0; i < statics.size(); i++) {
        const PointLight& l = statics[i];
        if (n >= kMaxShaderLights) break;
        // k uses n, the slot this light would take if it passes the view test.
        float k = lightFlicker(l.flicker, time, n);
        if (!lightInView(view, l.pos, l.radius)) continue;
        positions[n] = Vector4{l.pos.x, l.pos.y, l.pos.z, l.radius};
        colors[n] = Vector4{l.color.x * k, l.color.y * k, l.color.z * k, l.haze};
        if (staticIndex) staticIndex[n] = (int)i;
        n++;
    }
    // Slots from here on are flashes or dynamic lights, whose staticIndex is set to -1 below.
    const int firstMoving = n;
    for (const LightFlash& f : flashes) {
        if (n >= kMaxShaderLights) break;
        // A flash without a life is spent (and must not divide by zero).
        float s = f.life > 0.0f ? 1.0f - f.age / f.life : 0.0f;
        // s falls from 1 to 0 over the flash's life: the radius shrinks to 70% and the colour
        // fades by s^2. Example: at half life s = 0.5, so the radius is 0.85 * radius and the
        // colour is 0.25 of full.
        float radius = (0.3f * s + 0.7f) * f.radius;
        if (!lightInView(view, f.pos, radius)) continue;
        float s2 = s * s;
        positions[n] = Vector4{f.pos.x, f.pos.y, f.pos.z, radius};
        colors[n] = Vector4{f.color.x * s2, f.color.y * s2, f.color.z * s2, f.haze};
        n++;
    }
    for (const PointLight& l : dynamics) {
        if (n >= kMaxShaderLights) break;
        if (!lightInView(view, l.pos, l.radius)) continue;
        positions[n] = Vector4{l.pos.x, l.pos.y, l.pos.z, l.radius};
        colors[n] = Vector4{l.color.x, l.color.y, l.color.z, l.haze};
        n++;
    }
    if (staticIndex)
        for (int j = firstMoving; j < n; j++) staticIndex[j] = -1;
    return n;
}

// Small maps (extent <= 50) keep a fixed 46 m half-size window centred at the view origin, since
// centreX and centreY stay 0 from the value-initialisation. Larger maps use 64 m and follow the
// focus.
ShadowCamera shadowCameraFor(Vector3 sunDir, float mapExtent, Vector3 focus, int shadowSize) {
    ShadowCamera c{};
    bool small = mapExtent <= 50.0f;
    c.halfSize = small ? 46.0f : 64.0f;
    c.distance = small ? 200.0f : 300.0f;
    c.nearZ = 20.0f;
    c.farZ = small ? 400.0f : 600.0f;
    Vector3 eye = Vector3Scale(sunDir, c.distance);
    c.view = MatrixLookAt(eye, Vector3{0.0f, 0.0f, 0.0f}, Vector3{0.0f, 1.0f, 0.0f});
    if (!small) {
        // ax and ay are the view's x and y axes in world space: the first two rows of the
        // rotation, read from raylib's column-major fields.
        Vector3 ax{c.view.m0, c.view.m4, c.view.m8};
        Vector3 ay{c.view.m1, c.view.m5, c.view.m9};
        // Example: halfSize 64 with shadowSize 2048 gives a texel of 0.0625; x = 10.1 floors to
        // 161 texels, so centreX = 10.0625. The centre therefore moves only in whole texels.
        float texel = 2.0f * c.halfSize / (float)shadowSize;
        float x = Vector3DotProduct(focus, ax) - Vector3DotProduct(eye, ax);
        float y = Vector3DotProduct(focus, ay) - Vector3DotProduct(eye, ay);
        c.centreX = std::floor(x / texel) * texel;
        c.centreY = std::floor(y / texel) * texel;
    }
    return shadowCameraCentred(c, c.centreX, c.centreY);
}

// Everything except the centre, projection and lightVP is copied from cam, so a caller can slide
// the window without recomputing the view.
ShadowCamera shadowCameraCentred(const ShadowCamera& cam, float centreX, float centreY) {
    ShadowCamera c = cam;
    c.centreX = centreX;
    c.centreY = centreY;
    c.projection = MatrixOrtho(c.centreX - c.halfSize, c.centreX + c.halfSize, c.centreY - c.halfSize,
                               c.centreY + c.halfSize, c.nearZ, c.farZ);
    // lightVP is in raylib's MatrixMultiply order, view then projection.
    c.lightVP = MatrixMultiply(c.view, c.projection);
    return c;
}

}  // namespace gfx
