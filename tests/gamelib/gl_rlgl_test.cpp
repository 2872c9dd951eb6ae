// The immediate-mode batch: when queued geometry is drawn and with which state; the matrix stacks.
#include <epoxy/gl.h>

#include <functional>
#include <string>
#include <vector>

#include "gl_util.h"
#include "internal.h"
#include "raymath.h"

namespace {

using gltest::colorNear;
using gltest::GlTest;
using gltest::quad;

// Always outputs opaque red whatever the vertex colour or texture, so a red probe shows which
// geometry went through this program rather than the default one; it declares the same inputs as
// the other shaders here and is loaded with a null vertex source.
const char *kRedFS = R"(#version 330
in vec2 fragTexCoord;
in vec4 fragColor;
out vec4 finalColor;
void main() { finalColor = vec4(1.0, 0.0, 0.0, 1.0); }
)";

// The output is the vertex colour times the uniform, so a white quad shows exactly the tint value
// that was current when the quad reached the GPU.
const char *kTintFS = R"(#version 330
in vec2 fragTexCoord;
in vec4 fragColor;
uniform vec4 tint;
out vec4 finalColor;
void main() { finalColor = tint * fragColor; }
)";

// Multiplies the second sampler by the batch texture and ignores the vertex colour; with the
// default white as texture0, a 1x1 cyan extra gives cyan × white = cyan.
const char *kExtraTextureFS = R"(#version 330
in vec2 fragTexCoord;
in vec4 fragColor;
uniform sampler2D texture0;
uniform sampler2D extra;
out vec4 finalColor;
void main() { finalColor = texture(extra, fragTexCoord) * texture(texture0, fragTexCoord); }
)";

// A pixel counted from the top row, matching the 2D projection where y grows downward, and the
// colour expected there within 1 per channel.
struct Probe {
    int x, y;
    Color want;
};

// One parameterised case; its name also becomes the test name once every non-alphanumeric
// character is replaced by '_'.
struct BatchCase {
    const char *name;
    std::function<void()> draw;  // runs inside BeginTextureMode on a black 64x64 target
    std::vector<Probe> probes;
};

// All opaque, so drawing them over the black clear with ordinary alpha blending leaves them
// unchanged.
const Color kWhite = {255, 255, 255, 255};
const Color kRed = {255, 0, 0, 255};
const Color kGreen = {0, 255, 0, 255};
const Color kBlue = {0, 0, 255, 255};
const Color kCyan = {0, 255, 255, 255};
const Color kMagenta = {255, 0, 255, 255};
const Color kBlack = {0, 0, 0, 255};

// Uploads a single RGBA pixel with one mip level; the caller owns the returned id and must
// rlUnloadTexture it, as each case does.
unsigned int solidTexture(Color c) {
    unsigned char px[4] = {c.r, c.g, c.b, c.a};
    return rlLoadTexture(px, 1, 1, RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, 1);
}

// Builds a fresh vector on each call; the test body, the index range and the name generator each
// call it, so a case's index and name stay paired only while this list keeps its order.
std::vector<BatchCase> batchCases() {
    return {
        {"geometry queued before a shader change keeps the old shader",
         [] {
             Shader red = LoadShaderFromMemory(nullptr, kRedFS);
             // Queued while the default shader is still active.
             quad(0, 0, 32, 64, kWhite);
             BeginShaderMode(red);  // flushes: the left quad is drawn with the default shader
             // This half is queued under the red program and drawn at the EndShaderMode flush, so
             // its probe at x = 48 expects red.
             quad(32, 0, 32, 64, kWhite);
             EndShaderMode();
             UnloadShader(red);
         },
         {{16, 32, kWhite}, {48, 32, kRed}}},
        {"a uniform set after queueing is the one used at the flush",
         [] {
             Shader tint = LoadShaderFromMemory(nullptr, kTintFS);
             int loc = GetShaderLocation(tint, "tint");
             float green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1};
             BeginShaderMode(tint);
             // Green is current when the quad is queued, yet the probe expects blue: the quad is
             // drawn at EndShaderMode, after the second SetShaderValue.
             SetShaderValue(tint, loc, green, SHADER_UNIFORM_VEC4);
             quad(0, 0, 64, 64, kWhite);
             SetShaderValue(tint, loc, blue, SHADER_UNIFORM_VEC4);  // no flush here
             EndShaderMode();
             UnloadShader(tint);
         },
         {{32, 32, kBlue}}},
        {"additive blending sums overlapping quads",
         [] {
             // Worked numbers: x in 0..16 gets only {100,0,0}, x in 16..48 gets 100+50 and 0+60 =
             // {150,60,0}, and x in 48..64 gets only {50,60,0}; the three probes sit in one band
             // each.
             BeginBlendMode(BLEND_ADDITIVE);
             quad(0, 0, 48, 64, Color{100, 0, 0, 255});
             quad(16, 0, 48, 64, Color{50, 60, 0, 255});
             EndBlendMode();
         },
         {{8, 32, {100, 0, 0, 255}}, {32, 32, {150, 60, 0, 255}}, {56, 32, {50, 60, 0, 255}}}},
        {"custom blend factors ONE, ONE add colours and alpha",
         [] {
             // With ONE, ONE and ADD, two quads of {40,50,60} over black sum to {80,100,120};
             // alpha 255+255 saturates at 255 in the 8-bit target.
             rlSetBlendFactors(RL_ONE, RL_ONE, RL_FUNC_ADD);
             BeginBlendMode(BLEND_CUSTOM);
             quad(0, 0, 64, 64, Color{40, 50, 60, 255});
             quad(0, 0, 64, 64, Color{40, 50, 60, 255});
             EndBlendMode();
         },
         {{32, 32, {80, 100, 120, 255}}}},
        {"depth-mask change without a flush also applies to geometry queued before it",
         [] {
             rlEnableDepthTest();
             rlDisableDepthMask();
             quad(0, 0, 64, 64, kRed, 0.5f);     // nearer
             rlEnableDepthMask();                // no flush: the red quad will write depth too
             quad(0, 0, 64, 64, kGreen, -0.5f);  // farther, drawn after
             // This single flush draws both quads with the mask back on, so red writes depth and
             // the farther green quad fails the default LEQUAL depth test.
             rlDrawRenderBatchActive();
             // Restores the default of depth testing off, the state DefaultStateAfterInit expects.
             rlDisableDepthTest();
         },
         {{32, 32, kRed}}},
        {"depth-mask change after an explicit flush",
         [] {
             rlEnableDepthTest();
             rlDisableDepthMask();
             quad(0, 0, 64, 64, kRed, 0.5f);
             rlDrawRenderBatchActive();  // red drawn without writing depth
             rlEnableDepthMask();
             // Red left no depth behind, so green passes the depth test and covers it.
             quad(0, 0, 64, 64, kGreen, -0.5f);
             rlDrawRenderBatchActive();
             rlDisableDepthTest();
         },
         {{32, 32, kGreen}}},
        {"SetShaderValueTexture binds its texture at the next flush",
         [] {
             Shader s = LoadShaderFromMemory(nullptr, kExtraTextureFS);
             unsigned int tex = solidTexture(kCyan);
             BeginShaderMode(s);
             // Only records the texture for the sampler; the cyan probe shows it is bound when
             // EndShaderMode draws the quad.
             SetShaderValueTexture(s, GetShaderLocation(s, "extra"), Texture2D{tex, 1, 1, 1, 7});
             quad(0, 0, 64, 64, kWhite);
             EndShaderMode();
             // Safe to unload here only because EndShaderMode has already flushed the quad that
             // samples it.
             rlUnloadTexture(tex);
             UnloadShader(s);
         },
         {{32, 32, kCyan}}},
        {"rlSetTexture selects the texture, 0 the default white",
         [] {
             unsigned int tex = solidTexture(kMagenta);
             rlSetTexture(tex);
             quad(0, 0, 32, 64, kWhite);
             // Switching back to 0 selects the default white texture, so the right half stays
             // white.
             rlSetTexture(0);
             quad(32, 0, 32, 64, kWhite);
             // Flushes while tex still exists; otherwise the quad would be drawn at
             // EndTextureMode, after the texture was unloaded.
             rlDrawRenderBatchActive();
             rlUnloadTexture(tex);
         },
         {{16, 32, kMagenta}, {48, 32, kWhite}}},
        {"triangles, lines and quads keep their order in one batch",
         [] {
             rlBegin(RL_TRIANGLES);  // lower-left half, counter-clockwise on screen
             rlColor4ub(0, 0, 255, 255);
             rlVertex2f(0, 0);
             rlVertex2f(0, 64);
             rlVertex2f(64, 64);
             rlEnd();
             // Queued after the triangle in the same batch; the centre probe lies on the
             // triangle's diagonal and is red only if this order is kept.
             quad(24, 24, 16, 16, kRed);
         },
         {{8, 56, kBlue}, {56, 8, kBlack}, {32, 32, kRed}}},
        {"a clockwise quad is culled",
         [] {
             // Corners go right, then down, then left: clockwise with y down, the opposite of the
             // counter-clockwise front face, so back-face culling drops the quad and the probe
             // stays black.
             rlBegin(RL_QUADS);
             rlColor4ub(255, 255, 255, 255);
             rlVertex2f(0, 0);
             rlVertex2f(64, 0);
             rlVertex2f(64, 64);
             rlVertex2f(0, 64);
             rlEnd();
         },
         {{32, 32, kBlack}}},
        {"vertices pushed under a transform are moved on the CPU",
         [] {
             rlPushMatrix();
             rlTranslatef(32, 0, 0);
             quad(0, 0, 32, 64, kGreen);
             // The matrix is popped before the batch is drawn, so the quad can reach the right
             // half only if its vertices were transformed when pushed.
             rlPopMatrix();
         },
         {{16, 32, kBlack}, {48, 32, kGreen}}},
    };
}

// GlTest provides the window; the parameter is an index into batchCases().
class Batch : public GlTest, public ::testing::WithParamInterface<int> {};

TEST_P(Batch, Semantics) {
    // Copied because the vector returned by batchCases() is a temporary.
    const BatchCase c = batchCases()[GetParam()];
    SCOPED_TRACE(c.name);
    // 64x64 matches the coordinates the cases draw and probe.
    RenderTexture2D rt = LoadRenderTexture(64, 64);
    BeginTextureMode(rt);
    ClearBackground(kBlack);
    c.draw();
    // Geometry still queued, as in the transform case, must be drawn by here, since the probes
    // read it back.
    EndTextureMode();
    Image img = LoadImageFromTexture(rt.texture);
    for (const Probe &p : c.probes)
        EXPECT_TRUE(colorNear(gltest::pixelFromTop(img, p.x, p.y), p.want, 1)) << "at " << p.x << "," << p.y;
    UnloadImage(img);
    UnloadRenderTexture(rt);
}

// One test per case index, named from the case text.
INSTANTIATE_TEST_SUITE_P(Table, Batch, ::testing::Range(0, (int)batchCases().size()),
                         [](const ::testing::TestParamInfo<int> &info) {
                             std::string s = batchCases()[info.param].name;
                             for (char &ch : s)
                                 if (!isalnum((unsigned char)ch)) ch = '_';
                             return s;
                         });

TEST_F(GlTest, BatchOverflowCarriesTheUnfinishedTriangle) {
    RenderTexture2D rt = LoadRenderTexture(64, 64);
    BeginTextureMode(rt);
    ClearBackground(kBlack);
    // Each of the 10 passes adds 10 red, so 100 with zero tolerance shows no triangle crossing the
    // batch boundary was lost or drawn twice.
    BeginBlendMode(BLEND_ADDITIVE);
    rlBegin(RL_TRIANGLES);
    rlColor4ub(10, 0, 0, 255);
    // Nearly fill the batch with empty triangles, so the next ones cross the batch boundary
    // (its vertex capacity is not a multiple of three).
    const int filler = RL_DEFAULT_BATCH_BUFFER_ELEMENTS * 4 / 3 - 2;
    // Taking the capacity as 4E vertices for E elements, as the formula does, 4E = 3q + r leaves r
    // + 6 free vertices (7 or 8, as r is not 0), so the real triangles must cross the boundary.
    for (int i = 0; i < filler * 3; i++) rlVertex2f(-5.0f, -5.0f);
    // Two triangles with the same winding split the square along x = y; one probe lies on each
    // side.
    for (int i = 0; i < 10; i++) {
        rlVertex2f(0, 0);
        rlVertex2f(0, 64);
        rlVertex2f(64, 64);
        rlVertex2f(0, 0);
        rlVertex2f(64, 64);
        rlVertex2f(64, 0);
    }
    rlEnd();
    EndBlendMode();
    EndTextureMode();
    EXPECT_TRUE(colorNear(gltest::readPixel(rt, 20, 50), Color{100, 0, 0, 255}, 0));
    EXPECT_TRUE(colorNear(gltest::readPixel(rt, 50, 20), Color{100, 0, 0, 255}, 0));
    UnloadRenderTexture(rt);
}

// The running triangle total grows by what each draw submits: the batch at its flush (a quad
// is two triangles, lines are none), an indexed mesh by its triangles, an unindexed one by its
// vertices over three.
TEST_F(GlTest, TrianglesDrawnCountsMeshesAndTheBatch) {
    RenderTexture2D rt = LoadRenderTexture(64, 64);
    BeginTextureMode(rt);
    ClearBackground(kBlack);
    // Flushes anything already queued so start counts only what follows.
    rlDrawRenderBatchActive();
    const unsigned long long start = rlGetTrianglesDrawn();
    DrawRectangle(2, 2, 10, 10, kRed);
    DrawTriangle({20, 2}, {20, 12}, {30, 12}, kGreen);
    DrawLine(0, 40, 60, 40, kWhite);
    EXPECT_EQ(rlGetTrianglesDrawn(), start);  // queued, not drawn yet
    rlDrawRenderBatchActive();
    // The rectangle is two triangles, the triangle one, the line none: 3.
    EXPECT_EQ(rlGetTrianglesDrawn(), start + 3);
    rlDrawRenderBatchActive();
    // Flushing an empty batch adds nothing.
    EXPECT_EQ(rlGetTrianglesDrawn(), start + 3);

    // Indexed, 6 faces of 2 triangles: 12.
    Mesh cube = GenMeshCube(1.0f, 1.0f, 1.0f);
    Mesh pair{};
    // Unindexed: 6 vertices / 3 = 2 triangles, the same as triangleCount; the vertex contents do
    // not matter for the count.
    pair.vertexCount = 6;
    pair.triangleCount = 2;
    pair.vertices = (float *)MemAlloc(6 * 3 * sizeof(float));
    UploadMesh(&pair, false);
    Material material = LoadMaterialDefault();
    DrawMesh(cube, material, MatrixIdentity());
    // Counted at once, with no flush between, because DrawMesh does not go through the batch.
    EXPECT_EQ(rlGetTrianglesDrawn(), start + 3 + 12);
    DrawMesh(pair, material, MatrixIdentity());
    EXPECT_EQ(rlGetTrianglesDrawn(), start + 3 + 12 + 2);
    EndTextureMode();
    UnloadMaterial(material);
    UnloadMesh(cube);
    UnloadMesh(pair);
    UnloadRenderTexture(rt);
}

// Quads that each set a texture and reset it afterwards (as billboards and text do) go out as
// one draw per run of the same texture, in their order; a run cut by another texture, or by an
// unfinished quad, starts a new draw.
TEST_F(GlTest, QuadsSettingTheSameTextureShareOneDraw) {
    const unsigned int red = solidTexture(kRed), blue = solidTexture(kBlue);
    // Corners run down and then right, counter-clockwise on screen; all texcoords sample the
    // centre of a 1x1 texture; fewer than 4 corners leaves the quad unfinished.
    auto texturedQuad = [](unsigned int texture, float x, float y, float w, float h, int corners = 4) {
        rlSetTexture(texture);
        rlBegin(RL_QUADS);
        rlColor4ub(255, 255, 255, 255);
        const float xs[4] = {x, x, x + w, x + w}, ys[4] = {y, y + h, y + h, y};
        for (int i = 0; i < corners; i++) {
            rlTexCoord2f(0.5f, 0.5f);
            rlVertex2f(xs[i], ys[i]);
        }
        rlEnd();
        rlSetTexture(0);
    };
    RenderTexture2D rt = LoadRenderTexture(64, 64);
    BeginTextureMode(rt);
    ClearBackground(kBlack);
    // Starts the draw count on an empty batch.
    rlDrawRenderBatchActive();

    unsigned long long start = rlGetDrawCalls();
    // Four red quads in a row form one run: one draw.
    for (int i = 0; i < 4; i++) texturedQuad(red, (float)(16 * i), 0, 16, 16);
    rlDrawRenderBatchActive();
    EXPECT_EQ(rlGetDrawCalls() - start, 1u);

    start = rlGetDrawCalls();
    texturedQuad(red, 0, 16, 16, 16);
    texturedQuad(blue, 8, 16, 16, 16);  // over the red one: the order stays
    texturedQuad(red, 32, 16, 16, 16);
    rlDrawRenderBatchActive();
    // Red, blue, red are three runs: three draws.
    EXPECT_EQ(rlGetDrawCalls() - start, 3u);

    start = rlGetDrawCalls();
    texturedQuad(red, 0, 40, 16, 16, 3);  // three corners: never drawn
    texturedQuad(red, 32, 40, 16, 16);
    rlDrawRenderBatchActive();
    // The unfinished quad cuts the red run, so the finished quad is a second draw.
    EXPECT_EQ(rlGetDrawCalls() - start, 2u);
    EndTextureMode();

    // Probes the centres x = 8, 24, 40, 56 of the four quads.
    for (int i = 0; i < 4; i++) EXPECT_TRUE(colorNear(gltest::readPixel(rt, 16 * i + 8, 8), kRed, 0)) << i;
    // Each probe on this row avoids the 8..16 overlap and lies in one quad only.
    EXPECT_TRUE(colorNear(gltest::readPixel(rt, 4, 24), kRed, 0));
    EXPECT_TRUE(colorNear(gltest::readPixel(rt, 20, 24), kBlue, 0));
    EXPECT_TRUE(colorNear(gltest::readPixel(rt, 40, 24), kRed, 0));
    // The three-corner quad leaves the target black.
    EXPECT_TRUE(colorNear(gltest::readPixel(rt, 8, 48), kBlack, 0));
    EXPECT_TRUE(colorNear(gltest::readPixel(rt, 40, 48), kRed, 0));
    UnloadRenderTexture(rt);
    rlUnloadTexture(red);
    rlUnloadTexture(blue);
}

TEST_F(GlTest, MatrixStackComposesLikeGlTranslate) {
    // Worked: (1,0,0) rotated 90° about z is (0,1,0), then translated by +1 in x gives (1,1,0).
    rlMatrixMode(RL_MODELVIEW);
    rlPushMatrix();
    rlTranslatef(1.0f, 0.0f, 0.0f);
    rlRotatef(90.0f, 0.0f, 0.0f, 1.0f);
    // Local space: rotate first, then translate.
    Vector3 p = Vector3Transform(Vector3{1.0f, 0.0f, 0.0f}, rlGetMatrixTransform());
    EXPECT_NEAR(p.x, 1.0f, 1e-5f);
    EXPECT_NEAR(p.y, 1.0f, 1e-5f);
    rlPushMatrix();
    // The scale applies first: (2,0,0), rotated to (0,2,0), translated to (1,2,0).
    rlScalef(2.0f, 2.0f, 2.0f);
    p = Vector3Transform(Vector3{1.0f, 0.0f, 0.0f}, rlGetMatrixTransform());
    EXPECT_NEAR(p.y, 2.0f, 1e-5f);
    rlPopMatrix();
    rlPopMatrix();
    // Two pops return to identity: translation m12 of 0 and m0 of 1.
    Matrix t = rlGetMatrixTransform();
    EXPECT_EQ(t.m12, 0.0f);
    EXPECT_EQ(t.m0, 1.0f);

    // BeginMode3D pushes the projection; EndMode3D restores it and resets the modelview.
    Matrix before = rlGetMatrixProjection();
    // Zero-initialised target and projection: a perspective camera at z = 5 looking at the origin,
    // so the view translation m14 is -5.
    Camera cam{};
    cam.position = Vector3{0, 0, 5};
    cam.up = Vector3{0, 1, 0};
    cam.fovy = 60.0f;
    BeginMode3D(cam);
    Matrix view = rlGetMatrixModelview();
    EXPECT_NEAR(view.m14, -5.0f, 1e-5f);
    Matrix proj = rlGetMatrixProjection();
    // Near 0.01, far 1000: m10 = -(f + n) / (f - n), m14 = -2fn / (f - n).
    EXPECT_NEAR(proj.m10, -(1000.0f + 0.01f) / (1000.0f - 0.01f), 1e-6f);
    EXPECT_NEAR(proj.m14, -2.0f * 1000.0f * 0.01f / (1000.0f - 0.01f), 1e-6f);
    // m0 is m5 divided by the aspect ratio, so m5 / m0 is width / height of the render size.
    EXPECT_NEAR(proj.m5 / proj.m0, (float)GetRenderWidth() / (float)GetRenderHeight(), 1e-4f);
    GLboolean depthTest = GL_FALSE;
    glGetBooleanv(GL_DEPTH_TEST, &depthTest);
    EXPECT_TRUE(depthTest);
    EndMode3D();
    glGetBooleanv(GL_DEPTH_TEST, &depthTest);
    EXPECT_FALSE(depthTest);
    Matrix after = rlGetMatrixProjection();
    EXPECT_EQ(after.m0, before.m0);
    EXPECT_EQ(after.m5, before.m5);
    EXPECT_EQ(rlGetMatrixModelview().m14, 0.0f);
}

TEST_F(GlTest, DefaultStateAfterInit) {
    GLint depthFunc = 0, cullFace = 0, frontFace = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    glGetIntegerv(GL_CULL_FACE_MODE, &cullFace);
    glGetIntegerv(GL_FRONT_FACE, &frontFace);
    EXPECT_EQ(depthFunc, GL_LEQUAL);
    EXPECT_EQ(cullFace, GL_BACK);
    EXPECT_EQ(frontFace, GL_CCW);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_NE(rlGetTextureIdDefault(), 0u);
    // Null sources for both stages give the default program's id.
    Shader def = LoadShaderFromMemory(nullptr, nullptr);
    EXPECT_EQ(def.id, rlGetShaderIdDefault());
    UnloadShader(def);  // never unloads the default
    // Still a valid program after UnloadShader.
    EXPECT_TRUE(glIsProgram(rlGetShaderIdDefault()));
    // A shader that does not compile falls back to the default one.
    Shader broken = LoadShaderFromMemory(nullptr, "#version 330\nthis is not glsl");
    EXPECT_EQ(broken.id, rlGetShaderIdDefault());
}

// A framebuffer set as the screen is where texture mode and the framebuffer calls return to, until
// it is unloaded.
TEST_F(GlTest, TextureModeReturnsToTheScreenFramebuffer) {
    RenderTexture2D frame = LoadRenderTexture(64, 32);
    RenderTexture2D pass = LoadRenderTexture(16, 16);
    ASSERT_NE(frame.id, 0u);
    ASSERT_NE(pass.id, 0u);
    EXPECT_EQ(rlGetScreenFramebuffer(), 0u);
    rlSetScreenFramebuffer(frame.id);
    // Disabling binds the screen framebuffer, now frame, not 0.
    rlDisableFramebuffer();
    EXPECT_EQ(rlGetActiveFramebuffer(), frame.id);
    BeginTextureMode(pass);
    EXPECT_EQ(rlGetActiveFramebuffer(), pass.id);
    EndTextureMode();
    EXPECT_EQ(rlGetActiveFramebuffer(), frame.id);
    // Making a target binds it for a moment and then the screen again.
    RenderTexture2D made = LoadRenderTexture(8, 8);
    EXPECT_EQ(rlGetActiveFramebuffer(), frame.id);
    UnloadRenderTexture(made);
    EXPECT_EQ(rlGetActiveFramebuffer(), frame.id);
    // Unloading the framebuffer set as the screen resets the screen to 0 and binds 0.
    UnloadRenderTexture(frame);
    EXPECT_EQ(rlGetScreenFramebuffer(), 0u);
    EXPECT_EQ(rlGetActiveFramebuffer(), 0u);
    UnloadRenderTexture(pass);
    // Unloading a framebuffer that is neither active nor the screen leaves the binding at 0.
    EXPECT_EQ(rlGetActiveFramebuffer(), 0u);
}

// Geometry with the default texture under the default shader goes through a program without the
// texture read: the picture must be the same to the bit, in a batch that mixes it with textured
// quads, text, translucent and gradient shapes, a custom shader and 3D shapes, and the default
// program must be the current one again after the flush.
TEST_F(GlTest, DefaultTextureGeometryDrawsTheSameWithoutTheTextureRead) {
    ASSERT_NE(gamelib::flatDefaultProgram(), 0u);
    const int w = 160, h = 100;
    RenderTexture2D target = LoadRenderTexture(w, h);
    Shader red = LoadShaderFromMemory(nullptr, kRedFS);
    // 16 bytes: 2x2 pixels of 4 channels each.
    const unsigned char checker[16] = {255, 40, 40, 255, 30, 200, 90, 128, 20, 30, 220, 255, 250, 250, 10, 60};
    const unsigned int tex = rlLoadTexture(checker, 2, 2, RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, 1);
    // Renders the same scene each time and returns its RGBA bytes; the flat switch is the only
    // difference between calls.
    auto frame = [&](bool flat) {
        gamelib::setFlatDefaultProgram(flat);
        BeginTextureMode(target);
        ClearBackground(Color{23, 87, 140, 255});
        DrawRectangle(0, 0, w, h, Color{170, 12, 12, 41});
        DrawRectangleGradientH(0, 0, 40, h, Color{170, 16, 16, 119}, Color{170, 16, 16, 0});
        DrawRectangleGradientV(0, 70, w, 30, Color{10, 200, 16, 0}, Color{10, 200, 16, 201});
        DrawTexturePro(Texture2D{tex, 2, 2, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8}, Rectangle{0, 0, 2, 2},
                       Rectangle{30, 10, 60, 50}, Vector2{0, 0}, 17.0f, Color{255, 230, 200, 180});
        DrawCircleV(Vector2{100, 50}, 23.5f, Color{240, 240, 90, 150});
        DrawText("Tulmo 42", 50, 30, 20, Color{250, 250, 250, 200});
        DrawTriangle(Vector2{120, 5}, Vector2{110, 40}, Vector2{155, 30}, Color{60, 0, 200, 99});
        DrawLineEx(Vector2{5, 95}, Vector2{150, 60}, 3.3f, Color{0, 0, 0, 140});
        BeginShaderMode(red);
        DrawRectangle(140, 80, 15, 15, WHITE);
        EndShaderMode();
        DrawRectangleRec(Rectangle{135.5f, 75.25f, 12.0f, 9.5f}, Color{255, 255, 255, 77});
        Camera3D cam{};
        cam.position = Vector3{0, 1.5f, 4};
        cam.up = Vector3{0, 1, 0};
        cam.fovy = 50;
        BeginMode3D(cam);
        DrawCube(Vector3{0.6f, 0.2f, 0}, 0.8f, 0.6f, 0.7f, Color{200, 120, 40, 170});
        EndMode3D();
        // Flushes so the custom and flat programs have been used before the check that the default
        // is current again.
        rlDrawRenderBatchActive();
        GLint program = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        EXPECT_EQ((unsigned int)program, rlGetShaderIdDefault());
        EndTextureMode();
        // The returned buffer is copied and then released with MemFree.
        unsigned char* px = (unsigned char*)rlReadTexturePixels(target.texture.id, w, h, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
        std::vector<unsigned char> out(px, px + w * h * 4);
        MemFree(px);
        return out;
    };
    const std::vector<unsigned char> withTexture = frame(false);
    const std::vector<unsigned char> flat = frame(true);
    // Leaves the flat program switched on after the comparison.
    gamelib::setFlatDefaultProgram(true);
    int changed = 0;  // the scene really draws over most of the target
    // Bytes are RGBA, so i + 2 is blue; 140 is the clear colour's blue.
    for (size_t i = 0; i < withTexture.size(); i += 4) changed += withTexture[i + 2] != 140;
    // More than 8000 of the 16000 pixels must differ, so a target left mostly clear cannot pass
    // the byte comparison trivially.
    EXPECT_GT(changed, w * h / 2);
    // Equal to the bit, byte for byte.
    EXPECT_EQ(withTexture, flat);
    rlUnloadTexture(tex);
    UnloadShader(red);
    UnloadRenderTexture(target);
}

}  // namespace
