#pragma once
// The drawing context of the windowed game: shaders, materials, primitive meshes, the map's static
// mesh, the sky and light preset, point lights, the shadow map and dynamic triangle batches. Every
// character, gun and effect draws through it. Main thread only, with the window's GL context.
//
// A frame: set `time`; beginShadow(camera position) and, when `shadowPass` is set, the shadow
// casters, then endShadow; beginLit(camera) with `lit` bound; sky; world and the rest of the
// opaque scene; the additive glows (padGlow, torchGlow) after the smoke.
//
// The glow argument of every draw: 0 fully lit, 1 flat colour, values between blend the two,
// 2 the sky dome.

#include <deque>
#include <string>
#include <vector>

#include "gfx/render/air_glow.h"
#include "gfx/render/light_grid.h"
#include "gfx/render/light_lists.h"
#include "gfx/render/lights.h"
#include "gfx/render/pad_pieces.h"
#include "gfx/render/shadow_rects.h"
#include "gfx/render/terrain_bake.h"
#include "raylib.h"
#include "sim/map.h"

namespace gfx {

// A depth texture of size x size for the shadow map and the town's kept depth (one format, so
// one can be copied into the other).
unsigned int shadowDepthTexture(int size);

class Renderer {
public:
    using Light = PointLight;
    using Flash = LightFlash;

    // A dynamic triangle batch of one glow and alpha key. Its arrays keep their storage between
    // frames; its mesh only grows.
    struct Batch {
        unsigned char glowKey = 0;   // min(round(max(glow, 0) * 50), 255); drawn with key / 50
        unsigned char alphaKey = 0;  // alpha & 0xF0 below 248, else 255
        float exactGlow = -1.0f;     // 0 or more: an opaque batch of meshes drawn with this glow
        std::vector<float> positions;
        std::vector<float> normals;
        std::vector<unsigned char> colors;
        Mesh mesh{};
        int capacity = 0;  // vertices the mesh holds; 0 until the first flush
    };

    Renderer() = default;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
    // Runs after the window has closed: frees CPU memory only.
    ~Renderer();

    // --- set-up and map load ---
    // Loads shaders, materials, meshes, the glow texture and the shadow framebuffer, then the map.
    // The font is accepted for the signs and not needed by the current scenery.
    void init(const sim::Map& map, Font font = Font{});
    // Replaces the town mesh, the sky preset, the map extent and the static lights.
    void loadMap(const sim::Map& map);
    // Makes a mesh of CPU arrays (not uploaded; the renderer takes them over) the scenery: uploads
    // it and splits it by pattern, as a map load does with the map's town.
    void loadTown(Mesh mesh);
    // Releases the graphics resources; call while the window still exists.
    void shutdown();
    // Makes the targets of the lights' glow for a render size, for the framebuffer bound for
    // drawing now (beginLit would in the first frame at that size); false when they cannot be made.
    bool makeScreenTargets(int w, int h) { return airGlowPass_.makeTargets(w, h); }
    // The shadow map, else the glow's targets, when the last try could not make them.
    const TargetFailure& targetFailure() const {
        return shadowFailure_ ? shadowFailure_ : airGlowPass_.targetFailure;
    }

    // --- lights and passes ---
    void flashLight(Vector3 position, float radius, Vector3 color, float life, float haze);
    void tickFlashes(float dt);
    // Starts the shadow pass around the focus (nothing without a shadow map). Given the camera of
    // the lit pass that follows, draws whose shadow cannot reach what it sees are left out.
    void beginShadow(Vector3 focus, const Camera3D* eye = nullptr);
    void endShadow();
    // Gathers this frame's lights for the camera and uploads the lit shader's uniforms. With
    // `glowPass` set (and a framebuffer whose depth can be read), the lights' glow in the air is
    // left out of the lit draws, each of which then gets only the lights that reach its bounds;
    // drawAirGlow adds the glow afterwards.
    void beginLit(const Camera3D& camera);
    // The glow of the lights in the air over everything drawn so far (nothing unless beginLit
    // took the glow out of the lit draws). Draws after it get no glow: the game draws the bodies,
    // which it shows without fog, haze or glow, after it.
    void drawAirGlow(const Camera3D& camera);
    // True between a beginLit that took the glow out of the lit draws and the next beginLit.
    bool glowDeferred() const { return glowDeferred_; }
    // Until the next beginLit, lit draws get only the lights that reach `reach`, also for the glow
    // in the air when it is not deferred: exact for draws whose pixels, and the eye, lie in it
    // (the first-person gun, which otherwise pays for every light in view at each pixel).
    void limitLights(const Bounds& reach);

    // --- drawing ---
    // A lit draw gets the lights reaching the box around the mesh's CPU positions (`vertices`);
    // a mesh whose GPU positions differ from those must not be drawn here with glowPass on.
    void draw(const Mesh& mesh, const Matrix& transform, Color color, float glow);
    // Cel-shaded draw (vertex colours and patterns give the colour) plus an ink hull.
    void drawToon(const Mesh& mesh, const Matrix& transform, float inkWidth);
    void boxXf(const Matrix& transform, Color color, float glow);  // unit cube
    void ball(Vector3 centre, float radius, Color color, float glow);
    void ellipsoid(const Matrix& transform, Color color, float glow);  // unit sphere
    void rod(Vector3 a, Vector3 b, float radius, Color color, float glow);
    void capsule(Vector3 a, Vector3 b, float radius, Color color, float glow);
    // False when the box lies wholly outside the view volume of the current 3-D mode (the
    // camera's, or the light's in the shadow pass): nothing in it can reach a pixel.
    static bool inView(const Bounds& box);
    // inView, and in a shadow pass given the eye also casting a shadow the eye can see: false when
    // nothing drawn in the box can change a pixel of this pass's use.
    bool seen(const Bounds& box) const;
    // The primitive mesh of a pad piece.
    const Mesh& pieceMesh(PieceMesh mesh) const;
    // True in a shadow pass whose depth already holds the map's fixed pieces (the jump pads and
    // the gun pads' plinths, kept with the town): they are not drawn again.
    bool fixedPiecesInShadow() const { return shadowPass && townInShadow && fixedPiecesKept_; }

    // --- batches ---
    // The batch of that key, created on first use. References stay valid for the renderer's life.
    Batch& batchFor(float glow, unsigned char alpha);
    static void batchTri(Batch& batch, Vector3 a, Vector3 b, Vector3 c, Vector3 normal, Color color);
    // A 12-sided disc in the transform's local plane y = 1, radius 1.
    void batchDisc(const Matrix& transform, Color color, float glow);
    // An eight-sided capped prism from a to b.
    void batchRod(Vector3 a, Vector3 b, float radius, Color color, float glow);
    // A mesh's triangles, placed by the transform on the CPU, into an opaque batch of exactly
    // that glow: many small meshes in one draw, shaded as draw() shades each (an unindexed or
    // indexed mesh with CPU normals). Draws at once what a batch cannot hold the same way
    // (depth-only passes, translucent colours, meshes without CPU arrays).
    void batchMesh(const Mesh& mesh, const Matrix& transform, Color color, float glow);
    // Appends a mesh's triangles placed by the transform on the CPU, in one colour and no
    // pattern, to arrays of positions, normals and colours (as batchMesh does).
    static void placePiece(std::vector<float>& positions, std::vector<float>& normals,
                           std::vector<unsigned char>& colors, const Mesh& mesh, const Matrix& transform, Color color);
    // A static mesh kept for the caller: `slot` numbers it, `tag` says what it shows (it is
    // built again through `build`, filling the arrays as placePiece does, when the tag
    // changes). Released with the renderer; empty without a window.
    using PieceBuilder = void (*)(const void* context, std::vector<float>& positions, std::vector<float>& normals,
                                  std::vector<unsigned char>& colors);
    const Mesh& keptMesh(int slot, Vector4 tag, PieceBuilder build, const void* context);
    // ball() and capsule() through batchMesh.
    void batchBall(Vector3 centre, float radius, Color color, float glow);
    void batchCapsule(Vector3 a, Vector3 b, float radius, Color color, float glow);
    // Uploads and draws every non-empty batch, then empties it.
    void flushBatch();
    // The same for the opaque batches of batchMesh only: drawing them early changes nothing
    // seen, so a drawing function can leave nothing of its own behind.
    void flushMeshBatches();
    // The keys of a batch and the vertex capacity its mesh grows to.
    static unsigned char glowKeyOf(float glow);
    static unsigned char alphaKeyOf(unsigned char alpha);
    static int batchCapacityFor(int vertices);

    // --- world, sky and glows ---
    void sky();
    void world(const sim::Map& map, float time);
    void padGlow(const sim::Map& map, float time);
    void torchGlow(const Camera3D& camera, float time);
    void blobShadow(const sim::Map& map, sim::V3 position, float radius, float alpha);
    // Colour of the surface a ray hit: -2 the terrain's grass, out of range sand, else the paint.
    Color surfaceColor(const sim::Map& map, int index) const;

    // --- state (fields marked "shared" are read or written by the game and other drawing code) ---
    Shader lit{};    // shared: bound around the world drawing
    Shader white{};  // depth-only passes
    Shader ink{};    // ink hulls

    int locSunDir = -1, locCamPos = -1, locFogColor = -1, locSkyTop = -1, locGroundCol = -1;
    int locGlow = -1, locFlash = -1, locLightVP = -1, locShadowMap = -1, locShadowOn = -1;
    int locTime = -1, locLights = -1, locLightCols = -1, locLightCount = -1, locHaze = -1;
    int locAirGlow = -1;
    int locAir = -1;      // shared: "air", 0 removes fog, haze and glowing air over a surface
    int locMaskCol = -1;  // shared: "maskCol", alpha above 0.5 outputs just that colour
    int locDayMode = -1, locAmbTop = -1, locSunCol = -1, locFogP = -1;
    int locToon = -1;
    int locViewport = -1, locWidthPx = -1;  // ink shader

    Material litMat{};
    Material whiteMat{};
    Material inkMat{};

    Mesh cube{};       // unit cube centred on the origin
    Mesh sphere{};     // radius 1, 18 rings, 24 slices
    Mesh sphereLow{};  // radius 1, 10 rings, 12 slices
    Mesh cyl16{};      // radius 1, y 0..1, 16 slices
    Mesh cyl32{};      // shared: the same with 32 slices
    Mesh torus{};      // shared: ring radius 0.5 around the z axis, tube 0.06
    Mesh town{};       // the current map's static mesh

    Texture glowTex{};  // shared: soft round glow for every additive billboard

    Vector3 sunDir{0.0f, 0.0f, 0.0f};
    Vector3 camPos{0.0f, 0.0f, 0.0f};
    float flash = 0.0f;  // shared: flat light added to every lit surface
    float time = 0.0f;   // shared: animation clock, set before beginLit
    int lightCount = 0;  // shared: lights uploaded by the last beginLit

    std::vector<Light> statics;   // lanterns and lava
    std::vector<Flash> flashes;   // oldest first
    std::vector<Light> dynamics;  // shared: refilled by the game every frame

    Vector3 haze{0.03f, 0.15f, 0.0f};  // density per metre at the floor, thinning per metre up, floor
    float airGlow = 0.16f;
    bool isDay = false;
    bool isVoid = false;
    Vector3 fogColor{0.15f, 0.11f, 0.11f};
    Vector3 skyTop{0.06f, 0.045f, 0.08f};
    Vector3 groundCol{0.34f, 0.25f, 0.2f};
    Vector3 ambTop{0.5f, 0.5f, 0.6f};
    Vector3 sunCol{0.98f, 0.92f, 0.86f};
    Vector3 fogP{0.012f, 0.65f, 0.0f};

    bool noInk = false;  // shared: no ink hulls while set

    RenderTexture shadowTarget{};  // id 0: no shadows
    int shadowSize = 4096;
    Matrix lightVP{};
    float mapExtent = 0.0f;

    bool glowPass = false;    // shared: set by the game before beginLit, see there
    bool depthOnly = false;   // shared: every draw writes depth only
    bool shadowPass = false;  // the depth-only pass is the shadow pass
    // Set by a caller whose shadow pass draws world(): the pass then starts from the town's depth
    // kept from earlier frames (drawn again only when the window leaves the kept area or the map
    // changes), and world() leaves the town out of it. Off, the pass starts empty.
    bool keepTownShadow = false;
    bool townInShadow = false;  // this shadow pass already holds the town's depth
    int townShadowDraws = 0;    // times the kept town depth was drawn
    int townShadowCopies = 0;   // shadow passes that copied all of it (the rest restore rectangles)
    // Texels the kept town depth reaches past each side of the shadow window.
    static int townShadowMargin(float mapExtent, int shadowSize);

    std::deque<Batch> batches;  // stable: a reference survives later appends
    struct KeptMesh {
        Vector4 tag{0, 0, 0, 0};
        Mesh mesh{};
        bool built = false;
        float box[24] = {};  // the corners of the box round its positions
    };
    std::vector<KeptMesh> keptMeshes;

    // Uniform locations of one lit program.
    struct LitLocs {
        int sunDir = -1, camPos = -1, fogColor = -1, skyTop = -1, groundCol = -1, glow = -1, flash = -1;
        int lightVP = -1, shadowMap = -1, shadowOn = -1, time = -1, lights = -1, lightCols = -1;
        int lightCount = -1, haze = -1, airGlow = -1, air = -1, maskCol = -1, dayMode = -1, ambTop = -1;
        int sunCol = -1, fogP = -1, airCount = -1;
        int drawLights = -1, movingLights = -1, lightGrid = -1, lightGridXf = -1, lightGridSize = -1;
    };
    // The lit shader compiled for one purpose only (the sky dome of one mode, or meshes of one
    // pattern, lit or cel shaded), so a software rasteriser runs no other branch for its pixels.
    struct LitProgram {
        Shader shader{};  // the variant drawing now: without the glow in the air while it is deferred
        int key = 0;  // sky mode (-1 void, 0 night, 1 day), or pattern id * 2 + 1 when cel shaded
                      // (+ kFarKey for the far-field variant)
        LitLocs locs{};
        int toonLoc = -1;
        LightMask lights{};  // the frame's light slots its uniforms hold now ("drawLights" with a grid)
        int terrainXf = -1;  // "terrainLowXf" of a program reading the terrain bake
        std::string defines;     // its lines for glsl::litFragmentWith
        bool glowApart = false;  // `shader` leaves the glow in the air out
        // The other variant, once compiled.
        Shader otherShader{};
        LitLocs otherLocs{};
        int otherTerrainXf = -1;
        bool grid = false;   // takes the lights in fixed slots through the light grid
        int plainTwin = -1;  // of a grid program: the same program iterating every light of a draw
    };
    // The pseudo pattern of a mesh mixing only the guns' patterns (none, the metals, gun wood):
    // its program leaves out every other pattern, the lava and the sky.
    static constexpr int kGunPatterns = 64;
    static constexpr int kFarKey = 1000;
    static constexpr int kBakedKey = 2000;
    static constexpr int kPlainKey = 4000;  // without the light grid
    // A draw reached by fewer lights than this goes through a grid program's plain twin: the
    // grid's lookup costs more than it saves there.
    static constexpr int kGridMinLights = 2;
    // The town's triangles of one pattern in one chunk, drawn with its own program (-1: the
    // general `lit`), or beyond the far-field distance with farProgram when it has one.
    struct TownPart {
        Mesh mesh{};
        Bounds bounds;  // its own triangles: its light list (its chunk's box holds every pattern's)
        int program = -1;
        int farProgram = -1;
        bool baked = false;  // its programs read `terrainBake`
    };
    // A square column of the town (see town_chunks.h): the box around its triangles and its parts
    // townParts[firstPart .. firstPart + partCount). Shared: other passes may cull by it.
    struct TownChunk {
        Bounds bounds;
        int firstPart = 0;
        int partCount = 0;
        int depthFirst = 0, depthCount = 0;  // its vertices in townDepth
    };
    std::vector<LitProgram> skyPrograms;   // compiled on first use, kept across maps
    std::vector<LitProgram> patternPrograms;  // compiled on first use, kept across maps
    std::vector<TownPart> townParts;       // the current map's town, split by chunk and pattern
    std::vector<TownChunk> townChunks;     // the current map's town chunks
    Mesh townDepth{};                      // the town's positions alone, chunk after chunk
    int townChunksDrawn = 0;               // chunks the last lit world pass drew (the rest were off screen)
    int skyProgram = -1;                   // index into skyPrograms for the current preset
    TerrainBake terrainBake;               // the current map's terrain noises, if it has terrain
    bool bakeTerrainOnLoad = true;         // off: the terrain programs compute every noise
    bool glowLoopKept = false;             // on: the lit programs keep the glow's loop (run zero
                                           // times) while the glow pass draws the glow
    // Off, the programs that read the light grid run every light of their draw at each pixel (as
    // the general program does); takes effect at the next beginLit.
    bool lightGridOn = true;
    // The grid of the static lights over the town (empty without statics or town), made at the
    // first beginLit after either changes.
    const LightGrid& lightGrid() const { return lightGrid_; }

private:
    // The town's depth around the shadow window, with the camera it was drawn for.
    struct TownShadow {
        unsigned int fbo = 0, depth = 0;
        int size = 0, margin = 0;
        int x0 = 0, y0 = 0;  // where this frame's window starts in it
        bool valid = false, failed = false;
        float halfSize = 0, distance = 0, nearZ = 0, farZ = 0, centreX = 0, centreY = 0;
        Vector3 sunDir{0, 0, 0};
    };
    TownShadow townShadow{};
    // The last shadow pass's camera: a large map's window stays there while its focus strays
    // less than kShadowWindowSlack texels.
    ShadowCamera lastShadowCam_{};
    bool lastShadowCamValid_ = false;
    // The map's jump pads and gun-pad plinths, drawn into the town's kept depth with it.
    struct FixedPiece {
        PieceMesh mesh;
        Matrix transform;
    };
    std::vector<FixedPiece> fixedPieces_;
    bool fixedPiecesKept_ = false;  // set by loadMap; loadTown alone leaves the pads to world()
    float townLowest_ = 0.0f;       // the town's lowest point: no shadow falls below it
    // What this shadow pass's casters can shadow (when the pass was given the eye).
    ShadowReceivers receivers_{};
    bool receiversKnown_ = false;
    float shadowMargin_ = 0.0f;  // world metres the shadow filter reaches round a caster
    // Makes the town's kept depth ready for this camera, drawing it when needed; false when it
    // is not kept or cannot be (the pass then starts empty and draws the town).
    bool prepareTownShadow(const ShadowCamera& cam);
    // Copies the texels of the rectangle from it into the bound shadow map.
    void copyTownShadow(const TexelRect& r);
    // Makes the bound shadow map hold the kept town and nothing else: copies all of it, or, when
    // the map holds it from the last pass, only where that pass's casters drew.
    void restoreTownShadow(const Matrix& viewProj);
    void releaseTownShadow();
    // What the shadow map holds from the last pass that started from the kept town.
    struct ShadowContent {
        bool valid = false;  // the kept town at (x0, y0) outside `casters`
        int x0 = 0, y0 = 0, townDraws = 0;
        Matrix viewProj{};
        TexelRects casters;  // where that pass's casters may have drawn
    };
    ShadowContent shadowContent_{};
    TexelRects passCasters_;                 // this pass's casters so far
    unsigned long long passTriangles_ = 0;   // the triangle count when this pass's casters began
    unsigned long long castersTracked_ = 0;  // triangles of this pass's casters with a known box
    // A depth-only draw; in a shadow pass over the kept town its reach in the map is noted.
    void drawDepth(const Mesh& mesh, const Matrix& transform, const Bounds* box = nullptr);

    LitLocs litLocs{};
    static LitLocs litLocsOf(Shader s);
    // `lit` and every LitProgram hold the variant with the glow in the air in the shader, or
    // without it (glowApart) while a pass of its own draws it; the other variant waits aside.
    Shader litOther_{};
    bool litGlowApart_ = false;
    bool glowApart_ = false;  // the variant asked for: programs compiled now are made in it
    // Sets the public uniform locations and litLocs from `lit`.
    void findLitLocations();
    // Makes `lit` and every LitProgram draw with the variant asked for, compiling it on first need.
    void useGlowVariant(bool apart);
    void useLitVariant(bool apart);
    static void useProgramVariant(LitProgram& p, bool apart);
    // The program in the variant asked for, with this frame's uniforms: switched (and compiled on
    // first need) at its first draw after the variant asked for changed.
    LitProgram& readyProgram(LitProgram& p);
    // Compiles p.shader from p.defines in the variant p.glowApart and finds its uniforms.
    static bool loadLitProgram(LitProgram& p);
    int patternProgramFor(int pattern, bool toon, bool farField = false, bool baked = false, bool grid = true);
    // The program to draw a box with, ready in the glow variant asked for: the one at `index` or,
    // reached by few lights, its plain twin; its lights for the box are set.
    LitProgram& programWithLights(int index, const Bounds* box);
    // The one pattern every vertex carries, kGunPatterns for a mix of the guns' patterns only,
    // else -1.
    static int meshPattern(const Mesh& mesh);
    // A lit draw through the program of the mesh's pattern (pattern -1: find it from the mesh);
    // false when only the general program can draw it.
    bool drawPattern(const Mesh& mesh, const Matrix& transform, Color color, float glow, bool toon, int pattern,
                     const Bounds* box);
    // Uploads to a program the frame's lights that reach the box (all of them without a box, or
    // while the glow is drawn in the lit draws), unless it holds those already.
    void useLights(Shader s, const LitLocs& l, LightMask& held, const Bounds* box);
    // The slots a grid program's draw of the box gets.
    LightMask slotsFor(const Bounds* box) const;
    // Uploads this frame's uniforms to a program of its own and marks every light as held.
    void uploadProgramFrame(LitProgram& p);
    // The box of a draw for its light list; none (all lights) when the glow is in the lit draws.
    const Bounds* drawBounds(const Mesh& mesh, const Matrix& transform, Bounds* scratch) const;
    // The corners of the box round a mesh's positions when it is one of the renderer's own
    // unchanging meshes (the primitives, the kept meshes), else null: boundsOf over those eight
    // gives the box boundsOf over all its positions gives.
    const float* knownCorners(const Mesh& mesh) const;
    static void cornersOf(const Mesh& mesh, float* corners);
    float primitiveCorners_[6][24] = {};
    bool glowDeferred_ = false;
    bool lightsLimited_ = false;
    Bounds lightReach_{};
    LightMask litLights_{};
    AirGlowPass airGlowPass_;
    TargetFailure shadowFailure_;
    // Sets every uniform a single draw changes ("glow", "air", "maskCol") on a program of its own.
    void setDrawState(const LitProgram& p, float glow);
    Vector4 framePositions[kMaxShaderLights]{};
    Vector4 frameColors[kMaxShaderLights]{};

    // The light grid over the town and what it was made for.
    LightGrid lightGrid_{};
    unsigned int lightGridTexture_ = 0;
    std::vector<Vector4> lightGridStatics_;  // the statics' centres and radii, slot i static i
    int townVersion_ = 0, lightGridTownVersion_ = -1;
    // Makes the grid again when the statics or the town changed since it was made.
    void prepareLightGrid();
    void releaseLightGrid();
    // This frame's lights in the grid programs' slots: static i in slot i (when the grid holds
    // it), the others after the statics, in gathered order; without a grid, in gathered order.
    void layoutSlots(const int* staticIndex);
    int slotCount_ = 0;
    bool gridThisFrame_ = false;  // the slots follow the grid's statics
    LightMask slotsGathered_{};   // slots holding one of this frame's lights
    LightMask slotsMoving_{};     // gathered slots the grid does not hold
    Vector4 slotPositions_[kMaxGridLights]{};
    Vector4 slotColors_[kMaxGridLights]{};
    void splitTown();
    void unloadTownParts();
    void uploadFrameUniforms(Shader s, const LitLocs& l, const Vector4* positions, const Vector4* colors);
    void drawTownParts();
    // The town's depth (no colour) of the chunks in view, as drawTownParts draws it.
    void drawTownDepth();
    void setGlow(float glow);
    void drawLit(const Mesh& mesh, const Matrix& transform, Color color, float glow, int pattern = -1,
                 const Bounds* box = nullptr);
    void createShadowTarget();
    void releaseCpu();
    void flushBatches(bool meshesOnly);
};

}  // namespace gfx
