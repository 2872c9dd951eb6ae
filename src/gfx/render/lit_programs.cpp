// The lit shader's single-purpose programs: the sky dome of the current mode and the town split by
// surface pattern. Each shows exactly what the general program shows for the same pixels.
#include <epoxy/gl.h>

#include <array>
#include <cstring>
#include <map>
#include <vector>

#include "gfx/render/renderer.h"
#include "gfx/render/shader_sources.h"
#include "gfx/render/town_chunks.h"
#include "gfx/render/town_mesh.h"
#include "raymath.h"
#include "rlgl.h"

namespace gfx {

namespace {

// kLightGridUnit must equal the unit that lit_lights.cpp binds the grid texture to, which is also
// 13.
constexpr int kShadowUnit = 10;
constexpr int kTerrainBakeUnit = 11;
constexpr int kLightGridUnit = 13;

// Uniform helpers that take the value itself rather than a pointer.
void setVec3(Shader s, int loc, Vector3 v) { SetShaderValue(s, loc, &v, SHADER_UNIFORM_VEC3); }
void setFloat(Shader s, int loc, float v) { SetShaderValue(s, loc, &v, SHADER_UNIFORM_FLOAT); }

// The pattern id a vertex alpha carries.
int patternOf(unsigned char alpha) { return 255 - alpha; }

}  // namespace

// A uniform missing from a program's variant comes back as -1. Later code tests drawLights and
// lightGrid against that to tell grid programs from plain ones.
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
    l.airCount = GetShaderLocation(s, "airCount");
    l.drawLights = GetShaderLocation(s, "drawLights");
    l.movingLights = GetShaderLocation(s, "movingLights");
    l.lightGrid = GetShaderLocation(s, "lightGrid");
    l.lightGridXf = GetShaderLocation(s, "lightGridXf");
    l.lightGridSize = GetShaderLocation(s, "lightGridSize");
    return l;
}

// On failure raylib returns either id 0 or its default shader's id. Both leave p with an empty
// Shader and return false.
bool Renderer::loadLitProgram(LitProgram& p) {
    const std::string fragment = glsl::litFragmentWith((p.glowApart ? glsl::kNoAirLight : "") + p.defines);
    p.shader = LoadShaderFromMemory(glsl::litVertex(), fragment.c_str());
    if (p.shader.id == 0 || p.shader.id == rlGetShaderIdDefault()) {
        p.shader = Shader{};
        return false;
    }
    // DrawMesh fills the model and normal matrices through these locs, so the names must match the
    // vertex source.
    p.shader.locs[SHADER_LOC_MATRIX_MODEL] = GetShaderLocation(p.shader, "matModel");
    p.shader.locs[SHADER_LOC_MATRIX_NORMAL] = GetShaderLocation(p.shader, "matNormal");
    p.locs = litLocsOf(p.shader);
    const float noMask[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    SetShaderValue(p.shader, p.locs.maskCol, noMask, SHADER_UNIFORM_VEC4);
    const int unit = kShadowUnit;
    // Sampler units are stored in the program object, so they are set once here and not again per
    // frame.
    SetShaderValue(p.shader, p.locs.shadowMap, &unit, SHADER_UNIFORM_INT);
    const int bakeUnit = kTerrainBakeUnit;
    SetShaderValue(p.shader, GetShaderLocation(p.shader, "terrainLow"), &bakeUnit, SHADER_UNIFORM_INT);
    p.terrainXf = GetShaderLocation(p.shader, "terrainLowXf");
    // A program is a grid program exactly when its source declares drawLights.
    p.grid = p.locs.drawLights >= 0;
    if (p.locs.lightGrid >= 0) {
        const int gridUnit = kLightGridUnit;
        SetShaderValue(p.shader, p.locs.lightGrid, &gridUnit, SHADER_UNIFORM_INT);
    }
    return true;
}

// The other variant is compiled on the first switch and kept in otherShader, so later switches
// only swap fields. Its defines are copied, so the two variants differ only in glowApart.
void Renderer::useProgramVariant(LitProgram& p, bool apart) {
    if (p.glowApart == apart) return;
    if (p.otherShader.id == 0) {
        LitProgram other;
        other.defines = p.defines;
        other.glowApart = apart;
        // Kept as it is when that fails: the variant with the glow runs its loop zero times while
        // the glow is deferred; the one without shows no glow in the air.
        if (!loadLitProgram(other)) return;
        p.otherShader = other.shader;
        p.otherLocs = other.locs;
        p.otherTerrainXf = other.terrainXf;
    }
    // Locations belong to one linked program, so locs and terrainXf are swapped with the shader.
    std::swap(p.shader, p.otherShader);
    std::swap(p.locs, p.otherLocs);
    std::swap(p.terrainXf, p.otherTerrainXf);
    p.glowApart = apart;
}

// Does for the general program what useProgramVariant does for a single-purpose one, keeping the
// spare in litOther_.
void Renderer::useLitVariant(bool apart) {
    if (litGlowApart_ == apart || lit.id == 0) return;
    if (litOther_.id == 0) {
        const std::string fragment = glsl::litFragmentWith(apart ? glsl::kNoAirLight : "");
        Shader s = LoadShaderFromMemory(glsl::litVertex(), fragment.c_str());
        if (s.id == 0 || s.id == rlGetShaderIdDefault()) return;
        s.locs[SHADER_LOC_MATRIX_MODEL] = GetShaderLocation(s, "matModel");
        s.locs[SHADER_LOC_MATRIX_NORMAL] = GetShaderLocation(s, "matNormal");
        const int unit = kShadowUnit;
        SetShaderValue(s, GetShaderLocation(s, "shadowMap"), &unit, SHADER_UNIFORM_INT);
        litOther_ = s;
    }
    // What the general program's users set on it carries over.
    float air = 1.0f, toon = 0.0f, mask[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // air, toon and maskCol are read from the old program before the swap, because the new program
    // holds none of its users' values.
    if (locAir >= 0) glGetUniformfv(lit.id, locAir, &air);
    if (locToon >= 0) glGetUniformfv(lit.id, locToon, &toon);
    if (locMaskCol >= 0) glGetUniformfv(lit.id, locMaskCol, mask);
    std::swap(lit, litOther_);
    litGlowApart_ = apart;
    // The loc members are refreshed for the new program before the values are restored through
    // them, and litMat is repointed so draws through it use the new variant.
    findLitLocations();
    litMat.shader = lit;
    setFloat(lit, locAir, air);
    setFloat(lit, locToon, toon);
    SetShaderValue(lit, locMaskCol, mask, SHADER_UNIFORM_VEC4);
}

// The active batch is flushed first so draws already queued are rendered with the program they
// were queued under.
void Renderer::useGlowVariant(bool apart) {
    glowApart_ = apart;
    rlDrawRenderBatchActive();
    useLitVariant(apart);
    // A program whose other variant is not compiled yet waits for its first draw (readyProgram):
    // the town's programs never draw in the gun's pass, the gun's rarely in the world's.
    for (std::vector<LitProgram>* programs : {&skyPrograms, &patternPrograms})
        for (LitProgram& p : *programs)
            if (p.otherShader.id != 0) useProgramVariant(p, apart);
}

// A program switched here has missed this frame's uploads, so it receives them at once.
Renderer::LitProgram& Renderer::readyProgram(LitProgram& p) {
    if (p.glowApart == glowApart_) return p;
    useProgramVariant(p, glowApart_);
    uploadProgramFrame(p);
    return p;
}

// Programs are cached by an integer key. Example: pattern 15, no toon, far field, not baked, grid
// gives 30 + kFarKey. The search is linear over patternPrograms.
int Renderer::patternProgramFor(int pattern, bool toon, bool farField, bool baked, bool grid) {
    const int key =
        pattern * 2 + (toon ? 1 : 0) + (farField ? kFarKey : 0) + (baked ? kBakedKey : 0) + (grid ? 0 : kPlainKey);
    for (size_t i = 0; i < patternPrograms.size(); i++)
        if (patternPrograms[i].key == key) return (int)i;
    LitProgram p;
    p.key = key;
    // A grid program first makes its plain twin, where grid is false, so the recursion stops after
    // one level. If the twin fails to compile, plainTwin is -1 and programWithLights never falls
    // back to it.
    if (grid) p.plainTwin = patternProgramFor(pattern, toon, farField, baked, false);
    p.defines = pattern == kGunPatterns ? glsl::gunPatternDefines(toon, grid)
                                        : glsl::patternDefines(pattern, toon, farField, baked, grid);
    p.glowApart = glowApart_;
    if (!loadLitProgram(p)) return -1;
    // Compiled mid-frame: it gets this frame's uniforms at once.
    uploadProgramFrame(p);
    patternPrograms.push_back(p);
    return (int)patternPrograms.size() - 1;
}

// Returns the pattern when every alpha is the same, kGunPatterns when the alphas differ but all
// decode to 0, 16, 17, 18 or 24, and -1 otherwise. Example: alphas 239 and 231 give patterns 16
// and 24, so kGunPatterns. vboId[3] is raylib's colour buffer.
int Renderer::meshPattern(const Mesh& mesh) {
    // Without vertex colours the shader reads white: no pattern.
    if (mesh.vboId == nullptr || mesh.vboId[3] == 0 || mesh.colors == nullptr) return 0;
    const unsigned char a = mesh.colors[3];
    bool mixed = false, gunsOnly = true;
    for (int i = 0; i < mesh.vertexCount; i++) {
        const int pattern = patternOf(mesh.colors[(size_t)i * 4 + 3]);
        mixed = mixed || mesh.colors[(size_t)i * 4 + 3] != a;
        gunsOnly = gunsOnly && (pattern == 0 || pattern == 16 || pattern == 17 || pattern == 18 || pattern == 24);
    }
    if (!mixed) return patternOf(a);
    return gunsOnly ? kGunPatterns : -1;
}

void Renderer::setDrawState(const LitProgram& p, float glow) {
    // "air" and "maskCol" are set on the general program by its users: follow them. A program of
    // its own keeps whatever its last draw left, possibly in another pass (a mask colour, a flat
    // glow), so every draw through it sets all three.
    float air = 1.0f, mask[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (litLocs.air >= 0) glGetUniformfv(lit.id, litLocs.air, &air);
    if (litLocs.maskCol >= 0) glGetUniformfv(lit.id, litLocs.maskCol, mask);
    setFloat(p.shader, p.locs.air, air);
    SetShaderValue(p.shader, p.locs.maskCol, mask, SHADER_UNIFORM_VEC4);
    setFloat(p.shader, p.locs.glow, glow);
}

// Returns false without drawing when the glow is above 1.5, the material has no maps, the mesh is
// empty, or no program fits. A negative pattern means it is read from the mesh.
bool Renderer::drawPattern(const Mesh& mesh, const Matrix& transform, Color color, float glow, bool toon,
                           int pattern, const Bounds* box) {
    if (glow > 1.5f || !litMat.maps || mesh.vertexCount <= 0) return false;
    if (pattern < 0) pattern = meshPattern(mesh);
    if (pattern < 0) return false;
    const int index = patternProgramFor(pattern, toon);
    if (index < 0) return false;
    LitProgram& p = programWithLights(index, box);
    setDrawState(p, glow);
    litMat.maps[MATERIAL_MAP_DIFFUSE].color = color;
    Material m = litMat;
    m.shader = p.shader;
    DrawMesh(mesh, m, transform);
    return true;
}

// townVersion_ is bumped even when nothing is split, so the light grid is rebuilt against the new
// town.
void Renderer::splitTown() {
    unloadTownParts();
    townVersion_++;
    if (town.vertexCount <= 0 || town.colors == nullptr || lit.id == 0) return;
    // Triangles whose corners carry different patterns stay with the general program.
    std::vector<TownChunkGeometry> chunks =
        splitIntoChunks(town.vertices, town.normals, town.colors, town.vertexCount,
                        townChunkSize(town.vertices, town.vertexCount));
    std::vector<float> depthPositions;
    for (TownChunkGeometry& g : chunks) {
        TownChunk chunk;
        chunk.bounds = g.bounds;
        chunk.firstPart = (int)townParts.size();
        for (TownPiece& piece : g.pieces) {
            TownPart part;
            // The terrain reads its broad noises from the map's bake when there is one.
            part.baked = piece.pattern == 25 && terrainBake.texture != 0;
            // A negative pattern marks a mixed piece: program -1 sends it to drawLit at draw time.
            part.program = piece.pattern < 0 ? -1 : patternProgramFor(piece.pattern, false, false, part.baked);
            // Only the ground and the terrain have terms that fade out with distance.
            if (piece.pattern == 15 || piece.pattern == 25)
                part.farProgram = patternProgramFor(piece.pattern, false, true, part.baked);
            // Each chunk's parts are a contiguous range of townParts starting at firstPart.
            part.bounds = boundsOf(piece.positions.data(), (int)(piece.positions.size() / 3), MatrixIdentity());
            part.mesh = townMeshFromArrays(piece.positions.data(), piece.normals.data(), piece.colors.data(),
                                           (int)(piece.positions.size() / 3));
            UploadMesh(&part.mesh, false);
            townParts.push_back(part);
        }
        chunk.partCount = (int)townParts.size() - chunk.firstPart;
        chunk.depthFirst = (int)(depthPositions.size() / 3);
        // Pieces are appended in the same order as the parts, so each chunk owns one contiguous
        // vertex range of townDepth.
        for (const TownPiece& piece : g.pieces)
            depthPositions.insert(depthPositions.end(), piece.positions.begin(), piece.positions.end());
        chunk.depthCount = (int)(depthPositions.size() / 3) - chunk.depthFirst;
        townChunks.push_back(chunk);
    }
    // The same floats as the parts: their lit draws pass the depth test where this drew.
    townDepth.vertexCount = (int)(depthPositions.size() / 3);
    townDepth.triangleCount = townDepth.vertexCount / 3;
    // MemAlloc is raylib's allocator, which UnloadMesh frees with. The mesh is unindexed, so there
    // is one triangle per three vertices.
    townDepth.vertices = (float*)MemAlloc((unsigned)(depthPositions.size() * sizeof(float)));
    std::memcpy(townDepth.vertices, depthPositions.data(), depthPositions.size() * sizeof(float));
    UploadMesh(&townDepth, false);
}

void Renderer::drawTownDepth() {
    // Without the split depth mesh, the whole town is drawn through whiteMat instead.
    if (townDepth.vaoId == 0 || townChunks.empty() || !whiteMat.shader.locs) {
        DrawMesh(town, whiteMat, MatrixIdentity());
        return;
    }
    // What DrawMesh gives a mesh drawn in place, so the depths are the parts' own.
    const Matrix view = rlGetMatrixModelview(), projection = rlGetMatrixProjection();
    const Matrix model = MatrixMultiply(MatrixIdentity(), rlGetMatrixTransform());
    const Matrix viewProj = MatrixMultiply(view, projection);
    rlEnableShader(whiteMat.shader.id);
    // The same MVP that DrawMesh builds for an identity model, so the depths match the parts' lit
    // draws exactly.
    const Matrix mvp = MatrixMultiply(MatrixMultiply(model, view), projection);
    rlSetUniformMatrix(whiteMat.shader.locs[SHADER_LOC_MATRIX_MVP], mvp);
    rlEnableVertexArray(townDepth.vaoId);
    // Neighbouring chunks in view are drawn as one range.
    int first = 0, count = 0;
    for (const TownChunk& chunk : townChunks) {
        if (chunk.depthCount == 0 || !boxInFrustum(viewProj, chunk.bounds)) continue;
        // Example: visible chunks at vertices 0..300 and 300..420 merge into one draw of 420 from
        // 0. If the next visible chunk starts at 500, the first range is drawn and a new one
        // begins.
        if (count > 0 && first + count == chunk.depthFirst) {
            count += chunk.depthCount;
            continue;
        }
        if (count > 0) rlDrawVertexArray(first, count);
        first = chunk.depthFirst;
        count = chunk.depthCount;
    }
    if (count > 0) rlDrawVertexArray(first, count);
    rlDisableVertexArray();
    rlDisableShader();
}

// UnloadMesh runs only on meshes that were uploaded or allocated. townDepth is reset so the vaoId
// checks later treat it as absent.
void Renderer::unloadTownParts() {
    for (TownPart& p : townParts)
        if (p.mesh.vaoId != 0 || p.mesh.vertices != nullptr) UnloadMesh(p.mesh);
    townParts.clear();
    townChunks.clear();
    if (townDepth.vaoId != 0 || townDepth.vertices != nullptr) UnloadMesh(townDepth);
    townDepth = Mesh{};
}

// Per-frame uniforms shared by the general program and the single-purpose ones. airCount is 0
// while the glow is deferred.
void Renderer::uploadFrameUniforms(Shader s, const LitLocs& l, const Vector4* positions, const Vector4* colors) {
    if (lightCount > 0) {
        SetShaderValueV(s, l.lights, positions, SHADER_UNIFORM_VEC4, lightCount);
        SetShaderValueV(s, l.lightCols, colors, SHADER_UNIFORM_VEC4, lightCount);
    }
    setVec3(s, l.haze, haze);
    setFloat(s, l.airGlow, airGlow);
    const int glowing = glowDeferred_ ? 0 : lightCount;
    SetShaderValue(s, l.airCount, &glowing, SHADER_UNIFORM_INT);
    // air is left alone in a depth-only pass.
    if (!depthOnly) setFloat(s, l.air, 1.0f);
    SetShaderValue(s, l.lightCount, &lightCount, SHADER_UNIFORM_INT);
    setFloat(s, l.time, time);
    setVec3(s, l.sunDir, sunDir);
    setVec3(s, l.camPos, camPos);
    setVec3(s, l.fogColor, fogColor);
    setVec3(s, l.skyTop, skyTop);
    setVec3(s, l.groundCol, groundCol);
    // dayMode is -1 for void, 1 for day and 0 for night.
    setFloat(s, l.dayMode, isVoid ? -1.0f : (isDay ? 1.0f : 0.0f));
    setVec3(s, l.ambTop, ambTop);
    setVec3(s, l.sunCol, sunCol);
    setVec3(s, l.fogP, fogP);
    setFloat(s, l.flash, flash);
    setFloat(s, l.shadowOn, shadowTarget.id != 0 ? 1.0f : 0.0f);
    SetShaderValueMatrix(s, l.lightVP, lightVP);
}

// The chosen set is the lights reaching lightReach_ when limited. Otherwise it is all lights,
// unless the glow is deferred and a box is given, in which case it is those reaching the box.
// Nothing is uploaded when held already matches.
void Renderer::useLights(Shader s, const LitLocs& l, LightMask& held, const Bounds* box) {
    const LightMask want = lightsLimited_ ? lightsReaching(framePositions, lightCount, lightReach_)
                           : (!glowDeferred_ || box == nullptr) ? allLights(lightCount)
                                                                : lightsReaching(framePositions, lightCount, *box);
    if (want == held) return;
    Vector4 positions[kMaxShaderLights], colors[kMaxShaderLights];
    // packLights moves the chosen lights to the front. Example: a set of {2, 5} gives n = 2, with
    // positions[0] taken from framePositions[2].
    const int n = packLights(want, framePositions, frameColors, lightCount, positions, colors);
    if (n > 0) {
        SetShaderValueV(s, l.lights, positions, SHADER_UNIFORM_VEC4, n);
        SetShaderValueV(s, l.lightCols, colors, SHADER_UNIFORM_VEC4, n);
    }
    SetShaderValue(s, l.lightCount, &n, SHADER_UNIFORM_INT);
    // The glow in the air reads the same list when it is not deferred.
    const int glowing = glowDeferred_ ? 0 : n;
    SetShaderValue(s, l.airCount, &glowing, SHADER_UNIFORM_INT);
    held = want;
}

// Returns nullptr when the glow is not deferred, meaning every light is used. Otherwise the bounds
// go into the caller's scratch, from the mesh's eight known corners when there are some, else from
// every vertex.
const Bounds* Renderer::drawBounds(const Mesh& mesh, const Matrix& transform, Bounds* scratch) const {
    if (!glowDeferred_ || mesh.vertices == nullptr || mesh.vertexCount <= 0) return nullptr;
    const float* corners = knownCorners(mesh);
    *scratch = corners != nullptr ? boundsOf(corners, 8, transform) : boundsOf(mesh.vertices, mesh.vertexCount, transform);
    return scratch;
}

void Renderer::drawTownParts() {
    if (!litMat.maps) return;
    // Every uniform a part's program reads that single draws change is set here: nothing is left
    // over from another pass. "air" and "maskCol" follow the general program, as its users set them.
    float air = 1.0f, mask[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Read once per call, because the general program's values do not change between parts.
    if (litLocs.air >= 0) glGetUniformfv(lit.id, litLocs.air, &air);
    if (litLocs.maskCol >= 0) glGetUniformfv(lit.id, litLocs.maskCol, mask);
    const Matrix viewProj = MatrixMultiply(rlGetMatrixModelview(), rlGetMatrixProjection());
    const float farSq = glsl::kFarFieldDistance * glsl::kFarFieldDistance;
    townChunksDrawn = 0;
    for (const TownChunk& chunk : townChunks) {
        if (!boxInFrustum(viewProj, chunk.bounds)) continue;
        townChunksDrawn++;
        // The near or far program is chosen per chunk, by squared distance against
        // kFarFieldDistance squared. Only parts that have a far program switch.
        const bool far = distanceSq(chunk.bounds, camPos) >= farSq;
        for (int i = chunk.firstPart; i < chunk.firstPart + chunk.partCount; i++) {
            const TownPart& part = townParts[(size_t)i];
            const int program = far && part.farProgram >= 0 ? part.farProgram : part.program;
            if (program < 0) {
                drawLit(part.mesh, MatrixIdentity(), WHITE, 0.0f, -1, &part.bounds);
                continue;
            }
            LitProgram& p = programWithLights(program, &part.bounds);
            setFloat(p.shader, p.locs.air, air);
            SetShaderValue(p.shader, p.locs.maskCol, mask, SHADER_UNIFORM_VEC4);
            setFloat(p.shader, p.locs.glow, 0.0f);
            // The terrain bake is bound to its unit for each baked part, then slot 0 is made
            // active again for the material's own textures.
            if (part.baked) {
                SetShaderValue(p.shader, p.terrainXf, &terrainBake.xf, SHADER_UNIFORM_VEC4);
                rlActiveTextureSlot(kTerrainBakeUnit);
                rlEnableTexture(terrainBake.texture);
                rlActiveTextureSlot(0);
            }
            litMat.maps[MATERIAL_MAP_DIFFUSE].color = WHITE;
            Material m = litMat;
            m.shader = p.shader;
            DrawMesh(part.mesh, m, MatrixIdentity());
        }
    }
}

}  // namespace gfx
