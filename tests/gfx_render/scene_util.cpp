/*
 * Builds and draws the scenes used by the renderer's tests. patternBoxArrays fills a 36-vertex box
 * mesh in CPU memory, and patternBox uploads that same mesh. drawSolidsAsBoxes draws each painted
 * solid of a map as a box transformed to the solid's extent. renderFrame draws one frame into a
 * render texture: a shadow pass first, only when the renderer reports one is active, then the lit
 * pass. The glows are drawn after the lit shader has ended.
 */
#include "scene_util.h"

#include "gfx/render/colors.h"
#include "raymath.h"
#include "rlgl.h"

namespace rtest {

Mesh patternBox(Vector3 lo, Vector3 hi, Color color) {
    // The arrays are built first and then uploaded, so the returned mesh holds the same CPU data
    // that patternBoxArrays produced.
    Mesh m = patternBoxArrays(lo, hi, color);
    UploadMesh(&m, false);
    return m;
}

Mesh patternBoxArrays(Vector3 lo, Vector3 hi, Color color) {
    // Six faces, two triangles each, counter-clockwise from outside.
    const Vector3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                          {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    // Each row lists one face's corner indices into c in winding order, and row f pairs with
    // normals[f]. For example, row 0 {4,5,6,7} is the z = hi.z face with normal +z.
    const int faces[6][4] = {{4, 5, 6, 7}, {1, 0, 3, 2}, {5, 1, 2, 6}, {0, 4, 7, 3}, {7, 6, 2, 3}, {0, 1, 5, 4}};
    const Vector3 normals[6] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    Mesh m{};
    m.vertexCount = 36;
    m.triangleCount = 12;
    // 36 vertices come from 6 faces, 2 triangles each, 3 corners each, with no index buffer.
    // Colours take 4 bytes per vertex, and all three arrays belong to the returned mesh.
    m.vertices = (float*)MemAlloc(36 * 3 * sizeof(float));
    m.normals = (float*)MemAlloc(36 * 3 * sizeof(float));
    m.colors = (unsigned char*)MemAlloc(36 * 4);
    int v = 0;
    for (int f = 0; f < 6; f++) {
        // Corners 0-1-2-3 of a face split into triangles 0,1,2 and 0,2,3, so both halves keep the
        // face's winding.
        const int order[6] = {0, 1, 2, 0, 2, 3};
        for (int k : order) {
            Vector3 p = c[faces[f][k]];
            m.vertices[v * 3] = p.x;
            m.vertices[v * 3 + 1] = p.y;
            m.vertices[v * 3 + 2] = p.z;
            m.normals[v * 3] = normals[f].x;
            m.normals[v * 3 + 1] = normals[f].y;
            m.normals[v * 3 + 2] = normals[f].z;
            m.colors[v * 4] = color.r;
            m.colors[v * 4 + 1] = color.g;
            m.colors[v * 4 + 2] = color.b;
            m.colors[v * 4 + 3] = color.a;
            v++;
        }
    }
    return m;
}

void drawSolidsAsBoxes(gfx::Renderer& r, const sim::Map& map) {
    for (int i = 0; i < map.solidCount; i++) {
        const sim::Solid& s = map.solids[i];
        // Solids painted None are skipped entirely and get no box.
        if (s.paint == sim::Paint::None) continue;
        Vector3 size{s.max.x - s.min.x, s.max.y - s.min.y, s.max.z - s.min.z};
        Vector3 mid{(s.min.x + s.max.x) * 0.5f, (s.min.y + s.max.y) * 0.5f, (s.min.z + s.max.z) * 0.5f};
        // The transform scales by the solid's size and then moves the box to its midpoint. For
        // example, min (0,0,0) and max (2,4,6) give scale (2,4,6) and translation (1,2,3).
        Matrix xf = MatrixMultiply(MatrixScale(size.x, size.y, size.z), MatrixTranslate(mid.x, mid.y, mid.z));
        // The last argument is 1 only for lava paint and 0 for every other paint.
        r.boxXf(xf, gfx::paintColor(s.paint), s.paint == sim::Paint::Lava ? 1.0f : 0.0f);
    }
}

void renderFrame(gfx::Renderer& r, const sim::Map& map, const Camera3D& cam, RenderTexture2D target, float time,
                 bool solidsAsBoxes) {
    // time is stored on the renderer before either pass, so both passes see the same value.
    r.time = time;
    r.beginShadow(cam.position);
    // The shadow geometry and endShadow run only when beginShadow left shadowPass set. The world,
    // and the boxes when requested, are drawn in the same order as in the lit pass.
    if (r.shadowPass) {
        r.world(map, time);
        if (solidsAsBoxes) drawSolidsAsBoxes(r, map);
        r.endShadow();
    }
    BeginTextureMode(target);
    ClearBackground(BLACK);
    BeginMode3D(cam);
    BeginShaderMode(r.lit);
    r.beginLit(cam);
    r.sky();
    r.world(map, time);
    if (solidsAsBoxes) drawSolidsAsBoxes(r, map);
    // flushBatch comes before EndShaderMode, so anything the renderer batched is drawn while r.lit
    // is still bound.
    r.flushBatch();
    EndShaderMode();
    // The glows are drawn after EndShaderMode, outside the lit shader but still inside the 3D
    // camera and the target.
    r.padGlow(map, time);
    r.torchGlow(cam, time);
    EndMode3D();
    EndTextureMode();
}

}  // namespace rtest
