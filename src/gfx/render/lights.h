#pragma once
// The CPU side of the renderer's lighting: sky presets, a map's extent and static lights, flash
// ageing, gathering the lights of one view, and the shadow camera. No graphics calls.

#include <vector>

#include "raylib.h"
#include "sim/map.h"

namespace gfx {

// A point light of the map (lanterns, lava) or of one frame (pixel glows).
struct PointLight {
    Vector3 pos;
    float radius;   // nothing beyond it is lit
    Vector3 color;  // linear RGB, may exceed 1
    bool flicker;   // lanterns flicker, everything else is steady
    float haze;     // how much it glows in the haze; 0 for none
};

// A short-lived light (muzzle flashes, bursts).
struct LightFlash {
    Vector3 pos;
    float radius;
    Vector3 color;
    float age;   // seconds since it was added
    float life;  // seconds
    float haze;
};

constexpr int kMaxFlashes = 8;
constexpr int kMaxStaticLights = 48;
constexpr int kMaxShaderLights = 80;

// The light and sky values of one sky byte: 1 day, 2 void, anything else night.
struct SkyPreset {
    Vector3 sunDir;
    Vector3 fogColor;
    Vector3 skyTop;
    Vector3 groundCol;
    Vector3 ambTop;
    Vector3 sunCol;
    Vector3 fogP;
    Vector3 haze;
    bool isDay;
    bool isVoid;
};
SkyPreset skyPreset(int sky);

// Largest |x| or |z| of any solid whose paint is not 0 (heights do not count).
float mapExtentOf(const sim::Map& map);

// Lanterns, then lava lights, at most 48 in all, appended to `out` (which is emptied first).
void collectStaticLights(const sim::Map& map, std::vector<PointLight>& out);

// Adds a flash, dropping the oldest when 8 are held.
void addFlash(std::vector<LightFlash>& flashes, const LightFlash& flash);
// Ages every flash by dt and removes the expired ones, keeping order.
void ageFlashes(std::vector<LightFlash>& flashes, float dt);

// The view a light is tested against: eye, forward, right, true up and the frustum slopes.
struct LightView {
    Vector3 eye, f, r, u;
    float tx, ty, sx, sy;
};
// aspect = render width / height (height taken as at least 1 by the caller).
LightView lightViewOf(const Camera3D& camera, float aspect);
bool lightInView(const LightView& view, Vector3 centre, float radius);

// Brightness factor of the light gathered into slot j at time t.
float lightFlicker(bool flicker, float t, int j);

// Gathers statics, flashes and dynamics, in that order, into at most 80 slots of position/radius
// and colour/haze. Returns the number of slots used. With `staticIndex`, each slot's index in
// statics is written there (-1 for a flash or a dynamic light).
int gatherLights(const LightView& view, float time, const std::vector<PointLight>& statics,
                 const std::vector<LightFlash>& flashes, const std::vector<PointLight>& dynamics,
                 Vector4* positions, Vector4* colors, int* staticIndex = nullptr);

// The orthographic sun camera of the shadow pass.
struct ShadowCamera {
    float halfSize, distance, nearZ, farZ;
    float centreX, centreY;  // centre of the window in the view's x and y
    Matrix view;
    Matrix projection;
    Matrix lightVP;  // MatrixMultiply(view, projection)
};
ShadowCamera shadowCameraFor(Vector3 sunDir, float mapExtent, Vector3 focus, int shadowSize);
// The same camera with its window centred on (centreX, centreY) of its view.
ShadowCamera shadowCameraCentred(const ShadowCamera& cam, float centreX, float centreY);
// Texels a large map's shadow window lets its focus stray from the centre before it follows: a
// window that stays put lets the shadow pass restore only where casters drew. The window still
// reaches 60 m round the focus.
constexpr int kShadowWindowSlack = 128;

}  // namespace gfx
