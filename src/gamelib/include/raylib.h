// raylib.h — the game library's public interface.
//
// The project's own implementation of the part of raylib's API the game uses: same type names, field
// orders, constants and function signatures, so drawing code reads the same. Written over SDL2
// (window, input, audio device), libepoxy (OpenGL 3.3 core) and stb.
//
// Sections below are owned by different areas of the library; each area adds its declarations only
// in its own section:
//   core/window/input/3D/shaders/meshes/textures  (core_*.cpp, window, input, rlgl, models...)
//   2D shapes, text and fonts, images             (marked "shapes, text, images")
//   audio                                         (marked "audio", implemented in audio*.cpp)
#ifndef GAMELIB_RAYLIB_H
#define GAMELIB_RAYLIB_H

#include <stdarg.h>
#include <stdbool.h>

#define RAYLIB_VERSION_MAJOR 5
#define RAYLIB_VERSION_MINOR 5
#define RAYLIB_VERSION "5.5"

#ifndef PI
#define PI 3.14159265358979323846f
#endif
#ifndef DEG2RAD
#define DEG2RAD (PI / 180.0f)
#endif
#ifndef RAD2DEG
#define RAD2DEG (180.0f / PI)
#endif

#define CLITERAL(type) type

// ---------------------------------------------------------------------------------------------
// Basic types
// ---------------------------------------------------------------------------------------------
typedef struct Vector2 {
    float x;
    float y;
} Vector2;

typedef struct Vector3 {
    float x;
    float y;
    float z;
} Vector3;

typedef struct Vector4 {
    float x;
    float y;
    float z;
    float w;
} Vector4;

typedef Vector4 Quaternion;

// Column-major storage (m0..m3 is the first column); fields are listed row by row so an aggregate
// initialiser reads like the matrix on paper. A point p maps to (m0 x + m4 y + m8 z + m12, ...).
typedef struct Matrix {
    float m0, m4, m8, m12;
    float m1, m5, m9, m13;
    float m2, m6, m10, m14;
    float m3, m7, m11, m15;
} Matrix;

typedef struct Color {
    unsigned char r;
    unsigned char g;
    unsigned char b;
    unsigned char a;
} Color;

typedef struct Rectangle {
    float x;
    float y;
    float width;
    float height;
} Rectangle;

// Pixel data in CPU memory; data comes from MemAlloc/malloc and is released by UnloadImage.
typedef struct Image {
    void *data;
    int width;
    int height;
    int mipmaps;
    int format;  // PixelFormat
} Image;

// A texture in GPU memory; id 0 means "no texture".
typedef struct Texture {
    unsigned int id;
    int width;
    int height;
    int mipmaps;
    int format;  // PixelFormat
} Texture;
typedef Texture Texture2D;
typedef Texture TextureCubemap;

// A framebuffer with its colour texture and depth buffer (texture or renderbuffer).
typedef struct RenderTexture {
    unsigned int id;
    Texture texture;
    Texture depth;
} RenderTexture;
typedef RenderTexture RenderTexture2D;

typedef struct GlyphInfo {
    int value;     // Unicode codepoint
    int offsetX;
    int offsetY;
    int advanceX;  // 0: advance by the glyph rectangle's width
    Image image;
} GlyphInfo;

typedef struct Font {
    int baseSize;
    int glyphCount;
    int glyphPadding;
    Texture2D texture;
    Rectangle *recs;
    GlyphInfo *glyphs;
} Font;

typedef struct Camera3D {
    Vector3 position;
    Vector3 target;
    Vector3 up;
    float fovy;      // perspective: vertical field of view in degrees; orthographic: full view height
    int projection;  // CameraProjection
} Camera3D;
typedef Camera3D Camera;

typedef struct Camera2D {
    Vector2 offset;
    Vector2 target;
    float rotation;
    float zoom;
} Camera2D;

// Vertex data: CPU arrays owned by the mesh (MemAlloc/malloc), GPU buffers after UploadMesh.
typedef struct Mesh {
    int vertexCount;
    int triangleCount;

    float *vertices;          // 3 floats per vertex          (buffer slot 0)
    float *texcoords;         // 2 floats per vertex          (slot 1)
    float *texcoords2;        // 2 floats per vertex          (slot 5)
    float *normals;           // 3 floats per vertex          (slot 2)
    float *tangents;          // 4 floats per vertex          (slot 4)
    unsigned char *colors;    // 4 bytes per vertex           (slot 3)
    unsigned short *indices;  // 3 per triangle, optional     (slot 6)

    float *animVertices;
    float *animNormals;
    unsigned char *boneIds;
    float *boneWeights;
    Matrix *boneMatrices;
    int boneCount;

    unsigned int vaoId;
    unsigned int *vboId;      // MESH_VBO_SLOTS entries
} Mesh;

typedef struct Shader {
    unsigned int id;
    int *locs;  // RL_MAX_SHADER_LOCATIONS entries, -1 when absent
} Shader;

typedef struct MaterialMap {
    Texture2D texture;
    Color color;
    float value;
} MaterialMap;

typedef struct Material {
    Shader shader;
    MaterialMap *maps;  // MAX_MATERIAL_MAPS entries
    float params[4];
} Material;

typedef struct Transform {
    Vector3 translation;
    Quaternion rotation;
    Vector3 scale;
} Transform;

typedef struct Ray {
    Vector3 position;
    Vector3 direction;
} Ray;

typedef struct BoundingBox {
    Vector3 min;
    Vector3 max;
} BoundingBox;

// Audio types (implemented by the audio area).
typedef struct rAudioBuffer rAudioBuffer;
typedef struct rAudioProcessor rAudioProcessor;

typedef struct Wave {
    unsigned int frameCount;
    unsigned int sampleRate;
    unsigned int sampleSize;  // bits: 8, 16 or 32 (float)
    unsigned int channels;
    void *data;
} Wave;

typedef struct AudioStream {
    rAudioBuffer *buffer;
    rAudioProcessor *processor;
    unsigned int sampleRate;
    unsigned int sampleSize;
    unsigned int channels;
} AudioStream;

typedef struct Sound {
    AudioStream stream;
    unsigned int frameCount;
} Sound;

typedef struct Music {
    AudioStream stream;
    unsigned int frameCount;
    bool looping;
    int ctxType;
    void *ctxData;
} Music;

typedef void (*AudioCallback)(void *bufferData, unsigned int frames);
typedef void (*TraceLogCallback)(int logLevel, const char *text, va_list args);

// ---------------------------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------------------------
#define LIGHTGRAY  CLITERAL(Color){ 200, 200, 200, 255 }
#define GRAY       CLITERAL(Color){ 130, 130, 130, 255 }
#define DARKGRAY   CLITERAL(Color){ 80, 80, 80, 255 }
#define YELLOW     CLITERAL(Color){ 253, 249, 0, 255 }
#define GOLD       CLITERAL(Color){ 255, 203, 0, 255 }
#define ORANGE     CLITERAL(Color){ 255, 161, 0, 255 }
#define PINK       CLITERAL(Color){ 255, 109, 194, 255 }
#define RED        CLITERAL(Color){ 230, 41, 55, 255 }
#define MAROON     CLITERAL(Color){ 190, 33, 55, 255 }
#define GREEN      CLITERAL(Color){ 0, 228, 48, 255 }
#define LIME       CLITERAL(Color){ 0, 158, 47, 255 }
#define DARKGREEN  CLITERAL(Color){ 0, 117, 44, 255 }
#define SKYBLUE    CLITERAL(Color){ 102, 191, 255, 255 }
#define BLUE       CLITERAL(Color){ 0, 121, 241, 255 }
#define DARKBLUE   CLITERAL(Color){ 0, 82, 172, 255 }
#define PURPLE     CLITERAL(Color){ 200, 122, 255, 255 }
#define VIOLET     CLITERAL(Color){ 135, 60, 190, 255 }
#define DARKPURPLE CLITERAL(Color){ 112, 31, 126, 255 }
#define BEIGE      CLITERAL(Color){ 211, 176, 131, 255 }
#define BROWN      CLITERAL(Color){ 127, 106, 79, 255 }
#define DARKBROWN  CLITERAL(Color){ 76, 63, 47, 255 }
#define WHITE      CLITERAL(Color){ 255, 255, 255, 255 }
#define BLACK      CLITERAL(Color){ 0, 0, 0, 255 }
#define BLANK      CLITERAL(Color){ 0, 0, 0, 0 }
#define MAGENTA    CLITERAL(Color){ 255, 0, 255, 255 }
#define RAYWHITE   CLITERAL(Color){ 245, 245, 245, 255 }

// ---------------------------------------------------------------------------------------------
// Enumerations
// ---------------------------------------------------------------------------------------------
typedef enum {
    FLAG_VSYNC_HINT = 0x00000040,
    FLAG_FULLSCREEN_MODE = 0x00000002,
    FLAG_WINDOW_RESIZABLE = 0x00000004,
    FLAG_WINDOW_UNDECORATED = 0x00000008,
    FLAG_WINDOW_HIDDEN = 0x00000080,
    FLAG_WINDOW_MINIMIZED = 0x00000200,
    FLAG_WINDOW_MAXIMIZED = 0x00000400,
    FLAG_WINDOW_UNFOCUSED = 0x00000800,
    FLAG_WINDOW_TOPMOST = 0x00001000,
    FLAG_WINDOW_ALWAYS_RUN = 0x00000100,
    FLAG_WINDOW_TRANSPARENT = 0x00000010,
    FLAG_WINDOW_HIGHDPI = 0x00002000,
    FLAG_WINDOW_MOUSE_PASSTHROUGH = 0x00004000,
    FLAG_BORDERLESS_WINDOWED_MODE = 0x00008000,
    FLAG_MSAA_4X_HINT = 0x00000020,
    FLAG_INTERLACED_HINT = 0x00010000,
    // With FLAG_MSAA_4X_HINT: no multisampling when the OpenGL renderer turns out to be a software
    // rasteriser (Mesa's llvmpipe, softpipe or swrast), where 4x samples cost about as much as the
    // rest of a frame. Not part of raylib.
    FLAG_MSAA_HARDWARE_ONLY_HINT = 0x00100000
} ConfigFlags;

typedef enum {
    LOG_ALL = 0,
    LOG_TRACE,
    LOG_DEBUG,
    LOG_INFO,
    LOG_WARNING,
    LOG_ERROR,
    LOG_FATAL,
    LOG_NONE
} TraceLogLevel;

// Keyboard keys: US-layout positions, numbered like GLFW.
typedef enum {
    KEY_NULL = 0,
    KEY_APOSTROPHE = 39,
    KEY_COMMA = 44,
    KEY_MINUS = 45,
    KEY_PERIOD = 46,
    KEY_SLASH = 47,
    KEY_ZERO = 48,
    KEY_ONE = 49,
    KEY_TWO = 50,
    KEY_THREE = 51,
    KEY_FOUR = 52,
    KEY_FIVE = 53,
    KEY_SIX = 54,
    KEY_SEVEN = 55,
    KEY_EIGHT = 56,
    KEY_NINE = 57,
    KEY_SEMICOLON = 59,
    KEY_EQUAL = 61,
    KEY_A = 65, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I, KEY_J, KEY_K, KEY_L, KEY_M,
    KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R, KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z,
    KEY_LEFT_BRACKET = 91,
    KEY_BACKSLASH = 92,
    KEY_RIGHT_BRACKET = 93,
    KEY_GRAVE = 96,
    KEY_SPACE = 32,
    KEY_ESCAPE = 256,
    KEY_ENTER = 257,
    KEY_TAB = 258,
    KEY_BACKSPACE = 259,
    KEY_INSERT = 260,
    KEY_DELETE = 261,
    KEY_RIGHT = 262,
    KEY_LEFT = 263,
    KEY_DOWN = 264,
    KEY_UP = 265,
    KEY_PAGE_UP = 266,
    KEY_PAGE_DOWN = 267,
    KEY_HOME = 268,
    KEY_END = 269,
    KEY_CAPS_LOCK = 280,
    KEY_SCROLL_LOCK = 281,
    KEY_NUM_LOCK = 282,
    KEY_PRINT_SCREEN = 283,
    KEY_PAUSE = 284,
    KEY_F1 = 290, KEY_F2, KEY_F3, KEY_F4, KEY_F5, KEY_F6, KEY_F7, KEY_F8, KEY_F9, KEY_F10, KEY_F11,
    KEY_F12,
    KEY_LEFT_SHIFT = 340,
    KEY_LEFT_CONTROL = 341,
    KEY_LEFT_ALT = 342,
    KEY_LEFT_SUPER = 343,
    KEY_RIGHT_SHIFT = 344,
    KEY_RIGHT_CONTROL = 345,
    KEY_RIGHT_ALT = 346,
    KEY_RIGHT_SUPER = 347,
    KEY_KB_MENU = 348,
    KEY_KP_0 = 320, KEY_KP_1, KEY_KP_2, KEY_KP_3, KEY_KP_4, KEY_KP_5, KEY_KP_6, KEY_KP_7, KEY_KP_8,
    KEY_KP_9,
    KEY_KP_DECIMAL = 330,
    KEY_KP_DIVIDE = 331,
    KEY_KP_MULTIPLY = 332,
    KEY_KP_SUBTRACT = 333,
    KEY_KP_ADD = 334,
    KEY_KP_ENTER = 335,
    KEY_KP_EQUAL = 336
} KeyboardKey;

typedef enum {
    MOUSE_BUTTON_LEFT = 0,
    MOUSE_BUTTON_RIGHT = 1,
    MOUSE_BUTTON_MIDDLE = 2,
    MOUSE_BUTTON_SIDE = 3,
    MOUSE_BUTTON_EXTRA = 4,
    MOUSE_BUTTON_FORWARD = 5,
    MOUSE_BUTTON_BACK = 6
} MouseButton;

typedef enum {
    SHADER_LOC_VERTEX_POSITION = 0,
    SHADER_LOC_VERTEX_TEXCOORD01,
    SHADER_LOC_VERTEX_TEXCOORD02,
    SHADER_LOC_VERTEX_NORMAL,
    SHADER_LOC_VERTEX_TANGENT,
    SHADER_LOC_VERTEX_COLOR,
    SHADER_LOC_MATRIX_MVP,
    SHADER_LOC_MATRIX_VIEW,
    SHADER_LOC_MATRIX_PROJECTION,
    SHADER_LOC_MATRIX_MODEL,
    SHADER_LOC_MATRIX_NORMAL,
    SHADER_LOC_VECTOR_VIEW,
    SHADER_LOC_COLOR_DIFFUSE,
    SHADER_LOC_COLOR_SPECULAR,
    SHADER_LOC_COLOR_AMBIENT,
    SHADER_LOC_MAP_ALBEDO,
    SHADER_LOC_MAP_METALNESS,
    SHADER_LOC_MAP_NORMAL,
    SHADER_LOC_MAP_ROUGHNESS,
    SHADER_LOC_MAP_OCCLUSION,
    SHADER_LOC_MAP_EMISSION,
    SHADER_LOC_MAP_HEIGHT,
    SHADER_LOC_MAP_CUBEMAP,
    SHADER_LOC_MAP_IRRADIANCE,
    SHADER_LOC_MAP_PREFILTER,
    SHADER_LOC_MAP_BRDF,
    SHADER_LOC_VERTEX_BONEIDS,
    SHADER_LOC_VERTEX_BONEWEIGHTS,
    SHADER_LOC_BONE_MATRICES
} ShaderLocationIndex;
#define SHADER_LOC_MAP_DIFFUSE SHADER_LOC_MAP_ALBEDO
#define SHADER_LOC_MAP_SPECULAR SHADER_LOC_MAP_METALNESS

typedef enum {
    SHADER_UNIFORM_FLOAT = 0,
    SHADER_UNIFORM_VEC2,
    SHADER_UNIFORM_VEC3,
    SHADER_UNIFORM_VEC4,
    SHADER_UNIFORM_INT,
    SHADER_UNIFORM_IVEC2,
    SHADER_UNIFORM_IVEC3,
    SHADER_UNIFORM_IVEC4,
    SHADER_UNIFORM_UINT,
    SHADER_UNIFORM_UIVEC2,
    SHADER_UNIFORM_UIVEC3,
    SHADER_UNIFORM_UIVEC4,
    SHADER_UNIFORM_SAMPLER2D
} ShaderUniformDataType;

typedef enum {
    SHADER_ATTRIB_FLOAT = 0,
    SHADER_ATTRIB_VEC2,
    SHADER_ATTRIB_VEC3,
    SHADER_ATTRIB_VEC4
} ShaderAttributeDataType;

typedef enum {
    MATERIAL_MAP_ALBEDO = 0,
    MATERIAL_MAP_METALNESS,
    MATERIAL_MAP_NORMAL,
    MATERIAL_MAP_ROUGHNESS,
    MATERIAL_MAP_OCCLUSION,
    MATERIAL_MAP_EMISSION,
    MATERIAL_MAP_HEIGHT,
    MATERIAL_MAP_CUBEMAP,
    MATERIAL_MAP_IRRADIANCE,
    MATERIAL_MAP_PREFILTER,
    MATERIAL_MAP_BRDF
} MaterialMapIndex;
#define MATERIAL_MAP_DIFFUSE MATERIAL_MAP_ALBEDO
#define MATERIAL_MAP_SPECULAR MATERIAL_MAP_METALNESS
#define MAX_MATERIAL_MAPS 12
#define MAX_MESH_VERTEX_BUFFERS 9

typedef enum {
    PIXELFORMAT_UNCOMPRESSED_GRAYSCALE = 1,
    PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA,
    PIXELFORMAT_UNCOMPRESSED_R5G6B5,
    PIXELFORMAT_UNCOMPRESSED_R8G8B8,
    PIXELFORMAT_UNCOMPRESSED_R5G5B5A1,
    PIXELFORMAT_UNCOMPRESSED_R4G4B4A4,
    PIXELFORMAT_UNCOMPRESSED_R8G8B8A8,
    PIXELFORMAT_UNCOMPRESSED_R32,
    PIXELFORMAT_UNCOMPRESSED_R32G32B32,
    PIXELFORMAT_UNCOMPRESSED_R32G32B32A32,
    PIXELFORMAT_UNCOMPRESSED_R16,
    PIXELFORMAT_UNCOMPRESSED_R16G16B16,
    PIXELFORMAT_UNCOMPRESSED_R16G16B16A16
} PixelFormat;

typedef enum {
    TEXTURE_FILTER_POINT = 0,
    TEXTURE_FILTER_BILINEAR,
    TEXTURE_FILTER_TRILINEAR,
    TEXTURE_FILTER_ANISOTROPIC_4X,
    TEXTURE_FILTER_ANISOTROPIC_8X,
    TEXTURE_FILTER_ANISOTROPIC_16X
} TextureFilter;

typedef enum {
    TEXTURE_WRAP_REPEAT = 0,
    TEXTURE_WRAP_CLAMP,
    TEXTURE_WRAP_MIRROR_REPEAT,
    TEXTURE_WRAP_MIRROR_CLAMP
} TextureWrap;

typedef enum {
    BLEND_ALPHA = 0,
    BLEND_ADDITIVE,
    BLEND_MULTIPLIED,
    BLEND_ADD_COLORS,
    BLEND_SUBTRACT_COLORS,
    BLEND_ALPHA_PREMULTIPLY,
    BLEND_CUSTOM,
    BLEND_CUSTOM_SEPARATE
} BlendMode;

typedef enum {
    CAMERA_PERSPECTIVE = 0,
    CAMERA_ORTHOGRAPHIC
} CameraProjection;

// =============================================================================================
// Window, frame, timing, input, utilities, 3D, shaders, meshes, textures
// =============================================================================================

// Window and frame (window.cpp)
void InitWindow(int width, int height, const char *title);
void CloseWindow(void);
bool WindowShouldClose(void);
bool IsWindowReady(void);
bool IsWindowFullscreen(void);
bool IsWindowHidden(void);
bool IsWindowFocused(void);
bool IsWindowResized(void);
bool IsWindowState(unsigned int flag);
void SetConfigFlags(unsigned int flags);
void ToggleBorderlessWindowed(void);
void SetWindowTitle(const char *title);
void SetWindowSize(int width, int height);
int GetScreenWidth(void);
int GetScreenHeight(void);
int GetRenderWidth(void);
int GetRenderHeight(void);
int GetMonitorWidth(int monitor);
int GetMonitorHeight(int monitor);
int GetCurrentMonitor(void);
void ShowCursor(void);
void HideCursor(void);
bool IsCursorHidden(void);
void EnableCursor(void);   // free cursor
void DisableCursor(void);  // captured: hidden, relative motion
bool IsCursorOnScreen(void);

void ClearBackground(Color color);  // clears colour and depth of the current target
void BeginDrawing(void);
void EndDrawing(void);             // flush, swap, frame timing, then poll events
void BeginMode3D(Camera3D camera);
void EndMode3D(void);
void BeginTextureMode(RenderTexture2D target);
void EndTextureMode(void);
void BeginShaderMode(Shader shader);
void EndShaderMode(void);
void BeginBlendMode(int mode);
void EndBlendMode(void);
void BeginScissorMode(int x, int y, int width, int height);
void EndScissorMode(void);

// Shaders (shaders.cpp)
Shader LoadShaderFromMemory(const char *vsCode, const char *fsCode);  // NULL vs/fs: the default
bool IsShaderValid(Shader shader);
int GetShaderLocation(Shader shader, const char *uniformName);
int GetShaderLocationAttrib(Shader shader, const char *attribName);
void SetShaderValue(Shader shader, int locIndex, const void *value, int uniformType);
void SetShaderValueV(Shader shader, int locIndex, const void *value, int uniformType, int count);
void SetShaderValueMatrix(Shader shader, int locIndex, Matrix mat);
void SetShaderValueTexture(Shader shader, int locIndex, Texture2D texture);  // bound at next flush
void UnloadShader(Shader shader);  // the default shader is never unloaded

// Screen-space helpers
Matrix GetCameraMatrix(Camera camera);
Vector2 GetWorldToScreen(Vector3 position, Camera camera);  // screen size, no clipping
Vector2 GetWorldToScreenEx(Vector3 position, Camera camera, int width, int height);

// Timing
void SetTargetFPS(int fps);
float GetFrameTime(void);
double GetTime(void);
int GetFPS(void);
void WaitTime(double seconds);
void SwapScreenBuffer(void);
void PollInputEvents(void);

// Random values (both bounds inclusive)
void SetRandomSeed(unsigned int seed);
int GetRandomValue(int min, int max);

// Screenshots
void TakeScreenshot(const char *fileName);  // back buffer, after EndDrawing, PNG at the given path

// Logging and memory
void SetTraceLogLevel(int logLevel);
void SetTraceLogCallback(TraceLogCallback callback);
void TraceLog(int logLevel, const char *text, ...);
void *MemAlloc(unsigned int size);  // zero-filled
void *MemRealloc(void *ptr, unsigned int size);
void MemFree(void *ptr);

// Files
unsigned char *LoadFileData(const char *fileName, int *dataSize);
void UnloadFileData(unsigned char *data);
bool SaveFileData(const char *fileName, void *data, int dataSize);
char *LoadFileText(const char *fileName);
void UnloadFileText(char *text);
bool SaveFileText(const char *fileName, char *text);
bool FileExists(const char *fileName);
bool DirectoryExists(const char *dirPath);
bool IsFileExtension(const char *fileName, const char *ext);
int GetFileLength(const char *fileName);
const char *GetFileExtension(const char *fileName);
const char *GetFileName(const char *filePath);
const char *GetFileNameWithoutExt(const char *filePath);
const char *GetDirectoryPath(const char *filePath);
const char *GetWorkingDirectory(void);
const char *GetApplicationDirectory(void);  // with a trailing separator

// Text utilities (TextFormat keeps a ring of 4 buffers of 1024 bytes)
const char *TextFormat(const char *text, ...);
int TextCopy(char *dst, const char *src);
bool TextIsEqual(const char *text1, const char *text2);
unsigned int TextLength(const char *text);
const char *TextSubtext(const char *text, int position, int length);
int TextToInteger(const char *text);
float TextToFloat(const char *text);
int GetCodepointNext(const char *text, int *codepointSize);
const char *CodepointToUTF8(int codepoint, int *utf8Size);

// Input: keyboard
bool IsKeyPressed(int key);
bool IsKeyPressedRepeat(int key);
bool IsKeyDown(int key);
bool IsKeyReleased(int key);
bool IsKeyUp(int key);
int GetKeyPressed(void);
int GetCharPressed(void);
void SetExitKey(int key);

// Input: mouse
bool IsMouseButtonPressed(int button);
bool IsMouseButtonDown(int button);
bool IsMouseButtonReleased(int button);
bool IsMouseButtonUp(int button);
int GetMouseX(void);
int GetMouseY(void);
Vector2 GetMousePosition(void);
Vector2 GetMouseDelta(void);
void SetMousePosition(int x, int y);
float GetMouseWheelMove(void);
Vector2 GetMouseWheelMoveV(void);

// 3D shapes (batched)
void DrawLine3D(Vector3 startPos, Vector3 endPos, Color color);
void DrawTriangle3D(Vector3 v1, Vector3 v2, Vector3 v3, Color color);
void DrawCube(Vector3 position, float width, float height, float length, Color color);
void DrawCubeWires(Vector3 position, float width, float height, float length, Color color);
void DrawSphereWires(Vector3 centerPos, float radius, int rings, int slices, Color color);
void DrawCylinderWiresEx(Vector3 startPos, Vector3 endPos, float startRadius, float endRadius,
                         int sides, Color color);
void DrawGrid(int slices, float spacing);

// Meshes and materials (models.cpp, meshgen)
void UploadMesh(Mesh *mesh, bool dynamic);
void UpdateMeshBuffer(Mesh mesh, int index, const void *data, int dataSize, int offset);
void UnloadMesh(Mesh mesh);  // GPU buffers and CPU arrays
void DrawMesh(Mesh mesh, Material material, Matrix transform);
BoundingBox GetMeshBoundingBox(Mesh mesh);
Mesh GenMeshCube(float width, float height, float length);
Mesh GenMeshSphere(float radius, int rings, int slices);
Mesh GenMeshCylinder(float radius, float height, int slices);
Mesh GenMeshTorus(float radius, float size, int radSeg, int sides);
Mesh GenMeshPlane(float width, float length, int resX, int resZ);
Material LoadMaterialDefault(void);
bool IsMaterialValid(Material material);
void UnloadMaterial(Material material);  // frees maps; keeps shader and textures
void SetMaterialTexture(Material *material, int mapType, Texture2D texture);

// Billboards (batched; quad spans the camera's right vector and world up)
void DrawBillboard(Camera camera, Texture2D texture, Vector3 position, float scale, Color tint);
void DrawBillboardRec(Camera camera, Texture2D texture, Rectangle source, Vector3 position,
                      Vector2 size, Color tint);
void DrawBillboardPro(Camera camera, Texture2D texture, Rectangle source, Vector3 position,
                      Vector3 up, Vector2 size, Vector2 origin, float rotation, Color tint);

// Textures and render textures (textures.cpp)
RenderTexture2D LoadRenderTexture(int width, int height);
bool IsRenderTextureValid(RenderTexture2D target);
void UnloadRenderTexture(RenderTexture2D target);
bool IsTextureValid(Texture2D texture);
void UnloadTexture(Texture2D texture);
void GenTextureMipmaps(Texture2D *texture);
void SetTextureFilter(Texture2D texture, int filter);
void SetTextureWrap(Texture2D texture, int wrap);
void UpdateTexture(Texture2D texture, const void *pixels);
Image LoadImageFromTexture(Texture2D texture);  // RGBA8, bottom row first as GL stores it
Image LoadImageFromScreen(void);                // RGBA8, top row first
void UnloadImage(Image image);
bool ExportImage(Image image, const char *fileName);  // PNG
unsigned char *ExportImageToMemory(Image image, const char *fileType, int *fileSize);  // ".png"; MemFree
int GetPixelDataSize(int width, int height, int format);

// =============================================================================================
// 2D shapes, text and fonts, images (shapes, text, images)
// =============================================================================================
// All 2D drawing is queued in the batch in the current transform, counter-clockwise on screen, so it
// survives back-face culling; DrawTriangle keeps the caller's vertex order (a clockwise one is culled).
// Angles are degrees, 0 along +x, growing toward +y (clockwise on screen).

// Colours (core_colors.cpp)
Color Fade(Color color, float alpha);        // alpha 0..1, clamped
Color ColorAlpha(Color color, float alpha);  // same as Fade
int ColorToInt(Color color);                 // 0xRRGGBBAA
Color GetColor(unsigned int hexValue);
Vector4 ColorNormalize(Color color);
Color ColorFromNormalized(Vector4 normalized);
Vector3 ColorToHSV(Color color);                             // hue degrees, saturation and value 0..1
Color ColorFromHSV(float hue, float saturation, float value);  // channels truncated, alpha 255
Color ColorTint(Color color, Color tint);
Color ColorBrightness(Color color, float factor);  // -1..1
Color ColorLerp(Color color1, Color color2, float factor);
bool ColorIsEqual(Color col1, Color col2);

// Collision helpers (core_rect.cpp)
bool CheckCollisionPointRec(Vector2 point, Rectangle rec);
bool CheckCollisionRecs(Rectangle rec1, Rectangle rec2);

// Shapes (shapes2d.cpp)
void DrawLine(int startPosX, int startPosY, int endPosX, int endPosY, Color color);
void DrawLineV(Vector2 startPos, Vector2 endPos, Color color);
void DrawLineEx(Vector2 startPos, Vector2 endPos, float thick, Color color);  // quad centred on the segment
void DrawCircle(int centerX, int centerY, float radius, Color color);
void DrawCircleV(Vector2 center, float radius, Color color);  // 36 segments
void DrawCircleSector(Vector2 center, float radius, float startAngle, float endAngle, int segments, Color color);
void DrawCircleLinesV(Vector2 center, float radius, Color color);
// Bounds are swapped when start > end or inner > outer; inner <= 0 draws a filled sector.
void DrawRing(Vector2 center, float innerRadius, float outerRadius, float startAngle, float endAngle, int segments,
              Color color);
void DrawRingLines(Vector2 center, float innerRadius, float outerRadius, float startAngle, float endAngle,
                   int segments, Color color);
void DrawRectangle(int posX, int posY, int width, int height, Color color);
void DrawRectangleV(Vector2 position, Vector2 size, Color color);
void DrawRectangleRec(Rectangle rec, Color color);
void DrawRectanglePro(Rectangle rec, Vector2 origin, float rotation, Color color);
void DrawRectangleGradientV(int posX, int posY, int width, int height, Color top, Color bottom);
void DrawRectangleGradientH(int posX, int posY, int width, int height, Color left, Color right);
// Corner colours counter-clockwise from the top-left.
void DrawRectangleGradientEx(Rectangle rec, Color topLeft, Color bottomLeft, Color bottomRight, Color topRight);
void DrawRectangleLines(int posX, int posY, int width, int height, Color color);
// The border lies inside rec; a thickness above half the smaller side fills rec.
void DrawRectangleLinesEx(Rectangle rec, float lineThick, Color color);
void DrawTriangle(Vector2 v1, Vector2 v2, Vector2 v3, Color color);
void DrawTriangleLines(Vector2 v1, Vector2 v2, Vector2 v3, Color color);

// Textured quads (shapes2d.cpp). A negative source width/height flips the texture along that axis;
// rotation turns about dest.x/dest.y, where `origin` (relative to the quad) is pinned. Texture id 0
// draws nothing.
void DrawTexture(Texture2D texture, int posX, int posY, Color tint);
void DrawTextureV(Texture2D texture, Vector2 position, Color tint);
void DrawTextureEx(Texture2D texture, Vector2 position, float rotation, float scale, Color tint);
void DrawTextureRec(Texture2D texture, Rectangle source, Vector2 position, Color tint);
void DrawTexturePro(Texture2D texture, Rectangle source, Rectangle dest, Vector2 origin, float rotation,
                    Color tint);

// Images in CPU memory (core_image.cpp). Operations in place drop extra mip levels.
Image GenImageColor(int width, int height, Color color);
// Every channel is lerped from inner (centre) to outer over the radius min(w,h)/2, beyond
// radius*density; values truncated.
Image GenImageGradientRadial(int width, int height, float density, Color inner, Color outer);
Image ImageCopy(Image image);
bool IsImageValid(Image image);
void ImageFlipVertical(Image *image);
void ImageFlipHorizontal(Image *image);
void ImageCrop(Image *image, Rectangle crop);
// Bounding box of the pixels whose alpha is above threshold*255 (zero size when there are none).
Rectangle GetImageAlphaBorder(Image image, float threshold);
void ImageAlphaCrop(Image *image, float threshold);  // an image without such pixels stays as is
void ImageFormat(Image *image, int newFormat);       // uncompressed formats only
Color *LoadImageColors(Image image);                 // RGBA8 copy; free with UnloadImageColors
void UnloadImageColors(Color *colors);
Color GetImageColor(Image image, int x, int y);

// Textures from images (image_texture.cpp)
Texture2D LoadTextureFromImage(Image image);  // the image's format and mip levels; NEAREST, REPEAT

// Fonts and text (text.cpp). Fonts from files rasterise 32..126 (or the given codepoints) at fontSize
// pixels into one atlas with 4 pixels of padding per glyph; a missing or broken file gives a font
// whose texture id is 0. The default font is built in (no file needed), needs the window, and is
// never unloaded by UnloadFont (nor are copies of it).
Font GetFontDefault(void);
Font LoadFont(const char *fileName);  // 32 px; the default font when the file does not load
Font LoadFontEx(const char *fileName, int fontSize, const int *codepoints, int codepointCount);
bool IsFontValid(Font font);
void UnloadFont(Font font);
int GetGlyphIndex(Font font, int codepoint);  // unknown codepoints map to '?'
void SetTextLineSpacing(int spacing);         // extra pixels between lines (2)
// Letters advance by their advance (or rectangle width) times fontSize/baseSize plus spacing; '\n'
// starts a new line fontSize + line spacing lower. A font with texture id 0 draws with the default.
void DrawTextEx(Font font, const char *text, Vector2 position, float fontSize, float spacing, Color tint);
void DrawTextCodepoint(Font font, int codepoint, Vector2 position, float fontSize, Color tint);
void DrawText(const char *text, int posX, int posY, int fontSize, Color color);  // default font
// Width: the longest line's advances (advance, or rectangle width plus x offset) times
// fontSize/baseSize, plus spacing times (most codepoints on one line - 1). Height: fontSize per line
// plus line spacing between lines.
Vector2 MeasureTextEx(Font font, const char *text, float fontSize, float spacing);
int MeasureText(const char *text, int fontSize);  // default font


// =============================================================================================
// Audio (audio*.cpp)
// =============================================================================================

// Device: 44100 Hz, 32-bit float, stereo. Without a usable device nothing is ready and every
// call below is a harmless no-op (waves still load and convert).
void InitAudioDevice(void);
void CloseAudioDevice(void);
bool IsAudioDeviceReady(void);
void SetMasterVolume(float volume);
float GetMasterVolume(void);

// Waves (WAV, MP3 and the other formats libsndfile reads; data from malloc/calloc)
Wave LoadWave(const char *fileName);
bool IsWaveValid(Wave wave);
Wave WaveCopy(Wave wave);
void WaveFormat(Wave *wave, int sampleRate, int sampleSize, int channels);  // in place
void UnloadWave(Wave wave);

// Sounds. An alias shares its source's samples and has its own volume, pitch, pan and play
// state; PlaySound on a playing sound restarts it. Volume is not clamped; pan 0.5 is centre,
// 1 fully left, 0 fully right; pitch is a playback-rate factor (ignored unless > 0).
Sound LoadSound(const char *fileName);
Sound LoadSoundFromWave(Wave wave);
Sound LoadSoundAlias(Sound source);
bool IsSoundValid(Sound sound);
void UnloadSound(Sound sound);
void UnloadSoundAlias(Sound alias);
void PlaySound(Sound sound);
void StopSound(Sound sound);
void PauseSound(Sound sound);
void ResumeSound(Sound sound);
bool IsSoundPlaying(Sound sound);
void SetSoundVolume(Sound sound, float volume);
void SetSoundPitch(Sound sound, float pitch);
void SetSoundPan(Sound sound, float pan);

// Audio streams, fed by a callback that runs on the audio thread inside the mixer and is asked
// for frames in the stream's own format; resampled to the device rate.
AudioStream LoadAudioStream(unsigned int sampleRate, unsigned int sampleSize, unsigned int channels);
bool IsAudioStreamValid(AudioStream stream);
void UnloadAudioStream(AudioStream stream);
void PlayAudioStream(AudioStream stream);
void PauseAudioStream(AudioStream stream);
void ResumeAudioStream(AudioStream stream);
void StopAudioStream(AudioStream stream);
bool IsAudioStreamPlaying(AudioStream stream);
void SetAudioStreamVolume(AudioStream stream, float volume);
void SetAudioStreamPitch(AudioStream stream, float pitch);
void SetAudioStreamPan(AudioStream stream, float pan);
void SetAudioStreamCallback(AudioStream stream, AudioCallback callback);

#endif  // GAMELIB_RAYLIB_H
