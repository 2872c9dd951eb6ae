/*
 * Builds every sound effect by summing enveloped noise bursts and sine tones into a mono float
 * buffer, then shaping it with one-pole filters and echoes. recipe sizes a buffer from kRecipes,
 * runs the case for the id, and hands the buffer back. buildAll sends every id through recipe and
 * toPcm16 in id order, threading one noise seed through all of them, so the noise an effect hears
 * depends on how many draws the effects before it made. toPcm16 scales each buffer to its own
 * maximum times the id's peak, and distantShot derives a far version of a recorded shot by
 * filtering and echo.
 */
#include "sfx/synth.h"

#include <algorithm>
#include <cmath>

namespace sfx::synth {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr float kRateF = 44100.0f;

// Truncates, so 0.045 s gives sample 1984 (0.045 x 44100 = 1984.5).
int startIndex(float start) { return static_cast<int>(start * kRateF); }

// Tones whose length is written sample by sample rather than layered (p advances before each
// sample, as in addTone).
template <typename Freq, typename Amp>
void writeWave(Buf& buf, int count, Freq freq, Amp amp) {
    // The phase accumulates step by step rather than being computed from t, so a frequency that
    // changes over time still gives a wave without jumps.
    double p = 0.0;
    // Sample counts match the recipe lengths: 26460 is Kill's 0.6 s and 35280 is Sweep's 0.8 s. A
    // shorter buffer just cuts the wave off.
    const int n = std::min(count, static_cast<int>(buf.size()));
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / kRateF;
        p += kTwoPi * freq(t) / kRateF;
        buf[i] = static_cast<float>(std::sin(p)) * amp(t);
    }
}

// Pitch starts at 380 Hz and settles toward 260 Hz with a 42 rad/s wobble that fades out. The
// level ramps in over 2.5 ms and then decays with a 1/5.5 s time constant.
void killWarble(Buf& buf) {
    writeWave(
        buf, 26460,
        [](float t) { return 260.0f + 120.0f * std::exp(-8.0f * t) + 140.0f * std::sin(42.0f * t) * std::exp(-5.0f * t); },
        [](float t) { return std::exp(-5.5f * t) * std::min(400.0f * t, 1.0f); });
}

// Pitch rises from 180 Hz toward 700 Hz. The level ramps in over about 3.3 ms at 0.8 and then
// decays.
void sweep(Buf& buf) {
    writeWave(
        buf, 35280,
        [](float t) { return 180.0f + 520.0f * (1.0f - std::exp(-6.0f * t)) + 60.0f * std::sin(55.0f * t) * std::exp(-4.0f * t); },
        [](float t) { return 0.8f * std::exp(-3.5f * t) * std::min(300.0f * t, 1.0f); });
}

// 64 short pentatonic pings, dense at first and thinning out.
void sparkles(Buf& buf, uint32_t& seed) {
    static const float kRatios[5] = {1.0f, 1.125f, 1.25f, 1.5f, 1.667f};
    float u = 0.004f;
    for (int k = 0; k < 64; ++k) {
        const float r1 = noise(seed);
        const float r2 = noise(seed);
        const float r3 = noise(seed);
        const float r4 = noise(seed);
        // (r1 + 1) x 2.5 lies in [0, 5), so the index is 0 to 4. The % 5 catches float rounding up
        // to 5.
        const float ratio = kRatios[static_cast<int>((r1 + 1.0f) * 0.5f * 5.0f) % 5];
        // The result lies in [0, 1.98), so the octave is 0 or 1 and the pitch is either f or 2f.
        const int octave = static_cast<int>((r2 + 1.0f) * 0.99f);
        const float f = 1046.5f * ratio * static_cast<float>(1 << octave);
        // Each ping lasts between 0.05 and 0.15 s.
        const float d = 0.05f + 0.05f * (r3 + 1.0f);
        const float l = 0.22f * std::exp(-2.2f * u);
        addTone(buf, u, f, f, d, l, 1e-6f);
        addTone(buf, u, 2.0f * f, 2.0f * f, 0.4f * d, 0.3f * l, 1e-6f);
        // The gap widens with k: ping 0 follows after 0.004 s, and ping 63 after up to about 0.047
        // s. Each ping makes four draws, 256 in all, which advances the shared seed for every
        // later effect.
        u += 0.004f + (r4 + 1.0f) * static_cast<float>(k) * 0.022f / 64.0f;
    }
}

// Sums over the shorter of the two buffers.
void addInto(Buf& to, const Buf& from) {
    for (size_t i = 0; i < to.size() && i < from.size(); ++i) to[i] += from[i];
}

struct Recipe {
    float length;
    float peak;
};

// Length in seconds and peak level of every id.
constexpr Recipe kRecipes[kIdCount] = {
    {1.6f, 0.95f},  // Shot
    {1.6f, 0.8f},   // ShotFar
    {0.12f, 0.55f}, // Click
    {0.15f, 0.6f},  // ReloadStart
    {0.25f, 0.75f}, // ReloadDone
    {0.08f, 0.5f},  // RoundIn
    {0.35f, 0.45f}, // Casing
    {0.06f, 0.5f},  // DryFire
    {0.12f, 0.6f},  // Hit
    {0.7f, 0.75f},  // Headshot
    {0.6f, 0.7f},   // Kill
    {0.25f, 0.8f},  // Hurt
    {0.18f, 0.3f},  // Jump
    {0.3f, 0.45f},  // AirJump
    {0.2f, 0.5f},   // Land
    {0.7f, 0.45f},  // Slide
    {0.8f, 0.75f},  // Sweep
    {0.1f, 0.3f},   // Step
    {0.5f, 0.6f},   // BodyFall
    {0.01f, 0.0f},  // Twirl: silent until a recording replaces it
    {0.01f, 0.0f},  // Shout
    {0.01f, 0.0f},  // GunDrop
    {0.01f, 0.0f},  // Throw
    {0.4f, 1.0f},   // Thump
    {0.14f, 0.6f},  // Action
    {1.6f, 0.7f},   // ShotTail
    {0.05f, 0.5f},  // Tick
    {1.6f, 0.85f},  // Burst
    {0.12f, 0.35f}, // PixelTink
};

}  // namespace

// Rounds to the nearest sample, so 0.12 s gives 5292.
int samplesFor(float seconds) { return static_cast<int>(std::lround(static_cast<double>(seconds) * kRate)); }

float noise(uint32_t& seed) {
    uint32_t x = seed;
    // A xorshift step with shifts 13, 17 and 5. A zero state would stay zero forever.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    seed = x;
    // Keeps the top 24 bits and divides by 2^23, giving [0, 2). Subtracting 1 gives [-1, 1).
    return static_cast<float>(x >> 8) * (1.0f / 8388608.0f) - 1.0f;
}

void addNoise(Buf& buf, uint32_t& seed, float start, float attack, float decay, float level) {
    const int n = static_cast<int>(buf.size());
    for (int i = std::max(startIndex(start), 0); i < n; ++i) {
        const float t = static_cast<float>(i) / kRateF - start;
        // The level rises linearly over attack, then decays exponentially with time constant
        // decay.
        const float e = t < attack ? t / attack : std::exp(-(t - attack) / decay);
        // Stops about 9.2 decay constants after the attack (ln 10^4). This also ends the noise
        // draws, so how far the seed advances depends on the envelope and the buffer length.
        if (t > attack && e < 1e-4f) break;
        buf[i] += noise(seed) * e * level;
    }
}

void addTone(Buf& buf, float start, float f0, float f1, float decay, float level, float glide) {
    const int n = static_cast<int>(buf.size());
    double p = 0.0;
    for (int i = std::max(startIndex(start), 0); i < n; ++i) {
        const float t = static_cast<float>(i) / kRateF - start;
        // A 0.5 ms linear ramp (2000 x t reaches 1 at t = 0.0005) multiplied by an exponential
        // decay.
        const float e = std::exp(-t / decay) * std::min(2000.0f * t, 1.0f);
        // The envelope starts at 0, so the end test waits for the attack to pass.
        if (t > 0.0005f && e < 1e-4f) break;
        // The pitch moves from f0 to f1 with time constant glide. Callers pass glide 1e-6 together
        // with f0 == f1 for a steady pitch, which skips the exponential.
        const float f = f0 == f1 ? f1 : f1 + (f0 - f1) * std::exp(-t / glide);
        p += kTwoPi * f / kRate;
        while (p >= kTwoPi) p -= kTwoPi;  // the same angle, small enough for a single-precision sine
        buf[i] += std::sin(static_cast<float>(p)) * e * level;
    }
}

void strike(Buf& buf, float freq, float start, float decay, float level) {
    static const float kPartials[4] = {1.0f, 2.76f, 5.4f, 8.93f};
    // Partial k decays k times faster and sits at 1, 0.45, 0.29 or 0.22 of level. At 2200 Hz the
    // partials fall at 2200, 6072, 11880 and 19646 Hz.
    for (int k = 1; k <= 4; ++k) {
        const float f = freq * kPartials[k - 1];
        addTone(buf, start, f, f, decay / static_cast<float>(k), level / (1.0f + 1.2f * static_cast<float>(k - 1)), 1e-6f);
    }
}

// The smoothing factor of y += a(x - y). At 1500 Hz it is about 0.192.
float lowPassCoefficient(float fc) { return 1.0f - std::exp(static_cast<float>(-kTwoPi) * fc / kRateF); }

// The pole of the one-pole high-pass. At 900 Hz it is about 0.88.
float highPassCoefficient(float fc) { return std::exp(static_cast<float>(-kTwoPi) * fc / kRateF); }

void lowPass(Buf& buf, float fc) {
    const float a = lowPassCoefficient(fc);
    // The state starts at 0 on every call. Two calls in a row, as in ShotTail and distantShot,
    // cascade into a two-pole slope.
    float y = 0.0f;
    for (float& x : buf) {
        y = y + a * (x - y);
        x = y;
    }
}

void highPass(Buf& buf, float fc) {
    const float a = highPassCoefficient(fc);
    float y = 0.0f;
    float prev = 0.0f;
    for (float& x : buf) {
        // Keeps only changes in x, so a constant offset decays away.
        y = a * (y + x - prev);
        prev = x;
        x = y;
    }
}

void echo(Buf& buf, int delay, int taps, float gain, float fc) {
    const size_t n = buf.size();
    Buf e(n, 0.0f);
    float g = 1.0f;
    for (int k = 1; k <= taps; ++k) {
        g *= gain;
        const size_t off = static_cast<size_t>(k) * static_cast<size_t>(delay);
        // Every tap copies the dry buffer, not earlier echoes. Tap k has gain gain^k: for Shot
        // (delay 9261 = 0.21 s) the gains are 0.35, 0.1225 and 0.043. Repeats that land past the
        // end are dropped.
        for (size_t i = 0; i + off < n; ++i) e[i + off] += g * buf[i];
    }
    // The echoes are filtered together, apart from the dry sound, before they are mixed in.
    lowPass(e, fc);
    addInto(buf, e);
}

const char* name(Id id) {
    static const char* const kNames[kIdCount] = {"shot", "shot_far", "click", "reload_start", "reload_done",
        "round_in", "casing", "dry_fire", "hit", "headshot", "kill", "hurt", "jump", "air_jump", "land", "slide",
        "sweep", "step", "body_fall", "twirl", "shout", "gun_drop", "throw", "thump", "action", "shot_tail", "tick",
        "burst", "pixel_tink"};
    const int i = static_cast<int>(id);
    // An id outside the table gives "".
    return i >= 0 && i < kIdCount ? kNames[i] : "";
}

float peakLevel(Id id) {
    const int i = static_cast<int>(id);
    return i >= 0 && i < kIdCount ? kRecipes[i].peak : 0.0f;
}

Buf recipe(Id id, uint32_t& s) {
    const int index = static_cast<int>(id);
    // An unknown id gives an empty buffer and draws no noise.
    if (index < 0 || index >= kIdCount) return {};
    Buf b(static_cast<size_t>(samplesFor(kRecipes[index].length)), 0.0f);
    auto N = [&](float start, float attack, float decay, float level) { addNoise(b, s, start, attack, decay, level); };
    auto T = [&](float start, float f0, float f1, float decay, float level, float glide) {
        addTone(b, start, f0, f1, decay, level, glide);
    };
    auto steady = [&](float start, float f, float decay, float level) { addTone(b, start, f, f, decay, level, 1e-6f); };
    auto S = [&](float f, float start, float decay, float level) { strike(b, f, start, decay, level); };

    // Order within a case matters: each filter acts on everything added before it and on nothing
    // added after.
    switch (id) {
    case Id::Shot: {
        N(0.0f, 0.0005f, 0.03f, 1.0f);
        N(0.0f, 0.002f, 0.18f, 0.35f);
        T(0.0f, 180.0f, 55.0f, 0.12f, 0.9f, 0.02f);
        // The rumble gets its own buffer so its 1500 Hz low-pass shapes only it. The 6500 Hz
        // low-pass then covers the whole mix.
        Buf rumble(b.size(), 0.0f);
        addNoise(rumble, s, 0.01f, 0.02f, 0.35f, 0.25f);
        lowPass(rumble, 1500.0f);
        addInto(b, rumble);
        lowPass(b, 6500.0f);
        echo(b, 9261, 3, 0.35f, 1800.0f);
        break;
    }
    case Id::ShotFar:
        N(0.0f, 0.002f, 0.08f, 0.8f);
        T(0.0f, 120.0f, 50.0f, 0.15f, 0.6f, 0.03f);
        lowPass(b, 1800.0f);
        echo(b, 11466, 3, 0.4f, 1000.0f);
        break;
    case Id::Click:
        N(0.0f, 0.0003f, 0.004f, 0.8f);
        S(2200.0f, 0.0f, 0.02f, 0.4f);
        N(0.045f, 0.0003f, 0.003f, 0.6f);
        highPass(b, 900.0f);
        break;
    case Id::ReloadStart:
        N(0.0f, 0.0005f, 0.01f, 0.7f);
        S(1500.0f, 0.01f, 0.04f, 0.35f);
        highPass(b, 500.0f);
        break;
    case Id::ReloadDone:
        N(0.0f, 0.0003f, 0.008f, 1.0f);
        S(1100.0f, 0.0f, 0.06f, 0.5f);
        // Five faint ticks at 0.055 to 0.155 s, each quieter by 1/k.
        for (int k = 1; k <= 5; ++k) N(0.03f + 0.025f * static_cast<float>(k), 0.0003f, 0.002f, 0.25f / static_cast<float>(k));
        highPass(b, 400.0f);
        break;
    case Id::RoundIn:
        N(0.0f, 0.0003f, 0.005f, 0.6f);
        S(3100.0f, 0.002f, 0.015f, 0.3f);
        highPass(b, 1200.0f);
        break;
    case Id::Casing: {
        // One draw shifts the pitch to somewhere between 3500 and 4100 Hz.
        const float r = noise(s);
        S(3800.0f + 300.0f * r, 0.0f, 0.09f, 0.6f);
        S(4300.0f, 0.07f, 0.05f, 0.3f);
        break;
    }
    case Id::DryFire:
        N(0.0f, 0.0002f, 0.004f, 1.0f);
        highPass(b, 1500.0f);
        break;
    case Id::Hit:
        T(0.0f, 2400.0f, 1800.0f, 0.03f, 0.8f, 0.01f);
        N(0.0f, 0.0003f, 0.006f, 0.3f);
        break;
    case Id::Headshot:
        S(1568.0f, 0.0f, 0.35f, 0.7f);
        S(2093.0f, 0.06f, 0.3f, 0.5f);
        break;
    case Id::Kill: killWarble(b); break;
    case Id::Hurt:
        T(0.0f, 160.0f, 70.0f, 0.08f, 1.0f, 0.03f);
        N(0.0f, 0.001f, 0.04f, 0.5f);
        lowPass(b, 1200.0f);
        break;
    case Id::Jump:
        N(0.0f, 0.01f, 0.05f, 0.5f);
        lowPass(b, 900.0f);  // the noise only: the tone comes after
        T(0.0f, 300.0f, 520.0f, 0.06f, 0.25f, 0.05f);
        break;
    case Id::AirJump:
        N(0.0f, 0.02f, 0.08f, 0.6f);
        highPass(b, 600.0f);
        T(0.0f, 400.0f, 900.0f, 0.1f, 0.35f, 0.08f);
        break;
    case Id::Land:
        N(0.0f, 0.001f, 0.04f, 0.8f);
        T(0.0f, 120.0f, 60.0f, 0.05f, 0.7f, 0.02f);
        lowPass(b, 900.0f);
        break;
    case Id::Slide:
        N(0.0f, 0.03f, 0.25f, 0.6f);
        lowPass(b, 2200.0f);
        highPass(b, 300.0f);
        break;
    case Id::Sweep:
        sweep(b);
        N(0.0f, 0.01f, 0.2f, 0.25f);
        break;
    case Id::Step:
        N(0.0f, 0.001f, 0.02f, 0.6f);
        lowPass(b, 700.0f);
        break;
    case Id::BodyFall: {
        float t = 0.0f;
        // Nine impacts with widening gaps, at 0, 0.03, 0.066 and so on up to 0.408 s, all inside
        // the 0.5 s buffer.
        for (int d = 0; d <= 8; ++d) {
            const float fd = static_cast<float>(d);
            N(t, 0.0002f, 0.003f, 0.6f * std::exp(-0.25f * fd));
            S(2600.0f + 90.0f * fd, t, 0.01f, 0.2f);
            t += 0.03f + 0.006f * fd;
        }
        highPass(b, 1000.0f);
        break;
    }
    case Id::Twirl:
    case Id::Shout:
    case Id::GunDrop:
    // These ids leave their 441 samples at zero.
    case Id::Throw: break;
    case Id::Thump:
        T(0.0f, 95.0f, 40.0f, 0.14f, 1.0f, 0.05f);
        T(0.0f, 190.0f, 80.0f, 0.05f, 0.35f, 0.02f);
        N(0.0f, 0.0004f, 0.003f, 0.25f);
        lowPass(b, 400.0f);
        break;
    case Id::Action:
        N(0.0f, 0.0002f, 0.004f, 0.9f);
        S(1750.0f, 0.0f, 0.025f, 0.45f);
        N(0.038f, 0.0002f, 0.003f, 0.6f);
        S(2450.0f, 0.038f, 0.02f, 0.3f);
        highPass(b, 700.0f);
        break;
    case Id::ShotTail: {
        // Five early reflections whose levels fall from 0.55 to about 0.17.
        static const float kReflections[5] = {0.028f, 0.047f, 0.071f, 0.098f, 0.13f};
        for (int k = 0; k < 5; ++k) N(kReflections[k], 0.002f, 0.03f, 0.55f * std::exp(-0.3f * static_cast<float>(k)));
        N(0.04f, 0.06f, 0.42f, 0.5f);
        lowPass(b, 2200.0f);
        lowPass(b, 3000.0f);
        highPass(b, 140.0f);
        break;
    }
    case Id::Tick:
        steady(0.0f, 2900.0f, 0.012f, 0.8f);
        N(0.0f, 0.0002f, 0.002f, 0.3f);
        break;
    case Id::Burst:
        T(0.0f, 210.0f, 55.0f, 0.16f, 0.8f, 0.06f);
        N(0.0f, 0.0003f, 0.02f, 0.5f);
        // Adds 256 more noise draws from the shared seed.
        sparkles(b, s);
        N(0.01f, 0.05f, 0.35f, 0.06f);
        highPass(b, 60.0f);
        break;
    case Id::PixelTink:
        steady(0.0f, 3520.0f, 0.03f, 0.5f);
        steady(0.0f, 5280.0f, 0.02f, 0.25f);
        break;
    }
    return b;
}

std::vector<int16_t> toPcm16(const Buf& buf, float peak) {
    // The 1e-6 floor keeps the division finite, so an all-zero buffer comes out as zeros.
    float m = 1e-6f;
    for (float x : buf) m = std::max(m, std::fabs(x));
    std::vector<int16_t> out(buf.size());
    for (size_t i = 0; i < buf.size(); ++i) {
        // Single precision throughout, so the top sample lands exactly on peak x 32000.
        const float v = std::clamp(buf[i] / m * peak, -1.0f, 1.0f) * 32000.0f;
        // The cast truncates toward zero.
        out[i] = static_cast<int16_t>(v);
    }
    return out;
}

Buf distantShot(const Buf& shot) {
    Buf far = shot;
    lowPass(far, 1300.0f);
    lowPass(far, 2200.0f);
    // Repeats 14112 samples (0.32 s) apart, applied after the two low-passes.
    echo(far, 14112, 2, 0.35f, 900.0f);
    return far;
}

std::vector<std::vector<int16_t>> buildAll() {
    // Starting from kSeed on every call makes the output repeatable. Changing the number of draws
    // in any recipe changes the noise of every effect after it.
    uint32_t seed = kSeed;
    std::vector<std::vector<int16_t>> all;
    all.reserve(kIdCount);
    for (int i = 0; i < kIdCount; ++i) {
        const Id id = static_cast<Id>(i);
        all.push_back(toPcm16(recipe(id, seed), peakLevel(id)));
    }
    return all;
}

}  // namespace sfx::synth
