// The shadow map's filter against the kernel it stands for: a 4x4 box of bilinear depth compares
// one texel apart, over a depth map of random texels (the harshest case for a filter that
// regroups the texels), at points between texels and at and just beside texel corners.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/render/shader_sources.h"
#include "gl_fixture.h"

namespace {

constexpr int kMapSize = 4096;  // the filter's own texel grid
constexpr int kProbe = 64;      // probe target: kProbe x kProbe points
constexpr int kFirst = 1000;    // random texels from here, 64 on each axis

const char* kVertex = R"(#version 330
void main() {
    vec2 corner[6] = vec2[6](vec2(-1, -1), vec2(1, -1), vec2(1, 1), vec2(-1, -1), vec2(1, 1), vec2(-1, 1));
    gl_Position = vec4(corner[gl_VertexID], 0.0, 1.0);
}
)";

// Rows below 32: points 0.8 texel apart with a slant; rows above: whole texel positions (corners
// between texels, where the filter's texels change), exactly on them or 0.0002 texel to a side.
const char* kFragmentHead = R"(#version 330
uniform mat4 lightVP;
uniform sampler2DShadow shadowMap;
out vec4 probe;

float boxOfSixteen(vec3 p) {
    vec3 c = p * 0.5 + 0.5;
    float sum = 0.0;
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            sum += texture(shadowMap, vec3(c.xy + (vec2(x, y) - 1.5) / 4096.0, c.z - 0.00012));
    return sum / 16.0;
}
)";

const char* kFragmentMain = R"(
void main() {
    vec2 px = floor(gl_FragCoord.xy);
    vec2 t;
    if (px.y < 32.0) {
        t = 1003.0 + 0.8 * px + 0.011 * px.yx;
    } else {
        vec2 nudge = vec2(mod(px.y, 3.0), mod(px.x, 3.0)) * 0.0002 - 0.0002;  // -0.0002, 0 or 0.0002
        t = 1003.0 + floor(vec2(0.75 * px.x, px.y - 32.0)) + nudge;
    }
    vec3 c = vec3(t / 4096.0, 0.5 + 0.00012);
    vec3 p = c * 2.0 - 1.0;
    probe = vec4(shadowFactor(p, vec3(0.0)), boxOfSixteen(p), 0.0, 1.0);
}
)";

unsigned compile(GLenum kind, const std::string& source) {
    const unsigned s = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {0};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        ADD_FAILURE() << log;
    }
    return s;
}

class ShadowFilter : public rtest::RendererTest {};

TEST_F(ShadowFilter, NineTapsWeighTheTexelsAsTheBoxOfSixteenBilinearTaps) {
    // Depth 0.25 (in front of the probes: shadowed) or 0.75 (lit) per texel at random; 1 around.
    std::vector<uint16_t> depth((size_t)kMapSize * kMapSize, 0xFFFF);
    uint32_t seed = 12345;
    for (int y = kFirst; y < kFirst + 64; y++)
        for (int x = kFirst; x < kFirst + 64; x++) {
            seed = seed * 1664525u + 1013904223u;
            depth[(size_t)y * kMapSize + x] = (seed >> 16) & 1 ? 0x4000 : 0xC000;
        }
    unsigned tex = 0;
    glGenTextures(1, &tex);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, kMapSize, kMapSize, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT,
                 depth.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);

    unsigned color = 0, fbo = 0, vao = 0;
    glGenTextures(1, &color);
    glBindTexture(GL_TEXTURE_2D, color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kProbe, kProbe, 0, GL_RGBA, GL_FLOAT, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);

    const unsigned vs = compile(GL_VERTEX_SHADER, kVertex);
    const unsigned fs = compile(GL_FRAGMENT_SHADER,
                                std::string(kFragmentHead) + gfx::glsl::shadowFilterSource() + kFragmentMain);
    const unsigned prog = glCreateProgram();
    glAttachShader(prog, vs);
    glAttachShader(prog, fs);
    glLinkProgram(prog);
    GLint linked = 0;
    glGetProgramiv(prog, GL_LINK_STATUS, &linked);
    ASSERT_TRUE(linked);
    glUseProgram(prog);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    glUniformMatrix4fv(glGetUniformLocation(prog, "lightVP"), 1, GL_FALSE, identity);
    glUniform1i(glGetUniformLocation(prog, "shadowMap"), 0);
    glBindTexture(GL_TEXTURE_2D, tex);
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glViewport(0, 0, kProbe, kProbe);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    std::vector<float> out((size_t)kProbe * kProbe * 4);
    glReadPixels(0, 0, kProbe, kProbe, GL_RGBA, GL_FLOAT, out.data());

    glBindVertexArray(0);
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(prog);
    glDeleteShader(vs);
    glDeleteShader(fs);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &color);
    glDeleteTextures(1, &tex);
    glEnable(GL_DEPTH_TEST);
    glViewport(0, 0, GetScreenWidth(), GetScreenHeight());

    float worst = 0.0f, lo = 1.0f, hi = 0.0f;
    int between = 0;
    for (int i = 0; i < kProbe * kProbe; i++) {
        const float nine = out[(size_t)i * 4], sixteen = out[(size_t)i * 4 + 1];
        worst = std::max(worst, std::abs(nine - sixteen));
        lo = std::min(lo, sixteen);
        hi = std::max(hi, sixteen);
        if (sixteen > 0.05f && sixteen < 0.95f) between++;
    }
    // The random texels give a spread of shades, not one flat value.
    EXPECT_LT(lo, 0.25f);
    EXPECT_GT(hi, 0.75f);
    EXPECT_GT(between, kProbe * kProbe / 2);
    // Well under one step of an 8-bit colour.
    EXPECT_LT(worst, 1e-3f) << "largest difference";
}

}  // namespace
