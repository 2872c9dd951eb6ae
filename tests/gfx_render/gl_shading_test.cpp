// Pixel probes of the lit shader: shadows, fog, sky, depth-only passes, patterns, ink, batches.
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "gfx/render/pattern.h"
#include "gl_fixture.h"
#include "raymath.h"
#include "scene_util.h"

namespace {

using rtest::brightness;
using rtest::colorNear;
using rtest::kWindowH;
using rtest::kWindowW;
using rtest::readPixel;

class Shading : public rtest::RendererTest {
protected:
    // The target is window-sized, so window coordinates are its pixel coordinates.
    Vector2 pixelOf(Vector3 p, const Camera3D& c) { return GetWorldToScreenEx(p, c, kWindowW, kWindowH); }
    Color probe(Vector3 p, const Camera3D& c) {
        Vector2 s = pixelOf(p, c);
        return readPixel(target, (int)s.x, (int)s.y);
    }
    // Sets the uniform on the lit program directly; each test sets it back to 1 before its scene
    // ends, since the program is shared.
    void setAir(float v) { SetShaderValue(r->lit, r->locAir, &v, SHADER_UNIFORM_FLOAT); }
};

TEST_F(Shading, ShadowDarkensTheFloorOnlyWithShadowsOn) {
    Mesh floor = rtest::patternBox({-10, -1, -10}, {10, 0, 10}, {180, 180, 180, 255});
    Mesh blocker = rtest::patternBox({-1, 3, -1}, {1, 4, 1}, {180, 180, 180, 255});
    Vector3 sun = r->sunDir;
    // Steps from the blocker's centre away from the sun until y reaches 0. For example, with sun.y
    // 0.7 the step is 3.5 / 0.7 = 5 sun lengths. This needs the sun above the horizon.
    Vector3 shaded = Vector3Subtract({0, 3.5f, 0}, Vector3Scale(sun, 3.5f / sun.y));
    // Removes rounding error so the point sits exactly on the floor's top face.
    shaded.y = 0.0f;
    // Four units along x is clear of the 2-unit blocker's shadow.
    Vector3 lit = Vector3Add(shaded, {4, 0, 0});
    // Looks straight down from 14 units up; the 0.01 z offset keeps the view off exactly vertical.
    Camera3D cam = rtest::camera({shaded.x + 2, 14, shaded.z + 0.01f}, {shaded.x + 2, 0, shaded.z});

    auto frame = [&](bool castBlocker) {
        r->beginShadow(cam.position);
        // Casters are drawn and endShadow is called only when beginShadow started a pass; with the
        // framebuffer id zeroed, it does not start one.
        if (r->shadowPass) {
            r->draw(floor, MatrixIdentity(), WHITE, 0);
            if (castBlocker) r->draw(blocker, MatrixIdentity(), WHITE, 0);
            r->endShadow();
        }
        // endShadow must leave depth-only off, or the lit draws below would write no colour.
        EXPECT_FALSE(r->depthOnly);
        beginScene(cam);
        // With no fog or haze, brightness differences come from light and shadow alone.
        setAir(0.0f);
        r->draw(floor, MatrixIdentity(), WHITE, 0);
        r->draw(blocker, MatrixIdentity(), WHITE, 0);
        setAir(1.0f);
        endScene();
    };
    frame(true);
    Color inShadow = probe(shaded, cam), inSun = probe(lit, cam);
    frame(false);
    Color unblocked = probe(shaded, cam);
    // A margin of 60 on the channel sum keeps small noise from passing as shadow.
    EXPECT_LT(brightness(inShadow) + 60, brightness(inSun));
    EXPECT_LT(brightness(inShadow) + 60, brightness(unblocked));

    unsigned int fbo = r->shadowTarget.id;
    r->shadowTarget.id = 0;  // shadows off: the same point is lit as if nothing stood in the sun
    frame(true);
    // Restored at once so later tests keep their shadows.
    r->shadowTarget.id = fbo;
    EXPECT_TRUE(colorNear(probe(shaded, cam), unblocked, 1));
    EXPECT_TRUE(colorNear(probe(lit, cam), inSun, 1));
    UnloadMesh(floor);
    UnloadMesh(blocker);
}

TEST_F(Shading, AirZeroRemovesFogHazeAndGlow) {
    Camera3D cam = rtest::camera({0, 0, 0}, {0, 0, -1});
    const Color base{200, 120, 60, 255};
    auto frame = [&](float air) {
        beginScene(cam);
        setAir(air);
        // The near box is 1 unit deep and centred at z -6, so its front face is at -5.5; the far
        // box is 14 units wide at z -80, with its front face at -79.5. Both faces are probed
        // below.
        r->boxXf(MatrixMultiply(MatrixScale(1, 1, 1), MatrixTranslate(-1.2f, 0, -6)), base, 1.0f);
        r->boxXf(MatrixMultiply(MatrixScale(14, 14, 1), MatrixTranslate(18, 0, -80)), base, 1.0f);
        setAir(1.0f);
        endScene();
    };
    frame(1.0f);
    Color farFogged = probe({18, 0, -79.5f}, cam);
    // At full air, 80 units of fog move the far face more than 10 away from its base colour.
    EXPECT_FALSE(colorNear(farFogged, base, 10));
    frame(0.0f);
    EXPECT_TRUE(colorNear(probe({-1.2f, 0, -5.5f}, cam), base, 1));
    // With air at 0, both faces come out as base within 1, whether near or far.
    EXPECT_TRUE(colorNear(probe({18, 0, -79.5f}, cam), base, 1));
}

TEST_F(Shading, SkyOfEachPreset) {
    auto voidMap = rtest::emptyMap(sim::Sky::Void);
    auto dayMap = rtest::emptyMap(sim::Sky::Day);
    Camera3D cam = rtest::camera({0, 2, 0}, {0, 2.8f, -5});
    auto skyAt = [&](const sim::Map& m) {
        r->loadMap(m);
        // Cleared to red, so any pixel the sky leaves uncovered stays red; the night check rules
        // that out.
        beginScene(cam, RED);
        r->sky();
        endScene();
        return readPixel(target, kWindowW / 2, kWindowH / 2);
    };
    // The void sky must be exact black.
    EXPECT_TRUE(colorNear(skyAt(*voidMap), {0, 0, 0, 255}, 0));
    Color day = skyAt(*dayMap);
    EXPECT_GT(day.b, day.r);
    EXPECT_GT(brightness(day), 300);
    // The suite's own map is loaded last, which also leaves the renderer on it for later tests.
    Color night = skyAt(*map);
    EXPECT_LT(brightness(night), 200);
    EXPECT_FALSE(colorNear(night, {255, 0, 0, 255}, 10));
}

TEST_F(Shading, DepthOnlyPassesDrawWhatTheyShould) {
    Camera3D cam = rtest::camera({0, 0, 5}, {0, 0, 0});
    Matrix box = MatrixScale(2, 2, 2);
    // Each case draws under depthOnly and says whether a pixel must appear at the centre.
    struct Case {
        const char* what;
        std::function<void()> draw;
        bool drawn;
    };
    // Alpha 128 counts as opaque and 127 as translucent, so the cut lies between them.
    std::vector<Case> cases = {
        {"opaque", [&] { r->boxXf(box, {10, 200, 30, 128}, 0.0f); }, true},
        {"translucent", [&] { r->boxXf(box, {10, 200, 30, 127}, 0.0f); }, false},
        {"sky glow", [&] { r->boxXf(box, WHITE, 2.0f); }, false},
        {"toon", [&] { r->drawToon(r->sphere, MatrixIdentity(), 6.0f); }, true},
        {"sky", [&] { r->sky(); }, false},
        {"pad glow", [&] { r->padGlow(*map, 0.0f); }, false},
        {"torch glow", [&] { r->torchGlow(cam, 0.0f); }, false},
        {"batched disc", [&] { r->batchDisc(MatrixIdentity(), WHITE, 1.0f); r->flushBatch(); }, false},
    };
    for (const Case& c : cases) {
        beginScene(cam);
        r->depthOnly = true;
        c.draw();
        r->depthOnly = false;
        endScene();
        // The white program writes white wherever it draws depth.
        Color got = readPixel(target, kWindowW / 2, kWindowH / 2);
        // Black is the clear colour beginScene uses here by default, so an undrawn centre stays
        // black.
        if (c.drawn) EXPECT_TRUE(colorNear(got, WHITE, 0)) << c.what;
        else EXPECT_TRUE(colorNear(got, BLACK, 0)) << c.what;
    }
}

TEST_F(Shading, EveryPatternRendersAndUnknownIdsArePlain) {
    Camera3D cam = rtest::camera({3, 4, 5}, {0, 0, 0});
    // The top point lies on the box's top at y 0.5 and the wall point on its +z face at z 0.5;
    // both are in view from (3, 4, 5).
    const Vector3 topPoint{0, 0.5f, 0.3f}, wallPoint{0.3f, 0.1f, 0.5f};
    auto shade = [&](int id, Color base) {
        Mesh m = rtest::patternBox({-1, -1, -1}, {1, 0.5f, 0.5f}, gfx::withPattern(base, id));
        beginScene(cam);
        setAir(0.0f);
        r->draw(m, MatrixIdentity(), WHITE, 0.0f);
        setAir(1.0f);
        endScene();
        UnloadMesh(m);
        return std::make_pair(probe(topPoint, cam), probe(wallPoint, cam));
    };
    const Color base{180, 150, 120, 255};
    auto plain = shade(gfx::Pattern::None, base);
    for (int id = 1; id < gfx::Pattern::Count; id++) {
        auto got = shade(id, base);
        EXPECT_EQ(got.first.a, 255) << id;
        // Checks only that each pattern drew something visible; the exact colours are pinned by
        // the pattern probes.
        EXPECT_GT(brightness(got.first) + brightness(got.second), 30) << id;
    }
    // Ids past the last pattern must shade exactly like pattern None.
    for (int id : {29, 40, 200, 255}) {
        auto got = shade(id, base);
        EXPECT_TRUE(colorNear(got.first, plain.first, 0)) << id;
        EXPECT_TRUE(colorNear(got.second, plain.second, 0)) << id;
    }
    // Clapboard leaves tops alone, shingles leave walls alone.
    EXPECT_TRUE(colorNear(shade(gfx::Pattern::Clapboard, base).first, plain.first, 0));
    EXPECT_TRUE(colorNear(shade(gfx::Pattern::Shingles, base).second, plain.second, 0));
    // Lava lights itself from its own colours; a light fitting is 1.5 times its colour.
    auto lavaA = shade(gfx::Pattern::Lava, {255, 0, 0, 255});
    auto lavaB = shade(gfx::Pattern::Lava, {0, 40, 255, 255});
    // Red and blue bases give identical pixels, so lava ignores its base colour.
    EXPECT_TRUE(colorNear(lavaA.first, lavaB.first, 0));
    EXPECT_TRUE(colorNear(lavaA.second, lavaB.second, 0));
    auto fitting = shade(gfx::Pattern::LightFitting, {100, 60, 20, 255});
    // 1.5 times {100, 60, 20} is {150, 90, 30}, checked within 1.
    EXPECT_TRUE(colorNear(fitting.first, {150, 90, 30, 255}, 1));
    EXPECT_TRUE(colorNear(fitting.second, {150, 90, 30, 255}, 1));
}

TEST_F(Shading, InkHullUnlessWidthZeroOrNoInk) {
    Camera3D cam = rtest::camera({0, 0, 4}, {0, 0, 0});
    // Seen from distance 4, the unit sphere's outline in the plane through its centre lies at 1 /
    // sqrt(1 - 1/16) ≈ 1.033. Of that, 0.97 is about 1.002, and 4 pixels further out is just past
    // the body, where an 8-pixel hull shows.
    Vector2 edge = pixelOf({1.0f / std::sqrt(1.0f - 1.0f / 16.0f) * 0.97f, 0, 0}, cam);
    int x = (int)edge.x + 4, y = kWindowH / 2;
    auto draw = [&](float width, bool noInk) {
        r->noInk = noInk;
        beginScene(cam, {90, 200, 90, 255});
        r->drawToon(r->sphere, MatrixIdentity(), width);
        endScene();
        // Reset inside each draw so later draws get ink again.
        r->noInk = false;
        return readPixel(target, x, y);
    };
    // Dark ink shows over the green background; a width of 0 or noInk leaves the background
    // instead.
    EXPECT_TRUE(colorNear(draw(8.0f, false), {16, 11, 13, 255}, 2));
    EXPECT_TRUE(colorNear(draw(0.0f, false), {90, 200, 90, 255}, 0));
    EXPECT_TRUE(colorNear(draw(8.0f, true), {90, 200, 90, 255}, 0));
    // The toon body itself is drawn from its (white) vertex colours.
    Color body = readPixel(target, kWindowW / 2, y);
    EXPECT_GT(brightness(body), 200);
}

TEST_F(Shading, BatchesDrawAndKeepTheirGrownMesh) {
    Camera3D cam = rtest::camera({0, 3, 0.01f}, {0, 0, 0});
    const Color col{200, 100, 50, 255};
    beginScene(cam);
    setAir(0.0f);
    r->batchDisc(MatrixScale(2, 0.5f, 2), col, 1.0f);
    gfx::Renderer::Batch& b = r->batchFor(1.0f, 255);
    // The same glow and alpha as the disc give the disc's batch; these 330 triangles at x 50 lie
    // out of view.
    for (int i = 0; i < 330; i++) gfx::Renderer::batchTri(b, {50, 0, 0}, {51, 0, 0}, {50, 0, 1}, {0, 1, 0}, col);
    r->flushBatch();  // 36 + 990 vertices
    setAir(1.0f);
    endScene();
    EXPECT_TRUE(colorNear(readPixel(target, kWindowW / 2, kWindowH / 2), col, 1));
    // Only the shared batch grows: 1026 vertices exceed the starting 1024, so capacity doubles to
    // 2048, while neither set alone would exceed 1024.
    EXPECT_EQ(b.capacity, 2048);
    // Flushing empties the CPU arrays but keeps the mesh.
    EXPECT_TRUE(b.positions.empty());
    unsigned int vao = b.mesh.vaoId;
    beginScene(cam);
    r->batchDisc(MatrixScale(2, 0.5f, 2), col, 1.0f);
    r->flushBatch();
    endScene();
    EXPECT_EQ(b.capacity, 2048);
    EXPECT_EQ(b.mesh.vaoId, vao);
    // The vertex count stays at the grown capacity, not at the 36 vertices drawn.
    EXPECT_EQ(b.mesh.vertexCount, 2048);
}

TEST_F(Shading, TorusGivesPadsARingOfHalfUnitRadius) {
    // GenMeshTorus(0.12, 1, ...) is scaled by size / 2: ring radius 0.5, tube 0.06, around z.
    const Mesh& t = r->torus;
    ASSERT_GT(t.vertexCount, 0);
    ASSERT_NE(t.vertices, nullptr);
    float rMin = 1e9f, rMax = 0.0f, zMax = 0.0f;
    for (int i = 0; i < t.vertexCount; i++) {
        float x = t.vertices[i * 3], y = t.vertices[i * 3 + 1], z = t.vertices[i * 3 + 2];
        // Distance from the z axis, which for a ring around z is 0.5 ± 0.06.
        float rr = std::sqrt(x * x + y * y);
        rMin = std::fmin(rMin, rr);
        rMax = std::fmax(rMax, rr);
        zMax = std::fmax(zMax, std::fabs(z));
    }
    EXPECT_NEAR(rMin, 0.44f, 2e-3f);
    EXPECT_NEAR(rMax, 0.56f, 2e-3f);
    EXPECT_NEAR(zMax, 0.06f, 2e-3f);
    // Cylinders stand on y = 0 with their top at 1.
    BoundingBox cyl = GetMeshBoundingBox(r->cyl32);
    EXPECT_NEAR(cyl.min.y, 0.0f, 1e-6f);
    EXPECT_NEAR(cyl.max.y, 1.0f, 1e-6f);
    // The cylinder has radius 1, so scaling x and z sets a disc's radius directly.
    EXPECT_NEAR(cyl.max.x, 1.0f, 1e-5f);
}

}  // namespace

namespace {

// Small meshes gathered into one batch draw are shaded as when each is drawn at once: blood
// drops (capsules of both sphere meshes), chips (turned, squashed cubes, indexed) and a pad's
// ring and disc, probed at their centres and round their edges. A translucent one is not batched.
TEST_F(Shading, BatchedMeshesShadeAsWhenDrawnOneByOne) {
    Camera3D cam = rtest::camera({0.3f, 1.0f, 1.6f}, {0, 0.2f, 0});
    struct Drop {
        Vector3 a, b;
        float radius;
        Color color;
    };
    // The third drop has equal ends, so it is a single sphere.
    const std::vector<Drop> drops = {{{-0.6f, 0.3f, 0}, {-0.5f, 0.1f, 0.1f}, 0.03f, {150, 12, 14, 255}},
                                     {{0.5f, 0.5f, -0.2f}, {0.2f, 0.4f, 0.1f}, 0.09f, {130, 16, 18, 255}},
                                     {{0, 0, 0.4f}, {0, 0, 0.4f}, 0.05f, {160, 10, 12, 255}}};
    std::vector<Matrix> chips;
    for (int i = 0; i < 4; i++)
        chips.push_back(MatrixMultiply(MatrixMultiply(MatrixScale(0.12f, 0.05f, 0.12f),
                                                      MatrixRotateXYZ({0.7f * (float)i, 1.1f * (float)i, 0})),
                                       MatrixTranslate(-0.3f + 0.25f * (float)i, 0.6f, -0.3f)));
    const Color chip{170, 140, 100, 255};
    // Scaling z by 0.5 and then turning a quarter turn about x flattens the tube in y; 0.93 of the
    // 0.5 ring radius is 0.465 around (0.1, -0.2, -0.6).
    const Matrix ring = MatrixMultiply(MatrixMultiply(MatrixScale(0.93f, 0.93f, 0.5f), MatrixRotateX(PI / 2)),
                                       MatrixTranslate(0.1f, -0.2f, -0.6f));
    // The cylinder stands on y = 0, so the disc's top is at -0.2 + 0.025.
    const Matrix disc = MatrixMultiply(MatrixScale(0.36f, 0.025f, 0.36f), MatrixTranslate(0.1f, -0.2f, -0.6f));
    auto frame = [&](bool batched) {
        beginScene(cam);
        for (const Drop& d : drops) {
            if (batched) r->batchCapsule(d.a, d.b, d.radius, d.color, 0.15f);
            else r->capsule(d.a, d.b, d.radius, d.color, 0.15f);
        }
        for (const Matrix& m : chips) {
            if (batched) r->batchMesh(r->cube, m, chip, 0.3f);
            else r->boxXf(m, chip, 0.3f);
        }
        if (batched) {
            r->batchMesh(r->torus, ring, {214, 168, 72, 255}, 0.15f);
            r->batchMesh(r->cyl32, disc, {92, 62, 42, 255}, 0.0f);
        } else {
            r->draw(r->torus, ring, {214, 168, 72, 255}, 0.15f);
            r->draw(r->cyl32, disc, {92, 62, 42, 255}, 0.0f);
        }
        r->flushBatch();
        endScene();
    };
    std::vector<Vector3> centres;
    for (const Drop& d : drops) centres.push_back(Vector3Lerp(d.a, d.b, 0.5f));
    // m12, m13 and m14 hold a raymath matrix's translation.
    for (const Matrix& m : chips) centres.push_back({m.m12, m.m13, m.m14});
    centres.push_back({0.1f + 0.465f, -0.2f, -0.6f});  // on the ring
    centres.push_back({0.1f, -0.2f + 0.025f, -0.6f});  // the disc's top
    auto probes = [&] {
        std::vector<Color> out;
        for (Vector3 c : centres) {
            const Vector2 s = pixelOf(c, cam);
            // A 7-by-7 block round each of the 9 centres gives 441 probes.
            for (int dy = -3; dy <= 3; dy++)
                for (int dx = -3; dx <= 3; dx++) out.push_back(readPixel(target, (int)s.x + dx, (int)s.y + dy));
        }
        return out;
    };
    frame(false);
    const std::vector<Color> oneByOne = probes();
    // Counts only the draw calls made by the batched frame.
    const unsigned long long before = rlGetDrawCalls();
    frame(true);
    EXPECT_LE(rlGetDrawCalls() - before, 4u);  // one for each glow
    const std::vector<Color> batched = probes();
    int lit = 0;
    for (size_t i = 0; i < oneByOne.size(); i++) {
        EXPECT_TRUE(colorNear(batched[i], oneByOne[i], 1)) << "probe " << i;
        lit += rtest::brightness(oneByOne[i]) > 30;
    }
    // More than a third of the probes being brighter than 30 shows they land on meshes.
    EXPECT_GT(lit, (int)oneByOne.size() / 3);  // the probes see the meshes, not the background

    beginScene(cam);
    // Alpha 128 is drawn at once rather than batched, so no batch holds vertices afterwards.
    r->batchMesh(r->cube, chips[0], Color{170, 140, 100, 128}, 0.3f);
    EXPECT_TRUE(r->batches.empty() || std::all_of(r->batches.begin(), r->batches.end(), [](const auto& b) {
        return b.positions.empty();
    }));
    endScene();
}

}  // namespace

namespace {

// Counts builder calls, to show when keptMesh rebuilds.
int gPieceBuilds = 0;
// A builder for keptMesh: its context is the renderer, whose low sphere it places 4 units down -z
// in a fixed colour.
void oneBall(const void* context, std::vector<float>& positions, std::vector<float>& normals,
             std::vector<unsigned char>& colors) {
    gPieceBuilds++;
    const gfx::Renderer& r = *static_cast<const gfx::Renderer*>(context);
    gfx::Renderer::placePiece(positions, normals, colors, r.sphereLow, MatrixTranslate(0, 0, -4), {200, 100, 50, 255});
}

// A kept mesh is built once for its tag, drawn like the piece drawn alone, and built again
// when the tag changes.
TEST_F(Shading, AKeptMeshIsBuiltOncePerTagAndDrawsAsItsPieces) {
    gPieceBuilds = 0;
    // The same first argument and tag return the same mesh without calling the builder again.
    const Mesh& a = r->keptMesh(3, {1, 2, 3, 1}, &oneBall, r);
    const unsigned int vao = a.vaoId;
    EXPECT_NE(vao, 0u);
    EXPECT_EQ(a.vertexCount, r->sphereLow.vertexCount);
    EXPECT_EQ(r->keptMesh(3, {1, 2, 3, 1}, &oneBall, r).vaoId, vao);
    EXPECT_EQ(gPieceBuilds, 1);
    Camera3D cam = rtest::camera({0, 0, 0}, {0, 0, -1});
    auto centre = [&](bool kept) {
        beginScene(cam);
        if (kept) r->draw(r->keptMesh(3, {1, 2, 3, 1}, &oneBall, r), MatrixIdentity(), WHITE, 0);
        else r->draw(r->sphereLow, MatrixTranslate(0, 0, -4), {200, 100, 50, 255}, 0);
        endScene();
        return readPixel(target, kWindowW / 2, kWindowH / 2);
    };
    // The kept mesh, built with the translation, matches the sphere drawn with that translation
    // exactly at the centre the camera faces.
    EXPECT_TRUE(colorNear(centre(true), centre(false), 0));
    EXPECT_GT(rtest::brightness(centre(true)), 30);
    // Changing one tag component triggers a rebuild.
    r->keptMesh(3, {1, 2, 4, 1}, &oneBall, r);
    EXPECT_EQ(gPieceBuilds, 2);
}

}  // namespace
