// Meshes drawn with custom shaders into render textures: lighting, depth, culling, shadow maps.
#include <epoxy/gl.h>

#include "gl_util.h"
#include "raymath.h"

namespace {

using gltest::colorNear;
using gltest::GlTest;
using gltest::readPixel;

// Follows the library's attribute and uniform names.
const char *kLitVS = R"(#version 330
in vec3 vertexPosition;
in vec2 vertexTexCoord;
in vec3 vertexNormal;
in vec4 vertexColor;
uniform mat4 mvp;
uniform mat4 matModel;
uniform mat4 matNormal;
out vec3 worldNormal;
out vec3 worldPos;
out vec4 vertColor;
out vec2 uv;
void main() {
    worldNormal = normalize((matNormal * vec4(vertexNormal, 0.0)).xyz);
    worldPos = (matModel * vec4(vertexPosition, 1.0)).xyz;
    vertColor = vertexColor;
    uv = vertexTexCoord;
    gl_Position = mvp * vec4(vertexPosition, 1.0);
}
)";

// Lambert diffuse only, with no ambient term, times texture, colDiffuse and vertex colour. With
// the light at (0,0.6,0.8) and a face normal of +z, d is 0.8, so a colour of 200,100,50 becomes
// 160,80,40.
const char *kLitFS = R"(#version 330
in vec3 worldNormal;
in vec3 worldPos;
in vec4 vertColor;
in vec2 uv;
uniform vec4 colDiffuse;
uniform sampler2D texture0;
uniform vec3 lightDir;
out vec4 finalColor;
void main() {
    float d = max(dot(normalize(worldNormal), normalize(lightDir)), 0.0);
    vec4 base = texture(texture0, uv) * colDiffuse * vertColor;
    // worldPos keeps matModel in use; it is far below one colour step here.
    finalColor = vec4(base.rgb * d + worldPos * 0.0001, base.a);
}
)";

// Writes the normalised world normal as n * 0.5 + 0.5. +z shows as 128,128,255 and -z as
// 128,128,0.
const char *kNormalFS = R"(#version 330
in vec3 worldNormal;
in vec3 worldPos;
in vec4 vertColor;
in vec2 uv;
out vec4 finalColor;
void main() { finalColor = vec4(normalize(worldNormal) * 0.5 + 0.5, 1.0); }
)";

// A camera on the +z axis aimed at the origin with a 45-degree vertical view.
Camera frontCamera(float distance) {
    Camera cam{};
    cam.position = Vector3{0.0f, 0.0f, distance};
    cam.target = Vector3{0.0f, 0.0f, 0.0f};
    cam.up = Vector3{0.0f, 1.0f, 0.0f};
    cam.fovy = 45.0f;
    cam.projection = CAMERA_PERSPECTIVE;
    return cam;
}

// Each test gets a fresh 64x64 render target and a default material. The ASSERT in SetUp ends a
// test whose target could not be made.
class Render : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        rt = LoadRenderTexture(64, 64);
        ASSERT_TRUE(IsRenderTextureValid(rt));
        material = LoadMaterialDefault();
    }
    void TearDown() override {
        UnloadMaterial(material);
        UnloadRenderTexture(rt);
    }
    // LoadShaderFromMemory falls back to the default shader id when compiling fails, so a matching
    // id marks a broken test shader. The matModel and matNormal slots are set so DrawMesh uploads
    // those matrices.
    Shader loadLit(const char *fs) {
        Shader s = LoadShaderFromMemory(kLitVS, fs);
        EXPECT_NE(s.id, rlGetShaderIdDefault()) << "test shader failed to build";
        s.locs[SHADER_LOC_MATRIX_MODEL] = GetShaderLocation(s, "matModel");
        s.locs[SHADER_LOC_MATRIX_NORMAL] = GetShaderLocation(s, "matNormal");
        return s;
    }
    RenderTexture2D rt{};
    Material material{};
};

// A named model matrix for the lit cube.
struct LitCase {
    const char *name;
    Matrix transform;
};

TEST_F(Render, LitCubeCentreAndClearCorner) {
    Shader lit = loadLit(kLitFS);
    Vector3 light = {0.0f, 0.6f, 0.8f};  // 0.8 toward the camera-facing side
    SetShaderValue(lit, GetShaderLocation(lit, "lightDir"), &light, SHADER_UNIFORM_VEC3);
    Mesh cube = GenMeshCube(1.0f, 1.0f, 1.0f);
    material.shader = lit;
    material.maps[MATERIAL_MAP_DIFFUSE].color = Color{200, 100, 50, 255};
    // Turning the cube shows another face whose normal, through matNormal, faces the camera again.
    const LitCase cases[] = {
        {"plain", MatrixIdentity()},
        {"turned and moved", MatrixMultiply(MatrixRotateY(PI / 2.0f), MatrixTranslate(0.1f, 0.0f, 0.0f))},
        {"scaled", MatrixScale(1.5f, 0.5f, 1.0f)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BeginTextureMode(rt);
        ClearBackground(Color{10, 20, 30, 255});
        BeginMode3D(frontCamera(3.0f));
        DrawMesh(cube, material, c.transform);
        EndMode3D();
        EndTextureMode();
        // 160,80,40 is the diffuse colour scaled by the 0.8 from kLitFS. The corners must keep the
        // exact clear colour, so the cube reaches neither.
        EXPECT_TRUE(colorNear(readPixel(rt, 32, 32), Color{160, 80, 40, 255}));
        EXPECT_TRUE(colorNear(readPixel(rt, 0, 0), Color{10, 20, 30, 255}, 0));
        EXPECT_TRUE(colorNear(readPixel(rt, 63, 63), Color{10, 20, 30, 255}, 0));
    }
    UnloadMesh(cube);
    UnloadShader(lit);
}

// The small red cube's front is 3.75 units from the eye, and the large green slab's is 6.75 units.
// The depth test must keep red at the centre whichever is drawn first. Row 14 lies above the small
// cube but within the slab.
TEST_F(Render, NearerCubeHidesFartherInEitherOrder) {
    Mesh nearCube = GenMeshCube(0.5f, 0.5f, 0.5f);
    Mesh farCube = GenMeshCube(4.0f, 4.0f, 0.5f);
    const Color red = {255, 0, 0, 255}, green = {0, 255, 0, 255};
    for (bool nearFirst : {true, false}) {
        SCOPED_TRACE(nearFirst ? "near drawn first" : "far drawn first");
        BeginTextureMode(rt);
        ClearBackground(BLACK);
        BeginMode3D(frontCamera(5.0f));
        for (int i = 0; i < 2; i++) {
            // On the first pass, the near cube is drawn exactly when nearFirst is true.
            bool drawNear = (i == 0) == nearFirst;
            material.maps[MATERIAL_MAP_DIFFUSE].color = drawNear ? red : green;
            DrawMesh(drawNear ? nearCube : farCube, material,
                     drawNear ? MatrixTranslate(0.0f, 0.0f, 1.0f) : MatrixTranslate(0.0f, 0.0f, -2.0f));
        }
        EndMode3D();
        EndTextureMode();
        EXPECT_TRUE(colorNear(readPixel(rt, 32, 32), red, 0));
        EXPECT_TRUE(colorNear(readPixel(rt, 32, 14), green, 0));
    }
    UnloadMesh(nearCube);
    UnloadMesh(farCube);
}

// With back faces culled, the +z front face shows. With front faces culled, the inside of the -z
// back face shows. With no culling, both faces are drawn and depth keeps the front one.
TEST_F(Render, CullingSwitchesTheVisibleFace) {
    Shader normals = loadLit(kNormalFS);
    material.shader = normals;
    Mesh cube = GenMeshCube(1.0f, 1.0f, 1.0f);
    struct Case {
        const char *name;
        void (*setup)();
        Color centre;  // the face normal as a colour
    };
    const Case cases[] = {
        {"back faces culled: front face", [] {}, {128, 128, 255, 255}},
        {"front faces culled: inside of the back face", [] { rlSetCullFace(RL_CULL_FACE_FRONT); }, {128, 128, 0, 255}},
        {"no culling: depth keeps the front face", [] { rlDisableBackfaceCulling(); }, {128, 128, 255, 255}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BeginTextureMode(rt);
        ClearBackground(BLACK);
        BeginMode3D(frontCamera(3.0f));
        c.setup();
        DrawMesh(cube, material, MatrixIdentity());
        // The default culling is restored after each draw so that a case's setup does not carry
        // into the next case or later tests.
        rlSetCullFace(RL_CULL_FACE_BACK);
        rlEnableBackfaceCulling();
        EndMode3D();
        EndTextureMode();
        EXPECT_TRUE(colorNear(readPixel(rt, 32, 32), c.centre, 1));
    }
    UnloadMesh(cube);
    UnloadShader(normals);
}

// A depth texture rendered from a light in one pass, sampled with compare mode in a second.
TEST_F(Render, ShadowMapDepthTextureWithCompareMode) {
    const int size = 256;
    // A depth-only target: one depth texture attached, with no colour.
    unsigned int fbo = rlLoadFramebuffer();
    unsigned int depth = rlLoadTextureDepth(size, size, false);
    rlFramebufferAttach(fbo, depth, RL_ATTACHMENT_DEPTH, RL_ATTACHMENT_TEXTURE2D, 0);
    ASSERT_TRUE(rlFramebufferComplete(fbo));
    RenderTexture2D shadow{};
    shadow.id = fbo;
    shadow.texture.width = size;  // no colour texture: the viewport comes from these fields
    shadow.texture.height = size;
    shadow.depth = Texture2D{depth, size, size, 1, 19};

    // Looking straight down with up = -z and fovy 8 on the square map, the light sees x and z in
    // -4..4.
    Camera light{};
    light.position = Vector3{0.0f, 10.0f, 0.0f};
    light.target = Vector3{0.0f, 0.0f, 0.0f};
    light.up = Vector3{0.0f, 0.0f, -1.0f};
    light.fovy = 8.0f;
    light.projection = CAMERA_ORTHOGRAPHIC;

    // Pass 1: an occluder slab over the half x < 0.
    Mesh slab = GenMeshCube(4.0f, 0.5f, 8.0f);
    BeginTextureMode(shadow);
    ClearBackground(WHITE);
    BeginMode3D(light);
    // The slab is 4 wide and centred at x = -2, so it covers x from -4 to 0 and the full z range.
    // It hangs at height 3, between the light and the ground.
    DrawMesh(slab, material, MatrixTranslate(-2.0f, 3.0f, 0.0f));
    EndMode3D();
    EndTextureMode();

    // Compare mode with LEQUAL makes each lookup return 1 where the ground is no deeper than the
    // stored depth and 0 behind the slab.
    glBindTexture(GL_TEXTURE_2D, depth);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);

    // Pass 2: the ground seen from the light's position, shaded by the shadow test alone.
    const char *vs = R"(#version 330
in vec3 vertexPosition;
uniform mat4 mvp;
uniform mat4 matModel;
uniform mat4 lightVP;
out vec4 lightPos;
void main() {
    lightPos = lightVP * matModel * vec4(vertexPosition, 1.0);
    gl_Position = mvp * vec4(vertexPosition, 1.0);
}
)";
    // A single compare tap with a fixed bias of 0.002. The output is black in shadow and white
    // when lit.
    const char *fs = R"(#version 330
in vec4 lightPos;
uniform sampler2DShadow shadowMap;
out vec4 finalColor;
void main() {
    vec3 p = lightPos.xyz / lightPos.w * 0.5 + 0.5;
    float lit = texture(shadowMap, vec3(p.xy, p.z - 0.002));
    finalColor = vec4(vec3(lit), 1.0);
}
)";
    Shader receiver = LoadShaderFromMemory(vs, fs);
    ASSERT_NE(receiver.id, rlGetShaderIdDefault());
    receiver.locs[SHADER_LOC_MATRIX_MODEL] = GetShaderLocation(receiver, "matModel");
    // Bounds of plus or minus 4 match the light camera's fovy of 8, so lightVP lands on the same
    // shadow-map texels the first pass wrote.
    Matrix lightVP = MatrixMultiply(MatrixLookAt(light.position, light.target, light.up),
                                    MatrixOrtho(-4.0, 4.0, -4.0, 4.0, 0.01, 1000.0));
    SetShaderValueMatrix(receiver, GetShaderLocation(receiver, "lightVP"), lightVP);
    // The shadow map goes on unit 10, apart from the diffuse texture that DrawMesh binds on unit
    // 0.
    int unit = 10;
    SetShaderValue(receiver, GetShaderLocation(receiver, "shadowMap"), &unit, SHADER_UNIFORM_INT);
    rlActiveTextureSlot(10);
    rlEnableTexture(depth);
    rlActiveTextureSlot(0);

    Mesh ground = GenMeshPlane(8.0f, 8.0f, 1, 1);
    material.shader = receiver;
    BeginTextureMode(rt);
    // Magenta fails both the black and white checks, so any pixel the ground misses shows up.
    ClearBackground(Color{255, 0, 255, 255});
    BeginMode3D(light);
    DrawMesh(ground, material, MatrixIdentity());
    EndMode3D();
    EndTextureMode();

    // Across the 64-pixel width, x = 16 maps to world x = -4 + 16 / 64 * 8 = -2, under the slab. x
    // = 48 maps to +2, in the open.
    EXPECT_TRUE(colorNear(readPixel(rt, 16, 32), Color{0, 0, 0, 255}, 0)) << "behind the occluder";
    EXPECT_TRUE(colorNear(readPixel(rt, 48, 32), Color{255, 255, 255, 255}, 0)) << "in front";
    EXPECT_TRUE(colorNear(readPixel(rt, 16, 4), Color{0, 0, 0, 255}, 0));
    EXPECT_TRUE(colorNear(readPixel(rt, 60, 60), Color{255, 255, 255, 255}, 0));

    // Unit 10 is unbound before the textures are freed.
    rlActiveTextureSlot(10);
    rlDisableTexture();
    rlActiveTextureSlot(0);
    UnloadMesh(ground);
    UnloadMesh(slab);
    UnloadShader(receiver);
    rlUnloadFramebuffer(fbo);
    rlUnloadTexture(depth);  // already gone with the framebuffer: harmless
}

// Dynamic meshes: positions replaced through the buffer slot, and a shorter vertexCount draws less.
TEST_F(Render, DynamicMeshUpdateAndPartialDraw) {
    // A hand-built mesh with positions only, drawn by the default material.
    Mesh m{};
    m.vertexCount = 6;
    m.triangleCount = 2;
    m.vertices = (float *)MemAlloc(6 * 3 * sizeof(float));
    // Two triangles covering the square with x from -1 to 0 and y from -1 to 1, the left half of
    // the view.
    const float left[18] = {-1, -1, 0, 0, -1, 0, 0, 1, 0, -1, -1, 0, 0, 1, 0, -1, 1, 0};
    for (int i = 0; i < 18; i++) m.vertices[i] = left[i];
    // It is uploaded as dynamic so the position buffer can be rewritten later.
    UploadMesh(&m, true);
    material.maps[MATERIAL_MAP_DIFFUSE].color = Color{0, 0, 255, 255};
    Camera cam = frontCamera(2.4142f);  // 45 degrees: the view spans [-1, 1] at z = 0
    auto draw = [&]() {
        BeginTextureMode(rt);
        ClearBackground(BLACK);
        BeginMode3D(cam);
        DrawMesh(m, material, MatrixIdentity());
        EndMode3D();
        EndTextureMode();
    };
    draw();
    EXPECT_TRUE(colorNear(readPixel(rt, 16, 32), Color{0, 0, 255, 255}, 0));
    EXPECT_TRUE(colorNear(readPixel(rt, 48, 32), BLACK, 0));
    float right[18];
    // Every x coordinate, at the indices where i % 3 == 0, moves by 1, so the square now covers x
    // from 0 to 1.
    for (int i = 0; i < 18; i++) right[i] = (i % 3 == 0) ? left[i] + 1.0f : left[i];
    // Buffer slot 0 holds positions, and offset 0 with the full size replaces all of them.
    UpdateMeshBuffer(m, 0, right, sizeof right, 0);
    draw();
    EXPECT_TRUE(colorNear(readPixel(rt, 16, 32), BLACK, 0));
    EXPECT_TRUE(colorNear(readPixel(rt, 48, 32), Color{0, 0, 255, 255}, 0));
    // With a count of 3, only the first triangle, (0,-1), (1,-1), (1,1), is drawn. The two sampled
    // pixels lie on either side of its sloping edge.
    m.vertexCount = 3;  // only the lower-left triangle of the moved square
    draw();
    EXPECT_TRUE(colorNear(readPixel(rt, 56, 56), Color{0, 0, 255, 255}, 0));
    EXPECT_TRUE(colorNear(readPixel(rt, 36, 8), BLACK, 0));
    m.vertexCount = 6;
    UnloadMesh(m);
}

// Normals live in buffer slot 2 and colours in slot 3: updating either changes what is drawn.
TEST_F(Render, MeshBufferSlotsForNormalsAndColours) {
    Shader normals = loadLit(kNormalFS);
    Mesh m{};
    m.vertexCount = 6;
    m.triangleCount = 2;
    // A 4x4 square that covers the whole view at distance 3.
    const float square[18] = {-2, -2, 0, 2, -2, 0, 2, 2, 0, -2, -2, 0, 2, 2, 0, -2, 2, 0};
    m.vertices = (float *)MemAlloc(sizeof square);
    m.normals = (float *)MemAlloc(6 * 3 * sizeof(float));
    // MemAlloc zeroes memory, so setting only red and alpha per vertex makes every vertex opaque
    // red, and each normal +z.
    m.colors = (unsigned char *)MemAlloc(6 * 4);
    for (int i = 0; i < 18; i++) m.vertices[i] = square[i];
    for (int v = 0; v < 6; v++) {
        m.normals[v * 3 + 2] = 1.0f;
        m.colors[v * 4] = 255;
        m.colors[v * 4 + 3] = 255;
    }
    UploadMesh(&m, true);
    auto centre = [&](Shader shader) {
        material.shader = shader;
        BeginTextureMode(rt);
        ClearBackground(BLACK);
        BeginMode3D(frontCamera(3.0f));
        DrawMesh(m, material, MatrixIdentity());
        EndMode3D();
        EndTextureMode();
        return readPixel(rt, 32, 32);
    };
    // The default shader outputs vertex colour times a white diffuse, so the centre shows the
    // vertex colour unchanged.
    const Shader plain = {rlGetShaderIdDefault(), rlGetShaderLocsDefault()};  // vertex colour times diffuse
    EXPECT_TRUE(colorNear(centre(plain), Color{255, 0, 0, 255}, 0));
    unsigned char blue[6 * 4];
    for (int v = 0; v < 6; v++) {
        blue[v * 4] = 0;
        blue[v * 4 + 1] = 0;
        blue[v * 4 + 2] = 255;
        blue[v * 4 + 3] = 255;
    }
    // Slot 3 holds colours; replacing them with blue changes the next draw.
    UpdateMeshBuffer(m, 3, blue, sizeof blue, 0);
    EXPECT_TRUE(colorNear(centre(plain), Color{0, 0, 255, 255}, 0));

    // Normals of +z show as 128,128,255. After slot 2 is rewritten to +x, they show as
    // 255,128,128.
    EXPECT_TRUE(colorNear(centre(normals), Color{128, 128, 255, 255}, 1));
    float right[6 * 3] = {};
    for (int v = 0; v < 6; v++) right[v * 3] = 1.0f;
    UpdateMeshBuffer(m, 2, right, sizeof right, 0);
    EXPECT_TRUE(colorNear(centre(normals), Color{255, 128, 128, 255}, 1));
    UnloadMesh(m);
    UnloadShader(normals);
}

// The pixel-quad layout: one interleaved buffer (position 3 floats, texcoord 2 floats, colour 4
// normalised bytes; stride 24), a 16-bit index buffer, and two indexed draws of which the second
// starts at an element offset.
TEST_F(Render, InterleavedBufferWithTwoIndexedRanges) {
    // 5 floats take 20 bytes, and the 4 colour bytes bring the stride to 24. The static_assert
    // guards the offsets passed below.
    struct Vert {
        float x, y, z, u, v;
        unsigned char r, g, b, a;
    };
    static_assert(sizeof(Vert) == 24, "layout of the interleaved vertex");
    const unsigned char cyan[4] = {0, 255, 255, 255};
    // A 1x1 cyan texture for the left quad.
    unsigned int tex = rlLoadTexture(cyan, 1, 1, RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, 1);
    // Fills four corners (x,0), (x,64), (x+w,64), (x+w,0) in target pixels, with texture
    // coordinates 0 and the given opaque colour.
    auto quadAt = [](Vert *out, float x, float w, unsigned char r, unsigned char g, unsigned char b) {
        const float xs[4] = {x, x, x + w, x + w}, ys[4] = {0, 64, 64, 0};
        for (int k = 0; k < 4; k++) out[k] = Vert{xs[k], ys[k], 0.0f, 0.0f, 0.0f, r, g, b, 255};
    };
    Vert verts[8];
    quadAt(verts, 0, 32, 255, 255, 255);     // left half: the cyan texture, white vertex colour
    quadAt(verts + 4, 32, 32, 255, 255, 0);  // right half: the default white texture, yellow
    unsigned short indices[12];
    for (int q = 0; q < 2; q++) {
        // Both quads use the pattern 0,1,2,0,2,3 offset by 4 per quad, so the second quad is
        // 4,5,6,4,6,7.
        const unsigned short b = (unsigned short)(4 * q), k[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; i++) indices[q * 6 + i] = (unsigned short)(b + k[i]);
    }
    unsigned int vao = rlLoadVertexArray();
    rlEnableVertexArray(vao);
    // An empty dynamic buffer of 1024 bytes, filled later with the 192 bytes of verts.
    unsigned int vbo = rlLoadVertexBuffer(nullptr, 1024, true);
    // Position at byte 0, texture coordinate at 12, and colour at 20 as normalised bytes. Slot 2,
    // used for normals, stays unset.
    rlSetVertexAttribute(0, 3, RL_FLOAT, false, 24, 0);
    rlEnableVertexAttribute(0);
    rlSetVertexAttribute(1, 2, RL_FLOAT, false, 24, 12);
    rlEnableVertexAttribute(1);
    rlSetVertexAttribute(3, 4, RL_UNSIGNED_BYTE, true, 24, 20);
    rlEnableVertexAttribute(3);
    // The index buffer is created while the vertex array is bound, so the array records it for the
    // indexed draws.
    unsigned int ibo = rlLoadVertexBufferElement(indices, sizeof indices, false);
    rlDisableVertexArray();
    rlUpdateVertexBuffer(vbo, verts, sizeof verts, 0);

    BeginTextureMode(rt);
    ClearBackground(BLACK);
    // Culling is off so that neither quad is discarded, whatever winding the projection gives it.
    rlDisableBackfaceCulling();
    rlEnableShader(rlGetShaderIdDefault());
    const int *locs = rlGetShaderLocsDefault();
    // The mvp is built from the matrices BeginTextureMode set, which map the vertex coordinates
    // straight onto the 64x64 target.
    rlSetUniformMatrix(locs[SHADER_LOC_MATRIX_MVP], MatrixMultiply(rlGetMatrixModelview(), rlGetMatrixProjection()));
    const float white[4] = {1, 1, 1, 1};
    rlSetUniform(locs[SHADER_LOC_COLOR_DIFFUSE], white, SHADER_UNIFORM_VEC4, 1);
    int unit = 0;
    rlSetUniform(locs[SHADER_LOC_MAP_DIFFUSE], &unit, SHADER_UNIFORM_INT, 1);
    rlActiveTextureSlot(0);
    rlEnableVertexArray(vao);
    rlEnableTexture(tex);
    // Elements 0..5 draw the left quad with cyan times white vertex colour, giving cyan. Elements
    // 6..11 draw the right quad with the white default texture times yellow, giving yellow.
    rlDrawVertexArrayElements(0, 6, nullptr);
    rlEnableTexture(rlGetTextureIdDefault());
    rlDrawVertexArrayElements(6, 6, nullptr);
    rlDisableVertexArray();
    rlDisableTexture();
    rlDisableShader();
    rlEnableBackfaceCulling();
    EndTextureMode();

    EXPECT_TRUE(colorNear(readPixel(rt, 16, 32), Color{0, 255, 255, 255}, 0));
    EXPECT_TRUE(colorNear(readPixel(rt, 48, 32), Color{255, 255, 0, 255}, 0));
    // The buffers, vertex array and texture were created directly, so each is freed here.
    rlUnloadVertexArray(vao);
    rlUnloadVertexBuffer(vbo);
    rlUnloadVertexBuffer(ibo);
    rlUnloadTexture(tex);
}

}  // namespace
