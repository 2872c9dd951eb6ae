// Drawing the particle effects: solids (holes, drops, casings, chips, tracers) through the
// renderer's batches and meshes, puffs into the smoke field, sprites as additive billboards.
#include <algorithm>
#include <cmath>

#include "gfx/render/colors.h"
#include "gfx/render/effects.h"
#include "gfx/render/metaballs.h"
#include "gfx/render/pixels.h"
#include "gfx/render/renderer.h"
#include "raymath.h"
#include "rlgl.h"

namespace gfx {

namespace {

// The value is clamped before narrowing, so a fade that goes negative (such as a tracer past age
// 0.2) gives alpha 0 rather than a wrapped value.
Color withAlpha(Color c, float a) {
    c.a = (unsigned char)std::clamp(a, 0.0f, 255.0f);
    return c;
}

void drawHoles(Renderer& r, const std::vector<Effects::Hole>& holes) {
    for (const Effects::Hole& h : holes) {
        // A hole stays opaque until age 40, then fades linearly to nothing over 5 more. For
        // example, age 42.5 gives K = 0.5 and alpha 127.
        float K = h.age <= 40.0f ? 1.0f : std::max(1.0f - (h.age - 40.0f) / 5.0f, 0.0f);
        if (K <= 0.0f) continue;
        Vector3 n = h.normal;
        // {-n.z, 0, n.x} is perpendicular to the normal. For nearly vertical normals that vector
        // is near zero length, so the x axis is used instead.
        Vector3 tangent = std::fabs(n.y) < 0.9f ? Vector3Normalize(Vector3{-n.z, 0.0f, n.x}) : Vector3{1, 0, 0};
        // R is the tangent turned by the hole's angle about the normal. X completes the frame, so
        // each hole's elliptical disc has its own orientation.
        Vector3 R = Vector3Add(Vector3Scale(tangent, std::cos(h.angle)),
                               Vector3Scale(Vector3CrossProduct(n, tangent), std::sin(h.angle)));
        Vector3 X = Vector3CrossProduct(n, R);
        float alpha = std::trunc(255.0f * K);
        Color rim = withAlpha(mix(h.color, Color{236, 220, 190, 255}, 0.35f), alpha);
        // The wide, light rim is an ellipse 1.9 by 1.5 times the size. The dark centre is lifted
        // 0.002 along the normal so it lies over the rim.
        r.batchDisc(basis(Vector3Scale(X, 1.9f * h.size), Vector3Scale(n, 0.003f), Vector3Scale(R, 1.5f * h.size), h.pos),
                    rim, 0.1f);
        r.batchDisc(basis(Vector3Scale(X, h.size), Vector3Scale(n, 0.004f), Vector3Scale(R, h.size),
                          Vector3Add(h.pos, Vector3Scale(n, 0.002f))),
                    Color{28, 22, 18, (unsigned char)alpha}, 0.6f);
    }
}

void drawCasings(Renderer& r, const std::vector<Effects::Casing>& casings) {
    for (const Effects::Casing& k : casings) {
        float g = 0.0085f;
        // After age 38 the radius shrinks linearly and reaches zero at age 40. For example, age 39
        // halves g.
        if (k.age > 38.0f) {
            float l = std::max(1.0f - (k.age - 38.0f) * 0.5f, 0.0f);
            if (l <= 0.0f) continue;
            g *= l;
        }
        Vector3 c, a;
        // A resting casing lies along its stored direction, with its centre set so it sits on the
        // ground. A flying casing uses its spinning axis instead.
        if (k.resting) {
            c = Vector3{k.pos.x, k.pos.y - 0.01f + g, k.pos.z};
            a = k.lie;
        } else {
            c = k.pos;
            a = Effects::casingAxis(k);
        }
        // The body spans ±0.024 along the axis. A thicker short rod near the −a end forms the rim,
        // and a flattened dark disc at the +a end forms the open mouth.
        r.batchRod(Vector3Subtract(c, Vector3Scale(a, 0.024f)), Vector3Add(c, Vector3Scale(a, 0.024f)), g,
                   Color{226, 172, 64, 255}, 0.15f);
        r.batchRod(Vector3Subtract(c, Vector3Scale(a, 0.026f)), Vector3Subtract(c, Vector3Scale(a, 0.021f)), 1.25f * g,
                   Color{196, 146, 52, 255}, 0.1f);
        Matrix mouth = MatrixMultiply(MatrixMultiply(MatrixScale(0.8f * g, 0.002f, 0.8f * g), alignY(a)),
                                      MatrixTranslate(c.x + 0.024f * a.x, c.y + 0.024f * a.y, c.z + 0.024f * a.z));
        r.batchDisc(mouth, Color{60, 44, 24, 255}, 0.0f);
    }
}

void drawTracers(Renderer& r, const std::vector<Effects::Tracer>& tracers) {
    for (const Effects::Tracer& t : tracers) {
        Vector3 span = Vector3Subtract(t.to, t.from);
        // Tracers spanning 0.1 or less are skipped.
        if (Vector3Length(span) <= 0.1f) continue;
        // The head fraction v runs from 0.35 at age 0 to 1 by age 0.0195. The tail w trails the
        // head by at most 0.75 of the span. For example, at age 0.015, v = 0.85 and w = 0.1. f
        // fades both rods out by age 0.2.
        float v = std::min(t.age / 0.03f + 0.35f, 1.0f);
        float w = std::max(v - 0.75f, 0.0f);
        float f = 1.0f - t.age / 0.2f;
        Vector3 a = Vector3Add(t.from, Vector3Scale(span, w));
        Vector3 b = Vector3Add(t.from, Vector3Scale(span, v));
        r.batchRod(a, b, 0.017f, withAlpha(t.color, std::trunc(245.0f * f)), 1.0f);
        r.batchRod(a, b, 0.045f, withAlpha(t.color, std::trunc(80.0f * f)), 1.0f);
    }
}

}  // namespace

void Effects::drawSolid(Renderer& r) const {
    // The opaque drops and chips go first, in one draw per kind: before the decals, casings and
    // tracers, as when each was drawn at once.
    for (const Particle& p : particles) {
        if (p.kind != Drop) continue;
        // A drop stretches along its velocity: the half-length is (1 + min(0.25·speed,
        // 2.5))·size/2. For example, speed 4 gives exactly the size. A near-still drop points
        // down.
        float s = Vector3Length(p.vel);
        Vector3 u = s > 0.01f ? Vector3Scale(p.vel, 1.0f / s) : Vector3{0, -1, 0};
        float L = (std::min(0.25f * s, 2.5f) + 1.0f) * p.size * 0.5f;
        r.batchCapsule(Vector3Subtract(p.pos, Vector3Scale(u, L)), Vector3Add(p.pos, Vector3Scale(u, L)),
                       0.5f * p.size, p.color, 0.15f);
    }
    for (const Particle& p : particles) {
        if (p.kind != Settle) continue;
        // Chips shrink to nothing over the last 30% of their life. For example, with life 2 and
        // age 1.7, P = 0.5, so s is half the size. They are flattened to 0.4 height and tumble at
        // age·spin.
        float P = std::max((p.age - 0.7f * p.life) / (0.3f * p.life), 0.0f);
        float s = p.size * (1.0f - P);
        Matrix m = MatrixMultiply(MatrixMultiply(MatrixScale(s, 0.4f * s, s),
                                                 MatrixRotateXYZ(Vector3{p.age * p.spin, 0.7f * p.age * p.spin, 0.0f})),
                                  MatrixTranslate(p.pos.x, p.pos.y, p.pos.z));
        r.batchMesh(r.cube, m, p.color, 0.3f);
    }
    // This flush submits the drops and chips before the holes and casings are batched. The second
    // flush submits the rest before returning.
    r.flushBatch();
    drawHoles(r, holes);
    drawCasings(r, casings);
    drawTracers(r, tracers);
    r.flushBatch();
}

void Effects::drawPuffs(Renderer& r, Metaballs& smoke, const Camera3D& camera, bool puffs, bool wisps) const {
    for (const Particle& p : particles) {
        // drawPuffs and reachPuffs share the same filter, size and weight, so the smoke is told
        // the reach of exactly the puffs it later draws.
        if (!((puffs && p.kind == Puff) || (wisps && p.kind == Wisp))) continue;
        smoke.puff(camera, r.glowTex, p.pos, 0.8f * p.size, p.color, puffWeight(p));
    }
}

void Effects::reachPuffs(const Renderer& r, Metaballs& smoke, const Camera3D& camera, bool puffs, bool wisps) const {
    for (const Particle& p : particles) {
        if (!((puffs && p.kind == Puff) || (wisps && p.kind == Wisp))) continue;
        smoke.reach(camera, r.glowTex, p.pos, 0.8f * p.size, puffWeight(p));
    }
}

void Effects::drawSprites(Renderer& r, const Camera3D& camera) const {
    // Sprites are skipped in depth-only passes. The active batch is flushed first so earlier
    // geometry is not drawn with additive blending and depth writes off.
    if (r.depthOnly) return;
    rlDrawRenderBatchActive();
    rlDisableDepthMask();
    BeginBlendMode(BLEND_ADDITIVE);
    for (const Particle& p : particles) {
        if (p.kind != Sprite) continue;
        Color c = p.color;
        // Alpha fades linearly to zero at end of life, and is held at zero beyond it.
        c.a = (unsigned char)std::trunc((float)p.color.a * std::max(1.0f - p.age / p.life, 0.0f));
        DrawBillboard(camera, r.glowTex, p.pos, p.size, c);
    }
    EndBlendMode();
    rlEnableDepthMask();
}

void Pixels::draw(Renderer& renderer) {
    // In a depth-only pass, pixels are only collected, not drawn.
    if (renderer.depthOnly) {
        collect();
        return;
    }
    drawWith(renderer.glowTex);
}

}  // namespace gfx
