// The models the build ships: written by the generator into a fresh folder, every one loads
// without a warning, with the parts and anchors the drawing moves.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "gfx/guns/gun_anchors.h"
#include "gfx/guns/gun_models.h"
#include "gfx/guns/revolver.h"
#include "gfx/guns/revolver_model.h"
#include "guns_test_util.h"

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

}  // namespace
