// rlgl: GPU resources — textures, framebuffers, shader programs, uniforms and vertex buffers.
#include <epoxy/gl.h>

#include <cstring>

#include "internal.h"
#include "raylib.h"
#include "raymath.h"
#include "rlgl.h"

namespace {

// Default vertex stage, compiled on first use by rlLoadShaderCode. It forwards the texture
// coordinate and colour to the fragment stage and multiplies the position by the mvp uniform.
const char *kDefaultVS = R"(#version 330
in vec3 vertexPosition;
in vec2 vertexTexCoord;
in vec4 vertexColor;
out vec2 fragTexCoord;
out vec4 fragColor;
uniform mat4 mvp;
void main() {
    fragTexCoord = vertexTexCoord;
    fragColor = vertexColor;
    gl_Position = mvp * vec4(vertexPosition, 1.0);
}
)";

// Default fragment stage. The output is the sampled texel times the colDiffuse uniform times the
// per-vertex colour, so all three act as multiplicative tints.
const char *kDefaultFS = R"(#version 330
in vec2 fragTexCoord;
in vec4 fragColor;
out vec4 finalColor;
uniform sampler2D texture0;
uniform vec4 colDiffuse;
void main() {
    finalColor = texture(texture0, fragTexCoord) * colDiffuse * fragColor;
}
)";

// Cached shader object ids of the two default stages; 0 means not compiled yet, or that compiling
// failed, since rlCompileShader returns 0. Every rlLoadShaderCode call with a NULL source reuses
// them, and only gamelib::unloadDefaultShaderStages deletes them.
unsigned int gDefaultVS = 0, gDefaultFS = 0;

// Maps a library pixel format to the GL triple (internal format, client format, component type)
// used by glTexImage2D and glTexSubImage2D. It returns false and leaves the outputs untouched for
// any format not listed. The 16-bit formats use GL_HALF_FLOAT, so their data must be
// half-precision floats, not integers.
bool formatInfo(int format, GLenum *internal, GLenum *fmt, GLenum *type) {
    switch (format) {
        case RL_PIXELFORMAT_UNCOMPRESSED_GRAYSCALE: *internal = GL_R8; *fmt = GL_RED; *type = GL_UNSIGNED_BYTE; break;
        case RL_PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA: *internal = GL_RG8; *fmt = GL_RG; *type = GL_UNSIGNED_BYTE; break;
        case RL_PIXELFORMAT_UNCOMPRESSED_R5G6B5: *internal = GL_RGB565; *fmt = GL_RGB; *type = GL_UNSIGNED_SHORT_5_6_5; break;
        case RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8: *internal = GL_RGB8; *fmt = GL_RGB; *type = GL_UNSIGNED_BYTE; break;
        case RL_PIXELFORMAT_UNCOMPRESSED_R5G5B5A1: *internal = GL_RGB5_A1; *fmt = GL_RGBA; *type = GL_UNSIGNED_SHORT_5_5_5_1; break;
        case RL_PIXELFORMAT_UNCOMPRESSED_R4G4B4A4: *internal = GL_RGBA4; *fmt = GL_RGBA; *type = GL_UNSIGNED_SHORT_4_4_4_4; break;
        case RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8A8: *internal = GL_RGBA8; *fmt = GL_RGBA; *type = GL_UNSIGNED_BYTE; break;
        case RL_PIXELFORMAT_UNCOMPRESSED_R32: *internal = GL_R32F; *fmt = GL_RED; *type = GL_FLOAT; break;
        case RL_PIXELFORMAT_UNCOMPRESSED_R32G32B32: *internal = GL_RGB32F; *fmt = GL_RGB; *type = GL_FLOAT; break;
        case RL_PIXELFORMAT_UNCOMPRESSED_R32G32B32A32: *internal = GL_RGBA32F; *fmt = GL_RGBA; *type = GL_FLOAT; break;
        case RL_PIXELFORMAT_UNCOMPRESSED_R16: *internal = GL_R16F; *fmt = GL_RED; *type = GL_HALF_FLOAT; break;
        case RL_PIXELFORMAT_UNCOMPRESSED_R16G16B16: *internal = GL_RGB16F; *fmt = GL_RGB; *type = GL_HALF_FLOAT; break;
        case RL_PIXELFORMAT_UNCOMPRESSED_R16G16B16A16: *internal = GL_RGBA16F; *fmt = GL_RGBA; *type = GL_HALF_FLOAT; break;
        default: return false;
    }
    return true;
}

// Single-channel formats read as grey: R -> RGB (and G -> alpha for grey+alpha).
void applySwizzle(int format) {
    if (format == RL_PIXELFORMAT_UNCOMPRESSED_GRAYSCALE) {
        // GL_ONE makes alpha 1, because a one-channel texture has no alpha of its own.
        GLint swizzle[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    } else if (format == RL_PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA) {
        GLint swizzle[4] = {GL_RED, GL_RED, GL_RED, GL_GREEN};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
}

// Bytes of one mip level.
int levelBytes(int width, int height, int format) {
    // Bytes per pixel, matching the component types in formatInfo. For example R16G16B16 is three
    // half floats (6) and R32G32B32 is three floats (12). An unlisted format keeps bpp at 0, so
    // the level size is 0.
    int bpp = 0;
    switch (format) {
        case RL_PIXELFORMAT_UNCOMPRESSED_GRAYSCALE: bpp = 1; break;
        case RL_PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA:
        case RL_PIXELFORMAT_UNCOMPRESSED_R5G6B5:
        case RL_PIXELFORMAT_UNCOMPRESSED_R5G5B5A1:
        case RL_PIXELFORMAT_UNCOMPRESSED_R4G4B4A4:
        case RL_PIXELFORMAT_UNCOMPRESSED_R16: bpp = 2; break;
        case RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8: bpp = 3; break;
        case RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8A8:
        case RL_PIXELFORMAT_UNCOMPRESSED_R32: bpp = 4; break;
        case RL_PIXELFORMAT_UNCOMPRESSED_R16G16B16: bpp = 6; break;
        case RL_PIXELFORMAT_UNCOMPRESSED_R16G16B16A16: bpp = 8; break;
        case RL_PIXELFORMAT_UNCOMPRESSED_R32G32B32: bpp = 12; break;
        case RL_PIXELFORMAT_UNCOMPRESSED_R32G32B32A32: bpp = 16; break;
        default: break;
    }
    // No row padding is counted, which matches the 1-byte unpack alignment rlLoadTexture sets. For
    // example, a 3x2 R8G8B8 level is 18 bytes.
    return width * height * bpp;
}

// Reads the info log of a shader (program false) or of a program (program true) and prints it as
// one warning. A length of 0 means there is no log, and nothing is printed. The buffer is
// allocated one byte longer than GL reports and is freed before returning.
void logShaderLog(unsigned int id, bool program) {
    GLint len = 0;
    if (program) glGetProgramiv(id, GL_INFO_LOG_LENGTH, &len);
    else glGetShaderiv(id, GL_INFO_LOG_LENGTH, &len);
    if (len <= 0) return;
    char *text = (char *)MemAlloc((unsigned)len + 1);
    if (program) glGetProgramInfoLog(id, len, nullptr, text);
    else glGetShaderInfoLog(id, len, nullptr, text);
    TraceLog(LOG_WARNING, "SHADER: [ID %u] %s", id, text);
    MemFree(text);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Textures
// ---------------------------------------------------------------------------------------------
void rlGetGlTextureFormats(int format, unsigned int *glInternalFormat, unsigned int *glFormat,
                           unsigned int *glType) {
    // The outputs start at 0, so an unsupported format reports 0 for all three. formatInfo's false
    // result is not passed on to the caller.
    GLenum i = 0, f = 0, t = 0;
    formatInfo(format, &i, &f, &t);
    *glInternalFormat = i;
    *glFormat = f;
    *glType = t;
}

// Returns a static string for log messages; any unlisted format gives "UNKNOWN".
const char *rlGetPixelFormatName(unsigned int format) {
    switch (format) {
        case RL_PIXELFORMAT_UNCOMPRESSED_GRAYSCALE: return "GRAYSCALE";
        case RL_PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA: return "GRAY_ALPHA";
        case RL_PIXELFORMAT_UNCOMPRESSED_R5G6B5: return "R5G6B5";
        case RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8: return "R8G8B8";
        case RL_PIXELFORMAT_UNCOMPRESSED_R5G5B5A1: return "R5G5B5A1";
        case RL_PIXELFORMAT_UNCOMPRESSED_R4G4B4A4: return "R4G4B4A4";
        case RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8A8: return "R8G8B8A8";
        case RL_PIXELFORMAT_UNCOMPRESSED_R32: return "R32";
        case RL_PIXELFORMAT_UNCOMPRESSED_R32G32B32: return "R32G32B32";
        case RL_PIXELFORMAT_UNCOMPRESSED_R32G32B32A32: return "R32G32B32A32";
        case RL_PIXELFORMAT_UNCOMPRESSED_R16: return "R16";
        case RL_PIXELFORMAT_UNCOMPRESSED_R16G16B16: return "R16G16B16";
        case RL_PIXELFORMAT_UNCOMPRESSED_R16G16B16A16: return "R16G16B16A16";
        default: return "UNKNOWN";
    }
}

// New textures sample NEAREST and wrap with REPEAT. `data` holds every mip level, largest first.
unsigned int rlLoadTexture(const void *data, int width, int height, int format, int mipmapCount) {
    // Returns 0 without touching GL when no context is ready. 0 is also the result for an
    // unsupported format, so callers must treat 0 as failure.
    if (!gamelib::glReady()) return 0;
    GLenum internal, fmt, type;
    if (!formatInfo(format, &internal, &fmt, &type)) {
        TraceLog(LOG_WARNING, "TEXTURE: Unsupported pixel format %d", format);
        return 0;
    }
    // A mip count below 1 is treated as a single level.
    if (mipmapCount < 1) mipmapCount = 1;
    GLuint id = 0;
    // Without this, GL would read each row with the default 4-byte alignment and skew rows whose
    // byte width isn't a multiple of 4, such as odd-width RGB8. levelBytes assumes no padding. The
    // setting stays at 1 afterwards.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    const unsigned char *bytes = (const unsigned char *)data;
    int w = width, h = height, offset = 0;
    for (int level = 0; level < mipmapCount; level++) {
        // With null data, each level is allocated but left uninitialised, and the offset is never
        // used.
        glTexImage2D(GL_TEXTURE_2D, level, (GLint)internal, w, h, 0, fmt, type, bytes ? bytes + offset : nullptr);
        // Each level starts where the previous one ends. For example, 8x2 RGBA8 with 3 levels
        // gives level 0 (8x2, 64 bytes) at offset 0, level 1 (4x1, 16 bytes) at 64, and level 2
        // (2x1) at 80.
        offset += levelBytes(w, h, format);
        // Each side halves but stops at 1, so a 4x1 level is followed by 2x1, not 2x0.
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    applySwizzle(format);
    // Limits sampling to the levels actually uploaded. Otherwise a partial chain would make the
    // texture incomplete once a mipmapped min filter is chosen.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, mipmapCount - 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    // Unbinds, so later GL_TEXTURE_2D parameter calls don't change this texture.
    glBindTexture(GL_TEXTURE_2D, 0);
    return id;
}

// 24-bit depth: a texture (sampled later, e.g. for shadows) or a renderbuffer.
unsigned int rlLoadTextureDepth(int width, int height, bool useRenderBuffer) {
    // The returned name is a renderbuffer or a texture depending on useRenderBuffer. Those are
    // separate GL namespaces, so the caller must remember which kind it asked for when it calls
    // rlFramebufferAttach.
    if (!gamelib::glReady()) return 0;
    GLuint id = 0;
    if (useRenderBuffer) {
        glGenRenderbuffers(1, &id);
        glBindRenderbuffer(GL_RENDERBUFFER, id);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        return id;
    }
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    // Storage only, with no data; rendering into an attached framebuffer fills it.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, width, height, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    // NEAREST without mipmaps makes the single level complete. CLAMP_TO_EDGE makes lookups outside
    // 0..1 repeat the edge depth instead of wrapping to the far side.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return id;
}

// Overwrites a width x height region of level 0 at (offsetX, offsetY). data must use the client
// layout formatInfo gives for format. An unsupported format returns silently, and the internal
// format is not used because the storage already exists.
void rlUpdateTexture(unsigned int id, int offsetX, int offsetY, int width, int height, int format,
                     const void *data) {
    GLenum internal, fmt, type;
    if (!formatInfo(format, &internal, &fmt, &type)) return;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexSubImage2D(GL_TEXTURE_2D, 0, offsetX, offsetY, width, height, fmt, type, data);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void rlUnloadTexture(unsigned int id) {
    // Texture 0 and the library's default texture are never deleted, so unloading a texture that
    // fell back to the default leaves the default alive.
    if (id != 0 && id != rlGetTextureIdDefault()) glDeleteTextures(1, &id);
}

// Fills every level above 0 from level 0 on the GPU and reports the level count through mipmaps,
// which may be null. format is ignored. The min filter is left unchanged, so the new levels are
// sampled only after rlTextureParameters selects a mipmap filter.
void rlGenTextureMipmaps(unsigned int id, int width, int height, int format, int *mipmaps) {
    (void)format;
    glBindTexture(GL_TEXTURE_2D, id);
    int levels = 1;
    // Counts halvings of the larger side, plus one. For 256x64 that is 8 halvings, so 9 levels;
    // for 100 it is 100, 50, 25, 12, 6, 3, so 7 levels; for 1x1 it is 1 level.
    for (int s = width > height ? width : height; s > 1; s /= 2) levels++;
    // Raise the level range first: glGenerateMipmap only fills levels up to GL_TEXTURE_MAX_LEVEL.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (mipmaps) *mipmaps = levels;
}

// Binds the texture, sets one parameter and unbinds. Wrap and filter parameters pass param
// straight through as the GL parameter name, with value as its GL enum.
void rlTextureParameters(unsigned int id, int param, int value) {
    glBindTexture(GL_TEXTURE_2D, id);
    switch (param) {
        case RL_TEXTURE_WRAP_S:
        case RL_TEXTURE_WRAP_T:
        case RL_TEXTURE_MAG_FILTER:
        case RL_TEXTURE_MIN_FILTER:
            glTexParameteri(GL_TEXTURE_2D, (GLenum)param, value);
            break;
        case RL_TEXTURE_FILTER_ANISOTROPIC:
            break;  // not part of GL 3.3 core
        case RL_TEXTURE_MIPMAP_BIAS_RATIO:
            // value is a percentage: 50 gives an LOD bias of 0.5, which shifts sampling toward
            // smaller levels. Negative values shift it toward larger ones.
            glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, (float)value / 100.0f);
            break;
        default:
            // Any other parameter is forwarded to GL unchanged.
            glTexParameteri(GL_TEXTURE_2D, (GLenum)param, value);
            break;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

// RGBA8 copy of mip level 0, bottom row first (as GL stores it).
void *rlReadTexturePixels(unsigned int id, int width, int height, int format) {
    (void)format;
    // GL converts to RGBA8 on read, so the buffer is width*height*4 whatever format says. width
    // and height must be level 0's actual size, because GL writes the whole level. The caller owns
    // the MemAlloc buffer.
    unsigned char *pixels = (unsigned char *)MemAlloc((unsigned)(width * height * 4));
    if (!pixels) return nullptr;
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    return pixels;
}

// RGBA8 copy of the window's back buffer, top row first, alpha forced to 255.
unsigned char *rlReadScreenPixels(int width, int height) {
    size_t row = (size_t)width * 4;
    // Two buffers are needed: GL returns the bottom row first, and the rows are copied in reverse
    // into the second buffer. If either allocation fails, both are released and null is returned.
    unsigned char *bottomUp = (unsigned char *)MemAlloc((unsigned)(row * (size_t)height));
    unsigned char *pixels = (unsigned char *)MemAlloc((unsigned)(row * (size_t)height));
    if (!bottomUp || !pixels) {
        MemFree(bottomUp);
        MemFree(pixels);
        return nullptr;
    }
    GLint readFbo = 0;
    // Saves and restores the read binding, so a render target bound for reading stays bound. The
    // read-buffer choice belongs to the default framebuffer, so selecting GL_BACK doesn't change a
    // target's own setting.
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)readFbo);
    for (int y = 0; y < height; y++) {
        // Output row y comes from GL row height-1-y. For example, with height 480, output row 0 is
        // GL row 479.
        std::memcpy(pixels + (size_t)y * row, bottomUp + (size_t)(height - 1 - y) * row, row);
        // Forcing alpha to 255 makes the image opaque, whatever alpha the back buffer holds.
        for (int x = 0; x < width; x++) pixels[(size_t)y * row + (size_t)x * 4 + 3] = 255;
    }
    MemFree(bottomUp);
    return pixels;
}

// ---------------------------------------------------------------------------------------------
// Framebuffers
// ---------------------------------------------------------------------------------------------
unsigned int rlLoadFramebuffer(void) {
    // Only reserves a name. The object has no attachments until rlFramebufferAttach, and
    // rlFramebufferComplete reports whether it can be drawn to.
    if (!gamelib::glReady()) return 0;
    GLuint id = 0;
    glGenFramebuffers(1, &id);
    return id;
}

void rlFramebufferAttach(unsigned int fboId, unsigned int texId, int attachType, int texType,
                         int mipLevel) {
    // Binds fboId to both draw and read targets for the attach, and ends with
    // rlDisableFramebuffer.
    glBindFramebuffer(GL_FRAMEBUFFER, fboId);
    GLenum attachment;
    // Colour channels map in order onto GL_COLOR_ATTACHMENT0 onward by adding attachType. Any type
    // that is neither colour nor depth becomes the stencil attachment.
    if (attachType >= RL_ATTACHMENT_COLOR_CHANNEL0 && attachType <= RL_ATTACHMENT_COLOR_CHANNEL7)
        attachment = (GLenum)(GL_COLOR_ATTACHMENT0 + attachType);
    else if (attachType == RL_ATTACHMENT_DEPTH)
        attachment = GL_DEPTH_ATTACHMENT;
    else
        attachment = GL_STENCIL_ATTACHMENT;
    // A 2D texture, a renderbuffer (mipLevel unused), or otherwise a cube-map face chosen by
    // adding texType to the +X face.
    if (texType == RL_ATTACHMENT_TEXTURE2D)
        glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texId, mipLevel);
    else if (texType == RL_ATTACHMENT_RENDERBUFFER)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, texId);
    else
        glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, (GLenum)(GL_TEXTURE_CUBE_MAP_POSITIVE_X + texType),
                               texId, mipLevel);
    // A depth-only target draws and reads no colour (required for completeness on strict drivers).
    GLint colourType = GL_NONE;
    // Queried after attaching, so attaching a colour texture after a depth texture switches the
    // draw and read buffers back to attachment 0.
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &colourType);
    GLenum buffer = colourType == GL_NONE ? GL_NONE : GL_COLOR_ATTACHMENT0;
    glDrawBuffer(buffer);
    glReadBuffer(buffer);
    rlDisableFramebuffer();
}

// Binds the framebuffer, asks GL for its status and unbinds. On failure it logs the GL status code
// in hex and returns false, for example when nothing is attached.
bool rlFramebufferComplete(unsigned int id) {
    glBindFramebuffer(GL_FRAMEBUFFER, id);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    rlDisableFramebuffer();
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        TraceLog(LOG_WARNING, "FBO: [ID %u] Framebuffer is not complete (0x%04x)", id, (unsigned)status);
        return false;
    }
    return true;
}

void rlUnloadFramebuffer(unsigned int id) {
    if (id == 0) return;
    // A framebuffer that is the screen target is detached from that role first.
    if (id == rlGetScreenFramebuffer()) rlSetScreenFramebuffer(0);
    glBindFramebuffer(GL_FRAMEBUFFER, id);
    // Also deletes the depth attachment, whether texture or renderbuffer, but leaves colour
    // attachments to the caller. The type is read first because GL rejects a name query on an
    // empty attachment point.
    GLint type = GL_NONE, name = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (type != GL_NONE)
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    // Unbinds before deleting anything.
    rlDisableFramebuffer();
    GLuint depth = (GLuint)name;
    // Deleting a name twice is harmless in GL, so a caller may also unload the depth texture itself.
    if (type == GL_TEXTURE && depth != 0) glDeleteTextures(1, &depth);
    else if (type == GL_RENDERBUFFER && depth != 0) glDeleteRenderbuffers(1, &depth);
    GLuint fbo = id;
    glDeleteFramebuffers(1, &fbo);
}

// ---------------------------------------------------------------------------------------------
// Shaders
// ---------------------------------------------------------------------------------------------
unsigned int rlCompileShader(const char *shaderCode, int type) {
    // type is a GL shader-stage enum passed straight to glCreateShader. shaderCode must be
    // NUL-terminated, because no length is given. On failure the shader is logged, deleted and 0
    // is returned; the message says "fragment" for any non-vertex type.
    GLuint id = glCreateShader((GLenum)type);
    glShaderSource(id, 1, &shaderCode, nullptr);
    glCompileShader(id);
    GLint ok = GL_FALSE;
    glGetShaderiv(id, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        TraceLog(LOG_WARNING, "SHADER: [ID %u] Failed to compile %s shader", id,
                 type == GL_VERTEX_SHADER ? "vertex" : "fragment");
        logShaderLog(id, false);
        glDeleteShader(id);
        return 0;
    }
    return id;
}

// Binds the fixed attribute names to their locations, then links.
unsigned int rlLoadShaderProgram(unsigned int vShaderId, unsigned int fShaderId) {
    // Attribute locations must be bound before glLinkProgram to take effect. Binding a name the
    // shader doesn't declare does nothing.
    GLuint program = glCreateProgram();
    glAttachShader(program, vShaderId);
    glAttachShader(program, fShaderId);
    glBindAttribLocation(program, RL_DEFAULT_SHADER_ATTRIB_LOCATION_POSITION, RL_DEFAULT_SHADER_ATTRIB_NAME_POSITION);
    glBindAttribLocation(program, RL_DEFAULT_SHADER_ATTRIB_LOCATION_TEXCOORD, RL_DEFAULT_SHADER_ATTRIB_NAME_TEXCOORD);
    glBindAttribLocation(program, RL_DEFAULT_SHADER_ATTRIB_LOCATION_NORMAL, RL_DEFAULT_SHADER_ATTRIB_NAME_NORMAL);
    glBindAttribLocation(program, RL_DEFAULT_SHADER_ATTRIB_LOCATION_COLOR, RL_DEFAULT_SHADER_ATTRIB_NAME_COLOR);
    glBindAttribLocation(program, RL_DEFAULT_SHADER_ATTRIB_LOCATION_TANGENT, RL_DEFAULT_SHADER_ATTRIB_NAME_TANGENT);
    glBindAttribLocation(program, RL_DEFAULT_SHADER_ATTRIB_LOCATION_TEXCOORD2, RL_DEFAULT_SHADER_ATTRIB_NAME_TEXCOORD2);
    glLinkProgram(program);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    // Detaching after the link lets the stage objects be deleted independently; the linked program
    // keeps its code. The stages stay owned by the caller whether or not the link succeeds.
    glDetachShader(program, vShaderId);
    glDetachShader(program, fShaderId);
    if (!ok) {
        TraceLog(LOG_WARNING, "SHADER: [ID %u] Failed to link shader program", program);
        logShaderLog(program, true);
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// NULL sources take the library's default stage. Returns 0 on failure.
unsigned int rlLoadShaderCode(const char *vsCode, const char *fsCode) {
    if (!gamelib::glReady()) return 0;
    // The default stages compile once and are reused. One that fails stays 0 and is tried again on
    // the next call.
    if (!gDefaultVS) gDefaultVS = rlCompileShader(kDefaultVS, GL_VERTEX_SHADER);
    if (!gDefaultFS) gDefaultFS = rlCompileShader(kDefaultFS, GL_FRAGMENT_SHADER);
    unsigned int vs = vsCode ? rlCompileShader(vsCode, GL_VERTEX_SHADER) : gDefaultVS;
    unsigned int fs = fsCode ? rlCompileShader(fsCode, GL_FRAGMENT_SHADER) : gDefaultFS;
    unsigned int program = 0;
    // Links only when both stages exist; otherwise the result stays 0.
    if (vs && fs) program = rlLoadShaderProgram(vs, fs);
    // Only stages built from caller code are deleted, because the default stage objects are shared
    // by every program. A stage that failed to compile was already deleted by rlCompileShader,
    // hence the vs test.
    if (vsCode && vs) glDeleteShader(vs);
    if (fsCode && fs) glDeleteShader(fs);
    return program;
}

void rlUnloadShaderProgram(unsigned int id) {
    // Program 0 and the default program are never deleted.
    if (id != 0 && id != rlGetShaderIdDefault()) glDeleteProgram(id);
}

namespace gamelib {
// Deletes the cached default stages and resets both to 0, so the next rlLoadShaderCode compiles
// them again. Programs already linked from them keep working.
void unloadDefaultShaderStages() {
    if (gDefaultVS) glDeleteShader(gDefaultVS);
    if (gDefaultFS) glDeleteShader(gDefaultFS);
    gDefaultVS = gDefaultFS = 0;
}
}  // namespace gamelib

int rlGetLocationUniform(unsigned int shaderId, const char *uniformName) {
    // GL returns -1 when the name isn't an active uniform. The setters below ignore negative
    // locations.
    return glGetUniformLocation(shaderId, uniformName);
}

int rlGetLocationAttrib(unsigned int shaderId, const char *attribName) {
    return glGetAttribLocation(shaderId, attribName);
}

// glUniform writes to the program currently in use, so the caller must enable the shader first, as
// SetShaderValueV does. count is the number of array elements, and value must hold count times the
// type's component count. A sampler takes the texture unit index, not a texture id.
void rlSetUniform(int locIndex, const void *value, int uniformType, int count) {
    if (locIndex < 0) return;
    const float *f = (const float *)value;
    const int *i = (const int *)value;
    const unsigned int *u = (const unsigned int *)value;
    switch (uniformType) {
        case RL_SHADER_UNIFORM_FLOAT: glUniform1fv(locIndex, count, f); break;
        case RL_SHADER_UNIFORM_VEC2: glUniform2fv(locIndex, count, f); break;
        case RL_SHADER_UNIFORM_VEC3: glUniform3fv(locIndex, count, f); break;
        case RL_SHADER_UNIFORM_VEC4: glUniform4fv(locIndex, count, f); break;
        case RL_SHADER_UNIFORM_INT: glUniform1iv(locIndex, count, i); break;
        case RL_SHADER_UNIFORM_IVEC2: glUniform2iv(locIndex, count, i); break;
        case RL_SHADER_UNIFORM_IVEC3: glUniform3iv(locIndex, count, i); break;
        case RL_SHADER_UNIFORM_IVEC4: glUniform4iv(locIndex, count, i); break;
        case RL_SHADER_UNIFORM_UINT: glUniform1uiv(locIndex, count, u); break;
        case RL_SHADER_UNIFORM_UIVEC2: glUniform2uiv(locIndex, count, u); break;
        case RL_SHADER_UNIFORM_UIVEC3: glUniform3uiv(locIndex, count, u); break;
        case RL_SHADER_UNIFORM_UIVEC4: glUniform4uiv(locIndex, count, u); break;
        case RL_SHADER_UNIFORM_SAMPLER2D: glUniform1iv(locIndex, count, i); break;
        default: TraceLog(LOG_WARNING, "SHADER: Unknown uniform type %d", uniformType); break;
    }
}

// Column-major upload without transposition: GLSL `m * p` applies the matrix as written.
void rlSetUniformMatrix(int locIndex, Matrix mat) {
    if (locIndex < 0) return;
    glUniformMatrix4fv(locIndex, 1, GL_FALSE, MatrixToFloat(mat));
}

void rlSetUniformMatrices(int locIndex, const Matrix *mat, int count) {
    if (locIndex < 0) return;
    // One upload per element, at consecutive locations starting at locIndex. For example, element
    // 2 of an array at location 5 goes to location 7.
    for (int k = 0; k < count; k++) glUniformMatrix4fv(locIndex + k, 1, GL_FALSE, MatrixToFloat(mat[k]));
}

// ---------------------------------------------------------------------------------------------
// Vertex arrays and buffers
// ---------------------------------------------------------------------------------------------
unsigned int rlLoadVertexArray(void) {
    // Reserves a VAO name only. Attribute setup happens after rlEnableVertexArray binds it.
    if (!gamelib::glReady()) return 0;
    GLuint id = 0;
    glGenVertexArrays(1, &id);
    return id;
}

// size is in bytes; null data allocates without filling. The buffer is left bound to
// GL_ARRAY_BUFFER, so rlSetVertexAttribute can follow immediately.
unsigned int rlLoadVertexBuffer(const void *buffer, int size, bool dynamic) {
    GLuint id = 0;
    glGenBuffers(1, &id);
    glBindBuffer(GL_ARRAY_BUFFER, id);
    glBufferData(GL_ARRAY_BUFFER, size, buffer, dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    return id;
}

// The element-buffer binding is stored in the VAO that is bound at the time, so this must run
// while the target VAO is enabled.
unsigned int rlLoadVertexBufferElement(const void *buffer, int size, bool dynamic) {
    GLuint id = 0;
    glGenBuffers(1, &id);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, id);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, size, buffer, dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    return id;
}

// Writes dataSize bytes at byte offset; the range must lie inside the buffer's size. The buffer is
// left bound.
void rlUpdateVertexBuffer(unsigned int bufferId, const void *data, int dataSize, int offset) {
    glBindBuffer(GL_ARRAY_BUFFER, bufferId);
    glBufferSubData(GL_ARRAY_BUFFER, offset, dataSize, data);
}

// Binding here also changes the index buffer of whatever VAO is currently bound.
void rlUpdateVertexBufferElements(unsigned int id, const void *data, int dataSize, int offset) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, id);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, offset, dataSize, data);
}

// Unbinds first so the deleted name isn't left current; id 0 is skipped.
void rlUnloadVertexArray(unsigned int vaoId) {
    glBindVertexArray(0);
    GLuint id = vaoId;
    if (id) glDeleteVertexArrays(1, &id);
}

void rlUnloadVertexBuffer(unsigned int vboId) {
    GLuint id = vboId;
    if (id) glDeleteBuffers(1, &id);
}

bool rlEnableVertexArray(unsigned int vaoId) {
    glBindVertexArray(vaoId);
    // Always reports success.
    return true;
}
void rlDisableVertexArray(void) { glBindVertexArray(0); }
void rlEnableVertexBuffer(unsigned int id) { glBindBuffer(GL_ARRAY_BUFFER, id); }
void rlDisableVertexBuffer(void) { glBindBuffer(GL_ARRAY_BUFFER, 0); }
void rlEnableVertexBufferElement(unsigned int id) { glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, id); }
void rlDisableVertexBufferElement(void) { glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0); }
void rlEnableVertexAttribute(unsigned int index) { glEnableVertexAttribArray(index); }
void rlDisableVertexAttribute(unsigned int index) { glDisableVertexAttribArray(index); }

void rlSetVertexAttribute(unsigned int index, int compSize, int type, bool normalized, int stride,
                          int offset) {
    // offset is a byte offset into the buffer bound to GL_ARRAY_BUFFER right now, passed in the
    // pointer argument. That buffer is captured into the attribute. type is a GL type enum.
    glVertexAttribPointer(index, compSize, (GLenum)type, normalized, stride, (const void *)(size_t)offset);
}

// The constant value an attribute takes while its array is disabled.
void rlSetVertexAttributeDefault(int locIndex, const void *value, int attribType, int count) {
    (void)count;
    // count is ignored. value is read as 1 to 4 floats depending on attribType; any other type
    // does nothing.
    if (locIndex < 0) return;
    const float *v = (const float *)value;
    switch (attribType) {
        case RL_SHADER_ATTRIB_FLOAT: glVertexAttrib1fv((GLuint)locIndex, v); break;
        case RL_SHADER_ATTRIB_VEC2: glVertexAttrib2fv((GLuint)locIndex, v); break;
        case RL_SHADER_ATTRIB_VEC3: glVertexAttrib3fv((GLuint)locIndex, v); break;
        case RL_SHADER_ATTRIB_VEC4: glVertexAttrib4fv((GLuint)locIndex, v); break;
        default: break;
    }
}

void rlDrawVertexArray(int offset, int count) {
    // count is in vertices. The stats count count/3 triangles, so 7 vertices count as 2.
    glDrawArrays(GL_TRIANGLES, offset, count);
    gamelib::countTriangles(count / 3);
}

// 16-bit indices starting at element `offset` of the bound index buffer (or of `buffer`).
void rlDrawVertexArrayElements(int offset, int count, const void *buffer) {
    // Converts the element offset to bytes and adds it to buffer. For example, offset 6 adds 12
    // bytes. With buffer null, the result is a byte offset into the bound index buffer.
    const void *base = (const void *)((size_t)buffer + (size_t)offset * sizeof(unsigned short));
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, base);
    gamelib::countTriangles(count / 3);
}

namespace {
// Running totals kept by countTriangles; nothing here resets them.
unsigned long long gTrianglesDrawn = 0;
unsigned long long gDrawCalls = 0;
}  // namespace

void gamelib::countTriangles(long long triangles) {
    // Every call counts as one draw call. Only a positive triangle count is added, so 0 or a
    // negative count adds nothing.
    ++gDrawCalls;
    if (triangles > 0) gTrianglesDrawn += (unsigned long long)triangles;
}

unsigned long long rlGetTrianglesDrawn(void) { return gTrianglesDrawn; }
unsigned long long rlGetDrawCalls(void) { return gDrawCalls; }
