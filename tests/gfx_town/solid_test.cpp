/*
 * Tests gfx::solid and the shape helpers it dispatches to (solidShape, plain, bevelPlain, stairs,
 * checkerBox) by building meshes from axis-aligned sim::Solid boxes into a fresh gfx::Builder, so
 * vertex indexes always start at 0. The checks cover triangle counts, the pattern tag that
 * gfx::patternOf reads back from a vertex colour's alpha, exact colours, positions and normals.
 * Helpers from mesh_check.h read vertices back (col, nrm, pos, bounds) and run whole-mesh checks
 * that return an empty string on success. Triangle counts distinguish the shapes: 10 for a
 * grounded box, 12 with a bottom, 44 bevelled, 6 for a grounded ramp.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "gfx/render/colors.h"
#include "gfx/render/pattern.h"
#include "gfx/town/solid.h"
#include "mesh_check.h"

using namespace town_test;

namespace {

// Takes the min corner, then the max corner. Ramp 0 is the flat case, and sim::Solid takes ramp
// before paint, the reverse of this parameter order.
sim::Solid box(float x0, float y0, float z0, float x1, float y1, float z1, uint8_t paint,
               uint8_t ramp = 0) {
    return sim::Solid{{x0, y0, z0}, {x1, y1, z1}, ramp, paint};
}

int countPattern(const gfx::Builder& b, int pattern) {
    int n = 0;
    // Compares each vertex's decoded pattern, so countPattern equal to vertexCount means every
    // vertex carries that pattern.
    for (int v = 0; v < b.vertexCount(); ++v) n += gfx::patternOf(col(b, v).a) == pattern;
    return n;
}

TEST(Solid, InvisiblePaintsDrawNothing) {
    // Paints 0, 1, 2, 39 and 40 produce no vertices whatever the ramp, so ramp handling must not
    // run before this check.
    for (uint8_t p : {0, 1, 2, 39, 40}) {
        for (uint8_t ramp : {0, 1, 3}) {
            gfx::Builder b;
            gfx::solid(b, box(-1, 0, -2, 3, 4, 5, p, ramp));
            EXPECT_EQ(b.vertexCount(), 0) << int(p);
        }
    }
}

// Table-driven check that paint and ramp choose the shape (read from the triangle count) and the
// top and side patterns; floorboards turn their pattern with the box's long axis (3 long in x, 2
// long in z or square).
TEST(Solid, PaintSwitchPicksShapeAndPatterns) {
    struct Case {
        const char* name;
        sim::Solid s;
        int triangles;    // -1: not checked
        int topPattern;   // pattern of the first vertex
        int sidePattern;  // pattern of the first side vertex (triangle 2), -1: not checked
    };
    const Case cases[] = {
        {"floorboards long in x", box(0, 0, 0, 4, 1, 2, 3), 10, 3, 3},
        {"floorboards long in z", box(0, 0, 0, 2, 1, 4, 3), 10, 2, 2},
        {"square floorboards", box(0, 0, 0, 2, 1, 2, 4), 10, 2, 2},
        {"raised floorboards get a bottom", box(0, 1, 0, 2, 2, 2, 3), 12, 2, 2},
        {"clapboard", box(0, 0, 0, 2, 3, 2, 7), 10, 0, 1},
        {"adobe bevelled", box(0, 0, 0, 2, 3, 2, 12), 44, 6, -1},
        {"brick", box(0, 0, 0, 2, 3, 2, 13), 10, 0, 7},
        {"flat stone bevelled", box(0, 0, 0, 2, 3, 2, 14), 44, 9, -1},
        {"flat shingles chamfered", box(0, 0, 0, 2, 3, 2, 15), 44, 8, -1},
        {"ramped shingles sloping box", box(0, 0, 0, 2, 3, 2, 15, 1), 6, 8, 12},
        {"painted white", box(0, 0, 0, 2, 3, 2, 16), 44, 0, -1},
        {"flat dark wood", box(0, 0, 0, 4, 3, 2, 17), 44, 3, -1},
        {"timber", box(0, 0, 0, 2, 3, 2, 32), 44, 12, -1},
        {"floor slabs", box(0, 0, 0, 2, 3, 2, 33), 10, 21, 9},
        {"metal panels", box(0, 0, 0, 2, 3, 2, 34), 10, 19, 19},
        {"tread plate", box(0, 0, 0, 2, 3, 2, 35), 44, 20, -1},
        {"lava", box(0, 0, 0, 2, 3, 2, 37), 10, 22, 22},
        {"ramped checker is a plain box", box(0, 0, 0, 2, 3, 2, 38, 2), 6, 0, 0},
        {"paint 41 falls back", box(0, 0, 0, 2, 3, 2, 41), 10, 0, 0},
        {"paint 255 falls back", box(0, 0, 0, 2, 3, 2, 255), 10, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gfx::Builder b;
        gfx::solid(b, c.s);
        if (c.triangles >= 0) {
            EXPECT_EQ(b.triangleCount(), c.triangles);
        }
        // Guarantees vertices 0 and 6 exist before col reads them; a 44-triangle mesh has 132
        // vertices, so index 18 exists too.
        ASSERT_GT(b.vertexCount(), 6);
        if (c.triangles == 44) {
            EXPECT_EQ(gfx::patternOf(col(b, 18).a), c.topPattern);  // bevelled: top after x faces, bottom
        } else {
            // For non-bevelled shapes the top quad is vertices 0-5 and vertex 6 starts the first
            // side face.
            EXPECT_EQ(gfx::patternOf(col(b, 0).a), c.topPattern);
        }
        if (c.sidePattern >= 0) {
            EXPECT_EQ(gfx::patternOf(col(b, 6).a), c.sidePattern);
        }
        EXPECT_EQ(checkSane(b), "");
    }
}

TEST(Solid, FallbackAndRampedCheckerColours) {
    gfx::Builder sand;
    gfx::solid(sand, box(0, 0, 0, 1, 1, 1, 41));
    // Paint 41 uses a fixed fallback colour, and its first side face carries it unscaled.
    EXPECT_TRUE(same(col(sand, 6), Color{200, 180, 160, 255}));  // upper side: the base colour
    gfx::Builder grey;
    gfx::solid(grey, box(0, 0, 0, 1, 1, 1, 38, 3));
    // The ramped checker becomes a plain grey box whose top gets the same 1.03 brightening that
    // plain gives its top.
    EXPECT_TRUE(same(col(grey, 0), gfx::scale(Color{128, 128, 128, 255}, 1.03f)));
}

TEST(Solid, RampedPaintsBecomeSteps) {
    gfx::Builder stone;
    gfx::solid(stone, box(0, 0, 0, 4, 1, 2, 14, 1));
    // Stairs cost 10 triangles per step, so 50 triangles means five steps for a rise of 1.0.
    EXPECT_EQ(stone.triangleCount(), 5 * 10);  // rise 1.0: five steps
    // Every vertex of ramped stone, treads and risers alike, carries pattern 9, the pattern flat
    // stone uses on top.
    EXPECT_EQ(countPattern(stone, 9), stone.vertexCount());
    gfx::Builder wood;
    gfx::solid(wood, box(0, 0, 0, 2, 1, 4, 17, 3));
    EXPECT_EQ(wood.triangleCount(), 50);
    EXPECT_EQ(gfx::patternOf(col(wood, 0).a), 2);  // boards across the climb on a z ramp
    // Vertex 6 is the first riser, and it takes pattern 12.
    EXPECT_EQ(gfx::patternOf(col(wood, 6).a), 12);
    gfx::Builder boards;
    gfx::solid(boards, box(0, 0, 0, 4, 1, 2, 3, 2));
    EXPECT_EQ(gfx::patternOf(col(boards, 0).a), 3);
    // A ramp code past 4 reads as flat, as the walked ground does.
    gfx::Builder odd;
    gfx::solid(odd, box(0, 0, 0, 4, 1, 2, 14, 9));
    // 44 is the bevelled flat stone count, which confirms that ramp code 9 is treated as flat.
    EXPECT_EQ(odd.triangleCount(), 44);
}

TEST(SolidShape, FacesByRampAndHeight) {
    // Four distinct colours so that solidShape's face colouring can be told apart; the test only
    // checks geometry here.
    const Color t{1, 1, 1, 255}, u{2, 2, 2, 255}, l{3, 3, 3, 255}, bo{4, 4, 4, 255};
    gfx::Builder ground;
    gfx::solidShape(ground, box(0, 0, 0, 2, 1, 2, 5), t, u, l, bo);
    EXPECT_EQ(ground.triangleCount(), 10);
    gfx::Builder raised;
    // min.y 0.5 is above the 0.05 threshold, so a bottom is added: 10 + 2 = 12 triangles.
    gfx::solidShape(raised, box(0, 0.5f, 0, 2, 1, 2, 5), t, u, l, bo);
    EXPECT_EQ(raised.triangleCount(), 12);
    EXPECT_EQ(checkClosedOutward(raised), "");
    gfx::Builder edge;  // exactly 0.05 gets no bottom
    gfx::solidShape(edge, box(0, 0.05f, 0, 2, 1, 2, 5), t, u, l, bo);
    EXPECT_EQ(edge.triangleCount(), 10);

    // Ramp 1 from 0 to 2: +x side a quad, -z and +z triangles raised at max.x, no -x side.
    gfx::Builder ramp;
    // Rising 2 over 3 units of x: the top plane's normal is proportional to (-2, 3, 0) with length
    // sqrt(13), giving the expected y and x below.
    gfx::solidShape(ramp, box(0, 0, 0, 3, 2, 1, 5, 1), t, u, l, bo);
    ASSERT_EQ(ramp.triangleCount(), 2 + 1 + 2 + 1);
    EXPECT_NEAR(nrm(ramp, 0).y, 3.0f / std::sqrt(13.0f), 1e-5f);  // the top follows the slope
    EXPECT_NEAR(nrm(ramp, 0).x, -2.0f / std::sqrt(13.0f), 1e-5f);
    // Triangle 2 alone is the -z flank, which lies entirely in the plane z = 0.
    const Bounds negZ = bounds(ramp, 2, 1);
    EXPECT_FLOAT_EQ(negZ.hi.z, 0.0f);
    EXPECT_FLOAT_EQ(negZ.lo.z, 0.0f);
    // Triangles 3 and 4 form the tall +x end at x = 3, reaching the full height of 2.
    const Bounds posX = bounds(ramp, 3, 2);
    EXPECT_FLOAT_EQ(posX.lo.x, 3.0f);
    EXPECT_FLOAT_EQ(posX.hi.y, 2.0f);
    EXPECT_EQ(checkSane(ramp), "");
    // Every ramp direction: the top corners sit on the ramp's own top.
    for (uint8_t r = 1; r <= 4; ++r) {
        // Raised to min.y 0.5, so each ramp direction also gets a bottom: 8 triangles.
        const sim::Solid s = box(-1, 0.5f, -2, 2, 2.5f, 3, 5, r);
        gfx::Builder b;
        gfx::solidShape(b, s, t, u, l, bo);
        for (int v = 0; v < 6; ++v) {
            const Vector3 p = pos(b, v);
            // sim::solidTop is the walked height at (x, z), so the drawn top must match the
            // collision surface.
            EXPECT_NEAR(p.y, sim::solidTop(s, p.x, p.z), 1e-5f);
        }
        EXPECT_EQ(b.triangleCount(), 2 + 2 + 1 + 1 + 2);  // top, tall end, two flanks, bottom
        EXPECT_EQ(checkClosedOutward(b), "");
    }
}

TEST(SolidShape, PlainShadesTheFoot) {
    const Color c{200, 100, 50, 255};
    for (float y0 : {0.04f, 0.05f}) {
        gfx::Builder b;
        // The fourth argument shows up as the top's pattern (vertex 0) and the fifth as the sides'
        // pattern (vertex 6).
        gfx::plain(b, box(0, y0, 0, 1, 1, 1, 5), c, 4, 1, 0.72f);
        EXPECT_TRUE(same(col(b, 0), gfx::withPattern(gfx::scale(c, 1.03f), 4)));
        EXPECT_TRUE(same(col(b, 6), gfx::withPattern(c, 1)));
        // Vertex 8 lies on the foot of the first side. It is darkened by the passed 0.72 only when
        // min.y is below 0.05; at exactly 0.05 it gets 0.9.
        const float k = y0 < 0.05f ? 0.72f : 0.9f;
        EXPECT_TRUE(same(col(b, 8), gfx::withPattern(gfx::scale(c, k), 1))) << y0;
    }
    gfx::Builder raised;
    gfx::plain(raised, box(0, 1, 0, 1, 2, 1, 5), c, 0, 1, 0.72f);
    // A raised box has 12 triangles, so vertex 35 is the last vertex of the bottom face, which is
    // darkened to 0.7.
    EXPECT_TRUE(same(col(raised, 35), gfx::withPattern(gfx::scale(c, 0.7f), 1)));
    // A ramped solid gets no chamfers from bevelPlain.
    gfx::Builder ramped;
    gfx::bevelPlain(ramped, box(0, 0, 0, 2, 1, 2, 12, 4), c, 6, 6, 0.13f, 0.74f);
    // 6 triangles is the grounded ramp shape, with no chamfers.
    EXPECT_EQ(ramped.triangleCount(), 6);
}

TEST(Stairs, StepCountsAndOrder) {
    struct Case {
        float rise;
        int steps;
    };
    // Step counts grow with rise (0.3 gives 2, 1.0 gives 5, 1.8 gives 8). Each first step is rise
    // / steps tall, for example 1.8 / 8 = 0.225.
    for (const Case& c : {Case{1.0f, 5}, Case{0.3f, 2}, Case{1.8f, 8}}) {
        gfx::Builder b;
        gfx::stairs(b, box(0, 0, 0, 4, c.rise, 2, 14, 1), Color{100, 100, 100, 255}, -1, -1);
        EXPECT_EQ(b.triangleCount(), 10 * c.steps) << c.rise;
        const Bounds first = bounds(b, 0, 10);
        EXPECT_NEAR(first.hi.y, c.rise / c.steps, 1e-5f);
    }
    // Ramp 2 starts at max.x; ramp 4 at max.z; ramp 3 at min.z.
    struct Dir {
        uint8_t ramp;
        float lo, hi;
        bool x;
    };
    // With 8 steps over 4 units, each tread is 0.5 deep. The first step sits at the low end: min
    // side for ramps 1 and 3, max side for ramps 2 and 4.
    for (const Dir& d : {Dir{1, 0.0f, 0.5f, true}, Dir{2, 3.5f, 4.0f, true}, Dir{3, 0.0f, 0.5f, false},
                         Dir{4, 3.5f, 4.0f, false}}) {
        gfx::Builder b;
        gfx::stairs(b, box(0, 0, 0, 4, 1.8f, 4, 3, d.ramp), Color{100, 100, 100, 255}, -1, -1);
        const Bounds first = bounds(b, 0, 10);
        EXPECT_NEAR(d.x ? first.lo.x : first.lo.z, d.lo, 1e-5f) << int(d.ramp);
        EXPECT_NEAR(d.x ? first.hi.x : first.hi.z, d.hi, 1e-5f) << int(d.ramp);
        EXPECT_NEAR(first.hi.y, 0.225f, 1e-5f);
        EXPECT_EQ(checkSane(b), "");
    }
    // Colours: tread 1.05, riser 0.8 and 0.8 x 0.8 truncated twice.
    gfx::Builder b;
    const Color c{101, 77, 200, 255};
    gfx::stairs(b, box(0, 0, 0, 4, 1, 2, 3, 1), c, -1, -1);
    EXPECT_TRUE(same(col(b, 0), gfx::withPattern(gfx::scale(c, 1.05f), 3)));
    const Color upper = gfx::withPattern(gfx::scale(c, 0.8f), 12);
    const Color lower = gfx::withPattern(gfx::scale(upper, 0.8f), 12);
    // Riser vertices at y = 0 get the twice-scaled lower colour; the rest get the upper colour.
    for (int v = 6; v < 12; ++v) EXPECT_TRUE(same(col(b, v), pos(b, v).y == 0.0f ? lower : upper));
    EXPECT_EQ(lower.r, 64);  // 101 * 0.8 = 80, then 64
}

TEST(Checker, FloorCellsClippedAndAligned) {
    gfx::Builder b;
    // Top at y = 0 counts as a floor, so only the top is drawn. It is cut on the integer world
    // grid and clipped to the box edges.
    gfx::checkerBox(b, box(0.5f, -1, 0.5f, 4.5f, 0, 2.5f, 38));
    // Cells x: [.5,1] [1,2] [2,3] [3,4] [4,4.5]; z: [.5,1] [1,2] [2,2.5].
    ASSERT_EQ(b.triangleCount(), 5 * 3 * 2);
    for (int v = 0; v < b.vertexCount(); ++v) EXPECT_NEAR(nrm(b, v).y, 1.0f, 1e-6f);
    // Colour by world parity of the piece centre: the piece [1,2]x[1,2] is even (light).
    const Color light{150, 150, 150, 255}, dark{98, 98, 98, 255};
    for (int t = 0; t < b.triangleCount(); t += 2) {
        const Bounds r = bounds(b, t, 2);
        const float cu = (r.lo.x + r.hi.x) * 0.5f, cv = (r.lo.z + r.hi.z) * 0.5f;
        // Parity uses floor of the piece centre, for example piece [1,2]x[1,2] has centre (1.5,
        // 1.5), 1 + 1 = 2, so it is light. Coordinates here are positive, so % gives 0 or 1.
        const bool even = (static_cast<int>(std::floor(cu)) + static_cast<int>(std::floor(cv))) % 2 == 0;
        // 3 * t is the first vertex of the piece's first triangle.
        EXPECT_TRUE(same(col(b, 3 * t), even ? light : dark));
        EXPECT_TRUE(r.hi.x - r.lo.x == 0.5f || r.hi.x - r.lo.x == 1.0f);
    }
    gfx::Builder at;  // top at exactly 0.01: a floor, top only
    gfx::checkerBox(at, box(0, -1, 0, 1, 0.01f, 1, 38));
    EXPECT_EQ(at.triangleCount(), 2);

    gfx::Builder big;  // a 20 x 20 top uses 2-unit cells
    gfx::checkerBox(big, box(0, -1, 0, 20, 0, 20, 38));
    // 2-unit cells give 10 x 10 pieces at 2 triangles each.
    EXPECT_EQ(big.triangleCount(), 10 * 10 * 2);

    gfx::Builder tall;  // five faces, no bottom, all facing out
    gfx::checkerBox(tall, box(0, 0, 0, 2, 3, 1, 38));
    // Box 2 x 3 x 1: top 2 cells, the x faces 1 x 3 = 3 cells each, the z faces 2 x 3 = 6 cells
    // each, with 2 triangles per cell.
    EXPECT_EQ(tall.triangleCount(), 2 * (2 + 3 + 3 + 6 + 6));
    EXPECT_EQ(checkSane(tall), "");
    // Wall cells use a different light and dark pair from the floor; vertex 0's colour depends on
    // that cell's parity.
    EXPECT_TRUE(same(col(tall, 0), Color{184, 180, 172, 255}) || same(col(tall, 0), Color{128, 125, 120, 255}));
}

TEST(Checker, NeighbouringSolidsLineUp) {
    // Two solids that meet at x = 1.5 paint the cells on either side of the seam in one grid.
    gfx::Builder a, b;
    gfx::checkerBox(a, box(0, -1, 0, 1.5f, 0, 1, 38));
    gfx::checkerBox(b, box(1.5f, -1, 0, 3, 0, 1, 38));
    // [1, 1.5] in a and [1.5, 2] in b are halves of the same world cell.
    const Bounds lastA = bounds(a, a.triangleCount() - 2, 2), firstB = bounds(b, 0, 2);
    EXPECT_FLOAT_EQ(lastA.lo.x, 1.0f);
    EXPECT_FLOAT_EQ(firstB.hi.x, 2.0f);
    // Both halves share one world cell, so they get the same parity colour.
    EXPECT_TRUE(same(col(a, a.vertexCount() - 1), col(b, 0)));
}

}  // namespace
