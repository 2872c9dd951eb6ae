#pragma once
// GLSL 330 sources of the renderer's three programs: lit (with the sky and the surface patterns),
// white (depth only) and ink (inverted hulls).

namespace gfx::glsl {

const char* litVertex();
const char* litFragment();  // assembled once from its parts
const char* whiteVertex();
const char* whiteFragment();
const char* inkVertex();
const char* inkFragment();

}  // namespace gfx::glsl
