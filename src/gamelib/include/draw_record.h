// Recording back end of the 2D drawing calls, for tests of screens and HUD panels.
//
// While recording, every 2D call the game makes (shapes, rectangles, lines, rings, triangles,
// textured quads and text) appends one DrawRecord to a list: which call, its geometry, colours,
// text and the push transform current at the time. Only the outermost call is recorded
// (DrawRectangle is one record, not also the DrawRectangleRec it is made of). By default nothing
// reaches the batch or GL, so a screen can be drawn and checked without a window; with
// `alsoDraw` the calls are recorded and drawn as usual.
//
// Text is measured with the font it is given. Without a window use fixedAdvanceFont(): its
// glyphs need no texture, so MeasureTextEx gives exact, predictable widths.
//
// Typical test:
//     std::vector<gamelib::DrawRecord> calls;
//     { gamelib::ScopedRecording rec(&calls); drawMyScreen(...); }
//     auto texts = gamelib::findText(calls, "DISCONNECTED");
#pragma once

#include <string>
#include <vector>

#include "raylib.h"

namespace gamelib {

// The call that made a record, named after the game library function.
enum class DrawCall : unsigned char {
    DrawLine,
    DrawLineV,
    DrawLineEx,
    DrawTriangle,
    DrawTriangleLines,
    DrawCircle,
    DrawCircleV,
    DrawCircleSector,
    DrawCircleLinesV,
    DrawRing,
    DrawRingLines,
    DrawRectangle,
    DrawRectangleV,
    DrawRectangleRec,
    DrawRectanglePro,
    DrawRectangleGradientV,
    DrawRectangleGradientH,
    DrawRectangleGradientEx,
    DrawRectangleLines,
    DrawRectangleLinesEx,
    DrawTexture,
    DrawTextureV,
    DrawTextureEx,
    DrawTextureRec,
    DrawTexturePro,
    DrawText,
    DrawTextEx,
    DrawTextCodepoint,
};

const char* drawCallName(DrawCall call);

// What one call drew. Fields a call does not use stay zero.
struct DrawRecord {
    DrawCall call = DrawCall::DrawRectangle;
    // Rectangles: the rectangle. Textures: the destination. Text: x, y of the position, the
    // measured width (MeasureTextEx of the same font, size and spacing) and the font size.
    Rectangle rect{};
    Rectangle source{};   // textures: the source rectangle
    Vector2 points[3]{};  // lines: start, end; triangles: the vertices in the order given;
                          // circles and rings: the centre; rectangles and textures: the origin
    float thick = 0.0f;   // lines and outlines; DrawRectangleLinesEx's line width
    float inner = 0.0f;   // rings: inner radius
    float radius = 0.0f;  // circles: radius; rings: outer radius
    float startAngle = 0.0f, endAngle = 0.0f;
    int segments = 0;
    float rotation = 0.0f;  // degrees, rectangles and textures
    Color color{};          // the colour, tint, or first colour of a gradient
    Color colors[4]{};      // gradients: V top, bottom; H left, right; Ex top-left, bottom-left, bottom-right, top-right
    unsigned int texture = 0;  // texture id; text: the font's texture id
    float fontSize = 0.0f, spacing = 0.0f;
    std::string text;
    Matrix transform{};  // the rlgl push transform at the call (identity when none is active)
};

// Starts appending records to `sink` (not cleared). Replaces any recording already running.
void startRecording(std::vector<DrawRecord>* sink, bool alsoDraw = false);
void stopRecording();
bool isRecording();

// Records while it lives.
class ScopedRecording {
public:
    explicit ScopedRecording(std::vector<DrawRecord>* sink, bool alsoDraw = false) { startRecording(sink, alsoDraw); }
    ~ScopedRecording() { stopRecording(); }
    ScopedRecording(const ScopedRecording&) = delete;
    ScopedRecording& operator=(const ScopedRecording&) = delete;
};

// A font for measuring and recording text without a window: the printable ASCII glyphs (32..126),
// each `advance` times the font size wide, so a text of n characters at size s and spacing p
// measures n * advance * s + (n - 1) * p. Its texture id is `tag` (no GL texture exists), so
// records tell fonts apart; use it only while recording, never draw it for real or unload it.
// The tables are static and shared by every call.
Font fixedAdvanceFont(unsigned int tag = 1, float advance = 0.5f);

// A font for measuring and recording text without a window with a real font's metrics: the
// printable ASCII glyphs of the TrueType file at `path`, rasterised at `pixelHeight` as
// LoadFontEx does, so MeasureTextEx gives the widths the game gets from that file. Like
// fixedAdvanceFont its texture id is `tag` and no GL texture exists. A font with no glyphs
// (glyphCount 0) when the file cannot be read. Its tables live as long as the program.
Font measuringFont(const char* path, int pixelHeight, unsigned int tag = 1);

// Records whose text is exactly `text`.
std::vector<const DrawRecord*> findText(const std::vector<DrawRecord>& records, const std::string& text);
// Records made by `call`.
std::vector<const DrawRecord*> findCall(const std::vector<DrawRecord>& records, DrawCall call);
// Where the record's point lands on screen under its push transform (x, y of the transformed point).
Vector2 onScreen(const DrawRecord& record, Vector2 point);

}  // namespace gamelib
