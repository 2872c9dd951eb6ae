/*
 * Frame-by-frame camera maths as free functions that take and return plain values and keep no
 * state; the caller holds the eased values (scope, field of view, position) and feeds each frame's
 * result back in. Easing uses 1 - exp(-rate x dt), so the fraction closed per frame grows with the
 * frame time. Directions from yaw and pitch use the simulation's polySin and polyCos.
 */
#include "game/cameras.h"

#include <algorithm>
#include <cmath>

#include "sim/detmath.h"

namespace game {

float easeToward(float value, float goal, float rate, float dt) {
    // At rate 14 and dt 1/60, 1 - e^(-0.233), about 0.21 of the gap, closes each frame.
    return value + (goal - value) * (1.0f - std::exp(-rate * dt));
}

float fovTarget(float horizontalSpeed, bool sliding) {
    // Speed above 10.5 widens the view by 0.25 per unit, for at most 20 units: speed 20.5 gives 66
    // + 2.5 = 68.5.
    float target = kBaseFov + 0.25f * std::min(std::max(horizontalSpeed - 10.5f, 0.0f), 20.0f);
    if (sliding) target += 2.0f;
    return target;
}

float easeScope(float scope, bool raised, float dt) {
    const float next = easeToward(scope, raised ? 1.0f : 0.0f, 14.0f, dt);
    // Snapping ends the exponential tail, so a lowered scope reads exactly 0.
    return next < 0.002f ? 0.0f : next;
}

bool mayScope(bool dead, bool alive, uint8_t gun, uint8_t reloadTicks, bool gunHidden) {
    // Only gun 3 may scope, and not while reloading or with the gun hidden.
    return !dead && alive && gun == 3 && reloadTicks == 0 && !gunHidden;
}

float rollGoal(int k, bool sliding) { return 0.018f * static_cast<float>(k) + (sliding ? 0.06f : 0.0f); }

namespace {

float noise(float amplitude, float s, float t, float f1, float f2, float f3) {
    // Three sines at unrelated frequencies, weighted 1, 0.6 and 0.3, divided by their sum 1.9, so
    // the result stays within amplitude x s.
    return amplitude * s * (std::sin(f1 * t) + 0.6f * std::sin(f2 * t + 1.3f) + 0.3f * std::sin(f3 * t + 2.1f)) /
           1.9f;
}

}  // namespace

Vector3 shakeNoise(float heat, float scope, float t) {
    // Shake grows with heat squared and a full scope keeps 15% of it: heat 0.5 unscoped gives s =
    // 0.25.
    const float s = heat * heat * (1.0f - 0.85f * scope);
    return {noise(0.03f, s, t, 37.1f, 61.3f, 93.7f), noise(0.03f, s, t, 41.7f, 57.9f, 88.3f),
            noise(0.045f, s, t, 33.3f, 71.1f, 97.9f)};
}

Vector3 viewDirection(float yaw, float pitch) {
    const float cp = sim::polyCos(pitch);
    return {sim::polySin(yaw) * cp, sim::polySin(pitch), sim::polyCos(yaw) * cp};
}

float viewPitch(float pitch, float punchPitch, float noise) {
    return std::clamp(pitch + punchPitch + noise, -1.5f, 1.5f);
}

float firstPersonFovy(float fov, float scope, float fovKick) {
    // The zoom starts at scope 0.55 and completes at 0.95, smoothstepped between: scope 0.75 gives
    // v = 0.5 and u = 0.5.
    const float v = std::clamp((scope - 0.55f) / 0.4f, 0.0f, 1.0f);
    const float u = v * v * (3.0f - 2.0f * v);
    // Full zoom brings the field of view to 22 and the kick to a fifth; the 0.72 scale applies to
    // the whole sum.
    return kFirstPersonFovScale * (fov + (22.0f - fov) * u + (1.0f - 0.8f * u) * fovKick);
}

Vector3 rolledUp(Vector3 f, float rho) {
    Vector3 right = {-f.z, 0.0f, f.x};
    const float rl = std::sqrt(right.x * right.x + right.z * right.z);
    // A vertical forward leaves right at zero; up then reduces to straight up or down by the sign
    // of cos rho, with a fixed up as the last fallback.
    if (rl > 0.0f) right = {right.x / rl, 0.0f, right.z / rl};
    const float s = std::sin(rho), c = std::cos(rho);
    Vector3 up = {right.x * s, c, right.z * s};
    const float ul = std::sqrt(up.x * up.x + up.y * up.y + up.z * up.z);
    return ul > 0.0f ? Vector3{up.x / ul, up.y / ul, up.z / ul} : Vector3{0.0f, 1.0f, 0.0f};
}

Vector3 deathCameraStep(Vector3 viewPos, Vector3 body, Vector3 f, float dt) {
    // Eases toward a point 4.5 behind along the view's horizontal part and 3.2 above the body; f.y
    // plays no part.
    const float a = 1.0f - std::exp(-3.0f * dt);
    viewPos.x += (body.x - 4.5f * f.x - viewPos.x) * a;
    viewPos.y += (body.y + 3.2f - viewPos.y) * a;
    viewPos.z += (body.z - 4.5f * f.z - viewPos.z) * a;
    return viewPos;
}

Camera3D fixedViewCamera(const float pose[5]) {
    // Degrees to radians.
    const float yaw = pose[3] * 0.017453292f;
    const float pitch = pose[4] * 0.017453292f;
    const Vector3 f = viewDirection(yaw, pitch);
    Camera3D cam{};
    cam.position = {pose[0], pose[1], pose[2]};
    cam.target = {pose[0] + f.x, pose[1] + f.y, pose[2] + f.z};
    cam.up = {0.0f, 1.0f, 0.0f};
    cam.fovy = 70.0f;
    cam.projection = CAMERA_PERSPECTIVE;
    return cam;
}

Vector3 spectatorGoal(Vector3 pos, float yaw) {
    // The goal lies 3.6 out along the direction yaw + 0.5 radians and 1.5 above the player.
    const float a = yaw + 0.5f;
    return {pos.x + 3.6f * sim::polySin(a), pos.y + 1.5f, pos.z + 3.6f * sim::polyCos(a)};
}

int nearestCandidate(const Vector3* positions, int count, Vector3 from) {
    int best = -1;
    float bestDist = 1e9f;
    for (int i = 0; i < count; ++i) {
        const float dx = positions[i].x - from.x, dy = positions[i].y - from.y, dz = positions[i].z - from.z;
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        // A NaN distance never wins the strict comparison.
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best;
}

}  // namespace game
