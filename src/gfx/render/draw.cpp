// The renderer's drawing primitives and dynamic triangle batches.
#include <cmath>

#include "gfx/render/colors.h"
#include "gfx/render/renderer.h"
#include "gfx/render/town_mesh.h"
#include "raymath.h"
#include "rlgl.h"

namespace gfx {

namespace {

// The mesh is scaled first, then rotated, then moved to t; rod and ball rely on this order to
// stretch a unit mesh along its own Y before turning it.
Matrix scaleRotateTranslate(Vector3 s, const Matrix& r, Vector3 t) {
    return MatrixMultiply(MatrixMultiply(MatrixScale(s.x, s.y, s.z), r), MatrixTranslate(t.x, t.y, t.z));
}

void pushVec(std::vector<float>& a, Vector3 v) {
    a.push_back(v.x);
    a.push_back(v.y);
    a.push_back(v.z);
}

}  // namespace

// Sets the uniform on the lit program, so it holds for every later draw with that program until
// set again.
void Renderer::setGlow(float glow) { SetShaderValue(lit, locGlow, &glow, SHADER_UNIFORM_FLOAT); }

// The lit path: a bounds box is worked out only when none is passed and the glow is at most 1.5;
// drawPattern may draw the mesh itself and return true, in which case the lights, glow and colour
// are left untouched. Otherwise the lights are chosen for the box, then the glow and colour are
// set before DrawMesh.
void Renderer::drawLit(const Mesh& mesh, const Matrix& transform, Color color, float glow, int pattern,
                       const Bounds* box) {
    // Without material maps the lit material is not set up, and nothing is drawn.
    if (!litMat.maps) return;
    Bounds scratch;
    if (box == nullptr && glow <= 1.5f) box = drawBounds(mesh, transform, &scratch);
    if (drawPattern(mesh, transform, color, glow, false, pattern, box)) return;
    useLights(lit, litLocs, litLights_, box);
    setGlow(glow);
    litMat.maps[MATERIAL_MAP_DIFFUSE].color = color;
    DrawMesh(mesh, litMat, transform);
}

void Renderer::draw(const Mesh& mesh, const Matrix& transform, Color color, float glow) {
    // In the depth pass only depth is written; no lights or colour are set.
    if (depthOnly) {
        // Translucent things and the sky neither cast shadows nor fill depth masks.
        if (color.a < 128 || glow > 1.5f) return;
        drawDepth(mesh, transform);
        return;
    }
    drawLit(mesh, transform, color, glow);
}

// The toon uniform is switched on for this one draw and back off at once, so later lit draws are
// not shaded as toon. The ink pass culls front faces, so only the mesh's back faces are drawn with
// the ink material, with the width given in pixels of the render size.
void Renderer::drawToon(const Mesh& mesh, const Matrix& transform, float inkWidth) {
    if (depthOnly) {
        drawDepth(mesh, transform);
        return;
    }
    Bounds scratch;
    const Bounds* box = drawBounds(mesh, transform, &scratch);
    if (!drawPattern(mesh, transform, WHITE, 0.0f, true, -1, box)) {
        useLights(lit, litLocs, litLights_, box);
        const float on = 1.0f, off = 0.0f;
        SetShaderValue(lit, locToon, &on, SHADER_UNIFORM_FLOAT);
        setGlow(0.0f);
        if (litMat.maps) {
            litMat.maps[MATERIAL_MAP_DIFFUSE].color = WHITE;
            DrawMesh(mesh, litMat, transform);
        }
        SetShaderValue(lit, locToon, &off, SHADER_UNIFORM_FLOAT);
    }
    if (inkWidth > 0.0f && !noInk && inkMat.maps) {
        const float viewport[2] = {(float)GetRenderWidth(), (float)GetRenderHeight()};
        SetShaderValue(ink, locViewport, viewport, SHADER_UNIFORM_VEC2);
        SetShaderValue(ink, locWidthPx, &inkWidth, SHADER_UNIFORM_FLOAT);
        // The culling state changes, so queued geometry is drawn first.
        rlDrawRenderBatchActive();
        rlSetCullFace(RL_CULL_FACE_FRONT);
        DrawMesh(mesh, inkMat, transform);
        // Flushed again before culling returns to back faces, so the ink geometry is drawn under
        // front-face culling.
        rlDrawRenderBatchActive();
        rlSetCullFace(RL_CULL_FACE_BACK);
    }
}

bool Renderer::inView(const Bounds& box) {
    // Uses the current rlgl model-view and projection, so the box must be in the space those
    // matrices expect.
    return boxInFrustum(MatrixMultiply(rlGetMatrixModelview(), rlGetMatrixProjection()), box);
}

void Renderer::boxXf(const Matrix& transform, Color color, float glow) { draw(cube, transform, color, glow); }

void Renderer::ball(Vector3 centre, float radius, Color color, float glow) {
    // Small balls use the low-detail sphere; the cut is at a radius of 0.08.
    const Mesh& mesh = radius < 0.08f ? sphereLow : sphere;
    draw(mesh, scaleRotateTranslate({radius, radius, radius}, MatrixIdentity(), centre), color, glow);
}

void Renderer::ellipsoid(const Matrix& transform, Color color, float glow) { draw(sphere, transform, color, glow); }

void Renderer::rod(Vector3 a, Vector3 b, float radius, Color color, float glow) {
    Vector3 d = Vector3Subtract(b, a);
    float length = Vector3Length(d);
    // A rod shorter than 0.00001 is skipped, since its direction would divide by a near-zero
    // length.
    if (length < 0.00001f) return;
    Matrix xf = scaleRotateTranslate({radius, length, radius}, alignY(Vector3Scale(d, 1.0f / length)), a);
    draw(cyl16, xf, color, glow);
}

// A capsule is a rod plus a ball at each end; each part goes through draw, so the depth pass
// filters them the same way.
void Renderer::capsule(Vector3 a, Vector3 b, float radius, Color color, float glow) {
    rod(a, b, radius, color, glow);
    ball(a, radius, color, glow);
    ball(b, radius, color, glow);
}

void Renderer::batchBall(Vector3 centre, float radius, Color color, float glow) {
    const Mesh& mesh = radius < 0.08f ? sphereLow : sphere;
    batchMesh(mesh, scaleRotateTranslate({radius, radius, radius}, MatrixIdentity(), centre), color, glow);
}

void Renderer::batchCapsule(Vector3 a, Vector3 b, float radius, Color color, float glow) {
    const Vector3 d = Vector3Subtract(b, a);
    const float length = Vector3Length(d);
    // A zero-length capsule still gets its two end balls.
    if (length >= 0.00001f)
        batchMesh(cyl16, scaleRotateTranslate({radius, length, radius}, alignY(Vector3Scale(d, 1.0f / length)), a),
                  color, glow);
    batchBall(a, radius, color, glow);
    batchBall(b, radius, color, glow);
}

// Quantises glow to steps of 1/50 and clamps to a byte: 0.5 gives 25, 6.0 gives 300 and so 255,
// and any negative glow gives 0.
unsigned char Renderer::glowKeyOf(float glow) {
    float g = glow > 0.0f ? glow : 0.0f;
    float k = std::round(g * 50.0f);
    return k >= 255.0f ? 255 : (unsigned char)(int)k;
}

// Alpha below 248 drops to a multiple of 16 (200 becomes 192); 248..255 count as opaque 255.
// Nearby alphas thus share one batch.
unsigned char Renderer::alphaKeyOf(unsigned char alpha) { return alpha < 248 ? (unsigned char)(alpha & 0xF0) : 255; }

// At least 1024 vertices, and above that powers of two from 2048: 1500 needs 2048, 5000 needs
// 8192. A batch's GPU buffers are only remade when it outgrows this size.
int Renderer::batchCapacityFor(int vertices) {
    if (vertices <= 1024) return 1024;
    int cap = 2048;
    while (cap < vertices) cap *= 2;
    return cap;
}

// Looks up a batch with the same quantised glow and alpha among the keyed batches; batches made by
// batchMesh (exactGlow ≥ 0) are never shared here. If none matches, a new one is appended with
// these keys.
Renderer::Batch& Renderer::batchFor(float glow, unsigned char alpha) {
    unsigned char g = glowKeyOf(glow), a = alphaKeyOf(alpha);
    for (Batch& b : batches)
        if (b.glowKey == g && b.alphaKey == a && b.exactGlow < 0.0f) return b;
    Batch& b = batches.emplace_back();
    b.glowKey = g;
    b.alphaKey = a;
    return b;
}

// Each corner adds 3 position floats, 3 normal floats and 4 colour bytes; all three corners share
// one flat normal.
void Renderer::batchTri(Batch& batch, Vector3 a, Vector3 b, Vector3 c, Vector3 normal, Color color) {
    pushVec(batch.positions, a);
    pushVec(batch.positions, b);
    pushVec(batch.positions, c);
    for (int i = 0; i < 3; i++) {
        pushVec(batch.normals, normal);
        // A batched triangle never carries a pattern; translucency comes from the batch's key.
        batch.colors.insert(batch.colors.end(), {color.r, color.g, color.b, 255});
    }
}

// Fans 12 triangles over a unit disc at local y = 1 under the transform; rim[12] repeats rim[0] to
// close the fan. The normal is the transform's local Y column, normalised.
void Renderer::batchDisc(const Matrix& transform, Color color, float glow) {
    // Skipped in the depth pass and when fully transparent, so these triangles never write depth.
    if (depthOnly || color.a == 0) return;
    Batch& batch = batchFor(glow, color.a);
    Vector3 centre = Vector3Transform(Vector3{0.0f, 1.0f, 0.0f}, transform);
    Vector3 rim[13];
    for (int k = 0; k <= 12; k++) {
        float a = (float)(k % 12) * 30.0f * DEG2RAD;
        rim[k] = Vector3Transform(Vector3{std::cos(a), 1.0f, -std::sin(a)}, transform);
    }
    Vector3 normal = Vector3Normalize(Vector3{transform.m4, transform.m5, transform.m6});
    for (int k = 0; k < 12; k++) batchTri(batch, centre, rim[k], rim[k + 1], normal, color);
}

void Renderer::batchRod(Vector3 a, Vector3 b, float radius, Color color, float glow) {
    if (depthOnly || color.a == 0) return;
    Vector3 d = Vector3Subtract(b, a);
    float length = Vector3Length(d);
    if (length < 0.00001f) return;
    Vector3 dir = Vector3Scale(d, 1.0f / length);
    // X is used as the reference when dir is within about 25° of vertical, which keeps the cross
    // product far from zero length.
    Vector3 ref = std::fabs(dir.y) >= 0.9f ? Vector3{1.0f, 0.0f, 0.0f} : Vector3{0.0f, 1.0f, 0.0f};
    Vector3 u = Vector3Normalize(Vector3CrossProduct(dir, ref));
    // dir x U (not U x dir) turns the spokes counter-clockwise about dir, so every triangle below
    // is wound to face outward and survives back-face culling.
    Vector3 v = Vector3CrossProduct(dir, u);
    Batch& batch = batchFor(glow, color.a);
    Vector3 back = Vector3Negate(dir);
    // Eight 45° segments, each with two side triangles sharing the normalised mid-direction of its
    // two spokes, plus one cap triangle at a facing back along the rod and one at b facing along
    // it.
    for (int k = 0; k < 8; k++) {
        float t0 = (float)k * 45.0f * DEG2RAD, t1 = (float)(k + 1) * 45.0f * DEG2RAD;
        Vector3 p0 = Vector3Add(Vector3Scale(u, std::cos(t0)), Vector3Scale(v, std::sin(t0)));
        Vector3 p1 = Vector3Add(Vector3Scale(u, std::cos(t1)), Vector3Scale(v, std::sin(t1)));
        Vector3 a0 = Vector3Add(a, Vector3Scale(p0, radius)), a1 = Vector3Add(a, Vector3Scale(p1, radius));
        Vector3 b0 = Vector3Add(b, Vector3Scale(p0, radius)), b1 = Vector3Add(b, Vector3Scale(p1, radius));
        Vector3 side = Vector3Normalize(Vector3Add(p0, p1));
        batchTri(batch, a0, b1, b0, side, color);
        batchTri(batch, a0, a1, b1, side, color);
        batchTri(batch, a, a1, a0, back, color);
        batchTri(batch, b, b0, b1, dir, color);
    }
}

// Only opaque meshes with glow in 0..1.5, their own vertices and normals, no vertex colours and at
// least one vertex are batched; anything else, and any draw in the depth pass, goes straight to
// draw. Batches are keyed by the exact glow value, and with no break the loop keeps the last
// match.
void Renderer::batchMesh(const Mesh& mesh, const Matrix& transform, Color color, float glow) {
    if (depthOnly || color.a != 255 || glow < 0.0f || glow > 1.5f || mesh.vertices == nullptr ||
        mesh.normals == nullptr || mesh.colors != nullptr || mesh.vertexCount <= 0) {
        draw(mesh, transform, color, glow);
        return;
    }
    Batch* batch = nullptr;
    for (Batch& b : batches)
        if (b.exactGlow == glow) batch = &b;
    if (batch == nullptr) {
        batch = &batches.emplace_back();
        batch->glowKey = glowKeyOf(glow);
        batch->alphaKey = 255;
        batch->exactGlow = glow;
    }
    placePiece(batch->positions, batch->normals, batch->colors, mesh, transform, color);
}

// Appends the mesh as plain triangles: an indexed mesh is expanded to one vertex per corner, so a
// mesh with triangleCount 12 adds 36 vertices. Positions go through the full transform, normals
// through the inverse transpose and are renormalised, and every corner takes the colour with alpha
// 255.
void Renderer::placePiece(std::vector<float>& positions, std::vector<float>& normals,
                          std::vector<unsigned char>& colors, const Mesh& mesh, const Matrix& transform, Color color) {
    if (mesh.vertices == nullptr || mesh.normals == nullptr) return;
    // As the lit program's vertex stage turns normals: by the inverse transpose of the model.
    const Matrix n = MatrixTranspose(MatrixInvert(transform));
    const int corners = mesh.indices != nullptr ? mesh.triangleCount * 3 : mesh.vertexCount;
    // first is the number of vertices already held; the three arrays grow once, then are written
    // in place through raw pointers.
    const size_t first = positions.size() / 3;
    positions.resize((first + (size_t)corners) * 3);
    normals.resize((first + (size_t)corners) * 3);
    colors.resize((first + (size_t)corners) * 4);
    float* pos = positions.data() + first * 3;
    float* nor = normals.data() + first * 3;
    unsigned char* col = colors.data() + first * 4;
    for (int k = 0; k < corners; k++) {
        const int i = mesh.indices != nullptr ? mesh.indices[k] : k;
        const float x = mesh.vertices[i * 3], y = mesh.vertices[i * 3 + 1], z = mesh.vertices[i * 3 + 2];
        pos[0] = transform.m0 * x + transform.m4 * y + transform.m8 * z + transform.m12;
        pos[1] = transform.m1 * x + transform.m5 * y + transform.m9 * z + transform.m13;
        pos[2] = transform.m2 * x + transform.m6 * y + transform.m10 * z + transform.m14;
        const float a = mesh.normals[i * 3], b = mesh.normals[i * 3 + 1], c = mesh.normals[i * 3 + 2];
        const Vector3 turned = Vector3Normalize({n.m0 * a + n.m4 * b + n.m8 * c, n.m1 * a + n.m5 * b + n.m9 * c,
                                                 n.m2 * a + n.m6 * b + n.m10 * c});
        nor[0] = turned.x;
        nor[1] = turned.y;
        nor[2] = turned.z;
        col[0] = color.r;
        col[1] = color.g;
        col[2] = color.b;
        col[3] = 255;  // no pattern
        pos += 3;
        nor += 3;
        col += 4;
    }
}

// Caches one built mesh per slot: when the slot is built and all four tag values match exactly,
// the stored mesh is returned with no rebuild. Otherwise the previous mesh is unloaded, build
// fills fresh arrays, and the result is uploaded and its corner box stored. A negative slot is
// treated as slot 0.
const Mesh& Renderer::keptMesh(int slot, Vector4 tag, PieceBuilder build, const void* context) {
    if (slot < 0) slot = 0;
    if ((size_t)slot >= keptMeshes.size()) keptMeshes.resize((size_t)slot + 1);
    KeptMesh& k = keptMeshes[(size_t)slot];
    if (k.built && k.tag.x == tag.x && k.tag.y == tag.y && k.tag.z == tag.z && k.tag.w == tag.w) return k.mesh;
    // Only unloaded when something was loaded, either on the GPU or in CPU arrays.
    if (k.mesh.vaoId != 0 || k.mesh.vertices != nullptr) UnloadMesh(k.mesh);
    k.mesh = Mesh{};
    std::vector<float> positions, normals;
    std::vector<unsigned char> colors;
    build(context, positions, normals, colors);
    k.mesh = townMeshFromArrays(positions.data(), normals.data(), colors.data(), (int)(positions.size() / 3));
    // An empty build is not uploaded but still counts as built, so the same tag returns it without
    // calling build again.
    if (k.mesh.vertexCount > 0) UploadMesh(&k.mesh, false);
    cornersOf(k.mesh, k.box);
    k.tag = tag;
    k.built = true;
    return k.mesh;
}

// Corner k takes hi or lo on each axis by its bits: bit 1 picks x, bit 2 y and bit 4 z, so corner
// 5 is (hi.x, lo.y, hi.z).
void Renderer::cornersOf(const Mesh& mesh, float* corners) {
    Bounds local;
    for (int i = 0; mesh.vertices != nullptr && i < mesh.vertexCount; i++)
        local.add({mesh.vertices[i * 3], mesh.vertices[i * 3 + 1], mesh.vertices[i * 3 + 2]});
    for (int k = 0; k < 8; k++) {
        corners[k * 3] = (k & 1) ? local.hi.x : local.lo.x;
        corners[k * 3 + 1] = (k & 2) ? local.hi.y : local.lo.y;
        corners[k * 3 + 2] = (k & 4) ? local.hi.z : local.lo.z;
    }
}

// Recognises a mesh by its vertex pointer and count, first among the six primitives, then among
// built kept meshes; any other mesh, a batch mesh included, gets nullptr.
const float* Renderer::knownCorners(const Mesh& mesh) const {
    const Mesh* own[6] = {&cube, &sphere, &sphereLow, &cyl16, &cyl32, &torus};
    for (int i = 0; i < 6; i++)
        if (mesh.vertices == own[i]->vertices && mesh.vertexCount == own[i]->vertexCount) return primitiveCorners_[i];
    for (const KeptMesh& k : keptMeshes)
        if (k.built && mesh.vertices == k.mesh.vertices && mesh.vertexCount == k.mesh.vertexCount) return k.box;
    return nullptr;
}

void Renderer::flushBatch() { flushBatches(false); }

void Renderer::flushMeshBatches() { flushBatches(true); }

// With meshesOnly, only batches from batchMesh are drawn and the keyed triangle batches stay
// queued for a later flush. A batch that has outgrown its GPU mesh gets a new dynamic one at
// batchCapacityFor size; the data is then written into buffers 0, 2 and 3, which raylib uses for
// positions, normals and colours.
void Renderer::flushBatches(bool meshesOnly) {
    for (Batch& b : batches) {
        int count = (int)(b.positions.size() / 3);
        if (count <= 0 || (meshesOnly && b.exactGlow < 0.0f)) continue;
        if (b.capacity < count) {
            if (b.mesh.vaoId != 0 || b.mesh.vertices != nullptr) UnloadMesh(b.mesh);
            int cap = batchCapacityFor(count);
            Mesh m{};
            m.vertexCount = cap;
            m.triangleCount = cap / 3;
            m.vertices = (float*)MemAlloc((unsigned)cap * 3 * sizeof(float));
            m.texcoords = (float*)MemAlloc((unsigned)cap * 2 * sizeof(float));
            m.normals = (float*)MemAlloc((unsigned)cap * 3 * sizeof(float));
            m.colors = (unsigned char*)MemAlloc((unsigned)cap * 4);
            UploadMesh(&m, true);
            b.mesh = m;
            b.capacity = cap;
        }
        UpdateMeshBuffer(b.mesh, 0, b.positions.data(), count * 3 * (int)sizeof(float), 0);
        UpdateMeshBuffer(b.mesh, 2, b.normals.data(), count * 3 * (int)sizeof(float), 0);
        UpdateMeshBuffer(b.mesh, 3, b.colors.data(), count * 4, 0);
        b.mesh.vertexCount = count;
        // The batch's colours live on the GPU only; a batched triangle never carries a pattern.
        const Color colour{255, 255, 255, b.alphaKey};
        // A keyed batch gets its glow back from the key: key 25 gives 0.5.
        const float glow = b.exactGlow >= 0.0f ? b.exactGlow : (float)b.glowKey / 50.0f;
        // The batch's positions were sent from its arrays, not from the mesh's.
        Bounds box;
        // The box comes from the positions sent this flush, for the depth pass and when
        // glowDeferred is true.
        if (depthOnly || glowDeferred()) box = boundsOf(b.positions.data(), count, MatrixIdentity());
        if (depthOnly) {
            // As draw() filters them.
            if (colour.a >= 128 && glow <= 1.5f) drawDepth(b.mesh, MatrixIdentity(), &box);
        } else {
            drawLit(b.mesh, MatrixIdentity(), colour, glow, 0, glowDeferred() ? &box : nullptr);
        }
        // The vertex count goes back to the full capacity, matching the allocated arrays; the CPU
        // lists are emptied while the GPU buffers stay for the next frame.
        b.mesh.vertexCount = b.capacity;
        b.positions.clear();
        b.normals.clear();
        b.colors.clear();
    }
}

}  // namespace gfx
