#pragma once
// Building blocks of the shipped gun models: boxes, eight-cornered blocks (wedges, tapered
// stocks), cylinders between two points and rings of them, written into a kgun part.

#include <cmath>

#include "gfx/guns/kgun.h"
#include "raylib.h"
#include "raymath.h"

namespace kgungen {

// A surface: RGB and a pattern id.
struct Paint {
  unsigned char r, g, b, pattern;
};

class Shapes {
 public:
  explicit Shapes(gfx::kgun::Writer& w) : w_(w) {}

  void part(const char* name) { w_.part(name); }

  void tri(Vector3 a, Vector3 b, Vector3 c, Vector3 na, Vector3 nb, Vector3 nc, Paint p) {
    w_.vertex({a, na, p.r, p.g, p.b, p.pattern});
    w_.vertex({b, nb, p.r, p.g, p.b, p.pattern});
    w_.vertex({c, nc, p.r, p.g, p.b, p.pattern});
  }

  // A flat quad, counter-clockwise seen from outside.
  void quad(Vector3 a, Vector3 b, Vector3 c, Vector3 d, Paint p) {
    Vector3 n = Vector3CrossProduct(Vector3Subtract(c, a), Vector3Subtract(d, b));
    const float len = Vector3Length(n);
    n = len > 0 ? Vector3Scale(n, 1.0f / len) : Vector3{0, 1, 0};
    tri(a, b, c, n, n, n, p);
    tri(a, c, d, n, n, n, p);
  }

  // Eight corners, indexed by bits x (1), y (2), z (4) of the box they deform.
  void block(const Vector3 (&c)[8], Paint p) {
    quad(c[0], c[4], c[6], c[2], p);  // -x
    quad(c[1], c[3], c[7], c[5], p);  // +x
    quad(c[0], c[1], c[5], c[4], p);  // -y
    quad(c[2], c[6], c[7], c[3], p);  // +y
    quad(c[0], c[2], c[3], c[1], p);  // -z
    quad(c[4], c[5], c[7], c[6], p);  // +z
  }

  void box(Vector3 centre, Vector3 size, Paint p) {
    const Vector3 h = Vector3Scale(size, 0.5f);
    Vector3 c[8];
    for (int k = 0; k < 8; k++)
      c[k] = {centre.x + (k & 1 ? h.x : -h.x), centre.y + (k & 2 ? h.y : -h.y), centre.z + (k & 4 ? h.z : -h.z)};
    block(c, p);
  }

  // A block of width w (across x) whose side profile (y, z) is given by four points:
  // back-bottom, back-top, front-bottom, front-top.
  void profile(float w, Vector2 backBottom, Vector2 backTop, Vector2 frontBottom, Vector2 frontTop, Paint p,
               float x = 0) {
    const Vector2 yz[4] = {backBottom, backTop, frontBottom, frontTop};  // by bits y (1) and z (2)
    Vector3 c[8];
    for (int k = 0; k < 8; k++) {
      const Vector2 q = yz[((k >> 1) & 1) | (((k >> 2) & 1) << 1)];
      c[k] = {x + (k & 1 ? w / 2 : -w / 2), q.x, q.y};
    }
    block(c, p);
  }

  // A capped cylinder from a to b.
  void cylinder(Vector3 a, Vector3 b, float radius, Paint p, int sides = 16, bool caps = true) {
    const Vector3 d = Vector3Normalize(Vector3Subtract(b, a));
    const Vector3 helper = std::fabs(d.y) < 0.9f ? Vector3{0, 1, 0} : Vector3{1, 0, 0};
    const Vector3 u = Vector3Normalize(Vector3CrossProduct(helper, d));
    const Vector3 v = Vector3CrossProduct(d, u);
    for (int k = 0; k < sides; k++) {
      const float t0 = 2 * PI * (float)k / (float)sides, t1 = 2 * PI * (float)(k + 1) / (float)sides;
      const Vector3 n0 = Vector3Add(Vector3Scale(u, std::cos(t0)), Vector3Scale(v, std::sin(t0)));
      const Vector3 n1 = Vector3Add(Vector3Scale(u, std::cos(t1)), Vector3Scale(v, std::sin(t1)));
      const Vector3 a0 = Vector3Add(a, Vector3Scale(n0, radius)), a1 = Vector3Add(a, Vector3Scale(n1, radius));
      const Vector3 b0 = Vector3Add(b, Vector3Scale(n0, radius)), b1 = Vector3Add(b, Vector3Scale(n1, radius));
      tri(a0, a1, b1, n0, n1, n1, p);
      tri(a0, b1, b0, n0, n1, n0, p);
      if (caps) {
        const Vector3 nd = Vector3Negate(d);
        tri(b, b0, b1, d, d, d, p);
        tri(a, a1, a0, nd, nd, nd, p);
      }
    }
  }

  // A cylinder along z at (x, y) from z0 to z1.
  void tubeZ(float x, float y, float z0, float z1, float radius, Paint p, int sides = 16) {
    cylinder({x, y, z0}, {x, y, z1}, radius, p, sides);
  }

 private:
  gfx::kgun::Writer& w_;
};

}  // namespace kgungen
