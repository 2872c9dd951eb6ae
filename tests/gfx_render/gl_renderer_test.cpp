// The renderer's programs, shadow framebuffer and basic drawing, under the virtual display.
#include <epoxy/gl.h>

#include "gl_fixture.h"
#include "raymath.h"

namespace {

using rtest::colorNear;
using rtest::RendererTest;

// raylib falls back to its default shader when a program fails to load, so that id counts as not
// linked, as does 0; for any other id, GL's own link status decides.
bool linked(unsigned int id) {
    if (id == 0 || id == rlGetShaderIdDefault()) return false;
    GLint ok = 0;
    glGetProgramiv(id, GL_LINK_STATUS, &ok);
    return ok == GL_TRUE;
}

TEST_F(RendererTest, ProgramsLinkAndFindTheirUniforms) {
    EXPECT_TRUE(linked(r->lit.id));
    EXPECT_TRUE(linked(r->white.id));
    EXPECT_TRUE(linked(r->ink.id));
    // GetShaderLocation gives -1 for a name the linked program lacks, and GLSL drops unused
    // uniforms, so each name must be both declared and used.
    for (int loc : {r->locSunDir, r->locCamPos, r->locFogColor, r->locSkyTop, r->locGroundCol, r->locGlow,
                    r->locFlash, r->locLightVP, r->locShadowMap, r->locShadowOn, r->locTime, r->locLights,
                    r->locLightCols, r->locLightCount, r->locHaze, r->locAirGlow, r->locAir, r->locMaskCol,
                    r->locDayMode, r->locAmbTop, r->locSunCol, r->locFogP, r->locToon, r->locViewport,
                    r->locWidthPx})
        EXPECT_GE(loc, 0);
    EXPECT_GE(r->lit.locs[SHADER_LOC_MATRIX_MODEL], 0);
    EXPECT_GE(r->lit.locs[SHADER_LOC_MATRIX_NORMAL], 0);
}

// The shadow target is depth-only: it has no colour texture, and its 4096-wide depth texture has
// compare mode on, as a shadow sampler needs.
TEST_F(RendererTest, ShadowFramebufferIsComplete) {
    ASSERT_NE(r->shadowTarget.id, 0u);
    EXPECT_NE(r->shadowTarget.depth.id, 0u);
    EXPECT_EQ(r->shadowTarget.texture.id, 0u);
    EXPECT_EQ(r->shadowTarget.texture.width, 4096);
    EXPECT_TRUE(rlFramebufferComplete(r->shadowTarget.id));
    GLint mode = 0;
    // The depth texture is bound only to query it, then unbound so later draws are unaffected.
    glBindTexture(GL_TEXTURE_2D, r->shadowTarget.depth.id);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &mode);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(mode, GL_COMPARE_REF_TO_TEXTURE);
}

// The mask colour replaces the box's red: 0.2, 0.6 and 1.0 times 255 give 51, 153 and 255, while
// the corner keeps the black clear colour.
TEST_F(RendererTest, MaskColourIsExact) {
    beginScene(rtest::camera({0, 0, 4}, {0, 0, 0}));
    const float mask[4] = {0.2f, 0.6f, 1.0f, 1.0f};
    SetShaderValue(r->lit, r->locMaskCol, mask, SHADER_UNIFORM_VEC4);
    r->boxXf(MatrixScale(2, 2, 2), Color{255, 0, 0, 255}, 0.0f);
    const float none[4] = {0, 0, 0, 0};
    // The lit program is shared across tests, so the mask must be switched off again.
    SetShaderValue(r->lit, r->locMaskCol, none, SHADER_UNIFORM_VEC4);
    endScene();
    EXPECT_TRUE(colorNear(rtest::readPixel(target, rtest::kWindowW / 2, rtest::kWindowH / 2), {51, 153, 255, 255}, 1));
    EXPECT_TRUE(colorNear(rtest::readPixel(target, 2, 2), {0, 0, 0, 255}, 0));
}

}  // namespace

namespace {

TEST_F(RendererTest, MapLoadReplacesTheTownMesh) {
    auto hall = std::make_unique<sim::Map>();
    sim::buildMap(*hall, sim::MapId::Tulmo);
    // A flash added before this load must be gone after the next load.
    r->flashLight({0, 1, 0}, 3, {1, 1, 1}, 1, 0);
    r->loadMap(*hall);
    ASSERT_GT(r->town.vertexCount, 0);
    EXPECT_NE(r->town.vaoId, 0u);
    // The town is drawn as plain triangles of three vertices each.
    EXPECT_EQ(r->town.vertexCount % 3, 0);
    EXPECT_GT(r->statics.size(), 0u);
    r->loadMap(*map);  // nothing to draw: the mesh is released and stays empty
    EXPECT_EQ(r->town.vertexCount, 0);
    EXPECT_EQ(r->town.vaoId, 0u);
    EXPECT_EQ(r->town.vertices, nullptr);
    EXPECT_TRUE(r->flashes.empty());
    EXPECT_TRUE(r->statics.empty());
    // Reloading leaves the shadow resolution at 4096.
    EXPECT_EQ(r->shadowSize, 4096);
}

TEST_F(RendererTest, ShutdownReleasesEverythingBeforeTheWindowCloses) {
    auto hall = std::make_unique<sim::Map>();
    sim::buildMap(*hall, sim::MapId::Tulmo);
    {
        // A second renderer on the same window and context; its shutdown must not break the shared
        // renderer.
        gfx::Renderer second;
        second.init(*hall);
        EXPECT_NE(second.glowTex.id, 0u);
        EXPECT_EQ(second.glowTex.width, 64);
        // One rod and a flush create the first batch, so its mesh exists for shutdown to release;
        // a single rod leaves the starting capacity of 1024.
        second.batchRod({0, 0, 0}, {0, 1, 0}, 0.1f, WHITE, 0.0f);
        second.flushBatch();
        EXPECT_EQ(second.batches.front().capacity, 1024);
        second.shutdown();
        EXPECT_EQ(second.lit.id, 0u);
        EXPECT_EQ(second.shadowTarget.id, 0u);
        EXPECT_EQ(second.glowTex.id, 0u);
        EXPECT_EQ(second.town.vaoId, 0u);
        EXPECT_EQ(second.cube.vaoId, 0u);
        EXPECT_EQ(second.batches.front().mesh.vaoId, 0u);
        EXPECT_EQ(second.litMat.maps, nullptr);
    }  // the destructor has nothing left to free
    // The shared renderer still draws.
    EXPECT_TRUE(rlFramebufferComplete(r->shadowTarget.id));
}

}  // namespace
