// Small maps and poses shared by the effect tests.
#pragma once
#include <memory>

#include "gfx/body/pose.h"
#include "sim/map.h"

namespace fxtest {

// An empty map (no solids, no terrain).
inline std::unique_ptr<sim::Map> emptyMap() {
    auto m = std::make_unique<sim::Map>();
    sim::clearMap(*m);
    return m;
}

// A floor slab whose top is y = 0 over [-20, 20] in x and z, and a wall whose face is x = 1.
inline std::unique_ptr<sim::Map> floorAndWall() {
    auto m = emptyMap();
    sim::addSolid(*m, sim::Solid{{-20, -1, -20}, {20, 0, 20}, 0, 3});
    sim::addSolid(*m, sim::Solid{{1, 0, -20}, {2, 10, 20}, 0, 14});
    return m;
}

// A standing character at the origin facing +z.
inline gfx::Pose standingPose(float x = 0.0f, float z = 0.0f) {
    gfx::Pose p{};
    const Vector3 j[16] = {{0, 0.92f, 0},      {0, 1.3f, 0.04f},   {0, 1.6f, 0},      {0, 1.6f, 0.3f},
                           {0.2f, 1.35f, 0},   {0.3f, 1.1f, 0},    {0.35f, 0.9f, 0},  {-0.2f, 1.35f, 0},
                           {-0.3f, 1.1f, 0},   {-0.35f, 0.9f, 0},  {0.14f, 0.85f, 0}, {0.14f, 0.45f, 0},
                           {0.14f, 0.08f, 0},  {-0.14f, 0.85f, 0}, {-0.14f, 0.45f, 0}, {-0.14f, 0.08f, 0}};
    for (int i = 0; i < 16; ++i) p.joints[i] = Vector3{j[i].x + x, j[i].y, j[i].z + z};
    p.facing = {0, 0, 1};
    return p;
}

}  // namespace fxtest
