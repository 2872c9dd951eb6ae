/*
 * Bakes the terrain's noises into a square RGBA32F texture by drawing two triangles over a
 * framebuffer that holds it, so the fragment program from the shader sources computes each texel.
 * bakeTerrain picks the spacing and texel count, compiles the program, saves GL state, draws,
 * restores the state and deletes every temporary object, keeping only the texture. Any failure
 * returns an empty bake. The vector sent as terrainLowXf is the one stored in the bake, so
 * whatever reads the texture maps ground positions with the values the bake used.
 */
#include "gfx/render/terrain_bake.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "gfx/render/gl_state.h"
#include "gfx/render/shader_sources.h"

namespace gfx {

namespace {

// A full-screen triangle pair; the lit fragment stage's inputs are written so the stage links.
const char* kBakeVS = R"(#version 330
layout(location = 0) in vec2 corner;
out vec3 fragPos;
out vec3 fragModelPos;
out vec3 fragNormal;
out vec4 fragColor;
out vec2 fragTexCoord;
void main() {
    fragPos = vec3(0.0);
    fragModelPos = vec3(0.0);
    fragNormal = vec3(0.0, 1.0, 0.0);
    fragColor = vec4(1.0);
    fragTexCoord = vec2(0.0);
    gl_Position = vec4(corner, 0.0, 1.0);
}
)";

// Texels needed to span the terrain at this spacing, plus one so both edges get a texel. The 1e-3
// keeps an exact fit from rounding up an extra texel: 201 points at 1 m with a spacing of 0.5 give
// 400 + 1 = 401.
int texelsAcross(const sim::Terrain& t, float spacing) {
    return (int)std::ceil((float)(t.n - 1) * t.cell / spacing - 1e-3f) + 1;
}

}  // namespace

// A 100 m terrain gives 100 / 1023, under half a metre, so 0.5. A 3000 m one gives about 2.93 m,
// and texelsAcross then yields 1024.
float terrainBakeSpacing(const sim::Terrain& t) {
    const float size = (float)std::max(t.n - 1, 1) * t.cell;
    return std::max(0.5f, size / 1023.0f);
}

TerrainBake bakeTerrain(const sim::Terrain& t) {
    TerrainBake bake;
    // Fewer than two grid points or a non-positive cell covers no ground.
    if (t.n < 2 || t.cell <= 0.0f) return bake;
    const float spacing = terrainBakeSpacing(t);
    const int n = texelsAcross(t, spacing);
    // Built on the first call only and reused for every later map.
    static const std::string fragment = glsl::terrainBakeFragment();
    const unsigned int program = compileProgram(kBakeVS, fragment.c_str());
    if (program == 0) return bake;
    GlState s;
    s.save();
    GLuint tex = 0, fbo = 0, vao = 0, vbo = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // No data: the draw fills the storage.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, n, n, 0, GL_RGBA, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    // Drawing happens only into a complete framebuffer; otherwise cleanup below deletes the
    // texture too.
    const bool ok = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (ok) {
        bake.xf = {t.originX, t.originZ, spacing, (float)n};
        glViewport(0, 0, n, n);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_CULL_FACE);
        glUseProgram(program);
        glUniform4f(glGetUniformLocation(program, "terrainLowXf"), bake.xf.x, bake.xf.y, bake.xf.z, bake.xf.w);
        // Two triangles covering clip space from -1 to 1 on both axes, two floats a vertex.
        const float quad[12] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), (void*)0);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    // State is restored before the temporaries are deleted. vao and vbo exist only when the draw
    // ran, hence their checks.
    s.restore();
    if (vbo) glDeleteBuffers(1, &vbo);
    if (vao) glDeleteVertexArrays(1, &vao);
    glDeleteFramebuffers(1, &fbo);
    glDeleteProgram(program);
    if (!ok) {
        glDeleteTextures(1, &tex);
        return TerrainBake{};
    }
    // The texture now belongs to the caller, to be freed with releaseTerrainBake.
    bake.texture = tex;
    return bake;
}

void releaseTerrainBake(TerrainBake& bake) {
    // Resetting to an empty bake makes a second release do nothing.
    if (bake.texture) glDeleteTextures(1, &bake.texture);
    bake = TerrainBake{};
}

}  // namespace gfx
