/*
 * Building blocks for synthesising effects into float buffers at kRate samples per second. The add
 * functions mix a decaying sine partial, a band of filtered noise or a plucked string into an
 * existing buffer with +=, so several calls layer into one sound; the OnePole and Biquad setters
 * only compute coefficients. seedOf and noteHz give repeatable seeds and pitches, harmonics sums a
 * sine series cheaply, and toPcm16 and fadeEnds finish a buffer by normalising its peak to 16-bit
 * samples and fading its edges.
 */
#include "sfx_gen/dsp.h"

#include <algorithm>
#include <cmath>

namespace sfxgen {

// Rounded to the nearest sample: with kRate 44100, 0.01 s gives 441.
int samples(double seconds) { return static_cast<int>(std::lround(seconds * kRate)); }

uint32_t seedOf(uint32_t a, uint32_t b, uint32_t c) {
    // A few rounds of a 32-bit integer hash over the three numbers.
    uint32_t h = 0x811c9dc5u;
    for (uint32_t v : {a, b, c}) {
        h ^= v + 0x9e3779b9u + (h << 6) + (h >> 2);
        h ^= h >> 16;
        h *= 0x7feb352du;
        h ^= h >> 15;
        h *= 0x846ca68bu;
        h ^= h >> 16;
    }
    // A hash of 0 becomes 1, so the result is never zero.
    return h != 0 ? h : 1u;
}

// Note 69 is 440 Hz and each 12 steps double it: 81 gives 880 Hz, 60 about 261.6 Hz.
double noteHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

void OnePole::lowPass(double fc) { a = 1.0 - std::exp(-kTwoPi * fc / kRate); }

void OnePole::highPass(double fc) { a = std::exp(-kTwoPi * fc / kRate); }

namespace {

struct Cookbook {
    double cosW, alpha;
};

Cookbook cookbook(double fc, double q) {
    // The cutoff is clamped to between 10 Hz and 0.45 of kRate, keeping the angle below half the
    // sample rate; q must be positive, since alpha divides by it.
    const double w = kTwoPi * std::clamp(fc, 10.0, kRate * 0.45) / kRate;
    return {std::cos(w), std::sin(w) / (2.0 * q)};
}

}  // namespace

void Biquad::bandPass(double fc, double q) {
    const auto [c, alpha] = cookbook(fc, q);
    const double a0 = 1.0 + alpha;
    // Every coefficient is divided by a0, leaving a leading coefficient of 1; this band-pass has a
    // gain of 1 at fc.
    b0 = alpha / a0;
    b1 = 0.0;
    b2 = -alpha / a0;
    a1 = -2.0 * c / a0;
    a2 = (1.0 - alpha) / a0;
}

void Biquad::lowPass(double fc, double q) {
    const auto [c, alpha] = cookbook(fc, q);
    const double a0 = 1.0 + alpha;
    b0 = (1.0 - c) / 2.0 / a0;
    b1 = (1.0 - c) / a0;
    b2 = b0;
    a1 = -2.0 * c / a0;
    a2 = (1.0 - alpha) / a0;
}

void Biquad::highPass(double fc, double q) {
    const auto [c, alpha] = cookbook(fc, q);
    const double a0 = 1.0 + alpha;
    b0 = (1.0 + c) / 2.0 / a0;
    b1 = -(1.0 + c) / a0;
    b2 = b0;
    a1 = -2.0 * c / a0;
    a2 = (1.0 - alpha) / a0;
}

void addMode(Buf& buf, double start, double hz, double level, double decay) {
    // A negative start is clamped to sample 0. env falls by a factor e every decay seconds after a
    // 0.5 ms ramp, and the loop ends below 1e-5 or at the buffer's end.
    const int i0 = std::max(0, samples(start));
    const double step = kTwoPi * hz / kRate;
    const double fall = std::exp(-1.0 / (decay * kRate));
    double env = level;
    for (int i = i0, n = 0; i < static_cast<int>(buf.size()); ++i, ++n) {
        const double attack = std::min(1.0, n / (0.0005 * kRate));
        buf[i] += static_cast<float>(std::sin(step * n) * env * attack);
        env *= fall;
        if (env < 1e-5) break;
    }
}

void addNoiseBand(Buf& buf, Rng& rng, double start, double attack, double decay, double level, double fc, double q) {
    Biquad f;
    f.bandPass(fc, q);
    const int i0 = std::max(0, samples(start));
    const double fall = std::exp(-1.0 / (decay * kRate));
    const double attackSamples = std::max(1.0, attack * kRate);
    double env = level;
    for (int i = i0, n = 0; i < static_cast<int>(buf.size()); ++i, ++n) {
        // The level ramps linearly from 0 during the attack, then env, starting at level, decays
        // each sample; an attack of 0 still spends one sample at zero.
        const double e = n < attackSamples ? level * n / attackSamples : (env *= fall);
        buf[i] += f.run(rng.bipolar()) * static_cast<float>(e);
        if (n >= attackSamples && env < 1e-5) break;
    }
}

void addPluck(Buf& buf, int startSample, double length, const Pluck& p, uint32_t seed) {
    if (p.hz <= 0.0 || startSample >= static_cast<int>(buf.size())) return;
    // Loop delay: L whole samples, half a sample in the averaging filter, the rest in an all-pass.
    const double period = kRate / p.hz;
    const int L = std::max(2, static_cast<int>(std::floor(period - 0.6)));
    // Example: hz 441 with kRate 44100 gives period 100, L 99, frac 0.5 and ap 1/3, so 99 + 0.5 +
    // 0.5 makes a 100-sample loop; the 0.6 keeps frac at 0.1 or more unless L is held at 2.
    const double frac = period - 0.5 - L;
    const double ap = (1.0 - frac) / (1.0 + frac);
    // Loss per pass for a -60 dB fall in `sustain` seconds; the release raises it.
    const double holdGain = std::pow(10.0, -3.0 / (p.sustain * p.hz));
    const double releaseGain = std::pow(10.0, -3.0 / (std::max(0.005, p.release) * p.hz));

    // The pluck: low-passed noise, without its mean, combed at the pick position.
    Rng rng(seed);
    std::vector<double> line(static_cast<size_t>(L));
    OnePole tone;
    // bright 0 gives an 800 Hz cutoff, bright 1 gives 11800 Hz.
    tone.lowPass(800.0 + 11000.0 * p.bright * p.bright);
    double mean = 0.0;
    for (double& v : line) {
        v = tone.lp(rng.bipolar());
        mean += v;
    }
    mean /= L;
    // Subtracting the line shifted by pick cancels harmonics with a node there: pickPos 0.5
    // removes the even ones. pick stays within 1 to L-1, since 0 would cancel everything.
    const int pick = std::clamp(static_cast<int>(std::lround(p.pickPos * L)), 1, L - 1);
    std::vector<double> raw(line);
    double biggest = 1e-9;
    for (int i = 0; i < L; ++i) {
        line[static_cast<size_t>(i)] = (raw[static_cast<size_t>(i)] - mean) -
                                       (raw[static_cast<size_t>((i + L - pick) % L)] - mean);
        biggest = std::max(biggest, std::fabs(line[static_cast<size_t>(i)]));
    }
    // The largest magnitude becomes p.level; biggest starts at 1e-9 so an all-zero line is never
    // divided by zero.
    for (double& v : line) v *= p.level / biggest;

    // Holds for the requested length, at most 1.5 sustains, then releases for 1.5 release times.
    const int holdSamples = samples(std::min(length, p.sustain * 1.5));
    const int total = holdSamples + samples(p.release * 1.5);
    double prev = 0.0, apX = 0.0, apY = 0.0;
    size_t at = 0;
    for (int n = 0; n < total; ++n) {
        const int i = startSample + n;
        if (i >= static_cast<int>(buf.size())) break;
        const double out = line[at];
        // Averaging filter, loss, then the fractional all-pass.
        const double avg = 0.5 * (out + prev) * (n < holdSamples ? holdGain : releaseGain);
        prev = out;
        const double y = ap * avg + apX - ap * apY;
        apX = avg;
        apY = y;
        line[at] = y;
        at = (at + 1) % line.size();
        // Fade the last part of the release so the cut is never heard.
        const double tail = n < total - 256 ? 1.0 : (total - n) / 256.0;
        // Negative indices are run but not written, so a negative startSample starts the string
        // before the buffer.
        if (i >= 0) buf[static_cast<size_t>(i)] += static_cast<float>(out * tail);
    }
}

double harmonics(double phase, int count, const double* amps) {
    const double s1 = std::sin(phase);
    const double twoCos = 2.0 * std::cos(phase);
    double prev = 0.0, cur = s1, sum = 0.0;
    // Recurrence sin((k+2)x) = 2cos x sin((k+1)x) - sin(kx): amps[k] weighs harmonic k+1 with only
    // one sin and one cos per call; amps needs count entries.
    for (int k = 0; k < count; ++k) {
        sum += amps[k] * cur;
        const double next = twoCos * cur - prev;
        prev = cur;
        cur = next;
    }
    return sum;
}

float peakOf(const Buf& buf) {
    float m = 1e-9f;
    for (float v : buf) m = std::max(m, std::fabs(v));
    return m;
}

std::vector<int16_t> toPcm16(const Buf& buf, double peak) {
    // The loudest sample maps to peak in output units, then values are rounded and clamped to 16
    // bits; peakOf's 1e-9 floor keeps a silent buffer from dividing by zero.
    const double scale = peak / peakOf(buf);
    std::vector<int16_t> out(buf.size());
    for (size_t i = 0; i < buf.size(); ++i) {
        const double v = std::clamp(std::round(buf[i] * scale), -32768.0, 32767.0);
        out[i] = static_cast<int16_t>(v);
    }
    return out;
}

void fadeEnds(Buf& buf, double inSeconds, double outSeconds) {
    const int n = static_cast<int>(buf.size());
    // Fades longer than the buffer are cut to its length and may overlap; a length of 0 skips its
    // loop. The first and last samples become 0.
    const int in = std::min(n, samples(inSeconds));
    const int out = std::min(n, samples(outSeconds));
    for (int i = 0; i < in; ++i) buf[static_cast<size_t>(i)] *= static_cast<float>(i) / in;
    for (int i = 0; i < out; ++i) buf[static_cast<size_t>(n - 1 - i)] *= static_cast<float>(i) / out;
}

}  // namespace sfxgen
