// Small building blocks of the sound generator: a seeded noise source, filters, a plucked
// string and level helpers. Everything is a pure function of its inputs and seeds, so the
// generated files come out byte for byte the same on every build.
#pragma once

#include <cstdint>
#include <vector>

namespace sfxgen {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

using Buf = std::vector<float>;

// Samples in `seconds`, rounded.
int samples(double seconds);

// 32-bit xorshift noise.
class Rng {
public:
    explicit Rng(uint32_t seed) : state_(seed != 0 ? seed : 0x9e3779b9u) {}
    uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // Uniform in [-1, 1).
    float bipolar() { return static_cast<float>(next() >> 8) * (1.0f / 8388608.0f) - 1.0f; }
    // Uniform in [0, 1).
    float unit() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }

private:
    uint32_t state_;
};

// A seed mixed from a few numbers (word, variant, note...), so that every layer has its own
// noise however the others change.
uint32_t seedOf(uint32_t a, uint32_t b = 0, uint32_t c = 0);

// Frequency of a MIDI note number (69 = A4 = 440 Hz).
double noteHz(double midi);

// One-pole low and high pass.
struct OnePole {
    double a = 0.0, y = 0.0, xPrev = 0.0;
    void lowPass(double fc);
    void highPass(double fc);
    float lp(float x) { return static_cast<float>(y += a * (x - y)); }
    float hp(float x) {
        y = a * (y + x - xPrev);
        xPrev = x;
        return static_cast<float>(y);
    }
};

// A two-pole filter (the usual audio-cookbook forms); coefficients may be changed per sample.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    void bandPass(double fc, double q);  // 0 dB at the centre
    void lowPass(double fc, double q);
    void highPass(double fc, double q);
    float run(float x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return static_cast<float>(y);
    }
};

// A damped sine partial added into buf: start (s), frequency, level, decay time constant (s).
void addMode(Buf& buf, double start, double hz, double level, double decay);

// A burst of noise through a band pass, added into buf: linear attack, exponential decay.
void addNoiseBand(Buf& buf, Rng& rng, double start, double attack, double decay, double level, double fc, double q);

// A plucked string (Karplus-Strong with a fractional delay for tuning): the string's sound
// added into buf from `start` for `length` seconds, then damped out in `release` seconds.
// `bright` (0 to 1) shapes the pluck's noise, `sustain` the loop loss (decay of a 440 Hz note
// to -60 dB in about `sustain` seconds).
struct Pluck {
    double hz = 220.0;
    double level = 0.5;
    double bright = 0.5;
    double sustain = 2.0;
    double release = 0.05;
    double pickPos = 0.2;  // where along the string it is plucked (comb on the excitation)
};
void addPluck(Buf& buf, int startSample, double length, const Pluck& p, uint32_t seed);

// sum over k = 1..count of amps[k-1] x sin(k x phase), by the Chebyshev recurrence.
double harmonics(double phase, int count, const double* amps);

// Largest absolute sample (at least 1e-9).
float peakOf(const Buf& buf);

// 16-bit samples scaled so that the loudest one is `peak` (in 16-bit units), rounded.
std::vector<int16_t> toPcm16(const Buf& buf, double peak);

// Short fades at both ends, so no file starts or ends on a step.
void fadeEnds(Buf& buf, double inSeconds, double outSeconds);

}  // namespace sfxgen
