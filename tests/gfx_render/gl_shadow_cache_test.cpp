// The town's depth kept between shadow passes: the shadow map it gives equals a full redraw, for
// a fixed window (small maps) and a window that moves by whole texels (large maps), after the
// moving casters have moved, also when passes in a row copy back only where casters drew.
#include <epoxy/gl.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "gfx/guns/gun_pads.h"
#include "gl_fixture.h"
#include "raymath.h"
#include "sim/map.h"

namespace {

using rtest::RendererTest;

// The shadow map's depth, every 3rd texel of every 3rd row.
std::vector<float> shadowDepth(const gfx::Renderer& r) {
    const int n = r.shadowSize;
    std::vector<float> all((size_t)n * n);
    glBindTexture(GL_TEXTURE_2D, r.shadowTarget.depth.id);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, all.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    std::vector<float> some;
    for (int y = 0; y < n; y += 3)
        for (int x = 0; x < n; x += 3) some.push_back(all[(size_t)y * n + x]);
    return some;
}

// One shadow pass as the game draws it: the world and the gun pads, then boxes standing in for
// moving bodies.
std::vector<float> shadowPass(gfx::Renderer& r, const sim::Map& map, Vector3 focus, const std::vector<Vector3>& bodies,
                              bool keep) {
    r.keepTownShadow = keep;
    r.beginShadow(focus);
    EXPECT_TRUE(r.shadowPass);
    EXPECT_EQ(r.townInShadow, keep);
    r.world(map, 0.0f);
    const gfx::GunPadLook looks[sim::kMaxGunPads] = {};
    gfx::drawGunPads(r, map, looks, 0.0f);
    for (const Vector3 b : bodies)
        r.boxXf(MatrixMultiply(MatrixScale(1.0f, 2.0f, 1.0f), MatrixTranslate(b.x, b.y + 1.0f, b.z)), WHITE, 0.0f);
    r.endShadow();
    r.keepTownShadow = false;
    return shadowDepth(r);
}

std::vector<float> shadowPass(gfx::Renderer& r, const sim::Map& map, Vector3 focus, Vector3 body, bool keep) {
    return shadowPass(r, map, focus, std::vector<Vector3>{body}, keep);
}

// Texels whose depth differs by more than one step of the 16-bit depth (the kept depth is drawn
// through a wider projection, so a value may round the other way), over the sampled ones.
double differing(const std::vector<float>& a, const std::vector<float>& b) {
    size_t bad = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::fabs(a[i] - b[i]) > 1.5f / 65535.0f) bad++;
    return (double)bad / (double)a.size();
}

struct MapCase {
    int id;
    bool large;
};

class ShadowCacheTest : public RendererTest {};

TEST_F(ShadowCacheTest, KeptTownEqualsAFullRedrawAfterCastersMove) {
    for (const MapCase c : {MapCase{sim::MapId::Tulmo, false}, MapCase{sim::MapId::Mountain, true}}) {
        SCOPED_TRACE(c.id);
        auto m = std::make_unique<sim::Map>();
        sim::buildMap(*m, c.id);
        r->loadMap(*m);
        ASSERT_GT(r->town.vertexCount, 0);
        ASSERT_EQ(r->mapExtent > 50.0f, c.large);
        const int draws = r->townShadowDraws;
        // The bodies float high, so nothing of the town hides them from the sun.
        const Vector3 focus{2.0f, 1.0f, 3.0f}, body{1.0f, 25.0f, 2.0f};
        std::vector<float> kept = shadowPass(*r, *m, focus, body, true);
        std::vector<float> full = shadowPass(*r, *m, focus, body, false);
        EXPECT_EQ(r->townShadowDraws, draws + 1);
        EXPECT_LT(differing(kept, full), 1e-4);

        // The body walks on; on the large map the window follows it by whole texels, inside the
        // kept area, so the town is not drawn again.
        const Vector3 focus2{5.3f, 1.0f, -1.7f}, body2{4.0f, 25.0f, -2.0f};
        kept = shadowPass(*r, *m, focus2, body2, true);
        full = shadowPass(*r, *m, focus2, body2, false);
        EXPECT_EQ(r->townShadowDraws, draws + 1);
        EXPECT_LT(differing(kept, full), 1e-4);
        EXPECT_GT(differing(kept, shadowPass(*r, *m, focus2, body, false)), 0.0) << "the body's shadow moved";

        // Far away the window leaves the kept area on the large map: the town is drawn anew there.
        const Vector3 focus3{-30.0f, 1.0f, 25.0f};
        kept = shadowPass(*r, *m, focus3, body2, true);
        full = shadowPass(*r, *m, focus3, body2, false);
        EXPECT_EQ(r->townShadowDraws, draws + (c.large ? 2 : 1));
        EXPECT_LT(differing(kept, full), 1e-4);
    }
    r->loadMap(*map);
    r->beginShadow({0, 0, 0});  // leave a cleared shadow map to the other tests
    r->endShadow();
}

// Kept passes in a row copy back only where the last pass's casters drew: bodies that walk away
// or are gone leave no depth behind, and a window that moves still gets all of the town.
TEST_F(ShadowCacheTest, PassesInARowLeaveNoDepthBehind) {
    struct Step {
        Vector3 focus;
        std::vector<Vector3> bodies;
        bool copiesAll;  // on the small map; the large map's window follows the focus
    };
    const Vector3 focus{2.0f, 1.0f, 3.0f}, focus2{5.3f, 1.0f, -1.7f};
    const Vector3 body{1.0f, 25.0f, 2.0f}, body2{9.0f, 25.0f, -6.0f}, body3{-4.0f, 25.0f, 7.0f};
    const std::vector<Step> steps = {
        {focus, {body}, true},           // the first pass after a map load
        {focus, {body2}, false},         // walked away
        {focus, {}, false},              // gone
        {focus, {body, body3}, false},   // two at once
        {focus2, {body3}, false},        // the window moves on the large map only
        {focus2, {body, body2}, false},
        {focus2, {}, false},
    };
    for (const MapCase c : {MapCase{sim::MapId::Tulmo, false}, MapCase{sim::MapId::Mountain, true}}) {
        SCOPED_TRACE(c.id);
        auto m = std::make_unique<sim::Map>();
        sim::buildMap(*m, c.id);
        r->loadMap(*m);
        std::vector<std::vector<float>> full;
        for (const Step& s : steps) full.push_back(shadowPass(*r, *m, s.focus, s.bodies, false));
        // Each step changes the map by more than the comparison lets through, so stale depth shows.
        for (size_t i = 1; i < steps.size(); i++) ASSERT_GT(differing(full[i], full[i - 1]), 1e-4) << i;

        for (size_t i = 0; i < steps.size(); i++) {
            SCOPED_TRACE(i);
            const int copies = r->townShadowCopies;
            const Matrix window = r->lightVP;
            const std::vector<float> kept = shadowPass(*r, *m, steps[i].focus, steps[i].bodies, true);
            const bool windowMoved = i > 0 && std::memcmp(&window, &r->lightVP, sizeof window) != 0;
            EXPECT_FALSE(windowMoved && !c.large);
            EXPECT_EQ(r->townShadowCopies - copies, steps[i].copiesAll || windowMoved ? 1 : 0);
            EXPECT_LT(differing(kept, full[i]), 1e-4);
        }
    }
    r->loadMap(*map);
    r->beginShadow({0, 0, 0});
    r->endShadow();
}

// On a large map the window stays put while the focus strays a few metres, so the pass restores
// only where casters drew; further away it centres on the focus again.
TEST_F(ShadowCacheTest, ALargeMapsWindowStaysPutWhileTheFocusStraysALittle) {
    auto m = std::make_unique<sim::Map>();
    sim::buildMap(*m, sim::MapId::Mountain);
    r->loadMap(*m);
    ASSERT_GT(r->mapExtent, 50.0f);
    const Vector3 body{1.0f, 25.0f, 2.0f};
    const Vector3 focus{2.0f, 1.0f, 3.0f};
    shadowPass(*r, *m, focus, body, true);
    const Matrix window = r->lightVP;
    const Vector3 strays[] = {{2.8f, 1.0f, 3.5f}, {1.0f, 1.5f, 2.2f}, {3.0f, 1.0f, 1.9f}};
    std::vector<std::vector<float>> kept;
    for (const Vector3 strayed : strays) {
        SCOPED_TRACE(strayed.x);
        const int copies = r->townShadowCopies;
        kept.push_back(shadowPass(*r, *m, strayed, body, true));
        EXPECT_EQ(std::memcmp(&window, &r->lightVP, sizeof window), 0);
        EXPECT_EQ(r->townShadowCopies, copies);
    }
    // (A pass without the kept town leaves the next one to copy all of it, so these come after.)
    for (size_t i = 0; i < kept.size(); i++)
        EXPECT_LT(differing(kept[i], shadowPass(*r, *m, strays[i], body, false)), 1e-4);
    const Vector3 walked{14.0f, 1.0f, -6.0f};
    shadowPass(*r, *m, focus, body, true);
    const int copies = r->townShadowCopies;
    const std::vector<float> afterWalk = shadowPass(*r, *m, walked, body, true);
    EXPECT_NE(std::memcmp(&window, &r->lightVP, sizeof window), 0);
    EXPECT_EQ(r->townShadowCopies, copies + 1);
    EXPECT_LT(differing(afterWalk, shadowPass(*r, *m, walked, body, false)), 1e-4);
    // Centred on the walker again, to within a texel.
    const Vector3 atWalker = Vector3Transform(walked, r->lightVP);
    EXPECT_LT(std::fabs(atWalker.x), 2.0f / (float)r->shadowSize);
    EXPECT_LT(std::fabs(atWalker.y), 2.0f / (float)r->shadowSize);
    r->loadMap(*map);
    r->beginShadow({0, 0, 0});
    r->endShadow();
}

// A caster drawn past the renderer has no known rectangle: the next pass copies all of the town.
TEST_F(ShadowCacheTest, ACasterOfUnknownReachMakesTheNextPassCopyAll) {
    auto m = std::make_unique<sim::Map>();
    sim::buildMap(*m, sim::MapId::Tulmo);
    r->loadMap(*m);
    const Vector3 focus{0.0f, 1.0f, 0.0f}, body{1.0f, 25.0f, 2.0f};
    const std::vector<float> full = shadowPass(*r, *m, focus, std::vector<Vector3>{}, false);
    shadowPass(*r, *m, focus, body, true);
    r->keepTownShadow = true;
    r->beginShadow(focus);
    DrawMesh(r->cube, r->whiteMat, MatrixMultiply(MatrixScale(3.0f, 3.0f, 3.0f), MatrixTranslate(-6.0f, 20.0f, 4.0f)));
    r->endShadow();
    const int copies = r->townShadowCopies;
    EXPECT_LT(differing(shadowPass(*r, *m, focus, std::vector<Vector3>{}, true), full), 1e-4);
    EXPECT_EQ(r->townShadowCopies, copies + 1);
    r->loadMap(*map);
    r->beginShadow({0, 0, 0});
    r->endShadow();
}

// Given the eye, the pass leaves out every caster whose shadow the eye cannot see: the lit frame
// is the same to the last bit as with all of them, across views that see shadows cast from
// behind, beside and above them.
TEST_F(ShadowCacheTest, CastersTheEyeCannotSeeAreLeftOutAndNoPixelChanges) {
    auto m = std::make_unique<sim::Map>();
    sim::buildMap(*m, sim::MapId::Tulmo);
    r->loadMap(*m);
    const gfx::GunPadLook looks[sim::kMaxGunPads] = {};
    // Posts on the floor and blocks in the air, all over the hall.
    std::vector<Matrix> casters;
    for (float x = -27.0f; x <= 27.0f; x += 6.0f)
        for (float z = -27.0f; z <= 27.0f; z += 6.0f) {
            casters.push_back(MatrixMultiply(MatrixScale(0.4f, 2.0f, 0.4f), MatrixTranslate(x, 1.0f, z)));
            casters.push_back(MatrixMultiply(MatrixScale(1.0f, 0.3f, 1.0f), MatrixTranslate(x + 3.0f, 6.0f, z + 3.0f)));
        }
    auto frame = [&](const Camera3D& cam, bool withEye, bool withCasters, unsigned long long* triangles) {
        r->keepTownShadow = true;
        r->beginShadow(cam.position, withEye ? &cam : nullptr);
        const unsigned long long before = rlGetTrianglesDrawn();
        r->world(*m, 0.0f);
        gfx::drawGunPads(*r, *m, looks, 0.0f);
        if (withCasters)
            for (const Matrix& c : casters) r->boxXf(c, WHITE, 0.0f);
        rlDrawRenderBatchActive();
        if (triangles) *triangles = rlGetTrianglesDrawn() - before;
        r->endShadow();
        r->keepTownShadow = false;
        beginScene(cam);
        r->world(*m, 0.0f);
        gfx::drawGunPads(*r, *m, looks, 0.0f);
        for (const Matrix& c : casters) r->boxXf(c, WHITE, 0.0f);
        endScene();
        Image img = LoadImageFromTexture(target.texture);
        const unsigned char* data = (const unsigned char*)img.data;
        std::vector<unsigned char> pixels(data, data + rtest::kWindowW * rtest::kWindowH * 4);
        UnloadImage(img);
        return pixels;
    };
    const Camera3D views[] = {
        rtest::camera({0.0f, 1.7f, 0.0f}, {10.0f, 1.0f, 10.0f}),    // along the shadows
        rtest::camera({0.0f, 1.7f, 0.0f}, {-10.0f, 1.0f, -10.0f}),  // into the moon
        rtest::camera({-15.0f, 1.7f, 5.0f}, {-15.0f, 1.0f, 20.0f}),
        rtest::camera({10.0f, 12.0f, -10.0f}, {12.0f, 0.0f, -6.0f}),  // down at the floor
    };
    int shadowed = 0;
    for (const Camera3D& cam : views) {
        SCOPED_TRACE(::testing::Message() << cam.target.x << " " << cam.target.z);
        unsigned long long all = 0, kept = 0;
        const std::vector<unsigned char> full = frame(cam, false, true, &all);
        const std::vector<unsigned char> culled = frame(cam, true, true, &kept);
        EXPECT_LT(kept, all) << "some casters are out of sight";
        size_t differ = 0;
        for (size_t i = 0; i < full.size(); i++) differ += full[i] != culled[i];
        EXPECT_EQ(differ, 0u);
        if (frame(cam, true, false, nullptr) != full) shadowed++;
    }
    EXPECT_GE(shadowed, 3) << "the casters' shadows are seen in most views";
    r->loadMap(*map);
    r->beginShadow({0, 0, 0});
    r->endShadow();
}

TEST_F(ShadowCacheTest, WithoutTheFlagThePassStartsEmpty) {
    auto m = std::make_unique<sim::Map>();
    sim::buildMap(*m, sim::MapId::Tulmo);
    r->loadMap(*m);
    r->keepTownShadow = true;
    r->beginShadow({0, 0, 0});
    r->endShadow();
    r->keepTownShadow = false;
    r->beginShadow({0, 0, 0});
    EXPECT_FALSE(r->townInShadow);
    r->endShadow();
    for (float d : shadowDepth(*r)) ASSERT_EQ(d, 1.0f);
    r->loadMap(*map);
}

}  // namespace
