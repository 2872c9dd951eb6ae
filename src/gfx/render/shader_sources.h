#pragma once
// GLSL 330 sources of the renderer's three programs: lit (with the sky and the surface patterns),
// white (depth only) and ink (inverted hulls).

#include <string>

namespace gfx::glsl {

const char* litVertex();
const char* litFragment();  // assembled once from its parts
// The lit fragment stage with these lines defined after its version line.
std::string litFragmentWith(const std::string& defines);
// The shadow map's filter: `float shadowFactor(vec3 p, vec3 n)`, 1 lit to 0 shadowed, for the
// world point p on a surface of normal n; reads the uniforms `mat4 lightVP` and
// `sampler2DShadow shadowMap` (4096 texels square), which a program using it declares.
const char* shadowFilterSource();
// Defined with any of the variants below, the lights' glow in the air is left out (a pass of its
// own draws it).
constexpr const char* kNoAirLight = "#define NO_AIR_LIGHT\n";
// The sky dome alone, its mode fixed: -1 void, 0 night, 1 day.
std::string skyFragment(int mode);
std::string skyDefines(int mode);  // its defines for litFragmentWith
// A mesh whose vertices all carry one pattern id: no sky; lit, or cel shaded when toon is set.
// farField drops the ground's and the terrain's near-field terms, which are exactly zero beyond
// kFarFieldDistance from the eye.
// terrainBaked reads the terrain's broad noises from the texture terrainBakeFragment wrote.
// Pattern and gun programs take the frame's lights in fixed slots and light each pixel only by
// the draw's slots that its cell of the light grid holds (uniforms "lightGrid", "lightGridXf",
// "lightGridSize", "drawLights", "movingLights"; see light_grid.h).
// lightGrid off: the same program iterating every light of its draw (cheaper for a draw that few
// lights reach).
std::string patternFragment(int pattern, bool toon, bool farField = false, bool terrainBaked = false,
                            bool lightGrid = true);
std::string patternDefines(int pattern, bool toon, bool farField, bool terrainBaked, bool lightGrid = true);
// The lit fragment stage for meshes whose vertices carry only the guns' patterns (none, the three
// metals and gun wood, in any mix), cel shaded or lit.
std::string gunPatternFragment(bool toon, bool lightGrid = true);
std::string gunPatternDefines(bool toon, bool lightGrid = true);
// Writes the terrain's broad noises for the texel grid of "terrainLowXf" (see the terrain paint).
std::string terrainBakeFragment();
// Beyond this distance the painted ground's detail (faded out by 55 m) and the terrain's near
// terms (by 60 m) are exactly zero; a margin covers rounding in the interpolated positions.
constexpr float kFarFieldDistance = 61.0f;
const char* whiteVertex();
const char* whiteFragment();
const char* inkVertex();
const char* inkFragment();

}  // namespace gfx::glsl
