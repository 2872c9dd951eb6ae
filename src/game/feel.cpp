// Shot feel: the kick and give-back of the view, the springs that shake, roll and push the
// camera, the muzzle light and the three sound layers of an own shot; the view punch and
// blood of a hit on the local player.
#include "game/feel.h"

#include <algorithm>
#include <cmath>

#include "game/game.h"
#include "gfx/render/spring.h"
#include "sim/weapons.h"

namespace game {

namespace {

// Converts the table's degrees into the radians that pitch and yaw are kept in.
constexpr float kDeg = 3.14159265358979f / 180.0f;

// Each row is one weapon id from 0 to 8, with its fields in GunFeel's order. An id above 8 reads
// row 0, whose zero kick, spread, heat and sound volumes leave such a shot without motion or
// sound. A lowAmmo of 0, as in rows 0, 2 and 6, turns the low-ammo tick off.
constexpr GunFeel kFeel[9] = {
    // kick yawSpr yawBias kickT recShare recDelay recT scoped | heat roll dip fov jolt flash radius thump action tail low
    {0, 0, 0, 0.05f, 1, 0, 0.2f, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},
    {3.6f, 0.9f, 0, 0.03f, 0.84f, 0.11f, 0.15f, 1, 0.34f, 1.4f, 0.035f, 2.4f, 0.35f, 1.1f, 9, 0.55f, 0.35f, 0.32f, 2},
    {8.5f, 2, 0, 0.035f, 0.8f, 0.14f, 0.24f, 1, 0.78f, 3.4f, 0.135f, 6.5f, 0.9f, 1.9f, 14, 1, 0.45f, 0.6f, 0},
    {8, 1.2f, 0, 0.04f, 0.72f, 0.16f, 0.34f, 0.8f, 0.48f, 1.8f, 0.08f, 3.2f, 0.65f, 1.4f, 12, 1, 0.45f, 0.6f, 1},
    {0.45f, 0.18f, 0.05f, 0.02f, 0.85f, 0.09f, 0.14f, 1, 0.075f, 0.45f, 0.01f, 0.6f, 0.08f, 0.75f, 7, 0.22f, 0.22f,
     0.1f, 10},
    {4.8f, 1, 0, 0.035f, 0.82f, 0.12f, 0.2f, 1, 0.4f, 1.6f, 0.06f, 2.8f, 0.45f, 1.2f, 11, 0.75f, 0.4f, 0.45f, 2},
    {8, 2.2f, 0, 0.035f, 0.8f, 0.12f, 0.24f, 1, 0.7f, 3.2f, 0.12f, 6, 0.85f, 1.9f, 14, 1, 0.45f, 0.6f, 0},
    {0.35f, 0.12f, 0.02f, 0.02f, 0.88f, 0.08f, 0.13f, 1, 0.06f, 0.35f, 0.008f, 0.5f, 0.07f, 0.7f, 6.5f, 0.2f, 0.2f,
     0.08f, 6},
    {0.8f, 0.28f, 0.04f, 0.025f, 0.8f, 0.1f, 0.16f, 1, 0.11f, 0.6f, 0.016f, 0.9f, 0.12f, 0.9f, 8.5f, 0.32f, 0.26f,
     0.2f, 6},
};

// Uniform -1..1 in steps of 0.001.
float unit(Game& g) { return static_cast<float>(g.random(-1000, 1000)) / 1000.0f; }

}  // namespace

const GunFeel& gunFeel(unsigned char weapon) { return kFeel[weapon > 8 ? 0 : weapon]; }

// Each fallback in these four lookups equals its table's entry 0, so an id above 8 sounds like id
// 0.
float actionPitch(unsigned char weapon) {
    static constexpr float k[9] = {1.1f, 1.1f, 0.9f, 0.8f, 1.35f, 0.95f, 0.9f, 1.45f, 1.2f};
    return weapon <= 8 ? k[weapon] : 1.1f;
}

float tailPitch(unsigned char weapon) {
    static constexpr float k[9] = {0.85f, 1.0f, 0.85f, 0.85f, 1.15f, 0.85f, 0.85f, 1.15f, 1.05f};
    return weapon <= 8 ? k[weapon] : 0.85f;
}

float shotPitchFactor(unsigned char weapon) {
    static constexpr float k[9] = {1, 1, 0.78f, 0.7f, 1.22f, 0.86f, 0.74f, 1.3f, 1.08f};
    return weapon <= 8 ? k[weapon] : 1.0f;
}

float shotVolumeFactor(unsigned char weapon) {
    static constexpr float k[9] = {1, 1, 1, 1.1f, 0.62f, 1.0f, 1.0f, 0.55f, 0.72f};
    return weapon <= 8 ? k[weapon] : 1.0f;
}

// Brings a yaw to within half a turn of zero. For example, 7.0 gives 7.0 - 6.2832 = 0.7168, and
// 3.2 rounds to one turn and gives -3.0832.
float wrapFeelYaw(float yaw) {
    if (yaw < -1e6f) yaw = 0.375f;
    if (yaw > 1e6f) yaw = 1e6f;
    const float turn = 6.28318530717959f;
    return yaw - turn * std::round(yaw / turn);
}

float clampPitch(float pitch) { return std::clamp(pitch, -1.5f, 1.5f); }

// Subtracting one shot's heat from heatAfter gives the heat the shot found. With heatPerShot 10
// and heatCap 100, a heatAfter of 40 gives 0.3.
float shotHeatFraction(unsigned char gun, int heatAfter) {
    if (gun == 0 || gun > 8) return 0.0f;
    const sim::WeaponSpec& gunRow = sim::weaponSpec(gun);
    if (gunRow.heatCap == 0) return 0.0f;
    return static_cast<float>(heatAfter - gunRow.heatPerShot) / static_cast<float>(gunRow.heatCap);
}

// Adds to kick, which updateFeel feeds into the view over kickTime, and to recover, which
// updateFeel gives back after recoverDelay. It also raises heat and starts the roll and dip. Five
// random draws are taken on every call, always in the same order.
void Game::feelShot(unsigned char gun, float heatFraction, int ammoLeft, Vector3 muzzle) {
    const GunFeel& row = gunFeelOrNone(gun);
    float k = 0.0f, d = 1.0f;
    // Gun 1 uses a kick that grows with heat instead of its row's kickDeg. At heatFraction 0.5, d
    // = 1.3 and the kick is 3.6 × 1.3 = 4.68 degrees, and d widens its yaw too. For ids above 8, k
    // stays 0.
    if (gun == 1) {
        d = 1.0f + 0.6f * std::clamp(heatFraction, 0.0f, 1.0f);
        k = 3.6f * kDeg * d;
    } else if (gun <= 8) {
        k = row.kickDeg * kDeg;
    }
    const float f = scope > 0.5f ? row.scopedKick : 1.0f;
    k *= f;
    const float u1 = unit(*this);
    // Pitch kick varies by ±10%: u1 = -1 gives 0.9k, and u1 = 1 gives 1.1k.
    const float p = k * (0.9f + 0.2f * (0.5f * u1 + 0.5f));
    const float u2 = unit(*this);
    const float y = (u2 * row.yawSpreadDeg + row.yawBiasDeg) * kDeg * d * f;
    shotWeapon = gun;
    sinceShot = 0.0f;
    kick.x += p;
    kick.y += y;
    // Only recoverShare of the kick is given back; at 0.84, 16% of the climb stays in the aim.
    recover.x += row.recoverShare * p;
    recover.y += row.recoverShare * y;
    heat = std::min(heat + row.heatAdd, 1.0f);
    const float u3 = unit(*this);
    // Roll takes a random side, and only its velocity is pushed.
    rollKickVel += (u3 >= 0.0f ? 1.0f : -1.0f) * row.rollDeg * kDeg * 30.0f;
    dipVel += 30.0f * row.dipKick;
    fovKick += row.fovKick;
    jolt = std::max(jolt, row.jolt);
    renderer.flashLight(muzzle, row.flashRadius,
                        {row.flashLevel, 0.72f * row.flashLevel, 0.38f * row.flashLevel}, 0.065f, 0.0f);
    const float u4 = unit(*this);
    // Thump pitch varies from 0.95 to 1.05. The action layer varies from 0.97 to 1.03 times
    // actionPitch.
    play(sfx::Id::Thump, row.thumpVolume, 0.5f, 0.95f + 0.1f * (0.5f * u4 + 0.5f));
    const float u5 = unit(*this);
    play(sfx::Id::Action, row.actionVolume, 0.5f, (0.97f + 0.06f * (0.5f * u5 + 0.5f)) * actionPitch(gun));
    play(sfx::Id::ShotTail, row.tailVolume, 0.5f, tailPitch(gun));
    // Pitch rises as the magazine empties. With lowAmmo 10, ammoLeft 10 gives 1.0, 5 gives 1.25
    // and 0 gives 1.5.
    if (row.lowAmmo > 0 && ammoLeft <= row.lowAmmo)
        play(sfx::Id::Tick, 0.45f, 0.5f,
             1.0f + 0.5f * (1.0f - static_cast<float>(ammoLeft) / static_cast<float>(row.lowAmmo)));
}

void Game::resetFeel() {
    kick = {};
    recover = {};
    heat = rollKick = rollKickVel = dip = dipVel = fovKick = jolt = rush = 0.0f;
}

// Each frame moves the share 1 - exp(-dt/T) of what remains of kick and recover, which keeps the
// motion the same at any frame rate. For example, dt 0.016 with kickTime 0.03 moves about 41%.
// Timings come from the last gun fired, even after a weapon switch.
void Game::updateFeel(float dt) {
    dryFireWait = std::max(dryFireWait - dt, 0.0f);
    sinceShot += dt;
    // While dead, all feel is zeroed on every frame.
    if (dead) resetFeel();
    const GunFeel& row = gunFeelOrNone(shotWeapon);
    const float a = 1.0f - std::exp(-dt / std::max(row.kickTime, 0.005f));
    const float dp = a * kick.x, dy = a * kick.y;
    kick.x -= dp;
    kick.y -= dy;
    pitch = clampPitch(pitch + dp);
    yaw = wrapFeelYaw(yaw - dy);
    // Mouse movement already going the give-back's way uses it up.
    if (lookDelta.y > 0.0f && recover.x > 0.0f) recover.x = std::max(recover.x - lookDelta.y, 0.0f);
    if (recover.y > 0.0f && lookDelta.x < 0.0f) recover.y = std::max(recover.y + lookDelta.x, 0.0f);
    if (recover.y < 0.0f && lookDelta.x > 0.0f) recover.y = std::min(recover.y + lookDelta.x, 0.0f);
    // Give-back waits until recoverDelay has passed while kick still applies, so the view climbs
    // before it settles.
    if (sinceShot > row.recoverDelay) {
        const float b = 1.0f - std::exp(-dt / std::max(row.recoverTime, 0.01f));
        const float rp = b * recover.x, ry = b * recover.y;
        recover.x -= rp;
        recover.y -= ry;
        pitch = clampPitch(pitch - rp);
        yaw = wrapFeelYaw(yaw + ry);
    }
    // Full heat drains in about 0.59 s.
    heat = std::max(heat - 1.7f * dt, 0.0f);
    gfx::stepSpring(rollKick, rollKickVel, 0.0f, 330.0f, 22.0f, dt, 4);
    gfx::stepSpring(dip, dipVel, 0.0f, 420.0f, 26.0f, dt, 4);
    // fovKick halves about every 0.063 s (ln 2 / 11). Jolt falls linearly, so a jolt of 0.9 is
    // gone in about 0.26 s.
    fovKick *= std::exp(-11.0f * dt);
    jolt = std::max(jolt - 3.5f * dt, 0.0f);
    rush = std::max(rush - 4.5f * dt, 0.0f);
}

// Strength runs from 0.035 up to 0.105 at 100 damage, times 1.6 for a head hit, so 50 damage to
// the head gives 0.112. The sideways part is zero when the bearing equals the yaw or its opposite.
void Game::aimPunch(int damage, bool head, float bearing) {
    if (dead) return;
    float s = 0.035f + 0.07f * static_cast<float>(std::min(damage, 100)) / 100.0f;
    if (head) s *= 1.6f;
    const float side = -std::sin(wrapFeelYaw(bearing - yaw));
    const float r = static_cast<float>(random(-100, 100)) / 100.0f;
    punchVel.x += 30.0f * s;
    punchVel.y += 30.0f * s * (0.45f * side + 0.25f * r);
    punchVel.z += 30.0f * s * (0.6f * side + 0.3f * r);
    viewmodel.dipVel -= 20.0f * s + 1.5f;
}

void Game::bleed(int damage, bool head, float bearing) {
    if (options.spectate) return;
    const float sx = std::sin(bearing), sz = std::cos(bearing);
    const sim::V3 p = client->own.pos;
    // Blood starts 0.25 units against the bearing and sprays that way. The amount runs from 0.8 to
    // 1.4 for the body and from 1.4 to 2.0 for the head, so 50 body damage gives 1.1.
    const float h = head ? 1.6375f : 1.1875f;
    const float amount = 0.6f * static_cast<float>(std::min(damage, 100)) / 100.0f + (head ? 1.4f : 0.8f);
    effects.blood({p.x - 0.25f * sx, p.y + h, p.z - 0.25f * sz}, {-sx, 0.15f, -sz}, amount);
}

}  // namespace game
