// Render targets that cannot be made, in words.
#include "gfx/render/target_failure.h"

#include <epoxy/gl.h>

#include <cstdio>

namespace gfx {

namespace {

// Writes the label and the code in hex, at least four digits, into a 48-byte buffer; snprintf cuts
// a longer label short instead of overrunning.
std::string codeText(const char* what, unsigned int code) {
    char text[48];
    std::snprintf(text, sizeof text, "%s 0x%04x", what, code);
    return text;
}

}  // namespace

// A storage error decides the message before the status is looked at. Status 0 (not asked) and
// complete both give an empty string, so empty means no problem was found. Codes with no wording
// fall back to the labelled hex text.
std::string targetProblem(unsigned int glError, unsigned int status) {
    switch (glError) {
    case 0: break;
    case GL_OUT_OF_MEMORY: return "out of memory";
    case GL_INVALID_VALUE: return "larger than the driver allows";
    default: return codeText("GL error", glError);
    }
    switch (status) {
    case 0:
    case GL_FRAMEBUFFER_COMPLETE: return "";
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "an attachment is incomplete";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: return "nothing could be attached";
    case GL_FRAMEBUFFER_UNSUPPORTED: return "the driver does not support its formats";
    default: return codeText("framebuffer status", status);
    }
}

unsigned int takeGlError() {
    GLenum first = GL_NO_ERROR;
    // Keeps the first error, but any out-of-memory replaces it: a queue of another error followed
    // by out-of-memory returns out-of-memory.
    for (int i = 0; i < 16; ++i) {  // bounded: a broken context need not run out of errors
        const GLenum e = glGetError();
        if (e == GL_NO_ERROR) break;
        if (first == GL_NO_ERROR || e == GL_OUT_OF_MEMORY) first = e;
    }
    return first;
}

unsigned int renderbufferStorageError(unsigned int renderbuffer) {
    const unsigned int error = takeGlError();
    // An error already raised wins, and renderbuffer 0 has no storage to ask about.
    if (error != GL_NO_ERROR || renderbuffer == 0) return error;
    GLint previous = 0, width = 0;
    // The caller's renderbuffer binding is saved and put back so the query leaves no trace.
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &previous);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    glBindRenderbuffer(GL_RENDERBUFFER, (GLuint)previous);
    // A width of 0 means the driver gave no memory without saying so.
    return width > 0 ? GL_NO_ERROR : GL_OUT_OF_MEMORY;
}

}  // namespace gfx
