// Shader objects, uniforms, and the shader and blend modes of the batch.
#include "raylib.h"
#include "rlgl.h"

// Either source may be NULL for the library's default stage. A shader that fails to build logs a
// warning and comes back as the default shader.
Shader LoadShaderFromMemory(const char *vsCode, const char *fsCode) {
    // Value-initialised to id 0 and null locs, which is what is returned when nothing can be
    // built.
    Shader shader{};
    unsigned int defaultId = rlGetShaderIdDefault();
    // When both sources are NULL, the default program and its locs are shared rather than rebuilt.
    // UnloadShader later refuses to free them.
    if (defaultId != 0 && !vsCode && !fsCode) {
        shader.id = defaultId;
        shader.locs = rlGetShaderLocsDefault();
        return shader;
    }
    shader.id = rlLoadShaderCode(vsCode, fsCode);
    // A zero default id as well means there is no default to fall back to. The result has id 0 and
    // null locs, which IsShaderValid rejects.
    if (shader.id == 0 && defaultId == 0) return shader;  // no GL context
    if (shader.id == 0) {
        TraceLog(LOG_WARNING, "SHADER: Failed to load shader, using the default shader");
        shader.id = defaultId;
        shader.locs = rlGetShaderLocsDefault();
        return shader;
    }
    // Starting every slot at -1 makes any slot not looked up below read as absent. The array
    // belongs to this shader and is freed by UnloadShader.
    shader.locs = (int *)MemAlloc(RL_MAX_SHADER_LOCATIONS * sizeof(int));
    for (int i = 0; i < RL_MAX_SHADER_LOCATIONS; i++) shader.locs[i] = -1;
    int *l = shader.locs;
    l[SHADER_LOC_VERTEX_POSITION] = rlGetLocationAttrib(shader.id, RL_DEFAULT_SHADER_ATTRIB_NAME_POSITION);
    l[SHADER_LOC_VERTEX_TEXCOORD01] = rlGetLocationAttrib(shader.id, RL_DEFAULT_SHADER_ATTRIB_NAME_TEXCOORD);
    l[SHADER_LOC_VERTEX_TEXCOORD02] = rlGetLocationAttrib(shader.id, RL_DEFAULT_SHADER_ATTRIB_NAME_TEXCOORD2);
    l[SHADER_LOC_VERTEX_NORMAL] = rlGetLocationAttrib(shader.id, RL_DEFAULT_SHADER_ATTRIB_NAME_NORMAL);
    l[SHADER_LOC_VERTEX_TANGENT] = rlGetLocationAttrib(shader.id, RL_DEFAULT_SHADER_ATTRIB_NAME_TANGENT);
    l[SHADER_LOC_VERTEX_COLOR] = rlGetLocationAttrib(shader.id, RL_DEFAULT_SHADER_ATTRIB_NAME_COLOR);
    l[SHADER_LOC_MATRIX_MVP] = rlGetLocationUniform(shader.id, RL_DEFAULT_SHADER_UNIFORM_NAME_MVP);
    l[SHADER_LOC_MATRIX_VIEW] = rlGetLocationUniform(shader.id, RL_DEFAULT_SHADER_UNIFORM_NAME_VIEW);
    l[SHADER_LOC_MATRIX_PROJECTION] = rlGetLocationUniform(shader.id, RL_DEFAULT_SHADER_UNIFORM_NAME_PROJECTION);
    l[SHADER_LOC_MATRIX_MODEL] = rlGetLocationUniform(shader.id, RL_DEFAULT_SHADER_UNIFORM_NAME_MODEL);
    l[SHADER_LOC_MATRIX_NORMAL] = rlGetLocationUniform(shader.id, RL_DEFAULT_SHADER_UNIFORM_NAME_NORMAL);
    l[SHADER_LOC_COLOR_DIFFUSE] = rlGetLocationUniform(shader.id, RL_DEFAULT_SHADER_UNIFORM_NAME_COLOR);
    l[SHADER_LOC_MAP_DIFFUSE] = rlGetLocationUniform(shader.id, RL_DEFAULT_SHADER_SAMPLER2D_NAME_TEXTURE0);
    l[SHADER_LOC_MAP_SPECULAR] = rlGetLocationUniform(shader.id, RL_DEFAULT_SHADER_SAMPLER2D_NAME_TEXTURE1);
    l[SHADER_LOC_MAP_NORMAL] = rlGetLocationUniform(shader.id, RL_DEFAULT_SHADER_SAMPLER2D_NAME_TEXTURE2);
    return shader;
}

bool IsShaderValid(Shader shader) { return shader.id > 0 && shader.locs != nullptr; }

void UnloadShader(Shader shader) {
    // Skipping the default program also keeps its shared locs array from being freed.
    if (shader.id == 0 || shader.id == rlGetShaderIdDefault()) return;
    rlUnloadShaderProgram(shader.id);
    MemFree(shader.locs);
}

int GetShaderLocation(Shader shader, const char *uniformName) {
    return rlGetLocationUniform(shader.id, uniformName);
}

int GetShaderLocationAttrib(Shader shader, const char *attribName) {
    return rlGetLocationAttrib(shader.id, attribName);
}

// Uniform setters bind the program and leave it bound; they never flush the batch.
void SetShaderValue(Shader shader, int locIndex, const void *value, int uniformType) {
    SetShaderValueV(shader, locIndex, value, uniformType, 1);
}

void SetShaderValueV(Shader shader, int locIndex, const void *value, int uniformType, int count) {
    // A negative location returns before the program is bound.
    if (locIndex < 0) return;
    rlEnableShader(shader.id);
    rlSetUniform(locIndex, value, uniformType, count);
}

void SetShaderValueMatrix(Shader shader, int locIndex, Matrix mat) {
    if (locIndex < 0) return;
    rlEnableShader(shader.id);
    rlSetUniformMatrix(locIndex, mat);
}

// The texture goes to one of the extra units (1..4) when the batch is next drawn.
void SetShaderValueTexture(Shader shader, int locIndex, Texture2D texture) {
    if (locIndex < 0) return;
    rlEnableShader(shader.id);
    rlSetUniformSampler(locIndex, texture.id);
}

// Hands the program and its locs to the batch. EndShaderMode goes back to the default rather than
// to any earlier shader, and EndBlendMode likewise resets to BLEND_ALPHA.
void BeginShaderMode(Shader shader) { rlSetShader(shader.id, shader.locs); }
void EndShaderMode(void) { rlSetShader(rlGetShaderIdDefault(), rlGetShaderLocsDefault()); }
void BeginBlendMode(int mode) { rlSetBlendMode(mode); }
void EndBlendMode(void) { rlSetBlendMode(BLEND_ALPHA); }
