// Drawing characters and hats in a hidden window with Mesa's software OpenGL: pixel probes
// of a drawn character, and the skin and hat mesh caches.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "../common/picture.h"
#include "gfx/body/blob_draw.h"
#include "gfx/body/cowboy.h"
#include "gfx/body/hats.h"
#include "gfx/guns/kgun.h"
#include "gfx/guns/revolver.h"
#include "gfx/guns/model_loading.h"
#include "gfx/render/colors.h"
#include "gfx/render/renderer.h"
#include "raylib.h"
#include "raymath.h"
#include "rlgl.h"
#include "sim/player.h"

namespace {

constexpr int kW = 160, kH = 120;
double gNow = 5.0;
double testClock() { return gNow; }

class BodyDrawTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SetTraceLogLevel(LOG_WARNING);
    SetConfigFlags(FLAG_WINDOW_HIDDEN);
    InitWindow(kW, kH, "body tests");
    map = new sim::Map();
    std::memset(map, 0, sizeof(sim::Map));
    map->sky = 2;  // void: black, no fog
    r = new gfx::Renderer();
    r->init(*map);
    gfx::setBlobClock(testClock);
  }
  static void TearDownTestSuite() {
    gfx::unloadHats();
    gfx::unloadBlobBodies();
    r->shutdown();
    delete r;
    delete map;
    CloseWindow();
  }
  void SetUp() override { target = LoadRenderTexture(kW, kH); }
  void TearDown() override { UnloadRenderTexture(target); }

  void begin() {
    Camera3D cam{};
    cam.position = {0, 1.2f, 5.0f};
    cam.target = {0, 1.2f, 0};
    cam.up = {0, 1, 0};
    cam.fovy = 2.4f;
    cam.projection = CAMERA_ORTHOGRAPHIC;
    BeginTextureMode(target);
    ClearBackground(Color{0, 0, 0, 255});
    BeginMode3D(cam);
    r->beginLit(cam);
  }
  void end() {
    rlDrawRenderBatchActive();
    EndMode3D();
    EndTextureMode();
  }
  // World point on the plane z = 0 to the pixel (the camera shows 2.4 units high).
  Color probe(float x, float y) {
    int px = static_cast<int>(kW / 2 + x / 2.4f * kH);
    int py = static_cast<int>(kH / 2 - (y - 1.2f) / 2.4f * kH);
    return picture::readPixel(target, px, py);
  }
  static gfx::Pose standing() {
    gfx::CowboyAnim anim;
    sim::RemoteState s{};
    s.crouch = 1.6f;
    s.flags = sim::PlayerFlag::Alive | sim::PlayerFlag::OnGround;
    return anim.pose(s);
  }

  static gfx::Renderer* r;
  static sim::Map* map;
  RenderTexture2D target{};
};

gfx::Renderer* BodyDrawTest::r = nullptr;
sim::Map* BodyDrawTest::map = nullptr;

TEST_F(BodyDrawTest, CharacterWithHatIsDrawnInItsColours) {
  gfx::blobUnlit = true;
  begin();
  gfx::drawCowboy(*r, standing(), gfx::Eyes{}, 0, 0, false, gfx::Hat::TopHat);
  end();
  const Color red = gfx::playerColor(0);
  Color belly = probe(0.0f, 1.0f);
  EXPECT_GT(belly.r, belly.g + 40) << int(belly.r) << "," << int(belly.g) << "," << int(belly.b);
  EXPECT_GT(belly.r, red.r / 2);
  Color hat = probe(0.0f, 2.0f);  // the top hat's crown, dark silk
  EXPECT_LT(hat.r + hat.g + hat.b, 200);
  EXPECT_GT(hat.r + hat.g + hat.b, 0);
  Color beside = probe(1.0f, 1.0f);
  EXPECT_EQ(beside.r + beside.g + beside.b, 0);
  Color above = probe(0.0f, 2.38f);
  EXPECT_EQ(above.r + above.g + above.b, 0);
}

TEST_F(BodyDrawTest, HighlightLightensTheBodyNotTheHat) {
  gfx::blobUnlit = true;
  begin();
  gfx::drawCowboy(*r, standing(), gfx::Eyes{}, 4, 0, false, 0);
  end();
  Color plain = probe(0.0f, 1.0f);
  begin();
  gfx::drawCowboy(*r, standing(), gfx::Eyes{}, 4, 0, true, 0);
  end();
  Color lit = probe(0.0f, 1.0f);
  EXPECT_GT(lit.r + lit.g + lit.b, plain.r + plain.g + plain.b + 60);
}

TEST_F(BodyDrawTest, EachCharacterKeepsItsOwnSkin) {
  const int before = gfx::skinCount();
  gfx::Pose a = standing(), b = standing();
  for (auto& j : b.joints) j.x += 3.0f;
  begin();
  // At full detail (level 0): `uploaded` is the full mesh's.
  gfx::drawBlob(*r, a, gfx::Eyes{}, WHITE, 1, true, nullptr, 0, 0);
  gfx::drawBlob(*r, b, gfx::Eyes{}, WHITE, 1, true, nullptr, 77, 0);
  gfx::drawBlob(*r, a, gfx::Eyes{}, WHITE, 13, true, nullptr, 0, 0);  // folds to body 1, own skin
  end();
  EXPECT_EQ(gfx::skinCount(), before + 3);
  const gfx::Skin* s0 = gfx::findSkin(1, 0);
  const gfx::Skin* s1 = gfx::findSkin(1, 77);
  ASSERT_TRUE(s0 && s1);
  EXPECT_TRUE(s0->uploaded);
  EXPECT_NE(s0->lastPelvis.x, s1->lastPelvis.x);
  // A repeated pose is not skinned again: its clock stamp stays.
  gNow += 0.5;
  begin();
  gfx::drawBlob(*r, a, gfx::Eyes{}, WHITE, 1, true, nullptr, 0, 0);
  end();
  EXPECT_EQ(gfx::findSkin(1, 0)->lastTime, gNow - 0.5);
}

TEST_F(BodyDrawTest, SmallAndDepthOnlyCharactersUseCoarseLevels) {
  // 2.4 units on 120 pixels: a character covers about 100, so it is drawn at the coarsest
  // level, body and hat, and only that level is skinned and uploaded.
  gfx::blobUnlit = true;
  gfx::Pose p = standing();
  for (auto& j : p.joints) j.z -= 0.5f;  // a pose no other test drew
  begin();
  gfx::drawCowboy(*r, p, gfx::Eyes{}, 2, 4, false, gfx::Hat::Beanie, 900);
  end();
  const gfx::Skin* s = gfx::findSkin(4, 900);
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->uploaded);
  EXPECT_TRUE(s->coarse[gfx::kDetailLevels - 2].uploaded);
  EXPECT_EQ(s->coarse[gfx::kDetailLevels - 2].mesh.triangleCount, gfx::kBodyBudgets[gfx::kDetailLevels - 2]);
  EXPECT_EQ(gfx::gHats[gfx::Hat::Beanie].meshes.count(uint32_t(gfx::kDetailLevels - 1) << 28), 1u);
  // Still drawn in its colours where the full body would be.
  begin();
  gfx::drawCowboy(*r, standing(), gfx::Eyes{}, 0, 0, false, 0, 901);
  end();
  const Color belly = probe(0.0f, 1.0f);
  EXPECT_GT(belly.r, belly.g + 40);
  // A depth-only pass draws the coarsest level whatever the size, and re-skins the full mesh
  // only when it is drawn again, once per pose.
  Camera3D near{};
  near.position = {0, 1.2f, 0.4f};  // inside the bounding sphere: full detail
  near.target = {0, 1.2f, -0.5f};
  near.up = {0, 1, 0};
  near.fovy = 70.0f;
  near.projection = CAMERA_PERSPECTIVE;
  gfx::Pose q = p;
  for (auto& j : q.joints) j.x += 0.01f;
  BeginTextureMode(target);
  BeginMode3D(near);
  r->depthOnly = true;
  gfx::drawCowboy(*r, q, gfx::Eyes{}, 2, 4, false, gfx::Hat::Beanie, 900);
  r->depthOnly = false;
  EXPECT_FALSE(gfx::findSkin(4, 900)->uploaded);
  const uint32_t pose = gfx::findSkin(4, 900)->pose;
  gfx::drawCowboy(*r, q, gfx::Eyes{}, 2, 4, false, gfx::Hat::Beanie, 900);
  rlDrawRenderBatchActive();
  EndMode3D();
  EndTextureMode();
  s = gfx::findSkin(4, 900);
  EXPECT_TRUE(s->uploaded);  // near: the full mesh
  EXPECT_EQ(s->pose, pose);  // one spring step for both passes
  EXPECT_EQ(s->meshPose, pose);
}

TEST_F(BodyDrawTest, ARevolverInASmallCharactersHandHasNoRoundsDrawn) {
  // The rounds' ends are under a pixel across at the coarsest level: its six rounds (each a
  // toon draw and an ink hull) are left out there, and drawn one level up.
  gfx::kgun::Writer w;
  for (const char* part : {"frame", "cylinder", "crane", "ejector", "hammer", "trigger", "round", "empty"}) {
    w.part(part);
    const Vector3 n = {0, 0, 1}, a = {-0.01f, -0.01f, 0}, b = {0.01f, -0.01f, 0}, c = {0.01f, 0.01f, 0};
    for (Vector3 v : {a, b, c}) w.vertex({v, n, 200, 120, 60, 0});
  }
  const auto bytes = w.bytes();
  ASSERT_TRUE(gfx::loadRevolverModelData("r", bytes.data(), bytes.size()));
  gfx::Pose p = standing();
  p.hasGun = 1;
  p.gun = 1;
  auto drawsAt = [&](float fovy) {
    Camera3D cam{};
    cam.position = {0, 1.2f, 5.0f};
    cam.target = {0, 1.2f, 0};
    cam.up = {0, 1, 0};
    cam.fovy = fovy;
    cam.projection = CAMERA_ORTHOGRAPHIC;
    BeginTextureMode(target);
    ClearBackground(Color{0, 0, 0, 255});
    BeginMode3D(cam);
    r->beginLit(cam);
    rlDrawRenderBatchActive();
    const unsigned long long before = rlGetDrawCalls();
    gfx::drawCowboy(*r, p, gfx::Eyes{}, 1, 0, false, 0, 902);
    rlDrawRenderBatchActive();
    const unsigned long long draws = rlGetDrawCalls() - before;
    EndMode3D();
    EndTextureMode();
    return draws;
  };
  const unsigned long long small = drawsAt(2.4f);  // about 100 px: the coarsest level
  const unsigned long long large = drawsAt(1.0f);  // about 240 px: level 1
  EXPECT_EQ(large - small, 12u);
  gfx::unloadRevolverModel();
}

TEST_F(BodyDrawTest, HatMeshesAreSharedUnlessTinted) {
  Matrix at = MatrixTranslate(0, 1, 0);
  begin();
  gfx::drawHat(*r, gfx::Hat::Cowboy, at, gfx::playerColor(0), true);
  gfx::drawHat(*r, gfx::Hat::Cowboy, at, gfx::playerColor(5), true);
  gfx::drawHat(*r, gfx::Hat::Party, at, gfx::playerColor(0), true);
  gfx::drawHat(*r, gfx::Hat::Party, at, gfx::playerColor(5), true);
  gfx::drawHat(*r, 0, at, WHITE, true);
  gfx::drawHat(*r, 7, at, WHITE, true);
  end();
  EXPECT_EQ(gfx::gHats[gfx::Hat::Cowboy].meshes.size(), 1u);
  EXPECT_EQ(gfx::gHats[gfx::Hat::Party].meshes.size(), 2u);
  gfx::unloadHats();
  EXPECT_EQ(gfx::gHats[gfx::Hat::Party].meshes.size(), 0u);
  EXPECT_TRUE(gfx::gHats[gfx::Hat::Party].built);
  begin();
  gfx::drawHat(*r, gfx::Hat::Party, at, gfx::playerColor(0), true);
  end();
  EXPECT_EQ(gfx::gHats[gfx::Hat::Party].meshes.size(), 1u);
}

}  // namespace
