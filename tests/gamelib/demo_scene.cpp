// gamelib_demo: opens a window and draws a lit, shadowed scene with the game library.
//   gamelib_demo [--frames N] [--screenshot file.png] [--hidden]
// Escape or closing the window quits. With --frames it quits after N frames (and writes the
// screenshot, if asked, after the last one).
#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "raylib.h"
#include "raymath.h"
#include "rlgl.h"

namespace {

// Gives the fragment shader world position, a world normal through matNormal, and the vertex in
// the sun's clip space via lightVP for the shadow lookup. gl_Position still comes from the
// camera's mvp.
const char *kLitVS = R"(#version 330
in vec3 vertexPosition;
in vec3 vertexNormal;
in vec4 vertexColor;
uniform mat4 mvp;
uniform mat4 matModel;
uniform mat4 matNormal;
uniform mat4 lightVP;
out vec3 worldPos;
out vec3 worldNormal;
out vec4 lightPos;
void main() {
    vec4 wp = matModel * vec4(vertexPosition, 1.0);
    worldPos = wp.xyz;
    worldNormal = normalize((matNormal * vec4(vertexNormal, 0.0)).xyz);
    lightPos = lightVP * wp;
    gl_Position = mvp * vec4(vertexPosition, 1.0);
}
)";

// Light clip coordinates become shadow-map coordinates in [0, 1] through /w * 0.5 + 0.5. The bias
// grows from 0.0005 on faces toward the sun to 0.0015 at grazing angles. Nine compare taps in a
// 3x3 block are averaged for soft edges. Fog starts 12 units from the camera and is complete at
// 52.
const char *kLitFS = R"(#version 330
in vec3 worldPos;
in vec3 worldNormal;
in vec4 lightPos;
uniform vec4 colDiffuse;
uniform vec3 sunDir;
uniform vec3 camPos;
uniform vec3 skyColor;
uniform sampler2DShadow shadowMap;
out vec4 finalColor;
void main() {
    vec3 n = normalize(worldNormal);
    vec3 l = normalize(sunDir);
    vec3 p = lightPos.xyz / lightPos.w * 0.5 + 0.5;
    float bias = max(0.0015 * (1.0 - dot(n, l)), 0.0005);
    vec2 texel = 1.0 / vec2(textureSize(shadowMap, 0));
    float lit = 0.0;
    for (int y = -1; y <= 1; y++)
        for (int x = -1; x <= 1; x++)
            lit += texture(shadowMap, vec3(p.xy + vec2(x, y) * texel, p.z - bias));
    lit /= 9.0;
    float diffuse = max(dot(n, l), 0.0) * lit;
    vec3 v = normalize(camPos - worldPos);
    float specular = pow(max(dot(n, normalize(l + v)), 0.0), 32.0) * lit * 0.3;
    float hemi = 0.5 + 0.5 * n.y;
    vec3 ambient = mix(vec3(0.18, 0.14, 0.10), skyColor * 0.45, hemi);
    vec3 c = colDiffuse.rgb * (ambient + vec3(1.0, 0.95, 0.85) * diffuse) + specular;
    float fog = clamp((length(camPos - worldPos) - 12.0) / 40.0, 0.0, 1.0);
    finalColor = vec4(mix(c, skyColor, fog), 1.0);
}
)";

// One drawable: a pointer to a mesh owned by main, its model matrix and its diffuse colour.
struct Object {
    Mesh *mesh;
    Matrix transform;
    Color color;
};

}  // namespace

// The loop draws a depth pass from the sun into the shadow framebuffer, then the lit pass to the
// window. After it comes the optional screenshot and the unloading.
int main(int argc, char **argv) {
    // -1 means no frame limit: frame counts up from 0 and never equals -1, so only the window
    // closing ends the loop.
    int frames = -1;
    const char *shot = nullptr;
    unsigned flags = FLAG_WINDOW_RESIZABLE | FLAG_MSAA_4X_HINT | FLAG_VSYNC_HINT;
    for (int i = 1; i < argc; i++) {
        // An option that needs a value is accepted only when one follows. Otherwise it falls
        // through to the usage message and exit code 2.
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) frames = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--screenshot") && i + 1 < argc) shot = argv[++i];
        else if (!std::strcmp(argv[i], "--hidden")) flags |= FLAG_WINDOW_HIDDEN;
        else {
            std::fprintf(stderr, "usage: %s [--frames N] [--screenshot file.png] [--hidden]\n", argv[0]);
            return 2;
        }
    }
    SetTraceLogLevel(LOG_WARNING);
    SetConfigFlags(flags);
    InitWindow(960, 540, "gamelib demo");
    // Exit code 1 when no window could be created.
    if (!IsWindowReady()) return 1;

    Shader lit = LoadShaderFromMemory(kLitVS, kLitFS);
    // DrawMesh uploads the model and normal matrices only through these slots. Without them,
    // matModel and matNormal would not be set in the shader.
    lit.locs[SHADER_LOC_MATRIX_MODEL] = GetShaderLocation(lit, "matModel");
    lit.locs[SHADER_LOC_MATRIX_NORMAL] = GetShaderLocation(lit, "matNormal");
    int locSun = GetShaderLocation(lit, "sunDir");
    int locCam = GetShaderLocation(lit, "camPos");
    int locSky = GetShaderLocation(lit, "skyColor");
    int locLightVP = GetShaderLocation(lit, "lightVP");
    // The shadow sampler reads unit 10, the same unit the depth texture is bound to each frame.
    // This keeps it apart from unit 0, where the diffuse map is bound.
    int shadowUnit = 10;
    SetShaderValue(lit, GetShaderLocation(lit, "shadowMap"), &shadowUnit, SHADER_UNIFORM_INT);

    // Shadow map: a depth texture with compare mode, sampled through sampler2DShadow on unit 10.
    const int shadowSize = 2048;
    // A render target built by hand with only a depth texture attached. The texture width and
    // height are still set because BeginTextureMode takes the viewport size from them.
    RenderTexture2D shadow{};
    shadow.id = rlLoadFramebuffer();
    shadow.texture.width = shadowSize;
    shadow.texture.height = shadowSize;
    shadow.depth = Texture2D{rlLoadTextureDepth(shadowSize, shadowSize, false), shadowSize, shadowSize, 1, 19};
    rlFramebufferAttach(shadow.id, shadow.depth.id, RL_ATTACHMENT_DEPTH, RL_ATTACHMENT_TEXTURE2D, 0);
    if (!rlFramebufferComplete(shadow.id)) TraceLog(LOG_WARNING, "DEMO: shadow framebuffer incomplete");
    glBindTexture(GL_TEXTURE_2D, shadow.depth.id);
    // Compare mode makes each lookup return the result of comparing the reference depth against
    // the stored depth. Linear filtering blends neighbouring results.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);

    Mesh ground = GenMeshPlane(40.0f, 40.0f, 1, 1);
    Mesh cube = GenMeshCube(1.0f, 1.0f, 1.0f);
    Mesh sphere = GenMeshSphere(1.0f, 18, 24);
    Mesh cylinder = GenMeshCylinder(1.0f, 1.0f, 32);
    Mesh torus = GenMeshTorus(0.12f, 1.0f, 8, 16);
    // The depth pass writes only depth, so the default material's shader and colour do not matter
    // there.
    Material depthMaterial = LoadMaterialDefault();
    Material material = LoadMaterialDefault();
    material.shader = lit;

    // Each transform applies scale, then rotation, then translation. The torus's quarter turn
    // about x turns its ring from the xy plane into the xz plane, flat over the ground.
    const Object objects[] = {
        {&ground, MatrixIdentity(), {150, 130, 100, 255}},
        {&cube, MatrixMultiply(MatrixScale(2.0f, 2.0f, 2.0f), MatrixTranslate(-3.0f, 1.0f, 0.0f)), {190, 60, 50, 255}},
        {&cube, MatrixMultiply(MatrixMultiply(MatrixScale(1.0f, 3.0f, 1.0f), MatrixRotateY(0.6f)), MatrixTranslate(2.5f, 1.5f, -2.5f)), {90, 110, 170, 255}},
        {&sphere, MatrixTranslate(0.5f, 1.0f, 2.0f), {220, 200, 90, 255}},
        {&cylinder, MatrixMultiply(MatrixScale(0.6f, 2.5f, 0.6f), MatrixTranslate(3.5f, 0.0f, 2.5f)), {80, 160, 90, 255}},
        {&torus, MatrixMultiply(MatrixMultiply(MatrixScale(3.0f, 3.0f, 3.0f), MatrixRotateX(PI / 2.0f)), MatrixTranslate(-1.0f, 0.2f, 3.5f)), {200, 120, 200, 255}},
    };
    const Vector3 sky = {0.55f, 0.70f, 0.90f};

    for (int frame = 0; !WindowShouldClose() && frame != frames; frame++) {
        // With a frame limit, time is fixed at 0.6, so the sun and camera, and any screenshot,
        // come out the same on every run.
        float t = frames >= 0 ? 0.6f : (float)GetTime();
        // The sun circles at radius 0.8 around the vertical before normalisation, so it always
        // stays above the horizon.
        Vector3 sun = Vector3Normalize(Vector3{std::cos(t * 0.3f) * 0.8f, 1.0f, std::sin(t * 0.3f) * 0.8f});
        Camera light{};
        // The light camera sits 30 units along the sun direction. Its fovy of 24 on the square
        // shadow map gives the same plus or minus 12 bounds that lightVP passes to MatrixOrtho, so
        // the shader looks up where the depth pass drew.
        light.position = Vector3Scale(sun, 30.0f);
        light.target = Vector3{0.0f, 0.0f, 0.0f};
        light.up = Vector3{0.0f, 1.0f, 0.0f};
        light.fovy = 24.0f;
        light.projection = CAMERA_ORTHOGRAPHIC;
        Matrix lightVP = MatrixMultiply(MatrixLookAt(light.position, light.target, light.up),
                                        MatrixOrtho(-12.0, 12.0, -12.0, 12.0, 0.01, 1000.0));

        Camera cam{};
        // The viewer orbits at radius 12 and height 6 around a target 1 unit above the ground.
        cam.position = Vector3{std::sin(t * 0.2f) * 12.0f, 6.0f, std::cos(t * 0.2f) * 12.0f};
        cam.target = Vector3{0.0f, 1.0f, 0.0f};
        cam.up = Vector3{0.0f, 1.0f, 0.0f};
        cam.fovy = 50.0f;
        cam.projection = CAMERA_PERSPECTIVE;

        BeginDrawing();
        // Depth pass from the sun; the ground receives but does not cast.
        BeginTextureMode(shadow);
        // ClearBackground also clears depth, resetting the shadow map each frame. The colour is
        // irrelevant because no colour buffer is attached.
        ClearBackground(WHITE);
        BeginMode3D(light);
        // The ground is left out of the depth pass because it only receives shadows and does not
        // cast them.
        for (const Object &o : objects)
            if (o.mesh != &ground) DrawMesh(*o.mesh, depthMaterial, o.transform);
        EndMode3D();
        EndTextureMode();

        // The background uses the same sky vector as the shader's fog, so distant fogged surfaces
        // fade into the clear colour.
        ClearBackground(Color{(unsigned char)(sky.x * 255), (unsigned char)(sky.y * 255), (unsigned char)(sky.z * 255), 255});
        SetShaderValue(lit, locSun, &sun, SHADER_UNIFORM_VEC3);
        SetShaderValue(lit, locCam, &cam.position, SHADER_UNIFORM_VEC3);
        SetShaderValue(lit, locSky, &sky, SHADER_UNIFORM_VEC3);
        SetShaderValueMatrix(lit, locLightVP, lightVP);
        // The depth texture is bound on unit 10, then unit 0 is made active again so that DrawMesh
        // binds the diffuse map on its usual unit.
        rlActiveTextureSlot(10);
        rlEnableTexture(shadow.depth.id);
        rlActiveTextureSlot(0);
        BeginMode3D(cam);
        for (const Object &o : objects) {
            material.maps[MATERIAL_MAP_DIFFUSE].color = o.color;
            DrawMesh(*o.mesh, material, o.transform);
        }
        // A line from the origin toward the sun shows the light direction.
        DrawLine3D(Vector3{0, 0.01f, 0}, Vector3Scale(sun, 3.0f), Color{255, 240, 120, 255});
        EndMode3D();
        EndDrawing();
    }
    bool shotFailed = false;
    // The screenshot is taken after the loop, so it shows the last frame. Any old file is removed
    // first so that reopening the path proves this run wrote it.
    if (shot) {
        std::remove(shot);
        TakeScreenshot(shot);
        if (FILE *f = std::fopen(shot, "rb")) {
            std::fclose(f);
        } else {
            std::fprintf(stderr, "could not write the screenshot %s\n", shot);
            shotFailed = true;
        }
    }

    // Unit 10 is unbound before the resources are freed.
    rlActiveTextureSlot(10);
    rlDisableTexture();
    rlActiveTextureSlot(0);
    UnloadMesh(ground);
    UnloadMesh(cube);
    UnloadMesh(sphere);
    UnloadMesh(cylinder);
    UnloadMesh(torus);
    UnloadMaterial(material);
    UnloadMaterial(depthMaterial);
    UnloadShader(lit);
    rlUnloadFramebuffer(shadow.id);
    CloseWindow();
    // Exit code 1 when the screenshot was requested but not written.
    return shotFailed ? 1 : 0;
}
