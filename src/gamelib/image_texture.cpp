// Textures made from CPU images.
#include "raylib.h"
#include "rlgl.h"

// Returns a texture with id 0 for an empty image, without a window, or when the GL upload fails,
// so callers can test id; mipmaps of 0 upload as one level.
Texture2D LoadTextureFromImage(Image image) {
    Texture2D tex{0, 0, 0, 0, 0};
    if (image.data == nullptr || image.width <= 0 || image.height <= 0) return tex;
    if (!IsWindowReady()) {
        TraceLog(LOG_WARNING, "TEXTURE: No window: cannot load a texture");
        return tex;
    }
    int mipmaps = image.mipmaps > 0 ? image.mipmaps : 1;
    tex.id = rlLoadTexture(image.data, image.width, image.height, image.format, mipmaps);
    if (tex.id == 0) {
        TraceLog(LOG_WARNING, "TEXTURE: Failed to load texture from image");
        return tex;
    }
    tex.width = image.width;
    tex.height = image.height;
    tex.mipmaps = mipmaps;
    tex.format = image.format;
    return tex;
}
