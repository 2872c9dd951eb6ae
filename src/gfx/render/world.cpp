// The sky dome, the static world with its jump pads, the additive glows and the blob shadow.
#include <epoxy/gl.h>

#include <cmath>
#include <vector>

#include "gfx/render/renderer.h"
#include "gfx/render/world_pieces.h"
#include "raymath.h"
#include "rlgl.h"

namespace gfx {

void Renderer::sky() {
    const bool alone = !depthOnly && skyProgram >= 0 && litMat.maps && whiteMat.maps && town.vertexCount > 0;
    if (alone) {
        // The town's depth goes first (the chunks in view, as the world pass culls them), and the
        // dome is pushed to the far end of the depth range: the sky is shaded only where no town
        // will cover it. The town's own lit pass then passes the depth test only at its visible
        // pixels.
        rlDrawRenderBatchActive();
        rlColorMask(false, false, false, false);
        drawTownDepth();
        rlColorMask(true, true, true, true);
    }
    rlDisableBackfaceCulling();
    rlDisableDepthMask();
    if (!depthOnly) {
        Matrix xf = MatrixMultiply(MatrixScale(800.0f, 800.0f, 800.0f), MatrixTranslate(camPos.x, camPos.y, camPos.z));
        if (alone) {
            litMat.maps[MATERIAL_MAP_DIFFUSE].color = WHITE;
            Material m = litMat;
            m.shader = readyProgram(skyPrograms[(size_t)skyProgram]).shader;
            glDepthRange(1.0, 1.0);
            DrawMesh(sphere, m, xf);
            glDepthRange(0.0, 1.0);
        } else {
            drawLit(sphere, xf, WHITE, 2.0f);
        }
    }
    rlDrawRenderBatchActive();
    rlEnableDepthMask();
    rlEnableBackfaceCulling();
}

void Renderer::world(const sim::Map& map, float t) {
    auto piece = [&](const Mesh& mesh, const Matrix& xf, Color color, float glow) {
        if (depthOnly) {
            drawDepth(mesh, xf);
        } else {
            drawLit(mesh, xf, color, glow);
        }
    };
    if (town.vertexCount > 0 && !(shadowPass && townInShadow)) {
        if (depthOnly || townParts.empty()) piece(town, MatrixIdentity(), WHITE, 0.0f);
        else drawTownParts();
    }
    // A shadow pass over the kept town has the pads' depth already.
    if (fixedPiecesInShadow()) return;
    PadPiece pieces[kPadPieces];
    for (int i = 0; i < map.jumpPadCount; i++) {
        padPieces(map.jumpPads[i], i, t, pieces);
        for (const PadPiece& p : pieces) piece(pieceMesh(p.mesh), p.transform, p.color, p.glow);
    }
}

const Mesh& Renderer::pieceMesh(PieceMesh mesh) const {
    switch (mesh) {
    case PieceMesh::Cyl32: return cyl32;
    case PieceMesh::Torus: return torus;
    case PieceMesh::SphereLow: return sphereLow;
    case PieceMesh::Cube: break;
    }
    return cube;
}

void Renderer::padGlow(const sim::Map& map, float t) {
    if (depthOnly || shadowPass) return;
    rlDrawRenderBatchActive();
    rlDisableDepthMask();
    rlDisableBackfaceCulling();
    BeginBlendMode(BLEND_ADDITIVE);
    rlSetTexture(0);
    std::vector<GlowVertex> quads, tris;
    for (int i = 0; i < map.jumpPadCount; i++) {
        quads.clear();
        tris.clear();
        padGlowGeometry(map.jumpPads[i], i, t, quads, tris);
        Bounds box;
        for (const GlowVertex& v : quads) box.add(v.pos);
        for (const GlowVertex& v : tris) box.add(v.pos);
        if (!inView(box)) continue;
        rlBegin(RL_QUADS);
        for (const GlowVertex& v : quads) {
            rlColor4ub(v.color.r, v.color.g, v.color.b, v.color.a);
            rlVertex3f(v.pos.x, v.pos.y, v.pos.z);
        }
        rlEnd();
        rlBegin(RL_TRIANGLES);
        for (const GlowVertex& v : tris) {
            rlColor4ub(v.color.r, v.color.g, v.color.b, v.color.a);
            rlVertex3f(v.pos.x, v.pos.y, v.pos.z);
        }
        rlEnd();
    }
    rlDrawRenderBatchActive();
    EndBlendMode();
    rlEnableBackfaceCulling();
    rlEnableDepthMask();
}

void Renderer::torchGlow(const Camera3D& camera, float t) {
    if (depthOnly || shadowPass) return;
    rlDrawRenderBatchActive();
    rlDisableDepthMask();
    BeginBlendMode(BLEND_ADDITIVE);
    int a = 0;
    for (const Light& l : statics) {
        if (!l.flicker) continue;
        float b = torchBrightness(a++, t);
        Vector3 at{l.pos.x, l.pos.y - 0.25f, l.pos.z};
        DrawBillboard(camera, glowTex, at, 2.6f * b, Color{255, 120, 40, (unsigned char)(int)(120.0f * b)});
        DrawBillboard(camera, glowTex, at, 0.9f * b, Color{255, 200, 120, (unsigned char)(int)(200.0f * b)});
    }
    rlDrawRenderBatchActive();
    EndBlendMode();
    rlEnableDepthMask();
}

void Renderer::blobShadow(const sim::Map& map, sim::V3 position, float radius, float alpha) {
    if (depthOnly) return;
    Matrix xf;
    Color color;
    if (!blobShadowDisc(map, position, radius, alpha, &xf, &color)) return;
    draw(cyl32, xf, color, 1.0f);
}

}  // namespace gfx
