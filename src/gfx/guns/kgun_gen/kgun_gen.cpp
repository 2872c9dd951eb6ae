// Writes the shipped gun models: the revolver and the seven long guns as kgun files, built from
// boxes, blocks and cylinders with the part and anchor names the gun drawing moves.
// Usage: kgun_gen OUTPUT_FOLDER

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "shapes.h"

namespace kgungen {
namespace {

// Each paint is RGB followed by a pattern id that goes into the vertex's fourth byte unchanged.
// read turns it into alpha 255 minus the id, so kSteel's 16 becomes 239 and the paints with id 0
// become 255.
constexpr Paint kSteel = {64, 70, 88, 16};       // blued steel
constexpr Paint kDark = {36, 38, 44, 0};
constexpr Paint kHardened = {112, 102, 94, 17};   // case-hardened
constexpr Paint kBrass = {216, 170, 82, 18};
constexpr Paint kWood = {146, 82, 42, 24};
constexpr Paint kWoodDark = {112, 62, 34, 24};
constexpr Paint kShell = {176, 42, 34, 0};
constexpr Paint kLead = {132, 132, 142, 0};
constexpr Paint kBore = {12, 12, 14, 0};

using gfx::kgun::Writer;

// A shotgun shell along z: brass head at the back, paper hull in front; z from -0.006 to 0.055.
void shell(Shapes& s, float radius = 0.0105f) {
  // The brass head is 8 percent wider than the hull: with the default radius 0.0105 it is 0.01134,
  // which makes a visible rim. Both tubes have 12 sides and meet at z 0.006.
  s.tubeZ(0, 0, -0.006f, 0.006f, radius * 1.08f, kBrass, 12);
  s.tubeZ(0, 0, 0.006f, 0.055f, radius, kShell, 12);
}

// A rifle cartridge along z, its rim at the back: z from -0.004 to `length`.
void cartridge(Shapes& s, float radius, float length) {
  // The rim is 0.004 deep at 1.25 times the radius. The case takes 70 percent of the length and
  // the bullet the rest, at 0.75 of the radius. For the rifle round (radius 0.0055, length 0.07)
  // the case ends at z 0.049 and the bullet's radius is 0.004125.
  s.tubeZ(0, 0, -0.004f, 0.0f, radius * 1.25f, kBrass, 10);
  s.tubeZ(0, 0, 0.0f, length * 0.7f, radius, kBrass, 10);
  s.cylinder({0, 0, length * 0.7f}, {0, 0, length}, radius * 0.75f, kLead, 10);
}

// Places a trigger blade and a two-box guard relative to (y, z). The guard bottom lies 0.026 below
// y, centred 0.004 in front of z, and the front post stands at the bottom's front end. With the
// shotgun's y -0.045, z 0 and length 0.07, the bottom spans z -0.031 to 0.039 and the post rises
// at z 0.039 from y -0.071 to -0.045.
void triggerAndGuard(Shapes& s, float y, float z, float length, Paint guard) {
  s.box({0, y - 0.004f, z}, {0.006f, 0.028f, 0.006f}, kDark);                             // trigger
  s.box({0, y - 0.026f, z + 0.004f}, {0.008f, 0.004f, length}, guard);                     // guard bottom
  s.box({0, y - 0.013f, z + 0.004f + length / 2}, {0.008f, 0.026f, 0.004f}, guard);        // guard front
}

// Parts go into the file in call order: body, pump, round. The pump is the forend block plus five
// darker rings 0.028 apart, from z 0.255 to 0.367. The round is built around the origin, not
// inside the gun.
Writer shotgun() {
  Writer w;
  Shapes s(w);
  s.part("body");
  s.box({0, 0.0f, 0.03f}, {0.05f, 0.09f, 0.2f}, kSteel);                   // receiver
  s.box({-0.0252f, 0.012f, 0.05f}, {0.002f, 0.03f, 0.06f}, kDark);         // ejection port, right side
  s.tubeZ(0, 0.02f, 0.13f, 0.58f, 0.0135f, kSteel);                        // barrel
  // The bore disc runs from z 0.575 to 0.5805, so its front cap stands 0.0005 past the barrel's
  // end at 0.58 and shows as a dark circle on the muzzle face.
  s.tubeZ(0, 0.02f, 0.575f, 0.5805f, 0.008f, kBore, 10);                   // bore
  s.tubeZ(0, -0.018f, 0.13f, 0.52f, 0.011f, kSteel);                       // magazine tube
  s.box({0, 0.0f, 0.53f}, {0.02f, 0.05f, 0.018f}, kSteel);                 // barrel band
  s.box({0, 0.037f, 0.57f}, {0.006f, 0.008f, 0.006f}, kBrass);             // bead
  // The side profile is given in (y, z). The back spans y -0.14 to 0.03 at z -0.32 and the front
  // spans -0.045 to 0.035 at z -0.07, so the stock narrows toward the receiver.
  s.profile(0.042f, {-0.14f, -0.32f}, {0.03f, -0.32f}, {-0.045f, -0.07f}, {0.035f, -0.07f}, kWood);  // stock
  s.box({0, -0.05f, -0.318f}, {0.044f, 0.19f, 0.008f}, kDark);             // butt plate
  triggerAndGuard(s, -0.045f, 0.0f, 0.07f, kSteel);
  s.part("pump");
  s.box({0, -0.022f, 0.31f}, {0.046f, 0.044f, 0.15f}, kWood);
  for (int k = 0; k < 5; k++) s.box({0, -0.022f, 0.255f + 0.028f * (float)k}, {0.048f, 0.046f, 0.006f}, kWoodDark);
  s.part("round");
  shell(s);
  // Same point as the barrel's axis and front end.
  w.anchor("muzzle", {0, 0.02f, 0.58f});
  w.anchor("port", {0, -0.03f, 0.1f});
  // Unlike muzzle and port, this anchor has only a z value.
  w.anchor("pump_travel", {0, 0, 0.085f});
  w.anchor("eject", {-0.03f, 0.015f, 0.05f});
  return w;
}

// Parts: body (with the scope), bolt, round. The rings are centred at y 0.06 with height 0.05, so
// they reach from 0.035 to 0.085. That spans the gap from the receiver's top at 0.03 into the
// scope tube, whose underside is at 0.092 - 0.014 = 0.078.
Writer rifle() {
  Writer w;
  Shapes s(w);
  s.part("body");
  s.box({0, 0.0f, 0.02f}, {0.044f, 0.06f, 0.22f}, kSteel);                 // receiver
  s.tubeZ(0, 0.01f, 0.13f, 0.77f, 0.011f, kSteel);                         // barrel
  s.tubeZ(0, 0.01f, 0.765f, 0.7705f, 0.0055f, kBore, 10);
  s.profile(0.04f, {-0.075f, 0.14f}, {-0.01f, 0.14f}, {-0.03f, 0.55f}, {0.0f, 0.55f}, kWood);          // forend
  s.profile(0.044f, {-0.08f, -0.36f}, {0.04f, -0.36f}, {-0.06f, -0.09f}, {0.02f, -0.09f}, kWood);      // stock
  s.box({0, -0.02f, -0.358f}, {0.046f, 0.12f, 0.008f}, kDark);
  s.tubeZ(0, 0.092f, -0.045f, 0.26f, 0.014f, kDark);                       // scope tube
  s.tubeZ(0, 0.092f, -0.045f, 0.0f, 0.019f, kDark);                        // eyepiece bell
  s.tubeZ(0, 0.092f, 0.2f, 0.26f, 0.022f, kDark);                          // objective bell
  // The lens cap at z 0.2605 stands just past the objective bell's end at 0.26. Its paint is
  // written inline, with pattern 0.
  s.tubeZ(0, 0.092f, 0.258f, 0.2605f, 0.017f, {90, 150, 190, 0});          // lens
  s.box({0, 0.06f, 0.0f}, {0.016f, 0.05f, 0.016f}, kSteel);                // rings
  s.box({0, 0.06f, 0.17f}, {0.016f, 0.05f, 0.016f}, kSteel);
  triggerAndGuard(s, -0.03f, -0.04f, 0.06f, kSteel);
  s.box({0, -0.05f, 0.03f}, {0.03f, 0.04f, 0.07f}, kSteel);               // magazine well
  s.part("bolt");
  s.tubeZ(0, 0.022f, -0.06f, 0.05f, 0.009f, kHardened);                    // bolt body
  // The handle runs from the bolt body's axis at y 0.022 out to x -0.05. The knob continues about
  // 0.006 further in nearly the same direction.
  s.cylinder({0, 0.022f, -0.04f}, {-0.05f, 0.0f, -0.05f}, 0.004f, kHardened, 8);  // handle, right side
  s.cylinder({-0.05f, 0.0f, -0.05f}, {-0.056f, -0.002f, -0.051f}, 0.009f, kHardened, 10);  // knob
  s.part("round");
  cartridge(s, 0.0055f, 0.07f);
  w.anchor("muzzle", {0, 0.01f, 0.77f});
  w.anchor("bolt", {0, 0.022f, 0});
  w.anchor("bolt_travel", {0, 0, 0.075f});
  w.anchor("scope", {0, 0.092f, -0.045f});
  w.anchor("eject", {-0.03f, 0.03f, 0.0f});
  return w;
}

// Parts: body, bolt, mag; this model has no round part. The fins are rings 0.006 long, one every
// 0.012 from z 0.105, so the sixth (k 5) runs from 0.165 to 0.171 over the barrel.
Writer smg() {
  Writer w;
  Shapes s(w);
  s.part("body");
  s.box({0, 0.015f, 0.0f}, {0.046f, 0.06f, 0.2f}, kSteel);                 // receiver
  s.tubeZ(0, 0.025f, 0.1f, 0.21f, 0.009f, kSteel);                         // barrel
  for (int k = 0; k < 6; k++) s.tubeZ(0, 0.025f, 0.105f + 0.012f * (float)k, 0.111f + 0.012f * (float)k, 0.015f, kSteel, 12);  // fins
  s.tubeZ(0, 0.025f, 0.205f, 0.2105f, 0.0045f, kBore, 8);
  s.profile(0.03f, {-0.09f, -0.07f}, {-0.02f, -0.04f}, {-0.09f, -0.035f}, {-0.02f, -0.005f}, kWood);    // rear grip
  s.profile(0.03f, {-0.085f, 0.13f}, {0.014f, 0.13f}, {-0.08f, 0.16f}, {0.014f, 0.16f}, kWood, 0);       // front grip
  s.profile(0.036f, {-0.05f, -0.19f}, {0.03f, -0.19f}, {-0.02f, -0.1f}, {0.04f, -0.1f}, kWood);         // short stock
  triggerAndGuard(s, -0.02f, -0.005f, 0.05f, kSteel);
  s.box({0, 0.05f, 0.16f}, {0.005f, 0.012f, 0.005f}, kSteel);              // front sight
  s.part("bolt");
  s.box({0, 0.05f, -0.02f}, {0.014f, 0.012f, 0.018f}, kHardened);          // cocking knob on top
  s.part("mag");
  s.box({0, -0.05f, 0.06f}, {0.024f, 0.09f, 0.03f}, kDark);
  s.box({0, -0.097f, 0.06f}, {0.028f, 0.006f, 0.034f}, kSteel);
  w.anchor("muzzle", {0, 0.025f, 0.21f});
  w.anchor("mag", {0, -0.01f, 0.06f});
  // Like pump_travel, this anchor has only a z value.
  w.anchor("mag_lean", {0, 0, 0.0786f});
  w.anchor("eject", {-0.028f, 0.03f, 0.01f});
  return w;
}

// Parts: body, lever, bolt, round. The lever loop is two bars at y -0.05 and -0.085, joined by
// uprights at z -0.045 and 0.045 that are 0.043 tall.
Writer lever() {
  Writer w;
  Shapes s(w);
  s.part("body");
  s.box({0, -0.01f, 0.01f}, {0.04f, 0.07f, 0.14f}, kHardened);             // receiver
  s.tubeZ(0, 0.01f, 0.08f, 0.73f, 0.0105f, kSteel);                        // barrel
  s.tubeZ(0, 0.01f, 0.725f, 0.7305f, 0.005f, kBore, 10);
  s.tubeZ(0, -0.014f, 0.08f, 0.66f, 0.008f, kSteel);                       // magazine tube
  s.profile(0.036f, {-0.035f, 0.08f}, {0.0f, 0.08f}, {-0.03f, 0.34f}, {0.0f, 0.34f}, kWood);           // forend
  s.profile(0.04f, {-0.09f, -0.24f}, {0.02f, -0.24f}, {-0.04f, -0.06f}, {0.022f, -0.06f}, kWood);      // stock
  s.box({0, -0.035f, -0.238f}, {0.042f, 0.11f, 0.006f}, kDark);
  s.box({0, 0.03f, 0.7f}, {0.005f, 0.012f, 0.006f}, kBrass);               // front sight
  // The only body box off the centre line, on the +x side. The gate anchor sits beside it at x
  // 0.0245.
  s.box({0.021f, -0.015f, 0.0f}, {0.002f, 0.02f, 0.03f}, kBrass);          // loading gate
  s.box({0, -0.04f, 0.02f}, {0.006f, 0.02f, 0.006f}, kDark);               // trigger
  s.part("lever");
  // A loop under the receiver, hinged at its front end.
  s.box({0, -0.05f, 0.03f}, {0.011f, 0.01f, 0.1f}, kHardened);             // upper bar
  s.box({0, -0.085f, 0.0f}, {0.011f, 0.009f, 0.095f}, kHardened);          // lower bar
  s.box({0, -0.068f, -0.045f}, {0.011f, 0.043f, 0.009f}, kHardened);       // back
  s.box({0, -0.068f, 0.045f}, {0.011f, 0.043f, 0.009f}, kHardened);        // front
  s.part("bolt");
  s.box({0, 0.028f, -0.03f}, {0.018f, 0.012f, 0.05f}, kSteel);             // bolt on top
  s.box({0, 0.034f, -0.06f}, {0.008f, 0.014f, 0.01f}, kHardened);          // hammer
  s.part("round");
  cartridge(s, 0.0048f, 0.05f);
  w.anchor("muzzle", {0, 0.01f, 0.73f});
  // The upper bar runs from z -0.02 to 0.08, so this anchor lies near its front end.
  w.anchor("lever", {0, -0.05f, 0.075f});
  w.anchor("bolt_travel", {0, 0, 0.06f});
  w.anchor("gate", {0.0245f, -0.029f, -0.008f});
  w.anchor("twirl", {0, -0.07f, 0.0f});
  w.anchor("eject", {0, 0.04f, -0.02f});
  return w;
}

// Parts: body, barrels, round. The barrels' centres are 0.041 apart and each radius is 0.0185,
// which leaves a 0.004 gap. The rib, 0.012 wide at y 0.018, lies over that gap.
Writer coach() {
  Writer w;
  Shapes s(w);
  s.part("body");
  s.box({0, -0.02f, -0.04f}, {0.06f, 0.06f, 0.09f}, kHardened);            // action
  s.box({0, -0.04f, 0.01f}, {0.05f, 0.02f, 0.04f}, kHardened);             // hinge block under the breech
  s.box({0, 0.016f, -0.07f}, {0.008f, 0.012f, 0.02f}, kDark);              // hammer, left
  s.profile(0.05f, {-0.1f, -0.26f}, {0.03f, -0.26f}, {-0.05f, -0.085f}, {0.01f, -0.085f}, kWood);      // stock
  s.box({0, -0.035f, -0.258f}, {0.052f, 0.13f, 0.006f}, kDark);
  triggerAndGuard(s, -0.05f, -0.04f, 0.05f, kHardened);
  s.part("barrels");
  for (float x : {-0.0205f, 0.0205f}) {
    // Each barrel runs from the breech at z 0 to 0.56. Its two dark discs are 0.001 thick and
    // straddle those end caps.
    s.tubeZ(x, 0, 0.0f, 0.56f, 0.0185f, kSteel);
    s.tubeZ(x, 0, -0.0005f, 0.0005f, 0.0135f, kBore, 12);                  // chamber mouth
    s.tubeZ(x, 0, 0.5595f, 0.5605f, 0.0135f, kBore, 12);                   // muzzle
  }
  s.box({0, 0.018f, 0.28f}, {0.012f, 0.006f, 0.54f}, kSteel);              // rib
  s.box({0, 0.024f, 0.55f}, {0.005f, 0.006f, 0.005f}, kBrass);             // bead
  s.profile(0.05f, {-0.035f, 0.03f}, {-0.012f, 0.03f}, {-0.03f, 0.22f}, {-0.012f, 0.22f}, kWood);       // forend
  s.part("round");
  // Larger than the default radius of 0.0105.
  shell(s, 0.0125f);
  w.anchor("muzzle", {0, 0, 0.56f});
  w.anchor("hinge", {0, -0.034f, 0.012f});
  // The breech centre of the +x barrel.
  w.anchor("chamber", {0.0205f, 0, 0});
  w.anchor("eject", {0, 0.0f, 0.0f});
  return w;
}

// Parts: body, bolt, mag. The struts sit at x ±0.012, each 0.22 long and centred at z -0.22. They
// run from the butt at -0.33 to -0.11, just inside the receiver tube, which begins at -0.12.
Writer subgun() {
  Writer w;
  Shapes s(w);
  s.part("body");
  s.tubeZ(0, 0.02f, -0.12f, 0.16f, 0.022f, kSteel);                        // receiver tube
  s.tubeZ(0, 0.02f, 0.16f, 0.34f, 0.009f, kSteel);                         // barrel
  s.tubeZ(0, 0.02f, 0.16f, 0.27f, 0.016f, kDark, 12);                      // barrel shroud
  s.tubeZ(0, 0.02f, 0.335f, 0.3405f, 0.0045f, kBore, 8);
  s.profile(0.028f, {-0.1f, -0.06f}, {-0.0f, -0.03f}, {-0.1f, -0.03f}, {-0.0f, 0.0f}, kDark);           // pistol grip
  s.box({0, 0.0f, -0.33f}, {0.01f, 0.09f, 0.01f}, kSteel);                 // folding stock: butt
  s.box({0.012f, 0.03f, -0.22f}, {0.006f, 0.006f, 0.22f}, kSteel);         // struts
  s.box({-0.012f, 0.03f, -0.22f}, {0.006f, 0.006f, 0.22f}, kSteel);
  s.box({0, -0.03f, -0.33f}, {0.03f, 0.03f, 0.014f}, kDark);
  triggerAndGuard(s, -0.012f, -0.005f, 0.045f, kSteel);
  s.box({0, 0.052f, 0.3f}, {0.004f, 0.014f, 0.004f}, kSteel);              // front sight
  s.box({0, -0.01f, 0.08f}, {0.03f, 0.03f, 0.05f}, kSteel);                // magazine well
  s.part("bolt");
  s.box({-0.03f, 0.02f, 0.02f}, {0.016f, 0.008f, 0.01f}, kHardened);       // charging handle, right side
  s.part("mag");
  s.box({0, -0.07f, 0.08f}, {0.022f, 0.11f, 0.03f}, kDark);
  w.anchor("muzzle", {0, 0.02f, 0.34f});
  w.anchor("bolt_travel", {0, 0, 0.05f});
  w.anchor("mag", {0, -0.02f, 0.08f});
  w.anchor("mag_lean", {0, 0, 0.05f});
  w.anchor("eject", {-0.025f, 0.03f, 0.04f});
  return w;
}

// Parts: body, bolt, mag. The operating slide and its knob sit on the -x side, at x -0.024 and
// -0.03; the eject anchor is on that side too, at -0.025.
Writer carbine() {
  Writer w;
  Shapes s(w);
  s.part("body");
  s.box({0, 0.02f, 0.02f}, {0.036f, 0.04f, 0.18f}, kSteel);                // receiver
  s.tubeZ(0, 0.025f, 0.11f, 0.49f, 0.009f, kSteel);                        // barrel
  s.tubeZ(0, 0.025f, 0.485f, 0.4905f, 0.0045f, kBore, 8);
  s.profile(0.04f, {-0.02f, 0.11f}, {0.02f, 0.11f}, {-0.01f, 0.36f}, {0.03f, 0.36f}, kWood);           // forend
  s.profile(0.044f, {-0.12f, -0.29f}, {0.04f, -0.29f}, {-0.04f, -0.07f}, {0.02f, -0.07f}, kWood);      // stock
  s.box({0, -0.03f, -0.288f}, {0.046f, 0.15f, 0.006f}, kDark);
  s.box({0, 0.005f, 0.37f}, {0.03f, 0.03f, 0.012f}, kSteel);               // barrel band
  s.box({0, 0.055f, 0.46f}, {0.005f, 0.014f, 0.005f}, kSteel);             // front sight
  s.box({0, 0.05f, -0.05f}, {0.012f, 0.012f, 0.01f}, kSteel);              // rear sight
  triggerAndGuard(s, -0.005f, -0.045f, 0.05f, kSteel);
  s.part("bolt");
  s.box({-0.024f, 0.025f, 0.08f}, {0.008f, 0.01f, 0.06f}, kHardened);      // operating slide, right side
  s.box({-0.03f, 0.025f, 0.05f}, {0.012f, 0.012f, 0.01f}, kHardened);      // its knob
  s.part("mag");
  s.box({0, -0.04f, 0.03f}, {0.022f, 0.07f, 0.03f}, kDark);
  w.anchor("muzzle", {0, 0.025f, 0.49f});
  w.anchor("bolt_travel", {0, 0, 0.05f});
  w.anchor("mag", {0, -0.005f, 0.03f});
  w.anchor("mag_lean", {0, 0, 0.04f});
  w.anchor("eject", {-0.025f, 0.04f, 0.03f});
  return w;
}

// The revolver: cylinder axis at (0, 0.046), chamber 0 on top in line with the barrel.
Writer revolver() {
  // These constants tie the parts together. Chamber 0's axis, y = axisY + ring = 0.061, is the
  // barrel's axis. The barrel starts at cylZ1, where the cylinder ends. cylZ 0.04 is the z of the
  // cyl_axis and chamber anchors.
  constexpr float axisY = 0.046f, cylZ0 = 0.014f, cylZ1 = 0.066f, cylZ = 0.04f, ring = 0.015f;
  constexpr Vector3 hinge = {0.0085f, 0.022f, 0.04f};
  Writer w;
  Shapes s(w);
  s.part("frame");
  s.tubeZ(0, axisY + ring, cylZ1, 0.25f, 0.0095f, kSteel);                 // barrel
  s.tubeZ(0, axisY + ring, 0.2495f, 0.2505f, 0.004f, kBore, 10);
  s.box({0, axisY + ring - 0.006f, 0.1f}, {0.012f, 0.014f, 0.06f}, kSteel); // barrel lug
  s.box({0, 0.0755f, 0.04f}, {0.022f, 0.009f, 0.08f}, kSteel);             // top strap
  s.box({0, 0.036f, 0.004f}, {0.028f, 0.072f, 0.02f}, kSteel);             // recoil shield
  s.box({0, 0.014f, 0.04f}, {0.026f, 0.012f, 0.062f}, kSteel);             // bottom strap
  s.box({0, 0.074f, 0.242f}, {0.004f, 0.012f, 0.008f}, kSteel);            // front sight
  s.profile(0.03f, {-0.08f, -0.048f}, {0.008f, -0.006f}, {-0.076f, -0.02f}, {0.008f, 0.014f}, kWood);  // grip
  s.box({0, 0.0f, -0.004f}, {0.032f, 0.016f, 0.022f}, kSteel);             // grip frame
  s.box({0, -0.02f, 0.03f}, {0.006f, 0.004f, 0.05f}, kBrass);              // trigger guard
  s.box({0, -0.004f, 0.054f}, {0.006f, 0.032f, 0.004f}, kBrass);
  s.part("cylinder");
  // The cylinder body starts 0.002 in front of cylZ0, at z 0.016, and has 24 sides.
  s.tubeZ(0, axisY, cylZ0 + 0.002f, cylZ1, 0.025f, kSteel, 24);
  for (int k = 0; k < 6; k++) {
    // Chambers are spaced 60 degrees apart, starting at 90 degrees. k 0 gives x = 0 and y = 0.046
    // + 0.015 = 0.061, the barrel's axis. k 1, at 150 degrees, gives x ≈ -0.013.
    const float a = PI / 2 + (float)k * PI / 3;
    const float x = ring * std::cos(a), y = axisY + ring * std::sin(a);
    s.tubeZ(x, y, cylZ1 - 0.0005f, cylZ1 + 0.0005f, 0.0055f, kBore, 10);       // chamber mouths
    // Each flute sits 30 degrees past its chamber, halfway to the next one. It is at radius
    // 0.0245, just inside the cylinder's 0.025, and spans z 0.031 to 0.061.
    const float f = a + PI / 6;
    s.box({0.0245f * std::cos(f), axisY + 0.0245f * std::sin(f), cylZ + 0.006f}, {0.004f, 0.004f, 0.03f}, kDark);  // flutes
  }
  s.part("crane");
  // A plate 0.012 wide, offset to x 0.004. In y it runs from 0.018, just above the hinge, to 0.05,
  // just past the axis. It lies on the cylinder's front face from z 0.066 to 0.072, with the pin
  // along the hinge axis below it.
  s.profile(0.012f, {hinge.y - 0.004f, cylZ1}, {axisY + 0.004f, cylZ1}, {hinge.y - 0.004f, cylZ1 + 0.006f},
            {axisY + 0.004f, cylZ1 + 0.006f}, kSteel, 0.004f);
  s.tubeZ(hinge.x, hinge.y, cylZ0, cylZ1 + 0.006f, 0.003f, kSteel, 8);
  s.part("ejector");
  // The rod starts where the crane plate ends, at z 0.072. The head overlaps the rod's end, from
  // 0.104 to 0.112.
  s.tubeZ(0, axisY, cylZ1 + 0.006f, 0.108f, 0.0028f, kSteel, 8);           // rod
  s.tubeZ(0, axisY, 0.104f, 0.112f, 0.0042f, kHardened, 10);               // head
  s.tubeZ(0, axisY, cylZ0, cylZ0 + 0.003f, 0.019f, kHardened, 12);         // star
  s.part("hammer");
  s.profile(0.007f, {0.03f, -0.01f}, {0.068f, -0.014f}, {0.03f, -0.004f}, {0.068f, -0.007f}, kSteel);
  s.box({0, 0.07f, -0.017f}, {0.008f, 0.005f, 0.01f}, kSteel);             // spur
  s.part("trigger");
  s.profile(0.006f, {-0.012f, 0.022f}, {0.016f, 0.026f}, {-0.01f, 0.028f}, {0.016f, 0.032f}, kHardened);
  // round and empty share the rim and case shapes along z. empty swaps in a darker inline brass
  // and, instead of a bullet, puts a dark disc at the case mouth, z 0.018.
  s.part("round");
  s.tubeZ(0, 0, -0.027f, -0.0255f, 0.0062f, kBrass, 10);                   // rim
  s.tubeZ(0, 0, -0.0255f, 0.018f, 0.005f, kBrass, 10);                     // case
  s.cylinder({0, 0, 0.018f}, {0, 0, 0.0245f}, 0.0044f, kLead, 10);         // bullet
  s.part("empty");
  s.tubeZ(0, 0, -0.027f, -0.0255f, 0.0062f, kBrass, 10);
  s.tubeZ(0, 0, -0.0255f, 0.018f, 0.005f, {170, 128, 60, 18}, 10);
  s.tubeZ(0, 0, 0.0175f, 0.0185f, 0.0042f, kBore, 8);
  // Built from the same constants, so changing axisY or ring moves these anchors along with the
  // geometry.
  w.anchor("muzzle", {0, axisY + ring, 0.25f});
  w.anchor("cyl_axis", {0, axisY, cylZ});
  w.anchor("chamber", {0, axisY + ring, cylZ});
  w.anchor("crane_hinge", hinge);
  w.anchor("hammer_pivot", {0, 0.032f, -0.006f});
  w.anchor("trigger_pivot", {0, 0.022f, 0.022f});
  w.anchor("twirl", {0, -0.004f, 0.03f});
  return w;
}

// Writes one model file; false after one line on standard error with the system's reason.
bool write(const std::string& dir, const char* name, const Writer& w) {
  // The bytes are built before the file is opened, so a failed open leaves nothing half-built
  // behind.
  const std::vector<unsigned char> bytes = w.bytes();
  // Joined with a forward slash on every platform.
  const std::string path = dir + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  // failure keeps the first errno seen. A short fwrite with errno still 0 is reported as EIO.
  // fclose always runs once the file is open, but its errno is kept only when nothing failed
  // earlier, so the message names the first cause.
  int failure = f ? 0 : errno;
  if (f) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) failure = errno != 0 ? errno : EIO;
    if (std::fclose(f) != 0 && failure == 0) failure = errno;
  }
  if (failure == 0) return true;
  std::fprintf(stderr, "kgun_gen: cannot write %s: %s\n", path.c_str(), std::strerror(failure));
  return false;
}

}  // namespace
}  // namespace kgungen

// Exit code 2 means a wrong argument count, 1 a folder or file failure, and 0 that all eight files
// were written.
int main(int argc, char** argv) {
  using namespace kgungen;
  if (argc != 2) {
    std::fprintf(stderr, "usage: kgun_gen OUTPUT_FOLDER\n");
    return 2;
  }
  const std::string dir = argv[1];
  // Made when missing, as the sound generator makes its folders.
  std::error_code ec;
  // This overload reports failure through ec instead of throwing. A folder that already exists is
  // not an error.
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "kgun_gen: cannot make %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }
  // The first failure ends the run: the others would only repeat its reason.
  const bool ok = write(dir, "revolver.kgun", revolver()) && write(dir, "shotgun.kgun", shotgun()) &&
                  write(dir, "rifle.kgun", rifle()) && write(dir, "smg.kgun", smg()) &&
                  write(dir, "lever.kgun", lever()) && write(dir, "coach.kgun", coach()) &&
                  write(dir, "subgun.kgun", subgun()) && write(dir, "carbine.kgun", carbine());
  return ok ? 0 : 1;
}
