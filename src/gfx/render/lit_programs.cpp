// The lit shader's single-purpose programs: the sky dome of the current mode and the town split by
// surface pattern. Each shows exactly what the general program shows for the same pixels.
#include <array>
#include <map>
#include <vector>

#include "gfx/render/renderer.h"
#include "gfx/render/shader_sources.h"
#include "gfx/render/town_mesh.h"
#include "raymath.h"
#include "rlgl.h"

namespace gfx {

namespace {

constexpr int kShadowUnit = 10;

void setVec3(Shader s, int loc, Vector3 v) { SetShaderValue(s, loc, &v, SHADER_UNIFORM_VEC3); }
void setFloat(Shader s, int loc, float v) { SetShaderValue(s, loc, &v, SHADER_UNIFORM_FLOAT); }

// The pattern id a vertex alpha carries.
int patternOf(unsigned char alpha) { return 255 - alpha; }

}  // namespace

Renderer::LitLocs Renderer::litLocsOf(Shader s) {
    LitLocs l;
    l.sunDir = GetShaderLocation(s, "sunDir");
    l.camPos = GetShaderLocation(s, "camPos");
    l.fogColor = GetShaderLocation(s, "fogColor");
    l.skyTop = GetShaderLocation(s, "skyTop");
    l.groundCol = GetShaderLocation(s, "groundCol");
    l.glow = GetShaderLocation(s, "glow");
    l.flash = GetShaderLocation(s, "flash");
    l.lightVP = GetShaderLocation(s, "lightVP");
    l.shadowMap = GetShaderLocation(s, "shadowMap");
    l.shadowOn = GetShaderLocation(s, "shadowOn");
    l.time = GetShaderLocation(s, "time");
    l.lights = GetShaderLocation(s, "lights");
    l.lightCols = GetShaderLocation(s, "lightCols");
    l.lightCount = GetShaderLocation(s, "lightCount");
    l.haze = GetShaderLocation(s, "haze");
    l.airGlow = GetShaderLocation(s, "airGlow");
    l.air = GetShaderLocation(s, "air");
    l.maskCol = GetShaderLocation(s, "maskCol");
    l.dayMode = GetShaderLocation(s, "dayMode");
    l.ambTop = GetShaderLocation(s, "ambTop");
    l.sunCol = GetShaderLocation(s, "sunCol");
    l.fogP = GetShaderLocation(s, "fogP");
    return l;
}

bool Renderer::loadLitProgram(LitProgram& p, const std::string& fragment) {
    p.shader = LoadShaderFromMemory(glsl::litVertex(), fragment.c_str());
    if (p.shader.id == 0 || p.shader.id == rlGetShaderIdDefault()) {
        p.shader = Shader{};
        return false;
    }
    p.shader.locs[SHADER_LOC_MATRIX_MODEL] = GetShaderLocation(p.shader, "matModel");
    p.shader.locs[SHADER_LOC_MATRIX_NORMAL] = GetShaderLocation(p.shader, "matNormal");
    p.locs = litLocsOf(p.shader);
    const float noMask[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    SetShaderValue(p.shader, p.locs.maskCol, noMask, SHADER_UNIFORM_VEC4);
    const int unit = kShadowUnit;
    SetShaderValue(p.shader, p.locs.shadowMap, &unit, SHADER_UNIFORM_INT);
    return true;
}

int Renderer::townProgramFor(int pattern) {
    for (size_t i = 0; i < townPrograms.size(); i++)
        if (townPrograms[i].key == pattern) return (int)i;
    LitProgram p;
    p.key = pattern;
    if (!loadLitProgram(p, glsl::townFragment(pattern))) return -1;
    townPrograms.push_back(p);
    return (int)townPrograms.size() - 1;
}

void Renderer::splitTown() {
    unloadTownParts();
    if (town.vertexCount <= 0 || town.colors == nullptr || lit.id == 0) return;
    // Triangles whose corners carry different patterns stay with the general program.
    std::map<int, std::array<std::vector<float>, 2>> geometry;
    std::map<int, std::vector<unsigned char>> colours;
    for (int t = 0; t + 2 < town.vertexCount; t += 3) {
        const unsigned char* c = town.colors + (size_t)t * 4;
        int pattern = patternOf(c[3]);
        if (patternOf(c[7]) != pattern || patternOf(c[11]) != pattern) pattern = -1;
        auto& g = geometry[pattern];
        g[0].insert(g[0].end(), town.vertices + (size_t)t * 3, town.vertices + (size_t)t * 3 + 9);
        g[1].insert(g[1].end(), town.normals + (size_t)t * 3, town.normals + (size_t)t * 3 + 9);
        auto& k = colours[pattern];
        k.insert(k.end(), c, c + 12);
    }
    for (auto& [pattern, g] : geometry) {
        TownPart part;
        part.program = pattern < 0 ? -1 : townProgramFor(pattern);
        part.mesh = townMeshFromArrays(g[0].data(), g[1].data(), colours[pattern].data(), (int)(g[0].size() / 3));
        UploadMesh(&part.mesh, false);
        townParts.push_back(part);
    }
}

void Renderer::unloadTownParts() {
    for (TownPart& p : townParts)
        if (p.mesh.vaoId != 0 || p.mesh.vertices != nullptr) UnloadMesh(p.mesh);
    townParts.clear();
}

void Renderer::uploadFrameUniforms(Shader s, const LitLocs& l, const Vector4* positions, const Vector4* colors) {
    if (lightCount > 0) {
        SetShaderValueV(s, l.lights, positions, SHADER_UNIFORM_VEC4, lightCount);
        SetShaderValueV(s, l.lightCols, colors, SHADER_UNIFORM_VEC4, lightCount);
    }
    setVec3(s, l.haze, haze);
    setFloat(s, l.airGlow, airGlow);
    if (!depthOnly) setFloat(s, l.air, 1.0f);
    SetShaderValue(s, l.lightCount, &lightCount, SHADER_UNIFORM_INT);
    setFloat(s, l.time, time);
    setVec3(s, l.sunDir, sunDir);
    setVec3(s, l.camPos, camPos);
    setVec3(s, l.fogColor, fogColor);
    setVec3(s, l.skyTop, skyTop);
    setVec3(s, l.groundCol, groundCol);
    setFloat(s, l.dayMode, isVoid ? -1.0f : (isDay ? 1.0f : 0.0f));
    setVec3(s, l.ambTop, ambTop);
    setVec3(s, l.sunCol, sunCol);
    setVec3(s, l.fogP, fogP);
    setFloat(s, l.flash, flash);
    setFloat(s, l.shadowOn, shadowTarget.id != 0 ? 1.0f : 0.0f);
    SetShaderValueMatrix(s, l.lightVP, lightVP);
}

void Renderer::drawTownParts() {
    if (!litMat.maps) return;
    litMat.maps[MATERIAL_MAP_DIFFUSE].color = WHITE;
    for (const TownPart& p : townParts) {
        if (p.program < 0) {
            drawLit(p.mesh, MatrixIdentity(), WHITE, 0.0f);
            continue;
        }
        Material m = litMat;
        m.shader = townPrograms[(size_t)p.program].shader;
        DrawMesh(p.mesh, m, MatrixIdentity());
    }
}

}  // namespace gfx
