// The models the build ships: written by the generator into a fresh folder, every one loads
// without a warning, with the parts and anchors the drawing moves.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gfx/guns/gun_anchors.h"
#include "gfx/guns/gun_draw.h"
#include "gfx/guns/gun_models.h"
#include "gfx/guns/gun_pads.h"
#include "gfx/guns/revolver.h"
#include "gfx/guns/revolver_model.h"
#include "guns_test_util.h"
#include "raymath.h"
#include "sim/map.h"

namespace {

TEST(ShippedModels, EveryModelLoadsWithoutAWarning) {
  char dir[] = "/tmp/tulmo-kgun-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string command = std::string(KGUN_GEN_PATH) + " " + dir;
  ASSERT_EQ(std::system(command.c_str()), 0);

  gfx::unloadGunModels();
  gfx::unloadRevolverModel();
  gunstest::LogRecorder log;
  EXPECT_TRUE(gfx::loadRevolverModel((std::string(dir) + "/revolver.kgun").c_str()));
  for (int id = 2; id <= 8; id++) gfx::loadGunModel(id, (std::string(dir) + "/" + (gfx::kFiles[id] + 7)).c_str());
  EXPECT_TRUE(log.warnings().empty()) << log.warnings().front();
  EXPECT_EQ(log.infos().size(), 8u);
  for (uint8_t id = 2; id <= 8; id++) {
    SCOPED_TRACE((int)id);
    EXPECT_TRUE(gfx::gunModelLoaded(id));
    // The muzzle is the model's own and lies at its front.
    Vector3 muzzle, lo, hi;
    ASSERT_TRUE(gfx::gunModelAnchor(id, "muzzle", &muzzle));
    ASSERT_TRUE(gfx::gunModelBounds(id, &lo, &hi));
    EXPECT_NEAR(muzzle.z, hi.z, 0.01f);
    // Close to the fallback box, so pads and hands look the same with and without models.
    EXPECT_NEAR(hi.z, gfx::kBoxHi[id].z, 0.03f);
    EXPECT_NEAR(lo.z, gfx::kBoxLo[id].z, 0.03f);
  }
  // The lever rifle's optional bolt is there too.
  EXPECT_NE(gfx::gunModelPart(5, "bolt"), nullptr);
  EXPECT_TRUE(gfx::revolverModelLoaded());
  for (int s = 0; s < gfx::kRevolverSlots; s++) EXPECT_GT(gfx::revolverModel().parts[s].vertexCount, 0) << s;
  gfx::unloadGunModels();
  gfx::unloadRevolverModel();
  std::system((std::string("rm -rf ") + dir).c_str());
}

// Pads are skipped when their box is out of view, so every model floating over a pad, at any
// moment of its turn and bob and while it pops in, must lie inside that box.
TEST(ShippedModels, EveryFloatingGunStaysInsideItsPadsBox) {
  char dir[] = "/tmp/tulmo-kgun-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  ASSERT_EQ(std::system((std::string(KGUN_GEN_PATH) + " " + dir).c_str()), 0);
  gfx::unloadGunModels();
  gfx::unloadRevolverModel();
  gunstest::LogRecorder log;
  ASSERT_TRUE(gfx::loadRevolverModel((std::string(dir) + "/revolver.kgun").c_str()));
  for (int id = 2; id <= 8; id++) gfx::loadGunModel(id, (std::string(dir) + "/" + (gfx::kFiles[id] + 7)).c_str());
  sim::GunPad pad{};
  pad.pos = {3, 4.5f, -7};
  const gfx::Bounds box = gfx::gunPadBox(pad);
  auto inside = [&](Vector3 p) {
    return p.x >= box.lo.x && p.x <= box.hi.x && p.y >= box.lo.y && p.y <= box.hi.y && p.z >= box.lo.z &&
           p.z <= box.hi.z;
  };
  for (uint8_t id = 1; id <= 8; id++) {
    pad.weapon = id;
    int outside = 0, points = 0;
    for (int step = 0; step < 60; step++) {
      const float age = step < 30 ? 0.35f * (float)step / 30.0f : 10.0f, time = 0.37f * (float)step;
      gfx::GunPieces pieces;
      gfx::gunPieces(id, gfx::floatingGun(pad, step % 8, time, age), gfx::GunLook{}, false, pieces);
      for (int k = 0; k < pieces.count; k++) {
        const gfx::GunPiece& p = pieces.items[k];
        if (p.kind == gfx::GunPiece::Toon) {
          for (int v = 0; v < p.mesh->vertexCount; v++, points++) {
            const float* q = p.mesh->vertices + 3 * v;
            outside += !inside(Vector3Transform({q[0], q[1], q[2]}, p.m));
          }
        } else if (p.kind == gfx::GunPiece::Box) {
          for (int c = 0; c < 8; c++, points++)
            outside += !inside(Vector3Transform(
                {(c & 1) ? 0.5f : -0.5f, (c & 2) ? 0.5f : -0.5f, (c & 4) ? 0.5f : -0.5f}, p.m));
        } else {
          points += 2;
          outside += !inside(p.a) + !inside(p.b);
        }
      }
    }
    EXPECT_GT(points, 0) << (int)id;
    EXPECT_EQ(outside, 0) << (int)id;
  }
  gfx::unloadGunModels();
  gfx::unloadRevolverModel();
  std::system((std::string("rm -rf ") + dir).c_str());
}

// Runs the generator on `folder`: its exit status and what it printed.
int runGenerator(const std::string& folder, std::string& text) {
  FILE* out = popen((std::string(KGUN_GEN_PATH) + " " + folder + " 2>&1").c_str(), "r");
  if (out == nullptr) return -1;
  char buf[256];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, out)) > 0) text.append(buf, n);
  return pclose(out);
}

// A folder the generator cannot make or write: one line with the reason, not one per model,
// and a failed exit.
TEST(ShippedModels, GeneratorSaysOnceWhyItCannotWrite) {
  char dir[] = "/tmp/tulmo-kgun-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/a-file";
  std::FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  std::string text;
  int status = runGenerator(file + "/models", text);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
  EXPECT_EQ(text, "kgun_gen: cannot make " + file + "/models: Not a directory\n");
  // A folder that is there but takes no files (a file named as the first model is a folder).
  ASSERT_EQ(mkdir((std::string(dir) + "/full").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((std::string(dir) + "/full/revolver.kgun").c_str(), 0755), 0);
  text.clear();
  status = runGenerator(std::string(dir) + "/full", text);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
  EXPECT_EQ(text, "kgun_gen: cannot write " + std::string(dir) + "/full/revolver.kgun: Is a directory\n");
  std::system((std::string("rm -rf ") + dir).c_str());
}

// A folder that is not there yet is made, parents and all, as the sound generator does.
TEST(ShippedModels, GeneratorMakesAMissingFolder) {
  char dir[] = "/tmp/tulmo-kgun-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string folder = std::string(dir) + "/assets/models";
  std::string text;
  const int status = runGenerator(folder, text);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ": " << text;
  EXPECT_EQ(text, "");
  for (const char* name : {"revolver.kgun", "shotgun.kgun", "carbine.kgun"}) {
    struct stat st {};
    EXPECT_EQ(stat((folder + "/" + name).c_str(), &st), 0) << name;
    EXPECT_GT(st.st_size, 0) << name;
  }
  std::system((std::string("rm -rf ") + dir).c_str());
}

}  // namespace
