// Render targets and the full-screen quad of the screen passes.
#include "gfx/render/screen_pass.h"

#include <epoxy/gl.h>

#include "rlgl.h"

namespace gfx::screen {

// The depth format of the window's own framebuffer (a copy between depth buffers needs the same
// format on both sides); 24-bit depth when it cannot be told.
namespace {

// Reads the depth and stencil sizes and the depth component type of framebuffer 0, then rebinds
// whatever framebuffer was bound before, so the caller's binding is not disturbed. The type is
// only asked for when a depth buffer exists.
GLenum screenDepthFormat(GLenum* attachment) {
    GLint depth = 0, stencil = 0, type = 0;
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depth);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &stencil);
    if (depth > 0)
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE, &type);
    glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)previous);
    // Empties the error queue, so an error from one of the queries above cannot make a later
    // glGetError check fail.
    while (glGetError() != GL_NO_ERROR) {
    }
    *attachment = stencil > 0 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    // Example: 24 depth bits with 8 stencil bits skips the 32 and 16 cases and gives
    // GL_DEPTH24_STENCIL8 on the depth-stencil point. A size of 0 (cannot be told) with no stencil
    // ends at GL_DEPTH_COMPONENT24.
    const bool floating = type == GL_FLOAT;
    if (depth == 32 && floating) return stencil > 0 ? GL_DEPTH32F_STENCIL8 : GL_DEPTH_COMPONENT32F;
    if (depth == 32) return GL_DEPTH_COMPONENT32;
    if (depth == 16) return GL_DEPTH_COMPONENT16;
    if (stencil > 0) return GL_DEPTH24_STENCIL8;
    *attachment = GL_DEPTH_ATTACHMENT;
    return GL_DEPTH_COMPONENT24;
}

}  // namespace

// Leaves no framebuffer bound on return. The returned renderbuffer id is the only handle to the
// new storage.
unsigned int attachScreenLikeDepth(unsigned int fbo, int w, int h) {
    GLenum attachment = GL_DEPTH_ATTACHMENT;
    const GLenum format = screenDepthFormat(&attachment);
    GLuint depth = 0;
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, format, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, depth);
    rlDisableFramebuffer();
    return depth;
}

// Scales the whole screen, in render pixels (GetRenderWidth, not the screen width), onto 0..w x
// 0..h of the target. Depth blits must use GL_NEAREST.
bool copyScreenDepth(unsigned int fbo, int w, int h, unsigned int bindAfter) {
    // Drains errors left by earlier calls, so the result reflects only this blit and rebind.
    while (glGetError() != GL_NO_ERROR) {
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, rlGetScreenFramebuffer());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    glBlitFramebuffer(0, 0, GetRenderWidth(), GetRenderHeight(), 0, 0, w, h, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    // Binding GL_FRAMEBUFFER sets both the read and draw bindings, which undoes the split made for
    // the blit.
    glBindFramebuffer(GL_FRAMEBUFFER, bindAfter ? bindAfter : rlGetScreenFramebuffer());
    return glGetError() == GL_NO_ERROR;
}

bool copyScreenDepthRect(unsigned int fbo, int x, int y, int w, int h, unsigned int bindAfter) {
    // Example: x 10, y 20, w 100, h 50 gives {10, 20, 110, 70}. The same rectangle on both sides
    // means no scaling.
    const int area[4] = {x, y, x + w, y + h};
    return copyScreenDepthArea(fbo, area, area, bindAfter);
}

bool copyScreenDepthArea(unsigned int fbo, const int src[4], const int dst[4], unsigned int bindAfter) {
    while (glGetError() != GL_NO_ERROR) {
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, rlGetScreenFramebuffer());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    glBlitFramebuffer(src[0], src[1], src[2], src[3], dst[0], dst[1], dst[2], dst[3], GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, bindAfter ? bindAfter : rlGetScreenFramebuffer());
    return glGetError() == GL_NO_ERROR;
}

void setLinearClamp(unsigned int tex) {
    rlTextureParameters(tex, RL_TEXTURE_MIN_FILTER, RL_TEXTURE_FILTER_LINEAR);
    rlTextureParameters(tex, RL_TEXTURE_MAG_FILTER, RL_TEXTURE_FILTER_LINEAR);
    rlTextureParameters(tex, RL_TEXTURE_WRAP_S, RL_TEXTURE_WRAP_CLAMP);
    rlTextureParameters(tex, RL_TEXTURE_WRAP_T, RL_TEXTURE_WRAP_CLAMP);
}

// Clears the outputs first and releases whatever was created at each failure, so a false return
// leaves nothing allocated and both ids 0.
bool makeColorTarget(int w, int h, int format, unsigned int* fbo, unsigned int* tex) {
    *fbo = 0;
    *tex = 0;
    unsigned int f = rlLoadFramebuffer();
    if (f == 0) return false;
    // A null data pointer gives uninitialised storage with one mipmap level.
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

// Only the colour texture is filled in; the record's depth stays zero from the
// value-initialisation.
RenderTexture2D asRenderTexture(unsigned int fbo, unsigned int tex, int w, int h, int format) {
    RenderTexture2D rt{};
    rt.id = fbo;
    rt.texture = Texture2D{tex, w, h, 1, format};
    return rt;
}

// Vertex (0, 0) takes v = 1 and (0, h) takes v = 0, so texture row 0 lands at y = h.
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

// The negative source height flips v: the texture's bottom row is drawn at the top of the screen.
void drawOverScreen(const RenderTexture2D& rt, int w, int h) {
    DrawTexturePro(rt.texture, Rectangle{0, 0, (float)w, -(float)h},
                   Rectangle{0, 0, (float)GetScreenWidth(), (float)GetScreenHeight()}, Vector2{0, 0}, 0.0f, WHITE);
}

}  // namespace gfx::screen
