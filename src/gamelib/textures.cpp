// Textures, render textures and reading pixels back from the GPU.
#include <stb_image_write.h>

#include <cstring>
#include <vector>

#include "raylib.h"
#include "rlgl.h"

// A framebuffer with an RGBA8 colour texture and a depth renderbuffer; an empty one (id 0) when
// the driver cannot make it complete (out of memory, too large).
RenderTexture2D LoadRenderTexture(int width, int height) {
    RenderTexture2D target{};
    target.id = rlLoadFramebuffer();
    if (target.id == 0) {
        TraceLog(LOG_WARNING, "FBO: Framebuffer object can not be created");
        return target;
    }
    target.texture.id = rlLoadTexture(nullptr, width, height, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, 1);
    target.texture.width = width;
    target.texture.height = height;
    target.texture.format = PIXELFORMAT_UNCOMPRESSED_R8G8B8A8;
    target.texture.mipmaps = 1;
    target.depth.id = rlLoadTextureDepth(width, height, true);
    target.depth.width = width;
    target.depth.height = height;
    target.depth.format = 19;  // 24-bit depth
    target.depth.mipmaps = 1;
    rlFramebufferAttach(target.id, target.texture.id, RL_ATTACHMENT_COLOR_CHANNEL0, RL_ATTACHMENT_TEXTURE2D, 0);
    rlFramebufferAttach(target.id, target.depth.id, RL_ATTACHMENT_DEPTH, RL_ATTACHMENT_RENDERBUFFER, 0);
    if (!rlFramebufferComplete(target.id)) {
        TraceLog(LOG_WARNING, "FBO: [ID %u] Render texture is incomplete", target.id);
        UnloadRenderTexture(target);  // the depth renderbuffer goes with the framebuffer
        return RenderTexture2D{};
    }
    return target;
}

bool IsRenderTextureValid(RenderTexture2D target) {
    return target.id > 0 && target.texture.id > 0 && target.depth.id > 0;
}

// Deletes the colour texture, the framebuffer and its depth attachment.
void UnloadRenderTexture(RenderTexture2D target) {
    if (target.id == 0) return;
    if (target.texture.id > 0) rlUnloadTexture(target.texture.id);
    rlUnloadFramebuffer(target.id);
}

bool IsTextureValid(Texture2D texture) {
    return texture.id > 0 && texture.width > 0 && texture.height > 0 && texture.mipmaps > 0;
}

void UnloadTexture(Texture2D texture) {
    if (texture.id > 0) rlUnloadTexture(texture.id);
}

void GenTextureMipmaps(Texture2D *texture) {
    if (!texture || texture->id == 0) return;
    rlGenTextureMipmaps(texture->id, texture->width, texture->height, texture->format, &texture->mipmaps);
}

void SetTextureFilter(Texture2D texture, int filter) {
    bool mips = texture.mipmaps > 1;
    int minFilter = RL_TEXTURE_FILTER_NEAREST, magFilter = RL_TEXTURE_FILTER_NEAREST;
    switch (filter) {
        case TEXTURE_FILTER_POINT:
            minFilter = mips ? RL_TEXTURE_FILTER_MIP_NEAREST : RL_TEXTURE_FILTER_NEAREST;
            magFilter = RL_TEXTURE_FILTER_NEAREST;
            break;
        case TEXTURE_FILTER_BILINEAR:
            minFilter = mips ? RL_TEXTURE_FILTER_LINEAR_MIP_NEAREST : RL_TEXTURE_FILTER_LINEAR;
            magFilter = RL_TEXTURE_FILTER_LINEAR;
            break;
        default:  // trilinear (anisotropic filtering is not available: trilinear as well)
            if (!mips) TraceLog(LOG_WARNING, "TEXTURE: [ID %u] No mipmaps for trilinear filtering", texture.id);
            minFilter = mips ? RL_TEXTURE_FILTER_MIP_LINEAR : RL_TEXTURE_FILTER_LINEAR;
            magFilter = RL_TEXTURE_FILTER_LINEAR;
            break;
    }
    rlTextureParameters(texture.id, RL_TEXTURE_MIN_FILTER, minFilter);
    rlTextureParameters(texture.id, RL_TEXTURE_MAG_FILTER, magFilter);
}

void SetTextureWrap(Texture2D texture, int wrap) {
    int mode = RL_TEXTURE_WRAP_REPEAT;
    switch (wrap) {
        case TEXTURE_WRAP_CLAMP: mode = RL_TEXTURE_WRAP_CLAMP; break;
        case TEXTURE_WRAP_MIRROR_REPEAT: mode = RL_TEXTURE_WRAP_MIRROR_REPEAT; break;
        case TEXTURE_WRAP_MIRROR_CLAMP: mode = RL_TEXTURE_WRAP_MIRROR_CLAMP; break;
        default: break;
    }
    rlTextureParameters(texture.id, RL_TEXTURE_WRAP_S, mode);
    rlTextureParameters(texture.id, RL_TEXTURE_WRAP_T, mode);
}

void UpdateTexture(Texture2D texture, const void *pixels) {
    rlUpdateTexture(texture.id, 0, 0, texture.width, texture.height, texture.format, pixels);
}

// RGBA8 image of the texture, bottom row first as GL stores it (render textures read upside down).
Image LoadImageFromTexture(Texture2D texture) {
    Image image{};
    if (texture.id == 0) return image;
    image.data = rlReadTexturePixels(texture.id, texture.width, texture.height, texture.format);
    if (!image.data) return image;
    image.width = texture.width;
    image.height = texture.height;
    image.mipmaps = 1;
    image.format = PIXELFORMAT_UNCOMPRESSED_R8G8B8A8;
    return image;
}

namespace {

// The PNG channel count of an image's pixel format; 0 for formats a PNG cannot hold as they are.
int pngChannels(const Image& image) {
    switch (image.format) {
        case PIXELFORMAT_UNCOMPRESSED_GRAYSCALE: return 1;
        case PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA: return 2;
        case PIXELFORMAT_UNCOMPRESSED_R8G8B8: return 3;
        case PIXELFORMAT_UNCOMPRESSED_R8G8B8A8: return 4;
        default:
            TraceLog(LOG_WARNING, "IMAGE: Export supports 8-bit pixel formats only");
            return 0;
    }
}

void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    const auto* bytes = static_cast<const unsigned char*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

// PNG through stb_image_write; 8-bit formats only.
bool ExportImage(Image image, const char *fileName) {
    if (!image.data || image.width <= 0 || image.height <= 0 || !fileName) return false;
    const int comp = pngChannels(image);
    if (comp == 0) return false;
    bool ok = stbi_write_png(fileName, image.width, image.height, comp, image.data, image.width * comp) != 0;
    if (ok) TraceLog(LOG_INFO, "FILEIO: [%s] Image exported successfully", fileName);
    else TraceLog(LOG_WARNING, "FILEIO: [%s] Failed to export image", fileName);
    return ok;
}

// The PNG file's bytes (".png" only), to be released with MemFree; null when it cannot be made.
unsigned char *ExportImageToMemory(Image image, const char *fileType, int *fileSize) {
    if (fileSize) *fileSize = 0;
    if (!image.data || image.width <= 0 || image.height <= 0 || !fileType || !fileSize) return nullptr;
    if (std::strcmp(fileType, ".png") != 0 && std::strcmp(fileType, ".PNG") != 0) {
        TraceLog(LOG_WARNING, "IMAGE: Export to memory supports PNG only");
        return nullptr;
    }
    const int comp = pngChannels(image);
    if (comp == 0) return nullptr;
    std::vector<unsigned char> png;
    if (stbi_write_png_to_func(appendBytes, &png, image.width, image.height, comp, image.data, image.width * comp) == 0 ||
        png.empty())
        return nullptr;
    auto *out = static_cast<unsigned char *>(MemAlloc(static_cast<unsigned int>(png.size())));
    if (!out) return nullptr;
    std::memcpy(out, png.data(), png.size());
    *fileSize = static_cast<int>(png.size());
    return out;
}
