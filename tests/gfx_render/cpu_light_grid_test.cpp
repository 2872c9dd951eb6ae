// The grid of static lights: which lights each cell's mask holds.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "gfx/render/light_grid.h"

namespace {

// Four cells of 2 m along x, two along y and z, from the origin.
gfx::Bounds area() { return gfx::Bounds{{0, 0, 0}, {7.9f, 3.9f, 3.9f}}; }

int bitCount(const gfx::LightMask& m) {
    int n = 0;
    for (int i = 0; i < 128; i++) n += m.has(i) ? 1 : 0;
    return n;
}

TEST(LightGrid, CellsCoverTheArea) {
    const gfx::LightGrid g = gfx::buildLightGrid(area(), 2.0f, nullptr, 0);
    EXPECT_EQ(g.nx, 4);
    EXPECT_EQ(g.ny, 2);
    EXPECT_EQ(g.nz, 2);
    EXPECT_EQ(g.masks.size(), 16u);
    EXPECT_TRUE(gfx::buildLightGrid(gfx::Bounds{}, 2.0f, nullptr, 0).empty());
    // A cell side that would make too many cells grows until they fit.
    const gfx::Bounds big{{-200, 0, -200}, {200, 40, 200}};
    const float cell = gfx::lightGridCell(big, 1.5f, 50000);
    EXPECT_GT(cell, 1.5f);
    const gfx::LightGrid coarse = gfx::buildLightGrid(big, cell, nullptr, 0);
    EXPECT_LE(coarse.masks.size(), 50000u);
    EXPECT_EQ(gfx::lightGridCell(area(), 1.5f, 50000), 1.5f);
}

// A light beyond a cell's corner reaches the cell only when the corner lies inside its radius;
// lights outside the grid still reach its edge cells; a light reaching nothing is in no cell.
TEST(LightGrid, ACellHoldsTheLightsReachingItsBox) {
    const float d = std::sqrt(3.0f);  // (-1, -1, -1) to the corner (0, 0, 0)
    const Vector4 lights[] = {
        {-1, -1, -1, d * 0.99f},  // just short of the corner: in no cell
        {-1, -1, -1, d * 1.01f},  // just past it: in cell (0, 0, 0) only
        {9.0f, 1.0f, 1.0f, 1.2f},  // outside, past the high x face: reaches the cell beside it
        {30, 30, 30, 5},          // far outside
        {3.0f, 1.0f, 1.0f, 0.5f},  // inside cell (1, 0, 0), clear of its faces
    };
    const gfx::LightGrid g = gfx::buildLightGrid(area(), 2.0f, lights, 5);
    for (int z = 0; z < g.nz; z++)
        for (int y = 0; y < g.ny; y++)
            for (int x = 0; x < g.nx; x++) {
                const gfx::LightMask& m = g.at(x, y, z);
                EXPECT_FALSE(m.has(0));
                EXPECT_EQ(m.has(1), x == 0 && y == 0 && z == 0) << x << y << z;
                EXPECT_EQ(m.has(2), x == 3 && y == 0 && z == 0) << x << y << z;
                EXPECT_FALSE(m.has(3));
                EXPECT_EQ(m.has(4), x == 1 && y == 0 && z == 0) << x << y << z;
            }
    // Outside the grid every light counts.
    EXPECT_EQ(bitCount(gfx::lightGridMaskAt(g, {-0.5f, 1, 1})), 128);
    EXPECT_EQ(bitCount(gfx::lightGridMaskAt(g, {20, 1, 1})), 128);
    EXPECT_TRUE(gfx::lightGridMaskAt(g, {3.1f, 1, 1}) == g.at(1, 0, 0));
}

// Slots past 128 have no bit: the first 128 lights are held, the rest ignored.
TEST(LightGrid, MoreLightsThanFitKeepTheFirst128) {
    std::vector<Vector4> lights(140, Vector4{4, 2, 2, 50});
    const gfx::LightGrid g = gfx::buildLightGrid(area(), 2.0f, lights.data(), (int)lights.size());
    for (const gfx::LightMask& m : g.masks) EXPECT_EQ(bitCount(m), 128);
}

// Any point a light reaches (closer than its radius, as the shader tests it) finds that light in
// the mask of the cell it is looked up in, also on and beside the cells' faces.
TEST(LightGrid, EveryPointFindsTheLightsReachingIt) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    const gfx::Bounds box{{-31.3f, -2.0f, -40.1f}, {29.9f, 14.0f, 35.2f}};
    std::vector<Vector4> lights;
    for (int i = 0; i < 60; i++)
        lights.push_back({-35 + 70 * u(rng), -3 + 20 * u(rng), -45 + 85 * u(rng), 1.0f + 10.0f * u(rng)});
    const gfx::LightGrid g = gfx::buildLightGrid(box, 1.5f, lights.data(), (int)lights.size());
    int checked = 0, outside = 0, skipped = 0;
    for (int k = 0; k < 40000; k++) {
        Vector3 p{box.lo.x + (box.hi.x - box.lo.x) * u(rng), box.lo.y + (box.hi.y - box.lo.y) * u(rng),
                  box.lo.z + (box.hi.z - box.lo.z) * u(rng)};
        // Every fourth point on a cell face.
        if (k % 4 == 0) p.x = g.origin.x + g.cell * std::round((p.x - g.origin.x) / g.cell);
        const gfx::LightMask m = gfx::lightGridMaskAt(g, p);
        for (int i = 0; i < (int)lights.size(); i++) {
            const Vector4 l = lights[(size_t)i];
            const float dx = l.x - p.x, dy = l.y - p.y, dz = l.z - p.z;
            if (dx * dx + dy * dy + dz * dz >= l.w * l.w) {
                outside++;
                skipped += m.has(i) ? 1 : 0;
                continue;
            }
            checked++;
            ASSERT_TRUE(m.has(i)) << "light " << i << " at " << p.x << " " << p.y << " " << p.z;
        }
    }
    EXPECT_GT(checked, 10000);
    // The cells leave out most of the lights that do not reach a point.
    EXPECT_LT(skipped, outside / 4);
}

}  // namespace
