#pragma once
// Small pieces shared by the screen passes (post-processing, outlines, smoke).

#include "raylib.h"

namespace gfx::screen {

// A framebuffer with one colour texture of a pixel format, bilinear and clamped. Returns false
// and leaves both ids 0 when the framebuffer is not complete.
bool makeColorTarget(int w, int h, int format, unsigned int* fbo, unsigned int* tex);
// As a library render texture record (no depth), for BeginTextureMode.
RenderTexture2D asRenderTexture(unsigned int fbo, unsigned int tex, int w, int h, int format);
// One quad over (0, 0)-(w, h) in the current 2D projection, the texture's v flipped.
void fullQuad(unsigned int tex, float w, float h);
// The w x h render texture stretched over the whole screen, v flipped, through the current
// shader.
void drawOverScreen(const RenderTexture2D& rt, int w, int h);
// Makes a depth renderbuffer of w x h in the window's own depth format (a copy between depth
// buffers needs the same format on both sides) and attaches it to the framebuffer; its id.
unsigned int attachScreenLikeDepth(unsigned int fbo, int w, int h);
// "The screen" below is the framebuffer the frame is drawn into: the window's, or the one set with
// rlSetScreenFramebuffer (the post pass's frame target), which has a depth buffer of the window's
// format. A `bindAfter` of 0 binds the screen.
// Copies the screen's depth, scaled to w x h, into the framebuffer's depth buffer, then binds
// `bindAfter`; false when the driver refuses (a multisampled window scaled down, or another
// depth format).
bool copyScreenDepth(unsigned int fbo, int w, int h, unsigned int bindAfter);
// The same for a target of the screen's size, only inside the rectangle (render pixels, origin
// bottom left).
bool copyScreenDepthRect(unsigned int fbo, int x, int y, int w, int h, unsigned int bindAfter);
// The screen's depth inside [sx0, sx1) x [sy0, sy1) into [dx0, dx1) x [dy0, dy1) of the target
// (origins bottom left), nearest samples.
bool copyScreenDepthArea(unsigned int fbo, const int src[4], const int dst[4], unsigned int bindAfter);
// Bilinear filtering and clamp-to-edge on a texture.
void setLinearClamp(unsigned int tex);

}  // namespace gfx::screen
