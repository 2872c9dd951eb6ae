// Camera projections that need no window: the view matrix and world-to-screen mapping.
#include "raylib.h"
#include "raymath.h"
#include "rlgl.h"

Matrix GetCameraMatrix(Camera camera) {
    return MatrixLookAt(camera.position, camera.target, camera.up);
}

// Projects with the camera's own projection at the given screen size. No clipping: a point behind
// the camera (clip w < 0) comes back mirrored through the screen centre.
Vector2 GetWorldToScreenEx(Vector3 position, Camera camera, int width, int height) {
    double aspect = (double)width / (double)height;
    Matrix proj;
    if (camera.projection == CAMERA_ORTHOGRAPHIC) {
        double top = camera.fovy / 2.0;
        double right = top * aspect;
        proj = MatrixOrtho(-right, right, -top, top, RL_CULL_DISTANCE_NEAR, RL_CULL_DISTANCE_FAR);
    } else {
        proj = MatrixPerspective(camera.fovy * DEG2RAD, aspect, RL_CULL_DISTANCE_NEAR, RL_CULL_DISTANCE_FAR);
    }
    Matrix view = MatrixLookAt(camera.position, camera.target, camera.up);
    Matrix m = MatrixMultiply(view, proj);
    float x = m.m0 * position.x + m.m4 * position.y + m.m8 * position.z + m.m12;
    float y = m.m1 * position.x + m.m5 * position.y + m.m9 * position.z + m.m13;
    float w = m.m3 * position.x + m.m7 * position.y + m.m11 * position.z + m.m15;
    float nx = x / w, ny = y / w;
    return Vector2{(nx + 1.0f) / 2.0f * (float)width, (1.0f - ny) / 2.0f * (float)height};
}
