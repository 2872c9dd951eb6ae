#pragma once
// GLSL 330 sources of the renderer's three programs: lit (with the sky and the surface patterns),
// white (depth only) and ink (inverted hulls).

#include <string>

namespace gfx::glsl {

const char* litVertex();
const char* litFragment();  // assembled once from its parts
// The lit fragment stage with these lines defined after its version line.
std::string litFragmentWith(const std::string& defines);
// The sky dome alone, its mode fixed: -1 void, 0 night, 1 day.
std::string skyFragment(int mode);
// A mesh whose vertices all carry one pattern id: no sky; lit, or cel shaded when toon is set.
std::string patternFragment(int pattern, bool toon);
const char* whiteVertex();
const char* whiteFragment();
const char* inkVertex();
const char* inkFragment();

}  // namespace gfx::glsl
