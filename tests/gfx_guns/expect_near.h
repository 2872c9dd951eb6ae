#pragma once
// Vector closeness for the gun tests.

#include <gtest/gtest.h>

#include "raylib.h"

namespace gunstest {

constexpr float kEps = 1e-5f;

inline void expectNear(Vector3 a, Vector3 b, float eps = kEps) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace gunstest
