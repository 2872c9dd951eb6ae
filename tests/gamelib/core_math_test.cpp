// Vector and matrix helpers and the camera projection; no window needed.
#include <gtest/gtest.h>

#include "raylib.h"
#include "raymath.h"

namespace {

// Checks each component on its own against an absolute tolerance. A tolerance of 0 demands exact
// equality, which the zero-vector normalisation case relies on.
void expectNear(Vector3 got, Vector3 want, float tol = 1e-5f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

// Swapping the operands gives a different point, which pins down that MatrixMultiply(a, b) applies
// a before b under Vector3Transform. The composed transforms in these files rely on this when they
// list scale, then rotation, then translation from left to right.
TEST(Raymath, MultiplyAppliesLeftFirst) {
    Matrix scale = MatrixScale(2.0f, 2.0f, 2.0f);
    Matrix move = MatrixTranslate(1.0f, 0.0f, 0.0f);
    // Scale, then translate: (1,0,0) -> (2,0,0) -> (3,0,0).
    expectNear(Vector3Transform(Vector3{1, 0, 0}, MatrixMultiply(scale, move)), Vector3{3, 0, 0});
    // Translate, then scale: (1,0,0) -> (2,0,0) -> (4,0,0).
    expectNear(Vector3Transform(Vector3{1, 0, 0}, MatrixMultiply(move, scale)), Vector3{4, 0, 0});
}

// The translation lands in fields m12..m14, and MatrixToFloatV puts m12 at index 12 while index 3
// stays 0. So the flat array follows the field numbers, which is the column-major layout OpenGL
// takes for a mat4 uniform.
TEST(Raymath, FieldOrderIsColumnMajorWithRowWiseInitialiser) {
    Matrix t = MatrixTranslate(4.0f, 5.0f, 6.0f);
    EXPECT_EQ(t.m12, 4.0f);
    EXPECT_EQ(t.m13, 5.0f);
    EXPECT_EQ(t.m14, 6.0f);
    float16 f = MatrixToFloatV(t);
    EXPECT_EQ(f.v[12], 4.0f);
    EXPECT_EQ(f.v[3], 0.0f);
}

// One named rotation with a sample input and the vector it must become. The name is fed to
// SCOPED_TRACE so a failure reports which case broke.
struct RotationCase {
    const char *name;
    Matrix m;
    Vector3 in, out;
};

// A quarter turn q = 90 degrees. The axis cases pass axes of length 2 and 3, so MatrixRotate must
// normalise its axis to match the single-axis builders. A 120-degree turn about (1,1,1) cycles x
// to y to z.
TEST(Raymath, RotationsAreRightHanded) {
    const float q = PI / 2.0f;
    const RotationCase cases[] = {
        {"X turns y to z", MatrixRotateX(q), {0, 1, 0}, {0, 0, 1}},
        {"Y turns z to x", MatrixRotateY(q), {0, 0, 1}, {1, 0, 0}},
        {"Z turns x to y", MatrixRotateZ(q), {1, 0, 0}, {0, 1, 0}},
        {"axis x", MatrixRotate(Vector3{2, 0, 0}, q), {0, 1, 0}, {0, 0, 1}},
        {"axis y", MatrixRotate(Vector3{0, 3, 0}, q), {0, 0, 1}, {1, 0, 0}},
        {"axis z", MatrixRotate(Vector3{0, 0, 1}, q), {1, 0, 0}, {0, 1, 0}},
        {"diagonal axis cycles", MatrixRotate(Vector3{1, 1, 1}, 2.0f * PI / 3.0f), {1, 0, 0}, {0, 1, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expectNear(Vector3Transform(c.in, c.m), c.out);
    }
}

// With the eye at (0,0,5) looking at the origin, the view moves the eye to the origin and looks
// down -z. The target ends at (0,0,-5), and a point offset by (1,2) in x and y keeps that offset
// because up is +y.
TEST(Raymath, LookAtPutsTheTargetOnTheNegativeZAxis) {
    Matrix view = MatrixLookAt(Vector3{0, 0, 5}, Vector3{0, 0, 0}, Vector3{0, 1, 0});
    expectNear(Vector3Transform(Vector3{0, 0, 0}, view), Vector3{0, 0, -5});
    expectNear(Vector3Transform(Vector3{1, 2, 0}, view), Vector3{1, 2, -5});
    // Looking along +x from the origin: world +x is straight ahead, world -z is to the left.
    Matrix side = MatrixLookAt(Vector3{0, 0, 0}, Vector3{1, 0, 0}, Vector3{0, 1, 0});
    // A point 3 units ahead along +x goes to view z = -3. World -z, which is to the left of
    // someone facing +x with +y up, goes to view x = -1.
    expectNear(Vector3Transform(Vector3{3, 0, 0}, side), Vector3{0, 0, -3});
    expectNear(Vector3Transform(Vector3{0, 0, -1}, side), Vector3{-1, 0, 0});
}

// m mixes a non-uniform scale, a rotation about an unnormalised axis and a translation, so m times
// its inverse exercises the full 4x4 inverse. In the 16-float array the diagonal sits at indices
// 0, 5, 10 and 15, the ones where i % 5 == 0.
TEST(Raymath, InverseAndTranspose) {
    Matrix m = MatrixMultiply(MatrixMultiply(MatrixScale(2, 3, 4), MatrixRotate(Vector3{1, 2, 3}, 0.7f)),
                              MatrixTranslate(1, -2, 3));
    Matrix id = MatrixMultiply(m, MatrixInvert(m));
    float16 f = MatrixToFloatV(id);
    for (int i = 0; i < 16; i++) EXPECT_NEAR(f.v[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-5f) << i;
    // Transposing moves the x translation from m12 into m3, the bottom row of the first column,
    // and leaves 0 behind in m12.
    Matrix t = MatrixTranspose(MatrixTranslate(7, 8, 9));
    EXPECT_EQ(t.m3, 7.0f);
    EXPECT_EQ(t.m12, 0.0f);
}

// A zero vector comes back as zero instead of being divided by its zero length. Because the
// tolerance is 0, a NaN result would fail. (0,3,4) has length 5, so it becomes (0,0.6,0.8).
TEST(Raymath, NormalizeKeepsZero) {
    expectNear(Vector3Normalize(Vector3{0, 0, 0}), Vector3{0, 0, 0}, 0.0f);
    expectNear(Vector3Normalize(Vector3{0, 3, 4}), Vector3{0, 0.6f, 0.8f});
    Vector2 z = Vector2Normalize(Vector2{0, 0});
    EXPECT_EQ(z.x, 0.0f);
    EXPECT_EQ(z.y, 0.0f);
}

// The shortest arc from +y to +x is a quarter turn about their cross product, -z. Turned into a
// matrix, it must carry +y onto +x.
TEST(Raymath, ShortestArcQuaternion) {
    Quaternion q = QuaternionFromVector3ToVector3(Vector3{0, 1, 0}, Vector3{1, 0, 0});
    expectNear(Vector3Transform(Vector3{0, 1, 0}, QuaternionToMatrix(q)), Vector3{1, 0, 0});
}

// A world point and the pixel position the projection must map it to.
struct ScreenCase {
    const char *name;
    Vector3 point;
    float x, y;  // expected screen position
};

// Worked case "nearer point": (5,0,5) is 5 units from the eye, where the half width is 10 units.
// Its x of 5 is half of that, so it lands 200 px right of centre, at 600.
TEST(GetWorldToScreen, PerspectiveCamera) {
    Camera cam{};
    cam.position = Vector3{0, 0, 10};
    cam.target = Vector3{0, 0, 0};
    cam.up = Vector3{0, 1, 0};
    cam.fovy = 90.0f;
    cam.projection = CAMERA_PERSPECTIVE;
    const int w = 800, h = 400;
    // At distance 10 with a 90 degree vertical view the half height is 10 units: 200 px.
    // Horizontally the aspect 2 makes the half width 20 units: 400 px.
    const ScreenCase cases[] = {
        {"target at centre", {0, 0, 0}, 400, 200},
        {"right", {10, 0, 0}, 600, 200},
        {"up is screen top", {0, 5, 0}, 400, 100},
        {"top right corner", {20, 10, 0}, 800, 0},
        {"nearer point spreads more", {5, 0, 5}, 600, 200},
        // Behind the camera (w < 0): no clipping, the result is mirrored through the centre.
        {"behind the camera mirrored", {5, 2.5f, 15}, 200, 300},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The explicit width and height stand in for the window size, so no window is needed.
        Vector2 s = GetWorldToScreenEx(c.point, cam, w, h);
        EXPECT_NEAR(s.x, c.x, 0.01f);
        EXPECT_NEAR(s.y, c.y, 0.01f);
    }
}

// With the eye above looking down and up = -z, screen up is world -z. fovy 8 on a 100x100 target
// spans 8 units each way. x = 2 is a quarter of that right of centre, giving 50 + 25 = 75, and z =
// -2 gives 50 - 25 = 25.
TEST(GetWorldToScreen, OrthographicCameraUsesFovyAsViewHeight) {
    Camera cam{};
    cam.position = Vector3{0, 10, 0};
    cam.target = Vector3{0, 0, 0};
    cam.up = Vector3{0, 0, -1};
    cam.fovy = 8.0f;  // 8 units tall
    cam.projection = CAMERA_ORTHOGRAPHIC;
    Vector2 s = GetWorldToScreenEx(Vector3{2, 0, -2}, cam, 100, 100);
    EXPECT_NEAR(s.x, 75.0f, 0.01f);  // +x is right
    EXPECT_NEAR(s.y, 25.0f, 0.01f);  // -z is up on screen
}

}  // namespace
