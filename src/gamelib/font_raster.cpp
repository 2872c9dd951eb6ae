/*
 * Rasterises glyphs with stb_truetype: it opens the first font in the blob, scales it to the
 * requested pixel height, and stores each codepoint's truncated advance, bitmap offsets and an
 * 8-bit copy of stb's coverage bitmap. Offsets are shifted by the ascent so offsetY counts down
 * from the line top, not from the baseline.
 */
#include "font_raster.h"

#include <stb_truetype.h>

#include <cstring>

namespace gamelib {

bool rasterizeFont(const unsigned char* fontData, int dataSize, int pixelHeight, const int* codepoints, int codepointCount,
                   std::vector<RasterGlyph>& out) {
    out.clear();
    // out is cleared first, so every false return leaves it empty.
    if (fontData == nullptr || dataSize < 12 || pixelHeight <= 0) return false;
    int offset = stbtt_GetFontOffsetForIndex(fontData, 0);
    if (offset < 0) return false;
    stbtt_fontinfo info;
    if (!stbtt_InitFont(&info, fontData, offset)) return false;

    float scale = stbtt_ScaleForPixelHeight(&info, (float)pixelHeight);
    int ascent = 0, descent = 0, lineGap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &lineGap);
    int ascentPx = (int)((float)ascent * scale);

    // A negative count with a codepoint list gives an empty result and still returns true.
    int count = codepoints ? codepointCount : 95;
    out.resize((size_t)(count > 0 ? count : 0));
    for (int i = 0; i < count; i++) {
        RasterGlyph& g = out[(size_t)i];
        g.codepoint = codepoints ? codepoints[i] : 32 + i;
        int advance = 0;
        stbtt_GetCodepointHMetrics(&info, g.codepoint, &advance, nullptr);
        g.advanceX = (int)((float)advance * scale);
        if (g.codepoint == ' ') {
            // Blank cell so the space still owns a rectangle in the atlas.
            g.offsetX = 0;
            g.offsetY = ascentPx;
            g.width = g.advanceX;
            g.height = pixelHeight;
            g.coverage.assign((size_t)g.width * (size_t)g.height, 0);
            continue;
        }
        int w = 0, h = 0, xoff = 0, yoff = 0;
        unsigned char* bmp = stbtt_GetCodepointBitmap(&info, scale, scale, g.codepoint, &w, &h, &xoff, &yoff);
        // A glyph with no bitmap keeps size 0 and no coverage but still gets its advance and
        // offsets.
        g.width = bmp ? w : 0;
        g.height = bmp ? h : 0;
        g.offsetX = xoff;
        g.offsetY = yoff + ascentPx;
        if (bmp) {
            g.coverage.assign(bmp, bmp + (size_t)w * (size_t)h);
            stbtt_FreeBitmap(bmp, nullptr);
        }
    }
    return true;
}

}  // namespace gamelib
