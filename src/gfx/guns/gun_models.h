#pragma once
// The long-gun model table: one kgun file per weapon id 2..8, read once at start-up into static
// GPU meshes by part name plus named anchor points. A missing or broken file leaves the gun
// unloaded; it is then drawn as a box and its anchors answer with fallbacks.

#include <cstdint>

#include "raylib.h"

namespace gfx {

// The model file of each weapon id, relative to the asset folder; null for 0 and 1.
extern const char* const kFiles[9];

// Reads every long-gun model that is not loaded yet, from the asset folder.
void loadGunModels();
// Releases every long-gun mesh and empties the table. Harmless when nothing is loaded.
void unloadGunModels();

// Reads one model file into the entry of a weapon id 2..8 (path may be null: no asset folder).
void loadGunModel(int id, const char* path);

bool gunModelLoaded(uint8_t id);
// A part mesh of a loaded model, or null.
const Mesh* gunModelPart(uint8_t id, const char* name);
// The bounds of a loaded model (the part "round" left out); false when not loaded.
bool gunModelBounds(uint8_t id, Vector3* lo, Vector3* hi);
// Looks an anchor up in a loaded model; false when there is none.
bool gunModelAnchor(uint8_t id, const char* name, Vector3* out);

}  // namespace gfx
