// The town's depth in the shadow map, kept between frames. The sun does not move within a map and
// the town does not change, so its depth is drawn once into a larger depth target around the
// shadow window and copied into the shadow map; only the moving casters are drawn afresh. The
// window moves in whole texels, so a window inside the kept area is a plain offset copy with the
// same depth values a full redraw gives. While the window stays put, the shadow map still holds
// the town everywhere except where the last pass's casters drew, so only those rectangles are
// copied back: a 4096^2 copy costs milliseconds on a software rasteriser, the rectangles little.
#include <epoxy/gl.h>

#include <cmath>
#include <cstring>

#include "gfx/render/renderer.h"
#include "raymath.h"
#include "rlgl.h"

namespace gfx {

namespace {

// A depth-only framebuffer of size x size: the shadow map and its kept town share the format, so
// one can be blitted into the other.
bool makeDepthTarget(int size, unsigned int* fbo, unsigned int* depth) {
    *fbo = rlLoadFramebuffer();
    if (*fbo == 0) return false;
    rlEnableFramebuffer(*fbo);
    *depth = shadowDepthTexture(size);
    rlFramebufferAttach(*fbo, *depth, RL_ATTACHMENT_DEPTH, RL_ATTACHMENT_TEXTURE2D, 0);
    const bool complete = *depth != 0 && rlFramebufferComplete(*fbo);
    rlDisableFramebuffer();
    if (!complete) {
        rlUnloadFramebuffer(*fbo);
        if (*depth != 0) rlUnloadTexture(*depth);
        *fbo = *depth = 0;
    }
    return complete;
}

}  // namespace

unsigned int shadowDepthTexture(int size) {
    // 16 bits resolve about 9 mm over the largest sun camera's 580 m depth range, well inside the
    // shadow test's bias, and halve what clearing, copying and sampling move.
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    return id;
}

int Renderer::townShadowMargin(float mapExtent, int shadowSize) {
    // Small maps have one fixed window; on large ones the kept area reaches a quarter of the window
    // past each side (16 m at 4096 texels), so a walking player redraws it every few seconds.
    return mapExtent <= 50.0f ? 0 : shadowSize / 8;
}

void Renderer::releaseTownShadow() {
    if (townShadow.fbo != 0) rlUnloadFramebuffer(townShadow.fbo);
    if (townShadow.depth != 0) rlUnloadTexture(townShadow.depth);
    townShadow = TownShadow{};
    shadowContent_.valid = false;
}

bool Renderer::prepareTownShadow(const ShadowCamera& cam) {
    if (!keepTownShadow || townShadow.failed || town.vertexCount <= 0 || !whiteMat.maps) return false;
    const float texel = 2.0f * cam.halfSize / (float)shadowSize;
    const int margin = townShadowMargin(mapExtent, shadowSize);
    const int size = shadowSize + 2 * margin;
    TownShadow& t = townShadow;
    const bool sameView = t.valid && t.size == size && t.margin == margin && t.halfSize == cam.halfSize &&
                          t.distance == cam.distance && t.nearZ == cam.nearZ && t.farZ == cam.farZ &&
                          t.sunDir.x == sunDir.x && t.sunDir.y == sunDir.y && t.sunDir.z == sunDir.z;
    long dx = 0, dy = 0;
    if (sameView) {
        dx = std::lround((cam.centreX - t.centreX) / texel);
        dy = std::lround((cam.centreY - t.centreY) / texel);
    }
    if (!sameView || std::labs(dx) > margin || std::labs(dy) > margin) {
        if (t.fbo == 0 || t.size != size) {
            releaseTownShadow();
            if (!makeDepthTarget(size, &t.fbo, &t.depth)) {
                TraceLog(LOG_WARNING, "RENDER: no framebuffer for the town's kept shadow; it is drawn every frame");
                t.failed = true;
                return false;
            }
            t.size = size;
        }
        t.margin = margin;
        t.halfSize = cam.halfSize;
        t.distance = cam.distance;
        t.nearZ = cam.nearZ;
        t.farZ = cam.farZ;
        t.sunDir = sunDir;
        t.centreX = cam.centreX;
        t.centreY = cam.centreY;
        dx = dy = 0;
        // The same view and depth range over a window `margin` texels wider on every side.
        const float half = cam.halfSize + (float)margin * texel;
        RenderTexture rt{};
        rt.id = t.fbo;
        rt.texture = Texture{0, size, size, 1, 0};
        rt.depth = Texture{t.depth, size, size, 1, 19};
        BeginTextureMode(rt);
        ClearBackground(WHITE);
        rlSetMatrixProjection(
            MatrixOrtho(cam.centreX - half, cam.centreX + half, cam.centreY - half, cam.centreY + half, cam.nearZ, cam.farZ));
        rlSetMatrixModelview(cam.view);
        rlEnableDepthTest();
        DrawMesh(town, whiteMat, MatrixIdentity());
        for (const FixedPiece& p : fixedPieces_) DrawMesh(pieceMesh(p.mesh), whiteMat, p.transform);
        rlDrawRenderBatchActive();
        EndTextureMode();
        t.valid = true;
        townShadowDraws++;
    }
    t.x0 = margin + (int)dx;
    t.y0 = margin + (int)dy;
    return true;
}

void Renderer::copyTownShadow(const TexelRect& r) {
    const TownShadow& t = townShadow;
    glBlitFramebuffer(t.x0 + r.x0, t.y0 + r.y0, t.x0 + r.x1, t.y0 + r.y1, r.x0, r.y0, r.x1, r.y1, GL_DEPTH_BUFFER_BIT,
                      GL_NEAREST);
}

void Renderer::restoreTownShadow(const Matrix& viewProj) {
    const TownShadow& t = townShadow;
    ShadowContent& c = shadowContent_;
    const bool holdsTown = c.valid && c.x0 == t.x0 && c.y0 == t.y0 && c.townDraws == townShadowDraws &&
                           std::memcmp(&c.viewProj, &viewProj, sizeof viewProj) == 0;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, shadowTarget.id);
    if (holdsTown) {
        for (const TexelRect& r : c.casters) copyTownShadow(r);
    } else {
        copyTownShadow(TexelRect{0, 0, shadowSize, shadowSize});
        townShadowCopies++;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, shadowTarget.id);
    // Valid again once the pass ends with every caster's rectangle known.
    c.valid = false;
    c.x0 = t.x0;
    c.y0 = t.y0;
    c.townDraws = townShadowDraws;
    c.viewProj = viewProj;
    c.casters.clear();
}

bool Renderer::seen(const Bounds& box) const {
    if (!inView(box)) return false;
    return !(shadowPass && receiversKnown_) || castsOnReceivers(box, sunDir, shadowMargin_, receivers_);
}

void Renderer::drawDepth(const Mesh& mesh, const Matrix& transform, const Bounds* box) {
    if (!whiteMat.maps) return;
    if (!(shadowPass && (townInShadow || receiversKnown_))) {
        DrawMesh(mesh, whiteMat, transform);
        return;
    }
    Bounds scratch;
    if (box == nullptr && mesh.vertices != nullptr && mesh.vertexCount > 0) {
        scratch = boundsOf(mesh.vertices, mesh.vertexCount, transform);
        box = &scratch;
    }
    // A caster whose shadow the eye cannot see is left out.
    if (box != nullptr && receiversKnown_ && !castsOnReceivers(*box, sunDir, shadowMargin_, receivers_)) return;
    if (!townInShadow) {
        DrawMesh(mesh, whiteMat, transform);
        return;
    }
    const unsigned long long before = rlGetTrianglesDrawn();
    DrawMesh(mesh, whiteMat, transform);
    // A draw without a box stays uncounted, so the next pass copies the whole town.
    if (box == nullptr) return;
    passCasters_.add(texelRectOf(*box, lightVP, shadowSize));
    castersTracked_ += rlGetTrianglesDrawn() - before;
}

}  // namespace gfx
