// Glyph rasterisation over stb_truetype, shared by LoadFontEx and the build-time default-font generator.
// Plain data only: no GL, no raylib types, so the generator can link it without the rest of the library.
#pragma once

#include <vector>

namespace gamelib {

struct RasterGlyph {
    int codepoint = 0;
    int offsetX = 0;   // pen-relative left edge of the bitmap, pixels
    int offsetY = 0;   // top edge below the line top (baseline-relative offset + ascent)
    int advanceX = 0;  // (int)(advance * scale)
    int width = 0;
    int height = 0;
    std::vector<unsigned char> coverage;  // width*height bytes, 0..255
};

// Rasterises the given codepoints (32..126 when `codepoints` is null) at `pixelHeight` from a TrueType/OpenType
// blob. A space gets an empty bitmap of its advance by the pixel height, as the atlas packer expects.
// Returns false when the blob is not a font; missing glyphs come back as the font's "missing" glyph.
bool rasterizeFont(const unsigned char* fontData, int dataSize, int pixelHeight, const int* codepoints, int codepointCount,
                   std::vector<RasterGlyph>& out);

}  // namespace gamelib
