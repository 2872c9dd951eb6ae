// The surface patterns of the lit shader, painted from the pattern id in the vertex alpha.
namespace gfx::glsl {

namespace {

const char* kPatterns = R"(
vec3 lavaColor(vec3 p) {
    vec2 q = p.xz;
    float a = fbm(0.22 * q + vec2(0.05 * time, 0.03 * time));
    float b = fbm(0.55 * q - vec2(0.04 * time, -0.025 * time) + 2.4 * a);
    float crust = smoothstep(0.42, 0.72, b);
    vec3 hot = mix(vec3(1.7, 0.55, 0.08), vec3(2.2, 1.3, 0.35), smoothstep(0.35, 0.15, b));
    return mix(hot * (0.75 + 0.5 * a), vec3(0.16, 0.05, 0.03), crust);
}

vec3 gunWood(vec3 col, vec3 q) { return col; }

vec3 surfacePattern(int pid, vec3 col, vec3 p, vec3 n, out float relief) {
    relief = 0.0;
    return col;
}
)";

}  // namespace

const char* patternSource() { return kPatterns; }

}  // namespace gfx::glsl
