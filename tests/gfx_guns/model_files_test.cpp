// The kgun readers: the long-gun model table and the revolver model, from files built in memory.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>

#include "gfx/guns/gun_anchors.h"
#include "gfx/guns/gun_models.h"
#include "gfx/guns/kgun.h"
#include "gfx/guns/model_loading.h"
#include "gfx/guns/revolver.h"
#include "guns_test_util.h"

using gfx::kgun::Writer;
using gunstest::LogRecorder;
using gunstest::part;
using Bytes = std::vector<unsigned char>;

namespace {

// Builds a minimal long-gun file holding the three parts weapon 2 needs, each one triangle from
// part(). `extra` only appends after them, so the header and the three parts keep their offsets
// and kShotgunPartsEnd still marks where any additions begin. The round sits at {5, 5, 5}, far
// from the others, which lets the bounds test show that it is left out.
Bytes shotgun(const std::function<void(Writer&)>& extra = {}) {
  Writer w;
  part(w, "body", {0, 0, -0.3f});
  part(w, "pump", {0, -0.02f, 0.4f});
  part(w, "round", {5, 5, 5});
  if (extra) extra(w);
  return w.bytes();
}

// Offset of the first byte after the header and the parts of `shotgun()` (three one-triangle parts).
constexpr size_t kShotgunPartsEnd = 12 + 3 * (24 + 4 + 3 * 28);

// Unloads first because a loaded entry ignores later loads (see SecondLoadRetriesOnlyFailures);
// without it, every case after the first success would see the earlier model.
void loadShotgun(const Bytes& b) {
  gfx::unloadGunModels();
  gfx::loadGunModelData(2, "shotgun.kgun", b.data(), b.size());
}

// The layout used throughout is a 12-byte header, then for each part a 24-byte name field, a
// 4-byte vertex count and 28-byte vertices. The vertex here holds a position, a normal, three
// colour bytes and pattern id 18, so alpha reads 255 - 18 = 237.
TEST(KgunRead, ReadsPartsAnchorsNamesAndPatterns) {
  Writer w;
  // Fills the name field exactly, so the reader must stop at 24 bytes instead of looking for a
  // terminator.
  w.part("abcdefghijklmnopqrstuvwx");  // 24 characters, no NUL
  w.vertex({{1, 2, 3}, {0, 0, 1}, 7, 8, 9, 18});
  w.anchor("muzzle", {0, 0.1f, 0.5f});
  Bytes b = w.bytes();
  gfx::kgun::File f = gfx::kgun::read(b.data(), b.size());
  ASSERT_TRUE(f.ok());
  ASSERT_EQ(f.parts.size(), 1u);
  EXPECT_EQ(f.parts[0].name, "abcdefghijklmnopqrstuvwx");
  EXPECT_EQ(f.parts[0].vertexCount(), 1);
  EXPECT_EQ(f.parts[0].positions[2], 3.0f);
  EXPECT_EQ(f.parts[0].colors[0], 7);
  EXPECT_EQ(f.parts[0].colors[3], 255 - 18);  // alpha carries 255 minus the pattern id
  ASSERT_EQ(f.anchors.size(), 1u);
  EXPECT_EQ(f.anchors[0].point.z, 0.5f);

  // A NUL in the middle ends the name.
  b[12 + 3] = 0;
  // Byte 15 is the fourth byte of the name field, which leaves "abc".
  f = gfx::kgun::read(b.data(), b.size());
  EXPECT_EQ(f.parts[0].name, "abc");
}

// Each case builds bytes from `good` and names the fault the reader must report. "vertices one
// byte short" keeps 83 of the 3 * 28 = 84 vertex bytes. "part count too large" cuts at the end of
// the parts, then writes 4 parts at offset 4 and 0 anchors at offset 8. "vertex count that wraps"
// uses 153391690 * 28 = 4294967320, which is 2^32 + 24, so a 32-bit product would look like only
// 24 bytes. The NaN sits at 40 + 4, the y of the first position; the infinity sits at 40 + 16, the
// y of its normal.
TEST(KgunRead, MalformedFilesFailWithoutReadingOutside) {
  const Bytes good = shotgun([](Writer& w) { w.anchor("port", {0, 0, 0.1f}); });
  struct Case {
    const char* name;
    std::function<Bytes()> make;
    gfx::kgun::Fault fault;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"empty", [] { return Bytes{}; }, gfx::kgun::Fault::TooShort},
      {"11 bytes", [&] { return Bytes(good.begin(), good.begin() + 11); }, gfx::kgun::Fault::TooShort},
      {"bad magic", [&] { Bytes b = good; b[3] = '2'; return b; }, gfx::kgun::Fault::BadMagic},
      {"header only", [&] { return Bytes(good.begin(), good.begin() + 12); }, gfx::kgun::Fault::PartCut},
      {"name cut", [&] { return Bytes(good.begin(), good.begin() + 30); }, gfx::kgun::Fault::PartCut},
      {"count cut", [&] { return Bytes(good.begin(), good.begin() + 12 + 26); }, gfx::kgun::Fault::PartCut},
      {"vertices one byte short", [&] { return Bytes(good.begin(), good.begin() + 12 + 28 + 83); },
       gfx::kgun::Fault::PartCut},
      {"part count too large", [&] { Bytes b(good.begin(), good.begin() + kShotgunPartsEnd); gunstest::putU32(b, 4, 4); gunstest::putU32(b, 8, 0); return b; },
       gfx::kgun::Fault::PartCut},
      {"huge part count", [&] { Bytes b = good; gunstest::putU32(b, 4, 0xFFFFFFFFu); return b; }, gfx::kgun::Fault::PartCut},
      {"huge vertex count", [&] { Bytes b = good; gunstest::putU32(b, 12 + 24, 0xFFFFFFFFu); return b; },
       gfx::kgun::Fault::PartCut},
      {"vertex count that wraps in 32 bits", [&] { Bytes b = good; gunstest::putU32(b, 12 + 24, 153391690u); return b; },
       gfx::kgun::Fault::PartCut},
      {"anchor cut", [&] { return Bytes(good.begin(), good.end() - 1); }, gfx::kgun::Fault::AnchorCut},
      {"huge anchor count", [&] { Bytes b = good; gunstest::putU32(b, 8, 0xFFFFFFFFu); return b; },
       gfx::kgun::Fault::AnchorCut},
      {"NaN position", [&] { Bytes b = good; gunstest::putF32(b, 12 + 28 + 4, NAN); return b; }, gfx::kgun::Fault::NonFinite},
      {"infinite normal", [&] { Bytes b = good; gunstest::putF32(b, 12 + 28 + 16, inf); return b; }, gfx::kgun::Fault::NonFinite},
      {"infinite anchor", [&] { Bytes b = good; gunstest::putF32(b, kShotgunPartsEnd + 24, -inf); return b; },
       gfx::kgun::Fault::NonFinite},
  };
  // SCOPED_TRACE attaches the case name to any failure inside the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = c.make();
    // An exact-size heap copy, so reading one byte past the end is caught by the sanitizers.
    std::vector<unsigned char> exact(b.begin(), b.end());
    // An empty input goes in as nullptr with size 0, so the reader has to accept a null pointer
    // when there are no bytes.
    gfx::kgun::File f = gfx::kgun::read(exact.empty() ? nullptr : exact.data(), exact.size());
    EXPECT_EQ(f.fault, c.fault);
  }
  // Bytes after the last anchor do not matter.
  Bytes trailing = good;
  trailing.insert(trailing.end(), {1, 2, 3, 4, 5});
  EXPECT_TRUE(gfx::kgun::read(trailing.data(), trailing.size()).ok());
}

// With no folder, each id from 2 to 8 logs exactly one warning naming its own file, in id order,
// and stays unloaded so the box is drawn.
TEST(GunModels, NoAssetFolderLogsOneWarningPerLongGun) {
  gfx::unloadGunModels();
  LogRecorder log;
  for (int id = 2; id <= 8; id++) gfx::loadGunModel(id, nullptr);
  const std::vector<std::string> expected = {
      "GUNS: no models/shotgun.kgun; drawing a box", "GUNS: no models/rifle.kgun; drawing a box",
      "GUNS: no models/smg.kgun; drawing a box",     "GUNS: no models/lever.kgun; drawing a box",
      "GUNS: no models/coach.kgun; drawing a box",   "GUNS: no models/subgun.kgun; drawing a box",
      "GUNS: no models/carbine.kgun; drawing a box",
  };
  EXPECT_EQ(log.warnings(), expected);
  for (int id = 2; id <= 8; id++) EXPECT_FALSE(gfx::gunModelLoaded((uint8_t)id));
}

TEST(GunModels, UnreadableFile) {
  gfx::unloadGunModels();
  LogRecorder log;
  // The warning quotes the path exactly as it was given.
  gfx::loadGunModel(3, "/nonexistent/rifle.kgun");
  ASSERT_EQ(log.warnings().size(), 1u);
  EXPECT_EQ(log.warnings()[0], "GUNS: couldn't read /nonexistent/rifle.kgun; drawing a box");
  EXPECT_FALSE(gfx::gunModelLoaded(3));
}

// To load, a file must read without a fault and hold every needed part with at least one vertex.
// Names match byte for byte, so "Body" and "body " do not count. "part count too large" claims 5
// parts where 3 are present, and the NaN at offset 40 is the x of body's first vertex.
TEST(GunModels, LoadTable) {
  struct Case {
    const char* name;
    std::function<Bytes()> make;
    bool loaded;
  };
  const Case cases[] = {
      {"complete", [] { return shotgun(); }, true},
      {"complete with extras and trailing bytes", [] { Bytes b = shotgun([](Writer& w) { part(w, "sling"); w.anchor("x", {}); }); b.push_back(9); return b; }, true},
      {"11 bytes", [] { Bytes b = shotgun(); b.resize(11); return b; }, false},
      {"bad magic", [] { Bytes b = shotgun(); b[0] = 'X'; return b; }, false},
      {"part count too large", [] { Bytes b = shotgun(); gunstest::putU32(b, 4, 5); return b; }, false},
      {"anchor cut after all parts", [] { Bytes b = shotgun([](Writer& w) { w.anchor("port", {}); }); b.pop_back(); return b; }, false},
      {"no pump", [] { Writer w; part(w, "body"); part(w, "round"); return w.bytes(); }, false},
      {"no round", [] { Writer w; part(w, "body"); part(w, "pump"); return w.bytes(); }, false},
      {"empty pump", [] { Writer w; part(w, "body"); w.part("pump"); part(w, "round"); return w.bytes(); }, false},
      {"names differ in case", [] { Writer w; part(w, "Body"); part(w, "pump"); part(w, "round"); return w.bytes(); }, false},
      {"name with trailing space", [] { Writer w; part(w, "body "); part(w, "pump"); part(w, "round"); return w.bytes(); }, false},
      {"NaN in a needed part", [] { Bytes b = shotgun(); gunstest::putF32(b, 12 + 28, NAN); return b; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogRecorder log;
    loadShotgun(c.make());
    EXPECT_EQ(gfx::gunModelLoaded(2), c.loaded);
    // Success logs one info line and no warning; failure ends with the "incomplete" warning
    // whatever went wrong first.
    if (c.loaded) {
      EXPECT_TRUE(log.warnings().empty());
      ASSERT_EQ(log.infos().size(), 1u);
      EXPECT_EQ(log.infos()[0], "GUNS: loaded shotgun.kgun");
    } else {
      ASSERT_FALSE(log.warnings().empty());
      EXPECT_EQ(log.warnings().back(), "GUNS: shotgun.kgun is incomplete; drawing a box");
      // The entry is empty again: anchors answer with fallbacks, the middle is the box's.
      EXPECT_EQ(gfx::gunModelPart(2, "body"), nullptr);
      const Vector3 mid = gfx::gunMiddle(2);
      EXPECT_FLOAT_EQ(mid.z, (gfx::kBoxLo[2].z + gfx::kBoxHi[2].z) / 2);
    }
  }
  gfx::unloadGunModels();
}

TEST(GunModels, NonFiniteNumbersAreNamedInTheLog) {
  LogRecorder log;
  Bytes b = shotgun();
  // 12 + 28 + 8 is the z of body's first position. Of the two warnings, the first names the part
  // before the load is given up.
  gunstest::putF32(b, 12 + 28 + 8, INFINITY);
  loadShotgun(b);
  ASSERT_EQ(log.warnings().size(), 2u);
  EXPECT_EQ(log.warnings()[0], "GUNS: shotgun.kgun has a non-finite number in \"body\"");
}

// A second part named "body" is not used as the body, but its vertices still count toward the
// bounds. Of two anchors with one name, the later one is kept.
TEST(GunModels, DuplicatesBoundsAndAnchors) {
  LogRecorder log;
  loadShotgun(shotgun([](Writer& w) {
    w.part("body");  // a second body with three triangles: dropped, but it widens the bounds
    gunstest::triangle(w, {0, 0, 0.9f});
    gunstest::triangle(w, {0, 0, 0.9f});
    gunstest::triangle(w, {0, 0, 0.9f});
    w.anchor("port", {1, 1, 1});
    w.anchor("port", {0, -0.01f, 0.2f});  // the last of a name wins
  }));
  ASSERT_TRUE(gfx::gunModelLoaded(2));
  // The first body, a single triangle, is the one kept.
  EXPECT_EQ(gfx::gunModelPart(2, "body")->vertexCount, 3);
  Vector3 lo, hi;
  ASSERT_TRUE(gfx::gunModelBounds(2, &lo, &hi));
  EXPECT_FLOAT_EQ(lo.z, -0.3f);
  // Only the dropped second body lies near z 0.9; the kept parts are placed at z -0.3 and 0.4.
  EXPECT_FLOAT_EQ(hi.z, 0.91f);
  EXPECT_FLOAT_EQ(lo.y, -0.02f);  // "round" at y = 5 is left out
  EXPECT_FLOAT_EQ(hi.y, 0.0f);
  // The fallback {9, 9, 9} is not used because the file names "port".
  const Vector3 port = gfx::gunAnchor(2, "port", {9, 9, 9});
  EXPECT_FLOAT_EQ(port.z, 0.2f);
  const Vector3 mid = gfx::gunMiddle(2);
  // The middle is the centre of the bounds: (-0.3 + 0.91) / 2 = 0.305.
  EXPECT_FLOAT_EQ(mid.z, (-0.3f + 0.91f) / 2);
  gfx::unloadGunModels();
}

// A loaded entry makes later loads of the same id do nothing. The second data load logs no info
// line, and a nullptr folder, which warns for an unloaded id, logs nothing. Only unloadGunModels
// clears the entry.
TEST(GunModels, SecondLoadRetriesOnlyFailures) {
  gfx::unloadGunModels();
  const Bytes b = shotgun();
  gfx::loadGunModelData(2, "a", b.data(), b.size());
  LogRecorder log;
  gfx::loadGunModelData(2, "b", b.data(), b.size());
  EXPECT_TRUE(log.infos().empty());
  gfx::loadGunModel(2, nullptr);  // already loaded: nothing happens
  EXPECT_TRUE(log.warnings().empty());
  EXPECT_TRUE(gfx::gunModelLoaded(2));
  gfx::unloadGunModels();
  EXPECT_FALSE(gfx::gunModelLoaded(2));
}

TEST(GunModels, NeedsByWeapon) {
  // Row `id` lists the three parts weapon `id` needs; rows 0 and 1 are empty and are never
  // visited.
  const char* needs[9][3] = {{}, {}, {"body", "pump", "round"}, {"body", "bolt", "round"}, {"body", "mag", "bolt"},
                             {"body", "lever", "round"}, {"body", "barrels", "round"}, {"body", "mag", "bolt"},
                             {"body", "mag", "bolt"}};
  for (int id = 2; id <= 8; id++) {
    SCOPED_TRACE(id);
    // -1 writes all three parts, while 0 to 2 leave that one out, so the model loads only when
    // none is missing.
    for (int missing = -1; missing < 3; missing++) {
      Writer w;
      for (int k = 0; k < 3; k++)
        if (k != missing) part(w, needs[id][k]);
      const Bytes b = w.bytes();
      gfx::unloadGunModels();
      LogRecorder log;
      gfx::loadGunModelData(id, "m", b.data(), b.size());
      EXPECT_EQ(gfx::gunModelLoaded((uint8_t)id), missing < 0);
    }
  }
  gfx::unloadGunModels();
}

// ---- the revolver ----

const char* const kSlots[8] = {"frame", "cylinder", "crane", "ejector", "hammer", "trigger", "round", "empty"};

// Writes the first `parts` slot names in kSlots order, each at {0, 0.05, 0.05}; `extra` appends
// after them.
Bytes revolver(int parts = 8, const std::function<void(Writer&)>& extra = {}) {
  Writer w;
  for (int s = 0; s < parts; s++) part(w, kSlots[s], {0, 0.05f, 0.05f});
  if (extra) extra(w);
  return w.bytes();
}

// lastWarning is the final warning expected on failure, and nullptr when the load succeeds.
struct RevolverCase {
  const char* name;
  std::function<Bytes()> make;
  bool loaded;
  const char* lastWarning;
};

// The "N of 8" count is how many slot names appeared, empty ones included ("every part empty" says
// 8 of 8). A bad header gives 0, and a cut anchor or a NaN anchor still gives 8 yet fails. A
// second hammer does not block the load, and neither does an empty hammer ahead of a filled one.
// Unknown part and anchor names are skipped.
TEST(RevolverModel, LoadTable) {
  const RevolverCase cases[] = {
      {"eight parts, no anchors", [] { return revolver(); }, true, nullptr},
      {"seven of eight", [] { return revolver(7); }, false, "REVOLVER: r.kgun is incomplete (7 of 8 parts); using the box gun"},
      {"11 bytes", [] { Bytes b = revolver(); b.resize(11); return b; }, false,
       "REVOLVER: r.kgun is incomplete (0 of 8 parts); using the box gun"},
      {"bad magic", [] { Bytes b = revolver(); b[1] = 'k'; return b; }, false,
       "REVOLVER: r.kgun is incomplete (0 of 8 parts); using the box gun"},
      {"anchors cut", [] { Bytes b = revolver(8, [](Writer& w) { w.anchor("muzzle", {0, 0, 1}); }); b.pop_back(); return b; },
       false, "REVOLVER: r.kgun is incomplete (8 of 8 parts); using the box gun"},
      {"two hammers", [] { return revolver(8, [](Writer& w) { part(w, "hammer"); }); }, true, nullptr},
      {"empty hammer, then a real one", [] {
         Writer w;
         w.part("hammer");
         for (int s = 0; s < 8; s++) part(w, kSlots[s]);
         return w.bytes();
       }, true, nullptr},
      {"unknown names ignored", [] { return revolver(7, [](Writer& w) { part(w, "grip"); w.anchor("sight", {}); }); }, false,
       "REVOLVER: r.kgun is incomplete (7 of 8 parts); using the box gun"},
      {"every part empty", [] {
         Writer w;
         for (int s = 0; s < 8; s++) w.part(kSlots[s]);
         return w.bytes();
       }, false, "REVOLVER: r.kgun is incomplete (8 of 8 parts); using the box gun"},
      {"NaN anchor", [] { Bytes b = revolver(8, [](Writer& w) { w.anchor("twirl", {0, NAN, 0}); }); return b; }, false,
       "REVOLVER: r.kgun is incomplete (8 of 8 parts); using the box gun"},
  };
  for (const RevolverCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Unloads first, because a loaded revolver returns at once on any later load, as the nullptr
    // call further down shows.
    gfx::unloadRevolverModel();
    LogRecorder log;
    const Bytes b = c.make();
    // The return value and revolverModelLoaded agree in every case.
    EXPECT_EQ(gfx::loadRevolverModelData("r.kgun", b.data(), b.size()), c.loaded);
    EXPECT_EQ(gfx::revolverModelLoaded(), c.loaded);
    if (c.loaded) {
      EXPECT_TRUE(log.warnings().empty());
      ASSERT_EQ(log.infos().size(), 1u);
      EXPECT_EQ(log.infos()[0], "REVOLVER: loaded r.kgun");
    } else {
      ASSERT_FALSE(log.warnings().empty());
      EXPECT_EQ(log.warnings().back(), c.lastWarning);
    }
    // Default anchors survive (no file here moves them on success).
    const Vector3 m = gfx::revolverMuzzle(MatrixIdentity());
    EXPECT_FLOAT_EQ(m.z, 0.2535f);
  }
  gfx::unloadRevolverModel();
}

// When all eight slots are present but every one is empty, the first of two warnings gives that
// reason. The last is the "8 of 8" line checked in LoadTable.
TEST(RevolverModel, AllEmptyPartsSayWhy) {
  gfx::unloadRevolverModel();
  LogRecorder log;
  Writer w;
  for (const char* s : kSlots) w.part(s);
  const Bytes b = w.bytes();
  EXPECT_FALSE(gfx::loadRevolverModelData("r.kgun", b.data(), b.size()));
  ASSERT_EQ(log.warnings().size(), 2u);
  EXPECT_EQ(log.warnings()[0], "REVOLVER: r.kgun has eight parts but every one is empty");
}

TEST(RevolverModel, AnchorsFromTheFileAndRestoredOnFailure) {
  gfx::unloadRevolverModel();
  {
    const Bytes b = revolver(8, [](Writer& w) {
      w.anchor("muzzle", {0, 0.05f, 0.3f});
      w.anchor("muzzle", {0, 0.06f, 0.31f});
    });
    LogRecorder log;
    ASSERT_TRUE(gfx::loadRevolverModelData("r", b.data(), b.size()));
    // Of the two muzzle anchors the later one, z 0.31, is used.
    EXPECT_FLOAT_EQ(gfx::revolverMuzzle(MatrixIdentity()).z, 0.31f);
    EXPECT_TRUE(gfx::loadRevolverModelData("r", nullptr, 0));  // loaded: returns at once
  }
  gfx::unloadRevolverModel();
  // Unloading puts the default muzzle z of 0.2535 back.
  EXPECT_FLOAT_EQ(gfx::revolverMuzzle(MatrixIdentity()).z, 0.2535f);
  {
    Bytes b = revolver(8, [](Writer& w) { w.anchor("muzzle", {0, 0, 9}); w.anchor("twirl", {0, 0, 9}); });
    b.pop_back();  // the second anchor is cut
    LogRecorder log;
    EXPECT_FALSE(gfx::loadRevolverModelData("r", b.data(), b.size()));
    // The muzzle at z 9, read before the cut second anchor, is not kept when the load fails; the
    // default stays.
    EXPECT_FLOAT_EQ(gfx::revolverMuzzle(MatrixIdentity()).z, 0.2535f);
  }
}

TEST(RevolverModel, NoFolderAndUnreadable) {
  gfx::unloadRevolverModel();
  LogRecorder log;
  // With nullptr the revolver warns that there is no assets directory, unlike the long guns, which
  // name their file. Both calls return false.
  EXPECT_FALSE(gfx::loadRevolverModel(nullptr));
  EXPECT_FALSE(gfx::loadRevolverModel("/nonexistent/revolver.kgun"));
  const std::vector<std::string> expected = {
      "REVOLVER: no assets directory; using the box gun",
      "REVOLVER: couldn't read /nonexistent/revolver.kgun; using the box gun"};
  EXPECT_EQ(log.warnings(), expected);
}

}  // namespace
