// Mesh generators: counts, bounds, unit normals that point outward, counter-clockwise winding.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "internal.h"
#include "raylib.h"
#include "raymath.h"

namespace {

// One generator call with its expected vertex and triangle counts, whether it fills an index
// array, and its exact bounding box. centreOf maps each vertex to an inner point that its normal
// must point away from.
struct MeshCase {
    const char *name;
    std::function<Mesh()> make;
    int vertices, triangles;
    bool indexed;
    Vector3 min, max;
    // The point a vertex's normal must point away from.
    std::function<Vector3(Vector3)> centreOf;
};

// The inner point for shapes centred on the origin.
Vector3 origin(Vector3) { return Vector3{0, 0, 0}; }

// The unindexed meshes store three vertices per triangle, for example sphere 816 * 3 = 2448 and
// cylinder 64 * 3 = 192. The cube's 24 vertices are 4 per face. The plane with resolution 2x1 is a
// 3x2 grid of 6 vertices making 4 triangles. The cylinder spans y 0..1, so its inner point is
// mid-height. The plane's point 1 below it requires normals to point up.
const MeshCase kCases[] = {
    {"cube 1x2x3", [] { return gamelib::meshCube(1, 2, 3); }, 24, 12, true, {-0.5f, -1, -1.5f}, {0.5f, 1, 1.5f}, origin},
    {"sphere r1 18x24", [] { return gamelib::meshSphere(1, 18, 24); }, 2448, 816, false, {-1, -1, -1}, {1, 1, 1}, origin},
    {"sphere r2 10x12", [] { return gamelib::meshSphere(2, 10, 12); }, 648, 216, false, {-2, -2, -2}, {2, 2, 2}, origin},
    {"cylinder r1 h1 16", [] { return gamelib::meshCylinder(1, 1, 16); }, 192, 64, false, {-1, 0, -1}, {1, 1, 1},
     [](Vector3) { return Vector3{0, 0.5f, 0}; }},
    {"cylinder r1 h1 32", [] { return gamelib::meshCylinder(1, 1, 32); }, 384, 128, false, {-1, 0, -1}, {1, 1, 1},
     [](Vector3) { return Vector3{0, 0.5f, 0}; }},
    // Ring around z: major radius 0.5, tube 0.06 (0.12 * 1 / 2).
    {"torus 0.12 1 8 16", [] { return gamelib::meshTorus(0.12f, 1, 8, 16); }, 768, 256, false,
     {-0.56f, -0.56f, -0.06f}, {0.56f, 0.56f, 0.06f},
     [](Vector3 p) { return Vector3Scale(Vector3Normalize(Vector3{p.x, p.y, 0}), 0.5f); }},
    {"plane 4x2", [] { return gamelib::meshPlane(4, 2, 2, 1); }, 6, 4, true, {-2, 0, -1}, {2, 0, 1},
     [](Vector3 p) { return Vector3{p.x, -1, p.z}; }},
};

// Reads triple i of a flat xyz float array. It is used for both positions and normals.
Vector3 at(const float *a, int i) { return Vector3{a[i * 3], a[i * 3 + 1], a[i * 3 + 2]}; }

class MeshGen : public ::testing::TestWithParam<MeshCase> {};

// The count checks are ASSERTs, so the loops below never index past arrays of an unexpected size.
TEST_P(MeshGen, Shape) {
    const MeshCase &c = GetParam();
    Mesh m = c.make();
    ASSERT_EQ(m.vertexCount, c.vertices);
    ASSERT_EQ(m.triangleCount, c.triangles);
    ASSERT_EQ(m.indices != nullptr, c.indexed);
    ASSERT_NE(m.normals, nullptr);
    ASSERT_NE(m.texcoords, nullptr);
    EXPECT_EQ(m.colors, nullptr);  // drawn with a constant white colour

    // The box starts at the first vertex rather than at infinities, so it is the tight box the
    // expectations give.
    Vector3 lo = at(m.vertices, 0), hi = lo;
    for (int i = 0; i < m.vertexCount; i++) {
        Vector3 p = at(m.vertices, i), n = at(m.normals, i);
        lo = Vector3Min(lo, p);
        hi = Vector3Max(hi, p);
        EXPECT_NEAR(Vector3Length(n), 1.0f, 1e-4f) << "vertex " << i;
        // Outward means the normal has a positive dot product with the offset from the shape's
        // inner point.
        EXPECT_GT(Vector3DotProduct(n, Vector3Subtract(p, c.centreOf(p))), 0.0f) << "vertex " << i;
    }
    const float tol = 1e-4f;
    EXPECT_NEAR(lo.x, c.min.x, tol);
    EXPECT_NEAR(lo.y, c.min.y, tol);
    EXPECT_NEAR(lo.z, c.min.z, tol);
    EXPECT_NEAR(hi.x, c.max.x, tol);
    EXPECT_NEAR(hi.y, c.max.y, tol);
    EXPECT_NEAR(hi.z, c.max.z, tol);

    // Counter-clockwise seen from outside: the face normal agrees with the vertex normals.
    for (int t = 0; t < m.triangleCount; t++) {
        // Holds the three vertex indices of triangle t.
        int k[3];
        // An unindexed mesh stores triangle t as vertices 3t, 3t+1 and 3t+2.
        for (int j = 0; j < 3; j++) k[j] = m.indices ? m.indices[t * 3 + j] : t * 3 + j;
        Vector3 a = at(m.vertices, k[0]), b = at(m.vertices, k[1]), d = at(m.vertices, k[2]);
        // In a right-handed frame, (b - a) x (d - a) points toward a viewer who sees a, b, d
        // counter-clockwise. It is compared with the sum of the three vertex normals rather than
        // each one.
        Vector3 face = Vector3CrossProduct(Vector3Subtract(b, a), Vector3Subtract(d, a));
        // A zero-length face normal would pass no sign test, so a degenerate triangle stops the
        // test with its own message.
        ASSERT_GT(Vector3Length(face), 0.0f) << "degenerate triangle " << t;
        Vector3 n = Vector3Add(Vector3Add(at(m.normals, k[0]), at(m.normals, k[1])), at(m.normals, k[2]));
        EXPECT_GT(Vector3DotProduct(face, n), 0.0f) << "triangle " << t;
    }
    // freeMeshArrays must leave the pointers null, which the next check confirms.
    gamelib::freeMeshArrays(&m);
    EXPECT_EQ(m.vertices, nullptr);
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_';
// "cube 1x2x3" becomes cube_1x2x3.
INSTANTIATE_TEST_SUITE_P(Generators, MeshGen, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MeshCase> &info) {
                             std::string s = info.param.name;
                             for (char &ch : s)
                                 if (!isalnum((unsigned char)ch)) ch = '_';
                             return s;
                         });

// The inner radius is the major radius minus the tube: 0.5 - 0.06 = 0.44.
TEST(MeshGenTorus, InnerRadiusAndClampedTube) {
    Mesh m = gamelib::meshTorus(0.12f, 1, 8, 16);
    float inner = 1.0f;
    for (int i = 0; i < m.vertexCount; i++) {
        Vector3 p = at(m.vertices, i);
        inner = std::fmin(inner, std::sqrt(p.x * p.x + p.y * p.y));
    }
    EXPECT_NEAR(inner, 0.44f, 1e-4f);
    gamelib::freeMeshArrays(&m);
    // The tube radius factor is clamped to 0.1..1.
    Mesh thin = gamelib::meshTorus(0.01f, 2, 8, 16);
    float maxZ = 0.0f;
    for (int i = 0; i < thin.vertexCount; i++) maxZ = std::fmax(maxZ, thin.vertices[i * 3 + 2]);
    EXPECT_NEAR(maxZ, 0.1f, 1e-4f);
    gamelib::freeMeshArrays(&thin);
}

}  // namespace
