// Renderer set-up, map load and release; lights and passes.
#include "gfx/render/renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx/render/colors.h"
#include "gfx/render/shader_sources.h"
#include "gfx/render/town_mesh.h"
#include "raymath.h"
#include "rlgl.h"

namespace gfx {

namespace {

// Frees a mesh's CPU arrays without touching GL (the window may be gone).
void freeMeshMemory(Mesh& m) {
    // Each CPU array the mesh may own is freed, vboId included, which holds the buffer ids on the
    // CPU. Resetting to Mesh{} afterwards nulls every pointer, so a second call on the same mesh
    // frees nothing twice.
    MemFree(m.vertices);
    MemFree(m.texcoords);
    MemFree(m.texcoords2);
    MemFree(m.normals);
    MemFree(m.tangents);
    MemFree(m.colors);
    MemFree(m.indices);
    MemFree(m.animVertices);
    MemFree(m.animNormals);
    MemFree(m.boneIds);
    MemFree(m.boneWeights);
    MemFree(m.boneMatrices);
    MemFree(m.vboId);
    m = Mesh{};
}

// A mesh counts as holding something when it has a vertex array, CPU positions or a buffer id
// array. UnloadMesh is only called on meshes that pass this test.
bool meshHoldsAnything(const Mesh& m) { return m.vaoId != 0 || m.vertices != nullptr || m.vboId != nullptr; }

// Texture unit of the shadow map. init and beginLit both set the sampler to it, so the two must
// agree.
constexpr int kShadowUnit = 10;

}  // namespace

// Runs after the window may be gone, so only CPU memory is freed here; the GL objects are
// shutdown's job.
Renderer::~Renderer() { releaseCpu(); }

// After shutdown the primitives, town, batches and materials are already reset and the kept meshes
// cleared, so this frees only what shutdown did not reach.
void Renderer::releaseCpu() {
    for (Mesh* m : {&cube, &sphere, &sphereLow, &cyl16, &cyl32, &torus, &town}) freeMeshMemory(*m);
    for (KeptMesh& k : keptMeshes) freeMeshMemory(k.mesh);
    keptMeshes.clear();
    for (Batch& b : batches) {
        freeMeshMemory(b.mesh);
        // Capacity 0 makes the next flush treat the batch mesh as not yet made, since its arrays
        // were just freed.
        b.capacity = 0;
    }
    // LoadMaterialDefault allocates the maps array; it is freed here without touching the
    // material's shader.
    for (Material* m : {&litMat, &whiteMat, &inkMat}) {
        MemFree(m->maps);
        m->maps = nullptr;
    }
    for (TownPart& p : townParts) freeMeshMemory(p.mesh);
    townParts.clear();
    freeMeshMemory(townDepth);
}

void Renderer::init(const sim::Map& map, Font) {
    lit = LoadShaderFromMemory(glsl::litVertex(), glsl::litFragment());
    // LoadShaderFromMemory hands back the default program when compiling fails. Only a real lit
    // program gets its model and normal matrix locations set.
    if (lit.id != 0 && lit.id != rlGetShaderIdDefault()) {
        lit.locs[SHADER_LOC_MATRIX_MODEL] = GetShaderLocation(lit, "matModel");
        lit.locs[SHADER_LOC_MATRIX_NORMAL] = GetShaderLocation(lit, "matNormal");
    }
    findLitLocations();

    // Pending batched geometry is drawn first, so the uniform changes below do not apply to it.
    rlDrawRenderBatchActive();
    noInk = false;
    // Alpha 0 keeps maskCol off: only an alpha above 0.5 replaces the output colour.
    const float noMask[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    SetShaderValue(lit, locMaskCol, noMask, SHADER_UNIFORM_VEC4);
    // The shadow sampler never shares unit 0 with texture0, even when shadows are off.
    const int unit = kShadowUnit;
    SetShaderValue(lit, locShadowMap, &unit, SHADER_UNIFORM_INT);

    litMat = LoadMaterialDefault();
    litMat.shader = lit;

    white = LoadShaderFromMemory(glsl::whiteVertex(), glsl::whiteFragment());
    whiteMat = LoadMaterialDefault();
    whiteMat.shader = white;

    ink = LoadShaderFromMemory(glsl::inkVertex(), glsl::inkFragment());
    locViewport = GetShaderLocation(ink, "viewport");
    locWidthPx = GetShaderLocation(ink, "widthPx");
    inkMat = LoadMaterialDefault();
    inkMat.shader = ink;
    inkMat.maps[MATERIAL_MAP_DIFFUSE].color = Color{16, 11, 13, 255};

    cube = GenMeshCube(1.0f, 1.0f, 1.0f);
    sphere = GenMeshSphere(1.0f, 18, 24);
    sphereLow = GenMeshSphere(1.0f, 10, 12);
    cyl16 = GenMeshCylinder(1.0f, 1.0f, 16);
    cyl32 = GenMeshCylinder(1.0f, 1.0f, 32);
    torus = GenMeshTorus(0.12f, 1.0f, 8, 16);
    // Cached corners for knownCorners, in this exact order. The town is left out because it
    // changes with each map.
    const Mesh* own[6] = {&cube, &sphere, &sphereLow, &cyl16, &cyl32, &torus};
    for (int i = 0; i < 6; i++) cornersOf(*own[i], primitiveCorners_[i]);

    // The map loads after `lit` exists, because loadMap compiles the sky program only when lit.id
    // is nonzero.
    loadMap(map);

    Image img = GenImageGradientRadial(64, 64, 0.0f, WHITE, BLANK);
    glowTex = LoadTextureFromImage(img);
    UnloadImage(img);
    SetTextureFilter(glowTex, TEXTURE_FILTER_BILINEAR);

    // If this fails, shadowTarget.id stays 0, and that alone turns shadows off everywhere.
    createShadowTarget();
}

// GetShaderLocation gives -1 for a uniform the program lacks, and setting a value at -1 does
// nothing.
void Renderer::findLitLocations() {
    locSunDir = GetShaderLocation(lit, "sunDir");
    locCamPos = GetShaderLocation(lit, "camPos");
    locFogColor = GetShaderLocation(lit, "fogColor");
    locSkyTop = GetShaderLocation(lit, "skyTop");
    locGroundCol = GetShaderLocation(lit, "groundCol");
    locGlow = GetShaderLocation(lit, "glow");
    locFlash = GetShaderLocation(lit, "flash");
    locLightVP = GetShaderLocation(lit, "lightVP");
    locShadowMap = GetShaderLocation(lit, "shadowMap");
    locShadowOn = GetShaderLocation(lit, "shadowOn");
    locTime = GetShaderLocation(lit, "time");
    locLights = GetShaderLocation(lit, "lights");
    locLightCols = GetShaderLocation(lit, "lightCols");
    locLightCount = GetShaderLocation(lit, "lightCount");
    locHaze = GetShaderLocation(lit, "haze");
    locAirGlow = GetShaderLocation(lit, "airGlow");
    locAir = GetShaderLocation(lit, "air");
    locMaskCol = GetShaderLocation(lit, "maskCol");
    locDayMode = GetShaderLocation(lit, "dayMode");
    locAmbTop = GetShaderLocation(lit, "ambTop");
    locSunCol = GetShaderLocation(lit, "sunCol");
    locFogP = GetShaderLocation(lit, "fogP");
    litLocs = litLocsOf(lit);
    locToon = GetShaderLocation(lit, "toon");
}

void Renderer::createShadowTarget() {
    // State is reset first, so every early return leaves no target, no kept content and only the
    // latest failure.
    shadowTarget = RenderTexture{};
    shadowContent_.valid = false;
    shadowFailure_ = TargetFailure{};
    unsigned int fbo = rlLoadFramebuffer();
    if (fbo == 0) {
        shadowFailure_ = TargetFailure{"shadows", shadowSize, shadowSize, "no framebuffer"};
        TraceLog(LOG_WARNING, "RENDER: no shadow framebuffer, shadows are off");
        return;
    }
    rlEnableFramebuffer(fbo);
    // Stale GL errors are cleared here, so the error read after the texture is made belongs to
    // that texture alone.
    takeGlError();
    unsigned int depth = shadowDepthTexture(shadowSize);
    const unsigned int error = takeGlError();
    rlFramebufferAttach(fbo, depth, RL_ATTACHMENT_DEPTH, RL_ATTACHMENT_TEXTURE2D, 0);
    rlTextureParameters(depth, RL_TEXTURE_MIN_FILTER, RL_TEXTURE_FILTER_LINEAR);
    rlTextureParameters(depth, RL_TEXTURE_MAG_FILTER, RL_TEXTURE_FILTER_LINEAR);
    rlTextureParameters(depth, RL_TEXTURE_WRAP_S, RL_TEXTURE_WRAP_CLAMP);
    rlTextureParameters(depth, RL_TEXTURE_WRAP_T, RL_TEXTURE_WRAP_CLAMP);
    // Sampled through a shadow sampler: hardware depth comparison with filtering.
    glBindTexture(GL_TEXTURE_2D, depth);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The status is read only for the failure message; completeness also needs a texture and no GL
    // error.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    const unsigned int status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    bool complete = depth != 0 && error == 0 && rlFramebufferComplete(fbo);
    rlDisableFramebuffer();
    if (!complete) {
        rlUnloadFramebuffer(fbo);
        rlUnloadTexture(depth);
        shadowFailure_ = TargetFailure{"shadows", shadowSize, shadowSize, targetProblem(error, status)};
        TraceLog(LOG_WARNING, "RENDER: the shadow framebuffer is incomplete, shadows are off");
        return;
    }
    shadowTarget.id = fbo;
    // The colour texture has id 0 because there is no colour attachment; shutdown therefore frees
    // the framebuffer and depth texture by hand.
    shadowTarget.texture = Texture{0, shadowSize, shadowSize, 1, 0};
    shadowTarget.depth = Texture{depth, shadowSize, shadowSize, 1, 19};  // 16-bit depth
}

void Renderer::loadMap(const sim::Map& map) {
    // Lights and flashes of the previous map are dropped.
    statics.clear();
    flashes.clear();
    mapExtent = mapExtentOf(map);
    releaseTerrainBake(terrainBake);
    if (lit.id != 0 && bakeTerrainOnLoad) terrainBake = bakeTerrain(map.terrain);
    // loadTown clears fixedPieces_, so the pads must be collected after it. In the other order
    // they would be wiped.
    loadTown(buildTownMesh(map));
    townShadow.valid = false;
    // Pads never move, and only their colours change: their depth is kept with the town's.
    for (int i = 0; i < map.jumpPadCount; i++) {
        PadPiece pieces[kPadPieces];
        // Pieces are taken at time 0: pads never move, so their depth at any time is the same.
        padPieces(map.jumpPads[i], i, 0.0f, pieces);
        for (const PadPiece& p : pieces) fixedPieces_.push_back({p.mesh, p.transform});
    }
    for (int i = 0; i < map.gunPadCount; i++) {
        PadPiece pieces[kGunPadPieces];
        gunPadPieces(map.gunPads[i], i, 0.0f, true, pieces);
        for (const PadPiece& p : pieces) fixedPieces_.push_back({p.mesh, p.transform});
    }
    fixedPiecesKept_ = true;

    SkyPreset p = skyPreset(map.sky);
    sunDir = p.sunDir;
    fogColor = p.fogColor;
    skyTop = p.skyTop;
    groundCol = p.groundCol;
    ambTop = p.ambTop;
    sunCol = p.sunCol;
    fogP = p.fogP;
    haze = p.haze;
    isDay = p.isDay;
    isVoid = p.isVoid;

    collectStaticLights(map, statics);

    // -1 void, 1 day, 0 night, the same key the sky programs are stored under.
    const int mode = isVoid ? -1 : (isDay ? 1 : 0);
    skyProgram = -1;
    // Programs are kept across maps; an existing one for this mode is reused.
    for (size_t i = 0; i < skyPrograms.size(); i++)
        if (skyPrograms[i].key == mode) skyProgram = (int)i;
    LitProgram program;
    program.key = mode;
    program.defines = glsl::skyDefines(mode);
    program.glowApart = glowApart_;
    // Compiled only when none matches and `lit` exists. If compiling fails, skyProgram stays -1.
    if (skyProgram < 0 && lit.id != 0 && loadLitProgram(program)) {
        skyPrograms.push_back(program);
        skyProgram = (int)skyPrograms.size() - 1;
    }
}

void Renderer::loadTown(Mesh mesh) {
    // The old town is unloaded on the GPU and CPU, and the renderer takes over the new mesh's
    // arrays.
    if (meshHoldsAnything(town)) UnloadMesh(town);
    town = mesh;
    if (town.vertexCount > 0) UploadMesh(&town, false);
    splitTown();
    // The lowest point comes from the CPU positions. It stays 0 for an empty mesh, and the
    // receivers' floorY uses it.
    townLowest_ = 0.0f;
    if (town.vertices != nullptr && town.vertexCount > 0)
        townLowest_ = boundsOf(town.vertices, town.vertexCount, MatrixIdentity()).lo.y;
    // Fixed pieces and kept shadow depth belong to the old town; only loadMap sets them up again.
    fixedPieces_.clear();
    fixedPiecesKept_ = false;
    townShadow.valid = false;
}

void Renderer::shutdown() {
    UnloadShader(lit);
    UnloadShader(litOther_);
    litOther_ = Shader{};
    litGlowApart_ = glowApart_ = false;
    UnloadShader(white);
    UnloadShader(ink);
    lit = white = ink = Shader{};
    UnloadTexture(glowTex);
    glowTex = Texture{};
    // The batches themselves stay in the deque, since references to them must survive. Only their
    // meshes and arrays are emptied.
    for (Batch& b : batches) {
        if (meshHoldsAnything(b.mesh)) UnloadMesh(b.mesh);
        b.mesh = Mesh{};
        b.capacity = 0;
        b.positions.clear();
        b.normals.clear();
        b.colors.clear();
    }
    releaseTownShadow();
    if (shadowTarget.id != 0) {
        rlUnloadFramebuffer(shadowTarget.id);
        rlUnloadTexture(shadowTarget.depth.id);
        shadowTarget = RenderTexture{};
    }
    // The primitive meshes and the town go too, so nothing is left for the destructor.
    for (Mesh* m : {&cube, &sphere, &sphereLow, &cyl16, &cyl32, &torus, &town}) {
        if (meshHoldsAnything(*m)) UnloadMesh(*m);
        *m = Mesh{};
    }
    for (KeptMesh& k : keptMeshes)
        if (meshHoldsAnything(k.mesh)) UnloadMesh(k.mesh);
    keptMeshes.clear();
    for (Material* m : {&litMat, &whiteMat, &inkMat}) {
        UnloadMaterial(*m);
        *m = Material{};
    }
    unloadTownParts();
    releaseLightGrid();
    releaseTerrainBake(terrainBake);
    airGlowPass_.shutdown();
    glowDeferred_ = false;
    // Both variants of every program are unloaded, since either may have been compiled.
    for (std::vector<LitProgram>* programs : {&skyPrograms, &patternPrograms}) {
        for (LitProgram& p : *programs) {
            UnloadShader(p.shader);
            UnloadShader(p.otherShader);
        }
        programs->clear();
    }
    skyProgram = -1;
}

void Renderer::flashLight(Vector3 position, float radius, Vector3 color, float life, float hazeWeight) {
    // A flash starts at age 0, with `life` as its lifetime.
    addFlash(flashes, LightFlash{position, radius, color, 0.0f, life, hazeWeight});
}

void Renderer::tickFlashes(float dt) { ageFlashes(flashes, dt); }

void Renderer::beginShadow(Vector3 focus, const Camera3D* eye) {
    // Without a shadow map nothing starts: shadowPass stays false, so callers skip the casters.
    if (shadowTarget.id == 0) return;
    // Queued geometry is drawn into the current target before the shadow target is bound.
    rlDrawRenderBatchActive();
    ShadowCamera cam = shadowCameraFor(sunDir, mapExtent, focus, shadowSize);
    const ShadowCamera& last = lastShadowCam_;
    // One texel is 2 * halfSize / shadowSize metres; for halfSize 64 and 4096 texels that is 3.125
    // cm, and the slack is kShadowWindowSlack of those.
    const float slack = (float)kShadowWindowSlack * 2.0f * cam.halfSize / (float)shadowSize;
    // When size, distance and view are bitwise unchanged and the focus moved within the slack, the
    // last centre is kept. The window then stays put, so the kept town depth and the caster
    // rectangles stay valid.
    if (lastShadowCamValid_ && last.halfSize == cam.halfSize && last.distance == cam.distance &&
        std::memcmp(&last.view, &cam.view, sizeof cam.view) == 0 && std::fabs(cam.centreX - last.centreX) <= slack &&
        std::fabs(cam.centreY - last.centreY) <= slack)
        cam = shadowCameraCentred(cam, last.centreX, last.centreY);
    lastShadowCam_ = cam;
    lastShadowCamValid_ = true;
    // Receivers are known only for a perspective eye; otherwise no draw is culled by what the eye
    // sees.
    receiversKnown_ = eye != nullptr && eye->projection == CAMERA_PERSPECTIVE;
    // Margin example: halfSize 64 with 4096 texels gives 4 * 0.03125 + 0.05 = 0.175 m.
    if (receiversKnown_) {
        const int h = std::max(GetRenderHeight(), 1);
        receivers_.eye = lightViewOf(*eye, (float)GetRenderWidth() / (float)h);
        // No shadow falls below the town's lowest point or 2 m under the eye, whichever is lower.
        receivers_.floorY = std::min(townLowest_, eye->position.y - 2.0f);
        // The filter reads up to three texels round a point (four, for rounding), moved 5 cm along
        // its normal first.
        shadowMargin_ = 4.0f * 2.0f * cam.halfSize / (float)shadowSize + 0.05f;
    }
    // The town's kept depth may have to be drawn first, into its own target.
    townInShadow = prepareTownShadow(cam);
    // Bound only after prepareTownShadow, which may draw into the town's own target.
    BeginTextureMode(shadowTarget);
    if (townInShadow) {
        restoreTownShadow(cam.lightVP);
    } else {
        // This clears depth as well. Starting empty, the map holds no kept town, so the next
        // restore must copy all of it.
        ClearBackground(WHITE);
        shadowContent_.valid = false;
    }
    // The light's matrices replace those BeginTextureMode set.
    rlSetMatrixProjection(cam.projection);
    rlSetMatrixModelview(cam.view);
    rlEnableDepthTest();
    lightVP = cam.lightVP;
    depthOnly = true;
    shadowPass = true;
    // Caster tracking restarts, with the triangle counter as this pass's baseline.
    passCasters_.clear();
    passTriangles_ = rlGetTrianglesDrawn();
    castersTracked_ = 0;
}

void Renderer::endShadow() {
    // Returns when no depth-only pass is running, for example after beginShadow without a shadow
    // map.
    if (!depthOnly) return;
    // Queued triangles are drawn first, so the count below includes them.
    rlDrawRenderBatchActive();
    if (shadowPass && townInShadow) {
        // Anything drawn past drawDepth (no box known) leaves depth the rectangles do not cover.
        shadowContent_.valid = rlGetTrianglesDrawn() - passTriangles_ == castersTracked_;
        shadowContent_.casters = passCasters_;
    }
    EndTextureMode();
    depthOnly = false;
    shadowPass = false;
    townInShadow = false;
    receiversKnown_ = false;
}

void Renderer::beginLit(const Camera3D& camera) {
    camPos = camera.position;
    int h = GetRenderHeight();
    // The height is at least 1, so the aspect ratio never divides by zero.
    if (h < 1) h = 1;
    LightView view = lightViewOf(camera, (float)GetRenderWidth() / (float)h);
    Vector4 positions[kMaxShaderLights];
    Vector4 colors[kMaxShaderLights];
    int staticIndex[kMaxShaderLights];
    lightCount = gatherLights(view, time, statics, flashes, dynamics, positions, colors, staticIndex);
    // Copies are kept for drawAirGlow, which runs later in the frame.
    std::memcpy(framePositions, positions, sizeof positions);
    std::memcpy(frameColors, colors, sizeof colors);
    // In a depth-only pass nothing is flushed, so queued depth geometry is not drawn under the new
    // lit uniforms.
    if (!depthOnly) rlDrawRenderBatchActive();
    // The glow is deferred only with glowPass set, outside depth-only passes, and when the glow
    // pass could prepare its targets.
    glowDeferred_ = glowPass && !depthOnly && airGlowPass_.prepare();
    useGlowVariant(glowDeferred_ && !glowLoopKept);
    // A limit from limitLights lasts only until here.
    lightsLimited_ = false;
    // The grid is made before the slots are laid out, because layoutSlots follows the grid's
    // statics.
    prepareLightGrid();
    layoutSlots(staticIndex);
    // The single-purpose programs first, so `lit` is the program left bound.
    for (std::vector<LitProgram>* programs : {&skyPrograms, &patternPrograms})
        for (LitProgram& p : *programs) uploadProgramFrame(p);
    uploadFrameUniforms(lit, litLocs, positions, colors);
    litLights_ = allLights(lightCount);
    // The shadow map is bound on its unit every frame. Unit 0 is made active again afterwards for
    // ordinary textures.
    if (shadowTarget.id != 0) {
        rlEnableShader(lit.id);
        rlActiveTextureSlot(kShadowUnit);
        rlEnableTexture(shadowTarget.depth.id);
        const int unit = kShadowUnit;
        rlSetUniform(locShadowMap, &unit, SHADER_UNIFORM_INT, 1);
        rlActiveTextureSlot(0);
    }
}

void Renderer::limitLights(const Bounds& reach) {
    lightsLimited_ = true;
    lightReach_ = reach;
}

void Renderer::drawAirGlow(const Camera3D& camera) {
    // Nothing is drawn unless beginLit deferred the glow, outside depth-only passes, and there are
    // lights.
    if (!glowDeferred_ || depthOnly || lightCount <= 0) return;
    airGlowPass_.draw(camera, framePositions, frameColors, lightCount, haze, airGlow);
}

Color Renderer::surfaceColor(const sim::Map& map, int index) const {
    // -2 means terrain grass. Any other index outside 0..solidCount-1, such as -1, gives sand.
    if (index == -2) return Color{104, 128, 70, 255};
    if (index < 0 || index >= map.solidCount) return Color{200, 170, 130, 255};
    return paintColor(map.solids[index].paint);
}

}  // namespace gfx
