// Deterministic arithmetic shared by the map builders and the simulation.
// Every result here must be bit-identical natively and in WebAssembly, so there is
// no library trigonometry: sine, cosine and arctangent are fixed polynomials.
#pragma once
#include <cstdint>

namespace sim {

// Exact min/max/clamp: the choice on ties (and for NaN) is part of the contract,
// so std::min/std::max (which return the other operand) must not be used.
inline float fmin2(float a, float b) { return a < b ? a : b; }
inline float fmax2(float a, float b) { return a > b ? a : b; }
inline float fclamp(float v, float lo, float hi) { return fmin2(fmax2(v, lo), hi); }

// Correctly rounded single-precision square root (an instruction on both targets).
inline float fsqrt(float x) { return __builtin_sqrtf(x); }

inline uint32_t xorshift(uint32_t& x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// One 24-bit uniform value in [0, 1) from a generator state.
inline float unitFromBits(uint32_t r) { return static_cast<float>(r >> 8) * 5.9604645e-08f; }

struct Rng {
    uint32_t state = 1;

    void seed(uint32_t s) {
        uint32_t x = s;
        x ^= x >> 16;
        x *= 0x7feb352du;
        x ^= x >> 15;
        x *= 0x846ca68bu;
        x ^= x >> 16;
        if (x == 0) x = 1;
        for (int i = 0; i < 8; ++i) xorshift(x);
        state = x;
    }
    uint32_t next() { return xorshift(state); }
    float uniform() { return unitFromBits(next()); }
    // "A draw lo..hi": the span is rounded to single precision first.
    float range(float lo, float hi) {
        float span = hi - lo;
        float u = uniform();
        return u * span + lo;
    }
};

// Round half away from zero to an integer; the caller keeps a within int32 range.
inline int32_t roundAway(float k) {
    return k >= 0.0f ? static_cast<int32_t>(k + 0.5f) : -static_cast<int32_t>(0.5f - k);
}

inline float wrapAngle(float a) {
    if (a < -1e6f) {
        a = 0.375f;
    } else if (a > 1e6f) {
        a = 1e6f;
    }
    float k = a * 0.15915494f;
    // A NaN takes the second branch of the comparison; keep the conversion defined.
    int32_t n = 0;
    if (k >= 0.0f) {
        n = static_cast<int32_t>(k + 0.5f);
    } else if (k < 0.0f) {
        n = -static_cast<int32_t>(0.5f - k);
    }
    return a - static_cast<float>(n) * 6.2831855f;
}

inline float polySin(float a) {
    a = wrapAngle(a);
    if (a > 1.5707964f) {
        a = 3.1415927f - a;
    } else if (a < -1.5707964f) {
        a = -3.1415927f - a;
    }
    const float x2 = a * a;
    float t = 2.7557319e-06f - x2 * 2.5052108e-08f;
    t = t * x2;
    t = t - 0.0001984127f;
    t = t * x2;
    t = t + 0.008333334f;
    t = t * x2;
    t = t - 0.16666667f;
    t = t * x2;
    t = t + 1.0f;
    return t * a;
}

inline float polyCos(float a) {
    float b = a + 1.5707964f;
    return polySin(b);
}

namespace detail {
inline float atanPoly(float r) {
    const float r2 = r * r;
    float t = 0.05265332f - 0.0117212f * r2;
    t = t * r2;
    t = t - 0.11643287f;
    t = t * r2;
    t = t + 0.19354346f;
    t = t * r2;
    t = t - 0.33262348f;
    t = t * r2;
    t = t + 0.99997723f;
    return t * r;
}
}  // namespace detail

// Heading of the horizontal direction (sx, sz): 0 is +z, pi/2 is +x.
inline float polyAtan(float sx, float sz) {
    const float ax = sx < 0.0f ? -sx : sx;
    const float az = sz < 0.0f ? -sz : sz;
    if (az < 1e-12f && ax < 1e-12f) return 0.0f;
    float h;
    if (ax > az) {
        h = 1.5707964f - detail::atanPoly(az / ax);
    } else {
        h = detail::atanPoly(ax / az);
    }
    if (sz < 0.0f) h = 3.1415927f - h;
    if (sx < 0.0f) h = -h;
    return h;
}

}  // namespace sim
