// Colour comparison for the windowed tests' pixel probes.
#pragma once

#include <gtest/gtest.h>

#include "raylib.h"

namespace picture {

// Matches when every channel is within tol.
inline ::testing::AssertionResult colorNear(Color got, Color want, int tol = 2) {
    auto off = [&](int a, int b) { return a - b > tol || b - a > tol; };
    if (off(got.r, want.r) || off(got.g, want.g) || off(got.b, want.b) || off(got.a, want.a))
        return ::testing::AssertionFailure() << "got (" << (int)got.r << "," << (int)got.g << "," << (int)got.b << ","
                                             << (int)got.a << ") want (" << (int)want.r << "," << (int)want.g << ","
                                             << (int)want.b << "," << (int)want.a << ")";
    return ::testing::AssertionSuccess();
}

}  // namespace picture
