// Drawing the pixel quads: one dynamic vertex buffer, one index buffer made once, two indexed
// draws (halos with the glow texture, cores with the default white texture), additive.
#include <algorithm>
#include <vector>

#include "gfx/render/pixels.h"
#include "raymath.h"
#include "rlgl.h"

namespace gfx {

namespace {
// The buffer holds up to kMaxQuads halos followed by up to kMaxQuads cores, so 12000 quads with
// 48000 vertices, which stays within the range of unsigned short indices.
constexpr int kQuadsInBuffer = 2 * Pixels::kMaxQuads;  // halos then cores
constexpr int kVertexBytes = kQuadsInBuffer * 4 * (int)sizeof(Pixels::Vert);
constexpr int kIndexBytes = kQuadsInBuffer * 6 * (int)sizeof(unsigned short);
static_assert(kVertexBytes == 1152000 && kIndexBytes == 144000);
}  // namespace

// Collecting first means the worker's quads are complete and no longer being written. With no
// halos nothing is drawn, cores included.
void Pixels::drawWith(Texture2D glowTex) {
    collect();
    if (glowQuads.empty()) return;
    // Flushes raylib's pending batch so its geometry is drawn before the state below changes.
    rlDrawRenderBatchActive();
    if (vao == 0) {
        std::vector<unsigned short> indices((size_t)kQuadsInBuffer * 6);
        for (int k = 0; k < kQuadsInBuffer; ++k) {
            unsigned short b = (unsigned short)(4 * k);
            unsigned short* q = &indices[(size_t)k * 6];
            // Each quad is two triangles sharing the diagonal from b to b+2: for k = 2, b = 8
            // gives 8,9,10 and 8,10,11.
            q[0] = b, q[1] = (unsigned short)(b + 1), q[2] = (unsigned short)(b + 2);
            q[3] = b, q[4] = (unsigned short)(b + 2), q[5] = (unsigned short)(b + 3);
        }
        vao = rlLoadVertexArray();
        rlEnableVertexArray(vao);
        vbo = rlLoadVertexBuffer(nullptr, kVertexBytes, true);
        // The stride of 24 and the offsets 0, 12 and 20 match Vert's position, uv and colour
        // fields. The colour bytes are normalised to 0..1.
        rlSetVertexAttribute(RL_DEFAULT_SHADER_ATTRIB_LOCATION_POSITION, 3, RL_FLOAT, false, 24, 0);
        rlEnableVertexAttribute(RL_DEFAULT_SHADER_ATTRIB_LOCATION_POSITION);
        rlSetVertexAttribute(RL_DEFAULT_SHADER_ATTRIB_LOCATION_TEXCOORD, 2, RL_FLOAT, false, 24, 12);
        rlEnableVertexAttribute(RL_DEFAULT_SHADER_ATTRIB_LOCATION_TEXCOORD);
        rlSetVertexAttribute(RL_DEFAULT_SHADER_ATTRIB_LOCATION_COLOR, 4, RL_UNSIGNED_BYTE, true, 24, 20);
        rlEnableVertexAttribute(RL_DEFAULT_SHADER_ATTRIB_LOCATION_COLOR);
        ebo = rlLoadVertexBufferElement(indices.data(), kIndexBytes, false);
        rlDisableVertexArray();
        rlDisableVertexBuffer();
    }
    // Four vertices make one quad. Cores are stored after the g halos: with g = 100 they start at
    // byte 9600 and at index 600.
    int g = std::min((int)glowQuads.size() / 4, kMaxQuads);
    int k = std::min((int)coreQuads.size() / 4, kMaxQuads);
    const int quadBytes = 4 * (int)sizeof(Vert);
    rlUpdateVertexBuffer(vbo, glowQuads.data(), g * quadBytes, 0);
    if (k > 0) rlUpdateVertexBuffer(vbo, coreQuads.data(), k * quadBytes, g * quadBytes);
    rlDisableVertexBuffer();

    // Additive blending with no depth writes lets overlapping glows add up instead of hiding each
    // other. The settings are restored at the end.
    rlDisableDepthMask();
    rlDisableBackfaceCulling();
    rlSetBlendMode(RL_BLEND_ADDITIVE);
    unsigned int shader = rlGetShaderIdDefault();
    int* locs = rlGetShaderLocsDefault();
    rlEnableShader(shader);
    // The MVP comes from rlgl's current modelview and projection, so the current camera applies.
    rlSetUniformMatrix(locs[RL_SHADER_LOC_MATRIX_MVP], MatrixMultiply(rlGetMatrixModelview(), rlGetMatrixProjection()));
    float white[4] = {1, 1, 1, 1};
    rlSetUniform(locs[RL_SHADER_LOC_COLOR_DIFFUSE], white, RL_SHADER_UNIFORM_VEC4, 1);
    int unit = 0;
    rlSetUniform(locs[RL_SHADER_LOC_MAP_ALBEDO], &unit, RL_SHADER_UNIFORM_INT, 1);
    rlEnableVertexArray(vao);
    rlActiveTextureSlot(0);
    rlEnableTexture(glowTex.id);
    rlDrawVertexArrayElements(0, 6 * g, nullptr);
    if (k > 0) {
        rlEnableTexture(rlGetTextureIdDefault());
        rlDrawVertexArrayElements(6 * g, 6 * k, nullptr);
    }
    rlDisableVertexArray();
    rlDisableTexture();
    rlDisableShader();
    rlSetBlendMode(RL_BLEND_ALPHA);
    rlEnableBackfaceCulling();
    rlEnableDepthMask();
}

}  // namespace gfx
