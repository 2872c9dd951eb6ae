// Renders the guns to PNG files for people to look at (not a test): every gun in a character's
// hand, the models side by side (and as boxes), the first-person gun of every weapon with its
// reloads, the gun pads, and loose and thrown guns with a trail.
// Usage: gfx_guns_shots [models folder] [output folder]. Run it on a display, e.g. through
// tests/gamelib/run_with_xvfb.sh.

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "../common/picture.h"
#include "gfx/body/anim.h"
#include "gfx/body/blob_body.h"
#include "gfx/body/blob_draw.h"
#include "gfx/body/cowboy.h"
#include "gfx/body/hats.h"
#include "gfx/guns/gun_anchors.h"
#include "gfx/guns/gun_draw.h"
#include "gfx/guns/gun_math.h"
#include "gfx/guns/gun_models.h"
#include "gfx/guns/gun_pads.h"
#include "gfx/guns/loose_guns.h"
#include "gfx/guns/revolver.h"
#include "gfx/guns/viewmodel.h"
#include "gfx/render/renderer.h"
#include "raymath.h"
#include "rlgl.h"
#include <epoxy/gl.h>
#include "sim/map.h"
#include "sim/records.h"

namespace {

using namespace gfx::gunmath;

// Width and height of the hidden window and of the one render texture that every picture reuses,
// so each PNG comes out 800 by 450.
constexpr int kW = 800;
constexpr int kH = 450;

// Set by main from the second argument or a fallback folder; save joins each picture name onto it.
std::string gOut;
// Starts from the build-time folder and is replaced by the first command-line argument when one is
// given.
std::string gModels = TULMO_GUN_MODEL_DIR;

Camera3D cam(Vector3 pos, Vector3 target, float fovy = 45) { return picture::lookAt(pos, target, fovy); }

// A failed write is only printed here and the run goes on; main turns the count of failed writes
// into its exit code.
void save(RenderTexture2D rt, const std::string& name) {
  const std::string path = gOut + "/" + name + ".png";
  std::printf("shots: %s %s\n", path.c_str(), picture::savePng(rt, path) ? "written" : "FAILED");
}

// The slab is 40 by 40 and 0.1 thick, centred 0.05 below y, so its top face is meant to lie at y
// for the guns and characters to rest on.
void floorBox(gfx::Renderer& r, float y = 0) {
  r.boxXf(mul(T(0, y - 0.05f, 0), S({40, 0.1f, 40})), Color{176, 146, 110, 255}, 0);
}

// One picture: draw() in the lit pass over the sky, then glows() (the additive glows) after it.
template <class Draw, class Glows>
void scene(gfx::Renderer& r, RenderTexture2D rt, const Camera3D& c, Draw&& draw, float time, Glows&& glows) {
  // Set before anything is drawn so that the lit pass and the glows both see the same moment.
  r.time = time;
  BeginTextureMode(rt);
  ClearBackground(BLACK);
  BeginMode3D(c);
  BeginShaderMode(r.lit);
  r.beginLit(c);
  r.sky();
  draw();
  // The batch is flushed while the lit shader is still bound, so batched boxes are drawn lit; the
  // glows then run after EndShaderMode but still inside the 3D camera.
  r.flushBatch();
  EndShaderMode();
  glows();
  EndMode3D();
  EndTextureMode();
}

template <class Draw>
void scene(gfx::Renderer& r, RenderTexture2D rt, const Camera3D& c, Draw&& draw, float time = 1.0f) {
  // The picture without glows passes an empty glow pass.
  scene(r, rt, c, draw, time, [] {});
}

void loadModels() {
  gfx::loadRevolverModel((gModels + "/revolver.kgun").c_str());
  // Only ids 2 to 8 go through loadGunModel, since the revolver has its own loader above; each
  // kFiles entry is offset by seven characters before being joined onto the models folder.
  for (int id = 2; id <= 8; id++) gfx::loadGunModel(id, (gModels + "/" + (gfx::kFiles[id] + 7)).c_str());
}

// Four guns laid on their sides, large, two by two.
void models(gfx::Renderer& r, RenderTexture2D rt, int first, const char* name) {
  const Camera3D c = cam({0, 1.7f, 3.4f}, {0, 1.0f, 0});
  scene(r, rt, c, [&] {
    floorBox(r);
    for (int k = 0; k < 4; k++) {
      const int id = first + k;
      // k % 2 picks the column and k / 2 the row: k = 0 sits at (-1.05, 1.55), k = 3 at (1.05,
      // 0.6).
      const Vector3 at = {-1.05f + 2.1f * (float)(k % 2), 1.55f - 0.95f * (float)(k / 2), 0};
      // Barrel to the right of the picture, its right side toward the camera.
      const float size = id == 1 ? 5.5f : 3.2f / (gfx::kBoxHi[id].z - gfx::kBoxLo[id].z) / gfx::gunScale((uint8_t)id) * 0.55f;
      gfx::drawGun(r, (uint8_t)id, gfx::centred((uint8_t)id, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}, at, size), gfx::GunLook{});
    }
  });
  save(rt, name);
}

// A character standing at x with full health and six rounds; only the gun and place differ between
// the four.
sim::RemoteState standing(uint8_t gun, float x, float yaw) {
  sim::RemoteState s{};
  s.slot = 0;
  s.flags = 0x01 | 0x02;  // alive, on the ground
  s.pos = {x, 0, 0};
  s.yaw = yaw;
  s.pitch = 0.1f;
  s.crouch = 1.6f;
  s.health = 100;
  s.ammo = 6;
  s.gun = gun;
  return s;
}

void held(gfx::Renderer& r, RenderTexture2D rt, int first, const char* name) {
  const Camera3D c = cam({0.9f, 1.7f, 3.9f}, {0.9f, 1.1f, 0});
  scene(r, rt, c, [&] {
    floorBox(r);
    for (int k = 0; k < 4; k++) {
      const uint8_t gun = (uint8_t)(first + k);
      sim::RemoteState s = standing(gun, -0.9f + 1.2f * (float)k, 1.9f);
      gfx::CowboyAnim anim;
      // Thirty steps of 1/60 s run half a second of animation before the pose is taken.
      for (int f = 0; f < 30; f++) anim.update(s, 1.0f / 60);
      const gfx::Pose pose = anim.pose(s);
      gfx::drawCowboy(r, pose, anim.eyes, k * 3, k, false, (uint8_t)(1 + k));
      // The held gun as the character drawing places it.
      if (gun == 1)
        gfx::drawRevolver(r, gfx::heldGunXf(pose), {pose.hammer, 0, pose.cylinder, 0, 6, true, 0});
      else
        gfx::drawGun(r, gun, gfx::heldGunXf(pose), gfx::GunLook{});
    }
  });
  save(rt, name);
}

// The first-person gun over a plain floor, drawn after a depth clear as the frame does.
void firstPerson(gfx::Renderer& r, RenderTexture2D rt, const gfx::Viewmodel& vm, const char* name) {
  // The eye is at height 1.5 looking slightly down; the gun camera keeps its place but takes the
  // viewmodel's own field of view.
  const Camera3D world = cam({0, 1.5f, 0}, {0, 1.45f, 1}, 70);
  Camera3D gunCam = world;
  gunCam.fovy = vm.fovy();
  r.time = 1;
  BeginTextureMode(rt);
  ClearBackground(BLACK);
  BeginMode3D(world);
  BeginShaderMode(r.lit);
  r.beginLit(world);
  r.sky();
  floorBox(r);
  r.boxXf(mul(T(0, 1, 6), S({3, 2, 0.3f})), Color{120, 84, 60, 255}, 0);
  r.flushBatch();
  EndShaderMode();
  EndMode3D();
  // The world batch is drawn before the depth clear; left pending, it would be drawn after the
  // clear and could cover the gun.
  rlDrawRenderBatchActive();
  // With depth cleared, the wall 6 m ahead can never cut into the gun.
  glClear(GL_DEPTH_BUFFER_BIT);
  BeginMode3D(gunCam);
  BeginShaderMode(r.lit);
  r.beginLit(gunCam);
  vm.draw(r, gunCam);
  r.flushBatch();
  EndShaderMode();
  EndMode3D();
  EndTextureMode();
  save(rt, name);
}

gfx::Viewmodel viewmodel(uint8_t weapon) {
  gfx::Viewmodel vm;
  vm.weapon = weapon;
  // Weapon 4 gets 50 rounds, every other weapon 6.
  vm.ammo = weapon == 4 ? 50 : 6;
  return vm;
}

void firstPersonSet(gfx::Renderer& r, RenderTexture2D rt, const std::string& prefix) {
  // Indexed by weapon id, so slot 0 stays empty.
  const char* names[9] = {"", "revolver", "shotgun", "sniper", "smg", "lever", "coach", "subgun", "carbine"};
  for (uint8_t w = 1; w <= 8; w++) firstPerson(r, rt, viewmodel(w), (prefix + names[w]).c_str());
  struct Moment {
    uint8_t weapon;
    float reload, inspect, cycle;
    int shown, ammo;
    const char* name;
  };
  // Each moment sets one of reload, inspect or cycle and gives -1 to the other two; shown rounds
  // and ammo are copied onto the viewmodel as they stand.
  const Moment moments[] = {
      {1, 0.45f, -1, -1, 1, 0, "revolver-reload"},    {1, 0.22f, -1, -1, 0, 0, "revolver-eject"},
      {1, -1, 0.3f, -1, 0, 6, "revolver-twirl"},       {2, 0.3f, -1, -1, 0, 0, "shotgun-reload"},
      {2, -1, -1, 0.3f, 0, 4, "shotgun-pump"},         {3, -1, -1, 0.4f, 0, 4, "sniper-bolt"},
      {4, 0.3f, -1, -1, 0, 0, "smg-reload"},           {5, 0.82f, -1, -1, 7, 7, "lever-reload"},
      {5, -1, 0.4f, -1, 0, 7, "lever-twirl"},          {6, 0.5f, -1, -1, 2, 0, "coach-reload"},
      {7, 0.3f, -1, -1, 0, 0, "subgun-reload"},        {8, 0.25f, -1, -1, 0, 0, "carbine-reload"},
  };
  for (const Moment& m : moments) {
    gfx::Viewmodel vm = viewmodel(m.weapon);
    vm.reload = m.reload;
    vm.inspect = m.inspect;
    vm.cycle = m.cycle;
    vm.shownRounds = m.shown;
    vm.ammo = m.ammo;
    firstPerson(r, rt, vm, (prefix + m.name).c_str());
  }
}

std::unique_ptr<sim::Map> padMap() {
  auto map = std::make_unique<sim::Map>();
  *map = sim::Map{};
  map->sky = sim::Sky::Night;
  map->gunPadCount = 8;
  for (int i = 0; i < 8; i++) {
    // Eight pads 1.5 apart, from x = -5.25 to 5.25, centred on the origin, each holding weapon i +
    // 1.
    map->gunPads[i].pos = {-5.25f + 1.5f * (float)i, 0, 0};
    map->gunPads[i].weapon = (uint8_t)(i + 1);
  }
  return map;
}

void pads(gfx::Renderer& r, RenderTexture2D rt, const char* name) {
  auto map = padMap();
  gfx::GunPadLook looks[16];
  looks[2] = {2, 8, 10};    // taken: the dial three quarters filled
  looks[5] = {0, 8, 0.2f};  // just back: popping in
  const Camera3D c = cam({0, 3.2f, 7.5f}, {0, 0.8f, 0}, 50);
  const float time = 1.3f;
  scene(
      r, rt, c,
      [&] {
        floorBox(r);
        gfx::drawGunPads(r, *map, looks, time);
      },
      time, [&] { gfx::gunPadGlow(r, *map, looks, time, c); });
  save(rt, name);
}

void loose(gfx::Renderer& r, RenderTexture2D rt, const char* name) {
  const Camera3D c = cam({0, 2.6f, 5.0f}, {0, 0.5f, 0}, 50);
  const float now = 2.0f;
  // A shotgun thrown from the left, tumbling, with its trail.
  gfx::ThrowTrail trail{};
  sim::Item flying{};
  flying.gun = 2;
  flying.flags = sim::ItemFlag::Flying;
  // Thirteen samples over 0.2 s of a thrown arc; at t = 0.2 the gun is at x = -0.7, y = 1.2 + 0.6
  // - 0.196 = 1.604. Trail times run from now - 0.2 up to now.
  for (int k = 0; k <= 12; k++) {
    const float t = (float)k / 60.0f;
    flying.pos = {-2.5f + 9 * t, 1.2f + 3 * t - 4.9f * t * t, 0.5f};
    trail.add({flying.pos.x, flying.pos.y, flying.pos.z}, now - 0.2f + t);
  }
  // The velocity at the last sample: 3 - 9.8 × 0.2 = 1.04 upward.
  flying.vel = {9, 3 - 9.8f * 0.2f, 0};
  scene(
      r, rt, c,
      [&] {
        floorBox(r);
        for (int id = 1; id <= 8; id++) {
          sim::Item item{};
          item.gun = (uint8_t)id;
          item.flags = sim::ItemFlag::Resting;
          item.pos = {-2.8f + 0.8f * (float)(id - 1), 0, -0.6f};
          // The last argument differs per gun, 1.1 for id 1 up to 6.0 for id 8.
          gfx::drawLooseGun(r, item.gun, gfx::looseGunXf(item, 0, 0, 0.4f + 0.7f * (float)id));
        }
        gfx::drawLooseGun(r, flying.gun, gfx::looseGunXf(flying, 2.3f, 0, 0));
      },
      now,
      [&] {
        // The glows sit at the same places as the resting guns drawn in the lit pass.
        for (int id = 1; id <= 8; id++) gfx::looseGunGlow(r, c, {-2.8f + 0.8f * (float)(id - 1), 0, -0.6f}, 0.9f);
        gfx::drawThrowTrail(r, c, trail, now);
      });
  save(rt, name);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) gModels = argv[1];
  gOut = picture::outFolder(argc > 2 ? argv[2] : nullptr, "/tmp/shots-guns");
  // Without a window there is no GL context, so nothing can be drawn.
  if (!picture::openHiddenWindow(kW, kH, "gun shots")) return 1;
  RenderTexture2D rt = LoadRenderTexture(kW, kH);
  auto map = std::make_unique<sim::Map>();
  *map = sim::Map{};
  map->sky = sim::Sky::Day;
  gfx::Renderer r;
  r.init(*map);
  gfx::loadBlobBodies();
  gfx::loadHats();

  // Without models: box guns everywhere.
  models(r, rt, 1, "boxes-models-1-4");
  models(r, rt, 5, "boxes-models-5-8");
  firstPerson(r, rt, viewmodel(1), "boxes-fp-revolver");
  firstPerson(r, rt, viewmodel(3), "boxes-fp-sniper");
  pads(r, rt, "boxes-pads");

  // The timing covers reading and GPU upload of all the models.
  const double t0 = GetTime();
  loadModels();
  std::printf("shots: loading the eight models with GPU upload took %.2f ms\n", (GetTime() - t0) * 1000);
  models(r, rt, 1, "models-1-4");
  models(r, rt, 5, "models-5-8");
  held(r, rt, 1, "held-1-4");
  held(r, rt, 5, "held-5-8");
  firstPersonSet(r, rt, "fp-");
  pads(r, rt, "pads");
  loose(r, rt, "loose-thrown");

  // GPU resources are released before the renderer shuts down and the window, with its context,
  // closes.
  gfx::unloadRevolverModel();
  gfx::unloadGunModels();
  gfx::unloadHats();
  gfx::unloadBlobBodies();
  UnloadRenderTexture(rt);
  r.shutdown();
  CloseWindow();
  // Any PNG that failed to write makes the run exit with 1.
  return picture::failedWrites() > 0 ? 1 : 0;
}
