// Library-internal interfaces shared between the game library's source files (and its tests).
#ifndef GAMELIB_INTERNAL_H
#define GAMELIB_INTERNAL_H

#include "raylib.h"

namespace gamelib {

// ---- pure part (gamelib_core) ----

// Restarts GetTime() at 0 (InitWindow does this).
void resetClock();

// Mesh generators that fill only the CPU arrays (no GPU upload); GenMesh* upload their result.
// Arrays come from MemAlloc; freeMeshArrays releases them.
Mesh meshCube(float width, float height, float length);
Mesh meshSphere(float radius, int rings, int slices);
Mesh meshCylinder(float radius, float height, int slices);
Mesh meshTorus(float radius, float size, int radSeg, int sides);
Mesh meshPlane(float width, float length, int resX, int resZ);
void freeMeshArrays(Mesh *mesh);

// Index list drawing consecutive 4-vertex quads as triangles (0,1,2) (0,2,3).
void quadIndices(unsigned short *out, int quads);

// ---- windowed part (gamelib) ----

// Runs `fn` in CloseWindow while the GL context still exists (e.g. to free the default font).
void onCloseWindow(void (*fn)());

// Samples of the multisampled back buffer FLAG_MSAA_4X_HINT asks for (4; tests ask for more than
// any driver offers to exercise the retry without MSAA).
void setMsaaSamples(int samples);

// True when a GL_RENDERER string names one of Mesa's software rasterisers.
bool softwareRenderer(const char *renderer);

// True while a GL context exists (between InitWindow and CloseWindow); GPU resources asked for
// without one come back empty (id 0) instead of calling into GL.
bool glReady();

// Counts one draw call of that many triangles (rlGetTrianglesDrawn, rlGetDrawCalls).
void countTriangles(long long triangles);

// Whether the batch draws default-texture geometry under the default shader through its own
// texture-free program (on by default; tests turn it off to compare); the program's id, 0 when
// it did not build.
void setFlatDefaultProgram(bool on);
unsigned int flatDefaultProgram();

// Deletes the compiled default shader stages kept for building programs (rlglClose calls it).
void unloadDefaultShaderStages();

// Window bookkeeping driven by the event pump in input.cpp.
void requestClose();
// A hang-up (the terminal that started the program closed) asks the window to close, as SDL
// does for SIGINT and SIGTERM; a hang-up ignored at start (nohup) stays ignored. The pump asks
// whether one came.
void watchHangUp();
bool hungUp();
void windowResized();
void clearResizedFlag();

}  // namespace gamelib

#endif  // GAMELIB_INTERNAL_H
