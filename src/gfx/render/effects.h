#pragma once
// Short-lived effects of the game view other than pixel bursts: tracers, bullet holes, free
// particles (flashes, smoke, chips, sparks, dust, blood) and spent casings. Cosmetic only; the
// game owns one and drives it on the main thread.

#include <cstdint>
#include <vector>

#include "raylib.h"

namespace sim {
struct Map;
}

namespace gfx {

class Renderer;
class Metaballs;

// Barrel smoke state of one barrel; a zero-initialised trail is valid.
struct SmokeTrail {
    float carry = 0.0f;      // fractional wisps owed from earlier calls
    Vector3 last{0, 0, 0};   // barrel position at the previous call
    bool started = false;    // last is valid
};

class Effects {
public:
    enum Kind : int32_t {
        Sprite = 0,  // additive billboard
        Puff = 1,    // smoke through the metaballs
        Settle = 2,  // chip or spark that settles on the ground, drawn as a box
        Wisp = 3,    // first-person barrel smoke, carried with the view
        Drop = 4,    // blood drop, dies on contact with the map
    };

    struct Tracer {
        Vector3 from, to;
        float age;
        Color color;
    };
    struct Hole {
        Vector3 pos, normal;
        float size, angle;
        Color color;
        float age;
    };
    struct Particle {
        Vector3 pos, vel;
        float age, life, size, growth;
        Color color;
        float gravity, drag;
        int32_t kind;
        float spin;
    };
    struct Casing {
        Vector3 pos, vel, axis;
        float angle, spin, age;
        int32_t bounces;
        bool resting;
        Vector3 lie;
    };

    static constexpr int kMaxHoles = 400;
    static constexpr int kMaxCasings = 160;

    std::vector<Tracer> tracers;      // oldest first
    std::vector<Hole> holes;          // oldest first, at most kMaxHoles
    std::vector<Particle> particles;  // oldest first
    std::vector<Casing> casings;      // oldest first, at most kMaxCasings
    int32_t clinks = 0;               // audible casing impacts in the last update
    Vector3 clinkPos{0, 0, 0};        // where the last of them happened
    uint32_t rng = 1;

    float rnd();  // xorshift, uniform in [0, 1)
    // A random spread: within +-side/2 across x and z, lift + [0, up) in y.
    Vector3 spread(float side, float up, float lift);
    // dir at a random speed in [base, base + range), plus spread(side, up, 0).
    Vector3 flung(Vector3 dir, float base, float range, float side, float up);

    void tracer(Vector3 from, Vector3 to, Color color);
    void hole(Vector3 pos, Vector3 normal, Color color);
    void muzzle(Vector3 pos, Vector3 dir, bool noSmoke, Vector3 carried);
    void wisp(Vector3 pos, Vector3 dir, float heat, float dt, SmokeTrail& trail, bool firstPerson,
              Vector3 carried);
    void impact(Vector3 pos, Vector3 normal, Color color);
    void hitPuff(Vector3 pos, Vector3 dir, Color color, int sparks);
    void blood(Vector3 pos, Vector3 dir, float amount);
    void dust(Vector3 pos, int count, float spread);
    void padBurst(Vector3 pos);
    void eject(Vector3 pos, Vector3 vel, int count);
    void follow(Vector3 delta, float k);  // moves every wisp by k * delta

    void update(const sim::Map& map, float dt);
    void clear();  // empties all four lists (map change)

    // Draw passes: solids inside the world drawing, puffs inside the smoke pass (between
    // Metaballs::beginPuffs and endPuffs), sprites among the additive glows.
    void drawSolid(Renderer& renderer) const;
    void drawPuffs(Renderer& renderer, Metaballs& smoke, const Camera3D& camera, bool puffs, bool wisps) const;
    // Tells the smoke where those puffs will reach, before they are drawn.
    void reachPuffs(const Renderer& renderer, Metaballs& smoke, const Camera3D& camera, bool puffs, bool wisps) const;
    void drawSprites(Renderer& renderer, const Camera3D& camera) const;

    // The long axis of a flying casing: local +y turned by angle about its axis.
    static Vector3 casingAxis(const Casing& c);
    // Weight a puff hands to the smoke field.
    static float puffWeight(const Particle& p);
};

}  // namespace gfx
