// Pixel bursts: making a burst on the main thread, the job hand-off with the worker, and the
// worker's physics step, quad build and glow clustering. No GL here (see pixels_draw.cpp).
#include "gfx/render/pixels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include "gfx/render/vec3.h"
#include "sim/map.h"

namespace gfx {

using namespace vec3;

namespace {

// Advances the state in place with the 13, 17, 5 shifts and returns its top 24 bits times 2^-24,
// so the result lies in [0, 1) and is never 1; 24 bits fit a float's mantissa exactly.
float xorshift(uint32_t& x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return (float)(x >> 8) * (1.0f / 16777216.0f);
}

// Whether the box [lo, hi] may touch a solid of the map: the exact box test over the
// candidates of the map's solid grid.
bool mayHitSolid(const sim::Map& map, Vector3 lo, Vector3 hi) {
    // solidsNear fills n words of a bit set over the map's solids, and bit k of word w stands for
    // solid w * 64 + k.
    uint64_t words[sim::SolidGrid::kWords];
    const int n = sim::solidsNear(map, lo.x, hi.x, lo.z, hi.z, words);
    for (int w = 0; w < n; ++w) {
        // bits &= bits - 1 clears the lowest set bit and countr_zero finds it, so only candidate
        // solids are visited; for example bit 3 of word 1 is solid 67.
        for (uint64_t bits = words[w]; bits != 0; bits &= bits - 1) {
            const sim::Solid& s = map.solids[w * 64 + std::countr_zero(bits)];
            // Closed intervals: a box that only touches a solid's face still counts as a possible
            // hit.
            if (lo.x <= s.max.x && hi.x >= s.min.x && lo.y <= s.max.y && hi.y >= s.min.y && lo.z <= s.max.z &&
                hi.z >= s.min.z)
                return true;
        }
    }
    return false;
}

// One row of the burst's segment table: a body part between two joints.
struct Segment {
    // Indices into the pose's joints; a and b may be equal, which makes a ball round one joint
    // instead of a capsule.
    int a, b;
    float radius;
    int count;
};
// The counts add up to 872 pixels per burst, and the static_assert below ties that sum to
// kPixelsPerBurst.
constexpr Segment kSegments[] = {
    {2, 2, 0.23f, 230},   {0, 1, 0.21f, 290},   {4, 5, 0.075f, 42},  {5, 6, 0.07f, 38},
    {7, 8, 0.075f, 42},   {8, 9, 0.07f, 38},    {10, 11, 0.09f, 50}, {11, 12, 0.085f, 46},
    {13, 14, 0.09f, 50},  {14, 15, 0.085f, 46},
};
constexpr int segmentTotal() {
    int n = 0;
    for (const Segment& s : kSegments) n += s.count;
    return n;
}
static_assert(segmentTotal() == Pixels::kPixelsPerBurst);
// Five floats (position and uv, 20 bytes) plus four colour bytes, matching what quad writes.
static_assert(sizeof(Pixels::Vert) == 24);

// Full strength until 55% of the life has passed, then a smoothstep down to 0 at the end; for a
// life of 4 s the fade starts at 2.2 s and is 0.5 at 3.1 s.
float fadeOf(const Pixels::Pixel& p) {
    float f = std::clamp((p.age - 0.55f * p.life) / (0.45f * p.life), 0.0f, 1.0f);
    return 1.0f - f * f * (3.0f - 2.0f * f);
}

// Flash after release: 1 at release, gone 0.12 s later.
float releaseFlash(const Pixels::Pixel& p) { return std::max(1.0f - (p.age - p.delay) / 0.12f, 0.0f); }

// Writes one quad's four vertices at out; returns how many were written (0 or 4).
[[gnu::always_inline]] inline int quad(Pixels::Vert* out, const Vector3& pos, const Vector3& vel, float half,
                                      float stretch, const Vector3& eye, Color c) {
    // n is the unit direction from the eye to the pixel; a pixel at the eye itself writes nothing
    // and returns 0, so the caller's counter does not move.
    Vector3 n = sub(pos, eye);
    float nl = length(n);
    if (nl < 0.0001f) return 0;
    n = mul(n, 1.0f / nl);
    Vector3 side{}, back{}, front{};
    bool done = false;
    float vl = length(vel);
    // A streak along the velocity: side is perpendicular to both the motion and the view, and the
    // back reaches half + stretch behind while the front reaches half ahead. When the motion is
    // nearly along the view, side is too short and the square below is used.
    if (stretch > 0.0f && vl > 0.001f) {
        Vector3 v = mul(vel, 1.0f / vl);
        side = cross(v, n);
        float sl = length(side);
        if (sl >= 0.001f) {
            side = mul(side, half / sl);
            back = sub(pos, mul(v, half + stretch));
            front = add(pos, mul(v, half));
            done = true;
        }
    }
    if (!done) {
        // A camera-facing square: right is horizontal and perpendicular to the view; looking
        // straight up or down leaves it zero, so the x axis stands in.
        Vector3 right{-n.z, 0.0f, n.x};
        float rl = length(right);
        right = rl < 0.001f ? Vector3{1, 0, 0} : mul(right, 1.0f / rl);
        Vector3 up = cross(right, n);
        float ul = length(up);
        if (ul > 0.0f) up = mul(up, 1.0f / ul);
        side = mul(right, half);
        back = sub(pos, mul(up, half));
        front = add(pos, mul(up, half));
    }
    // u runs from 0 at the back to 1 at the front, and v from one side to the other.
    auto put = [&](int i, Vector3 p, float u, float v) { out[i] = Pixels::Vert{p.x, p.y, p.z, u, v, c.r, c.g, c.b, c.a}; };
    put(0, sub(back, side), 0, 0);
    put(1, add(back, side), 0, 1);
    put(2, add(front, side), 1, 1);
    put(3, sub(front, side), 1, 0);
    return 4;
}

}  // namespace

// A fully saturated hue in degrees, wrapped into [0, 360), scaled by value clamped to [0, 1];
// alpha is always 255. For hue 90, s = 1.5 and x = 127.5, so sector 1 gives (127, 255, 0).
Color rainbow(float hue, float value) {
    float h = std::fmod(hue, 360.0f);
    if (h < 0.0f) h += 360.0f;
    float s = h / 60.0f;
    // s lies in [0, 6]: subtracting the even part is exact, as fmod(s, 2) would be.
    float x = 255.0f * (1.0f - std::fabs(s - 2.0f * std::floor(s * 0.5f) - 1.0f));
    int sector = (int)s;
    float r, g, b;
    switch (sector) {
        case 0: r = 255, g = x, b = 0; break;
        case 1: r = x, g = 255, b = 0; break;
        case 2: r = 0, g = 255, b = x; break;
        case 3: r = 0, g = x, b = 255; break;
        case 4: r = x, g = 0, b = 255; break;
        // Covers sector 5, and also s = 6 when a small negative hue wraps to 360.0f; there x is 0,
        // which gives pure red as at hue 0.
        default: r = 255, g = 0, b = x; break;
    }
    float v = std::clamp(value, 0.0f, 1.0f);
    return Color{(unsigned char)(r * v), (unsigned char)(g * v), (unsigned char)(b * v), 255};
}

// If the thread cannot start, ended_ already holds, so collect's wait returns without blocking.
Pixels::Pixels() {
    try {
        worker_ = std::thread(&Pixels::run, this);
    } catch (const std::exception& e) {
        // Without a worker posted jobs never run and collect returns at once.
        std::fprintf(stderr, "pixels: the burst worker could not start: %s\n", e.what());
        ended_ = true;
    }
}

// quit_ is set under the lock so run's wait sees it; join waits for any job under way to finish
// first.
Pixels::~Pixels() {
    {
        std::lock_guard<std::mutex> lk(lock_);
        quit_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

// Burst starts from rng on the caller's thread while step draws from wrng on the worker, so the
// two threads never advance one shared state.
float Pixels::rnd() { return xorshift(rng); }
float Pixels::wrnd() { return xorshift(wrng); }

// Builds a whole burst on the caller's thread and hands it to the worker through the pending
// lists; returns the midpoint of joints 0 and 1.
Vector3 Pixels::burst(const Pose& pose, Vector3 dir, bool strong, Vector3 vel) {
    Vector3 J[16];
    for (int i = 0; i < 16; ++i) J[i] = pose.joints[i];
    Vector3 spine = sub(J[1], J[0]);
    float sl = length(spine);
    // Moves joint 2 by 0.08 along the direction from joint 0 to joint 1.
    if (sl > 0.0001f) J[2] = add(J[2], mul(spine, 0.08f / sl));
    float bottom = std::min(J[12].y, J[15].y) - 0.05f;
    float top = J[2].y + 0.23f;
    // The vertical span used for the hue gradient, kept at 0.5 or more so a crouched or bad pose
    // cannot blow up the division below.
    float height = std::max(top - bottom, 0.5f);
    // A strong burst spreads from joint 2; otherwise it starts 30% of the way from joint 1 toward
    // joint 0.
    Vector3 origin = strong ? J[2] : add(J[1], mul(sub(J[0], J[1]), 0.3f));
    float dl = length(dir);
    Vector3 d = dl > 0.0001f ? mul(dir, 1.0f / dl) : Vector3{0, 0, 1};
    int32_t id = nextId++;
    // Written back to rng once the loop is done.
    uint32_t state = rng;  // kept in a register across the many draws
    auto rnd = [&state] { return xorshift(state); };
    float shift = 60.0f * rnd() - 30.0f;

    std::vector<Pixel>& made = scratch_;
    made.clear();
    made.reserve(900);
    for (const Segment& seg : kSegments) {
        Vector3 a = J[seg.a], b = J[seg.b];
        for (int k = 0; k < seg.count; ++k) {
            Pixel p{};
            float t = rnd();
            float ux = 2.0f * rnd() - 1.0f;
            float uy = 2.0f * rnd() - 1.0f;
            float uz = 2.0f * rnd() - 1.0f;
            Vector3 u{ux, uy, uz};
            float ul = length(u);
            // A random direction from the cube [-1, 1]^3, or straight up when the draw is too
            // close to zero to normalise.
            u = ul < 0.001f ? Vector3{0, 1, 0} : mul(u, 1.0f / ul);
            float spread = 0.55f + 0.45f * rnd();
            p.pos = add(add(a, mul(sub(b, a), t)), mul(u, seg.radius * spread));
            float jitter = rnd();
            // 540 degrees over the body's height, so the colours run one and a half times round
            // the wheel from bottom to top, plus a burst-wide shift in [-30, 30) and a jitter of
            // up to ±20.
            p.hue = 540.0f * (p.pos.y - bottom) / height + shift + 40.0f * (jitter - 0.5f);
            p.bright = rnd() < 0.06f;
            p.size = 0.05f * (0.75f + 0.5f * rnd());
            if (p.bright) p.size *= 0.8f;
            p.phase = 6.283f * rnd();
            float I = length(sub(origin, p.pos));
            // Release time grows by 0.085 s per metre from the origin, plus up to 0.03 s, so
            // pixels let go in a wave; at 1 m the delay is 0.085 to 0.115 s.
            p.delay = 0.085f * I + 0.03f * rnd();
            float wx = 0.4f * (rnd() - 0.5f);
            // The upward draw is centred on 0.12 rather than 0, which tilts the spread slightly
            // upward.
            float wy = 0.4f * (rnd() - 0.2f);
            float wz = 0.4f * (rnd() - 0.5f);
            Vector3 w = add(sub(p.pos, origin), Vector3{wx, wy, wz});
            float wl = length(w);
            w = wl <= 0.001f ? Vector3{0, 1, 0} : mul(w, 1.0f / wl);
            float kd = dot(w, d);
            // A direction that points against d has 1.6 times its d part subtracted, which leaves
            // 0.6 of it pointing along d; w = (0,0,-1) with d = (0,0,1) becomes (0,0,0.6) and then
            // (0,0,1).
            if (kd < 0.0f) {
                w = sub(w, mul(d, 1.6f * kd));
                float l2 = length(w);
                if (l2 != 0.0f) w = mul(w, 1.0f / l2);
            }
            float q = rnd();
            // f is 1.5 at the origin and falls to 1.0 at 1 m or more; A (outward) ranges from 1.8
            // to 6.8 and B (along d) from 5 to 11, both before f is applied.
            float f = 1.5f - 0.5f * std::min(I, 1.0f);
            float A = (5.0f * q * q + 1.8f) * f;
            float B = (5.0f + 6.0f * rnd()) * f;
            if (strong) {
                A *= 1.15f;
                B *= 1.2f;
            }
            float lift = 0.8f + 1.8f * rnd();
            // Outward speed, push along d, 60% of the body's velocity and an upward lift of 0.8 to
            // 2.6.
            p.vel = add(add(add(mul(w, A), mul(d, B)), mul(vel, 0.6f)), Vector3{0, lift, 0});
            // Before release, step moves the pixel with this velocity so it stays with the moving
            // body.
            p.carry = vel;
            // About 14% become floaters: negative gravity makes them rise, and they get a shorter
            // life, more drag and a smaller size.
            if (rnd() < 0.14f) {
                p.gravity = -(0.35f + 0.5f * rnd());
                p.life = 2.6f + 1.6f * rnd();
                p.drag = 1.6f + rnd();
                p.size *= 0.8f;
            } else {
                p.gravity = 9.0f;
                p.life = 3.6f + 3.0f * rnd();
                p.drag = 1.3f + 0.6f * rnd();
            }
            p.age = 0.0f;
            p.stuck = false;
            p.burst = id;
            made.push_back(p);
        }
    }
    rng = state;
    {
        std::lock_guard<std::mutex> lk(lock_);
        // The worker merges these at the start of its next job.
        pendingPixels_.insert(pendingPixels_.end(), made.begin(), made.end());
        pendingBursts_.push_back(Burst{id, 0.0f});
    }
    return mul(add(J[0], J[1]), 0.5f);
}

// Collects the previous job first, so at most one job is ever in flight; its results arrive in the
// next update's or clear's collect.
void Pixels::update(const sim::Map* map, float dt, const Camera3D& camera, float time) {
    collect();
    {
        std::lock_guard<std::mutex> lk(lock_);
        map_ = map;
        dt_ = dt;
        camera_ = camera;
        time_ = time;
        job_ = true;
        done_ = false;
    }
    wake_.notify_all();
    posted_ = true;
}

// Blocks until the posted job is done or the worker has ended; in the latter case the previous
// glows and hits stay as they were.
void Pixels::collect() {
    if (!posted_) return;
    bool finished;
    {
        std::unique_lock<std::mutex> lk(lock_);
        wake_.wait(lk, [&] { return done_ || ended_; });
        finished = done_;
    }
    posted_ = false;
    if (!finished) return;  // the worker ended before it ran the job
    glows = workerGlows;
    hits = workerHits;
    hitPos = workerHitPos;
}

// reset_ makes the worker drop its live pixels at the start of the next job; clearing the pending
// lists also drops bursts made since the last job.
void Pixels::clear() {
    collect();
    {
        std::lock_guard<std::mutex> lk(lock_);
        reset_ = true;
        pendingPixels_.clear();
        pendingBursts_.clear();
    }
    glows.clear();
    hits = 0;
}

// The lock is held while the shared inputs are read and released for the heavy work, so burst can
// queue pixels during a step.
void Pixels::run() {
    std::unique_lock<std::mutex> lk(lock_);
    for (;;) {
        wake_.wait(lk, [&] { return job_ || quit_; });
        if (quit_) break;
        job_ = false;
        if (reset_) {
            pixels.clear();
            bursts.clear();
            reset_ = false;
        }
        pixels.insert(pixels.end(), pendingPixels_.begin(), pendingPixels_.end());
        bursts.insert(bursts.end(), pendingBursts_.begin(), pendingBursts_.end());
        pendingPixels_.clear();
        pendingBursts_.clear();
        // New pixels are appended at the end, so going over the cap drops the oldest ones from the
        // front.
        if ((int)pixels.size() > kMaxPixels) pixels.erase(pixels.begin(), pixels.end() - kMaxPixels);
        const sim::Map* map = map_;
        float dt = dt_;
        float time = time_;
        Camera3D camera = camera_;
        lk.unlock();
        // Without a map there is no physics, but quads and glows are still built.
        if (map) step(*map, dt);
        build(camera, time);
        light(time);
        lk.lock();
        done_ = true;
        wake_.notify_all();
    }
    ended_ = true;
    lk.unlock();
    wake_.notify_all();
}

void Pixels::step(const sim::Map& map, float dt) {
    workerHits = 0;
    // Terrain is not among the solids: a map with a ground grid casts every ray.
    const bool broad = skipFarRays && map.terrain.n <= 1;
    // Burst ages are used only for expiry; each pixel keeps its own age.
    for (Burst& b : bursts) b.age += dt;
    for (Pixel& p : pixels) {
        p.age += dt;
        if (p.stuck) continue;
        if (p.age < p.delay) {
            p.pos = add(p.pos, mul(p.carry, dt));
            continue;
        }
        p.vel.y -= p.gravity * dt;
        // An exponential decay that is the same whatever the frame rate; with drag 1.3 and dt
        // 0.016 the speed keeps about 97.9%.
        p.vel = mul(p.vel, std::exp(-p.drag * dt));
        // Only floaters sway, with a per-pixel phase.
        if (p.gravity < 0.0f) {
            p.vel.x += std::sin(3.7f * p.age + p.phase) * 1.2f * dt;
            p.vel.z += std::cos(1.3f * p.phase + 3.1f * p.age) * 1.2f * dt;
        }
        Vector3 move = mul(p.vel, dt);
        float L = length(move);
        bool hit = false;
        bool cast = L > 0.00001f;
        if (cast && broad) {
            // The ray reaches at most L + 0.01 along the move; with no solid near that
            // stretch it would miss, so it is not cast.
            float reach = (L + 0.01f) / L;
            Vector3 end = add(p.pos, mul(move, reach));
            const float m = 0.05f;
            Vector3 lo{std::min(p.pos.x, end.x) - m, std::min(p.pos.y, end.y) - m, std::min(p.pos.z, end.z) - m};
            Vector3 hi{std::max(p.pos.x, end.x) + m, std::max(p.pos.y, end.y) + m, std::max(p.pos.z, end.z) + m};
            cast = mayHitSolid(map, lo, hi);
        }
        if (cast) {
            sim::V3 n{0, 0, 0};
            int32_t index = -1;
            float h = sim::rayMap(map, sim::V3{p.pos.x, p.pos.y, p.pos.z},
                                  sim::V3{move.x / L, move.y / L, move.z / L}, L + 0.01f, &n, &index);
            // On a hit the pixel is placed 0.005 short of the surface along the move, then lifted
            // 0.012 off it along the normal.
            if (h <= L + 0.005f) {
                hit = true;
                Vector3 nv{n.x, n.y, n.z};
                p.pos = add(add(p.pos, mul(move, std::max(h - 0.005f, 0.0f) / L)), mul(nv, 0.012f));
                // m is the speed into the surface; only impacts faster than 1.6 count as hits, and
                // the last such position is kept.
                float m = dot(p.vel, nv);
                if (m < -1.6f) {
                    workerHits += 1;
                    workerHitPos = p.pos;
                }
                float kick = (0.25f + 0.2f * wrnd()) * -m;
                // The tangential part keeps 55% and the normal part bounces back at 25 to 45% of
                // the impact; for m = -4 the kick is 1.0 to 1.8.
                p.vel = add(mul(sub(p.vel, mul(nv, m)), 0.55f), mul(nv, kick));
                // On floor-like surfaces (normal y above 0.6) a pixel sticks once it is slower
                // than 0.9; on walls and ceilings it sticks with an 18% chance.
                bool stick = nv.y > 0.6f ? length(p.vel) < 0.9f : wrnd() < 0.18f;
                if (stick) {
                    p.vel = Vector3{0, 0, 0};
                    p.stuck = true;
                }
            }
        }
        if (!hit) p.pos = add(p.pos, move);
        // A pixel that falls below -6 is expired.
        if (p.pos.y < -6.0f) p.age = p.life;
    }
    pixels.erase(std::remove_if(pixels.begin(), pixels.end(), [](const Pixel& p) { return p.age >= p.life; }),
                 pixels.end());
    // A burst lasts 8 s, longer than any pixel's 6.6 s maximum life, so light always finds the
    // burst of a live pixel.
    bursts.erase(std::remove_if(bursts.begin(), bursts.end(), [](const Burst& b) { return b.age > 8.0f; }),
                 bursts.end());
}

// Sizes both quad lists for every pixel, then trims them to what was actually written.
void Pixels::build(const Camera3D& camera, float time) {
    glowQuads.resize(pixels.size() * 4);
    coreQuads.resize(pixels.size() * 4);
    size_t g = 0, k = 0;
    Vector3 eye = camera.position;
    Vector3 fwd = sub(camera.target, eye);
    float fl = length(fwd);
    if (fl > 0.0f) fwd = mul(fwd, 1.0f / fl);
    for (const Pixel& p : pixels) {
        // Skips pixels more than 0.4 behind the camera's plane.
        if (dot(sub(p.pos, eye), fwd) < -0.4f) continue;
        float fade = fadeOf(p);
        bool released = p.age >= p.delay;
        // G is the release flash; 0.12 while the pixel is still held.
        float G = released ? releaseFlash(p) : 0.12f;
        float twinkle = std::sin((5.0f * std::sin(3.0f * p.phase) + 7.0f) * time + p.phase);
        float cycleAt = 0.6f * time + 0.159f * p.phase;
        float cycle = cycleAt - std::floor(cycleAt);  // the fraction, as fmod for non-negative values
        // K marks a spark for 3.5% of each cycle, which lasts about 1.67 s, offset per pixel by
        // its phase.
        float K = cycle < 0.035f ? 1.0f : 0.0f;
        float M = std::min((0.22f * twinkle + 0.78f + 0.6f * K) * fade, 1.0f);
        Color c = rainbow(50.0f * time + p.hue, M);
        float P = p.bright ? 0.85f : 0.55f * G;
        float full = 255.0f * M;
        // Blends the colour toward a grey of brightness M by P: bright pixels always 0.85, others
        // with the flash.
        Color X{(unsigned char)(c.r + (full - c.r) * P), (unsigned char)(c.g + (full - c.g) * P),
                (unsigned char)(c.b + (full - c.b) * P), 255};
        float half = p.size * 0.5f * (0.55f + 0.45f * fade) * (1.0f + 0.5f * K);
        Vector3 vel{0, 0, 0};
        float w = 0.0f;
        if (released && !p.stuck) {
            vel = p.vel;
            float speed = length(vel);
            // Above speed 1.5 the streak lengthens by 0.02 per unit of speed, capped at 0.2
            // (reached at speed 10).
            if (speed > 1.5f) w = std::min(0.02f * speed, 0.2f);
        }
        float S = std::min(0.25f * K + 0.13f + 0.2f * G, 1.0f);
        Color halo = X;
        halo.a = (unsigned char)(255.0f * S);
        // The glow is 5.5 times the core with 0.6 of its streak, and its alpha comes from S.
        g += quad(&glowQuads[g], p.pos, vel, 5.5f * half, 0.6f * w, eye, halo);
        k += quad(&coreQuads[k], p.pos, vel, half, w, eye, X);
    }
    glowQuads.resize(g);
    coreQuads.resize(k);
}

// Finds each burst's weighted centre, splits the burst's pixels into eight octants round it, and
// turns each octant into one glow; the glows come out brightest first.
void Pixels::light(float time) {
    workerGlows.clear();
    if (bursts.empty()) return;
    struct Octant {
        Vector3 pos{0, 0, 0};
        float cs = 0, sn = 0, white = 0, weight = 0;
    };
    struct Acc {
        Vector3 sum{0, 0, 0};
        float weight = 0;
        Vector3 centre{0, 0, 0};
        Octant oct[8];
    };
    std::vector<Acc> acc(bursts.size());
    std::vector<int> owner(pixels.size());
    std::vector<float> weights(pixels.size());
    int last = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const Pixel& p = pixels[i];
        int found = -1;
        // A burst's pixels usually sit next to each other, so the last match is tried before
        // searching.
        if (bursts[last].id == p.burst) {
            found = last;
        } else {
            for (size_t b = 0; b < bursts.size(); ++b)
                if (bursts[b].id == p.burst) {
                    found = (int)b;
                    break;
                }
        }
        owner[i] = found;
        if (found < 0) continue;
        last = found;
        float w = fadeOf(p);
        if (p.age < p.delay) {
            w *= 0.4f;
        } else {
            w *= 1.0f + 1.5f * releaseFlash(p);
            if (p.stuck) w *= 0.3f;
        }
        weights[i] = w;
        acc[found].sum = add(acc[found].sum, mul(p.pos, w));
        acc[found].weight += w;
    }
    for (Acc& a : acc)
        if (a.weight > 0.0001f) a.centre = mul(a.sum, 1.0f / a.weight);
    for (size_t i = 0; i < pixels.size(); ++i) {
        float w = weights[i];
        if (owner[i] < 0 || !(w > 0.0f)) continue;
        const Pixel& p = pixels[i];
        Acc& a = acc[owner[i]];
        // Bit 0 is x, bit 1 is y and bit 2 is z above the centre.
        int o = 4 * (p.pos.z > a.centre.z) + 2 * (p.pos.y > a.centre.y) + (p.pos.x > a.centre.x);
        float theta = (50.0f * time + p.hue) * (PI / 180.0f);
        float white = p.bright ? 0.85f : (p.age < p.delay ? 0.0f : 0.55f * releaseFlash(p));
        Octant& q = a.oct[o];
        q.pos = add(q.pos, mul(p.pos, w));
        // Hue is averaged as a sum of unit vectors, so hues 350 and 10 average to 0 rather than
        // 180.
        q.cs += w * std::cos(theta);
        q.sn += w * std::sin(theta);
        q.white += w * white;
        q.weight += w;
    }
    for (const Acc& a : acc) {
        for (const Octant& q : a.oct) {
            // share is the octant's weight over 880; octants under 0.004 (a weight of 3.52) make
            // no glow.
            float share = q.weight / 880.0f;
            if (!(share >= 0.004f)) continue;
            Color c = rainbow(std::atan2(q.sn, q.cs) * (180.0f / PI), 1.0f);
            float s = 2.0f * share;
            float v = q.white / q.weight;
            // Each channel is lifted toward 255 by the octant's average whiteness v, then scaled
            // by 2 * share; the radius is 8 * sqrt(share) + 3.
            auto ch = [&](unsigned char x) { return ((255.0f - x) * v + x) / 255.0f * s; };
            workerGlows.push_back(
                Glow{mul(q.pos, 1.0f / q.weight), 8.0f * std::sqrt(share) + 3.0f, ch(c.r), ch(c.g), ch(c.b)});
        }
    }
    // Sorted by r + g + b in descending order.
    std::sort(workerGlows.begin(), workerGlows.end(),
              [](const Glow& x, const Glow& y) { return x.r + x.g + x.b > y.r + y.g + y.b; });
}

}  // namespace gfx
