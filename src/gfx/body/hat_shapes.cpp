/*
 * Distance fields and colours for the hats in each hat's own frame, with y up. Each hat namespace
 * has dist, built from ellipsoids, elliptic walls, spheres, capsules and cones combined with
 * smin/smax and roughened by a small noise term. Each also has paint, which chooses a colour by
 * testing which part's field is nearest to the surface point. Brim is a wavy, rim-thickened sheet
 * shared by the cowboy and top hats. The colour helpers clamp channels to 0..255 and always give
 * full alpha; Paint's second number is zero except on the party hat's stripes.
 */
#include "gfx/body/hat_shapes.h"

#include <cmath>

#include "gfx/body/sdf.h"
#include "gfx/body/vec_ops.h"

namespace gfx {
using namespace gfx::bodymath;

namespace {

constexpr float kPi = 3.14159265358979f;

float clamp01(float u) { return u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u); }
// Cubic smoothstep of the clamped input; for example, 0.25 gives 0.15625 and 0.5 gives 0.5.
float smoothstep(float u) {
  u = clamp01(u);
  return u * u * (3.0f - 2.0f * u);
}
using sdf::smax;
using sdf::smin;
// Ellipsoid distance; at the exact centre, minus the smallest radius.
float ellipsoid(Vector3 q, Vector3 r) {
  // The estimate k0(k0-1)/k1 is exact for a sphere: r=1 and q=(2,0,0) give k0=2, k1=2 and distance
  // 1.
  Vector3 a{q.x / r.x, q.y / r.y, q.z / r.z};
  Vector3 b{q.x / (r.x * r.x), q.y / (r.y * r.y), q.z / (r.z * r.z)};
  float k0 = length(a), k1 = length(b);
  // At the centre k1 is zero, so the deepest inside value is used instead of dividing.
  if (k1 <= 1e-9f) return -std::fmin(r.x, std::fmin(r.y, r.z));
  return k0 * (k0 - 1.0f) / k1;
}
// The same measure for an elliptical cylinder about the vertical axis.
float ellipse(float x, float z, float rx, float rz) {
  float ax = x / rx, az = z / rz;
  float bx = x / (rx * rx), bz = z / (rz * rz);
  float k0 = std::sqrt(ax * ax + az * az), k1 = std::sqrt(bx * bx + bz * bz);
  if (k1 <= 1e-9f) return -std::fmin(rx, rz);
  return k0 * (k0 - 1.0f) / k1;
}
// Distance to the intersection of two regions with a rounded corner of radius rho; for example,
// a=b=0.1 with rho=0 gives 0.1414.
float rounded(float a, float b, float rho) {
  float ma = std::fmax(a, 0.0f), mb = std::fmax(b, 0.0f);
  return std::fmin(std::fmax(a, b), 0.0f) + std::sqrt(ma * ma + mb * mb) - rho;
}
float sphere(Vector3 p, Vector3 c, float r) { return length(p - c) - r; }
float capsule(Vector3 p, Vector3 a, Vector3 b, float r) {
  Vector3 pa = p - a, ba = b - a;
  float bb = dot(ba, ba);
  // When a equals b the capsule becomes a sphere around a.
  float h = bb > 0.0f ? clampf(dot(pa, ba) / bb, 0.0f, 1.0f) : 0.0f;
  return length(pa - ba * h) - r;
}
// Angle about the y axis from +z toward +x: a point on +x gives π/2.
float angleAround(Vector3 p) { return std::atan2(p.x, p.z); }
unsigned char channel(float v) {
  if (v < 0.0f) v = 0.0f;
  if (v > 255.0f) v = 255.0f;
  // Clamped, then truncated: 255.9 gives 255 and -3 gives 0.
  return static_cast<unsigned char>(v);
}
Color rgb(float r, float g, float b) { return Color{channel(r), channel(g), channel(b), 255}; }
// w is not clamped; overshoot is caught by the channel clamp.
Color lerpC(Color a, Color b, float w) {
  auto one = [w](unsigned char x, unsigned char y) {
    return static_cast<float>(x) + (static_cast<float>(y) - static_cast<float>(x)) * w;
  };
  return rgb(one(a.r, b.r), one(a.g, b.g), one(a.b, b.b));
}
Paint plain(Color c) { return Paint{c, 0.0f}; }

const Brim kCowboyBrim{0.36f, 0.33f, 0.42f, 0.66f, -0.083f, 0.09f, 0.022f, 0.0085f, 0.003f};
const Brim kTopBrim{0.255f, 0.236f, 0.55f, 0.53f, -0.078f, 0.055f, 0.012f, 0.0065f, 0.0025f};

}  // namespace

Color mulC(Color c, float f) {
  return rgb(static_cast<float>(c.r) * f, static_cast<float>(c.g) * f, static_cast<float>(c.b) * f);
}

// Elliptic distance in the horizontal plane to the outline with x semi-axis a and z semi-axis b,
// negative inside. For example, x=2a, z=0 gives e=2, q=2/a and a distance of a. q is returned so
// callers can detect the centre.
float Brim::rimDistance(float x, float z, float* qOut) const {
  float e = std::sqrt(x * x / (a * a) + z * z / (b * b));
  float q = std::sqrt(x * x / (a * a * a * a) + z * z / (b * b * b * b));
  if (qOut) *qOut = q;
  if (q <= 1e-9f) return -b;
  return e * (e - 1.0f) / q;
}

float Brim::operator()(Vector3 p) const {
  // The brim's height is y0 inside e0, ramping over width w toward the rim. It lifts by L on the x
  // sides and drops by D on the z sides, weighted by each axis's angular share; the 1e-6 avoids
  // 0/0 at the centre.
  auto height = [this](float x, float z) {
    float e = std::sqrt(x * x / (a * a) + z * z / (b * b));
    float s = smoothstep((e - e0) / w);
    float rho2 = x * x + z * z + 1e-6f;
    return y0 + L * s * s * x * x / rho2 - D * s * z * z / rho2;
  };
  float h = height(p.x, p.z);
  // Central differences with a step of 0.002 give the surface slope.
  float hx = (height(p.x + 0.002f, p.z) - height(p.x - 0.002f, p.z)) / 0.004f;
  float hz = (height(p.x, p.z + 0.002f) - height(p.x, p.z - 0.002f)) / 0.004f;
  // The vertical gap divided by √(1+|∇h|²) approximates the perpendicular distance to the sloped
  // sheet.
  float d = std::fabs(p.y - h) / std::sqrt(1.0f + hx * hx + hz * hz);
  float dr = rimDistance(p.x, p.z, nullptr);
  // The thickness is t0 from 0.03 inside the rim inward, rising to t0+t1 at the rim for a rolled
  // edge.
  float t = t0 + t1 * smoothstep((dr + 0.03f) / 0.03f);
  // Gives a sheet t thick on either side of the height surface, closed by a rounded edge at the
  // rim.
  return rounded(d, dr + t, t);
}

// ---- cowboy hat ----------------------------------------------------------------------

namespace cowboy {
namespace {
float crownWall(Vector3 p) {
  // The wall tapers by up to 7.5%, from y=-0.095 to y=0.135.
  float f = 1.0f - 0.075f * clamp01((p.y + 0.095f) / 0.23f);
  return ellipse(p.x, p.z, 0.166f * f, 0.15f * f);
}
float band(Vector3 p) {
  // A shell 0.0045 outside the wall, 0.017 either side of y=-0.059.
  return smax(crownWall(p) - 0.0045f, std::fabs(p.y + 0.059f) - 0.017f, 0.004f);
}
float button(Vector3 p) { return ellipsoid(p - Vector3{0.172f, -0.059f, -0.012f}, {0.006f, 0.017f, 0.017f}); }
}  // namespace

float knot(Vector3 p) {
  float k = ellipsoid(p - Vector3{0.163f, -0.059f, -0.045f}, {0.013f, 0.02f, 0.017f});
  k = std::fmin(k, sdf::roundCone(p, {0.167f, -0.064f, -0.052f}, {0.2f, -0.071f, -0.08f}, 0.0075f, 0.006f));
  k = std::fmin(k, sdf::roundCone(p, {0.167f, -0.064f, -0.04f}, {0.205f, -0.072f, -0.035f}, 0.0075f, 0.006f));
  return k;
}

float dist(Vector3 p) {
  float de = crownWall(p);
  // The wall inflated by 0.04 and cut by the top plane y=0.095 with a 0.04 rounding, then cut flat
  // below y=-0.095.
  float d = std::fmax(rounded(de + 0.04f, p.y - 0.095f, 0.04f), -0.095f - p.y);
  // The negated capsule carves a lengthwise crease in the top, and the two spheres carve dents at
  // ±x on the +z side.
  d = smax(d, -capsule(p, {0.0f, 0.153f, 0.17f}, {0.0f, 0.187f, -0.15f}, 0.05f), 0.028f);
  d = smax(d, -sphere(p, {-0.118f, 0.13f, 0.122f}, 0.046f), 0.03f);
  d = smax(d, -sphere(p, {0.118f, 0.13f, 0.122f}, 0.046f), 0.03f);
  d = smin(d, kCowboyBrim(p), 0.03f);
  d = smin(d, band(p), 0.003f);
  d = smin(d, knot(p), 0.004f);
  d = std::fmin(d, button(p));
  return d + 0.0012f * sdf::noise(p * 1.6f, 1.3f);
}

Paint paint(Vector3 p, Vector3) {
  Color c = mulC(Color{152, 101, 58, 255}, 1.0f + 0.07f * sdf::noise(p * 3.0f, 4.1f));
  float q = 0.0f;
  float dr = kCowboyBrim.rimDistance(p.x, p.z, &q);
  // s ramps from 0 at 0.016 inside the rim to 1 at 0.011 inside, darkening the brim's outer edge.
  float s = q > 1e-9f ? smoothstep((dr + 0.016f) / 0.005f) : 0.0f;
  // Only points within 0.004 of the brim's field are darkened, so the crown keeps its colour.
  if (!(kCowboyBrim(p) < 0.004f)) s = 0.0f;
  c = lerpC(c, Color{104, 66, 36, 255}, s);
  float d = std::fmin(knot(p), band(p));
  // Full dark colour within 0.0015 of the band or knot, fading out by 0.004.
  c = lerpC(c, Color{62, 38, 24, 255}, smoothstep((d - 0.004f) / -0.0025f));
  c = lerpC(c, Color{206, 206, 214, 255}, smoothstep((button(p) - 0.0025f) / -0.002f));
  return plain(c);
}
}  // namespace cowboy

// ---- top hat ---------------------------------------------------------------------------

namespace tophat {
namespace {
float crownWall(Vector3 p) {
  float t = clamp01((p.y + 0.085f) / 0.32f);
  // The wall pinches slightly at mid-height and flares at the top: f is 0.96375 at t=0.5 and 1.055
  // at t=1.
  float f = 1.0f - 0.05f * std::sin(kPi * t) + 0.055f * t * t;
  return ellipse(p.x, p.z, 0.152f * f, 0.142f * f);
}
}  // namespace

float ribbon(Vector3 p) { return smax(crownWall(p) - 0.003f, std::fabs(p.y + 0.049f) - 0.023f, 0.003f); }

float bow(Vector3 p) {
  float a = ellipsoid(p - Vector3{0.153f, -0.049f, -0.03f}, {0.009f, 0.013f, 0.011f});
  float b = ellipsoid(p - Vector3{0.152f, -0.047f, -0.054f}, {0.007f, 0.016f, 0.02f});
  float c = ellipsoid(p - Vector3{0.152f, -0.047f, -0.006f}, {0.007f, 0.016f, 0.02f});
  return smin(smin(a, b, 0.006f), c, 0.006f);
}

float dist(Vector3 p) {
  float de = crownWall(p);
  // The crown is capped by the plane y=0.223 with a 0.012 rounding and cut below y=-0.085.
  float d = std::fmax(rounded(de + 0.012f, p.y - 0.223f, 0.012f), -0.085f - p.y);
  d = smin(d, kTopBrim(p), 0.014f);
  d = smin(d, ribbon(p), 0.002f);
  d = smin(d, bow(p), 0.003f);
  return d + 0.0006f * sdf::noise(p * 1.6f, 2.2f);
}

Paint paint(Vector3 p, Vector3 n) {
  float theta = angleAround(p);
  // The sheen peaks around the angle 0.65 rad, is narrowed by the power 10, and is faded in above
  // y=-0.06. It is strongest on vertical faces, since 1-|n.y| is zero on flat tops.
  float g = std::pow(std::fmax(std::cos(theta - 0.65f), 0.0f), 10.0f);
  float v = smoothstep((p.y + 0.06f) / 0.04f);
  float h = clamp01(0.8f * v * g * (1.0f - std::fabs(n.y)));
  Color c = rgb(30.0f + 56.0f * h, 28.0f + 56.0f * h, 38.0f + 64.0f * h);
  float d = std::fmin(bow(p), ribbon(p));
  // The ribbon and bow colour is full within 0.001 of either, fading out by 0.003.
  c = lerpC(c, Color{178, 34, 48, 255}, smoothstep((d - 0.003f) / -0.002f));
  return plain(c);
}
}  // namespace tophat

// ---- beanie ----------------------------------------------------------------------------

namespace beanie {
namespace {
// The rim sits at y=-0.14 on +z (θ=0) and drops to -0.17 on -z (θ=π).
float rim(float theta) { return -0.14f - 0.015f * (1.0f - std::cos(theta)); }
const Vector3 kRadii{0.207f, 0.172f, 0.203f};
}  // namespace

float body(Vector3 p) {
  float theta = angleAround(p);
  float rh = std::sqrt(p.x * p.x + p.z * p.z);
  float s = smoothstep((p.y + 0.1f) / 0.18f);
  // The ellipsoid's centre slides up to 0.022 toward -z as height rises.
  Vector3 centre{0.0f, -0.09f, -0.006f - 0.022f * s};
  // 44 knit ribs of up to 0.0019, faded to nothing within 0.03 of the axis and full beyond 0.09,
  // so they do not bunch at the top.
  float d = ellipsoid(p - centre, kRadii) +
            smoothstep((rh - 0.03f) / 0.06f) * (0.5f * std::cos(44.0f * theta) + 0.5f) * 0.0019f;
  // Cut away below the rim.
  return smax(d, rim(theta) - p.y, 0.008f);
}

float cuff(Vector3 p) {
  float theta = angleAround(p);
  float c = ellipsoid(p - Vector3{0.0f, -0.09f, -0.006f}, kRadii) - 0.011f +
            (0.5f * std::cos(52.0f * theta) + 0.5f) * 0.0026f;
  // A band 0.062 tall starting at the rim, 0.011 proud of the body, with 52 ribs.
  return smax(std::fabs(p.y - (rim(theta) + 0.031f)) - 0.031f, c, 0.012f);
}

float bobble(Vector3 p) {
  return sphere(p, {0.0f, 0.098f, -0.03f}, 0.058f) + 0.0065f * sdf::noise(p * 9.0f, 0.7f) +
         0.003f * sdf::noise(p * 21.0f, 5.3f);
}

float dist(Vector3 p) {
  return smin(smin(body(p), cuff(p), 0.006f), bobble(p), 0.022f) + 0.001f * sdf::noise(p * 2.0f, 3.3f);
}

Paint paint(Vector3 p, Vector3) {
  float b = body(p), c = cuff(p);
  Color base;
  // Points where the cuff's field is below, or within 0.002 of, the body's take the plain colour;
  // the rest of the body carries a pale stripe 0.095 above the rim.
  if (b + 0.002f > c) {
    base = Color{34, 129, 120, 255};
  } else {
    float v = std::fabs(p.y - (rim(angleAround(p)) + 0.095f)) - 0.014f;
    float s = smoothstep((v - 0.004f) / -0.004f);
    base = rgb(40.0f + 206.0f * s, 150.0f + 94.0f * s, 140.0f + 96.0f * s);
  }
  // Flecks appear where the noise passes 0.35, reaching a weight of 0.8 by 0.55.
  float fleck = clamp01(0.8f * smoothstep((sdf::noise(p * 14.0f, 8.1f) - 0.35f) / 0.2f));
  Color bob = rgb(246.0f - 206.0f * fleck, 244.0f - 94.0f * fleck, 236.0f - 96.0f * fleck);
  // k is 1 where the bobble's field is at or below the nearer of body and cuff, and 0 once it is
  // 0.006 above, so the colour blends across the join.
  float k = smoothstep((bobble(p) - std::fmin(b, c) - 0.006f) / -0.006f);
  return plain(lerpC(base, bob, k));
}
}  // namespace beanie

// ---- cap -------------------------------------------------------------------------------

namespace cap {
namespace {
float button(Vector3 p) { return ellipsoid(p - Vector3{0.0f, 0.058f, -0.008f}, {0.021f, 0.011f, 0.021f}); }
// The bill surface slopes down 0.27 per unit of z past z=0.17 and curves down 0.95x² toward its
// sides.
float billHeight(float x, float z) { return -0.108f - 0.27f * (z - 0.17f) - 0.95f * x * x; }
}  // namespace

float dome(Vector3 p) {
  float theta = angleAround(p);
  float rh = std::sqrt(p.x * p.x + p.z * p.z);
  float d = ellipsoid(p - Vector3{0.0f, -0.115f, -0.008f}, {0.19f, 0.175f, 0.188f});
  float w = smoothstep((rh - 0.02f) / 0.05f);
  float sigma = 0.0f;
  for (int i = 0; i < 6; ++i) {
    // The angle to seam i is wrapped into [-π, π), and ar turns it into arc length at this radius.
    float a = theta - static_cast<float>(i) * kPi / 3.0f + kPi;
    a = std::fmod(a, 2.0f * kPi);
    if (a < 0.0f) a += 2.0f * kPi;
    a -= kPi;
    float ar = a * rh;
    // A Gaussian ridge that falls to 1/e at 0.0035 from each seam.
    sigma += std::exp(-(ar * ar) / 1.225e-5f);
  }
  // The seams stand up to 0.0028 proud, and the term in cos 6θ lifts the panels by up to 0.003
  // between them. Both fade near the axis through w.
  d += w * (0.0028f * std::fmin(sigma, 1.0f) - 0.003f * (0.5f - 0.5f * std::cos(6.0f * theta)));
  // The rim drops by up to 0.03 toward the back, fully from z=-0.2.
  float rimY = -0.118f - 0.03f * smoothstep(p.z / -0.2f);
  return smax(d, rimY - p.y, 0.012f);
}

float bill(Vector3 p) {
  float h = billHeight(p.x, p.z);
  float hx = (billHeight(p.x + 0.002f, p.z) - billHeight(p.x - 0.002f, p.z)) / 0.004f;
  // 0.0729 is 0.27², the bill's constant slope along z, so the vertical gap becomes a
  // perpendicular distance.
  float d = std::fabs(p.y - h) / std::sqrt(1.0f + hx * hx + 0.0729f);
  // The bill outline is an ellipse centred at z=0.17, cut off at z=0.1 where it meets the dome.
  float o = smax(0.1f - p.z, ellipse(p.x, p.z - 0.17f, 0.178f, 0.172f), 0.01f);
  // A sheet 0.0072 thick with a rounded edge.
  return rounded(d, o + 0.0072f, 0.0072f);
}

float dist(Vector3 p) {
  float d = smin(dome(p), bill(p), 0.012f);
  d = smin(d, button(p), 0.006f);
  return d + 0.0008f * sdf::noise(p * 1.6f, 0.4f);
}

Paint paint(Vector3 p, Vector3 n) {
  Color base = mulC(Color{212, 42, 50, 255}, 1.0f + 0.04f * sdf::noise(p * 3.0f, 6.6f));
  Color c = base;
  if (dome(p) > bill(p)) {
    if (n.y < 0.0f) {
      c = lerpC(base, Color{56, 78, 60, 255}, smoothstep(n.y / -0.4f));
    } else if (n.y > 0.0f) {
      float outline = ellipse(p.x, p.z - 0.17f, 0.178f, 0.172f);
      float stitch = 0.28f * smoothstep((std::fabs(outline + 0.02f) - 0.003f) / -0.003f);
      c = mulC(base, 1.0f - smoothstep((p.z - 0.12f) / 0.04f) * stitch);
    }
  }
  for (int i = 0; i < 6; ++i) {
    // Six eyelets at π/6 + iπ/3, between the seams, at y=-0.02.
    float phi = static_cast<float>(i) * kPi / 3.0f + kPi / 6.0f;
    Vector3 centre{0.152f * std::sin(phi), -0.02f, 0.15f * std::cos(phi) - 0.008f};
    c = lerpC(c, Color{95, 18, 22, 255}, smoothstep((length(p - centre) - 0.011f) / -0.004f));
  }
  c = lerpC(c, Color{180, 35, 42, 255}, smoothstep((button(p) - 0.003f) / -0.003f));
  return plain(c);
}
}  // namespace cap

// ---- party hat -------------------------------------------------------------------------

namespace party {
namespace {
// The cone leans about 12.6 degrees toward +x.
Vector3 lean(Vector3 p) {
  // c and s are the cosine and sine of the lean angle; the point is shifted by (-0.01, +0.035)
  // before turning.
  const float c = 0.975897431f, s = 0.218229622f;
  float x = p.x - 0.01f, y = p.y + 0.035f;
  return {c * x - s * y, s * x + c * y, p.z};
}
float cone(Vector3 q) {
  // Round cone from radius 0.1 at y=-0.02 to 0.006 at y=0.285, cut flat below y=-0.018.
  return smax(sdf::roundCone(q, {0.0f, -0.02f, 0.0f}, {0.0f, 0.285f, 0.0f}, 0.1f, 0.006f), -0.018f - q.y,
              0.004f);
}
float ruffle(Vector3 q) {
  float theta = std::atan2(q.x, q.z);
  float r = std::sqrt(q.x * q.x + q.z * q.z);
  // A tube of radius 0.012 around a circle of radius 0.1 at y=-0.008, wavering by 0.0045 26 times
  // around.
  float a = r - 0.1f - 0.0045f * std::sin(26.0f * theta);
  float b = q.y + 0.008f;
  return std::sqrt(a * a + b * b) - 0.012f;
}
float bobbleAt(Vector3 q) {
  return sphere(q, {0.0f, 0.292f, 0.0f}, 0.038f) + 0.0055f * sdf::noise(q * 10.0f, 2.9f) +
         0.0025f * sdf::noise(q * 23.0f, 7.7f);
}
}  // namespace

float bobble(Vector3 p) { return bobbleAt(lean(p)); }

float dist(Vector3 p) {
  Vector3 q = lean(p);
  float d = smin(cone(q), ruffle(q), 0.008f);
  return smin(d, bobbleAt(q), 0.012f);
}

Paint paint(Vector3 p, Vector3) {
  Vector3 q = lean(p);
  float c = cone(q), r = ruffle(q), b = bobbleAt(q);
  // The nearest part decides the colour: bobble first, then ruffle, and otherwise the striped
  // cone.
  if (b < c && b < r) return plain(mulC(Color{255, 220, 64, 255}, 1.0f + 0.12f * sdf::noise(q * 18.0f, 1.1f)));
  if (r < c) return plain(Color{250, 200, 60, 255});
  float theta = std::atan2(q.x, q.z);
  // sin(3θ+42y) winds three stripes up the cone; w goes from 0 to 1 across sin -0.22..0.22 and is
  // returned as Paint's second number.
  float w = smoothstep((std::sin(3.0f * theta + 42.0f * q.y) + 0.22f) / 0.44f);
  return Paint{Color{255, 96, 178, 255}, w};
}
}  // namespace party

// ---- crown -----------------------------------------------------------------------------

namespace crown {
namespace {
const float kBalls[5][2] = {{0.0f, 0.208288f},
                            {0.211013f, 0.064365f},
                            {0.130413f, -0.168509f},
                            {-0.130413f, -0.168509f},
                            {-0.211013f, 0.064365f}};
const float kJewels[4][2] = {
    {0.193361f, 0.059037f}, {0.119504f, -0.154561f}, {-0.119504f, -0.154561f}, {-0.193361f, 0.059037f}};
// Gem colour by jewel index: 0 for the front ellipsoid, then 1..4 for the spheres of kJewels in
// order.
const Color kGems[5] = {
    {214, 24, 56, 255}, {40, 90, 220, 255}, {30, 170, 90, 255}, {40, 90, 220, 255}, {30, 170, 90, 255}};
float velvet(Vector3 p) {
  return smax(ellipsoid(p - Vector3{0.0f, -0.118f, 0.0f}, {0.182f, 0.148f, 0.17f}), -0.12f - p.y, 0.004f);
}
}  // namespace

float circlet(Vector3 p) {
  // t is capped at 1.2, so the flare stops at y=0.004 with f=1.132.
  float t = clampf((p.y + 0.14f) / 0.12f, 0.0f, 1.2f);
  float f = 1.0f + 0.11f * t;
  float de = ellipse(p.x, p.z, 0.196f * f, 0.184f * f);
  float theta = angleAround(p);
  // Points where sin(2.5θ)=0 (θ = k·2π/5, one on +z) reach y=0.005; dips where |sin|=1 sit at
  // y=-0.078.
  float top = -0.078f + 0.083f * (1.0f - std::pow(std::fabs(std::sin(2.5f * theta)), 0.75f));
  // A wall 0.0085 either side of the ellipse.
  float d = std::fabs(de) - 0.0085f;
  // Trimmed by the pointed top edge and by the plane y=-0.142.
  d = smax(smax(d, p.y - top, 0.006f), -0.142f - p.y, 0.004f);
  float y1 = p.y + 0.134f, y2 = p.y + 0.097f;
  // Two rolled bands around the wall, at y=-0.134 with radius 0.0105 and at y=-0.097 with radius
  // 0.0065.
  d = smin(d, std::sqrt(y1 * y1 + de * de) - 0.0105f, 0.004f);
  d = smin(d, std::sqrt(y2 * y2 + de * de) - 0.0065f, 0.004f);
  // One ball on each point at y=0.012.
  for (const auto& b : kBalls) d = smin(d, sphere(p, {b[0], 0.012f, b[1]}, 0.0175f), 0.008f);
  return d;
}

float jewel(Vector3 p, int* index) {
  float best = ellipsoid(p - Vector3{0.0f, -0.116f, 0.192048f}, {0.019f, 0.016f, 0.011f});
  int which = 0;
  for (int i = 0; i < 4; ++i) {
    float d = sphere(p, {kJewels[i][0], -0.116f, kJewels[i][1]}, 0.0105f);
    // The nearest jewel wins, and a tie keeps the earlier one.
    if (d < best) {
      best = d;
      which = i + 1;
    }
  }
  if (index) *index = which;
  return best;
}

float orb(Vector3 p) {
  float d = smin(sphere(p, {0.0f, 0.043f, 0.0f}, 0.017f), capsule(p, {0.0f, 0.06f, 0.0f}, {0.0f, 0.086f, 0.0f}, 0.0045f),
                 0.003f);
  return smin(d, capsule(p, {-0.011f, 0.075f, 0.0f}, {0.011f, 0.075f, 0.0f}, 0.0045f), 0.003f);
}

float dist(Vector3 p) {
  float d = smin(circlet(p), jewel(p, nullptr), 0.002f);
  // The velvet joins with a plain min, leaving a hard crease against the gold.
  d = std::fmin(d, velvet(p) + 0.0012f * sdf::noise(p * 3.0f, 9.9f));
  return smin(d, orb(p), 0.006f);
}

Paint paint(Vector3 p, Vector3) {
  float gold = std::fmin(orb(p), circlet(p));
  int index = 0;
  float j = jewel(p, &index);
  float capD = velvet(p);
  // Velvet only where its field is more than 0.001 below the gold and below the jewels.
  if (capD < gold - 0.001f && capD < j)
    return plain(mulC(Color{132, 20, 42, 255}, 1.0f + 0.1f * sdf::noise(p * 6.0f, 3.7f)));
  // A jewel within 0.0015 of the gold takes its gem colour; everything else is gold.
  if (j < gold + 0.0015f) return plain(kGems[index]);
  return plain(Color{246, 192, 50, 255});
}
}  // namespace crown

}  // namespace gfx
