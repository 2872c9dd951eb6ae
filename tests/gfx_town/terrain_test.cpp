/*
 * Tests gfx::terrainMesh, which turns a sim::Terrain height grid into an unindexed list of two
 * triangles per grid cell with per-vertex normals and colours. The grid helper builds small
 * synthetic fields; the tests check counts, winding and placement, normal slopes at the border,
 * colouring by height, hash and mask, and that every drawn triangle agrees with sim::terrainHeight
 * on both a random field and the Mountain map.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "gfx/render/colors.h"
#include "gfx/town/pieces.h"
#include "gfx/town/terrain.h"
#include "mesh_check.h"
#include "sim/map.h"

using namespace town_test;

namespace {

// Column c maps to x = originX + c * cell and row r to z = originZ + r * cell, and samples are
// stored row-major at r * n + c. Callers keep n at most sim::kTerrainMax.
std::unique_ptr<sim::Terrain> grid(int n, float cell, float (*height)(int r, int c)) {
    auto t = std::make_unique<sim::Terrain>();
    t->n = n;
    t->originX = -3.0f;
    t->originZ = 5.0f;
    t->cell = cell;
    t->maxHeight = 0.0f;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            t->heights[r * n + c] = height(r, c);
            t->mask[r * n + c] = 0;
        }
    }
    return t;
}

TEST(Terrain, Counts) {
    // Fewer than 2 samples a side means no cells, so no vertices.
    for (int n : {0, 1}) {
        auto t = grid(n, 1.0f, [](int, int) { return 0.0f; });
        gfx::Builder b;
        gfx::terrainMesh(b, *t);
        EXPECT_EQ(b.vertexCount(), 0);
    }
    auto two = grid(2, 1.0f, [](int, int) { return 0.0f; });
    gfx::Builder b2;
    gfx::terrainMesh(b2, *two);
    EXPECT_EQ(b2.vertexCount(), 6);
    auto full = grid(sim::kTerrainMax, 2.0f, [](int r, int c) { return 0.1f * float(r + c); });
    gfx::Builder b3;
    gfx::terrainMesh(b3, *full);
    // 61952 is 2 x 176 x 176, the two-per-cell count for 177 samples a side.
    EXPECT_EQ(b3.triangleCount(), 61952);
    EXPECT_EQ(checkSane(b3, false), "");
}

TEST(Terrain, FlatGridFacesUpCounterClockwise) {
    auto t = grid(5, 1.5f, [](int, int) { return 2.0f; });
    gfx::Builder b;
    gfx::terrainMesh(b, *t);
    // 5 x 5 samples give 16 cells, so 32 triangles. A flat field must give normals of exactly +y,
    // and every vertex alpha is 230.
    ASSERT_EQ(b.triangleCount(), 32);
    for (int v = 0; v < b.vertexCount(); ++v) {
        EXPECT_EQ(nrm(b, v).y, 1.0f);
        EXPECT_EQ(col(b, v).a, 230);
    }
    EXPECT_EQ(checkSane(b), "");  // the stored winding agrees with +y
    // First triangle: A = (0, 0), B = (1, 1), C = (0, 1) in (row, column).
    EXPECT_EQ(pos(b, 0).x, -3.0f);
    EXPECT_EQ(pos(b, 0).z, 5.0f);
    // B is row 1, column 1: x = -3 + 1.5, z = 5 + 1.5.
    EXPECT_EQ(pos(b, 1).x, -1.5f);
    EXPECT_EQ(pos(b, 1).z, 6.5f);
    EXPECT_EQ(pos(b, 2).x, -1.5f);
    EXPECT_EQ(pos(b, 2).z, 5.0f);
}

TEST(Terrain, BorderSlopeIsHalved) {
    // Height rises 1 per unit of x: interior samples see slope 1, border samples 0.5.
    auto t = grid(4, 1.0f, [](int, int c) { return float(c); });
    gfx::Builder b;
    gfx::terrainMesh(b, *t);
    // Vertex 0 is sample (0, 0) on the border, vertex 2 is sample (0, 1) inside in x.
    EXPECT_NEAR(nrm(b, 0).x, -0.5f / std::sqrt(1.25f), 1e-6f);
    EXPECT_NEAR(nrm(b, 2).x, -1.0f / std::sqrt(2.0f), 1e-6f);
}

TEST(Terrain, ColoursByHeightHashAndMask) {
    // Row 0 sits at height 2; rows 1 and 2 sit at 60 in column 0 and at 30 elsewhere. Sample index
    // is r * 3 + c.
    auto t = grid(3, 1.0f, [](int r, int c) { return r == 0 ? 2.0f : (c == 0 ? 60.0f : 30.0f); });
    t->mask[4] = 255;  // sample (1, 1)
    gfx::Builder b;
    gfx::terrainMesh(b, *t);
    const Color low{78, 132, 50, 255}, high{120, 150, 66, 255};
    // Sample (0, 0), height 2: between low grass and a quarter of the way up.
    const Color c0 = col(b, 0);
    const Color quarter = gfx::mix(low, high, 0.25f);
    EXPECT_GE(c0.r, low.r);
    EXPECT_LE(c0.r, quarter.r);
    const float u0 = gfx::unitHash(0);
    const Color want0 = gfx::mix(low, high, 0.25f * u0);
    EXPECT_EQ(c0.r, want0.r);
    EXPECT_EQ(c0.g, want0.g);
    // Sample (1, 0), height 60: t = 0.75 + 0.25 u, never high grass exactly.
    const float u3 = gfx::unitHash(3u * 0x9E3779B1u);
    const Color want3 = gfx::mix(low, high, 0.75f + 0.25f * u3);
    bool saw3 = false, saw4 = false;
    for (int v = 0; v < b.vertexCount(); ++v) {
        const Vector3 p = pos(b, v);
        if (p.x == -3.0f && p.z == 6.0f) {
            // Rebuilt with alpha 230 because the mesh alpha differs from mix's 255.
            EXPECT_TRUE(same(col(b, v), Color{want3.r, want3.g, want3.b, 230}));
            saw3 = true;
        }
        if (p.x == -2.0f && p.z == 6.0f) {  // mask 255: pure dirt
            EXPECT_TRUE(same(col(b, v), Color{150, 116, 80, 230}));
            saw4 = true;
        }
    }
    EXPECT_TRUE(saw3 && saw4);
}

// Barycentric height of (x, z) on a triangle's plane.
float planeHeight(Vector3 a, Vector3 b, Vector3 c, float x, float z) {
    // Standard barycentric weights in the xz plane, used to interpolate y.
    const float det = (b.z - c.z) * (a.x - c.x) + (c.x - b.x) * (a.z - c.z);
    const float l1 = ((b.z - c.z) * (x - c.x) + (c.x - b.x) * (z - c.z)) / det;
    const float l2 = ((c.z - a.z) * (x - c.x) + (a.x - c.x) * (z - c.z)) / det;
    return l1 * a.y + l2 * b.y + (1.0f - l1 - l2) * c.y;
}

TEST(Terrain, DrawnGroundIsWalkedGround) {
    // A rough field: inside every cell, the mesh triangle containing a point has the height
    // sim::terrainHeight gives there (the same diagonal split).
    auto t = grid(9, 1.25f, [](int r, int c) {
        return float((r * 7 + c * 13) % 5) * 0.8f + float((r * c) % 3);
    });
    gfx::Builder b;
    gfx::terrainMesh(b, *t);
    uint32_t seed = 12345;
    // Xorshift with shifts 13, 17, 5. The top 24 bits divided by 2^24 give [0, 1), so points cover
    // all 8 x 8 cells.
    auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return float(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 1000; ++i) {
        const float x = t->originX + next() * 8 * t->cell, z = t->originZ + next() * 8 * t->cell;
        const float want = sim::terrainHeight(*t, x, z);
        bool found = false;
        for (int k = 0; k < b.triangleCount() && !found; ++k) {
            const Vector3 a = pos(b, 3 * k), p = pos(b, 3 * k + 1), c = pos(b, 3 * k + 2);
            // Inside test in the xz plane (the triangles turn counter-clockwise from above).
            auto side = [](Vector3 u, Vector3 v, float px, float pz) {
                return (v.x - u.x) * (pz - u.z) - (v.z - u.z) * (px - u.x);
            };
            const float s1 = side(a, p, x, z), s2 = side(p, c, x, z), s3 = side(c, a, x, z);
            // Accepts either sign with a small tolerance, so points on shared edges still match. A
            // point on an edge takes the first triangle found, which gives the same height there.
            const bool in = (s1 >= -1e-6f && s2 >= -1e-6f && s3 >= -1e-6f) ||
                            (s1 <= 1e-6f && s2 <= 1e-6f && s3 <= 1e-6f);
            if (!in) continue;
            found = true;
            EXPECT_NEAR(planeHeight(a, p, c, x, z), want, 1e-4f) << x << " " << z;
        }
        EXPECT_TRUE(found);
    }
}

TEST(Terrain, CastlePeakVerticesSitOnTheWalkedGround) {
    auto map = std::make_unique<sim::Map>();
    sim::buildMap(*map, sim::MapId::Mountain);
    ASSERT_GE(map->terrain.n, 2);
    gfx::Builder b;
    gfx::terrainMesh(b, map->terrain);
    const int n = map->terrain.n;
    EXPECT_EQ(b.triangleCount(), 2 * (n - 1) * (n - 1));
    for (int v = 0; v < b.vertexCount(); ++v) {
        const Vector3 p = pos(b, v);
        // ASSERT stops at the first vertex off the walked ground instead of reporting thousands.
        ASSERT_NEAR(p.y, sim::terrainHeight(map->terrain, p.x, p.z), 1e-4f) << v;
    }
    EXPECT_EQ(checkSane(b, false), "");
}

}  // namespace
