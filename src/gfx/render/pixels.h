#pragma once
// Pixel bursts: a killed player's posed body breaks into several hundred glowing pixels that fly
// from the killing hit, bounce off the map, stick, twinkle and fade. Bursts are made on the main
// thread; a worker thread owned by the object moves the pixels, builds their quads and clusters
// them into lights once a frame, between update (which posts the job) and draw (which collects).

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "gfx/body/pose.h"
#include "raylib.h"

namespace sim {
struct Map;
}

namespace gfx {

class Renderer;

// Fully saturated colour of a hue in degrees, scaled by value (clamped to 0..1).
Color rainbow(float hue, float value);

class Pixels {
public:
    struct Pixel {
        Vector3 pos, vel;
        Vector3 carry;  // the body's velocity, followed until release
        float hue;      // degrees
        float size, age, life;
        float delay;    // released when age reaches it
        float gravity, drag;
        float phase;    // radians
        int32_t burst;  // id of its burst
        bool stuck;
        bool bright;
    };
    struct Burst {
        int32_t id;
        float age;
    };
    struct Glow {
        Vector3 pos;
        float radius;
        float r, g, b;  // linear, may exceed 1
    };
    struct Vert {  // 24 bytes, the vertex buffer layout
        float x, y, z;
        float u, v;
        unsigned char r, g, b, a;
    };

    static constexpr int kMaxPixels = 6000;
    static constexpr int kMaxQuads = 6000;
    static constexpr int kPixelsPerBurst = 872;

    Pixels();   // starts the worker; needs no window
    ~Pixels();  // finishes a running job, stops and joins the worker; never calls GL
    Pixels(const Pixels&) = delete;
    Pixels& operator=(const Pixels&) = delete;

    // Main thread. Returns the midpoint of pelvis and chest.
    Vector3 burst(const Pose& pose, Vector3 dir, bool strong, Vector3 vel);
    // Collects the previous job, then posts a new one. map may be null: the pixels then neither
    // move nor age, but quads and glows are still built.
    void update(const sim::Map* map, float dt, const Camera3D& camera, float time);
    void update(const sim::Map& map, float dt, const Camera3D& camera, float time) {
        update(&map, dt, camera, time);
    }
    void collect();  // waits for a posted job; returns at once when none is posted or no worker runs
    void clear();    // drops every pixel, pending or live
    void draw(Renderer& renderer);  // collect, then two indexed draws (halos, cores)
    // The drawing with the halo texture given; what draw uses.
    void drawWith(Texture2D glowTex);

    float rnd();   // main-thread generator
    float wrnd();  // worker generator

    // Worker steps, also callable from the main thread while no job runs (tests).
    void step(const sim::Map& map, float dt);
    void build(const Camera3D& camera, float time);
    void light(float time);

    // Main-thread results of the last collected job.
    std::vector<Glow> glows;
    int32_t hits = 0;
    Vector3 hitPos{0, 0, 0};
    uint32_t rng = 0x9E3779B9u;
    int32_t nextId = 1;

    // Worker data: read by the main thread only between a collect and the next update.
    std::vector<Pixel> pixels;
    std::vector<Burst> bursts;
    std::vector<Vert> glowQuads, coreQuads;
    std::vector<Glow> workerGlows;
    int32_t workerHits = 0;
    Vector3 workerHitPos{0, 0, 0};
    uint32_t wrng = 0x85EBCA6Bu;

    // GPU objects: made by the first draw with something to draw; released with the window's
    // context, never by the destructor.
    unsigned int vao = 0, vbo = 0, ebo = 0;

    // Worker: skip the ray of a pixel with no solid near its move (set before the first job).
    bool skipFarRays = true;

private:
    void run();  // worker loop

    bool posted_ = false;
    std::mutex lock_;
    std::condition_variable wake_;
    bool job_ = false;
    bool done_ = false;
    bool quit_ = false;
    bool ended_ = false;  // the worker has exited (or never started)
    bool reset_ = false;
    std::vector<Pixel> scratch_;  // main thread: the burst being made
    std::vector<Pixel> pendingPixels_;
    std::vector<Burst> pendingBursts_;
    const sim::Map* map_ = nullptr;
    float dt_ = 0.0f;
    float time_ = 0.0f;
    Camera3D camera_{};
    std::thread worker_;
};

}  // namespace gfx
