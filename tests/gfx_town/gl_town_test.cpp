// The town mesh through the real renderer: every face of a solid survives back-face culling
// from its own side, and a lantern's glass lights itself at night.
#include <gtest/gtest.h>

#include "gfx/render/town_mesh.h"
#include "gfx/town/builder.h"
#include "gl_fixture.h"
#include "raymath.h"

namespace {

using rtest::RendererTest;

class TownGl : public RendererTest {
protected:
    // Draws the town of `m` alone from `eye` toward `at`; returns the centre pixel.
    Color centreOf(const sim::Map& m, Vector3 eye, Vector3 at) {
        r->loadMap(m);
        beginScene(rtest::camera(eye, at), BLACK);
        r->world(m, 0.0f);
        endScene();
        return rtest::readPixel(target, rtest::kWindowW / 2, rtest::kWindowH / 2);
    }
    void TearDown() override {
        r->loadMap(*map);  // leave the shared renderer on its empty map
        RendererTest::TearDown();
    }
};

TEST_F(TownGl, ATriangleShowsOnlyFromTheSideItsHintPoints) {
    // Back-face culling keeps a builder quad from the hint's side and drops it from the other.
    for (float hintZ : {-1.0f, 1.0f}) {
        gfx::Builder b;
        const Color c{200, 60, 40, 255};
        b.quad({-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, c, c, c, c, {0.3f, 0.2f, hintZ});
        Mesh mesh = gfx::townMeshFromArrays(b.positions.data(), b.normals.data(), b.colors.data(), b.vertexCount());
        UploadMesh(&mesh, false);
        beginScene(rtest::camera({0, 0, -5}, {0, 0, 0}), BLACK);
        r->draw(mesh, MatrixIdentity(), WHITE, 1.0f);
        endScene();
        const Color got = rtest::readPixel(target, rtest::kWindowW / 2, rtest::kWindowH / 2);
        UnloadMesh(mesh);
        if (hintZ < 0) {
            EXPECT_GT(got.r, 120);  // the quad's red (fog tints it a little)
            EXPECT_GT(got.r, 2 * got.g);
        } else {
            EXPECT_TRUE(rtest::colorNear(got, Color{0, 0, 0, 255}, 2));
        }
    }
}

TEST_F(TownGl, EveryFaceOfARaisedPropIsDrawn) {
    // A raised brick box (it gets a bottom) and a bevelled stone block: seen from all six sides
    // the near face is drawn, so the centre is not the clear colour.
    for (uint8_t paint : {sim::Paint::Brick, sim::Paint::Stone, sim::Paint::Crate}) {
        auto m = rtest::emptyMap(sim::Sky::Day);
        m->solids[m->solidCount++] = sim::Solid{{-1, 1, -1}, {1, 3, 1}, 0, paint};
        const Vector3 c{0, 2, 0};
        const Vector3 eyes[] = {{6, 2, 0}, {-6, 2, 0}, {0, 2, 6}, {0, 2, -6}, {0, 8, 0.01f}, {0, -4, 0.01f}};
        for (const Vector3& eye : eyes) {
            const Color got = centreOf(*m, eye, c);
            EXPECT_GT(rtest::brightness(got), 30) << int(paint) << " from " << eye.x << "," << eye.y << "," << eye.z;
        }
    }
}

TEST_F(TownGl, LanternGlassLightsItselfAtNight) {
    auto m = rtest::emptyMap(sim::Sky::Night);
    m->solids[m->solidCount++] = sim::Solid{{-3, 0, 0}, {3, 4, 1}, 0, sim::Paint::ClapboardBrown};
    m->decor[m->decorCount++] = sim::Decor{sim::DecorKind::Lantern, sim::Facing::NegZ, 0, 0, {0, 2, 0}, {1, 1, 1}};
    // The glass centre sits at frame point (0, 0.32, 0.55): world (0, 2.32, -0.55).
    const Color glass = centreOf(*m, {0, 2.5f, -3}, {0, 2.32f, -0.55f});
    EXPECT_GT(glass.r, 200);
    EXPECT_GT(glass.r, glass.b + 80);
    const Color wall = centreOf(*m, {1.5f, 1, -3}, {1.5f, 1, 0});
    EXPECT_LT(rtest::brightness(wall), rtest::brightness(glass));
}

}  // namespace
