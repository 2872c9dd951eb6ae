// Meshes on the GPU, materials, DrawMesh, and batched 3D shapes and billboards.
#include <cmath>

#include "internal.h"
#include "raylib.h"
#include "raymath.h"
#include "rlgl.h"

namespace {

// Buffer slots of Mesh::vboId.
enum : int {
    // These are indices into Mesh::vboId. DrawMesh tests slots 1, 2, 3 and 6 by their literal
    // numbers, so these values must not change.
    kSlotPosition = 0,
    kSlotTexcoord = 1,
    kSlotNormal = 2,
    kSlotColor = 3,
    kSlotTangent = 4,
    kSlotTexcoord2 = 5,
    kSlotIndices = 6,
};

// Works on the VAO that the caller has bound. With null data it disables the location and leaves
// the slot untouched, and DrawMesh treats a 0 slot as absent. The byte size is vertexCount ×
// components × bytesPerComponent, e.g. 24 vertices of 2 floats give 192 bytes.
void uploadAttribute(Mesh *mesh, int slot, unsigned int location, const void *data, int components,
                     int type, int bytesPerComponent, bool normalized, bool dynamic) {
    if (!data) {
        rlDisableVertexAttribute(location);
        return;
    }
    mesh->vboId[slot] = rlLoadVertexBuffer(data, mesh->vertexCount * components * bytesPerComponent, dynamic);
    rlSetVertexAttribute(location, components, type, normalized, 0, 0);
    rlEnableVertexAttribute(location);
}

// Takes the mesh by value and returns it with vaoId and vboId filled. Without a GL context,
// UploadMesh returns early and the CPU-only mesh comes back unchanged.
Mesh uploaded(Mesh mesh) {
    UploadMesh(&mesh, false);
    return mesh;
}

}  // namespace

// Buffers at slots 0 position, 1 texcoord, 2 normal, 3 colour (bytes, normalised), 4 tangent,
// 5 second texcoord, 6 16-bit indices. A dynamic mesh is meant for UpdateMeshBuffer.
void UploadMesh(Mesh *mesh, bool dynamic) {
    // A null mesh or no GL context does nothing, and vboId stays unallocated. A mesh with a VAO is
    // never uploaded twice, which would leak its buffers.
    if (!mesh || !gamelib::glReady()) return;
    if (mesh->vaoId > 0) {
        TraceLog(LOG_WARNING, "VAO: [ID %u] Mesh is already uploaded", mesh->vaoId);
        return;
    }
    // One id per slot. Slots whose data is missing are not written here and are tested against 0
    // later.
    mesh->vboId = (unsigned int *)MemAlloc(MAX_MESH_VERTEX_BUFFERS * sizeof(unsigned int));
    mesh->vaoId = rlLoadVertexArray();
    rlEnableVertexArray(mesh->vaoId);
    // Positions always get a buffer (callers may fill it later).
    mesh->vboId[kSlotPosition] = rlLoadVertexBuffer(mesh->vertices, mesh->vertexCount * 3 * (int)sizeof(float), dynamic);
    rlSetVertexAttribute(RL_DEFAULT_SHADER_ATTRIB_LOCATION_POSITION, 3, RL_FLOAT, false, 0, 0);
    rlEnableVertexAttribute(RL_DEFAULT_SHADER_ATTRIB_LOCATION_POSITION);
    uploadAttribute(mesh, kSlotTexcoord, RL_DEFAULT_SHADER_ATTRIB_LOCATION_TEXCOORD, mesh->texcoords, 2, RL_FLOAT, 4, false, dynamic);
    uploadAttribute(mesh, kSlotNormal, RL_DEFAULT_SHADER_ATTRIB_LOCATION_NORMAL, mesh->normals, 3, RL_FLOAT, 4, false, dynamic);
    uploadAttribute(mesh, kSlotColor, RL_DEFAULT_SHADER_ATTRIB_LOCATION_COLOR, mesh->colors, 4, RL_UNSIGNED_BYTE, 1, true, dynamic);
    uploadAttribute(mesh, kSlotTangent, RL_DEFAULT_SHADER_ATTRIB_LOCATION_TANGENT, mesh->tangents, 4, RL_FLOAT, 4, false, dynamic);
    uploadAttribute(mesh, kSlotTexcoord2, RL_DEFAULT_SHADER_ATTRIB_LOCATION_TEXCOORD2, mesh->texcoords2, 2, RL_FLOAT, 4, false, dynamic);
    // Index bytes are triangleCount × 3 × 2, e.g. 12 triangles need 72 bytes. Without indices,
    // DrawMesh draws the vertices in order.
    if (mesh->indices)
        mesh->vboId[kSlotIndices] = rlLoadVertexBufferElement(mesh->indices, mesh->triangleCount * 3 * (int)sizeof(unsigned short), dynamic);
    rlDisableVertexArray();
    rlDisableVertexBuffer();
}

// Mesh is passed by value, but vboId points to the caller's array, so the ids are the uploaded
// ones. Sizes and offset are in bytes. Slot 6 goes to the element-buffer update, the rest to the
// vertex-buffer update.
void UpdateMeshBuffer(Mesh mesh, int index, const void *data, int dataSize, int offset) {
    if (!mesh.vboId || index < 0 || index >= MAX_MESH_VERTEX_BUFFERS || mesh.vboId[index] == 0) {
        TraceLog(LOG_WARNING, "VBO: Mesh has no buffer at slot %d", index);
        return;
    }
    if (index == kSlotIndices) rlUpdateVertexBufferElements(mesh.vboId[index], data, dataSize, offset);
    else rlUpdateVertexBuffer(mesh.vboId[index], data, dataSize, offset);
    rlDisableVertexBuffer();
}

// Releases the VAO, every buffer slot, the id array and then the CPU arrays. The caller's Mesh
// copy still holds the old ids and pointers and must not be used afterwards.
void UnloadMesh(Mesh mesh) {
    if (mesh.vaoId) rlUnloadVertexArray(mesh.vaoId);
    if (mesh.vboId) {
        for (int i = 0; i < MAX_MESH_VERTEX_BUFFERS; i++) rlUnloadVertexBuffer(mesh.vboId[i]);
        MemFree(mesh.vboId);
    }
    gamelib::freeMeshArrays(&mesh);
}

// An empty mesh gives a zero box. Otherwise, e.g. vertices (1,2,3) and (-1,5,0) give min (-1,2,0)
// and max (1,5,3).
BoundingBox GetMeshBoundingBox(Mesh mesh) {
    BoundingBox box{};
    if (!mesh.vertices || mesh.vertexCount <= 0) return box;
    box.min = box.max = Vector3{mesh.vertices[0], mesh.vertices[1], mesh.vertices[2]};
    for (int i = 1; i < mesh.vertexCount; i++) {
        Vector3 p = {mesh.vertices[i * 3], mesh.vertices[i * 3 + 1], mesh.vertices[i * 3 + 2]};
        box.min = Vector3Min(box.min, p);
        box.max = Vector3Max(box.max, p);
    }
    return box;
}

// Draws at once with the material's shader (the batch is not flushed). Uniforms: colDiffuse from the
// diffuse map colour, matModel = transform then the rlgl push transform, matView, matProjection,
// matNormal = transpose(inverse(matModel)), mvp. Missing colours read as opaque white.
void DrawMesh(Mesh mesh, Material material, Matrix transform) {
    // A mesh never uploaded, or a shader without locations, draws nothing and leaves GL state
    // untouched.
    if (mesh.vaoId == 0 || !material.shader.locs) return;
    const int *locs = material.shader.locs;
    rlEnableShader(material.shader.id);

    if (material.maps && locs[SHADER_LOC_COLOR_DIFFUSE] != -1) {
        Color c = material.maps[MATERIAL_MAP_DIFFUSE].color;
        // Bytes map to 0..1, e.g. 128 becomes about 0.502.
        float v[4] = {(float)c.r / 255.0f, (float)c.g / 255.0f, (float)c.b / 255.0f, (float)c.a / 255.0f};
        rlSetUniform(locs[SHADER_LOC_COLOR_DIFFUSE], v, SHADER_UNIFORM_VEC4, 1);
    }
    if (material.maps && locs[SHADER_LOC_COLOR_SPECULAR] != -1) {
        Color c = material.maps[MATERIAL_MAP_SPECULAR].color;
        float v[4] = {(float)c.r / 255.0f, (float)c.g / 255.0f, (float)c.b / 255.0f, (float)c.a / 255.0f};
        rlSetUniform(locs[SHADER_LOC_COLOR_SPECULAR], v, SHADER_UNIFORM_VEC4, 1);
    }
    Matrix matView = rlGetMatrixModelview();
    Matrix matProjection = rlGetMatrixProjection();
    Matrix matModel = MatrixMultiply(transform, rlGetMatrixTransform());
    rlSetUniformMatrix(locs[SHADER_LOC_MATRIX_VIEW], matView);
    rlSetUniformMatrix(locs[SHADER_LOC_MATRIX_PROJECTION], matProjection);
    rlSetUniformMatrix(locs[SHADER_LOC_MATRIX_MODEL], matModel);
    if (locs[SHADER_LOC_MATRIX_NORMAL] != -1)
        rlSetUniformMatrix(locs[SHADER_LOC_MATRIX_NORMAL], MatrixTranspose(MatrixInvert(matModel)));
    // Built in the same multiply order as the separate uniforms: model, then view, then
    // projection.
    Matrix mvp = MatrixMultiply(MatrixMultiply(matModel, matView), matProjection);
    rlSetUniformMatrix(locs[SHADER_LOC_MATRIX_MVP], mvp);

    // Material maps on the units of their index; other units (e.g. a shadow map) stay as they are.
    if (material.maps) {
        // Map i is bound to texture unit i, and its sampler uniform is set to i. Maps with texture
        // id 0 are skipped, so whatever is bound on their units stays.
        for (int i = 0; i < MAX_MATERIAL_MAPS; i++) {
            if (material.maps[i].texture.id == 0) continue;
            rlActiveTextureSlot(i);
            rlEnableTexture(material.maps[i].texture.id);
            rlSetUniform(locs[SHADER_LOC_MAP_DIFFUSE + i], &i, SHADER_UNIFORM_INT, 1);
        }
    }

    rlEnableVertexArray(mesh.vaoId);
    static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    static const float kZero[2] = {0.0f, 0.0f};
    // A missing buffer is replaced by a constant attribute: white colour, normal (1,1,1) from the
    // first three entries of kWhite, and texcoord (0,0).
    if (mesh.vboId[3] == 0) rlSetVertexAttributeDefault(RL_DEFAULT_SHADER_ATTRIB_LOCATION_COLOR, kWhite, SHADER_ATTRIB_VEC4, 4);
    if (mesh.vboId[2] == 0) rlSetVertexAttributeDefault(RL_DEFAULT_SHADER_ATTRIB_LOCATION_NORMAL, kWhite, SHADER_ATTRIB_VEC3, 3);
    if (mesh.vboId[1] == 0) rlSetVertexAttributeDefault(RL_DEFAULT_SHADER_ATTRIB_LOCATION_TEXCOORD, kZero, SHADER_ATTRIB_VEC2, 2);

    // Indexed meshes draw triangleCount × 3 indices, e.g. 12 triangles give 36.
    if (mesh.vboId[6] != 0) rlDrawVertexArrayElements(0, mesh.triangleCount * 3, nullptr);
    else rlDrawVertexArray(0, mesh.vertexCount);

    // Unbinds only the units that the loop above bound, matching its skip rule.
    if (material.maps) {
        for (int i = 0; i < MAX_MATERIAL_MAPS; i++) {
            if (material.maps[i].texture.id == 0) continue;
            rlActiveTextureSlot(i);
            rlDisableTexture();
        }
    }
    // Returns to unit 0 so later texture binds by the batch land on the unit it expects.
    rlActiveTextureSlot(0);
    rlDisableVertexArray();
    rlDisableShader();
}

// The generators keep their CPU arrays in the returned mesh as well as the GPU copy, so UnloadMesh
// frees both.
Mesh GenMeshCube(float width, float height, float length) { return uploaded(gamelib::meshCube(width, height, length)); }
Mesh GenMeshSphere(float radius, int rings, int slices) { return uploaded(gamelib::meshSphere(radius, rings, slices)); }
Mesh GenMeshCylinder(float radius, float height, int slices) { return uploaded(gamelib::meshCylinder(radius, height, slices)); }
Mesh GenMeshTorus(float radius, float size, int radSeg, int sides) { return uploaded(gamelib::meshTorus(radius, size, radSeg, sides)); }
Mesh GenMeshPlane(float width, float length, int resX, int resZ) { return uploaded(gamelib::meshPlane(width, length, resX, resZ)); }

// The default shader, the 1x1 white texture as diffuse map, white diffuse and specular colours.
Material LoadMaterialDefault(void) {
    // The shader id and locations belong to rlgl and are only borrowed here, so UnloadMaterial
    // must not free them. Only the map array is allocated, with MAX_MATERIAL_MAPS entries.
    Material material{};
    material.maps = (MaterialMap *)MemAlloc(MAX_MATERIAL_MAPS * sizeof(MaterialMap));
    material.shader.id = rlGetShaderIdDefault();
    material.shader.locs = rlGetShaderLocsDefault();
    material.maps[MATERIAL_MAP_DIFFUSE].texture = Texture2D{rlGetTextureIdDefault(), 1, 1, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
    material.maps[MATERIAL_MAP_DIFFUSE].color = WHITE;
    material.maps[MATERIAL_MAP_SPECULAR].color = WHITE;
    return material;
}

bool IsMaterialValid(Material material) {
    return material.maps != nullptr && material.shader.id > 0 && material.shader.locs != nullptr;
}

// Frees the map array only: the shader and textures may be shared and are unloaded by their owner.
void UnloadMaterial(Material material) { MemFree(material.maps); }

// A null material, a missing map array or an out-of-range mapType changes nothing. The texture is
// only referenced and is not owned.
void SetMaterialTexture(Material *material, int mapType, Texture2D texture) {
    if (material && material->maps && mapType >= 0 && mapType < MAX_MATERIAL_MAPS)
        material->maps[mapType].texture = texture;
}

// ---------------------------------------------------------------------------------------------
// Billboards
// ---------------------------------------------------------------------------------------------
void DrawBillboard(Camera camera, Texture2D texture, Vector3 position, float scale, Color tint) {
    // The zero-height check guards the aspect division. The width follows the texture's aspect,
    // e.g. 64x32 at scale 2 gives a size of (4,2).
    if (texture.height == 0) return;
    Rectangle source = {0.0f, 0.0f, (float)texture.width, (float)texture.height};
    DrawBillboardRec(camera, texture, source, position,
                     Vector2{scale * std::fabs(source.width / source.height), scale}, tint);
}

void DrawBillboardRec(Camera camera, Texture2D texture, Rectangle source, Vector3 position,
                      Vector2 size, Color tint) {
    // With the origin at half the size, the quad is centred on position, stands along world Y and
    // is not rotated.
    DrawBillboardPro(camera, texture, source, position, Vector3{0.0f, 1.0f, 0.0f}, size,
                     Vector2Scale(size, 0.5f), 0.0f, tint);
}

// The quad spans the camera's right vector (first row of the view matrix) and `up`; texture v runs
// from 0 at the top edge to 1 at the bottom. `origin` is the point of the quad placed at `position`.
void DrawBillboardPro(Camera camera, Texture2D texture, Rectangle source, Vector3 position,
                      Vector3 up, Vector2 size, Vector2 origin, float rotation, Color tint) {
    if (texture.id == 0 || texture.width == 0 || texture.height == 0) return;
    // The first row of the look-at matrix is the camera's right axis in world space, scaled here
    // to the quad width.
    Matrix view = MatrixLookAt(camera.position, camera.target, camera.up);
    Vector3 right = Vector3Scale(Vector3{view.m0, view.m4, view.m8}, size.x);
    Vector3 upv = Vector3Scale(up, size.y);
    // Negative sizes mirror the picture but keep the counter-clockwise winding.
    if (size.x < 0.0f) {
        source.x += size.x;
        source.width = -source.width;
        right = Vector3Negate(right);
        origin.x = -origin.x;
    }
    if (size.y < 0.0f) {
        source.y += size.y;
        source.height = -source.height;
        upv = Vector3Negate(upv);
        origin.y = -origin.y;
    }
    // origin is measured in world units along the unit right and up directions, e.g. size (4,2)
    // with origin (2,1) centres the quad on position.
    Vector3 origin3 = Vector3Add(Vector3Scale(Vector3Normalize(right), origin.x),
                                 Vector3Scale(Vector3Normalize(upv), origin.y));
    // Bottom-left, bottom-right, top-right, top-left: counter-clockwise when viewed against
    // forward.
    Vector3 corners[4] = {Vector3Zero(), right, Vector3Add(right, upv), upv};
    Vector3 forward = Vector3CrossProduct(right, upv);
    for (Vector3 &c : corners) {
        c = Vector3Subtract(c, origin3);
        // Rotation in degrees about the quad normal. Because origin is subtracted first, the quad
        // spins around the point placed at position.
        if (rotation != 0.0f) c = Vector3RotateByAxisAngle(c, forward, rotation * DEG2RAD);
        c = Vector3Add(c, position);
    }
    float w = (float)texture.width, h = (float)texture.height;
    float u0 = source.x / w, u1 = (source.x + source.width) / w;
    float vTop = source.y / h, vBottom = (source.y + source.height) / h;
    // Each pair matches a corner: the bottom corners take vBottom and the top corners take vTop.
    const float uv[4][2] = {{u0, vBottom}, {u1, vBottom}, {u1, vTop}, {u0, vTop}};

    // Goes through the rlgl batch, unlike DrawMesh. The texture is reset to 0 so later shapes use
    // the default texture.
    rlSetTexture(texture.id);
    rlBegin(RL_QUADS);
    rlColor4ub(tint.r, tint.g, tint.b, tint.a);
    for (int i = 0; i < 4; i++) {
        rlTexCoord2f(uv[i][0], uv[i][1]);
        rlVertex3f(corners[i].x, corners[i].y, corners[i].z);
    }
    rlEnd();
    rlSetTexture(0);
}

// ---------------------------------------------------------------------------------------------
// 3D shapes (batched)
// ---------------------------------------------------------------------------------------------
void DrawLine3D(Vector3 startPos, Vector3 endPos, Color color) {
    rlBegin(RL_LINES);
    rlColor4ub(color.r, color.g, color.b, color.a);
    rlVertex3f(startPos.x, startPos.y, startPos.z);
    rlVertex3f(endPos.x, endPos.y, endPos.z);
    rlEnd();
}

void DrawTriangle3D(Vector3 v1, Vector3 v2, Vector3 v3, Color color) {
    rlBegin(RL_TRIANGLES);
    rlColor4ub(color.r, color.g, color.b, color.a);
    rlVertex3f(v1.x, v1.y, v1.z);
    rlVertex3f(v2.x, v2.y, v2.z);
    rlVertex3f(v3.x, v3.y, v3.z);
    rlEnd();
}

void DrawCube(Vector3 position, float width, float height, float length, Color color) {
    // Builds the CPU cube mesh each call, expands its indices into plain triangles offset by
    // position, then frees the arrays.
    Mesh cube = gamelib::meshCube(width, height, length);
    rlBegin(RL_TRIANGLES);
    rlColor4ub(color.r, color.g, color.b, color.a);
    for (int i = 0; i < cube.triangleCount * 3; i++) {
        int k = cube.indices[i];
        rlNormal3f(cube.normals[k * 3], cube.normals[k * 3 + 1], cube.normals[k * 3 + 2]);
        rlVertex3f(position.x + cube.vertices[k * 3], position.y + cube.vertices[k * 3 + 1],
                   position.z + cube.vertices[k * 3 + 2]);
    }
    rlEnd();
    gamelib::freeMeshArrays(&cube);
}

// Bits 0, 1 and 2 of a corner index choose the sign on x, y and z, e.g. corner 5 is (+x,-y,+z).
// Each edge joins two corners that differ in exactly one bit.
void DrawCubeWires(Vector3 position, float width, float height, float length, Color color) {
    float hx = width * 0.5f, hy = height * 0.5f, hz = length * 0.5f;
    Vector3 c[8];
    for (int i = 0; i < 8; i++)
        c[i] = Vector3{position.x + ((i & 1) ? hx : -hx), position.y + ((i & 2) ? hy : -hy),
                       position.z + ((i & 4) ? hz : -hz)};
    static const int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                      {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto &e : kEdges) DrawLine3D(c[e[0]], c[e[1]], color);
}

// `rings` circles of latitude and `slices` meridians.
void DrawSphereWires(Vector3 centerPos, float radius, int rings, int slices, Color color) {
    // Clamping keeps the divisions below non-zero and the circles at least triangular.
    if (rings < 1) rings = 1;
    if (slices < 3) slices = 3;
    // At least 12 segments per circle, e.g. slices 4 gives 12 and slices 10 gives 20.
    const int segments = 2 * slices > 12 ? 2 * slices : 12;
    auto point = [&](float lat, float lon) {
        return Vector3{centerPos.x + radius * std::cos(lat) * std::cos(lon), centerPos.y + radius * std::sin(lat),
                       centerPos.z + radius * std::cos(lat) * std::sin(lon)};
    };
    for (int r = 1; r <= rings; r++) {
        // Latitudes are spaced evenly and exclude the poles, e.g. 3 rings sit at -45°, 0° and 45°.
        float lat = -PI / 2.0f + PI * (float)r / (float)(rings + 1);
        for (int s = 0; s < segments; s++)
            DrawLine3D(point(lat, 2.0f * PI * (float)s / (float)segments),
                       point(lat, 2.0f * PI * (float)(s + 1) / (float)segments), color);
    }
    for (int s = 0; s < slices; s++) {
        float lon = 2.0f * PI * (float)s / (float)slices;
        // Each meridian is a half circle from the south pole to the north pole. Drawing slices of
        // them over the full 0..2π of longitude covers the whole sphere.
        for (int k = 0; k < segments / 2; k++)
            DrawLine3D(point(-PI / 2.0f + PI * (float)k / (float)(segments / 2), lon),
                       point(-PI / 2.0f + PI * (float)(k + 1) / (float)(segments / 2), lon), color);
    }
}

// Circles at both ends and `sides` lines between them.
void DrawCylinderWiresEx(Vector3 startPos, Vector3 endPos, float startRadius, float endRadius,
                         int sides, Color color) {
    if (sides < 3) sides = 3;
    Vector3 axis = Vector3Subtract(endPos, startPos);
    // A zero-length axis has no perpendicular, so nothing is drawn.
    if (Vector3Length(axis) == 0.0f) return;
    // a and b are unit vectors perpendicular to the axis and to each other, and they span the
    // plane of each end circle.
    Vector3 a = Vector3Normalize(Vector3Perpendicular(axis));
    Vector3 b = Vector3Normalize(Vector3CrossProduct(a, axis));
    auto ring = [&](Vector3 c, float r, int i) {
        float t = 2.0f * PI * (float)i / (float)sides;
        return Vector3Add(c, Vector3Add(Vector3Scale(a, r * std::cos(t)), Vector3Scale(b, r * std::sin(t))));
    };
    for (int i = 0; i < sides; i++) {
        // At i = sides - 1, i + 1 gives an angle of 2π, which closes each circle at its first
        // point.
        Vector3 s0 = ring(startPos, startRadius, i), s1 = ring(startPos, startRadius, i + 1);
        Vector3 e0 = ring(endPos, endRadius, i), e1 = ring(endPos, endRadius, i + 1);
        DrawLine3D(s0, s1, color);
        DrawLine3D(e0, e1, color);
        DrawLine3D(s0, e0, color);
    }
}

// Lines lie on the y = 0 plane, centred on the origin. Index slices/2 is drawn lighter, e.g.
// slices 10 with spacing 1 spans -5..5 and highlights p = 0, while slices 5 highlights p = -0.5.
void DrawGrid(int slices, float spacing) {
    float half = (float)slices * spacing * 0.5f;
    for (int i = 0; i <= slices; i++) {
        float p = -half + (float)i * spacing;
        Color c = i == slices / 2 ? Color{190, 190, 190, 255} : Color{130, 130, 130, 255};
        DrawLine3D(Vector3{p, 0.0f, -half}, Vector3{p, 0.0f, half}, c);
        DrawLine3D(Vector3{-half, 0.0f, p}, Vector3{half, 0.0f, p}, c);
    }
}
