// Fonts and text: TrueType loading into a glyph atlas, the built-in default font, drawing and measuring.
#include "default_font.h"
#include "font_raster.h"
#include "internal.h"
#include "rlgl.h"
#include "record_hook.h"
#include "shapes2d.h"
#include "raylib.h"

#include <stb_rect_pack.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kTtfPadding = 4;       // empty texels around each glyph: no bleeding under filtering and mipmaps
constexpr int kTtfDefaultSize = 32;  // pixel height when a caller passes 0 or less
// Largest side the square atlas may reach; buildFont doubles the side from its starting guess up
// to this value and gives up beyond it.
constexpr int kMaxAtlasSize = 8192;

int gLineSpacing = 2;  // extra pixels between lines, added to the font size
// Cached default font, built lazily by GetFontDefault; a texture id of 0 means it has not been
// built yet, and unloadDefaultFont returns it to that state.
Font gDefaultFont{};

// Zero-filled Font; callers treat a texture id of 0 as failure, and the null pointers and zero
// counts make it harmless to pass to freeFontData.
Font emptyFont() {
    Font f;
    std::memset(&f, 0, sizeof f);
    return f;
}

// Frees each glyph's own bitmap, then the glyph and rectangle arrays. It does not release the
// texture or reset the fields, so callers either reset the font afterwards or stop using it.
void freeFontData(Font& font) {
    if (font.glyphs) {
        for (int i = 0; i < font.glyphCount; i++) std::free(font.glyphs[i].image.data);
    }
    std::free(font.glyphs);
    std::free(font.recs);
}

// Smallest power of two not below v, for example 300 gives 512; any v of 1 or less gives 1.
int nextPow2(int v) {
    int p = 1;
    while (p < v) p <<= 1;
    return p;
}

// Packs glyph bitmaps into one RGBA atlas (white, coverage in alpha) and builds the font's tables.
// Leaves the texture empty; returns false (and frees everything) when the glyphs cannot be packed.
bool buildFont(const std::vector<gamelib::RasterGlyph>& glyphs, int baseSize, int padding, Font& font, Image& atlas) {
    // Both outputs are reset first, so every false return leaves a zero font and an atlas with
    // null data.
    font = emptyFont();
    atlas = Image{nullptr, 0, 0, 0, 0};
    int count = (int)glyphs.size();
    if (count == 0) return false;

    std::vector<stbrp_rect> rects((size_t)count);
    long area = 0;
    // Each rectangle is the glyph plus padding on both sides. A 10x12 glyph with padding 4 becomes
    // 18x20, adding 360 to the area.
    for (int i = 0; i < count; i++) {
        rects[(size_t)i].id = i;
        rects[(size_t)i].w = glyphs[(size_t)i].width + 2 * padding;
        rects[(size_t)i].h = glyphs[(size_t)i].height + 2 * padding;
        area += (long)rects[(size_t)i].w * rects[(size_t)i].h;
    }
    // The start is the smallest side from 64 whose square covers the total area, for example an
    // area of 5000 gives 128. This is only a lower bound, since packing leaves gaps, hence the
    // doubling loop.
    int size = 64;
    while ((long)size * size < area) size *= 2;
    bool packed = false;
    for (; size <= kMaxAtlasSize && !packed; size *= 2) {
        // One node per column of the target width; the nodes are rebuilt for every size tried.
        std::vector<stbrp_node> nodes((size_t)size);
        stbrp_context ctx;
        stbrp_init_target(&ctx, size, size, nodes.data(), size);
        // A return of 1 means every rectangle got a place; each new attempt overwrites the
        // positions from the failed one.
        packed = stbrp_pack_rects(&ctx, rects.data(), count) == 1;
        if (packed) break;
    }
    if (!packed) {
        TraceLog(LOG_WARNING, "FONT: glyphs do not fit in a %dx%d atlas", kMaxAtlasSize, kMaxAtlasSize);
        return false;
    }
    // Only the used height is kept (rounded to a power of two so mipmaps stay exact).
    int used = 1;
    // Bottom edge of the lowest packed rectangle, padding included.
    for (const auto& r : rects) used = r.y + r.h > used ? r.y + r.h : used;
    int height = nextPow2(used);

    // calloc leaves every alpha at 0, so the padding and the unused space stay transparent.
    unsigned char* pixels = (unsigned char*)std::calloc((size_t)size * (size_t)height, 4);
    font.recs = (Rectangle*)std::calloc((size_t)count, sizeof(Rectangle));
    font.glyphs = (GlyphInfo*)std::calloc((size_t)count, sizeof(GlyphInfo));
    // Any allocation that succeeded is released. freeFontData copes with null arrays here because
    // glyphCount is still 0.
    if (!pixels || !font.recs || !font.glyphs) {
        std::free(pixels);
        freeFontData(font);
        font = emptyFont();
        return false;
    }
    for (size_t i = 0; i < (size_t)size * (size_t)height; i++) {
        pixels[4 * i] = pixels[4 * i + 1] = pixels[4 * i + 2] = 255;  // white, so tinting gives the tint colour
    }
    for (int i = 0; i < count; i++) {
        const gamelib::RasterGlyph& g = glyphs[(size_t)i];
        const stbrp_rect& r = rects[(size_t)i];
        // The glyph sits inset by the padding inside its packed cell. Its coverage goes only into
        // the alpha byte, read row by row with the glyph's width as stride.
        int x0 = r.x + padding, y0 = r.y + padding;
        for (int y = 0; y < g.height; y++)
            for (int x = 0; x < g.width; x++)
                pixels[4 * ((size_t)(y0 + y) * (size_t)size + (size_t)(x0 + x)) + 3] = g.coverage[(size_t)y * (size_t)g.width + (size_t)x];
        // Recs exclude the padding; queueGlyph adds it back when it cuts the quad.
        font.recs[i] = Rectangle{(float)x0, (float)y0, (float)g.width, (float)g.height};
        GlyphInfo& info = font.glyphs[i];
        info.value = g.codepoint;
        info.offsetX = g.offsetX;
        info.offsetY = g.offsetY;
        info.advanceX = g.advanceX;
        // Each glyph also keeps its own grey bitmap in GlyphInfo.image.
        info.image = Image{nullptr, g.width, g.height, 1, PIXELFORMAT_UNCOMPRESSED_GRAYSCALE};
        // A glyph with no coverage, such as a blank one, keeps null image data.
        if (!g.coverage.empty()) {
            info.image.data = std::malloc(g.coverage.size());
            if (info.image.data) std::memcpy(info.image.data, g.coverage.data(), g.coverage.size());
        }
    }
    font.baseSize = baseSize;
    font.glyphCount = count;
    font.glyphPadding = padding;
    // The atlas pixels belong to the caller from here on; finishFont uploads and frees them.
    atlas = Image{pixels, size, height, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
    return true;
}

// Uploads the atlas; on failure frees the font's tables and leaves a zero font.
Font finishFont(Font font, Image atlas, bool mipmapped) {
    // The CPU atlas is unloaded whether or not the upload worked.
    font.texture = LoadTextureFromImage(atlas);
    UnloadImage(atlas);
    if (font.texture.id == 0) {
        freeFontData(font);
        return emptyFont();
    }
    // Only GetFontDefault asks for mipmaps; LoadFontEx passes false and keeps the default filter.
    if (mipmapped) {
        GenTextureMipmaps(&font.texture);
        SetTextureFilter(font.texture, TEXTURE_FILTER_TRILINEAR);
    }
    return font;
}

// Runs when the window closes, while its GL context still exists; the next GetFontDefault() builds it again.
void unloadDefaultFont() {
    if (gDefaultFont.texture.id != 0) UnloadTexture(gDefaultFont.texture);
    freeFontData(gDefaultFont);
    gDefaultFont = emptyFont();
}

// Uses advanceX when it is nonzero, otherwise the glyph's width. When withOffset is set, offsetX
// is added to that width. Drawing passes false and measuring passes true, so a 6-wide glyph with
// offsetX 1 and no advance moves the pen 6 but measures 7.
float advanceOf(const Font& font, int index, bool withOffset) {
    const GlyphInfo& g = font.glyphs[index];
    if (g.advanceX != 0) return (float)g.advanceX;
    return font.recs[index].width + (withOffset ? (float)g.offsetX : 0.0f);
}

}  // namespace

// Linear scan that returns the first exact match. With no match it returns the last '?' glyph, or
// index 0 if there is none, so an empty font also yields 0 and callers must check glyphCount.
int GetGlyphIndex(Font font, int codepoint) {
    int fallback = 0;
    for (int i = 0; i < font.glyphCount; i++) {
        if (font.glyphs[i].value == codepoint) return i;
        if (font.glyphs[i].value == '?') fallback = i;
    }
    return fallback;
}

// Global: it changes the line step for every later DrawTextEx and MeasureTextEx call.
void SetTextLineSpacing(int spacing) { gLineSpacing = spacing; }

Font GetFontDefault() {
    // Returns a copy that shares the cached texture and tables.
    if (gDefaultFont.texture.id != 0) return gDefaultFont;
    // Nothing is cached on this path, so a call made after the window opens builds the font.
    if (!IsWindowReady()) return emptyFont();  // needs the GL context
    std::vector<gamelib::RasterGlyph> glyphs((size_t)gamelib::kDefaultFontGlyphCount);
    for (int i = 0; i < gamelib::kDefaultFontGlyphCount; i++) {
        const gamelib::DefaultFontGlyph& d = gamelib::kDefaultFontGlyphs[i];
        gamelib::RasterGlyph& g = glyphs[(size_t)i];
        g.codepoint = d.codepoint;
        g.offsetX = d.offsetX;
        g.offsetY = d.offsetY;
        g.advanceX = d.advanceX;
        g.width = d.width;
        g.height = d.height;
        // Each glyph's bitmap is width*height bytes taken from the shared coverage table, starting
        // at its own offset.
        g.coverage.assign(gamelib::kDefaultFontCoverage + d.start, gamelib::kDefaultFontCoverage + d.start + d.width * d.height);
    }
    Font font;
    Image atlas;
    if (!buildFont(glyphs, gamelib::kDefaultFontSize, kTtfPadding, font, atlas)) return emptyFont();
    gDefaultFont = finishFont(font, atlas, true);
    // The unload callback is registered only when the upload worked.
    if (gDefaultFont.texture.id != 0) gamelib::onCloseWindow(unloadDefaultFont);
    return gDefaultFont;
}

Font LoadFontEx(const char* fileName, int fontSize, const int* codepoints, int codepointCount) {
    if (fontSize <= 0) fontSize = kTtfDefaultSize;
    if (codepointCount <= 0) codepoints = nullptr;  // no list: the printable ASCII range
    int dataSize = 0;
    // A null name or an unreadable file returns a zero font without the warning below.
    unsigned char* data = fileName ? LoadFileData(fileName, &dataSize) : nullptr;
    if (!data) return emptyFont();
    std::vector<gamelib::RasterGlyph> glyphs;
    bool ok = gamelib::rasterizeFont(data, dataSize, fontSize, codepoints, codepointCount, glyphs);
    // The file bytes are released before the result is checked, so both paths free them.
    UnloadFileData(data);
    if (!ok) {
        TraceLog(LOG_WARNING, "FONT: [%s] failed to load font data", fileName);
        return emptyFont();
    }
    Font font;
    Image atlas;
    if (!buildFont(glyphs, fontSize, kTtfPadding, font, atlas)) return emptyFont();
    return finishFont(font, atlas, false);
}

Font LoadFont(const char* fileName) {
    // Any failure falls back to the shared default font, which UnloadFont later leaves alone.
    Font font = LoadFontEx(fileName, kTtfDefaultSize, nullptr, 0);
    if (font.texture.id == 0) return GetFontDefault();
    return font;
}

bool IsFontValid(Font font) {
    // All five conditions must hold; a font from emptyFont fails on each of them.
    return font.baseSize > 0 && font.glyphCount > 0 && font.recs != nullptr && font.glyphs != nullptr && font.texture.id != 0;
}

void UnloadFont(Font font) {
    // Copies of the default font share its texture; only the library lets go of it.
    if (font.texture.id == 0 || font.texture.id == gDefaultFont.texture.id) return;
    // Other copies of this Font share the freed texture and tables and must not be used
    // afterwards.
    UnloadTexture(font.texture);
    freeFontData(font);
}

// Queues one glyph; the batch texture must already be the font's.
static void queueGlyph(const Font& font, int index, Vector2 position, float fontSize, Color tint) {
    // For example, baseSize 32 drawn at fontSize 16 gives 0.5.
    float scale = fontSize / (float)font.baseSize;
    float pad = (float)font.glyphPadding;
    const Rectangle& r = font.recs[index];
    const GlyphInfo& g = font.glyphs[index];
    // The source grows by the padding on each side, so filtering samples the empty texels. The
    // destination moves back by the scaled padding, so with padding 4, offsetX 2 and scale 0.5 the
    // quad starts at position.x - 1 while the glyph pixels still land at offsetX.
    Rectangle src{r.x - pad, r.y - pad, r.width + 2.0f * pad, r.height + 2.0f * pad};
    Rectangle dst{position.x + ((float)g.offsetX - pad) * scale, position.y + ((float)g.offsetY - pad) * scale,
                  src.width * scale, src.height * scale};
    gamelib::texturedQuad(font.texture, src, dst, Vector2{0.0f, 0.0f}, 0.0f, tint);
}

void DrawTextCodepoint(Font font, int codepoint, Vector2 position, float fontSize, Color tint) {
    // When record returns true, the lambda has filled the record and the call ends there without
    // drawing.
    gamelib::RecordHook hook;
    if (hook.record(gamelib::DrawCall::DrawTextCodepoint, [&](gamelib::DrawRecord& r) {
        char utf8[8] = {};
        int bytes = 0;
        const char* encoded = CodepointToUTF8(codepoint, &bytes);
        // At most 7 bytes are copied, so the zeroed buffer stays terminated.
        for (int i = 0; i < bytes && i < 7; i++) utf8[i] = encoded[i];
        r.text = utf8;
        r.rect = Rectangle{position.x, position.y, MeasureTextEx(font, utf8, fontSize, 0.0f).x, fontSize};
        r.fontSize = fontSize;
        r.color = tint;
        r.texture = font.texture.id;
    }))
        return;
    // Unlike DrawTextEx, a font without a texture is not replaced by the default font.
    if (font.glyphCount <= 0 || font.baseSize <= 0 || font.texture.id == 0) return;
    // The texture is set around the single quad and reset to 0 afterwards.
    rlSetTexture(font.texture.id);
    queueGlyph(font, GetGlyphIndex(font, codepoint), position, fontSize, tint);
    rlSetTexture(0);
}

void DrawTextEx(Font font, const char* text, Vector2 position, float fontSize, float spacing, Color tint) {
    if (text == nullptr) return;
    gamelib::RecordHook hook;
    if (hook.record(gamelib::DrawCall::DrawTextEx, [&](gamelib::DrawRecord& r) {
        r.text = text;
        r.rect = Rectangle{position.x, position.y, MeasureTextEx(font, text, fontSize, spacing).x, fontSize};
        r.fontSize = fontSize;
        r.spacing = spacing;
        r.color = tint;
        r.texture = font.texture.id;
    }))
        return;
    // A font without a texture is replaced by the default one, which can still be empty before the
    // window exists.
    if (font.texture.id == 0) font = GetFontDefault();
    if (font.glyphCount <= 0 || font.baseSize <= 0) return;
    float scale = fontSize / (float)font.baseSize;
    float penX = 0.0f, penY = 0.0f;
    rlSetTexture(font.texture.id);  // one texture switch for the whole string
    for (int i = 0; text[i] != '\0';) {
        int bytes = 1;
        // bytes receives the length of the UTF-8 sequence just read, which moves i to the next
        // codepoint.
        int cp = GetCodepointNext(&text[i], &bytes);
        i += bytes;
        if (cp == '\n') {
            // The line step is fontSize + gLineSpacing and is not scaled, matching MeasureTextEx's
            // height.
            penY += fontSize + (float)gLineSpacing;
            penX = 0.0f;
            continue;
        }
        int index = GetGlyphIndex(font, cp);
        // Space and tab move the pen but queue no quad.
        if (cp != ' ' && cp != '\t') queueGlyph(font, index, Vector2{position.x + penX, position.y + penY}, fontSize, tint);
        // Spacing follows every glyph, the last one included.
        penX += advanceOf(font, index, false) * scale + spacing;
    }
    rlSetTexture(0);
}

Vector2 MeasureTextEx(Font font, const char* text, float fontSize, float spacing) {
    Vector2 size{0.0f, 0.0f};
    // Empty text or a font without tables measures (0, 0). Otherwise the height starts at one line
    // of fontSize.
    if (text == nullptr || text[0] == '\0' || font.glyphs == nullptr || font.recs == nullptr || font.baseSize <= 0) return size;
    float scale = fontSize / (float)font.baseSize;
    float lineWidth = 0.0f, widest = 0.0f, height = fontSize;
    int lineCount = 0, mostCodepoints = 0;
    for (int i = 0; text[i] != '\0';) {
        int bytes = 1;
        int cp = GetCodepointNext(&text[i], &bytes);
        i += bytes;
        if (cp == '\n') {
            widest = lineWidth > widest ? lineWidth : widest;
            lineWidth = 0.0f;
            // mostCodepoints keeps the longest line by codepoint count, which need not be the
            // widest line.
            lineCount = 0;
            height += fontSize + (float)gLineSpacing;
            continue;
        }
        // Advances are summed unscaled and scaled once at the end.
        lineWidth += advanceOf(font, GetGlyphIndex(font, cp), true);
        lineCount++;
        mostCodepoints = lineCount > mostCodepoints ? lineCount : mostCodepoints;
    }
    // For "Hi" with advances 5 and 6 at baseSize 10, fontSize 20 and spacing 2, the width is 11*2
    // + 1*2 = 24.
    widest = lineWidth > widest ? lineWidth : widest;
    // One spacing fewer than drawing advances: spacing sits between letters only.
    size.x = widest * scale + (float)(mostCodepoints - 1) * spacing;
    size.y = height;
    return size;
}

void DrawText(const char* text, int posX, int posY, int fontSize, Color color) {
    gamelib::RecordHook hook;
    if (hook.record(gamelib::DrawCall::DrawText, [&](gamelib::DrawRecord& r) {
        r.text = text ? text : "";
        // The recorded width is 0; this call does not measure the text.
        r.rect = Rectangle{(float)posX, (float)posY, 0.0f, (float)fontSize};
        r.fontSize = (float)fontSize;
        r.color = color;
    }))
        return;
    Font font = GetFontDefault();
    if (font.texture.id == 0) return;
    // Sizes below 10 are raised to 10. Spacing is fontSize/10 in integer division, so size 25 gets
    // spacing 2.
    int base = 10;
    if (fontSize < base) fontSize = base;
    DrawTextEx(font, text, Vector2{(float)posX, (float)posY}, (float)fontSize, (float)(fontSize / base), color);
}

int MeasureText(const char* text, int fontSize) {
    // Uses the same size floor and spacing as DrawText, so the result matches what DrawText draws.
    // It returns 0 until the default font can be built, and the width is truncated to an int.
    Font font = GetFontDefault();
    if (font.texture.id == 0) return 0;
    int base = 10;
    if (fontSize < base) fontSize = base;
    return (int)MeasureTextEx(font, text, (float)fontSize, (float)(fontSize / base)).x;
}
