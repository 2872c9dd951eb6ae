#include "gfx/render/shader_sources.h"

namespace gfx::glsl {

namespace {

// gl_Position is invariant here and in the lit stage: a depth pre-pass of a mesh through this
// program gives exactly the depths its lit draw gives.
const char* kWhiteVS = R"(#version 330
in vec3 vertexPosition;
uniform mat4 mvp;
invariant gl_Position;
void main() { gl_Position = mvp * vec4(vertexPosition, 1.0); }
)";

// Depth-only passes write no colour; the outline mask uses the material colour as a flat fill.
const char* kWhiteFS = R"(#version 330
out vec4 finalColor;
uniform vec4 colDiffuse;
void main() { finalColor = colDiffuse; }
)";

// The hull grows outward by widthPx pixels on screen, thinning to 45 % with distance.
const char* kInkVS = R"(#version 330
in vec3 vertexPosition;
in vec3 vertexNormal;
uniform mat4 mvp;
uniform vec2 viewport;
uniform float widthPx;
void main() {
    vec4 c = mvp * vec4(vertexPosition, 1.0);
    vec3 n = vertexNormal;
    float nl = length(n);
    if (nl > 0.0) n /= nl;
    vec4 e = mvp * vec4(vertexPosition + n * 0.002, 1.0);
    vec2 d = e.xy / e.w - c.xy / c.w;
    float dl = length(d);
    d = dl > 1e-7 ? d / dl : vec2(0.0);
    float w = widthPx * mix(1.0, 0.45, smoothstep(0.8, 14.0, c.w));
    c.xy += d * (2.0 * w / viewport) * c.w;
    gl_Position = c;
}
)";

const char* kInkFS = R"(#version 330
uniform vec4 colDiffuse;
out vec4 finalColor;
void main() { finalColor = vec4(colDiffuse.rgb, 1.0); }
)";

const char* kLitVS = R"(#version 330
in vec3 vertexPosition;
in vec2 vertexTexCoord;
in vec3 vertexNormal;
in vec4 vertexColor;
uniform mat4 mvp;
uniform mat4 matModel;
uniform mat4 matNormal;
invariant gl_Position;
out vec3 fragPos;
out vec3 fragModelPos;
out vec3 fragNormal;
out vec4 fragColor;
out vec2 fragTexCoord;
void main() {
    fragPos = (matModel * vec4(vertexPosition, 1.0)).xyz;
    fragModelPos = vertexPosition;
    fragNormal = normalize((matNormal * vec4(vertexNormal, 0.0)).xyz);
    fragColor = vertexColor;
    fragTexCoord = vertexTexCoord;
    gl_Position = mvp * vec4(vertexPosition, 1.0);
}
)";

}  // namespace

const char* litVertex() { return kLitVS; }
const char* whiteVertex() { return kWhiteVS; }
const char* whiteFragment() { return kWhiteFS; }
const char* inkVertex() { return kInkVS; }
const char* inkFragment() { return kInkFS; }

}  // namespace gfx::glsl
