// 2D shapes and textured quads, queued into the immediate-mode batch in the current transform.
// Every filled primitive is emitted counter-clockwise on screen (y down), so it survives back-face culling.
#include "shapes2d.h"

#include "record_hook.h"

#include "raylib.h"
#include "rlgl.h"

#include <cmath>
#include <utility>

namespace {

// Every angle parameter in this file is in degrees.
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
constexpr float kCircleError = 0.5f;  // largest gap, in pixels, between a true arc and its chords

void vertex(Vector2 p) { rlVertex2f(p.x, p.y); }

// With y pointing down, 0 degrees points right and 90 points down, so increasing angles turn
// clockwise on screen.
Vector2 polar(Vector2 c, float radius, float degrees) {
    return Vector2{c.x + std::cos(degrees * kDegToRad) * radius, c.y + std::sin(degrees * kDegToRad) * radius};
}

// Segment count of an arc: at least one per 90 degrees; when the caller asks for fewer, enough for the error bound.
int arcSegments(float startAngle, float endAngle, float radius, int segments) {
    // For example, a full circle needs 4 segments and a 100-degree arc needs 2.
    int minSegments = (int)std::ceil((endAngle - startAngle) / 90.0f);
    if (segments >= minSegments) return segments;
    // th is the central angle of a chord whose sagitta equals kCircleError: cos(th/2) is 1 -
    // error/radius, and c is cos(th) by the double-angle formula. For radius 10, x is 0.95, c is
    // 0.805 and th is about 0.636; ceil(2π/th) is 10, so a full circle gets 10 segments. Radius
    // 100 gives 32.
    float x = 1.0f - kCircleError / radius;
    float c = 2.0f * x * x - 1.0f;
    // A radius at or below 0.25 makes c reach 1 or more and falls through to the minimum.
    if (c >= -1.0f && c < 1.0f) {
        float th = std::acos(c);
        float n = (endAngle - startAngle) * std::ceil(2.0f * 3.14159265358979323846f / th) / 360.0f;
        // Scales the full-circle count by the arc's share of 360. For example, a 90-degree arc of
        // radius 10 gives 2.5, which truncates to 2.
        if (n >= 1.0f && n < 4096.0f) return (int)n;
    }
    return minSegments > 0 ? minSegments : 1;
}

// Orders radii and angles (outer >= inner, end >= start) and settles the segment count; false for an empty arc.
bool normaliseRing(float& innerRadius, float& outerRadius, float& startAngle, float& endAngle, int& segments) {
    // Equal angles draw nothing.
    if (startAngle == endAngle) return false;
    if (outerRadius < innerRadius) std::swap(outerRadius, innerRadius);
    // The clamp keeps arcSegments' radius positive. Segments come from the outer radius because
    // the outer arc is the longest.
    if (outerRadius <= 0.0f) outerRadius = 0.1f;
    if (endAngle < startAngle) std::swap(startAngle, endAngle);
    segments = arcSegments(startAngle, endAngle, outerRadius, segments);
    return true;
}

// The arguments of DrawTriangle and DrawTriangleLines, as the recording back end keeps them.
auto triangleRecord(Vector2 v1, Vector2 v2, Vector2 v3, Color color) {
    return [=](gamelib::DrawRecord& r) {
        r.points[0] = v1;
        r.points[1] = v2;
        r.points[2] = v3;
        r.color = color;
    };
}

// The arguments of DrawRing and DrawRingLines, as the recording back end keeps them.
auto ringRecord(Vector2 center, float innerRadius, float outerRadius, float startAngle, float endAngle, int segments,
                Color color) {
    return [=](gamelib::DrawRecord& r) {
        r.points[0] = center;
        r.inner = innerRadius;
        r.radius = outerRadius;
        r.startAngle = startAngle;
        r.endAngle = endAngle;
        r.segments = segments;
        r.color = color;
    };
}

// Corners of rect turned by the angle whose sine and cosine are s and c about its position,
// which the origin point is pinned to.
void turnedCorners(Rectangle rect, Vector2 origin, float s, float c, Vector2& tl, Vector2& tr, Vector2& bl,
                   Vector2& br) {
    // at(lx, ly) rotates the local offset by the angle and adds rect.x and rect.y, with offsets
    // measured from origin. For example, rect (100,100,20,10), origin (10,5) and 90 degrees (s 1,
    // c 0) put the top-left corner's offset (-10,-5) at (105,90).
    auto at = [&](float lx, float ly) { return Vector2{rect.x + lx * c - ly * s, rect.y + lx * s + ly * c}; };
    tl = at(-origin.x, -origin.y);
    tr = at(-origin.x + rect.width, -origin.y);
    bl = at(-origin.x, -origin.y + rect.height);
    br = at(-origin.x + rect.width, -origin.y + rect.height);
}

void colour(Color c) { rlColor4ub(c.r, c.g, c.b, c.a); }

// Quad given counter-clockwise on screen starting at the top-left corner.
void quad(Vector2 a, Vector2 b, Vector2 c, Vector2 d, Color ca, Color cb, Color cc, Color cd) {
    // Texture 0 is selected before rlBegin, so a texture chosen for an earlier draw doesn't apply
    // to this quad.
    rlSetTexture(0);
    rlBegin(RL_QUADS);
    // The normal, colour and texcoord are set before each rlVertex2f call, which emits the vertex
    // with the current values.
    rlNormal3f(0.0f, 0.0f, 1.0f);
    colour(ca);
    rlTexCoord2f(0.0f, 0.0f);
    vertex(a);
    colour(cb);
    rlTexCoord2f(0.0f, 1.0f);
    vertex(b);
    colour(cc);
    rlTexCoord2f(1.0f, 1.0f);
    vertex(c);
    colour(cd);
    rlTexCoord2f(1.0f, 0.0f);
    vertex(d);
    rlEnd();
}

}  // namespace

void DrawLineV(Vector2 startPos, Vector2 endPos, Color color) {
    gamelib::RecordHook hook;
    // When hook.record returns true, the lambda has stored the arguments and the call ends without
    // queuing anything. Every drawing function below follows the same pattern.
    if (hook.record(gamelib::DrawCall::DrawLineV, [&](gamelib::DrawRecord& r) {
        r.points[0] = startPos;
        r.points[1] = endPos;
        r.color = color;
    }))
        return;
    rlSetTexture(0);
    rlBegin(RL_LINES);
    colour(color);
    vertex(startPos);
    vertex(endPos);
    rlEnd();
}

void DrawLine(int startPosX, int startPosY, int endPosX, int endPosY, Color color) {
    gamelib::RecordHook hook;
    // The record keeps the integer positions without the half-pixel shift added below.
    if (hook.record(gamelib::DrawCall::DrawLine, [&](gamelib::DrawRecord& r) {
        r.points[0] = Vector2{(float)startPosX, (float)startPosY};
        r.points[1] = Vector2{(float)endPosX, (float)endPosY};
        r.color = color;
    }))
        return;
    // Half-pixel offset puts the line on pixel centres.
    DrawLineV(Vector2{(float)startPosX + 0.5f, (float)startPosY + 0.5f}, Vector2{(float)endPosX + 0.5f, (float)endPosY + 0.5f},
              color);
}

void DrawLineEx(Vector2 startPos, Vector2 endPos, float thick, Color color) {
    gamelib::RecordHook hook;
    if (hook.record(gamelib::DrawCall::DrawLineEx, [&](gamelib::DrawRecord& r) {
        r.points[0] = startPos;
        r.points[1] = endPos;
        r.thick = thick;
        r.color = color;
    }))
        return;
    float dx = endPos.x - startPos.x, dy = endPos.y - startPos.y;
    float length = std::sqrt(dx * dx + dy * dy);
    // The negated comparisons also reject NaN, so a zero-length segment or a non-positive
    // thickness queues nothing.
    if (!(length > 0.0f) || !(thick > 0.0f)) return;
    // n is the segment's normal scaled to half the thickness; start-n, start+n, end+n, end-n runs counter-clockwise.
    float s = thick / (2.0f * length);
    // For example, (0,0) to (10,0) with thickness 2 gives s 0.1 and n (0,1), so the corners are
    // (0,-1), (0,1), (10,1), (10,-1).
    Vector2 n{-s * dy, s * dx};
    quad(Vector2{startPos.x - n.x, startPos.y - n.y}, Vector2{startPos.x + n.x, startPos.y + n.y},
         Vector2{endPos.x + n.x, endPos.y + n.y}, Vector2{endPos.x - n.x, endPos.y - n.y}, color, color, color, color);
}

void DrawTriangle(Vector2 v1, Vector2 v2, Vector2 v3, Color color) {
    gamelib::RecordHook hook;
    if (hook.record(gamelib::DrawCall::DrawTriangle, triangleRecord(v1, v2, v3, color))) return;
    // Vertices go out as given: a clockwise triangle is culled like any back face.
    rlSetTexture(0);
    rlBegin(RL_TRIANGLES);
    colour(color);
    vertex(v1);
    vertex(v2);
    vertex(v3);
    rlEnd();
}

void DrawTriangleLines(Vector2 v1, Vector2 v2, Vector2 v3, Color color) {
    gamelib::RecordHook hook;
    if (hook.record(gamelib::DrawCall::DrawTriangleLines, triangleRecord(v1, v2, v3, color))) return;
    // Each edge is its own line pair, so every vertex is emitted twice.
    rlSetTexture(0);
    rlBegin(RL_LINES);
    colour(color);
    vertex(v1);
    vertex(v2);
    vertex(v2);
    vertex(v3);
    vertex(v3);
    vertex(v1);
    rlEnd();
}

void DrawCircleSector(Vector2 center, float radius, float startAngle, float endAngle, int segments, Color color) {
    gamelib::RecordHook hook;
    if (hook.record(gamelib::DrawCall::DrawCircleSector, [&](gamelib::DrawRecord& r) {
        r.points[0] = center;
        r.radius = radius;
        r.startAngle = startAngle;
        r.endAngle = endAngle;
        r.segments = segments;
        r.color = color;
    }))
        return;
    // A non-positive radius becomes 0.1, and reversed angles are swapped so the arc runs from the
    // smaller angle.
    if (radius <= 0.0f) radius = 0.1f;
    if (endAngle < startAngle) std::swap(startAngle, endAngle);
    segments = arcSegments(startAngle, endAngle, radius, segments);
    float step = (endAngle - startAngle) / (float)segments;
    rlSetTexture(0);
    rlBegin(RL_TRIANGLES);
    colour(color);
    for (int i = 0; i < segments; i++) {
        float a = startAngle + step * (float)i;
        // Centre, far end, near end runs counter-clockwise on screen because angles increase
        // clockwise. For example, 0 to 90 degrees in one segment emits the centre, then (cx,
        // cy+r), then (cx+r, cy).
        vertex(center);
        vertex(polar(center, radius, a + step));
        vertex(polar(center, radius, a));
    }
    rlEnd();
}

void DrawCircleV(Vector2 center, float radius, Color color) {
    gamelib::RecordHook hook;
    if (hook.record(gamelib::DrawCall::DrawCircleV, [&](gamelib::DrawRecord& r) {
        r.points[0] = center;
        r.radius = radius;
        r.color = color;
    }))
        return;
    // The fixed 36 segments are 10 degrees each. arcSegments keeps 36 because it is at least the
    // minimum of 4.
    DrawCircleSector(center, radius, 0.0f, 360.0f, 36, color);
}

void DrawCircle(int centerX, int centerY, float radius, Color color) {
    gamelib::RecordHook hook;
    if (hook.record(gamelib::DrawCall::DrawCircle, [&](gamelib::DrawRecord& r) {
        r.points[0] = Vector2{(float)centerX, (float)centerY};
        r.radius = radius;
        r.color = color;
    }))
        return;
    DrawCircleV(Vector2{(float)centerX, (float)centerY}, radius, color);
}

void DrawCircleLinesV(Vector2 center, float radius, Color color) {
    gamelib::RecordHook hook;
    if (hook.record(gamelib::DrawCall::DrawCircleLinesV, [&](gamelib::DrawRecord& r) {
        r.points[0] = center;
        r.radius = radius;
        r.color = color;
    }))
        return;
    rlSetTexture(0);
    rlBegin(RL_LINES);
    colour(color);
    // 36 chords of 10 degrees each. Here the radius is used as given, without the clamp the filled
    // circle applies.
    for (int i = 0; i < 36; i++) {
        vertex(polar(center, radius, 10.0f * (float)i));
        vertex(polar(center, radius, 10.0f * (float)(i + 1)));
    }
    rlEnd();
}

void DrawRing(Vector2 center, float innerRadius, float outerRadius, float startAngle, float endAngle, int segments,
              Color color) {
    gamelib::RecordHook hook;
    if (hook.record(gamelib::DrawCall::DrawRing,
                    ringRecord(center, innerRadius, outerRadius, startAngle, endAngle, segments, color)))
        return;
    if (!normaliseRing(innerRadius, outerRadius, startAngle, endAngle, segments)) return;
    // With no hole, the ring is a filled sector, drawn with the already normalised values.
    if (innerRadius <= 0.0f) {
        DrawCircleSector(center, outerRadius, startAngle, endAngle, segments, color);
        return;
    }
    float step = (endAngle - startAngle) / (float)segments;
    rlSetTexture(0);
    rlBegin(RL_QUADS);
    colour(color);
    for (int i = 0; i < segments; i++) {
        float a = startAngle + step * (float)i;
        // Outer start, inner start, inner end, outer end is counter-clockwise on screen for each
        // segment.
        vertex(polar(center, outerRadius, a));
        vertex(polar(center, innerRadius, a));
        vertex(polar(center, innerRadius, a + step));
        vertex(polar(center, outerRadius, a + step));
    }
    rlEnd();
}

void DrawRingLines(Vector2 center, float innerRadius, float outerRadius, float startAngle, float endAngle, int segments,
                   Color color) {
    gamelib::RecordHook hook;
    if (hook.record(gamelib::DrawCall::DrawRingLines,
                    ringRecord(center, innerRadius, outerRadius, startAngle, endAngle, segments, color)))
        return;
    if (!normaliseRing(innerRadius, outerRadius, startAngle, endAngle, segments)) return;
    // normaliseRing has already made outerRadius the larger radius; only a negative inner radius
    // is raised to 0 here.
    if (innerRadius < 0.0f) innerRadius = 0.0f;
    float step = (endAngle - startAngle) / (float)segments;
    rlSetTexture(0);
    rlBegin(RL_LINES);
    colour(color);
    // Radial caps at both ends, then the outer and inner arcs.
    vertex(polar(center, innerRadius, startAngle));
    vertex(polar(center, outerRadius, startAngle));
    for (int i = 0; i < segments; i++) {
        float a = startAngle + step * (float)i;
        vertex(polar(center, outerRadius, a));
        vertex(polar(center, outerRadius, a + step));
        // A zero inner arc would collapse to the centre, so it is skipped, and the end caps then
        // run from the centre.
        if (innerRadius > 0.0f) {
            vertex(polar(center, innerRadius, a));
            vertex(polar(center, innerRadius, a + step));
        }
    }
    vertex(polar(center, innerRadius, endAngle));
    vertex(polar(center, outerRadius, endAngle));
    rlEnd();
}

void DrawRectanglePro(Rectangle rec, Vector2 origin, float rotation, Color color) {
    gamelib::RecordHook hook;
    if (hook.record(gamelib::DrawCall::DrawRectanglePro, [&](gamelib::DrawRecord& r) {
        r.rect = rec;
        r.points[0] = origin;
        r.rotation = rotation;
        r.color = color;
    }))
        return;
    Vector2 tl, tr, bl, br;
    // The unrotated path gives the same corners as turnedCorners with sine 0 and cosine 1, without
    // the trigonometry.
    if (rotation == 0.0f) {
        float x = rec.x - origin.x, y = rec.y - origin.y;
        tl = Vector2{x, y};
        tr = Vector2{x + rec.width, y};
        bl = Vector2{x, y + rec.height};
        br = Vector2{x + rec.width, y + rec.height};
    } else {
        turnedCorners(rec, origin, std::sin(rotation * kDegToRad), std::cos(rotation * kDegToRad), tl, tr, bl, br);
    }
    // The order top-left, bottom-left, bottom-right, top-right matches quad's counter-clockwise
    // order.
    quad(tl, bl, br, tr, color, color, color, color);
}

void DrawRectangleRec(Rectangle rec, Color color) {
    gamelib::RecordHook hook;
    if (hook.record(gamelib::DrawCall::DrawRectangleRec, [&](gamelib::DrawRecord& r) {
        r.rect = rec;
        r.color = color;
    }))
        return;
    DrawRectanglePro(rec, Vector2{0.0f, 0.0f}, 0.0f, color);
}

void DrawRectangleV(Vector2 position, Vector2 size, Color color) {
    gamelib::RecordHook hook;
    if (hook.record(gamelib::DrawCall::DrawRectangleV, [&](gamelib::DrawRecord& r) {
        r.rect = Rectangle{position.x, position.y, size.x, size.y};
        r.color = color;
    }))
        return;
    DrawRectangleRec(Rectangle{position.x, position.y, size.x, size.y}, color);
}

void DrawRectangle(int posX, int posY, int width, int height, Color color) {
    gamelib::RecordHook hook;
    if (hook.record(gamelib::DrawCall::DrawRectangle, [&](gamelib::DrawRecord& r) {
        r.rect = Rectangle{(float)posX, (float)posY, (float)width, (float)height};
        r.color = color;
    }))
        return;
    DrawRectangleRec(Rectangle{(float)posX, (float)posY, (float)width, (float)height}, color);
}

// Colours counter-clockwise from the top-left corner: top-left, bottom-left, bottom-right, top-right.
void DrawRectangleGradientEx(Rectangle rec, Color topLeft, Color bottomLeft, Color bottomRight, Color topRight) {
    gamelib::RecordHook hook;
    if (hook.record(gamelib::DrawCall::DrawRectangleGradientEx, [&](gamelib::DrawRecord& r) {
        r.rect = rec;
        r.color = topLeft;
        r.colors[0] = topLeft;
        r.colors[1] = bottomLeft;
        r.colors[2] = bottomRight;
        r.colors[3] = topRight;
    }))
        return;
    quad(Vector2{rec.x, rec.y}, Vector2{rec.x, rec.y + rec.height}, Vector2{rec.x + rec.width, rec.y + rec.height},
         Vector2{rec.x + rec.width, rec.y}, topLeft, bottomLeft, bottomRight, topRight);
}

void DrawRectangleGradientV(int posX, int posY, int width, int height, Color top, Color bottom) {
    gamelib::RecordHook hook;
    if (hook.record(gamelib::DrawCall::DrawRectangleGradientV, [&](gamelib::DrawRecord& r) {
        r.rect = Rectangle{(float)posX, (float)posY, (float)width, (float)height};
        r.color = top;
        r.colors[0] = top;
        r.colors[1] = bottom;
    }))
        return;
    DrawRectangleGradientEx(Rectangle{(float)posX, (float)posY, (float)width, (float)height}, top, bottom, bottom, top);
}

void DrawRectangleGradientH(int posX, int posY, int width, int height, Color left, Color right) {
    gamelib::RecordHook hook;
    if (hook.record(gamelib::DrawCall::DrawRectangleGradientH, [&](gamelib::DrawRecord& r) {
        r.rect = Rectangle{(float)posX, (float)posY, (float)width, (float)height};
        r.color = left;
        r.colors[0] = left;
        r.colors[1] = right;
    }))
        return;
    DrawRectangleGradientEx(Rectangle{(float)posX, (float)posY, (float)width, (float)height}, left, left, right, right);
}

void DrawRectangleLinesEx(Rectangle rec, float lineThick, Color color) {
    gamelib::RecordHook hook;
    if (hook.record(gamelib::DrawCall::DrawRectangleLinesEx, [&](gamelib::DrawRecord& r) {
        r.rect = rec;
        r.thick = lineThick;
        r.color = color;
    }))
        return;
    // The border lies inside the rectangle: full-width top and bottom bars, sides between them.
    // A border thicker than half the smaller side fills the rectangle without overlapping itself.
    float half = (rec.width < rec.height ? rec.width : rec.height) / 2.0f;
    // For example, a 10x4 rectangle with thickness 3 clamps to 2. The top bar covers y to y+2, the
    // bottom bar y+2 to y+4, and the side height is 0.
    if (lineThick > half) lineThick = half;
    if (!(lineThick > 0.0f)) return;
    DrawRectangleRec(Rectangle{rec.x, rec.y, rec.width, lineThick}, color);
    DrawRectangleRec(Rectangle{rec.x, rec.y + rec.height - lineThick, rec.width, lineThick}, color);
    float side = rec.height - 2.0f * lineThick;
    // Side bars are drawn only when a gap is left between the top and bottom bars.
    if (side > 0.0f) {
        DrawRectangleRec(Rectangle{rec.x, rec.y + lineThick, lineThick, side}, color);
        DrawRectangleRec(Rectangle{rec.x + rec.width - lineThick, rec.y + lineThick, lineThick, side}, color);
    }
}

void DrawRectangleLines(int posX, int posY, int width, int height, Color color) {
    gamelib::RecordHook hook;
    if (hook.record(gamelib::DrawCall::DrawRectangleLines, [&](gamelib::DrawRecord& r) {
        r.rect = Rectangle{(float)posX, (float)posY, (float)width, (float)height};
        r.thick = 1.0f;
        r.color = color;
    }))
        return;
    DrawRectangleLinesEx(Rectangle{(float)posX, (float)posY, (float)width, (float)height}, 1.0f, color);
}

namespace gamelib {

// Queues one textured quad but selects no texture; the caller must set it first, as DrawTexturePro
// does.
void texturedQuad(Texture2D texture, Rectangle source, Rectangle dest, Vector2 origin, float rotation, Color tint) {
    float w = (float)texture.width, h = (float)texture.height;
    bool flipX = source.width < 0.0f;
    if (flipX) source.width = -source.width;
    if (source.height < 0.0f) source.y -= source.height;  // height stays negative: v runs bottom to top
    // Signs on dest are dropped, so only the signs on source mirror the image.
    if (dest.width < 0.0f) dest.width = -dest.width;
    if (dest.height < 0.0f) dest.height = -dest.height;

    // Corners rotate about the destination's position, which the origin point is pinned to.
    float s = 0.0f, c = 1.0f;
    if (rotation != 0.0f) {
        s = std::sin(rotation * kDegToRad);
        c = std::cos(rotation * kDegToRad);
    }
    Vector2 tl, tr, bl, br;
    turnedCorners(dest, origin, s, c, tl, tr, bl, br);

    float u0 = source.x / w, u1 = (source.x + source.width) / w;
    // For example, source x 0 and width -16 on a 64-wide texture gives u0 0.25 and u1 0, mirroring
    // horizontally.
    if (flipX) {
        float t = u0;
        u0 = u1;
        u1 = t;
    }
    // For example, on a 64-high texture, source y 0 and height -32 becomes y 32, so v0 is 0.5 and
    // v1 is 0, and the top corners sample the lower edge.
    float v0 = source.y / h, v1 = (source.y + source.height) / h;

    rlBegin(RL_QUADS);
    colour(tint);
    rlNormal3f(0.0f, 0.0f, 1.0f);
    rlTexCoord2f(u0, v0);
    vertex(tl);
    rlTexCoord2f(u0, v1);
    vertex(bl);
    rlTexCoord2f(u1, v1);
    vertex(br);
    rlTexCoord2f(u1, v0);
    vertex(tr);
    rlEnd();
}

}  // namespace gamelib

void DrawTexturePro(Texture2D texture, Rectangle source, Rectangle dest, Vector2 origin, float rotation, Color tint) {
    gamelib::RecordHook hook;
    if (hook.record(gamelib::DrawCall::DrawTexturePro, [&](gamelib::DrawRecord& r) {
        r.texture = texture.id;
        r.source = source;
        r.rect = dest;
        r.points[0] = origin;
        r.rotation = rotation;
        r.color = tint;
    }))
        return;
    // A missing or zero-sized texture queues nothing. This check also avoids dividing by a zero
    // size in texturedQuad.
    if (texture.id == 0 || texture.width <= 0 || texture.height <= 0) return;
    rlSetTexture(texture.id);
    gamelib::texturedQuad(texture, source, dest, origin, rotation, tint);
    // Resets to texture 0 so the shapes that follow aren't drawn with this texture.
    rlSetTexture(0);
}

void DrawTextureEx(Texture2D texture, Vector2 position, float rotation, float scale, Color tint) {
    gamelib::RecordHook hook;
    if (hook.record(gamelib::DrawCall::DrawTextureEx, [&](gamelib::DrawRecord& r) {
        r.texture = texture.id;
        r.source = Rectangle{0.0f, 0.0f, (float)texture.width, (float)texture.height};
        r.rect = Rectangle{position.x, position.y, (float)texture.width * scale, (float)texture.height * scale};
        r.rotation = rotation;
        r.color = tint;
    }))
        return;
    Rectangle src{0.0f, 0.0f, (float)texture.width, (float)texture.height};
    // The whole texture, scaled and rotated about position. For example, 32x16 at scale 2 covers
    // 64x32.
    Rectangle dst{position.x, position.y, (float)texture.width * scale, (float)texture.height * scale};
    DrawTexturePro(texture, src, dst, Vector2{0.0f, 0.0f}, rotation, tint);
}

void DrawTextureV(Texture2D texture, Vector2 position, Color tint) {
    gamelib::RecordHook hook;
    if (hook.record(gamelib::DrawCall::DrawTextureV, [&](gamelib::DrawRecord& r) {
        r.texture = texture.id;
        r.source = Rectangle{0.0f, 0.0f, (float)texture.width, (float)texture.height};
        r.rect = Rectangle{position.x, position.y, (float)texture.width, (float)texture.height};
        r.color = tint;
    }))
        return;
    DrawTextureEx(texture, position, 0.0f, 1.0f, tint);
}

void DrawTexture(Texture2D texture, int posX, int posY, Color tint) {
    gamelib::RecordHook hook;
    if (hook.record(gamelib::DrawCall::DrawTexture, [&](gamelib::DrawRecord& r) {
        r.texture = texture.id;
        r.source = Rectangle{0.0f, 0.0f, (float)texture.width, (float)texture.height};
        r.rect = Rectangle{(float)posX, (float)posY, (float)texture.width, (float)texture.height};
        r.color = tint;
    }))
        return;
    DrawTextureEx(texture, Vector2{(float)posX, (float)posY}, 0.0f, 1.0f, tint);
}

void DrawTextureRec(Texture2D texture, Rectangle source, Vector2 position, Color tint) {
    gamelib::RecordHook hook;
    if (hook.record(gamelib::DrawCall::DrawTextureRec, [&](gamelib::DrawRecord& r) {
        r.texture = texture.id;
        r.source = source;
        r.rect = Rectangle{position.x, position.y, std::fabs(source.width), std::fabs(source.height)};
        r.color = tint;
    }))
        return;
    // The destination takes the absolute source size, so a negative source size mirrors the image
    // without moving it.
    Rectangle dst{position.x, position.y, std::fabs(source.width), std::fabs(source.height)};
    DrawTexturePro(texture, source, dst, Vector2{0.0f, 0.0f}, 0.0f, tint);
}
