/*
 * Saves the GL state that a pass of raw GL calls changes and puts it back afterwards, so that the
 * library's own tracking of that state stays true. Call save() before the raw calls and restore()
 * after them, on the same context. Between the two calls the struct holds framebuffer, program,
 * vertex array, texture-unit-0, viewport, blend, depth, cull and scissor settings. restore()
 * writes every saved field back whether or not the pass changed it.
 */
#pragma once
// GL state a pass of raw GL calls changes, saved before it and put back after it, so that the game
// library's own state tracking stays true.

#include <epoxy/gl.h>

namespace gfx {

struct GlState {
    GLint drawFbo = 0, readFbo = 0, program = 0, vao = 0, activeTex = 0, tex0 = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    GLint blendSrcRgb = 0, blendDstRgb = 0, blendSrcA = 0, blendDstA = 0, depthFunc = GL_LESS;
    GLboolean blend = 0, depthTest = 0, cull = 0, scissor = 0, depthMask = 0;
    void save() {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTex);
        // The 2-D binding read next belongs to whichever unit is active, so unit 0 is selected
        // only after the active unit has been saved; restore puts that unit back.
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &tex0);
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_BLEND_SRC_RGB, &blendSrcRgb);
        glGetIntegerv(GL_BLEND_DST_RGB, &blendDstRgb);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &blendSrcA);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &blendDstA);
        blend = glIsEnabled(GL_BLEND);
        depthTest = glIsEnabled(GL_DEPTH_TEST);
        cull = glIsEnabled(GL_CULL_FACE);
        scissor = glIsEnabled(GL_SCISSOR_TEST);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
        glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    }
    void restore() const {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)drawFbo);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)readFbo);
        glUseProgram((GLuint)program);
        glBindVertexArray((GLuint)vao);
        // Unit 0's texture is rebound while unit 0 is selected, and only then is the saved active
        // unit reselected. This reverses the order used in save.
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, (GLuint)tex0);
        glActiveTexture((GLenum)activeTex);
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glBlendFuncSeparate((GLenum)blendSrcRgb, (GLenum)blendDstRgb, (GLenum)blendSrcA, (GLenum)blendDstA);
        // Maps each saved GL_TRUE/GL_FALSE onto glEnable or glDisable for its capability.
        auto set = [](GLenum cap, GLboolean on) { on ? glEnable(cap) : glDisable(cap); };
        set(GL_BLEND, blend);
        set(GL_DEPTH_TEST, depthTest);
        set(GL_CULL_FACE, cull);
        set(GL_SCISSOR_TEST, scissor);
        glDepthMask(depthMask);
        glDepthFunc((GLenum)depthFunc);
    }
};


// A program from vertex and fragment sources; 0 (with a warning logged) when either fails.
unsigned int compileProgram(const char* vs, const char* fs);

}  // namespace gfx
