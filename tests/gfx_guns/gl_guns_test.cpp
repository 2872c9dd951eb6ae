// The gun drawing through the real renderer on a hidden window (Mesa under Xvfb), checked by
// pixel probes: box guns, an uploaded revolver model, pad glows (none in depth-only passes, GL
// state restored) and a throw trail.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <epoxy/gl.h>
#include <memory>

#include "../common/picture.h"
#include "gfx/guns/gun_anchors.h"
#include "gfx/guns/gun_draw.h"
#include "gfx/guns/gun_math.h"
#include "gfx/guns/gun_models.h"
#include "gfx/guns/gun_pads.h"
#include "gfx/guns/loose_guns.h"
#include "gfx/guns/model_loading.h"
#include "gfx/guns/revolver.h"
#include "gfx/guns/revolver_model.h"
#include "gfx/render/renderer.h"
#include "guns_test_util.h"
#include "rlgl.h"
#include "sim/map.h"

namespace {

using namespace gfx::gunmath;

constexpr int kSize = 64;

class GunsGl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    map = new sim::Map;
    std::memset(map, 0, sizeof(sim::Map));
    map->killY = -50;
    r = new gfx::Renderer();
    r->init(*map);
  }
  static void TearDownTestSuite() {
    r->shutdown();
    delete r;
    delete map;
  }
  void SetUp() override { target = LoadRenderTexture(kSize, kSize); }
  void TearDown() override { UnloadRenderTexture(target); }

  static Camera3D side() { return picture::lookAt({2, 0, 0}, {0, 0, 0}, 45); }
  // Lit drawing (guns) or plain drawing (the additive glows, drawn after the lit pass).
  void begin(const Camera3D& c, Color clear = BLACK, bool lit = true) {
    BeginTextureMode(target);
    ClearBackground(clear);
    BeginMode3D(c);
    lit_ = lit;
    if (lit) {
      BeginShaderMode(r->lit);
      r->beginLit(c);
    }
  }
  void end() {
    if (lit_) r->flushBatch();
    rlDrawRenderBatchActive();
    if (lit_) EndShaderMode();
    EndMode3D();
    EndTextureMode();
  }
  bool lit_ = true;
  int brightnessAt(int x, int y) {
    const Color c = picture::readPixel(target, x, y);
    return c.r + c.g + c.b;
  }

  static gfx::Renderer* r;
  static sim::Map* map;
  RenderTexture2D target{};
};

gfx::Renderer* GunsGl::r = nullptr;
sim::Map* GunsGl::map = nullptr;

TEST_F(GunsGl, BoxGunsShowWithoutModels) {
  gfx::unloadGunModels();
  gfx::unloadRevolverModel();
  // Dark guns against a white background.
  begin(side(), WHITE);
  // A sniper box across the middle of the view, 3 times its size.
  gfx::drawGun(*r, 3, gfx::centred(3, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, 3 / 0.54f), gfx::GunLook{});
  end();
  EXPECT_LT(brightnessAt(kSize / 2, kSize / 2), 400);
  EXPECT_EQ(brightnessAt(kSize / 2, 2), 765);  // nothing above it

  begin(side(), WHITE);
  gfx::drawGun(*r, 1, gfx::centred(1, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, 6), gfx::GunLook{});
  end();
  // The box revolver's pieces leave gaps: some probe near the middle falls on one.
  int darkest = 765;
  for (int y = 20; y < 44; y += 3)
    for (int x = 20; x < 44; x += 3) darkest = std::min(darkest, brightnessAt(x, y));
  EXPECT_LT(darkest, 400);
}

// The first-person gun gets only the lights that reach it or the air between it and the eye:
// the picture is the one every light gives, and a light left out that did reach shows.
TEST_F(GunsGl, AGunLitByTheLightsReachingItLooksAsLitByAll) {
  gfx::unloadGunModels();
  gfx::unloadRevolverModel();
  const Camera3D cam = side();
  const Matrix gun = gfx::centred(3, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, 3 / 0.54f);
  gfx::GunPieces pieces;
  gfx::gunPieces(3, gun, gfx::GunLook{}, false, pieces);
  gfx::Bounds reach = gfx::piecesBounds(pieces);
  reach.add(cam.position);
  ASSERT_FALSE(reach.empty());
  r->statics = {
      {{0.3f, 0.4f, 0.2f}, 1.5f, {2.0f, 0.6f, 0.2f}, false, 1.0f},   // beside the gun
      {{2.3f, 0.3f, 0.0f}, 0.6f, {0.2f, 0.4f, 2.0f}, false, 1.0f},   // by the eye: only its glow in the air
      {{-9.0f, 0.0f, 0.0f}, 2.0f, {0.0f, 2.0f, 0.0f}, false, 1.0f},  // far behind the gun
  };
  auto shot = [&](const gfx::Bounds* limit) {
    begin(cam, WHITE);
    if (limit) r->limitLights(*limit);
    gfx::drawGun(*r, 3, gun, gfx::GunLook{});
    end();
    std::vector<Color> px;
    for (int y = 2; y < kSize; y += 4)
      for (int x = 2; x < kSize; x += 4) px.push_back(picture::readPixel(target, x, y));
    return px;
  };
  const std::vector<Color> all = shot(nullptr);
  const std::vector<Color> limited = shot(&reach);
  gfx::Bounds gunOnly = gfx::piecesBounds(pieces);  // leaves the glow by the eye out
  const std::vector<Color> tooFew = shot(&gunOnly);
  r->statics.clear();
  int same = 0, changed = 0;
  for (size_t i = 0; i < all.size(); i++) {
    same += std::memcmp(&all[i], &limited[i], sizeof(Color)) == 0;
    changed += std::memcmp(&all[i], &tooFew[i], sizeof(Color)) != 0;
  }
  EXPECT_EQ(same, (int)all.size());
  EXPECT_GT(changed, 0);
}

TEST_F(GunsGl, UploadedRevolverModelDraws) {
  gfx::unloadRevolverModel();
  gfx::kgun::Writer w;
  for (const char* s : {"frame", "cylinder", "crane", "ejector", "hammer", "trigger", "round", "empty"}) {
    w.part(s);
    // A box-sized pair of triangles facing +x, the camera's side.
    const Vector3 n = {1, 0, 0};
    const Vector3 a = {0.02f, -0.1f, -0.1f}, b = {0.02f, -0.1f, 0.1f}, c = {0.02f, 0.1f, 0.1f}, d = {0.02f, 0.1f, -0.1f};
    for (Vector3 p : {a, b, c, a, c, d}) w.vertex({p, n, 200, 120, 60, 0});
  }
  const auto bytes = w.bytes();
  gunstest::LogRecorder log;
  ASSERT_TRUE(gfx::loadRevolverModelData("r", bytes.data(), bytes.size()));
  EXPECT_NE(gfx::revolverModel().parts[gfx::kFrame].vaoId, 0u);
  begin(side(), WHITE);
  gfx::drawRevolver(*r, mul(Sc(3), T(0, -0.05f, -0.05f)), gfx::RevolverLook{});
  end();
  EXPECT_LT(brightnessAt(kSize / 2, kSize / 2), 700);
  gfx::unloadRevolverModel();
  EXPECT_EQ(gfx::revolverModel().parts[gfx::kFrame].vaoId, 0u);
}

TEST_F(GunsGl, PadGlowOnlyInTheColourPassAndStateRestored) {
  sim::Map pads = *map;
  pads.gunPadCount = 1;
  pads.gunPads[0].pos = {0, -1.2f, 0};
  pads.gunPads[0].weapon = 2;
  gfx::GunPadLook looks[16];
  Camera3D c = side();
  c.position = {3, 0.3f, 0};

  // Nothing in the depth-only pre-pass nor in the shadow pass.
  begin(c, BLACK, false);
  r->depthOnly = true;
  gfx::gunPadGlow(*r, pads, looks, 0.5f, c);
  r->depthOnly = false;
  r->shadowPass = true;
  gfx::gunPadGlow(*r, pads, looks, 0.5f, c);
  r->shadowPass = false;
  end();
  EXPECT_EQ(brightnessAt(kSize / 2, kSize / 2), 0);

  begin(c, BLACK, false);
  gfx::gunPadGlow(*r, pads, looks, 0.5f, c);
  GLboolean depthWrites = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
  const bool culling = glIsEnabled(GL_CULL_FACE);
  end();
  EXPECT_EQ(depthWrites, GL_TRUE);
  EXPECT_TRUE(culling);
  EXPECT_GT(brightnessAt(kSize / 2, kSize / 2), 20);  // the light column

  // No pads: nothing drawn, the state still restored.
  begin(c, BLACK, false);
  gfx::gunPadGlow(*r, *map, looks, 0.5f, c);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
  end();
  EXPECT_EQ(depthWrites, GL_TRUE);
  EXPECT_EQ(brightnessAt(kSize / 2, kSize / 2), 0);
}

TEST_F(GunsGl, ThrowTrailAndLooseGlow) {
  gfx::ThrowTrail trail{};
  for (int k = 0; k <= 8; k++) trail.add({-1, 0, -0.8f + 0.2f * (float)k}, 1.0f + 0.01f * (float)k);
  Camera3D c = side();
  c.position = {4, 0, 0};
  begin(c, BLACK, false);
  gfx::drawThrowTrail(*r, c, trail, 1.1f);
  end();
  EXPECT_GT(brightnessAt(kSize / 2, kSize / 2), 40);
  // Long after, nothing is left of it.
  begin(c, BLACK, false);
  gfx::drawThrowTrail(*r, c, trail, 2.0f);
  end();
  EXPECT_EQ(brightnessAt(kSize / 2, kSize / 2), 0);

  begin(c, BLACK, false);
  gfx::looseGunGlow(*r, c, {0, -0.15f, 0}, 3);
  end();
  EXPECT_GT(brightnessAt(kSize / 2, kSize / 2), 100);
  begin(c, BLACK, false);
  gfx::looseGunGlow(*r, c, {0, -0.15f, 0}, 0);
  end();
  EXPECT_EQ(brightnessAt(kSize / 2, kSize / 2), 0);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  SetTraceLogLevel(LOG_WARNING);
  SetConfigFlags(FLAG_WINDOW_HIDDEN);
  InitWindow(kSize, kSize, "gun tests");
  const int result = RUN_ALL_TESTS();
  CloseWindow();
  return result;
}
