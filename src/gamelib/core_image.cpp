// CPU-side images: generation, flips, crops and pixel-format conversion. No GL here.
#include "raylib.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The common intermediate for format conversion. readPixel decodes any uncompressed format into it
// and writePixel encodes it, so any pair of formats converts through one path. Float formats can
// carry values outside 0..1, and only the byte and packed encoders clamp them.
struct Rgba {
    float r, g, b, a;  // 0..1
};

// Bytes of one pixel; 0 for compressed or unknown formats.
int bytesPerPixel(int format) {
    // The 0 from the default case is what usable() uses to reject compressed and unknown formats.
    // GetPixelDataSize also returns 0 for them through it.
    switch (format) {
        case PIXELFORMAT_UNCOMPRESSED_GRAYSCALE: return 1;
        case PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA:
        case PIXELFORMAT_UNCOMPRESSED_R5G6B5:
        case PIXELFORMAT_UNCOMPRESSED_R5G5B5A1:
        case PIXELFORMAT_UNCOMPRESSED_R4G4B4A4:
        case PIXELFORMAT_UNCOMPRESSED_R16: return 2;
        case PIXELFORMAT_UNCOMPRESSED_R8G8B8: return 3;
        case PIXELFORMAT_UNCOMPRESSED_R8G8B8A8:
        case PIXELFORMAT_UNCOMPRESSED_R32: return 4;
        case PIXELFORMAT_UNCOMPRESSED_R16G16B16: return 6;
        case PIXELFORMAT_UNCOMPRESSED_R16G16B16A16: return 8;
        case PIXELFORMAT_UNCOMPRESSED_R32G32B32: return 12;
        case PIXELFORMAT_UNCOMPRESSED_R32G32B32A32: return 16;
        default: return 0;
    }
}

// Splits the 16 bits into 1 sign, 5 exponent and 10 mantissa bits. Exponent 0 is subnormal, mant *
// 2^-24. Otherwise the implicit leading 1 is restored with 0x400 and the value is scaled by
// 2^(exp-25). For example, 0x3C00 has exp 15 and mant 0, giving 1024 * 2^-10 = 1.0.
float halfToFloat(unsigned short h) {
    unsigned sign = (h >> 15) & 1u, exp = (h >> 10) & 0x1fu, mant = h & 0x3ffu;
    float v;
    if (exp == 0) v = std::ldexp((float)mant, -24);
    else if (exp == 31) v = mant ? NAN : INFINITY;
    else v = std::ldexp((float)(mant | 0x400u), (int)exp - 25);
    return sign ? -v : v;
}

unsigned short floatToHalf(float f) {
    unsigned bits;
    std::memcpy(&bits, &f, 4);
    unsigned sign = (bits >> 16) & 0x8000u;
    if (std::isnan(f)) return (unsigned short)(sign | 0x7e00u);
    float a = std::fabs(f);
    // Magnitudes from 65520 upward round past the largest finite half (65504), so they are stored
    // as infinity with the sign kept.
    if (a >= 65520.0f) return (unsigned short)(sign | 0x7c00u);
    // Below 2^-14 the half's step is 2^-24, so a * 2^24 rounded is the mantissa field itself and
    // the exponent field stays 0.
    if (a < 6.103515625e-05f) return (unsigned short)(sign | (unsigned)std::lrint(a * 16777216.0f));  // subnormal
    int e = 0;
    float m = std::frexp(a, &e);  // a = m * 2^e, m in [0.5, 1)
    // frexp gives m in [0.5, 1), so m * 2 - 1 is the fraction after the implicit 1, scaled to 10
    // bits. For example, 1.0 gives m 0.5 and e 1, so mant is 0, exp is 15 and the result is
    // 0x3C00.
    unsigned mant = (unsigned)std::lrint((m * 2.0f - 1.0f) * 1024.0f);
    unsigned exp = (unsigned)(e - 1 + 15);
    // Rounding can push the mantissa to 1024; 2047.9 gives lrint(1023.9) = 1024. This carries into
    // the exponent, giving 2048, instead of overflowing into the exponent bits.
    if (mant == 1024u) {
        mant = 0;
        exp++;
    }
    return (unsigned short)(sign | (exp << 10) | mant);
}

unsigned char toByte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    // Rounds to the nearest byte (+0.5), so 0.5 gives 128. NaN fails the first test and becomes 0.
    return (unsigned char)(v * 255.0f + 0.5f);
}

// The weights sum to 1, so white maps to 1.0. Every single-channel target format (grey, R16, R32)
// stores this value, not a single colour channel.
float luminance(const Rgba& p) { return p.r * 0.299f + p.g * 0.587f + p.b * 0.114f; }

// p points at the first byte of one pixel. Multi-byte fields are copied with memcpy, so unaligned
// pointers work and values are read in host byte order. Unknown formats decode as transparent
// black.
Rgba readPixel(const unsigned char* p, int format) {
    auto u16 = [p](int i) {
        unsigned short v;
        std::memcpy(&v, p + 2 * i, 2);
        return v;
    };
    auto f32 = [p](int i) {
        float v;
        std::memcpy(&v, p + 4 * i, 4);
        return v;
    };
    switch (format) {
        case PIXELFORMAT_UNCOMPRESSED_GRAYSCALE: return {p[0] / 255.0f, p[0] / 255.0f, p[0] / 255.0f, 1.0f};
        case PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA: return {p[0] / 255.0f, p[0] / 255.0f, p[0] / 255.0f, p[1] / 255.0f};
        case PIXELFORMAT_UNCOMPRESSED_R5G6B5: {
            unsigned v = u16(0);
            return {((v >> 11) & 31u) / 31.0f, ((v >> 5) & 63u) / 63.0f, (v & 31u) / 31.0f, 1.0f};
        }
        case PIXELFORMAT_UNCOMPRESSED_R5G5B5A1: {
            unsigned v = u16(0);
            // Alpha is the lowest bit, so it decodes to exactly 0 or 1.
            return {((v >> 11) & 31u) / 31.0f, ((v >> 6) & 31u) / 31.0f, ((v >> 1) & 31u) / 31.0f, (float)(v & 1u)};
        }
        case PIXELFORMAT_UNCOMPRESSED_R4G4B4A4: {
            unsigned v = u16(0);
            return {((v >> 12) & 15u) / 15.0f, ((v >> 8) & 15u) / 15.0f, ((v >> 4) & 15u) / 15.0f, (v & 15u) / 15.0f};
        }
        case PIXELFORMAT_UNCOMPRESSED_R8G8B8: return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1.0f};
        case PIXELFORMAT_UNCOMPRESSED_R8G8B8A8: return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
        case PIXELFORMAT_UNCOMPRESSED_R32: return {f32(0), f32(0), f32(0), 1.0f};
        case PIXELFORMAT_UNCOMPRESSED_R32G32B32: return {f32(0), f32(1), f32(2), 1.0f};
        case PIXELFORMAT_UNCOMPRESSED_R32G32B32A32: return {f32(0), f32(1), f32(2), f32(3)};
        case PIXELFORMAT_UNCOMPRESSED_R16: {
            float v = halfToFloat(u16(0));
            return {v, v, v, 1.0f};
        }
        case PIXELFORMAT_UNCOMPRESSED_R16G16B16: return {halfToFloat(u16(0)), halfToFloat(u16(1)), halfToFloat(u16(2)), 1.0f};
        case PIXELFORMAT_UNCOMPRESSED_R16G16B16A16:
            return {halfToFloat(u16(0)), halfToFloat(u16(1)), halfToFloat(u16(2)), halfToFloat(u16(3))};
        default: return {0.0f, 0.0f, 0.0f, 0.0f};
    }
}

void writePixel(unsigned char* p, int format, const Rgba& c) {
    auto put16 = [p](int i, unsigned v) {
        unsigned short s = (unsigned short)v;
        std::memcpy(p + 2 * i, &s, 2);
    };
    auto putF = [p](int i, float v) { std::memcpy(p + 4 * i, &v, 4); };
    // Clamps to 0..1, then rounds to the nearest step. For example, 0.5 with 31 levels gives
    // lrint(15.5) = 16.
    auto bits = [](float v, unsigned maxv) { return (unsigned)std::lrint((v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v)) * (float)maxv); };
    switch (format) {
        // Grey targets keep only luminance, so reading back gives equal r, g and b and the hue is
        // lost.
        case PIXELFORMAT_UNCOMPRESSED_GRAYSCALE: p[0] = toByte(luminance(c)); break;
        case PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA:
            p[0] = toByte(luminance(c));
            p[1] = toByte(c.a);
            break;
        case PIXELFORMAT_UNCOMPRESSED_R5G6B5: put16(0, (bits(c.r, 31) << 11) | (bits(c.g, 63) << 5) | bits(c.b, 31)); break;
        case PIXELFORMAT_UNCOMPRESSED_R5G5B5A1:
            // The single alpha bit is set only when alpha is strictly above one half.
            put16(0, (bits(c.r, 31) << 11) | (bits(c.g, 31) << 6) | (bits(c.b, 31) << 1) | (c.a > 0.5f ? 1u : 0u));
            break;
        case PIXELFORMAT_UNCOMPRESSED_R4G4B4A4:
            put16(0, (bits(c.r, 15) << 12) | (bits(c.g, 15) << 8) | (bits(c.b, 15) << 4) | bits(c.a, 15));
            break;
        case PIXELFORMAT_UNCOMPRESSED_R8G8B8:
            p[0] = toByte(c.r);
            p[1] = toByte(c.g);
            p[2] = toByte(c.b);
            break;
        case PIXELFORMAT_UNCOMPRESSED_R8G8B8A8:
            p[0] = toByte(c.r);
            p[1] = toByte(c.g);
            p[2] = toByte(c.b);
            p[3] = toByte(c.a);
            break;
        // The float and half targets store luminance and channels unclamped, so values outside
        // 0..1 survive.
        case PIXELFORMAT_UNCOMPRESSED_R32: putF(0, luminance(c)); break;
        case PIXELFORMAT_UNCOMPRESSED_R32G32B32:
            putF(0, c.r);
            putF(1, c.g);
            putF(2, c.b);
            break;
        case PIXELFORMAT_UNCOMPRESSED_R32G32B32A32:
            putF(0, c.r);
            putF(1, c.g);
            putF(2, c.b);
            putF(3, c.a);
            break;
        case PIXELFORMAT_UNCOMPRESSED_R16: put16(0, floatToHalf(luminance(c))); break;
        case PIXELFORMAT_UNCOMPRESSED_R16G16B16:
            put16(0, floatToHalf(c.r));
            put16(1, floatToHalf(c.g));
            put16(2, floatToHalf(c.b));
            break;
        case PIXELFORMAT_UNCOMPRESSED_R16G16B16A16:
            put16(0, floatToHalf(c.r));
            put16(1, floatToHalf(c.g));
            put16(2, floatToHalf(c.b));
            put16(3, floatToHalf(c.a));
            break;
        default: break;
    }
}

// This is the guard used by every operation in this file. Each loop indexes the data by
// bytesPerPixel, so null data, empty sizes, and formats without a per-pixel size are turned away
// before any pointer arithmetic.
bool usable(const Image* image) {
    return image != nullptr && image->data != nullptr && image->width > 0 && image->height > 0 &&
           bytesPerPixel(image->format) > 0;
}

// Mip levels beyond the first are dropped by the in-place operations below: they would no longer match.
void dropMipmaps(Image* image) { image->mipmaps = 1; }

}  // namespace

// Compressed formats report 0 bytes here because bytesPerPixel has no size for them.
int GetPixelDataSize(int width, int height, int format) {
    if (width <= 0 || height <= 0) return 0;
    return width * height * bytesPerPixel(format);
}

// Only checks that format is positive, so an image can pass here yet still be rejected by the
// operations below, which also need an uncompressed format.
bool IsImageValid(Image image) {
    return image.data != nullptr && image.width > 0 && image.height > 0 && image.format > 0 && image.mipmaps > 0;
}

Image GenImageColor(int width, int height, Color color) {
    Image img{nullptr, 0, 0, 0, 0};
    if (width <= 0 || height <= 0) return img;
    // The allocation size is multiplied in size_t. A failed allocation returns the all-zero Image,
    // so callers can test data for null.
    Color* px = (Color*)std::malloc((size_t)width * (size_t)height * sizeof(Color));
    if (!px) return img;
    for (int i = 0; i < width * height; i++) px[i] = color;
    return Image{px, width, height, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
}

Image GenImageGradientRadial(int width, int height, float density, Color inner, Color outer) {
    Image img{nullptr, 0, 0, 0, 0};
    if (width <= 0 || height <= 0) return img;
    Color* px = (Color*)std::malloc((size_t)width * (size_t)height * sizeof(Color));
    if (!px) return img;
    // The radius is half the shorter side, so on a non-square image the fade reaches outer before
    // the longer edges.
    float radius = (float)(width < height ? width : height) / 2.0f;
    float cx = (float)width / 2.0f, cy = (float)height / 2.0f;
    float span = radius * (1.0f - density);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            float dist = std::hypot((float)x - cx, (float)y - cy);
            // density sets where the fade starts as a fraction of the radius: pixels within radius
            // * density get inner, and those beyond radius get outer. For example, 100x100 at
            // density 0.5 gives radius 50 and a fade from 25 to 50, so a pixel 37.5 away gets f =
            // 0.5. With density 1 or more, span is not positive and the edge is hard.
            float f = span > 0.0f ? (dist - radius * density) / span : (dist >= radius * density ? 1.0f : 0.0f);
            f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
            auto mix = [f](unsigned char in, unsigned char out) { return (unsigned char)((float)out * f + (float)in * (1.0f - f)); };
            px[y * width + x] = Color{mix(inner.r, outer.r), mix(inner.g, outer.g), mix(inner.b, outer.b), mix(inner.a, outer.a)};
        }
    }
    return Image{px, width, height, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
}

Image ImageCopy(Image image) {
    Image copy{nullptr, 0, 0, 0, 0};
    // Copies only the base level: the size covers width * height pixels and mipmaps is set to 1.
    if (!usable(&image)) return copy;
    size_t size = (size_t)GetPixelDataSize(image.width, image.height, image.format);
    copy.data = std::malloc(size);
    if (!copy.data) return copy;
    std::memcpy(copy.data, image.data, size);
    copy.width = image.width;
    copy.height = image.height;
    copy.mipmaps = 1;
    copy.format = image.format;
    return copy;
}

void ImageFlipVertical(Image* image) {
    if (!usable(image)) return;
    // Swaps whole rows from both ends toward the middle through one row-sized buffer. An odd
    // middle row stays in place. If that buffer cannot be allocated, the image is left untouched.
    size_t row = (size_t)image->width * (size_t)bytesPerPixel(image->format);
    unsigned char* data = (unsigned char*)image->data;
    unsigned char* tmp = (unsigned char*)std::malloc(row);
    if (!tmp) return;
    for (int y = 0; y < image->height / 2; y++) {
        unsigned char* a = data + (size_t)y * row;
        unsigned char* b = data + (size_t)(image->height - 1 - y) * row;
        std::memcpy(tmp, a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp, row);
    }
    std::free(tmp);
    dropMipmaps(image);
}

void ImageFlipHorizontal(Image* image) {
    if (!usable(image)) return;
    int bpp = bytesPerPixel(image->format);
    unsigned char* data = (unsigned char*)image->data;
    // 16 bytes is the largest size bytesPerPixel returns (four 32-bit floats), so any usable
    // format fits.
    unsigned char tmp[16];
    for (int y = 0; y < image->height; y++) {
        unsigned char* row = data + (size_t)y * (size_t)image->width * (size_t)bpp;
        for (int x = 0; x < image->width / 2; x++) {
            unsigned char* a = row + x * bpp;
            unsigned char* b = row + (image->width - 1 - x) * bpp;
            std::memcpy(tmp, a, (size_t)bpp);
            std::memcpy(a, b, (size_t)bpp);
            std::memcpy(b, tmp, (size_t)bpp);
        }
    }
    dropMipmaps(image);
}

void ImageCrop(Image* image, Rectangle crop) {
    if (!usable(image)) return;
    // Clip the rectangle to the image; an empty result leaves the image alone.
    int x0 = (int)crop.x, y0 = (int)crop.y;
    // Float coordinates are truncated toward zero. For example, x 1.7 with width 2.6 gives x0 1
    // and x1 4, which keeps columns 1..3.
    int x1 = (int)(crop.x + crop.width), y1 = (int)(crop.y + crop.height);
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    x1 = x1 > image->width ? image->width : x1;
    y1 = y1 > image->height ? image->height : y1;
    if (x1 <= x0 || y1 <= y0) return;
    // A crop that covers the whole image returns early, so nothing is reallocated and the mip
    // count is kept.
    if (x0 == 0 && y0 == 0 && x1 == image->width && y1 == image->height) return;
    int bpp = bytesPerPixel(image->format);
    int w = x1 - x0, h = y1 - y0;
    unsigned char* out = (unsigned char*)std::malloc((size_t)w * (size_t)h * (size_t)bpp);
    if (!out) return;
    const unsigned char* in = (const unsigned char*)image->data;
    for (int y = 0; y < h; y++)
        std::memcpy(out + (size_t)y * (size_t)w * (size_t)bpp, in + ((size_t)(y0 + y) * (size_t)image->width + (size_t)x0) * (size_t)bpp,
                    (size_t)w * (size_t)bpp);
    // The old buffer is freed only after the new one is filled. If the allocation fails, the image
    // is left unchanged.
    std::free(image->data);
    image->data = out;
    image->width = w;
    image->height = h;
    dropMipmaps(image);
}

Rectangle GetImageAlphaBorder(Image image, float threshold) {
    Rectangle box{0.0f, 0.0f, 0.0f, 0.0f};
    if (!usable(&image)) return box;
    // The threshold is first truncated to a byte step, so float formats compare against the same
    // level as byte formats. For example, 0.5 becomes 127/255.
    float limit = (float)(unsigned char)(threshold * 255.0f) / 255.0f;
    int bpp = bytesPerPixel(image.format);
    const unsigned char* data = (const unsigned char*)image.data;
    // Minimums start past the image and maximums at -1. If no pixel passes, xMax stays -1 and the
    // zero box is returned.
    int xMin = image.width, yMin = image.height, xMax = -1, yMax = -1;
    for (int y = 0; y < image.height; y++) {
        for (int x = 0; x < image.width; x++) {
            const unsigned char* p = data + ((size_t)y * (size_t)image.width + (size_t)x) * (size_t)bpp;
            // Byte formats compare bytes so the threshold rounds the same way for every alpha value.
            bool opaque = image.format == PIXELFORMAT_UNCOMPRESSED_R8G8B8A8   ? p[3] > (unsigned char)(threshold * 255.0f)
                          : image.format == PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA ? p[1] > (unsigned char)(threshold * 255.0f)
                                                                                 : readPixel(p, image.format).a > limit;
            if (!opaque) continue;
            xMin = x < xMin ? x : xMin;
            xMax = x > xMax ? x : xMax;
            yMin = y < yMin ? y : yMin;
            yMax = y > yMax ? y : yMax;
        }
    }
    // Maximums are inclusive, hence the +1: opaque pixels only at x 3..5 give x 3 and width 3.
    if (xMax >= 0) box = Rectangle{(float)xMin, (float)yMin, (float)(xMax + 1 - xMin), (float)(yMax + 1 - yMin)};
    return box;
}

// An image with no pixel above the threshold is left as it is.
void ImageAlphaCrop(Image* image, float threshold) {
    if (!usable(image)) return;
    Rectangle box = GetImageAlphaBorder(*image, threshold);
    if (box.width > 0.0f && box.height > 0.0f) ImageCrop(image, box);
}

void ImageFormat(Image* image, int newFormat) {
    // Returns early when the format is the same or the target has no per-pixel size. Each pixel
    // goes through Rgba, so a round trip such as RGBA8 to R5G6B5 and back loses low bits and
    // alpha.
    if (!usable(image) || image->format == newFormat || bytesPerPixel(newFormat) == 0) return;
    int n = image->width * image->height;
    int inBpp = bytesPerPixel(image->format), outBpp = bytesPerPixel(newFormat);
    unsigned char* out = (unsigned char*)std::malloc((size_t)n * (size_t)outBpp);
    if (!out) return;
    const unsigned char* in = (const unsigned char*)image->data;
    for (int i = 0; i < n; i++) writePixel(out + (size_t)i * (size_t)outBpp, newFormat, readPixel(in + (size_t)i * (size_t)inBpp, image->format));
    std::free(image->data);
    image->data = out;
    image->format = newFormat;
    dropMipmaps(image);
}

// Returns a malloc'd array of width * height RGBA8 colours in row order, released with
// UnloadImageColors, or null when the image is unusable or the allocation fails.
Color* LoadImageColors(Image image) {
    if (!usable(&image)) return nullptr;
    int n = image.width * image.height, bpp = bytesPerPixel(image.format);
    Color* out = (Color*)std::malloc((size_t)n * sizeof(Color));
    if (!out) return nullptr;
    const unsigned char* in = (const unsigned char*)image.data;
    for (int i = 0; i < n; i++) writePixel((unsigned char*)&out[i], PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, readPixel(in + (size_t)i * (size_t)bpp, image.format));
    return out;
}

void UnloadImageColors(Color* colors) { std::free(colors); }

Color GetImageColor(Image image, int x, int y) {
    Color c{0, 0, 0, 0};
    if (!usable(&image) || x < 0 || y < 0 || x >= image.width || y >= image.height) return c;
    int bpp = bytesPerPixel(image.format);
    // Writing into c's bytes uses the R8G8B8A8 order r, g, b, a, which is Color's member order.
    // Out-of-range coordinates return transparent black.
    writePixel((unsigned char*)&c, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8,
               readPixel((const unsigned char*)image.data + ((size_t)y * (size_t)image.width + (size_t)x) * (size_t)bpp, image.format));
    return c;
}
