#pragma once
// Coarser levels of a character mesh by quadric edge collapse. Every collapse moves one
// vertex onto a neighbour (a half-edge collapse), so a coarse level uses a subset of the
// full mesh's vertices: positions stay on the modelled surface and everything stored per
// vertex (normal, baked shade, skin weights, paint) carries over exactly. Which collapse
// comes next is chosen by the squared distance it moves the surface (area-weighted plane
// quadrics), plus a penalty for merging vertices whose extra values differ, so joints and
// paint borders keep their vertices longest. Single-threaded and deterministic.

#include <cstdint>
#include <vector>

#include "raylib.h"

namespace gfx::simplify {

struct Input {
  const Vector3* positions = nullptr;
  int vertexCount = 0;
  const uint16_t* indices = nullptr;  // triangle list
  int indexCount = 0;
  // Optional values per vertex (`attributeStride` floats each): a collapse between two
  // vertices costs `attributeWeight` x |difference|^2 x edge length^2 on top of its shape
  // error, so such borders move last.
  const float* attributes = nullptr;
  int attributeStride = 0;
  float attributeWeight = 0.0f;
};

// One coarser level: the input vertices it keeps (ids, ascending) and its triangles, which
// index that list.
struct Level {
  std::vector<uint16_t> vertices;
  std::vector<uint16_t> indices;
  float error = 0.0f;  // largest shape error of a collapse taken so far, as a distance
};

// Successive levels, level i with at most budgets[i] triangles (budgets descending). A level
// keeps more only when no collapse that keeps the mesh a clean surface is left.
std::vector<Level> buildLevels(const Input& in, const std::vector<int>& budgets);

}  // namespace gfx::simplify
