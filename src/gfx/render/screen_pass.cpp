// Render targets and the full-screen quad of the screen passes.
#include "gfx/render/screen_pass.h"

#include "rlgl.h"

namespace gfx::screen {

void setLinearClamp(unsigned int tex) {
    rlTextureParameters(tex, RL_TEXTURE_MIN_FILTER, RL_TEXTURE_FILTER_LINEAR);
    rlTextureParameters(tex, RL_TEXTURE_MAG_FILTER, RL_TEXTURE_FILTER_LINEAR);
    rlTextureParameters(tex, RL_TEXTURE_WRAP_S, RL_TEXTURE_WRAP_CLAMP);
    rlTextureParameters(tex, RL_TEXTURE_WRAP_T, RL_TEXTURE_WRAP_CLAMP);
}

bool makeColorTarget(int w, int h, int format, unsigned int* fbo, unsigned int* tex) {
    *fbo = 0;
    *tex = 0;
    unsigned int f = rlLoadFramebuffer();
    if (f == 0) return false;
    unsigned int t = rlLoadTexture(nullptr, w, h, format, 1);
    if (t == 0) {
        rlUnloadFramebuffer(f);
        return false;
    }
    rlFramebufferAttach(f, t, RL_ATTACHMENT_COLOR_CHANNEL0, RL_ATTACHMENT_TEXTURE2D, 0);
    bool ok = rlFramebufferComplete(f);
    rlDisableFramebuffer();
    if (!ok) {
        rlUnloadFramebuffer(f);
        rlUnloadTexture(t);
        return false;
    }
    setLinearClamp(t);
    *fbo = f;
    *tex = t;
    return true;
}

RenderTexture2D asRenderTexture(unsigned int fbo, unsigned int tex, int w, int h, int format) {
    RenderTexture2D rt{};
    rt.id = fbo;
    rt.texture = Texture2D{tex, w, h, 1, format};
    return rt;
}

void fullQuad(unsigned int tex, float w, float h) {
    rlSetTexture(tex);
    rlBegin(RL_QUADS);
    rlColor4ub(255, 255, 255, 255);
    rlNormal3f(0, 0, 1);
    rlTexCoord2f(0, 1);
    rlVertex2f(0, 0);
    rlTexCoord2f(0, 0);
    rlVertex2f(0, h);
    rlTexCoord2f(1, 0);
    rlVertex2f(w, h);
    rlTexCoord2f(1, 1);
    rlVertex2f(w, 0);
    rlEnd();
    rlSetTexture(0);
}

void drawOverScreen(const RenderTexture2D& rt, int w, int h) {
    DrawTexturePro(rt.texture, Rectangle{0, 0, (float)w, -(float)h},
                   Rectangle{0, 0, (float)GetScreenWidth(), (float)GetScreenHeight()}, Vector2{0, 0}, 0.0f, WHITE);
}

}  // namespace gfx::screen
