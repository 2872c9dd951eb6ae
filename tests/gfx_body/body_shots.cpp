// Pictures of the characters for looking at (not a test): every colour with every hat,
// standing and walking, from the front and the side, a ragdoll whose hat is in flight, and
// the three detail levels of every hat and body side by side. Usage: gfx_body_shots <folder>   (run under a display; see run_with_xvfb.sh)
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "../common/picture.h"
#include "gfx/body/blob_body.h"
#include "gfx/body/blob_draw.h"
#include "gfx/body/cowboy.h"
#include "gfx/body/detail.h"
#include "gfx/body/hats.h"
#include "gfx/body/ragdoll.h"
#include "gfx/guns/gun_models.h"
#include "gfx/guns/revolver.h"
#include "gfx/render/colors.h"
#include "gfx/render/renderer.h"
#include "raylib.h"
#include "raymath.h"
#include "rlgl.h"
#include "sim/player.h"

namespace {

// Size of the render target for the four lit grid pictures and the unlit one; main swaps in other
// sizes for the ragdoll and detail-level shots.
constexpr int kW = 1800, kH = 1120;

// Only prints whether the PNG was written; main decides the exit status from
// picture::failedWrites().
void save(RenderTexture2D rt, const std::string& path) {
  std::printf("%s %s\n", picture::savePng(rt, path) ? "wrote" : "FAILED to write", path.c_str());
}

// Twelve colours across, seven hats (none first) down; side views look along -x.
void grid(gfx::Renderer& r, RenderTexture2D rt, bool side, bool walking, const std::string& path) {
  Camera3D cam{};
  // Centres the camera on the grid: columns sit at colour × 1.3 for colours 0..11, so the middle
  // is 5.5 × 1.3 = 7.15; rows sit at (6 − hat) × 2.05, so the middle row is 3 × 2.05 = 6.15,
  // raised 0.9 to aim at the bodies rather than their feet.
  const float cx = 5.5f * 1.3f, cy = 3.0f * 2.05f + 0.9f;
  // The side view puts the camera out on +x and lays the columns along z instead of x (see s.pos
  // below), so the same grid is seen edge-on.
  cam.position = side ? Vector3{60, cy, cx} : Vector3{cx, cy, 60};
  cam.target = side ? Vector3{0, cy, cx} : Vector3{cx, cy, 0};
  cam.up = {0, 1, 0};
  // With an orthographic camera fovy is the visible height in world units, so 15 units hold the
  // seven rows, 2.05 apart, with room for bodies and hats.
  cam.fovy = 15.0f;
  cam.projection = CAMERA_ORTHOGRAPHIC;
  BeginTextureMode(rt);
  ClearBackground(Color{70, 78, 92, 255});
  BeginMode3D(cam);
  r.beginLit(cam);
  for (int hat = 0; hat < gfx::kHatCount; ++hat)
    for (int colour = 0; colour < 12; ++colour) {
      const float across = colour * 1.3f, up = (6 - hat) * 2.05f;
      sim::RemoteState s{};
      s.crouch = 1.6f;
      s.flags = sim::PlayerFlag::Alive | sim::PlayerFlag::OnGround;
      s.pos = side ? sim::V3{0, up, across} : sim::V3{across, up, 0};
      // Walking pictures arm columns by colour % 3: 0 gets gun 1, 1 gets gun 5, 2 stays unarmed;
      // standing pictures are all unarmed.
      s.gun = walking ? static_cast<uint8_t>(colour % 3 == 0 ? 1 : (colour % 3 == 1 ? 5 : 0)) : 0;
      gfx::CowboyAnim anim;
      if (walking) {
        s.vel = {0, 0, 6};
        // Each column runs a different number of frames, from 40 for colour 0 to 73 for colour 11,
        // so the walk cycle is caught at twelve different moments.
        for (int i = 0; i < 40 + colour * 3; ++i) anim.update(s, 1.0f / 60.0f);
      } else {
        // One update is enough to start the animation from the standing state.
        anim.update(s, 1.0f / 60.0f);
      }
      gfx::Pose pose = anim.pose(s);
      gfx::Eyes eyes;
      // Pupils are set by hand rather than simulated: x is −0.3, 0 or 0.3 by colour % 3, and all
      // look slightly down.
      eyes.eyes[0].offset = {0.3f * (colour % 3 - 1), -0.4f};
      eyes.eyes[1].offset = eyes.eyes[0].offset;
      gfx::drawCowboy(r, pose, eyes, colour, colour, false, static_cast<uint8_t>(hat),
                      static_cast<uint32_t>(hat + 100));
    }
  // Flushes the batched geometry while the 3D camera and lighting are still in effect.
  rlDrawRenderBatchActive();
  EndMode3D();
  EndTextureMode();
  save(rt, path);
}

// Poses a body that was never updated, throws it as a ragdoll and steps it 20 frames (a third of a
// second) so the hat is caught in flight; the printed positions let a reader check that without
// the picture.
void ragdollShot(gfx::Renderer& r, RenderTexture2D rt, const sim::Map& map, const std::string& path) {
  gfx::CowboyAnim anim;
  sim::RemoteState s{};
  s.crouch = 1.6f;
  s.yaw = 0.6f;
  gfx::Pose pose = anim.pose(s);
  gfx::Ragdoll doll;
  doll.start(pose, {0, 0, 0}, {-0.8f, 0, 0.6f}, 2, 4, 4, gfx::Hat::Cowboy);
  for (int i = 0; i < 20; ++i) doll.update(map, 1.0f / 60.0f);
  const Camera3D cam = picture::lookAt({1.5f, 2.0f, -4.5f}, {-0.4f, 1.2f, 0.4f}, 50.0f);
  BeginTextureMode(rt);
  ClearBackground(Color{70, 78, 92, 255});
  BeginMode3D(cam);
  r.beginLit(cam);
  // The map's only solid spans −6..6 in x and z, so the box needs just its size and a move to its
  // vertical centre.
  const sim::Solid& f = map.solids[0];
  r.boxXf(MatrixMultiply(MatrixScale(f.max.x - f.min.x, f.max.y - f.min.y, f.max.z - f.min.z),
                         MatrixTranslate(0, (f.min.y + f.max.y) / 2, 0)),
          Color{150, 120, 90, 255}, 0.0f);
  gfx::drawRagdoll(r, doll);
  rlDrawRenderBatchActive();
  EndMode3D();
  EndTextureMode();
  save(rt, path);
  std::printf("ragdoll: hat at (%.2f, %.2f, %.2f), head at (%.2f, %.2f, %.2f)\n", doll.hatPos.x, doll.hatPos.y,
              doll.hatPos.z, doll.pos[2].x, doll.pos[2].y, doll.pos[2].z);
}

// The detail levels side by side, large: each of the six hats on a walking body, at level 0,
// 1 and 2 from left to right (the coarse levels are normally seen only small).
void levelsShot(gfx::Renderer& r, RenderTexture2D rt, const std::string& path) {
  const Camera3D cam = picture::lookAt({0.0f, 5.3f, 17.5f}, {0.0f, 5.3f, 0.0f}, 28.0f);
  BeginTextureMode(rt);
  ClearBackground(Color{70, 78, 92, 255});
  BeginMode3D(cam);
  r.beginLit(cam);
  // Starts at 1 to leave out the no-hat case.
  for (int hat = 1; hat < gfx::kHatCount; ++hat)
    for (int level = 0; level < gfx::kDetailLevels; ++level) {
      sim::RemoteState s{};
      s.crouch = 1.6f;
      s.flags = sim::PlayerFlag::Alive | sim::PlayerFlag::OnGround;
      s.yaw = 0.5f;
      s.vel = {3, 0, 5};
      // level − 1 gives x offsets −1.6, 0, 1.6; odd hats go in the left block, even hats in the
      // right, two hats per row 2.4 apart. For example hat 3 at level 2: x = 1.6 − 2.6 = −1.0, y =
      // 1 × 2.4 + 2.0 = 4.4.
      s.pos = sim::V3{(level - 1) * 1.6f + (hat % 2 ? -2.6f : 2.6f), ((hat - 1) / 2) * 2.4f + 2.0f, 0};
      gfx::CowboyAnim anim;
      for (int i = 0; i < 30; ++i) anim.update(s, 1.0f / 60.0f);
      const gfx::Pose pose = anim.pose(s);
      Matrix hatXf;
      // drawBlob fills hatXf with where the hat belongs on this body, and drawHat must come after
      // it to use that transform at the same level.
      gfx::drawBlob(r, pose, gfx::Eyes{}, gfx::playerColor(hat), hat, gfx::blobUnlit, &hatXf,
                    static_cast<uint32_t>(200 + hat * 3 + level), level);
      gfx::drawHat(r, hat, hatXf, gfx::playerColor(hat), gfx::blobUnlit, level);
    }
  rlDrawRenderBatchActive();
  EndMode3D();
  EndTextureMode();
  save(rt, path);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = picture::outFolder(argc > 1 ? argv[1] : nullptr, "/tmp");
  // A window is needed for the GL context even though nothing is shown; without it nothing can be
  // drawn, so the program exits with 1.
  if (!picture::openHiddenWindow(320, 200, "body shots")) return 1;
  auto map = std::make_unique<sim::Map>();
  // The map is zeroed first so every field left unset reads as zero; the one solid is a 12 × 0.3 ×
  // 12 slab whose top is at y = 0.
  std::memset(map.get(), 0, sizeof(sim::Map));
  map->sky = 1;
  map->killY = -50;
  map->solids[0] = sim::Solid{{-6, -0.3f, -6}, {6, 0, 6}, 0, 14};
  map->solidCount = 1;
  gfx::Renderer r;
  // The renderer, bodies and hats are set up after the window and before any drawing, and main
  // releases them in the reverse order at the end.
  r.init(*map);
  gfx::loadBlobBodies();
  gfx::loadHats();
  RenderTexture2D rt = LoadRenderTexture(kW, kH);
  // blobUnlit is global state read while drawing, so it is put back to false after the unlit
  // picture and the later shots are lit.
  gfx::blobUnlit = false;
  grid(r, rt, false, false, dir + "/front-standing.png");
  grid(r, rt, false, true, dir + "/front-walking.png");
  grid(r, rt, true, false, dir + "/side-standing.png");
  grid(r, rt, true, true, dir + "/side-walking.png");
  gfx::blobUnlit = true;
  grid(r, rt, false, true, dir + "/front-walking-unlit.png");
  gfx::blobUnlit = false;
  UnloadRenderTexture(rt);
  rt = LoadRenderTexture(900, 600);
  ragdollShot(r, rt, *map, dir + "/ragdoll-hat-flying.png");
  UnloadRenderTexture(rt);
  rt = LoadRenderTexture(1600, 1100);
  levelsShot(r, rt, dir + "/detail-levels.png");
  UnloadRenderTexture(rt);
  gfx::unloadHats();
  gfx::unloadBlobBodies();
  r.shutdown();
  CloseWindow();
  // Any PNG that failed to write makes the run exit with 1.
  return picture::failedWrites() > 0 ? 1 : 0;
}
