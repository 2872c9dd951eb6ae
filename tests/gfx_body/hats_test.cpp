/*
 * Tests the hat catalogue: names and floor heights for known and unknown ids, then the meshes that
 * loadHats builds, checked for finite vertices, valid indices, opaque colours and floors in range.
 * Further tests rebuild each hat alone with buildHat and compare it with gHats byte for byte,
 * probe every shape's distance and paint along the vertical axis, and check tint keys, vertex
 * colours and mulC's clamping. Each test that reads gHats calls loadHats first, so no test depends
 * on another having run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "gfx/body/hat_shapes.h"
#include "gfx/body/hats.h"

namespace {

// Equality is exact, byte for byte: one differing float bit in any array, or a different floor or
// tinted flag, fails the comparison.
bool sameSurface(const gfx::HatModel& a, const gfx::HatModel& b) {
  auto bytesEqual = [](const auto& x, const auto& y) {
    // Sizes are compared first so memcmp never reads past the shorter array, and empty arrays skip
    // memcmp entirely.
    return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(x[0])) == 0);
  };
  return bytesEqual(a.surface.vertices, b.surface.vertices) && bytesEqual(a.surface.normals, b.surface.normals) &&
         bytesEqual(a.surface.ao, b.surface.ao) && bytesEqual(a.surface.indices, b.surface.indices) &&
         bytesEqual(a.colours, b.colours) && bytesEqual(a.shade, b.shade) && bytesEqual(a.tintWeight, b.tintWeight) &&
         a.floor == b.floor && a.tinted == b.tinted;
}

}  // namespace

TEST(Hats, NamesAndFloorsOfUnknownIds) {
  // Id 7 lies past the six hats and reads back as "NO HAT", as 255 does; floors for 0, 7 and -1
  // all fall back to 0.05.
  const char* names[] = {"NO HAT", "COWBOY HAT", "TOP HAT", "BEANIE", "CAP", "PARTY HAT", "CROWN", "NO HAT"};
  for (int id = 0; id <= 7; ++id) EXPECT_STREQ(gfx::hatName(id), names[id]);
  EXPECT_STREQ(gfx::hatName(255), "NO HAT");
  EXPECT_FLOAT_EQ(gfx::hatFloor(0), 0.05f);
  EXPECT_FLOAT_EQ(gfx::hatFloor(7), 0.05f);
  EXPECT_FLOAT_EQ(gfx::hatFloor(-1), 0.05f);
}

TEST(Hats, BuiltHatsAreSoundAndOnlyThePartyHatTakesTheWearersColour) {
  gfx::loadHats();
  for (int id = 1; id <= 6; ++id) {
    const gfx::HatModel& hat = gfx::gHats[id];
    SCOPED_TRACE(gfx::hatName(id));
    ASSERT_TRUE(hat.built);
    const auto& s = hat.surface;
    ASSERT_GT(s.vertices.size(), 1000u);
    // The upper bound matters because indices are uint16_t: 65536 or more vertices could not all
    // be addressed.
    ASSERT_LT(s.vertices.size(), 65536u);
    ASSERT_GT(s.indices.size(), 0u);
    ASSERT_EQ(s.indices.size() % 3, 0u);
    ASSERT_EQ(hat.colours.size(), s.vertices.size());
    for (size_t i = 0; i < s.vertices.size(); ++i) {
      ASSERT_TRUE(std::isfinite(s.vertices[i].x) && std::isfinite(s.vertices[i].y) && std::isfinite(s.vertices[i].z));
      // Shade may brighten a little, up to 1.07, but never reaches zero or below.
      ASSERT_TRUE(hat.shade[i] > 0.0f && hat.shade[i] <= 1.07f);
      ASSERT_EQ(hat.colours[i].a, 255);
    }
    for (uint16_t idx : s.indices) ASSERT_LT(idx, s.vertices.size());
    EXPECT_GT(hat.floor, 0.0f);
    EXPECT_LT(hat.floor, 0.2f);
    EXPECT_EQ(hat.tinted, id == gfx::Hat::Party);
    // hatFloor must return exactly the floor stored in the built model.
    EXPECT_FLOAT_EQ(gfx::hatFloor(id), hat.floor);
  }
  // The beanie's back edge reaches down to about -0.17.
  EXPECT_NEAR(gfx::gHats[gfx::Hat::Beanie].floor, 0.17f, 0.01f);
  // With the lowered box the party hat's ruffle closes: its floor is the rim, not the box.
  EXPECT_GT(gfx::gHats[gfx::Hat::Party].floor, 0.0755f);
  EXPECT_LT(gfx::gHats[gfx::Hat::Party].floor, 0.09f);
}

TEST(Hats, ThreadedBuildEqualsSequential) {
  gfx::loadHats();
  for (int id = 1; id <= 6; ++id) {
    gfx::HatModel alone;
    // A fresh model built on its own must match what loadHats stored, which shows the build gives
    // the same result either way.
    gfx::buildHat(id, alone);
    EXPECT_TRUE(sameSurface(alone, gfx::gHats[id])) << gfx::hatName(id);
  }
}

TEST(Hats, ShapesAndPaintsAreFiniteOnTheVerticalAxis) {
  using Dist = float (*)(Vector3);
  using PaintFn = gfx::Paint (*)(Vector3, Vector3);
  Dist dists[] = {gfx::cowboy::dist, gfx::tophat::dist, gfx::beanie::dist,
                  gfx::cap::dist,    gfx::party::dist,  gfx::crown::dist};
  PaintFn paints[] = {gfx::cowboy::paint, gfx::tophat::paint, gfx::beanie::paint,
                      gfx::cap::paint,    gfx::party::paint,  gfx::crown::paint};
  // The x = z = 0 axis is where radial distance is zero; y runs from -0.2 to about 0.35 in float
  // steps of 0.01.
  for (int h = 0; h < 6; ++h)
    for (float y = -0.2f; y <= 0.35f; y += 0.01f) {
      Vector3 p{0, y, 0};
      EXPECT_TRUE(std::isfinite(dists[h](p))) << h << " " << y;
      gfx::Paint paint = paints[h](p, {0, 1, 0});
      EXPECT_TRUE(std::isfinite(paint.weight));
      EXPECT_EQ(paint.colour.a, 255);
    }
}

TEST(Hats, TintKeysShareUntintedMeshesAndBlendThePartyStripes) {
  gfx::loadHats();
  Color red{232, 62, 72, 255}, blue{40, 90, 220, 128};
  // An untinted hat keys to 0 for any colour, alpha included, so all wearers share one cached
  // mesh.
  EXPECT_EQ(gfx::hatTintKey(gfx::gHats[gfx::Hat::Cowboy], red), 0u);
  EXPECT_EQ(gfx::hatTintKey(gfx::gHats[gfx::Hat::Cowboy], blue), 0u);
  EXPECT_EQ(gfx::hatTintKey(gfx::gHats[gfx::Hat::Party], red), 0x1E83E48u);
  Color blueOpaque{40, 90, 220, 255};
  // Translucent and opaque blue give the same key: alpha plays no part in a tinted hat's key.
  EXPECT_EQ(gfx::hatTintKey(gfx::gHats[gfx::Hat::Party], blue), gfx::hatTintKey(gfx::gHats[gfx::Hat::Party], blueOpaque));

  const gfx::HatModel& party = gfx::gHats[gfx::Hat::Party];
  std::vector<unsigned char> rgba(party.colours.size() * 4);
  gfx::hatVertexColours(party, red, rgba.data());
  for (size_t i = 0; i < party.colours.size(); ++i) {
    // Partly weighted vertices are blends with no simple expected value, so only full stripes are
    // checked.
    if (party.tintWeight[i] < 1.0f) continue;  // a full stripe: the wearer's colour, shaded
    Color shaded = gfx::mulC(red, party.shade[i]);
    EXPECT_EQ(rgba[i * 4], shaded.r);
    EXPECT_EQ(rgba[i * 4 + 1], shaded.g);
    EXPECT_EQ(rgba[i * 4 + 2], shaded.b);
  }
}

TEST(HatShapes, MulCClampsAndTruncates) {
  // Worked values: 200 × 1.5 = 300 clamps to 255, 100 × 1.5 = 150, 50 × 1.5 = 75, and alpha 7
  // comes back as 255.
  Color c = gfx::mulC(Color{200, 100, 50, 7}, 1.5f);
  EXPECT_EQ(c.r, 255);
  EXPECT_EQ(c.g, 150);
  EXPECT_EQ(c.b, 75);
  EXPECT_EQ(c.a, 255);
  // Truncation, not rounding: 10 × 0.55 = 5.5 gives 5, 11 × 0.55 = 6.05 gives 6, 12 × 0.55 = 6.6
  // gives 6.
  c = gfx::mulC(Color{10, 11, 12, 255}, 0.55f);
  EXPECT_EQ(c.r, 5);
  EXPECT_EQ(c.g, 6);
  EXPECT_EQ(c.b, 6);
}
