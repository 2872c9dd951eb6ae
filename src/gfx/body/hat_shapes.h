#pragma once
// The six hats as signed distance functions over the hat's own frame (y up, front toward
// +z, origin where the hat meets the head) with paint functions that colour a surface
// point. Pure functions, safe on any thread.

#include "raylib.h"

namespace gfx {

// What a hat's paint gives a surface point: its colour and how far it takes on the
// wearer's colour (0 everywhere but the party hat's stripes).
struct Paint {
  Color colour;
  float weight;
};

// Red, green and blue multiplied by f, clamped to 0..255 and truncated; alpha 255.
Color mulC(Color c, float f);

// The curled brim sheet shared by the cowboy hat and the top hat.
struct Brim {
  float a, b;    // rim semi-axes in x and z
  float e0, w;   // curl starts at e0, complete at e0 + w
  float y0;      // sheet height at the centre
  float L;       // upward curl at the sides
  float D;       // downward dip at front and back
  float t0, t1;  // half-thickness and its extra at the rim
  float operator()(Vector3 p) const;
  // Signed distance to the rim ellipse in the ground plane (negative inside); q is the
  // rim gradient's size, 0 on the axis.
  float rimDistance(float x, float z, float* q) const;
};

namespace cowboy {
float dist(Vector3 p);
Paint paint(Vector3 p, Vector3 n);
float knot(Vector3 p);
}  // namespace cowboy

namespace tophat {
float dist(Vector3 p);
Paint paint(Vector3 p, Vector3 n);
float ribbon(Vector3 p);
float bow(Vector3 p);
}  // namespace tophat

namespace beanie {
float dist(Vector3 p);
Paint paint(Vector3 p, Vector3 n);
float body(Vector3 p);
float cuff(Vector3 p);
float bobble(Vector3 p);
}  // namespace beanie

namespace cap {
float dist(Vector3 p);
Paint paint(Vector3 p, Vector3 n);
float dome(Vector3 p);
float bill(Vector3 p);
}  // namespace cap

namespace party {
float dist(Vector3 p);
Paint paint(Vector3 p, Vector3 n);
float bobble(Vector3 p);
}  // namespace party

namespace crown {
float dist(Vector3 p);
Paint paint(Vector3 p, Vector3 n);
float circlet(Vector3 p);
float jewel(Vector3 p, int* index);
float orb(Vector3 p);
}  // namespace crown

}  // namespace gfx
