#pragma once
// Turning a part read from a kgun file into a static GPU mesh, and the shared log wording.

#include "raylib.h"
#include "gfx/guns/kgun.h"

namespace gfx::kgun {

// A mesh that owns copies of the part's arrays (allocator memory), uploaded as a static mesh.
// UploadMesh does nothing without a graphics context, so this also works in tests.
Mesh buildMesh(const Part& part);

const char* faultText(Fault fault);

}  // namespace gfx::kgun
