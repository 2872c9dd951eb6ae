// rlgl: matrix stacks, the immediate-mode batch and plain GL state.
//
// Batch model: rlBegin/rlVertex* append vertices (transformed on the CPU by the push transform when
// one is active) to one big vertex array, grouped in draw calls by primitive and texture. Nothing
// reaches GL until a flush, which draws everything with the shader and matrices current then.
#include <epoxy/gl.h>

#include <cstring>

#include "internal.h"
#include "raylib.h"
#include "raymath.h"
#include "rlgl.h"

namespace {

// Batch capacity in quads: the vertex arrays hold kMaxQuads * 4 vertices and the static index list
// holds kMaxQuads * 6 indices, so a full batch of quads can always be indexed.
constexpr int kMaxQuads = RL_DEFAULT_BATCH_BUFFER_ELEMENTS;
constexpr int kMaxVertices = kMaxQuads * 4;
// When every draw slot is used, syncDraw flushes the batch before it opens another draw.
constexpr int kMaxDraws = RL_DEFAULT_BATCH_DRAWCALLS;

// A contiguous run of vertices [start, start + count) drawn with one primitive and one texture;
// textureId is already resolved by effectiveTexture, so the default texture appears by its real
// id.
struct DrawCall {
    int mode;
    unsigned int textureId;
    int start;
    int count;
};

// Each attribute lives in its own array and its own buffer (vbo[0..3] = positions, texcoords,
// normals, colours), and vertex i sits at index i * components in each array; vertexCount is the
// next free slot. Allocated by rlglInit and deleted by rlglClose.
struct Batch {
    float positions[kMaxVertices * 3];
    float texcoords[kMaxVertices * 2];
    float normals[kMaxVertices * 3];
    unsigned char colors[kMaxVertices * 4];
    int vertexCount = 0;
    DrawCall draws[kMaxDraws];
    int drawCount = 0;
    unsigned int vao = 0;
    unsigned int vbo[4] = {0, 0, 0, 0};
    unsigned int ibo = 0;
};

// The single rlgl state; rlglInit and rlglClose both reset it to these defaults.
struct State {
    bool ready = false;
    Matrix modelview = MatrixIdentity();
    Matrix projection = MatrixIdentity();
    // Matrix applied on the CPU to each vertex while transformRequired is set; modelview and
    // projection only reach the GPU as the MVP at flush time.
    Matrix transform = MatrixIdentity();
    bool transformRequired = false;
    // Points at modelview, projection or transform; null only before rlglInit, and the matrix
    // functions fall back to modelview then.
    Matrix *current = nullptr;
    int matrixMode = RL_MODELVIEW;
    // One stack is shared by both matrix modes, so pushes and pops must pair up in the same mode.
    Matrix stack[RL_MAX_MATRIX_STACK_SIZE];
    int stackCounter = 0;
    int transformDepth = 0;  // pushes made in modelview mode that are not popped yet

    // Attributes for the next vertex.
    float u = 0.0f, v = 0.0f;
    // Sticky per-vertex attributes: each rlVertex call copies whatever was set last, starting from
    // a +z normal and opaque white.
    float nx = 0.0f, ny = 0.0f, nz = 1.0f;
    unsigned char r = 255, g = 255, b = 255, a = 255;
    int mode = RL_QUADS;           // primitive of the current rlBegin
    unsigned int textureId = 0;    // 0: the default texture

    // Extra sampler textures; slot i is texture unit 1 + i. Filled by rlSetUniformSampler and
    // cleared at every flush.
    unsigned int activeTextures[RL_DEFAULT_BATCH_MAX_TEXTURE_UNITS] = {0, 0, 0, 0};

    unsigned int defaultTextureId = 0;
    unsigned int defaultShaderId = 0;
    // Owned here: rlglClose frees it with MemFree.
    int *defaultShaderLocs = nullptr;
    // Program used at flush time; when its locs are null no uniforms are set.
    unsigned int currentShaderId = 0;
    int *currentShaderLocs = nullptr;
    // The default program for draws with the default texture (see kFlatFS); 0 when it did not build.
    unsigned int flatShaderId = 0;
    // Stays -1 when the flat program did not build.
    int flatMvpLoc = -1;
    // Switched by setFlatDefaultProgram; checked at each flush.
    bool flatOn = true;

    int blendMode = RL_BLEND_ALPHA;
    int blendSrc = GL_SRC_ALPHA, blendDst = GL_ONE_MINUS_SRC_ALPHA, blendEquation = GL_FUNC_ADD;
    // Set when rlSetBlendFactors changes the factors, so the next rlSetBlendMode with a custom
    // mode re-applies them even if that mode is already active.
    bool customBlendModified = false;

    // Stored and returned only; no GL call uses them here.
    int framebufferWidth = 0, framebufferHeight = 0;
    // The framebuffer rlDisableFramebuffer returns to.
    unsigned int screenFramebuffer = 0;
    // Stored for the getters only.
    double cullNear = RL_CULL_DISTANCE_NEAR, cullFar = RL_CULL_DISTANCE_FAR;
    float lineWidth = 1.0f;
};

State S;
// Null before rlglInit and after rlglClose; the batch functions return early while it is null.
Batch *gBatch = nullptr;

// RL_QUADS and any unknown mode count as four vertices per primitive.
int verticesPerPrimitive(int mode) {
    switch (mode) {
        case RL_LINES: return 2;
        case RL_TRIANGLES: return 3;
        default: return 4;
    }
}

// The default fragment stage for draws with the default texture: that texture is one white texel
// and the batch sets colDiffuse to white, so texture * colDiffuse * colour is the colour itself,
// to the bit. Without the texture read a software rasteriser shades such pixels (shapes, panels,
// full-screen tints) about a quarter faster.
const char *kFlatFS = R"(#version 330
in vec4 fragColor;
out vec4 finalColor;
void main() {
    finalColor = fragColor;
}
)";

// Texture id 0 means the default white texture, so draws compare and bind by the real id.
unsigned int effectiveTexture(unsigned int id) { return id ? id : S.defaultTextureId; }

// Precondition: drawCount > 0.
DrawCall &currentDraw() { return gBatch->draws[gBatch->drawCount - 1]; }

// Makes the last draw call match the current primitive and texture, opening a new one if needed.
void syncDraw() {
    // Worked case: draw A (default texture, start 0, count 4); rlSetTexture(7) opens empty draw B
    // at start 4; rlSetTexture(0) turns B back to the default texture, A ends at vertex 4 on a
    // whole quad, so B is dropped and A keeps growing.
    Batch &B = *gBatch;
    unsigned int tex = effectiveTexture(S.textureId);
    if (B.drawCount > 0) {
        DrawCall &d = currentDraw();
        // Same primitive and texture: vertices simply extend the current draw.
        if (d.mode == S.mode && d.textureId == tex) return;
        // An empty draw is retargeted in place rather than leaving zero-length draws behind.
        if (d.count == 0) {
            d.mode = S.mode;
            d.textureId = tex;
            // Back to the draw before an empty one (a texture set and reset around each quad):
            // continue that draw instead of issuing one per quad.
            if (B.drawCount > 1) {
                const DrawCall &p = B.draws[B.drawCount - 2];
                // The previous draw must end exactly where the empty one starts and on a whole
                // primitive, or appended vertices would mis-pair with its last, unfinished
                // primitive.
                if (p.mode == d.mode && p.textureId == tex && p.start + p.count == d.start &&
                    p.count % verticesPerPrimitive(p.mode) == 0)
                    B.drawCount--;
            }
            return;
        }
    }
    // The flush resets drawCount and vertexCount to 0, so the draw opened below starts at vertex
    // 0.
    if (B.drawCount >= kMaxDraws) rlDrawRenderBatchActive();
    DrawCall &n = B.draws[B.drawCount++];
    n.mode = S.mode;
    n.textureId = tex;
    n.start = B.vertexCount;
    n.count = 0;
}

// Unknown modes leave the GL blend state untouched; the custom modes use the factors stored by
// rlSetBlendFactors.
void applyBlendMode(int mode) {
    switch (mode) {
        case RL_BLEND_ALPHA:
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glBlendEquation(GL_FUNC_ADD);
            break;
        case RL_BLEND_ADDITIVE:
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            glBlendEquation(GL_FUNC_ADD);
            break;
        case RL_BLEND_MULTIPLIED:
            glBlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
            glBlendEquation(GL_FUNC_ADD);
            break;
        case RL_BLEND_ADD_COLORS:
            glBlendFunc(GL_ONE, GL_ONE);
            glBlendEquation(GL_FUNC_ADD);
            break;
        case RL_BLEND_SUBTRACT_COLORS:
            glBlendFunc(GL_ONE, GL_ONE);
            glBlendEquation(GL_FUNC_SUBTRACT);
            break;
        case RL_BLEND_ALPHA_PREMULTIPLY:
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            glBlendEquation(GL_FUNC_ADD);
            break;
        case RL_BLEND_CUSTOM:
        case RL_BLEND_CUSTOM_SEPARATE:
            glBlendFunc((GLenum)S.blendSrc, (GLenum)S.blendDst);
            glBlendEquation((GLenum)S.blendEquation);
            break;
        default: break;
    }
}

// Each attribute buffer is sized for a full batch with no data; flushes later overwrite only the
// used prefix with glBufferSubData. Colours are unsigned bytes normalised to 0..1.
void createBatchBuffers() {
    Batch &B = *gBatch;
    glGenVertexArrays(1, &B.vao);
    glBindVertexArray(B.vao);
    glGenBuffers(4, B.vbo);
    const struct {
        int size;
        GLenum type;
        GLboolean normalized;
        GLsizeiptr bytes;
    } kAttr[4] = {
        {3, GL_FLOAT, GL_FALSE, (GLsizeiptr)sizeof(B.positions)},
        {2, GL_FLOAT, GL_FALSE, (GLsizeiptr)sizeof(B.texcoords)},
        {3, GL_FLOAT, GL_FALSE, (GLsizeiptr)sizeof(B.normals)},
        {4, GL_UNSIGNED_BYTE, GL_TRUE, (GLsizeiptr)sizeof(B.colors)},
    };
    const GLuint kLocation[4] = {RL_DEFAULT_SHADER_ATTRIB_LOCATION_POSITION,
                                 RL_DEFAULT_SHADER_ATTRIB_LOCATION_TEXCOORD,
                                 RL_DEFAULT_SHADER_ATTRIB_LOCATION_NORMAL,
                                 RL_DEFAULT_SHADER_ATTRIB_LOCATION_COLOR};
    // Stride 0 means tightly packed arrays; the VAO records each buffer and location pairing.
    for (int i = 0; i < 4; i++) {
        glBindBuffer(GL_ARRAY_BUFFER, B.vbo[i]);
        glBufferData(GL_ARRAY_BUFFER, kAttr[i].bytes, nullptr, GL_DYNAMIC_DRAW);
        glEnableVertexAttribArray(kLocation[i]);
        glVertexAttribPointer(kLocation[i], kAttr[i].size, kAttr[i].type, kAttr[i].normalized, 0, nullptr);
    }
    // Quads are drawn as two triangles (0,1,2) (0,2,3) through a fixed index list and a base vertex.
    static unsigned short indices[kMaxQuads * 6];
    // Static storage filled once for every quad slot; the base vertex passed at draw time shifts
    // these indices, so the list never changes.
    gamelib::quadIndices(indices, kMaxQuads);
    glGenBuffers(1, &B.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, B.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)sizeof(indices), indices, GL_STATIC_DRAW);
    // The element buffer binding is recorded in the VAO, so the VAO is unbound before any
    // array-buffer unbind and keeps the index buffer.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Lifecycle
// ---------------------------------------------------------------------------------------------
void rlglInit(int width, int height) {
    // A batch left from an earlier rlglInit without rlglClose is reused.
    if (!gBatch) gBatch = new Batch();
    S = State();
    // Matrix calls start in modelview mode, with current pointing at it.
    S.current = &S.modelview;
    S.ready = true;  // the context exists from here on: resources may be created

    unsigned char white[4] = {255, 255, 255, 255};
    // A 1x1 opaque white texel serves as the default texture: sampling it leaves vertex colours
    // unchanged.
    S.defaultTextureId = rlLoadTexture(white, 1, 1, RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, 1);
    // With no code given this builds the default program, which also becomes the current one.
    Shader def = LoadShaderFromMemory(nullptr, nullptr);
    S.defaultShaderId = def.id;
    S.defaultShaderLocs = def.locs;
    S.currentShaderId = def.id;
    S.currentShaderLocs = def.locs;
    // Only a fragment stage is given; a result of 0 disables the flat path.
    S.flatShaderId = rlLoadShaderCode(nullptr, kFlatFS);
    S.flatMvpLoc = S.flatShaderId ? glGetUniformLocation(S.flatShaderId, RL_DEFAULT_SHADER_UNIFORM_NAME_MVP) : -1;

    createBatchBuffers();
    // A reused batch may still hold counts from before; a fresh batch has these at zero.
    gBatch->vertexCount = 0;
    gBatch->drawCount = 0;

    // Initial GL state: alpha blending on, depth test off with depth writes on, back faces culled
    // with counter-clockwise front faces.
    glEnable(GL_BLEND);
    applyBlendMode(RL_BLEND_ALPHA);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);

    S.framebufferWidth = width;
    S.framebufferHeight = height;
}

// Does nothing if rlglInit never ran. The program is unbound before it is deleted, and S is reset,
// so glReady reports false afterwards.
void rlglClose(void) {
    if (!S.ready) return;
    Batch &B = *gBatch;
    glDeleteBuffers(4, B.vbo);
    glDeleteBuffers(1, &B.ibo);
    glDeleteVertexArrays(1, &B.vao);
    glDeleteTextures(1, &S.defaultTextureId);
    glUseProgram(0);
    glDeleteProgram(S.defaultShaderId);
    if (S.flatShaderId) glDeleteProgram(S.flatShaderId);
    MemFree(S.defaultShaderLocs);
    gamelib::unloadDefaultShaderStages();
    delete gBatch;
    gBatch = nullptr;
    S = State();
}

namespace gamelib {
bool glReady() { return S.ready; }
// Flushes first, so geometry already queued is drawn under the old setting.
void setFlatDefaultProgram(bool on) {
    rlDrawRenderBatchActive();
    S.flatOn = on;
}
// 0 when the flat program did not build.
unsigned int flatDefaultProgram() { return S.flatShaderId; }
}  // namespace gamelib

void rlLoadExtensions(void *) {}
int rlGetVersion(void) { return 4; }  // OpenGL 3.3
// Stored only; the viewport is set separately by rlViewport.
void rlSetFramebufferWidth(int width) { S.framebufferWidth = width; }
int rlGetFramebufferWidth(void) { return S.framebufferWidth; }
void rlSetFramebufferHeight(int height) { S.framebufferHeight = height; }
int rlGetFramebufferHeight(void) { return S.framebufferHeight; }
unsigned int rlGetTextureIdDefault(void) { return S.defaultTextureId; }
unsigned int rlGetShaderIdDefault(void) { return S.defaultShaderId; }
int *rlGetShaderLocsDefault(void) { return S.defaultShaderLocs; }

// ---------------------------------------------------------------------------------------------
// Matrices
// ---------------------------------------------------------------------------------------------
void rlMatrixMode(int mode) {
    // In modelview mode, current becomes the push transform while a push is open. Example: push in
    // modelview (depth 1), switch to projection, switch back: current is transform again, not
    // modelview.
    if (!S.current) S.current = &S.modelview;
    if (mode == RL_PROJECTION) S.current = &S.projection;
    else if (mode == RL_MODELVIEW) S.current = S.transformDepth > 0 ? &S.transform : &S.modelview;
    S.matrixMode = mode;
}

void rlPushMatrix(void) {
    if (!S.current) S.current = &S.modelview;
    // On overflow nothing changes, including transformDepth, so the matching pop must not be
    // issued.
    if (S.stackCounter >= RL_MAX_MATRIX_STACK_SIZE) {
        TraceLog(LOG_ERROR, "RLGL: Matrix stack overflow (RL_MAX_MATRIX_STACK_SIZE)");
        return;
    }
    // The first push copies the transform, which is identity after the last full pop, so the push
    // starts from identity rather than from the modelview.
    if (S.matrixMode == RL_MODELVIEW) {
        // Pushes in modelview mode work on the separate transform, applied to batch vertices.
        S.transformRequired = true;
        S.current = &S.transform;
        S.transformDepth++;
    }
    S.stack[S.stackCounter++] = *S.current;
}

void rlPopMatrix(void) {
    // A pop with an empty stack is ignored.
    if (S.stackCounter <= 0) return;
    *S.current = S.stack[--S.stackCounter];
    if (S.matrixMode == RL_MODELVIEW && S.current == &S.transform) {
        // Closing the last modelview push resets the transform and stops CPU transformation of
        // later vertices.
        if (--S.transformDepth <= 0) {
            S.transformDepth = 0;
            S.transform = MatrixIdentity();
            S.current = &S.modelview;
            S.transformRequired = false;
        }
    }
}

void rlLoadIdentity(void) {
    // Replaces whichever matrix is current, including the push transform.
    if (!S.current) S.current = &S.modelview;
    *S.current = MatrixIdentity();
}

// The next four compose in the current matrix's local space, like glTranslate and friends.
void rlTranslatef(float x, float y, float z) {
    // The new matrix is applied before the current one. Example: current = translate(10,0,0), then
    // rlScalef(2,2,2): vertex (1,0,0) scales to (2,0,0), then moves to (12,0,0).
    if (!S.current) S.current = &S.modelview;
    *S.current = MatrixMultiply(MatrixTranslate(x, y, z), *S.current);
}

void rlRotatef(float angle, float x, float y, float z) {
    if (!S.current) S.current = &S.modelview;
    *S.current = MatrixMultiply(MatrixRotate(Vector3{x, y, z}, angle * DEG2RAD), *S.current);
}

void rlScalef(float x, float y, float z) {
    if (!S.current) S.current = &S.modelview;
    *S.current = MatrixMultiply(MatrixScale(x, y, z), *S.current);
}

// f is in OpenGL column order; Matrix declares its fields row-wise as m0, m4, m8, m12, so this
// initializer sets each mN to f[N]. Unlike rlTranslatef, m is applied after the current matrix.
void rlMultMatrixf(const float *f) {
    if (!S.current) S.current = &S.modelview;
    Matrix m = {f[0], f[4], f[8], f[12], f[1], f[5], f[9], f[13],
                f[2], f[6], f[10], f[14], f[3], f[7], f[11], f[15]};
    *S.current = MatrixMultiply(*S.current, m);
}

void rlFrustum(double left, double right, double bottom, double top, double znear, double zfar) {
    // The frustum is applied after the current matrix, so it is normally loaded onto an identity
    // projection.
    if (!S.current) S.current = &S.modelview;
    *S.current = MatrixMultiply(*S.current, MatrixFrustum(left, right, bottom, top, znear, zfar));
}

void rlOrtho(double left, double right, double bottom, double top, double znear, double zfar) {
    if (!S.current) S.current = &S.modelview;
    *S.current = MatrixMultiply(*S.current, MatrixOrtho(left, right, bottom, top, znear, zfar));
}

void rlViewport(int x, int y, int width, int height) { glViewport(x, y, width, height); }

// Stored for the getters only; nothing here culls with them.
void rlSetClipPlanes(double nearPlane, double farPlane) {
    S.cullNear = nearPlane;
    S.cullFar = farPlane;
}
double rlGetCullDistanceNear(void) { return S.cullNear; }
double rlGetCullDistanceFar(void) { return S.cullFar; }

Matrix rlGetMatrixModelview(void) { return S.modelview; }
Matrix rlGetMatrixProjection(void) { return S.projection; }
// Identity whenever no modelview push is open.
Matrix rlGetMatrixTransform(void) { return S.transformRequired ? S.transform : MatrixIdentity(); }
// Neither setter flushes: vertices already queued are drawn with whichever matrices are current at
// the next flush.
void rlSetMatrixProjection(Matrix proj) { S.projection = proj; }
void rlSetMatrixModelview(Matrix view) { S.modelview = view; }

// ---------------------------------------------------------------------------------------------
// Immediate-mode geometry
// ---------------------------------------------------------------------------------------------
void rlBegin(int mode) {
    // Only records the primitive; the texture stays as last set by rlSetTexture.
    S.mode = mode;
    if (gBatch) syncDraw();
}

// Primitives are closed by vertex count, so there is nothing to end.
void rlEnd(void) {}

void rlVertex3f(float x, float y, float z) {
    if (!gBatch) return;
    Batch &B = *gBatch;
    // The first vertex after a flush with no rlBegin opens a draw with the current primitive and
    // texture.
    if (B.drawCount == 0) syncDraw();
    // Example: the buffer is full while the current draw is triangles with two vertices of its
    // last triangle: partial = 2, those two are saved, the flush draws the rest, and they are
    // restored at vertex 0 so this vertex completes the triangle.
    if (B.vertexCount >= kMaxVertices) {
        // Full: carry an unfinished primitive over into the next batch.
        DrawCall &d = currentDraw();
        int partial = d.count % verticesPerPrimitive(d.mode);
        // partial is below verticesPerPrimitive, which is at most 4, so four slots always suffice.
        float p[4][3], t[4][2], n[4][3];
        unsigned char c[4][4];
        int first = B.vertexCount - partial;
        std::memcpy(p, B.positions + first * 3, (size_t)partial * 3 * sizeof(float));
        std::memcpy(t, B.texcoords + first * 2, (size_t)partial * 2 * sizeof(float));
        std::memcpy(n, B.normals + first * 3, (size_t)partial * 3 * sizeof(float));
        std::memcpy(c, B.colors + first * 4, (size_t)partial * 4);
        d.count -= partial;
        B.vertexCount -= partial;
        rlDrawRenderBatchActive();
        // The flush left no draws, so this opens a new one at vertex 0 with the same primitive and
        // texture.
        syncDraw();
        std::memcpy(B.positions, p, (size_t)partial * 3 * sizeof(float));
        std::memcpy(B.texcoords, t, (size_t)partial * 2 * sizeof(float));
        std::memcpy(B.normals, n, (size_t)partial * 3 * sizeof(float));
        std::memcpy(B.colors, c, (size_t)partial * 4);
        B.vertexCount = partial;
        currentDraw().count = partial;
    }
    // Positions are transformed now, so later changes to the transform never affect vertices
    // already queued.
    if (S.transformRequired) {
        Vector3 tv = Vector3Transform(Vector3{x, y, z}, S.transform);
        x = tv.x;
        y = tv.y;
        z = tv.z;
    }
    int i = B.vertexCount;
    B.positions[i * 3 + 0] = x;
    B.positions[i * 3 + 1] = y;
    B.positions[i * 3 + 2] = z;
    B.texcoords[i * 2 + 0] = S.u;
    B.texcoords[i * 2 + 1] = S.v;
    B.normals[i * 3 + 0] = S.nx;
    B.normals[i * 3 + 1] = S.ny;
    B.normals[i * 3 + 2] = S.nz;
    B.colors[i * 4 + 0] = S.r;
    B.colors[i * 4 + 1] = S.g;
    B.colors[i * 4 + 2] = S.b;
    B.colors[i * 4 + 3] = S.a;
    B.vertexCount++;
    currentDraw().count++;
}

void rlVertex2f(float x, float y) { rlVertex3f(x, y, 0.0f); }
void rlVertex2i(int x, int y) { rlVertex3f((float)x, (float)y, 0.0f); }

// Sticky: applies to every following vertex until changed.
void rlTexCoord2f(float x, float y) {
    S.u = x;
    S.v = y;
}

// Normals are transformed when set, so a normal must be set after the push transform it should
// follow.
void rlNormal3f(float x, float y, float z) {
    if (S.transformRequired) {
        // Rotate the normal with the transform (no translation); renormalise for scaled transforms.
        Matrix t = S.transform;
        Vector3 n = {t.m0 * x + t.m4 * y + t.m8 * z, t.m1 * x + t.m5 * y + t.m9 * z,
                     t.m2 * x + t.m6 * y + t.m10 * z};
        n = Vector3Normalize(n);
        x = n.x;
        y = n.y;
        z = n.z;
    }
    S.nx = x;
    S.ny = y;
    S.nz = z;
}

void rlColor4ub(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    S.r = r;
    S.g = g;
    S.b = b;
    S.a = a;
}

void rlColor4f(float x, float y, float z, float w) {
    // Clamps to [0, 1] and truncates: 0.5 gives 127.5, stored as 127.
    auto byte = [](float f) { return (unsigned char)(Clamp(f, 0.0f, 1.0f) * 255.0f); };
    rlColor4ub(byte(x), byte(y), byte(z), byte(w));
}

void rlColor3f(float x, float y, float z) { rlColor4f(x, y, z, 1.0f); }

// Never flushes; a texture change only opens or retargets a draw.
void rlSetTexture(unsigned int id) {
    S.textureId = id;
    if (gBatch) syncDraw();
}

// Returns true only when it flushed; flushes when vCount more vertices would reach or pass
// capacity, so exactly filling the buffer also flushes.
bool rlCheckRenderBatchLimit(int vCount) {
    if (!gBatch || gBatch->vertexCount + vCount < kMaxVertices) return false;
    rlDrawRenderBatchActive();
    return true;
}

// Draws the queued geometry with the current shader, matrices and GL state, then empties the batch.
void rlDrawRenderBatchActive(void) {
    if (!gBatch) return;
    Batch &B = *gBatch;
    // Only the first n vertices of each array are uploaded.
    if (B.vertexCount > 0) {
        int n = B.vertexCount;
        glBindVertexArray(B.vao);
        glBindBuffer(GL_ARRAY_BUFFER, B.vbo[0]);
        glBufferSubData(GL_ARRAY_BUFFER, 0, (GLsizeiptr)n * 3 * (GLsizeiptr)sizeof(float), B.positions);
        glBindBuffer(GL_ARRAY_BUFFER, B.vbo[1]);
        glBufferSubData(GL_ARRAY_BUFFER, 0, (GLsizeiptr)n * 2 * (GLsizeiptr)sizeof(float), B.texcoords);
        glBindBuffer(GL_ARRAY_BUFFER, B.vbo[2]);
        glBufferSubData(GL_ARRAY_BUFFER, 0, (GLsizeiptr)n * 3 * (GLsizeiptr)sizeof(float), B.normals);
        glBindBuffer(GL_ARRAY_BUFFER, B.vbo[3]);
        glBufferSubData(GL_ARRAY_BUFFER, 0, (GLsizeiptr)n * 4, B.colors);
        glBindBuffer(GL_ARRAY_BUFFER, 0);

        glUseProgram(S.currentShaderId);
        const int *locs = S.currentShaderLocs;
        // Uses the matrices current now for every queued draw; raymath order applies modelview
        // first, then projection.
        const Matrix mvp = MatrixMultiply(S.modelview, S.projection);
        if (locs) {
            if (locs[RL_SHADER_LOC_MATRIX_MVP] != -1)
                glUniformMatrix4fv(locs[RL_SHADER_LOC_MATRIX_MVP], 1, GL_FALSE, MatrixToFloat(mvp));
            if (locs[RL_SHADER_LOC_COLOR_DIFFUSE] != -1)
                glUniform4f(locs[RL_SHADER_LOC_COLOR_DIFFUSE], 1.0f, 1.0f, 1.0f, 1.0f);
            if (locs[RL_SHADER_LOC_MAP_ALBEDO] != -1) glUniform1i(locs[RL_SHADER_LOC_MAP_ALBEDO], 0);
        }
        // Sampler textures go to units 1 + i, matching the unit numbers given by
        // rlSetUniformSampler; unit 0 stays for each draw's own texture.
        for (int i = 0; i < RL_DEFAULT_BATCH_MAX_TEXTURE_UNITS; i++) {
            if (S.activeTextures[i] == 0) continue;
            glActiveTexture((GLenum)(GL_TEXTURE0 + 1 + i));
            glBindTexture(GL_TEXTURE_2D, S.activeTextures[i]);
        }
        glActiveTexture(GL_TEXTURE0);
        // Only the default program is swapped; a custom shader keeps its own fragment stage even
        // for untextured draws.
        const bool flatAllowed = S.flatOn && S.flatShaderId != 0 && S.currentShaderId == S.defaultShaderId;
        unsigned int bound = S.currentShaderId;
        bool flatMvpSet = false;
        for (int d = 0; d < B.drawCount; d++) {
            const DrawCall &dc = B.draws[d];
            if (dc.count == 0) continue;
            const unsigned int program = flatAllowed && dc.textureId == S.defaultTextureId ? S.flatShaderId : S.currentShaderId;
            if (program != bound) {
                glUseProgram(program);
                bound = program;
                // The MVP is the same for the whole flush, so the flat program needs it once.
                if (program == S.flatShaderId && !flatMvpSet) {
                    glUniformMatrix4fv(S.flatMvpLoc, 1, GL_FALSE, MatrixToFloat(mvp));
                    flatMvpSet = true;
                }
            }
            glBindTexture(GL_TEXTURE_2D, dc.textureId);
            // Example: start 8, count 8 gives 2 quads, 12 indices, and base vertex 8, so the fixed
            // index list addresses vertices 8 to 15.
            if (dc.mode == RL_QUADS) {
                int quads = dc.count / 4;
                if (quads > 0)
                    glDrawElementsBaseVertex(GL_TRIANGLES, quads * 6, GL_UNSIGNED_SHORT, nullptr, dc.start);
                gamelib::countTriangles(quads * 2);
            } else {
                int per = verticesPerPrimitive(dc.mode);
                // A trailing unfinished primitive is dropped: 7 triangle vertices draw as 6.
                int count = dc.count - dc.count % per;
                glDrawArrays(dc.mode == RL_LINES ? GL_LINES : GL_TRIANGLES, dc.start, count);
                gamelib::countTriangles(dc.mode != RL_LINES ? count / 3 : 0);
            }
        }
        // Leaves the current shader bound, as callers of the flush expect.
        if (bound != S.currentShaderId) glUseProgram(S.currentShaderId);
        glBindVertexArray(0);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // Sampler slots are cleared even when nothing was drawn, so samplers must be set again for
    // each batch.
    for (unsigned int &t : S.activeTextures) t = 0;
    B.vertexCount = 0;
    B.drawCount = 0;
}

// ---------------------------------------------------------------------------------------------
// Shader selection, samplers and uniforms
// ---------------------------------------------------------------------------------------------
void rlSetShader(unsigned int id, int *locs) {
    // The same program only updates its locations and does not flush.
    if (S.currentShaderId == id) {
        S.currentShaderLocs = locs;
        return;
    }
    // Queued geometry is drawn with the old program before the switch.
    rlDrawRenderBatchActive();
    S.currentShaderId = id;
    S.currentShaderLocs = locs;
}

// glUniform1i applies to the program in use, so that program must be bound. Example: the first
// texture gets unit 1, a second distinct one unit 2, the first again unit 1. Binding happens at
// the next flush.
void rlSetUniformSampler(int locIndex, unsigned int textureId) {
    if (locIndex < 0) return;
    for (int i = 0; i < RL_DEFAULT_BATCH_MAX_TEXTURE_UNITS; i++) {
        if (S.activeTextures[i] == textureId) {
            glUniform1i(locIndex, 1 + i);
            return;
        }
    }
    for (int i = 0; i < RL_DEFAULT_BATCH_MAX_TEXTURE_UNITS; i++) {
        if (S.activeTextures[i] == 0) {
            glUniform1i(locIndex, 1 + i);
            S.activeTextures[i] = textureId;
            return;
        }
    }
    TraceLog(LOG_WARNING, "RLGL: No free texture unit for a sampler (max %d)",
             RL_DEFAULT_BATCH_MAX_TEXTURE_UNITS);
}

// ---------------------------------------------------------------------------------------------
// Blending
// ---------------------------------------------------------------------------------------------
void rlSetBlendMode(int mode) {
    bool custom = mode == RL_BLEND_CUSTOM || mode == RL_BLEND_CUSTOM_SEPARATE;
    // Repeating the active mode is free unless the custom factors changed since they were last
    // applied.
    if (S.blendMode == mode && !(custom && S.customBlendModified)) return;
    // The flush draws queued geometry under the old blend state.
    rlDrawRenderBatchActive();
    applyBlendMode(mode);
    S.blendMode = mode;
    S.customBlendModified = false;
}

// Only stores the factors; they reach GL at the next rlSetBlendMode with a custom mode. Never
// flushes.
void rlSetBlendFactors(int glSrcFactor, int glDstFactor, int glEquation) {
    if (S.blendSrc == glSrcFactor && S.blendDst == glDstFactor && S.blendEquation == glEquation) return;
    S.blendSrc = glSrcFactor;
    S.blendDst = glDstFactor;
    S.blendEquation = glEquation;
    S.customBlendModified = true;
}

// ---------------------------------------------------------------------------------------------
// Plain state: none of these flush the batch.
// ---------------------------------------------------------------------------------------------
void rlActiveTextureSlot(int slot) { glActiveTexture((GLenum)(GL_TEXTURE0 + slot)); }
void rlEnableTexture(unsigned int id) { glBindTexture(GL_TEXTURE_2D, id); }
void rlDisableTexture(void) { glBindTexture(GL_TEXTURE_2D, 0); }
// Binds directly; the flush still uses currentShaderId set by rlSetShader.
void rlEnableShader(unsigned int id) { glUseProgram(id); }
void rlDisableShader(void) { glUseProgram(0); }
void rlEnableFramebuffer(unsigned int id) { glBindFramebuffer(GL_FRAMEBUFFER, id); }
// Returns to the framebuffer given to rlSetScreenFramebuffer, 0 until set.
void rlDisableFramebuffer(void) { glBindFramebuffer(GL_FRAMEBUFFER, S.screenFramebuffer); }
void rlSetScreenFramebuffer(unsigned int id) { S.screenFramebuffer = id; }
unsigned int rlGetScreenFramebuffer(void) { return S.screenFramebuffer; }
unsigned int rlGetActiveFramebuffer(void) {
    GLint id = 0;
    // Asks GL for the framebuffer actually bound for drawing.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &id);
    return (unsigned int)id;
}
void rlActiveDrawBuffers(int count) {
    // Clamped to 1..8: 0 gives one buffer, 12 gives eight.
    if (count < 1) count = 1;
    if (count > 8) count = 8;
    GLenum buffers[8];
    for (int i = 0; i < count; i++) buffers[i] = (GLenum)(GL_COLOR_ATTACHMENT0 + i);
    glDrawBuffers(count, buffers);
}
// GL state switches do nothing without a context (screens drawn by the recording back end).
void rlEnableColorBlend(void) {
    if (S.ready) glEnable(GL_BLEND);
}
void rlDisableColorBlend(void) {
    if (S.ready) glDisable(GL_BLEND);
}
void rlEnableDepthTest(void) {
    if (S.ready) glEnable(GL_DEPTH_TEST);
}
void rlDisableDepthTest(void) {
    if (S.ready) glDisable(GL_DEPTH_TEST);
}
void rlEnableDepthMask(void) {
    if (S.ready) glDepthMask(GL_TRUE);
}
void rlDisableDepthMask(void) {
    if (S.ready) glDepthMask(GL_FALSE);
}
void rlEnableBackfaceCulling(void) {
    if (S.ready) glEnable(GL_CULL_FACE);
}
void rlDisableBackfaceCulling(void) {
    if (S.ready) glDisable(GL_CULL_FACE);
}
void rlColorMask(bool r, bool g, bool b, bool a) {
    if (S.ready) glColorMask(r, g, b, a);
}
// Any value other than RL_CULL_FACE_FRONT culls back faces.
void rlSetCullFace(int mode) { glCullFace(mode == RL_CULL_FACE_FRONT ? GL_FRONT : GL_BACK); }
void rlEnableScissorTest(void) { glEnable(GL_SCISSOR_TEST); }
void rlDisableScissorTest(void) { glDisable(GL_SCISSOR_TEST); }
void rlScissor(int x, int y, int width, int height) { glScissor(x, y, width, height); }
void rlEnableWireMode(void) { glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); }
void rlDisableWireMode(void) { glPolygonMode(GL_FRONT_AND_BACK, GL_FILL); }
void rlSetLineWidth(float width) {
    // Kept so rlGetLineWidth need not query GL.
    S.lineWidth = width;
    glLineWidth(width);
}
float rlGetLineWidth(void) { return S.lineWidth; }
void rlEnableSmoothLines(void) { glEnable(GL_LINE_SMOOTH); }
void rlDisableSmoothLines(void) { glDisable(GL_LINE_SMOOTH); }
void rlClearColor(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    // Converts 0..255 to 0..1: 255 becomes 1.0.
    glClearColor((float)r / 255.0f, (float)g / 255.0f, (float)b / 255.0f, (float)a / 255.0f);
}
void rlClearScreenBuffers(void) { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }
void rlCheckErrors(void) {
    // Loops until GL_NO_ERROR, since GL can hold several error flags at once.
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError())
        TraceLog(LOG_WARNING, "GL: Error detected: 0x%04x", (unsigned)e);
}
