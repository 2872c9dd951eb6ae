// The surface patterns of the lit shader, painted from the pattern id in the vertex alpha. Value
// noise only, no textures; the costly terms fade with distance.
namespace gfx::glsl {

namespace {

// GLSL text of the surface patterns, compiled as part of a larger fragment stage: it calls noise,
// fbm, hash, ss and sq and reads time, camPos and sunDir, so it must be joined after the text that
// declares them. surfacePattern dispatches on pid; any id it does not test returns col unchanged,
// and only pid 15 sets relief to anything but zero. Wall patterns pick planar coordinates from the
// normal: |n.y| > 0.5 uses xz, else |n.x| > 0.5 uses zy, else xy. The ground's detail, 1 -
// smoothstep(22, 55, dist), is 0.5 at 38.5 m and 0 past 55 m, so removing its terms under
// FAR_FIELD changes nothing that far out.
const char* kPatterns = R"(
vec3 lavaColor(vec3 p) {
    vec2 q = p.xz;
    float a = fbm(0.22 * q + vec2(0.05 * time, 0.03 * time));
    float b = fbm(0.55 * q - vec2(0.04 * time, -0.025 * time) + 2.4 * a);
    float crust = smoothstep(0.42, 0.72, b);
    vec3 hot = mix(vec3(1.7, 0.55, 0.08), vec3(2.2, 1.3, 0.35), ss(0.35, 0.15, b));
    return mix(hot * (0.75 + 0.5 * a), vec3(0.16, 0.05, 0.03), crust);
}

// Fine dark grain along the stock over broad streaks, in the gun's own space.
vec3 gunWood(vec3 col, vec3 q) {
    float across = 0.9 * q.y + 0.45 * q.x;
    float warp = 0.012 * fbm(vec2(4.0 * q.z, 30.0 * across)) + 0.0015 * sin(11.0 * q.z + 90.0 * across);
    float v = (across + warp) / 0.0045;
    float f = abs(fract(v) - 0.5) * 2.0;
    float streak = noise(vec2(3.1 * floor(v), 9.0 * q.z));
    float line = smoothstep(0.78, 0.97, f) * smoothstep(0.35, 0.7, streak);
    col *= 1.0 - 0.16 * line;
    col *= 0.9 + 0.16 * fbm(vec2(2.2 * q.z, 14.0 * across));
    return col;
}

// Boards of width w across u with dark seams, grain along v, and a tint per board that changes at
// staggered butt joints every 2.6 along v.
vec3 boards(vec3 col, float u, float v, float w, float seamDark) {
    float b = u / w;
    float id = floor(b);
    float f = fract(b);
    float seam = smoothstep(0.0, 0.07, f) * ss(1.0, 0.93, f);
    float run = floor((v + 5.0 * hash(vec2(id, 3.0))) / 2.6);
    col *= mix(seamDark, 1.0, seam) * (0.86 + 0.2 * hash(vec2(id, run)));
    col *= 0.9 + 0.14 * fbm(vec2(1.3 * v, 3.0 * b + 0.5));
    return col;
}

// (distance to the nearest point, distance from the cell's edge, a random number per cell)
vec3 voronoi(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    float d1 = 8.0;
    float d2 = 8.0;
    vec2 best = i;
    for (int y = -1; y <= 1; y++) {
        for (int x = -1; x <= 1; x++) {
            vec2 g = vec2(float(x), float(y));
            vec2 r = g + vec2(hash(i + g), hash(i + g + 17.3)) - f;
            float d = dot(r, r);
            if (d < d1) {
                d2 = d1;
                d1 = d;
                best = i + g;
            } else if (d < d2) {
                d2 = d;
            }
        }
    }
    return vec3(sqrt(d1), sqrt(d2) - sqrt(d1), hash(best + 5.7));
}

float streetMask(vec2 q) {
    float edge = abs(q.x) + (noise(0.35 * q) - 0.5) * 1.4;
    return (1.0 - smoothstep(8.3, 9.7, edge)) * smoothstep(-80.0, -76.0, q.y) * (1.0 - smoothstep(80.0, 84.0, q.y));
}

float townMask(vec2 q) {
    return (1.0 - smoothstep(34.5, 44.0, abs(q.x))) * smoothstep(-84.0, -74.0, q.y) * (1.0 - smoothstep(78.0, 88.0, q.y));
}

// Stones in loose scatters: (height, cover with a contact-shadow ring, dome-lit tint).
vec3 pebble(vec2 q, float density) {
    vec2 warp = vec2(noise(4.0 * q), noise(4.0 * q + 7.0)) - 0.5;
    vec3 v = voronoi(3.2 * q + 0.5 * warp);
    float r = 0.1 + 0.14 * fract(13.0 * v.z) * fract(29.0 * v.z);
    float on = step(v.z, density * smoothstep(0.52, 0.72, noise(0.22 * q + 50.0)));
    float height = sqrt(max(r * r - v.x * v.x, 0.0)) * on * 0.12;
    float cover = 1.0 - smoothstep(r - 0.04, r, v.x);
    float ring = on * (smoothstep(r - 0.03, r, v.x) - smoothstep(r, r + 0.06, v.x)) * 0.6;
    float dome = r > 0.0 ? sqrt(max(1.0 - sq(v.x / r), 0.0)) : 0.0;
    return vec3(height, on * cover - 0.5 * ring, fract(7.0 * v.z) * 0.4 + 0.6 * dome);
}

// Two wagon tracks with wheels 1.5 apart.
float ruts(vec2 q) {
    float sum = 0.0;
    for (int k = 0; k < 2; k++) {
        float fk = float(k);
        float c = (k == 0 ? -1.7 : 2.3) + (noise(vec2(0.04 * q.y, 3.0 + 9.0 * fk)) - 0.5) * 1.2;
        float x = q.x - c;
        float wear = smoothstep(0.25, 0.6, noise(vec2(0.07 * q.y, 11.0 + 5.0 * fk)));
        sum += (exp(-sq((x - 0.75) / 0.16)) + exp(-sq((x + 0.75) / 0.16))) * wear;
    }
    return sum;
}

// FAR_FIELD: the eye is so far that detail is 0 and its terms add exactly nothing.
float groundRelief(vec2 q, float street, float town, float detail) {
    float h = -0.035 * ruts(q) * street * (0.75 + 0.25 * noise(vec2(1.2 * q.x, 0.2 * q.y)));
#ifndef FAR_FIELD
    h += 0.006 * noise(2.2 * q) * street * detail;
#endif
    h += 0.02 * fbm(0.5 * q) * (1.0 - street) * town;
#ifndef FAR_FIELD
    h += pebble(q, mix(0.06, mix(0.12, 0.07, street), town)).x * detail;
#endif
    return h;
}

// The painted ground of the town: yards, street, desert and stones, with a relief term for the sun.
vec3 groundPaint(vec3 base, vec3 p, out float relief) {
    vec2 q = p.xz;
    float dist = length(camPos - p);
#ifdef FAR_FIELD
    const float detail = 0.0;
#else
    float detail = 1.0 - smoothstep(22.0, 55.0, dist);
#endif
    float street = streetMask(q);
    float town = townMask(q);
    float big = fbm(0.045 * q);
    float mid = fbm(0.16 * q + 4.0);
    float lump = fbm(0.11 * q + 9.0);
    const vec3 sand = vec3(0.82, 0.70, 0.55);
    const vec3 pale = vec3(0.88, 0.80, 0.66);
    const vec3 clay = vec3(0.79, 0.58, 0.45);
    const vec3 trodden = vec3(0.66, 0.55, 0.44);
    const vec3 dirt = vec3(0.64, 0.53, 0.43);
    const vec3 dirtLight = vec3(0.76, 0.66, 0.54);
    const vec3 dust = vec3(0.84, 0.76, 0.64);

    vec3 yards = mix(sand, pale, smoothstep(0.42, 0.6, big));
    yards = mix(yards, clay, 0.75 * smoothstep(0.55, 0.66, mid));
    yards = mix(yards, trodden, 0.6 * smoothstep(0.58, 0.72, lump));
#ifndef FAR_FIELD
    vec3 cr = voronoi(0.9 * q);
    yards *= 1.0 - 0.2 * (1.0 - smoothstep(0.0, 0.022, cr.y)) * smoothstep(0.6, 0.72, mid) * detail;
#endif

    vec3 st = mix(dirt, dirtLight, smoothstep(0.32, 0.62, big));
    st = mix(st, 0.9 * dirt, 0.5 * smoothstep(0.55, 0.7, mid));
    st = mix(st, dust, 0.7 * smoothstep(6.0, 8.6, abs(q.x) + (noise(0.5 * q) - 0.5) * 2.0));
    st *= 1.0 - 0.12 * ruts(q);

    vec3 des = mix(sand, pale, smoothstep(0.35, 0.7, big));
    des *= 0.95 + 0.07 * sin(2.6 * (0.9 * q.x + 0.35 * q.y) + 6.0 * fbm(0.25 * q)) * (1.0 - smoothstep(60.0, 140.0, dist));

    vec3 col = mix(des, mix(yards, st, street), town);
    float dab = noise(0.55 * q + 31.0);
    col *= 1.0 + 0.06 * (smoothstep(0.62, 0.7, dab) - ss(0.38, 0.3, dab));

#ifndef FAR_FIELD
    vec3 pb = pebble(q, mix(0.06, mix(0.12, 0.07, street), town));
    col = mix(col, mix(vec3(0.52, 0.48, 0.45), vec3(0.86, 0.79, 0.7), pb.z), max(pb.y, 0.0) * detail);
    col *= 1.0 + min(pb.y, 0.0) * 0.5 * detail;
#endif

    relief = 0.0;
    if (detail > 0.0 || town > 0.0) {
        float e = 0.035;
        float h0 = groundRelief(q, street, town, detail);
        float hx = groundRelief(q + vec2(e, 0.0), street, town, detail);
        float hz = groundRelief(q + vec2(0.0, e), street, town, detail);
        vec3 nb = normalize(vec3(-(hx - h0) / e, 1.0, -(hz - h0) / e));
        relief = dot(nb, sunDir) - sunDir.y;
    }
    return col * (base / vec3(0.839, 0.690, 0.510));
}

// TERRAIN_BAKED: the four broad noises of the ground plane come from a texture baked at map load
// (texel centres on a grid of terrainLowXf.z metres from terrainLowXf.xy, terrainLowXf.w texels
// across); its bilinear blend stays well within one 8-bit step of the noise itself.
#if defined(TERRAIN_BAKED) || defined(TERRAIN_BAKE_PASS)
uniform vec4 terrainLowXf;
#endif
#ifdef TERRAIN_BAKED
uniform sampler2D terrainLow;
#endif
vec4 terrainBroad(vec2 q) {
#ifdef TERRAIN_BAKED
    return texture(terrainLow, ((q - terrainLowXf.xy) / terrainLowXf.z + 0.5) / terrainLowXf.w);
#else
    return vec4(fbm(0.018 * q), fbm(0.06 * q + 3.1), fbm(0.04 * q + 11.0), fbm(0.03 * q));
#endif
}

// The outdoor ground: grass worn to earth on paths, stones in the bare earth, rock where too steep.
vec3 terrainPaint(vec3 col, vec3 p, vec3 n) {
    vec2 q = p.xz;
    vec4 broad = terrainBroad(q);
#ifdef FAR_FIELD
    const float near = 0.0;
#else
    float dist = length(camPos - p);
    float near = 1.0 - smoothstep(18.0, 60.0, dist);
#endif
    float bare = clamp((col.r - 0.82 * col.g) * 5.0, 0.0, 1.0);

    vec3 g = col * (0.84 + 0.32 * broad.x);
    float dry = smoothstep(0.55, 0.72, broad.y) * (1.0 - bare);
    g = mix(g, g * vec3(1.2, 1.1, 0.6), 0.5 * dry);
    g = mix(g, g * vec3(0.7, 0.86, 0.74), 0.5 * smoothstep(0.58, 0.76, broad.z) * (1.0 - bare));
    g *= 0.9 + 0.2 * fbm(0.7 * q + 7.7) * (0.4 + 0.6 * near);
#ifndef FAR_FIELD
    g *= 1.0 - 0.1 * near * smoothstep(0.6, 0.82, noise(4.1 * q)) * (1.0 - bare);
    g *= 1.0 + 0.1 * near * smoothstep(0.66, 0.86, noise(5.1 * q + 9.0)) * (1.0 - bare);

    vec3 pb = pebble(q, 0.25 * bare);
    g = mix(g, mix(vec3(0.5, 0.46, 0.42), vec3(0.78, 0.72, 0.64), pb.z), max(pb.y, 0.0) * near * bare);
#endif

    float steep = 1.0 - n.y;
    float rockAmt = smoothstep(0.27, 0.36, steep + (fbm(0.09 * q + 0.05 * p.y) - 0.5) * 0.16);
    vec2 w = abs(n.x) > abs(n.z) ? vec2(p.z, p.y) : vec2(p.x, p.y);
    float strata = 0.55 * p.y + 7.0 * broad.w + 3.0 * fbm(0.05 * w);
    float far = 1.0 - near;

    vec3 rock = mix(vec3(0.5, 0.48, 0.45), vec3(0.6, 0.56, 0.5), fbm(0.04 * w + 2.0));
    rock *= 0.84 + 0.06 * sin(1.3 * strata) * (0.5 + 0.5 * far) + 0.22 * fbm(0.28 * w + 0.06 * q);
#ifndef FAR_FIELD
    rock *= 1.0 - 0.1 * smoothstep(0.55, 0.8, fbm(0.9 * w)) * near;
#endif
    rock = mix(rock, rock * vec3(0.86, 0.96, 0.76), 0.55 * smoothstep(0.6, 0.75, fbm(0.12 * w + 5.0)));
#ifndef FAR_FIELD
    rock *= 1.0 - 0.28 * (1.0 - smoothstep(0.0, 0.04, voronoi(0.45 * w).y)) * near;
#endif

    rockAmt *= 1.0 - smoothstep(0.62, 0.7, fbm(0.09 * w + 13.0)) * ss(0.55, 0.42, steep) * 0.8;
    return mix(g, rock, rockAmt);
}

vec3 surfacePattern(int pid, vec3 col, vec3 p, vec3 n, out float relief) {
    relief = 0.0;
    if (pid == 15) return groundPaint(col, p, relief);
    if (pid == 25) return terrainPaint(col, p, n);
    if (pid == 26) return col * (0.78 + 0.3 * noise(vec2(9.0 * (p.x + p.z), 1.4 * p.y)) + 0.08 * noise(vec2(20.0 * p.y, 7.0 * p.x)));
    if (pid == 27) return col * (0.86 + 0.24 * noise(2.6 * p.xz + 3.1 * p.y) + 0.1 * noise(9.0 * p.xz - 7.0 * p.y));
    if (pid == 28) {
        vec2 t = p.xz + 0.7 * p.y;
        col *= 0.82 + 0.3 * fbm(0.9 * t) + 0.06 * fbm(6.0 * t);
        float lichen = smoothstep(0.62, 0.7, fbm(1.3 * t + 9.0)) * smoothstep(-0.2, 0.6, n.y);
        return mix(col, vec3(0.62, 0.64, 0.42), 0.6 * lichen);
    }
    bool top = abs(n.y) > 0.5;
    vec2 w = abs(n.x) > 0.5 ? vec2(p.z, p.y) : vec2(p.x, p.y);
    vec2 t = top ? p.xz : w;

    if (pid == 1) {
        if (top) return col;
        float b = w.y / 0.27;
        float id = floor(b);
        float f = fract(b);
        float lap = smoothstep(0.0, 0.16, f) * (0.92 + 0.08 * f);
        float run = floor((w.x + 6.0 * hash(vec2(id, 1.0))) / 3.4);
        col *= mix(0.66, 1.0, lap) * (0.9 + 0.13 * hash(vec2(id, run)));
        col *= 0.92 + 0.1 * fbm(vec2(3.0 * w.x, 0.7 * b));
        col *= 0.94 + 0.08 * fbm(0.4 * w);
        return col;
    }
    if (pid == 2) return top ? boards(col, p.z, p.x, 0.24, 0.55) : boards(col, w.y, w.x, 0.15, 0.7);
    if (pid == 3) return top ? boards(col, p.x, p.z, 0.24, 0.55) : boards(col, w.y, w.x, 0.15, 0.7);
    if (pid == 10) return top ? col : boards(col, w.x, w.y, 0.3, 0.55);
    if (pid == 8) {
        if (!top) return col;
        vec2 b = vec2(p.z / 0.3, p.x / 0.36);
        b.x += 0.5 * mod(floor(b.y), 2.0);
        vec2 f = fract(b);
        col *= mix(0.62, 1.0, smoothstep(0.0, 0.18, f.y)) * mix(0.8, 1.0, step(0.05, f.x)) * (0.82 + 0.3 * hash(floor(b)));
        return col;
    }
    if (pid == 7) {
        if (top) return col * (0.9 + 0.1 * fbm(2.0 * t));
        vec2 b = vec2(w.x / 0.25, w.y / 0.09);
        b.x += 0.5 * mod(floor(b.y), 2.0);
        vec2 f = fract(b);
        float mortar = step(0.06, f.x) * step(0.12, f.y);
        return mix(vec3(0.74, 0.68, 0.6), col * (0.82 + 0.3 * hash(floor(b))), mortar);
    }
    if (pid == 19) {
        if (top) return col * (0.85 + 0.2 * fbm(1.5 * t));
        vec2 q = vec2(w.x / 2.0, w.y / 1.5);
        vec2 f = fract(q);
        vec2 id = floor(q);
        float seam = smoothstep(0.0, 0.02, f.x) * ss(1.0, 0.98, f.x) * smoothstep(0.0, 0.03, f.y) * ss(1.0, 0.97, f.y);
        col *= mix(0.35, 1.0, seam) * (0.82 + 0.26 * hash(id));
        vec2 rc = (abs(f - 0.5) - vec2(0.45, 0.43)) * vec2(2.0, 1.5);
        col *= 1.0 + 0.5 * ss(0.03, 0.012, length(rc));
        col *= mix(0.78, 1.0, smoothstep(0.0, 0.35, f.y));
        col *= 0.8 + 0.3 * fbm(vec2(0.6 * w.x, 0.15 * w.y) + id.x);
        return col;
    }
    if (pid == 4) {
        col *= 0.88 + 0.16 * fbm(0.3 * p.xz) + 0.08 * fbm(2.1 * p.xz) + 0.05 * fbm(9.0 * p.xz);
        float rut = exp(-sq((abs(p.x) - 2.7) / 0.32)) + 0.7 * exp(-sq((abs(p.x) - 1.1) / 0.28));
        col *= 1.0 - 0.12 * rut * (0.7 + 0.3 * noise(vec2(2.0 * p.x, 0.3 * p.z)));
        return col;
    }
    if (pid == 5) {
        col *= 0.9 + 0.16 * fbm(0.18 * p.xz) + 0.06 * sin(1.4 * p.x + 0.4 * p.z + 6.0 * fbm(0.4 * p.xz));
        col *= 0.96 + 0.06 * fbm(4.0 * p.xz);
        return col;
    }
    if (pid == 6) {
        col *= 0.88 + 0.18 * fbm(0.8 * t) + 0.06 * fbm(6.0 * t);
        float chip = smoothstep(0.78, 0.82, fbm(2.3 * t + 11.0));
        return mix(col, col * vec3(0.92, 0.82, 0.74), chip);
    }
    if (pid == 9) {
        vec2 b = vec2(t.x / 0.62, t.y / 0.34);
        b.x += 0.5 * mod(floor(b.y), 2.0) + 0.2 * hash(vec2(floor(b.y), 5.0));
        vec2 f = fract(b);
        float joint = smoothstep(0.0, 0.05, f.x) * ss(1.0, 0.95, f.x) * smoothstep(0.0, 0.08, f.y) * ss(1.0, 0.92, f.y);
        return col * mix(0.62, 1.0, joint) * (0.84 + 0.3 * hash(floor(b))) * (0.93 + 0.1 * fbm(3.0 * t));
    }
    if (pid == 11) {
        float a = abs(n.x) > 0.5 ? p.z : p.x;
        return col * (0.82 + 0.3 * noise(vec2(9.0 * a, 46.0 * p.y + a)) + 0.08 * noise(vec2(90.0 * p.y, 30.0 * a)));
    }
    if (pid == 12) {
        float a = abs(n.y) > 0.5 ? p.x + p.z : (abs(n.x) > 0.5 ? p.z : p.x);
        return col * (0.88 + 0.16 * fbm(vec2(1.5 * a, 14.0 * p.y + 0.3 * a)));
    }
    if (pid == 13) {
        float s = 0.9 * p.y + 5.0 * fbm(0.03 * p.xz);
        return col * (0.82 + 0.12 * sin(2.0 * s) + 0.08 * sin(5.3 * s) + 0.12 * fbm(0.15 * t));
    }
    if (pid == 14) return col * (0.95 + 0.06 * fbm(9.0 * t));
    if (pid == 20) {
        vec2 q = 5.0 * t;
        float a = abs(fract(q.x + q.y) - 0.5);
        float b = abs(fract(q.x - q.y) - 0.5);
        float tread = ss(0.12, 0.05, min(a, b));
        vec2 f = fract(t / 1.6);
        float seam = smoothstep(0.0, 0.012, f.x) * ss(1.0, 0.988, f.x) * smoothstep(0.0, 0.012, f.y) * ss(1.0, 0.988, f.y);
        col *= (top ? 0.9 + 0.22 * tread : 1.0) * mix(0.5, 1.0, seam);
        col *= 0.78 + 0.3 * fbm(0.9 * t) + 0.06 * fbm(7.0 * t);
        return mix(col, col * vec3(1.15, 0.8, 0.6), 0.5 * smoothstep(0.62, 0.8, fbm(0.7 * t + 4.0)));
    }
    if (pid == 21) {
        vec2 q = t / 2.0;
        vec2 f = fract(q);
        vec2 id = floor(q);
        float g = smoothstep(0.0, 0.018, f.x) * ss(1.0, 0.982, f.x) * smoothstep(0.0, 0.018, f.y) * ss(1.0, 0.982, f.y);
        col *= mix(0.35, 1.0, g) * (0.8 + 0.3 * hash(id + 3.0));
        col *= 0.8 + 0.28 * fbm(1.1 * t + 7.0 * id) + 0.06 * fbm(9.0 * t);
        float crack = ss(0.012, 0.0, abs(fbm(0.9 * t + 3.1 * id) - 0.5));
        return col * (1.0 - 0.18 * crack * step(0.75, hash(id + 9.0)));
    }
    return col;
}
)";

}  // namespace

const char* patternSource() { return kPatterns; }

}  // namespace gfx::glsl
