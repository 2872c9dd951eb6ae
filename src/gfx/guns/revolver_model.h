#pragma once
// The revolver model record, shared by the revolver's loading and drawing code.

#include "raylib.h"

namespace gfx {

constexpr int kRevolverSlots = 8;
// Slot order of the part meshes.
enum RevolverSlot { kFrame, kCylinder, kCrane, kEjector, kHammer, kTrigger, kRound, kEmpty };

struct RevolverModel {
  bool loaded = false;
  Mesh parts[kRevolverSlots] = {};
  bool filled[kRevolverSlots] = {};  // a part of that name was read (possibly empty)
  Vector3 muzzle = {0, 0.062f, 0.2535f};
  Vector3 cylAxis = {0, 0.0483f, 0.044f};
  Vector3 chamber = {0, 0.062f, 0.0445f};
  Vector3 craneHinge = {0.0085f, 0.0245f, 0.044f};
  Vector3 hammerPivot = {0, 0.045f, 0.033f};
  Vector3 triggerPivot = {0, 0.0265f, 0.0585f};
  Vector3 twirl = {0, 0.006f, 0.0575f};
};

const RevolverModel& revolverModel();
const char* revolverSlotName(int slot);
// Chamber i with the crane closed and the cylinder at rest.
Matrix revolverChamberLocal(int i);

}  // namespace gfx
