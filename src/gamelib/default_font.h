// The built-in font: glyph coverage bitmaps generated at build time (default_font_gen) from a Debian font package,
// so the library can draw text when no font file exists at run time.
#pragma once

namespace gamelib {

struct DefaultFontGlyph {
    int codepoint;
    int offsetX;
    int offsetY;
    int advanceX;
    int width;
    int height;
    int start;  // first byte in kDefaultFontCoverage
};

extern const int kDefaultFontSize;
extern const int kDefaultFontGlyphCount;
extern const DefaultFontGlyph kDefaultFontGlyphs[];
extern const unsigned char kDefaultFontCoverage[];

}  // namespace gamelib
