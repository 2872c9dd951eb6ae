// The lit shader's fragment stage: mask colour, sky dome, surface patterns, cel and lit shading,
// point lights, the shadow map and the atmosphere (distance fog, height haze, glowing air).
#include <string>

#include "gfx/render/shader_sources.h"

namespace gfx::glsl {

// Its text is spliced in after kHead and the shadow filter, so it can use their uniforms and
// helpers, and before kMain, so the functions main calls from it are declared before use.
const char* patternSource();  // shader_patterns.cpp

namespace {

// Must stay the very first line of every source: GLSL accepts #version only before any other
// token, which is why the defines are inserted after it. Version 330 provides floatBitsToUint and
// unsigned samplers, which the light grid uses.
const char* kVersion = "#version 330\n";

// In hazeDepth, density d0·exp(-k·s) integrated from 0 to t is d0(1 - exp(-kt))/k, with k the
// density falloff times the ray's rise. When |kt| is tiny this is 0/0, so the limit d0·t is used.
// lightOf's attenuation (1 - d²/r²)² is 0.5625 at half the radius. In takeLowest, for m = (0, 8,
// 0, 0) the word is 8 and the base is 32. The value float(8) has exponent field 130, so the result
// is 32 + 3 = 35, and m.y becomes 0. lightsAt clamps the cell before texelFetch so a point outside
// the grid never fetches out of range.
const char* kHead = R"(
in vec3 fragPos;
in vec3 fragModelPos;
in vec3 fragNormal;
in vec4 fragColor;
in vec2 fragTexCoord;

uniform sampler2D texture0;
uniform vec4 colDiffuse;
uniform vec3 sunDir;
uniform vec3 camPos;
uniform vec3 fogColor;
uniform vec3 skyTop;
uniform vec3 groundCol;
uniform vec3 ambTop;
uniform vec3 sunCol;
uniform vec3 fogP;
uniform vec3 haze;
uniform float airGlow;
uniform float air;
uniform vec4 maskCol;
uniform float glow;
uniform float toon;
uniform float flash;
uniform float time;
uniform float dayMode;
#ifdef LIGHT_GRID
// The frame's lights in fixed slots: the map's lights at their own index, the rest after them.
uniform vec4 lights[128];
uniform vec4 lightCols[128];
uniform usampler3D lightGrid;  // per cell, the map's lights reaching it (bit i: slot i)
uniform vec4 lightGridXf;      // xyz the grid's low corner, w cells per metre
uniform ivec3 lightGridSize;   // cells along each axis; 0 when there is no grid
uniform ivec4 drawLights;      // the slots this draw may be lit by
uniform ivec4 movingLights;    // slots the grid does not hold: taken wherever the draw has them
#else
uniform vec4 lights[80];
uniform vec4 lightCols[80];
#endif
uniform int lightCount;
uniform int airCount;  // lights glowing in the air here (without NO_AIR_LIGHT)
uniform mat4 lightVP;
uniform sampler2DShadow shadowMap;
uniform float shadowOn;

out vec4 finalColor;

float sq(float x) { return x * x; }
float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
float noise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    float a = hash(i);
    float b = hash(i + vec2(1.0, 0.0));
    float c = hash(i + vec2(0.0, 1.0));
    float d = hash(i + vec2(1.0, 1.0));
    return mix(mix(a, b, f.x), mix(c, d, f.x), f.y);
}
float fbm(vec2 p) {
    return 0.5 * noise(p) + 0.25 * noise(2.03 * p + 7.1) + 0.125 * noise(4.07 * p + 3.3) + 0.0625 * noise(8.1 * p);
}

// smoothstep written out, so that reversed edges (fading out) are well defined on every driver.
float ss(float e0, float e1, float x) {
    float t = clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Haze density integrated along a ray; the density falls exponentially with height.
float hazeDepth(vec3 ro, vec3 rd, float t) {
    float d0 = haze.x * exp(-haze.y * max(ro.y - haze.z, -4.0));
    float k = haze.y * rd.y;
    if (abs(k * t) < 0.0001) return d0 * t;
    return d0 * (1.0 - exp(-k * t)) / k;
}

// Glow of light i in the air along a ray: the integral of a 1/d^2 falloff softened inside a
// 0.3 m core and eased to zero at the light's radius.
vec3 airOf(int i, vec3 ro, vec3 rd, float t) {
    float w = lightCols[i].w;
    if (w <= 0.0) return vec3(0.0);
    vec3 l = lights[i].xyz - ro;
    float rr = lights[i].w * lights[i].w;
    float b = dot(l, rd);
    float h2 = max(dot(l, l) - b * b, 0.0);
    if (h2 >= rr) return vec3(0.0);
    float c = sqrt(rr - h2);
    float s0 = max(b - c, 0.0);
    float s1 = min(b + c, t);
    if (s1 <= s0) return vec3(0.0);
    float hh = sqrt(h2 + 0.09);
    float g = (atan((s1 - b) / hh) - atan((s0 - b) / hh)) / hh - (s1 - s0) / (rr + 0.09);
    float dens = 0.35 + 0.65 * exp(-haze.y * max(lights[i].y - haze.z, 0.0));
    return lightCols[i].rgb * w * dens * max(g, 0.0);
}

// Light i at a surface point; exactly zero from its radius on.
vec3 lightOf(int i, vec3 p, vec3 n) {
    vec3 dl = lights[i].xyz - p;
    float dd = dot(dl, dl);
    float rr = lights[i].w * lights[i].w;
    if (dd >= rr) return vec3(0.0);
    float att = sq(1.0 - dd / rr);
    return lightCols[i].rgb * att * (0.25 + 0.75 * max(dot(n, dl / sqrt(dd)), 0.0));
}

#ifdef LIGHT_GRID
// Takes the lowest slot out of a set (bit i of word i / 32); -1 when it is empty.
int takeLowest(inout uvec4 m) {
    bvec4 nz = notEqual(m, uvec4(0u));
    uint word = nz.x ? m.x : (nz.y ? m.y : (nz.z ? m.z : m.w));
    int base = nz.x ? 0 : (nz.y ? 32 : (nz.z ? 64 : 96));
    uint low = word & (0u - word);
    m ^= uvec4(base == 0 ? low : 0u, base == 32 ? low : 0u, base == 64 ? low : 0u, base == 96 ? low : 0u);
    // A power of two converts to a float exactly: its exponent is the bit's index.
    return base + int(floatBitsToUint(float(low)) >> 23) - 127;
}

// The draw's slots that can reach a point: those of the point's grid cell and the moving ones,
// or all of them outside the grid.
uvec4 lightsAt(vec3 p) {
    ivec3 c = ivec3(floor((p - lightGridXf.xyz) * lightGridXf.w));
    bool inside = all(greaterThanEqual(c, ivec3(0))) && all(lessThan(c, lightGridSize));
    uvec4 cell = texelFetch(lightGrid, clamp(c, ivec3(0), max(lightGridSize - 1, ivec3(0))), 0);
    return uvec4(drawLights) & (inside ? cell | uvec4(movingLights) : uvec4(0xffffffffu));
}
#endif

// The glow of the lights in the air along a ray. NO_AIR_LIGHT leaves it out of the program
// when a pass of its own draws the glow: a software rasteriser runs a loop's body once even when
// it runs zero times.
#ifdef NO_AIR_LIGHT
#define AIR_LIGHT(ro, rd, t) vec3(0.0)
#else
#define AIR_LIGHT(ro, rd, t) airLight(ro, rd, t)
vec3 airLight(vec3 ro, vec3 rd, float t) {
    vec3 sum = vec3(0.0);
#ifdef LIGHT_GRID
    uvec4 m = airCount > 0 ? uvec4(drawLights) : uvec4(0u);
    while (m != uvec4(0u)) sum += airOf(takeLowest(m), ro, rd, t);
#else
    for (int i = 0; i < airCount; i++) sum += airOf(i, ro, rd, t);
#endif
    return sum * airGlow;
}
#endif

vec3 atmosphere(vec3 col) {
    if (air < 0.5) return col;
    vec3 d = fragPos - camPos;
    float t = length(d);
    vec3 rd = d / max(t, 0.0001);
    return mix(fogColor, col, exp(-hazeDepth(camPos, rd, t))) + AIR_LIGHT(camPos, rd, t);
}

// The lights at a surface point, in slot order (so the sum is the same whichever are skipped).
vec3 pointLights(vec3 p, vec3 n) {
    vec3 sum = vec3(0.0);
#ifdef LIGHT_GRID
    uvec4 m = lightsAt(p);
    while (m != uvec4(0u)) sum += lightOf(takeLowest(m), p, n);
#else
    for (int i = 0; i < lightCount; i++) sum += lightOf(i, p, n);
#endif
    return sum;
}

// A sky-only program fixes the mode at compile time, so only its own branch is ever run.
#ifndef SKY_MODE
#define SKY_MODE dayMode
#endif
vec3 skyColor(vec3 d) {
    if (SKY_MODE < -0.5) return vec3(0.0);
    if (SKY_MODE > 0.5) {
        float up = max(d.y, 0.0);
        vec3 col = mix(fogColor, skyTop, pow(up, 0.5));
        col = mix(col, 1.05 * fogColor, exp(-16.0 * up) * 0.5);
        float sd = max(dot(d, sunDir), 0.0);
        if (d.y > 0.0) {
            vec2 q = d.xz / (d.y + 0.07) * 0.8 + vec2(0.005 * time, 0.0018 * time);
            float c = fbm(0.6 * q);
            c = 0.6 * c + 0.4 * fbm(1.9 * q + 1.6 * c);
            float coverage = smoothstep(0.5, 0.7, c) * smoothstep(0.0, 0.14, d.y);
            float thick = smoothstep(0.55, 0.85, c);
            vec3 cloud = mix(vec3(1.0, 0.99, 0.97), vec3(0.66, 0.71, 0.8), 0.75 * thick) +
                         sunCol * (0.12 + 0.35 * pow(sd, 6.0)) * (1.0 - thick);
            col = mix(col, cloud, 0.94 * coverage);
            col = mix(col, fogColor, (1.0 - smoothstep(0.0, 0.25, d.y)) * 0.35);
        }
        col += sunCol * (5.0 * pow(sd, 1400.0) + 0.25 * pow(sd, 120.0) + 0.07 * pow(sd, 7.0));
        col = mix(col, fogColor, ss(0.03, -0.05, d.y));
        return col;
    }
    float up = clamp(d.y, 0.0, 1.0);
    vec3 col = mix(fogColor, skyTop, pow(up, 0.45));
    vec2 q = d.xz / (d.y + 0.12) * 1.6;
    float c = fbm(0.5 * q + vec2(0.012 * time, 0.007 * time));
    c = fbm(0.9 * q + 2.2 * c - vec2(0.006 * time, 0.0));
    float k = smoothstep(0.35, 0.78, c) * smoothstep(-0.02, 0.2, d.y);
    col = mix(col, vec3(0.32, 0.15, 0.12) * (0.7 + 0.6 * c), 0.75 * k);
    col += vec3(0.4, 0.12, 0.05) * 0.18 * exp(-6.0 * max(d.y, 0.0));
    float star = step(0.9965, hash(floor(40.0 * q))) * (1.0 - k) * smoothstep(0.15, 0.5, d.y);
    col += vec3(0.7, 0.66, 0.8) * 0.6 * star;
    col = mix(col, fogColor, ss(0.06, -0.05, d.y));
    col += AIR_LIGHT(camPos, d, length(fragPos - camPos));
    return col;
}
)";

// The filter of the 4096-texel shadow map: a 4x4 box of bilinear depth compares one texel apart,
// which weighs the 5x5 texels under it (1 - f, 1, 1, 1, f) on each axis, f the fraction of the
// point's texel position. Each axis's five weights are made of three bilinear taps (the first two
// texels, the middle one, the last two), so 9 taps give the sum of the 16.
const char* kShadowFilter = R"(
float shadowFactor(vec3 p, vec3 n) {
    vec4 l = lightVP * vec4(p + 0.05 * n, 1.0);
    vec3 c = l.xyz / l.w * 0.5 + 0.5;
    if (c.x <= 0.0 || c.x >= 1.0 || c.y <= 0.0 || c.y >= 1.0 || c.z >= 1.0) return 1.0;
    vec2 t = c.xy * 4096.0;
    vec2 first = floor(t) - 2.0;
    vec2 f = t - floor(t);
    vec2 wa = 2.0 - f;
    vec2 wc = 1.0 + f;
    vec2 a = (first + 0.5 + 1.0 / wa) / 4096.0;
    vec2 b = (first + 2.5) / 4096.0;
    vec2 e = (first + 3.5 + f / wc) / 4096.0;
    float z = c.z - 0.00012;
    float rowA = wa.x * texture(shadowMap, vec3(a.x, a.y, z)) + texture(shadowMap, vec3(b.x, a.y, z)) +
                 wc.x * texture(shadowMap, vec3(e.x, a.y, z));
    float rowB = wa.x * texture(shadowMap, vec3(a.x, b.y, z)) + texture(shadowMap, vec3(b.x, b.y, z)) +
                 wc.x * texture(shadowMap, vec3(e.x, b.y, z));
    float rowC = wa.x * texture(shadowMap, vec3(a.x, e.y, z)) + texture(shadowMap, vec3(b.x, e.y, z)) +
                 wc.x * texture(shadowMap, vec3(e.x, e.y, z));
    return (wa.y * rowA + rowB + wc.y * rowC) / 16.0;
}
)";

const char* kMain = R"(
// Variants: SKY_ONLY is the sky dome alone; FIXED_PID n is a mesh whose vertices all carry
// pattern n (never the sky), lit, or cel shaded with FORCE_TOON; GUN_PATTERNS is a mesh whose
// vertices carry only the guns' patterns (none, the metals, wood), cel shaded with FORCE_TOON or
// lit without. NO_AIR_LIGHT, with any of them, leaves out the lights' glow in the air. Software
// rasterisers run every branch of a shader for every pixel, so each variant compiles only the
// code its pixels need.
void main() {
#if defined(TERRAIN_BAKE_PASS)
    // gl_FragCoord is a texel centre: texel i lies on grid point i.
    finalColor = terrainBroad(terrainLowXf.xy + (gl_FragCoord.xy - 0.5) * terrainLowXf.z);
}
#elif defined(SKY_ONLY)
    finalColor = vec4(skyColor(normalize(fragPos - camPos)), 1.0);
}
#else
    if (maskCol.a > 0.5) {
        finalColor = vec4(maskCol.rgb, 1.0);
        return;
    }
#if !defined(FIXED_PID) && !defined(GUN_PATTERNS)
    if (glow > 1.5) {
        finalColor = vec4(skyColor(normalize(fragPos - camPos)), 1.0);
        return;
    }
#endif
    vec3 n = normalize(fragNormal);
    vec4 tex = texture(texture0, fragTexCoord);
    vec4 base = colDiffuse * fragColor * tex;
#ifdef FIXED_PID
    const int pid = FIXED_PID;
#else
    int pid = int(floor((1.0 - fragColor.a) * 255.0 + 0.5));
#endif
    base.a = colDiffuse.a * tex.a;
    bool metal = pid >= 16 && pid <= 18;

    float dist = length(camPos - fragPos);
    float fog = air < 0.5 ? 0.0 : clamp(1.0 - exp(-max(dist - 18.0, 0.0) * fogP.x), 0.0, fogP.y);

#ifndef GUN_PATTERNS
    if (pid == 22) {
        finalColor = vec4(atmosphere(mix(lavaColor(fragPos), fogColor, 0.5 * fog)), base.a);
        return;
    }
    if (pid == 23) {
        finalColor = vec4(atmosphere(mix(1.5 * base.rgb, fogColor, 0.5 * fog)), base.a);
        return;
    }
#endif

    float gRelief = 0.0;
    if (pid == 24) base.rgb = gunWood(base.rgb, fragModelPos);
#ifndef GUN_PATTERNS
    else if (pid > 0 && !metal) base.rgb = surfacePattern(pid, base.rgb, fragPos, n, gRelief);
#endif

    vec3 v = normalize(camPos - fragPos);
    vec3 col;
#if defined(FORCE_TOON)
    if (true) {
#elif defined(FIXED_PID) || defined(GUN_PATTERNS)
    if (false) {
#else
    if (toon > 0.5) {
#endif
        float ndl = dot(n, sunDir);
        float sh = (shadowOn > 0.5 && ndl > 0.0) ? shadowFactor(fragPos, n) : 1.0;
        float hl = (0.5 * ndl + 0.5) * mix(0.6, 1.0, sh);
        float lit1 = smoothstep(0.50, 0.53, hl);
        float lit2 = smoothstep(0.84, 0.87, hl);
        col = mix(base.rgb * vec3(0.52, 0.52, 0.64), base.rgb * vec3(0.96, 0.92, 0.86), lit1) + base.rgb * 0.10 * lit2;
        vec3 pl = pointLights(fragPos, n);
        col += base.rgb * pl * (0.3 + 0.5 * smoothstep(0.1, 0.16, dot(pl, vec3(0.333))));
        col += base.rgb * flash;
        float fres = 1.0 - max(dot(n, v), 0.0);
        col += smoothstep(0.64, 0.68, fres) * (0.4 * base.rgb + 0.03) * (0.45 + 0.55 * lit1);
        if (metal) {
            vec3 h = normalize(sunDir + v);
            col += smoothstep(0.975, 0.982, dot(n, h)) * lit1 * vec3(0.95, 0.9, 0.82) * (pid == 18 ? 0.7 : 0.45);
            vec3 r = reflect(-v, n);
            col *= mix(0.9, 1.08, smoothstep(-0.02, 0.04, r.y));
        }
        col = mix(col, base.rgb, clamp(glow, 0.0, 1.0));
        finalColor = vec4(atmosphere(mix(col, fogColor, fog)), base.a);
        return;
    }

    float ndl = dot(n, sunDir);
    float diff = smoothstep(-0.04, 0.22, ndl);
    if (shadowOn > 0.5 && diff > 0.0) diff *= shadowFactor(fragPos, n);
    base.rgb *= clamp(1.0 + 1.1 * gRelief * diff, 0.7, 1.25);
    vec3 amb = mix(groundCol, ambTop, 0.5 * n.y + 0.5);
    float rim = pow(1.0 - max(dot(n, v), 0.0), 3.0);
    vec3 h = normalize(sunDir + v);
    float specular = pow(max(dot(n, h), 0.0), 40.0) * 0.18;
    vec3 shade = amb * vec3(0.8, 0.8, 0.9);
    vec3 pl = pointLights(fragPos, n);
    col = base.rgb * (mix(shade, sunCol, diff) + flash + pl) + rim * 0.1 * skyTop + specular * diff;
    if (metal) {
        vec3 r = reflect(-v, n);
        vec3 env = mix(0.8 * groundCol, 1.15 * skyTop, smoothstep(-0.12, 0.25, r.y)) +
                   vec3(1.0, 0.9, 0.75) * 0.35 * exp(-9.0 * abs(r.y));
        float fresnel = 0.35 + 0.65 * pow(1.0 - max(dot(n, v), 0.0), 4.0);
        vec3 tint = pid == 18 ? 1.6 * base.rgb : mix(vec3(0.75), 2.2 * base.rgb, 0.45);
        float glint = pow(max(dot(r, sunDir), 0.0), pid == 18 ? 30.0 : 60.0) * diff;
        col = base.rgb * (mix(shade, sunCol, diff) + flash) * 0.6 + env * tint * fresnel * 0.55 +
              glint * vec3(1.0, 0.95, 0.85) * (pid == 18 ? 0.9 : 1.2);
    }
    col = mix(col, base.rgb, clamp(glow, 0.0, 1.0));
    col = mix(col, fogColor, fog);
    finalColor = vec4(atmosphere(col), base.a);
}
#endif
)";

}  // namespace

// Built once, on the first call, by a function-local static, so the returned pointer stays valid
// for the rest of the program. With no defines, toon and day mode are chosen at run time and the
// 80-slot light arrays are used.
const char* litFragment() {
    static const std::string source = litFragmentWith("");
    return source.c_str();
}

// The defines must come after the version line and before kHead, because kHead already tests
// LIGHT_GRID, NO_AIR_LIGHT and SKY_MODE. Passing an empty string gives the general program
// returned by litFragment.
std::string litFragmentWith(const std::string& defines) {
    return std::string(kVersion) + defines + kHead + kShadowFilter + patternSource() + kMain;
}

// The same text that is spliced into the lit shader. A program that includes it must declare
// lightVP and shadowMap before it, since shadowFactor reads both.
const char* shadowFilterSource() { return kShadowFilter; }

// The ".0" makes the mode a float literal, like the dayMode uniform it replaces. Mode 1 gives
// "#define SKY_MODE 1.0" and the day branch of skyColor; a mode below -0.5, such as -1, returns
// black; 0 takes the remaining branch.
std::string skyDefines(int mode) { return "#define SKY_ONLY\n#define SKY_MODE " + std::to_string(mode) + ".0\n"; }

// With SKY_ONLY, main only writes skyColor along the view ray, at full alpha.
std::string skyFragment(int mode) { return litFragmentWith(skyDefines(mode)); }

// Example: pattern 16 with toon and nothing else gives "#define FIXED_PID 16\n#define
// FORCE_TOON\n", which compiles a metal, cel shaded program. Without FORCE_TOON, the toon test
// becomes if (false), so only the lit path runs.
std::string patternDefines(int pattern, bool toon, bool farField, bool terrainBaked, bool lightGrid) {
    return std::string(lightGrid ? "#define LIGHT_GRID\n" : "") + "#define FIXED_PID " + std::to_string(pattern) + "\n" +
           (toon ? "#define FORCE_TOON\n" : "") +
           (farField ? "#define FAR_FIELD\n" : "") + (terrainBaked ? "#define TERRAIN_BAKED\n" : "");
}

// Each combination of arguments gives a different source, so each needs a program of its own.
std::string patternFragment(int pattern, bool toon, bool farField, bool terrainBaked, bool lightGrid) {
    return litFragmentWith(patternDefines(pattern, toon, farField, terrainBaked, lightGrid));
}

// GUN_PATTERNS drops the glow-sky test, the pid 22 and 23 early returns and surfacePattern. Only
// pid 24 (wood) and the metal range change the colour per pixel.
std::string gunPatternDefines(bool toon, bool lightGrid) {
    return std::string(lightGrid ? "#define LIGHT_GRID\n" : "") + "#define GUN_PATTERNS\n" + (toon ? "#define FORCE_TOON\n" : "");
}

// Same assembly as the other variants, with only the gun defines.
std::string gunPatternFragment(bool toon, bool lightGrid) { return litFragmentWith(gunPatternDefines(toon, lightGrid)); }

// In this variant, main writes terrainBroad at one grid point per texel and does no lighting,
// while kHead is still compiled with its 80-slot arrays.
std::string terrainBakeFragment() {
    return litFragmentWith("#define TERRAIN_BAKE_PASS\n");
}

}  // namespace gfx::glsl
