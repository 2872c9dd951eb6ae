#pragma once
// A render target a pass could not make, kept for the caller to tell: a pass goes on without
// what it cannot have, the game ends the run.

#include <string>

namespace gfx {

struct TargetFailure {
    const char* what = nullptr;  // what the target is for, as "post-processing"; null: none failed
    int width = 0, height = 0;
    std::string why;
    explicit operator bool() const { return what != nullptr; }
};

// Why a target cannot be drawn into, in words, from the GL error its storage raised (0 for none)
// and its framebuffer's completeness status (0 when not asked).
std::string targetProblem(unsigned int glError, unsigned int status);

// The first GL error pending (0 for none); out of memory is kept over any other. Reads them all.
unsigned int takeGlError();

// The same after asking for a renderbuffer's storage: a driver that cannot give it memory may
// raise no error and leave it 0 x 0, which counts as out of memory.
unsigned int renderbufferStorageError(unsigned int renderbuffer);

}  // namespace gfx
