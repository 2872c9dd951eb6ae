// Recording back end of the 2D calls: the switch, the fixed-advance font and the look-ups.
#include "draw_record.h"

#include <cstring>
#include <memory>
#include <vector>

#include "font_raster.h"
#include "raymath.h"
#include "record_hook.h"
#include "rlgl.h"

namespace gamelib {
namespace {

// Non-null exactly while recording; it must stay alive until stopRecording.
std::vector<DrawRecord>* gSink = nullptr;
bool gAlsoDraw = false;
// Raised by RecordHook::finish while an outer recorded call draws, so the nested 2D calls it makes
// are not recorded again.
int gDepth = 0;  // 2D calls running inside a recorded call that also draws

constexpr int kFirstGlyph = 32, kGlyphCount = 95;
constexpr int kFixedBaseSize = 100;

}  // namespace

bool recordingOn() { return gSink != nullptr; }

void startRecording(std::vector<DrawRecord>* sink, bool alsoDraw) {
    gSink = sink;
    gAlsoDraw = alsoDraw;
    gDepth = 0;
}

void stopRecording() {
    gSink = nullptr;
    gAlsoDraw = false;
    gDepth = 0;
}

bool isRecording() { return gSink != nullptr; }

RecordHook::~RecordHook() {
    if (entered_) gDepth--;
}

// Needs recording to be on; returns null when nested. The record stays valid only until the next
// append, since emplace_back can reallocate the sink.
DrawRecord* RecordHook::begin(DrawCall call) {
    if (gDepth > 0) return nullptr;
    gSink->emplace_back();
    DrawRecord& r = gSink->back();
    r.call = call;
    // Captured now so onScreen can later map the record's points as they stood at the call.
    r.transform = rlGetMatrixTransform();
    return &r;
}

// true means record only; with alsoDraw it returns false and raises the depth until this hook is
// destroyed.
bool RecordHook::finish() {
    if (!gAlsoDraw) return true;
    entered_ = true;
    gDepth++;
    return false;
}

const char* drawCallName(DrawCall call) {
    static const char* const kNames[] = {
        "DrawLine",          "DrawLineV",        "DrawLineEx",           "DrawTriangle",
        "DrawTriangleLines", "DrawCircle",       "DrawCircleV",          "DrawCircleSector",
        "DrawCircleLinesV",  "DrawRing",         "DrawRingLines",        "DrawRectangle",
        "DrawRectangleV",    "DrawRectangleRec", "DrawRectanglePro",     "DrawRectangleGradientV",
        "DrawRectangleGradientH", "DrawRectangleGradientEx", "DrawRectangleLines", "DrawRectangleLinesEx",
        "DrawTexture",       "DrawTextureV",     "DrawTextureEx",        "DrawTextureRec",
        "DrawTexturePro",    "DrawText",         "DrawTextEx",           "DrawTextCodepoint",
    };
    // kNames must follow the enum order; values past its end give "?".
    unsigned i = (unsigned)call;
    return i < sizeof kNames / sizeof kNames[0] ? kNames[i] : "?";
}

// Tables match on exact advance; a ninth distinct advance reuses the oldest of eight slots,
// overwriting fonts returned from it. Example: advance 0.5 gives width (int)50.5 = 50, so each
// glyph is 50 by 100.
Font fixedAdvanceFont(unsigned int tag, float advance) {
    // One table per advance in use is enough for tests; the last few stay valid.
    struct Table {
        float advance = -1.0f;
        GlyphInfo glyphs[kGlyphCount];
        Rectangle recs[kGlyphCount];
    };
    static Table tables[8];
    static int next = 0;
    Table* t = nullptr;
    for (Table& candidate : tables)
        if (candidate.advance == advance) t = &candidate;
    if (!t) {
        t = &tables[next];
        next = (next + 1) % 8;
        t->advance = advance;
        int width = (int)(advance * (float)kFixedBaseSize + 0.5f);
        for (int i = 0; i < kGlyphCount; i++) {
            std::memset(&t->glyphs[i], 0, sizeof(GlyphInfo));
            t->glyphs[i].value = kFirstGlyph + i;
            t->glyphs[i].advanceX = width;
            t->recs[i] = Rectangle{0.0f, 0.0f, (float)width, (float)kFixedBaseSize};
        }
    }
    Font f;
    std::memset(&f, 0, sizeof f);
    f.baseSize = kFixedBaseSize;
    f.glyphCount = kGlyphCount;
    f.glyphPadding = 0;
    f.texture.id = tag;
    f.texture.width = 1;
    f.texture.height = 1;
    f.recs = t->recs;
    f.glyphs = t->glyphs;
    return f;
}

// Rasterises only for the metrics; coverage is dropped, and any failure returns an all-zero font.
Font measuringFont(const char* path, int pixelHeight, unsigned int tag) {
    Font f;
    std::memset(&f, 0, sizeof f);
    int size = 0;
    unsigned char* data = LoadFileData(path, &size);
    if (!data) return f;
    std::vector<RasterGlyph> raster;
    const bool ok = rasterizeFont(data, size, pixelHeight, nullptr, 0, raster);
    UnloadFileData(data);
    if (!ok || raster.empty()) return f;
    struct Table {
        std::vector<GlyphInfo> glyphs;
        std::vector<Rectangle> recs;
    };
    static std::vector<std::unique_ptr<Table>> tables;
    // Tables are never removed and their vectors are not touched after data() is taken, so the
    // returned pointers stay valid.
    tables.push_back(std::make_unique<Table>());
    Table& t = *tables.back();
    for (const RasterGlyph& g : raster) {
        GlyphInfo info;
        std::memset(&info, 0, sizeof info);
        info.value = g.codepoint;
        info.offsetX = g.offsetX;
        info.offsetY = g.offsetY;
        info.advanceX = g.advanceX;
        t.glyphs.push_back(info);
        t.recs.push_back(Rectangle{0.0f, 0.0f, (float)g.width, (float)g.height});
    }
    f.baseSize = pixelHeight;
    f.glyphCount = (int)t.glyphs.size();
    f.texture.id = tag;
    f.texture.width = 1;
    f.texture.height = 1;
    f.recs = t.recs.data();
    f.glyphs = t.glyphs.data();
    return f;
}

// Matches only the three text calls on the whole string; the pointers break if records
// reallocates.
std::vector<const DrawRecord*> findText(const std::vector<DrawRecord>& records, const std::string& text) {
    std::vector<const DrawRecord*> out;
    for (const DrawRecord& r : records)
        if ((r.call == DrawCall::DrawTextEx || r.call == DrawCall::DrawText || r.call == DrawCall::DrawTextCodepoint) &&
            r.text == text)
            out.push_back(&r);
    return out;
}

std::vector<const DrawRecord*> findCall(const std::vector<DrawRecord>& records, DrawCall call) {
    std::vector<const DrawRecord*> out;
    for (const DrawRecord& r : records)
        if (r.call == call) out.push_back(&r);
    return out;
}

Vector2 onScreen(const DrawRecord& record, Vector2 point) {
    Vector3 p = Vector3Transform(Vector3{point.x, point.y, 0.0f}, record.transform);
    return Vector2{p.x, p.y};
}

}  // namespace gamelib
