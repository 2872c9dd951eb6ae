// Anchors, scales, names, the fallback boxes and what drawing a gun or the revolver amounts to.

#include <gtest/gtest.h>

#include <cmath>

#include "gfx/guns/gun_anchors.h"
#include "gfx/guns/gun_draw.h"
#include "gfx/guns/gun_math.h"
#include "gfx/guns/gun_models.h"
#include "gfx/guns/model_loading.h"
#include "gfx/guns/revolver.h"
#include "gfx/guns/revolver_model.h"
#include "expect_near.h"
#include "guns_test_util.h"

using namespace gfx::gunmath;
using gfx::kgun::Writer;

namespace {

using gunstest::expectNear;
using gunstest::kEps;

// Walks the 16 floats from m0 on, relying on raylib's Matrix being 16 contiguous floats; the
// printed element index is storage order, not the m-number.
void expectMatrixNear(const Matrix& a, const Matrix& b, float eps = kEps) {
  const float* pa = &a.m0;
  const float* pb = &b.m0;
  for (int k = 0; k < 16; k++) EXPECT_NEAR(pa[k], pb[k], eps) << "element " << k;
}

class Guns : public ::testing::Test {
 protected:
  // Both model sets are unloaded before and after every test, so each test starts on the built-in
  // fallbacks and a model loaded by one test never reaches the next.
  void SetUp() override {
    gfx::unloadGunModels();
    gfx::unloadRevolverModel();
  }
  void TearDown() override {
    gfx::unloadGunModels();
    gfx::unloadRevolverModel();
  }
  static void load(int id, Writer& w) {
    // The Writer's bytes go to the loader with a LogRecorder in scope; the ASSERT in this void
    // helper ends only the helper, not the calling test.
    const auto b = w.bytes();
    gunstest::LogRecorder log;
    gfx::loadGunModelData(id, "test", b.data(), b.size());
    ASSERT_TRUE(gfx::gunModelLoaded((uint8_t)id));
  }
  static void loadRevolver() {
    Writer w;
    for (const char* s : {"frame", "cylinder", "crane", "ejector", "hammer", "trigger", "round", "empty"})
      gunstest::part(w, s);
    const auto b = w.bytes();
    gunstest::LogRecorder log;
    ASSERT_TRUE(gfx::loadRevolverModelData("r", b.data(), b.size()));
  }
};

TEST_F(Guns, MatrixHelpersFollowColumnVectorOrder) {
  // mul(A, B) applies B first.
  const Matrix m = mul(T(1, 0, 0), Rz(PI / 2));
  // Rz turns (1, 0, 0) into (0, 1, 0), then T(1, 0, 0) moves it to (1, 1, 0).
  expectNear(apply(m, {1, 0, 0}), {1, 1, 0});
  // Right-handed rotations: Rx turns y toward z, Ry z toward x, Rz x toward y.
  expectNear(apply(Rx(PI / 2), {0, 1, 0}), {0, 0, 1});
  expectNear(apply(Ry(PI / 2), {0, 0, 1}), {1, 0, 0});
  expectNear(apply(Rz(PI / 2), {1, 0, 0}), {0, 1, 0});
  // about() keeps its pivot.
  const Vector3 p = {0.3f, -0.2f, 0.7f};
  expectNear(apply(about(p, Rx(1.1f)), p), p);
}

TEST_F(Guns, NamesAndScales) {
  struct Row {
    uint8_t id;
    const char* name;
    float scale, held;
  };
  // Ids 0, 9 and 255 all fall back to no name, scale 1 and held scale 1.7, the same scales as id
  // 1.
  const Row rows[] = {{0, "", 1.0f, 1.7f},          {1, "PISTOL", 1.0f, 1.7f},      {2, "SHOTGUN", 0.56f, 1.35f},
                      {3, "SNIPER", 0.54f, 1.2f},   {4, "SMG", 0.77f, 1.55f},       {5, "LEVER RIFLE", 0.55f, 1.28f},
                      {6, "COACH GUN", 0.6f, 1.35f}, {7, "SUBGUN", 0.66f, 1.45f},   {8, "CARBINE", 0.6f, 1.35f},
                      {9, "", 1.0f, 1.7f},          {255, "", 1.0f, 1.7f}};
  for (const Row& r : rows) {
    SCOPED_TRACE((int)r.id);
    EXPECT_STREQ(gfx::gunName(r.id), r.name);
    EXPECT_FLOAT_EQ(gfx::gunScale(r.id), r.scale);
    EXPECT_FLOAT_EQ(gfx::heldScale(r.id), r.held);
  }
}

TEST_F(Guns, AnchorsAndFallbacks) {
  // With nothing loaded the smg still has a muzzle at (0, 0, 0.21), while a name it does not know,
  // the pistol's eject, and any name on ids 0 and 9 return the fallback passed in.
  expectNear(gfx::gunAnchor(4, "muzzle", {1, 2, 3}), {0, 0, 0.21f});
  expectNear(gfx::gunAnchor(4, "port", {1, 2, 3}), {1, 2, 3});
  expectNear(gfx::gunAnchor(1, "eject", {1, 2, 3}), {1, 2, 3});
  expectNear(gfx::gunAnchor(0, "muzzle", {1, 2, 3}), {1, 2, 3});
  expectNear(gfx::gunAnchor(9, "muzzle", {1, 2, 3}), {1, 2, 3});
  // Id 1 answers muzzle and twirl from fixed points even with an empty fallback; the twirl point
  // is the one revolverTwirlPivot returns.
  expectNear(gfx::gunAnchor(1, "muzzle", {}), {0, 0.062f, 0.2535f});
  expectNear(gfx::gunAnchor(1, "twirl", {5, 5, 5}), {0, 0.006f, 0.0575f});
  // For ids 2 to 8 the unloaded muzzle is the centre front of the gun's box: x and y 0, z the
  // box's high z.
  for (uint8_t id = 2; id <= 8; id++) expectNear(gfx::gunAnchor(id, "muzzle", {9, 9, 9}), {0, 0, gfx::kBoxHi[id].z});
  // Muzzles under a matrix, for every id.
  const Matrix m = mul(T(1, 2, 3), Sc(2));
  // m scales by 2 and then moves by (1, 2, 3), so id 3's muzzle (0, 0, 0.77) lands at z 3 + 1.54;
  // id 0's muzzle is the local origin.
  expectNear(gfx::gunMuzzle(3, m), {1, 2, 3 + 2 * 0.77f});
  expectNear(gfx::gunMuzzle(1, m), {1, 2 + 2 * 0.062f, 3 + 2 * 0.2535f});
  expectNear(gfx::gunMuzzle(0, m), {1, 2, 3});

  // A loaded smg without a "muzzle" anchor still answers from its box; with "port" it answers that.
  Writer w;
  // A loaded model overrides only the anchors it names: port now comes from the model, muzzle
  // still from the box.
  for (const char* s : {"body", "mag", "bolt"}) gunstest::part(w, s);
  w.anchor("port", {0, 0.5f, 0});
  load(4, w);
  expectNear(gfx::gunAnchor(4, "muzzle", {1, 2, 3}), {0, 0, 0.21f});
  expectNear(gfx::gunAnchor(4, "port", {1, 2, 3}), {0, 0.5f, 0});
}

TEST_F(Guns, Middles) {
  // Id 0 shares the pistol's middle.
  expectNear(gfx::gunMiddle(3), {0, 0.04f, 0.205f});
  expectNear(gfx::gunMiddle(1), {0, 0.011f, 0.114075f});
  expectNear(gfx::gunMiddle(0), {0, 0.011f, 0.114075f});
  Writer w;
  gunstest::part(w, "body", {0, 0, -0.5f});  // spans x 0..0.01, z -0.5..-0.49
  gunstest::part(w, "bolt", {0, 0.1f, 0.5f});
  gunstest::part(w, "round", {9, 9, 9});     // not in the bounds
  load(3, w);
  // Bounds come from body and bolt only: body's x 0..0.01 gives middle x 0.005, and counting the
  // round at (9, 9, 9) would drag all three values far off.
  expectNear(gfx::gunMiddle(3), {0.005f, 0.05f, 0.005f});
}

TEST_F(Guns, LoadingMatricesWithoutModels) {
  const Matrix m = mul(T(1, 0, 0), Ry(0.4f));
  // No models are loaded, so these are built-in offsets under m: the shotgun port and the coach
  // gun's two chambers at x ±0.0205.
  expectMatrixNear(gfx::shotgunPort(m), mul(m, T(0, -0.006f, 0.068f)));
  expectMatrixNear(gfx::coachChamber(m, 0, 0), mul(m, T(0.0205f, 0, 0)));
  // Chamber index 7 lands on the same barrel as 1.
  expectMatrixNear(gfx::coachChamber(m, 0.7f, 1), gfx::coachChamber(m, 0.7f, 7));
  expectMatrixNear(gfx::coachChamber(m, 0, 1), mul(m, T(-0.0205f, 0, 0)));
  // Open: the shell turns with the barrels about the hinge.
  const Vector3 h = {0, -0.034f, 0.012f};
  expectMatrixNear(gfx::coachChamber(m, 1, 0), mul(m, about(h, Rx(0.52f)), T(0.0205f, 0, 0)));
  const Matrix gate = gfx::leverGate(MatrixIdentity());
  // The gate's z axis is (-sin 0.5, 0, cos 0.5): turned half a radian about y toward -x.
  expectNear(origin(gate), {0.0245f, -0.029f, -0.008f});
  expectNear(axisZ(gate), {-0.47942555f, 0, 0.87758255f});
}

TEST_F(Guns, UnloadedLongGunsAreFlatBoxes) {
  // Each unloaded long gun draws as one dark box (red 60) centred on its box bounds, full size in
  // x and z but squashed to 0.4 of its height, and draws no round.
  for (uint8_t id = 2; id <= 8; id++) {
    gfx::GunPieces p;
    gfx::gunPieces(id, MatrixIdentity(), gfx::GunLook{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, false, p);
    ASSERT_EQ(p.count, 1);
    EXPECT_EQ(p.items[0].kind, gfx::GunPiece::Box);
    EXPECT_EQ(p.items[0].color.r, 60);
    const Vector3 lo = gfx::kBoxLo[id], hi = gfx::kBoxHi[id];
    expectNear(origin(p.items[0].m), Vector3Scale(Vector3Add(lo, hi), 0.5f));
    EXPECT_NEAR(p.items[0].m.m0, hi.x - lo.x, kEps);
    EXPECT_NEAR(p.items[0].m.m5, 0.4f * (hi.y - lo.y), kEps);
    EXPECT_NEAR(p.items[0].m.m10, hi.z - lo.z, kEps);
    gfx::GunPieces round;
    gfx::gunRoundPieces(id, MatrixIdentity(), true, round);
    EXPECT_EQ(round.count, 0);
  }
  gfx::GunPieces p;
  // Id 2 with a zero look: centre (0, -0.035, 0.13), height 0.4 × 0.21 = 0.084, length 0.9.
  gfx::gunPieces(2, MatrixIdentity(), {}, false, p);
  expectNear(origin(p.items[0].m), {0, -0.035f, 0.13f});
  EXPECT_NEAR(p.items[0].m.m5, 0.084f, kEps);
  EXPECT_NEAR(p.items[0].m.m10, 0.9f, kEps);
}

TEST_F(Guns, MovingParts) {
  Writer w;
  for (const char* s : {"body", "mag", "bolt"}) gunstest::part(w, s);
  w.anchor("bolt_travel", {0, 0, 0.5f});  // ignored by the smg: its bolt moves 0.03
  w.anchor("mag", {0, -0.05f, 0.02f});
  load(4, w);
  gfx::GunPieces p;
  // The third look value moves item 1, the bolt, back its full 0.03; the fourth drives the
  // magazine, item 2.
  gfx::gunPieces(4, MatrixIdentity(), {0, 0, 1, 0.998f, 0, 0}, false, p);
  ASSERT_EQ(p.count, 3);
  expectNear(origin(p.items[1].m), {0, 0, -0.03f});
  // The magazine at 0.998: dropped about 0.27, sliding back by mag_lean.z per unit.
  const float u = 0.998f, d = 0.16f * u * u + 0.11f;
  const Matrix mag = mul(T(0, -d, -0.0786f * d), about({0, -0.05f, 0.02f}, Rx(0.25f * u * u)));
  expectMatrixNear(p.items[2].m, mag);
  // 0.16 × 0.998² + 0.11 ≈ 0.2694, so the drop is about 0.27.
  EXPECT_NEAR(d, 0.27f, 0.001f);
  p = {};
  // At 0.999 the magazine piece is left out altogether.
  gfx::gunPieces(4, MatrixIdentity(), {0, 0, 0, 0.999f, 0, 0}, false, p);
  EXPECT_EQ(p.count, 2);  // the magazine is out
  // The magazine half way: the linear term is full.
  p = {};
  gfx::gunPieces(4, MatrixIdentity(), {0, 0, 0, 0.5f, 0, 0}, false, p);
  // At 0.5 the drop is 0.16 × 0.25 + 0.11 = 0.15 and the tilt 0.25 × 0.25 = 0.0625; taking off the
  // y shift that the tilt about the mag anchor makes leaves exactly -0.15.
  EXPECT_NEAR(p.items[2].m.m13 - apply(about({0, -0.05f, 0.02f}, Rx(0.0625f)), {0, 0, 0}).y, -0.15f, 1e-4f);
  // A zero look leaves every part where the model has it.
  p = {};
  gfx::gunPieces(4, MatrixIdentity(), {}, false, p);
  for (int k = 0; k < p.count; k++) expectMatrixNear(p.items[k].m, MatrixIdentity());
}

TEST_F(Guns, LeverRifleWithoutBoltAndSniperBolt) {
  Writer w;
  for (const char* s : {"body", "lever", "round"}) gunstest::part(w, s);
  load(5, w);
  gfx::GunPieces p;
  // Without a bolt part the lever rifle draws only body and lever, and its round comes from the
  // round part.
  gfx::gunPieces(5, MatrixIdentity(), {0, 0, 1, 0, 1, 0}, false, p);
  EXPECT_EQ(p.count, 2);  // body and lever
  gfx::GunPieces r;
  gfx::gunRoundPieces(5, MatrixIdentity(), false, r);
  EXPECT_EQ(r.count, 1);

  Writer s;
  for (const char* n : {"body", "bolt", "round"}) gunstest::part(s, n);
  s.anchor("bolt", {0.3f, 0.02f, 0.4f});
  load(3, s);
  p = {};
  // Only the bolt anchor's y serves as pivot: the bolt turns by -1.15 about z through (0, 0.02, 0)
  // and slides 0.075 back.
  gfx::gunPieces(3, MatrixIdentity(), {0, 1, 1, 0, 0, 0}, false, p);
  ASSERT_EQ(p.count, 2);
  expectMatrixNear(p.items[1].m, mul(T(0, 0, -0.075f), about({0, 0.02f, 0}, Rz(-1.15f))));
}

TEST_F(Guns, OtherIdsDrawTheCockedRevolver) {
  // Ids 0, 1 and 9 draw what revolverPieces draws for this look; with no revolver model loaded
  // that is the seven-piece box gun.
  for (uint8_t id : {0, 1, 9}) {
    gfx::GunPieces a, b;
    gfx::gunPieces(id, MatrixIdentity(), {}, false, a);
    gfx::revolverPieces(MatrixIdentity(), gfx::RevolverLook{1, 0, 0, 0, 6, true, 0}, false, b);
    ASSERT_EQ(a.count, b.count);
    EXPECT_EQ(a.count, 7);  // the box gun
    for (int k = 0; k < a.count; k++) expectMatrixNear(a.items[k].m, b.items[k].m);
  }
}

TEST_F(Guns, BoxRevolverScalesRodsAndIgnoresMostOfTheLook) {
  // m scales by 1.7, so rod radii 0.0115 and 0.0265 become about 0.0196 and 0.0451.
  const Matrix m = mul(T(1, 2, 3), Sc(1.7f));
  gfx::GunPieces p;
  gfx::revolverPieces(m, {0, 1, 2.0f, 0, 3, false, 1}, true, p);
  ASSERT_EQ(p.count, 7);
  EXPECT_EQ(p.items[2].kind, gfx::GunPiece::Rod);
  EXPECT_NEAR(p.items[2].radius, 0.0115f * 1.7f, kEps);
  EXPECT_NEAR(p.items[3].radius, 0.0265f * 1.7f, kEps);
  // The barrel runs from (0, 0.06, 0.066) to (0, 0.06, 0.258) in the frame T(0, -0.002, -0.0275).
  expectNear(p.items[2].a, apply(m, {0, 0.058f, 0.0385f}));
  gfx::GunPieces q;
  gfx::revolverPieces(m, {0, 0, 0, 0, 6, true, 0}, false, q);
  // A look that differs in every value but the first and fourth, drawn for depth only, gives the
  // same matrices, so those values change nothing on the box gun.
  for (int k = 0; k < 7; k++) expectMatrixNear(p.items[k].m, q.items[k].m);
  // Crane and hammer do move it.
  gfx::GunPieces c;
  // Setting the first and fourth values to 1 moves rod 3 and piece 4.
  gfx::revolverPieces(m, {1, 0, 0, 1, 6, true, 0}, false, c);
  EXPECT_GT(Vector3Distance(c.items[3].a, q.items[3].a), 0.01f);
  EXPECT_GT(Vector3Distance(origin(c.items[4].m), origin(q.items[4].m)), 0.001f);
  gfx::GunPieces none;
  // The box revolver draws no round pieces.
  gfx::revolverRoundPieces(m, true, none);
  EXPECT_EQ(none.count, 0);
}

TEST_F(Guns, RevolverChambers) {
  // With no model loaded the pivot is the pistol's twirl anchor and chambers use fixed offsets.
  expectNear(gfx::revolverTwirlPivot(), {0, 0.006f, 0.0575f});
  EXPECT_FALSE(gfx::revolverModelLoaded());
  const Matrix m = mul(T(1, 2, 3), Ry(0.3f));
  const gfx::RevolverLook rest{};
  expectMatrixNear(gfx::revolverChamber(m, rest, 0), mul(m, T(0, 0.062f, 0.0445f)));
  // Chamber indices wrap modulo 6: 6 is 0 and -1 is 5.
  expectMatrixNear(gfx::revolverChamber(m, rest, 6), gfx::revolverChamber(m, rest, 0));
  expectMatrixNear(gfx::revolverChamber(m, rest, -1), gfx::revolverChamber(m, rest, 5));
  // At cylinder i·pi/3, chamber i sits in line with the barrel.
  gfx::RevolverLook turned{};
  turned.cylinder = 2 * PI / 3;
  expectMatrixNear(gfx::revolverChamber(m, turned, 2), gfx::revolverChamber(m, rest, 0), 1e-4f);

  struct Row {
    float cylinder;
    int chamber;
  };
  // The rows fit round(cylinder / (pi/3)) - 1 with no wrap: 0 gives -1, pi/6 rounds up to 0, -pi/3
  // gives -2 and 2 pi gives 5.
  for (Row r : {Row{0, -1}, Row{PI / 3, 0}, Row{PI / 6, 0}, Row{-PI / 3, -2}, Row{2 * PI, 5}}) {
    gfx::RevolverLook l{};
    l.cylinder = r.cylinder;
    EXPECT_EQ(gfx::revolverLoadingChamber(l), r.chamber) << r.cylinder;
  }
  const Vector3 back = gfx::revolverCylinderBack(MatrixIdentity());
  EXPECT_NEAR(back.x, 0.03254f, 1e-4f);
  EXPECT_NEAR(back.y, 0.03230f, 1e-4f);
  // The back of the cylinder shares the chamber's z of 0.0445, with x and y both near 0.0325.
  EXPECT_NEAR(back.z, 0.0445f, 1e-6f);
}

TEST_F(Guns, RevolverModelPiecesAndCartridges) {
  loadRevolver();
  struct Row {
    const char* name;
    gfx::RevolverLook look;
    bool depthOnly;
    int rounds, spent;
  };
  // The fifth look value is the round count, capped at six, and the sixth says whether the other
  // chambers hold spent cases; a depth-only pass draws no cartridges.
  const Row rows[] = {
      {"six live", {1, 0, 0, 0, 6, true, 0}, false, 6, 0},
      {"more than six", {1, 0, 0, 0, 9, true, 0}, false, 6, 0},
      {"all spent", {1, 0, 0, 0, 0, true, 0}, false, 0, 6},
      {"empty chambers", {1, 0, 0, 0, 0, false, 0}, false, 0, 0},
      {"shadow pass", {1, 0, 0, 0, 6, true, 0}, true, 0, 0},
      {"after one shot", {1, 0, PI / 3, 0, 5, true, 0}, false, 5, 1},
  };
  const gfx::RevolverModel& model = gfx::revolverModel();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    gfx::GunPieces p;
    gfx::revolverPieces(MatrixIdentity(), r.look, r.depthOnly, p);
    int live = 0, spent = 0;
    for (int k = 0; k < p.count; k++) {
      // Cartridges are told apart by mesh pointer into the loaded model's parts.
      live += p.items[k].mesh == &model.parts[gfx::kRound];
      spent += p.items[k].mesh == &model.parts[gfx::kEmpty];
    }
    // Six non-cartridge pieces come first, then the live rounds, then the spent cases.
    EXPECT_EQ(p.count, 6 + live + spent);
    EXPECT_EQ(live, r.rounds);
    EXPECT_EQ(spent, r.spent);
  }
  // After one shot the spent case sits at position 5: chamber k0 + 5 with k0 = 1.
  gfx::GunPieces p;
  const gfx::RevolverLook shot{1, 0, PI / 3, 0, 5, true, 0};
  gfx::revolverPieces(MatrixIdentity(), shot, false, p);
  const Matrix cyl = about(model.cylAxis, Rz(PI / 3));
  // Items 6 to 10 are the five live rounds, so item 11 is the spent case; chamber 6 is passed
  // unwrapped.
  expectMatrixNear(p.items[11].m, mul(cyl, gfx::revolverChamberLocal(6)), 1e-4f);
  // With the ejector out the spent cases ride 0.02 back; live rounds stay seated.
  gfx::GunPieces e;
  // Cylinder 0 makes k0 = 0: item 6, the first of three live rounds, stays seated at chamber 0,
  // while item 9, the first spent case, sits at chamber 3.
  gfx::revolverPieces(MatrixIdentity(), {0, 0, 0, 0, 3, true, 1}, false, e);
  expectMatrixNear(e.items[6].m, gfx::revolverChamberLocal(0));
  expectMatrixNear(e.items[9].m, mul(gfx::revolverChamberLocal(3), T(0, 0, -0.02f)));
  // 30 degrees rounds k0 up to 1.
  gfx::GunPieces h;
  gfx::revolverPieces(MatrixIdentity(), {0, 0, PI / 6, 0, 1, false, 0}, false, h);
  expectMatrixNear(h.items[6].m, mul(about(model.cylAxis, Rz(PI / 6)), gfx::revolverChamberLocal(1)), 1e-4f);
  gfx::GunPieces round;
  // With the revolver model loaded, the pistol's round is the single spent-case mesh.
  gfx::gunRoundPieces(1, MatrixIdentity(), false, round);
  ASSERT_EQ(round.count, 1);
  EXPECT_EQ(round.items[0].mesh, &model.parts[gfx::kEmpty]);
}

}  // namespace
