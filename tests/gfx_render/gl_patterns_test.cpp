// Each surface pattern as the town draws it (a town of one box, split into its pattern's own
// program): pixels on the box's top and on two of its walls keep the colours they were checked
// to have by eye. A wrong constant or a pattern painted under another id moves at least one of
// them. Patterns 16 and 17 are lit alike, so their rows are the same.
#include <cstdio>
#include <string>

#include "../common/param_names.h"
#include "gfx/render/pattern.h"
#include "gl_fixture.h"
#include "scene_util.h"

namespace {

using rtest::kWindowH;
using rtest::kWindowW;

// An opaque colour as pinned; the test always compares it with alpha 255.
struct Rgb {
    unsigned char r, g, b;
};

// One row per pattern; seen[k] is the colour expected at kProbes[k].
struct PatternCase {
    int id;
    const char* name;
    Rgb seen[8];  // as drawn at the probe points below
};

// The probe points: four on the top, two on the wall facing -x, two on the wall facing -z (both
// walls face the sun, so a pattern's darks and lights are far apart).
constexpr Vector3 kProbes[8] = {{-0.35f, 0.5f, 0.45f}, {0.55f, 0.5f, -0.4f}, {-0.6f, 0.5f, -0.55f},
                                {0.3f, 0.5f, 0.65f},   {-1.0f, -0.3f, 0.35f}, {-1.0f, 0.1f, -0.45f},
                                {0.3f, -0.4f, -1.0f},  {-0.5f, -0.7f, -1.0f}};
// Index-aligned with kProbes and used only to label failures.
const char* const kProbeNames[8] = {"top 1",     "top 2",     "top 3",     "top 4",
                                    "wall -x 1", "wall -x 2", "wall -z 1", "wall -z 2"};
// Every row uses this base colour, so rows differ only in the pattern id that withPattern adds.
constexpr Color kBase{160, 128, 96, 255};
// Passed to colorNear for every probe, so small rounding drift from the pinned values still
// passes.
constexpr int kTolerance = 2;

// Rows are in id order from 0 to 28, but the test draws and names each row by its id field, not by
// its position.
const PatternCase kCases[] = {
    {0, "None",
     {{193, 144, 98}, {193, 144, 98}, {193, 143, 95}, {193, 145, 99},
      {193, 145, 98}, {193, 144, 96}, {192, 143, 94}, {192, 143, 94}}},
    {1, "Clapboard",
     {{193, 144, 98}, {193, 144, 98}, {193, 143, 95}, {193, 145, 99},
      {167, 125, 86}, {159, 119, 80}, {166, 124, 82}, {179, 133, 88}}},
    {2, "FloorboardsX",
     {{116, 88, 62}, {162, 121, 83}, {165, 123, 82}, {191, 143, 98},
      {170, 128, 87}, {158, 118, 80}, {161, 120, 80}, {179, 133, 88}}},
    {3, "FloorboardsZ",
     {{163, 123, 84}, {189, 141, 95}, {164, 123, 82}, {178, 133, 91},
      {170, 128, 87}, {158, 118, 80}, {161, 120, 80}, {179, 133, 88}}},
    {4, "Street",
     {{186, 140, 95}, {192, 143, 97}, {193, 143, 96}, {190, 143, 97},
      {177, 133, 91}, {181, 135, 91}, {195, 145, 96}, {192, 142, 94}}},
    {5, "Sand",
     {{191, 143, 97}, {189, 141, 96}, {192, 143, 95}, {189, 142, 97},
      {188, 141, 96}, {184, 137, 92}, {183, 136, 90}, {193, 143, 94}}},
    {6, "Adobe",
     {{182, 136, 92}, {184, 138, 94}, {190, 141, 94}, {186, 140, 95},
      {182, 136, 93}, {185, 138, 93}, {187, 139, 92}, {190, 141, 93}}},
    {7, "Brick",
     {{181, 136, 92}, {186, 139, 94}, {182, 135, 90}, {183, 138, 94},
      {159, 120, 82}, {227, 193, 149}, {214, 159, 105}, {226, 192, 147}}},
    {8, "Shingles",
     {{134, 101, 70}, {164, 123, 84}, {213, 158, 105}, {177, 133, 91},
      {193, 145, 98}, {193, 144, 96}, {192, 143, 94}, {192, 143, 94}}},
    {9, "StoneBlocks",
     {{114, 86, 60}, {192, 144, 97}, {157, 117, 79}, {119, 90, 64},
      {212, 159, 107}, {195, 146, 98}, {202, 150, 99}, {195, 145, 96}}},
    {10, "VerticalBoards",
     {{193, 144, 98}, {193, 144, 98}, {193, 143, 95}, {193, 145, 99},
      {171, 129, 88}, {169, 126, 85}, {154, 115, 77}, {163, 121, 80}}},
    {11, "Hay",
     {{180, 135, 92}, {196, 147, 99}, {185, 138, 92}, {192, 144, 98},
      {190, 142, 97}, {211, 157, 105}, {202, 150, 99}, {191, 141, 93}}},
    {12, "WoodGrain",
     {{190, 143, 96}, {189, 142, 96}, {186, 138, 92}, {181, 136, 93},
      {183, 137, 94}, {179, 134, 90}, {185, 137, 91}, {181, 134, 89}}},
    {13, "DesertRock",
     {{154, 116, 79}, {159, 119, 81}, {150, 112, 75}, {158, 119, 82},
      {177, 133, 91}, {184, 137, 92}, {173, 128, 85}, {177, 131, 87}}},
    {14, "Canvas",
     {{187, 140, 95}, {189, 142, 96}, {191, 142, 95}, {190, 143, 97},
      {188, 141, 96}, {185, 138, 93}, {191, 142, 94}, {187, 139, 92}}},
    {15, "GroundPaint",
     {{157, 119, 89}, {147, 112, 83}, {153, 115, 85}, {157, 119, 89},
      {156, 119, 89}, {156, 118, 87}, {152, 114, 83}, {149, 112, 81}}},
    {16, "BluedSteel",
     {{130, 113, 102}, {130, 113, 102}, {128, 110, 97}, {131, 115, 105},
      {136, 107, 68}, {134, 104, 66}, {132, 102, 65}, {132, 102, 65}}},
    {17, "CaseHardened",
     {{130, 113, 102}, {130, 113, 102}, {128, 110, 97}, {131, 115, 105},
      {136, 107, 68}, {134, 104, 66}, {132, 102, 65}, {132, 102, 65}}},
    {18, "Brass",
     {{130, 110, 92}, {129, 110, 91}, {128, 107, 88}, {131, 111, 94},
      {136, 104, 65}, {134, 102, 64}, {131, 101, 63}, {131, 100, 63}}},
    {19, "PanelledMetal",
     {{177, 133, 90}, {182, 137, 93}, {177, 132, 88}, {186, 140, 95},
      {163, 123, 84}, {141, 106, 72}, {163, 121, 80}, {169, 126, 83}}},
    {20, "TreadPlate",
     {{154, 116, 79}, {160, 120, 82}, {161, 120, 80}, {156, 118, 81},
      {171, 129, 88}, {177, 132, 89}, {182, 135, 89}, {181, 135, 89}}},
    {21, "FloorSlabs",
     {{157, 118, 81}, {160, 120, 82}, {154, 115, 78}, {171, 129, 88},
      {159, 120, 82}, {152, 114, 77}, {159, 118, 79}, {150, 111, 74}}},
    {22, "Lava",
     {{199, 66, 16}, {255, 121, 21}, {255, 138, 25}, {255, 113, 20},
      {255, 122, 21}, {255, 129, 21}, {255, 157, 32}, {255, 136, 24}}},
    {23, "LightFitting",
     {{239, 192, 145}, {239, 192, 145}, {239, 192, 145}, {239, 192, 146},
      {239, 192, 145}, {239, 192, 145}, {239, 192, 145}, {239, 192, 145}}},
    {24, "GunWood",
     {{195, 146, 99}, {187, 140, 95}, {188, 140, 93}, {192, 144, 98},
      {187, 141, 96}, {190, 142, 95}, {192, 142, 94}, {182, 135, 89}}},
    {25, "TerrainPaint",
     {{178, 134, 91}, {174, 130, 88}, {180, 134, 90}, {178, 134, 91},
      {143, 128, 106}, {143, 127, 104}, {144, 128, 104}, {146, 129, 104}}},
    {26, "Bark",
     {{186, 140, 95}, {211, 157, 106}, {186, 139, 93}, {196, 147, 100},
      {190, 143, 97}, {196, 146, 98}, {193, 143, 95}, {164, 122, 81}}},
    {27, "Needles",
     {{188, 141, 95}, {210, 157, 105}, {181, 135, 90}, {194, 145, 99},
      {191, 143, 98}, {184, 138, 92}, {204, 151, 100}, {188, 139, 92}}},
    {28, "Boulder",
     {{183, 137, 93}, {182, 136, 92}, {184, 137, 91}, {196, 147, 100},
      {189, 142, 96}, {193, 144, 96}, {193, 143, 95}, {191, 142, 94}}},
};

// A pattern added to gfx::Pattern without a row here stops the build; with ids 0 to 28, Count must
// be 29.
static_assert(sizeof kCases / sizeof kCases[0] == gfx::Pattern::Count, "one row per pattern");

// The renderer fixture plus a PatternCase parameter, with one instance per row of kCases.
class PatternProbe : public rtest::RendererTest, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(PatternProbe, PaintsItsPinnedColours) {
    const PatternCase& c = GetParam();
    // The day's sky lights the metals' reflections brightly enough to tell them apart.
    auto day = rtest::emptyMap(sim::Sky::Day);
    // The day map replaces the suite's map for this test only; the suite's map is loaded back at
    // the end so later tests start from it.
    r->loadMap(*day);
    // The box spans -1 to 1 in x and z and -1 to 0.5 in y, so the probes at y 0.5, x -1 and z -1
    // lie on its top, its -x wall and its -z wall.
    r->loadTown(rtest::patternBoxArrays({-1, -1, -1}, {1, 0.5f, 1}, gfx::withPattern(kBase, c.id)));
    // The box may be cut into chunks: every part of it goes through the program of its pattern.
    ASSERT_FALSE(r->townParts.empty());
    for (const auto& part : r->townParts) {
        ASSERT_GE(part.program, 0);
        // A lit program's key is its id times 2, and toon programs take the odd key (kGunPatterns
        // * 2 + 1). For example, Brick (id 7) must give key 14.
        ASSERT_EQ(r->patternPrograms[(size_t)part.program].key, c.id * 2);
    }
    // Placed above the box on its -x, -z side, so one view sees the top and both probed walls.
    const Camera3D cam = rtest::camera({-2.6f, 2.2f, -3.4f}, {0.0f, -0.1f, 0.0f});
    // A fixed time so every run draws the same pixels, which the pinned colours depend on.
    r->time = 1.0f;
    beginScene(cam);
    r->world(*day, 1.0f);
    endScene();
    // The target is read back once; all eight probes come from this CPU copy, which is freed after
    // the loop.
    Image img = LoadImageFromTexture(target.texture);
    for (int k = 0; k < 8; k++) {
        // The target has the window's size, so projecting with kWindowW and kWindowH gives its
        // pixel; the y this returns counts from the top, as pixelFromTop expects.
        const Vector2 at = GetWorldToScreenEx(kProbes[k], cam, kWindowW, kWindowH);
        const Color seen = picture::pixelFromTop(img, (int)at.x, (int)at.y);
        const Rgb& want = c.seen[k];
        EXPECT_TRUE(rtest::colorNear(seen, Color{want.r, want.g, want.b, 255}, kTolerance))
            << kProbeNames[k] << ": seen {" << (int)seen.r << ", " << (int)seen.g << ", " << (int)seen.b << "}";
    }
    UnloadImage(img);
    r->loadMap(*map);
}

// Builds each test name from the id and the name; snprintf writes "P07_" for Brick into 8 bytes,
// which has room for any three-digit id and makes names sort by id.
INSTANTIATE_TEST_SUITE_P(SurfacePatterns, PatternProbe, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PatternCase>& info) {
                             char id[8];
                             std::snprintf(id, sizeof id, "P%02d_", info.param.id);
                             return id + testnames::ident(info.param.name);
                         });

}  // namespace
