#include "sfx_gen/effects.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace sfxgen {

namespace {

constexpr int kTwirlVariants = 3;
constexpr int kWahoopVariants = 3;
constexpr int kGunDropVariants = 3;
constexpr int kThrowVariants = 3;
constexpr int kKillVariants = 4;

// Word numbers for the seeds.
enum Word : uint32_t { kTwirl = 1, kWahoop, kGunDrop, kThrow, kKill };

double smooth(double u) {
    u = std::clamp(u, 0.0, 1.0);
    return u * u * (3.0 - 2.0 * u);
}

double lerp(double a, double b, double u) { return a + (b - a) * u; }

// A small hard object hitting metal: a tick of noise and a few inharmonic partials.
void metalTick(Buf& buf, Rng& rng, double t, double hz, double level, double decay) {
    addNoiseBand(buf, rng, t, 0.0002, 0.002, level * 0.8, hz * 1.9, 1.5);
    addMode(buf, t, hz, level * 0.5, decay);
    addMode(buf, t, hz * 1.47, level * 0.35, decay * 0.7);
    addMode(buf, t, hz * 2.09, level * 0.25, decay * 0.5);
}

}  // namespace

// The gun spins on the finger: it starts fast and slows to a stop (as the first-person twirl
// does), the cylinder's ratchet buzzing six clicks a turn and the air swishing twice a turn,
// then the hand catches it with a click and a soft thump.
Buf twirl(int v) {
    constexpr std::array<double, kTwirlVariants> kSpin = {0.66, 0.60, 0.70};
    constexpr std::array<double, kTwirlVariants> kTurns = {2.0, 1.75, 2.25};
    constexpr std::array<double, kTwirlVariants> kRatchet = {3100, 3400, 2900};
    const double spin = kSpin[v], turns = kTurns[v];
    Buf buf(static_cast<size_t>(samples(spin + 0.22)));
    Rng rng(seedOf(kTwirl, static_cast<uint32_t>(v)));

    // Angle a(t) = turns x E(t / spin) with E(u) = 1 - (1 - u)^2, in turns.
    auto angle = [&](double t) {
        const double u = std::min(t / spin, 1.0);
        return turns * (1.0 - (1.0 - u) * (1.0 - u));
    };
    auto speed = [&](double t) { return std::max(0.0, 2.0 * turns * (1.0 - t / spin) / spin); };  // turns/s
    const double top = speed(0.0);

    // Air: band-passed noise swelling twice a turn, its pitch following the speed.
    Biquad air;
    const int spinSamples = samples(spin);
    for (int i = 0; i < spinSamples; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double s = speed(t) / top;
        if ((i & 15) == 0) air.bandPass(700.0 + 2200.0 * s, 1.4);
        const double swish = std::pow(std::sin(kTwoPi * angle(t)), 2.0);
        const double onset = std::min(1.0, t / 0.02);
        buf[static_cast<size_t>(i)] += air.run(rng.bipolar()) * static_cast<float>(0.35 * s * (0.2 + 0.8 * swish) * onset);
    }
    // The ratchet: six clicks a turn, weaker and further apart as the gun slows.
    int lastClick = 0;
    for (int i = 0; i < spinSamples; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const int click = static_cast<int>(std::floor(angle(t) * 6.0));
        if (click == lastClick) continue;
        lastClick = click;
        const double s = speed(t) / top;
        metalTick(buf, rng, t, kRatchet[v] * (1.0 + 0.03 * rng.bipolar()), 0.45 * (0.3 + 0.7 * s), 0.008);
    }
    // The catch: a bright click, a low thump of the palm and the hammer settling after it.
    metalTick(buf, rng, spin, 2300.0 + 150.0 * v, 1.0, 0.03);
    addMode(buf, spin, 1650.0, 0.25, 0.05);
    addMode(buf, spin, 140.0, 0.55, 0.035);
    addNoiseBand(buf, rng, spin, 0.001, 0.02, 0.5, 300.0, 0.8);
    metalTick(buf, rng, spin + 0.028 + 0.006 * v, 3600.0, 0.35, 0.012);
    fadeEnds(buf, 0.0, 0.02);
    return buf;
}

// "Wa-hooo!": a voice's harmonics through three moving formants, from "wa" over a breathy "h"
// into a long "oo" that rises with the pitch.
Buf wahoop(int v) {
    constexpr std::array<double, kWahoopVariants> kLength = {0.62, 0.55, 0.70};
    constexpr std::array<double, kWahoopVariants> kLow = {190.0, 215.0, 175.0};
    constexpr std::array<double, kWahoopVariants> kHigh = {540.0, 610.0, 500.0};
    const double length = kLength[v], low = kLow[v], high = kHigh[v];
    const double scale = length / 0.62;
    const double waEnd = 0.15 * scale, hEnd = 0.22 * scale;
    Buf buf(static_cast<size_t>(samples(length + 0.05)));
    Rng rng(seedOf(kWahoop, static_cast<uint32_t>(v)));

    struct Vowel {
        double f[3];
    };
    constexpr Vowel kW = {{330, 760, 2350}}, kA = {{780, 1230, 2600}}, kOo = {{470, 930, 2500}};
    constexpr double kBandwidth[3] = {90, 110, 170};
    constexpr double kGain[3] = {1.0, 0.55, 0.22};
    Biquad formant[3];
    OnePole jitter;
    jitter.lowPass(18.0);
    OnePole breathTone;
    breathTone.highPass(400.0);
    double phase = 0.0;
    std::vector<double> amps(64);
    const int n = samples(length);
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // Pitch: a small lift in "wa", a quick rise through the "h", a slight fall at the end.
        double f0 = t < waEnd ? lerp(low, low * 1.12, t / waEnd)
                              : lerp(low * 1.12, high, smooth((t - waEnd) / (0.16 * scale)));
        f0 *= 1.0 - 0.06 * smooth((t - (length - 0.14)) / 0.14);
        const double vibrato = 1.0 + 0.012 * std::sin(kTwoPi * 6.2 * t) * smooth((t - hEnd) / 0.1);
        f0 *= vibrato * (1.0 + 0.01 * jitter.lp(rng.bipolar()));
        phase += kTwoPi * f0 / kRate;
        if (phase > kTwoPi) phase -= kTwoPi;

        // Vowel: w -> a over the first 60 ms, a -> oo through the "h".
        Vowel now;
        const double wa = smooth(t / (0.06 * scale)), hoo = smooth((t - waEnd) / (hEnd - waEnd));
        for (int k = 0; k < 3; ++k) now.f[k] = lerp(lerp(kW.f[k], kA.f[k], wa), kOo.f[k], hoo);
        if ((i & 15) == 0) {
            for (int k = 0; k < 3; ++k) formant[k].bandPass(now.f[k], now.f[k] / kBandwidth[k]);
        }

        // Loudness: up in 30 ms, a dip at the "h", full on the "oo", down in the last 90 ms.
        const double dip = 1.0 - 0.65 * std::exp(-std::pow((t - 0.5 * (waEnd + hEnd)) / (0.03 * scale), 2.0));
        const double env = smooth(t / 0.03) * (t < hEnd ? 0.75 : 1.0) * dip * (1.0 - smooth((t - (length - 0.09)) / 0.09));
        const double breath = 0.05 + 0.5 * std::exp(-std::pow((t - 0.5 * (waEnd + hEnd)) / (0.025 * scale), 2.0));

        const int count = std::min(64, static_cast<int>(5000.0 / f0));
        for (int k = 0; k < count; ++k) amps[static_cast<size_t>(k)] = 1.0 / std::pow(k + 1.0, 1.1);
        const double voice = harmonics(phase, count, amps.data()) * env;
        const double noise = breathTone.hp(rng.bipolar()) * breath * smooth(t / 0.03);
        const double source = voice + noise;
        double out = 0.0;
        for (int k = 0; k < 3; ++k) out += kGain[k] * formant[k].run(static_cast<float>(source));
        buf[static_cast<size_t>(i)] = static_cast<float>(out);
    }
    fadeEnds(buf, 0.002, 0.03);
    return buf;
}

// A gun falling on boards: a wooden knock and thud with the ring of its steel and a rattle of
// loose parts, then one or two smaller bounces.
Buf gunDrop(int v) {
    struct Bounce {
        double t, strength;
    };
    static const std::vector<Bounce> kBounces[kGunDropVariants] = {
        {{0.0, 1.0}, {0.21, 0.48}, {0.34, 0.2}},
        {{0.0, 1.0}, {0.25, 0.42}},
        {{0.0, 1.0}, {0.18, 0.55}, {0.30, 0.24}},
    };
    constexpr std::array<double, kGunDropVariants> kWood = {205.0, 240.0, 185.0};
    constexpr std::array<double, kGunDropVariants> kSteel = {640.0, 720.0, 590.0};
    Buf buf(static_cast<size_t>(samples(0.95)));
    Rng rng(seedOf(kGunDrop, static_cast<uint32_t>(v)));
    for (const Bounce& b : kBounces[v]) {
        const double s = b.strength, t = b.t;
        // Wood: a dull thud and the knock of the stock's low modes.
        addNoiseBand(buf, rng, t, 0.001, 0.035, 1.3 * s, 220.0, 0.7);
        addMode(buf, t, kWood[v], 0.7 * s, 0.05);
        addMode(buf, t, kWood[v] * 2.31, 0.4 * s, 0.03);
        addMode(buf, t, kWood[v] * 3.9, 0.25 * s, 0.018);
        addNoiseBand(buf, rng, t, 0.0005, 0.012, 0.5 * s, 900.0, 1.2);
        // Steel: the barrel clanks, ringing longer the harder it hit.
        const double ring = 0.07 + 0.1 * s;
        constexpr double kRatios[] = {1.0, 2.76, 5.4, 8.93};
        for (int k = 0; k < 4; ++k) addMode(buf, t, kSteel[v] * kRatios[k], 0.32 * s / (1.0 + 1.2 * k), ring / (k + 1));
        metalTick(buf, rng, t, 2700.0, 0.3 * s, 0.01);
        // Loose parts rattling just after the hit.
        const int rattles = 2 + static_cast<int>(3.0 * s);
        double at = t;
        for (int r = 0; r < rattles; ++r) {
            at += 0.008 + 0.02 * rng.unit();
            const double level = s * (0.12 + 0.18 * rng.unit());
            if (rng.unit() < 0.5) metalTick(buf, rng, at, 1800.0 + 2400.0 * rng.unit(), level, 0.008);
            else addMode(buf, at, kWood[v] * (2.0 + rng.unit()), level, 0.015);
        }
    }
    fadeEnds(buf, 0.0, 0.05);
    return buf;
}

// A thrown gun cutting the air: band-passed noise that swells and falls with its pitch,
// pulsing as the gun turns over.
Buf throwWhoosh(int v) {
    constexpr std::array<double, kThrowVariants> kLength = {0.50, 0.44, 0.56};
    constexpr std::array<double, kThrowVariants> kTurnRate = {11.0, 14.0, 9.0};
    const double length = kLength[v];
    Buf buf(static_cast<size_t>(samples(length)));
    Rng rng(seedOf(kThrow, static_cast<uint32_t>(v)));
    Biquad high, low;
    const double peakAt = 0.32 * length;
    for (size_t i = 0; i < buf.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double rise = t < peakAt ? std::pow(t / peakAt, 2.0) : std::exp(-(t - peakAt) / (0.22 * length));
        if ((i & 15) == 0) {
            high.bandPass(420.0 + 1500.0 * rise, 1.3);
            low.bandPass(180.0 + 260.0 * rise, 0.9);
        }
        const double turn = 0.6 + 0.4 * std::cos(kTwoPi * kTurnRate[v] * t);
        const double x = rng.bipolar();
        buf[i] = static_cast<float>(rise * (high.run(static_cast<float>(x)) * turn + 0.6 * low.run(static_cast<float>(x))));
    }
    fadeEnds(buf, 0.005, 0.04);
    return buf;
}

// "Ta-daa!": a brass chord with a short lower pick-up. The chords rise with the streak: G, B,
// D and G an octave up, each a major triad with the root on top.
Buf killSting(int v) {
    constexpr std::array<double, kKillVariants> kTop = {67.0, 71.0, 74.0, 79.0};  // G4 B4 D5 G5
    const double top = kTop[static_cast<size_t>(v)];
    const double voices[3] = {top, top - 5.0, top - 8.0};
    constexpr double kPickup = 0.09, kHold = 0.44, kRelease = 0.14;
    Buf buf(static_cast<size_t>(samples(kPickup + kHold + kRelease + 0.02)));
    Rng rng(seedOf(kKill, static_cast<uint32_t>(v)));
    std::vector<double> amps(64);

    for (int voice = 0; voice < 3; ++voice) {
        const double level = voice == 0 ? 1.0 : 0.6;
        OnePole wobble;
        wobble.lowPass(8.0);
        double phase = rng.unit() * kTwoPi;
        for (size_t i = 0; i < buf.size(); ++i) {
            const double t = static_cast<double>(i) / kRate;
            const bool pickup = t < kPickup;
            const double local = pickup ? t : t - kPickup;
            // Pitch: the pick-up a whole step under, the chord scooped up into place.
            double midi = voices[voice] - (pickup ? 2.0 : 0.0);
            midi -= 0.5 * std::exp(-local / 0.015);
            const double vib = 0.08 * std::sin(kTwoPi * 5.5 * t) * smooth((local - 0.15) / 0.15) * (pickup ? 0.0 : 1.0);
            const double hz = noteHz(midi + vib + 0.05 * wobble.lp(rng.bipolar()));
            phase += kTwoPi * hz / kRate;
            if (phase > kTwoPi) phase -= kTwoPi;
            // Loudness: a blown attack with a little overshoot; the pick-up tongued short.
            double env;
            if (pickup) {
                env = 0.7 * smooth(local / 0.012) * (1.0 - smooth((local - (kPickup - 0.02)) / 0.02));
            } else {
                env = smooth(local / 0.02) * (0.85 + 0.3 * std::exp(-local / 0.05));
                env *= 1.0 - smooth((local - kHold) / kRelease);
            }
            if (env <= 0.0) continue;
            // Brass gets brighter as it gets louder.
            const double roll = 0.85 - 0.55 * std::min(env, 1.0);
            const int count = std::min(64, static_cast<int>(7500.0 / hz));
            for (int k = 0; k < count; ++k) amps[static_cast<size_t>(k)] = std::exp(-roll * k) / (1.0 + 0.05 * k);
            buf[i] += static_cast<float>(level * env * harmonics(phase, count, amps.data()));
        }
    }
    // Breath at each tongued start.
    addNoiseBand(buf, rng, 0.0, 0.003, 0.02, 0.25, 2500.0, 0.8);
    addNoiseBand(buf, rng, kPickup, 0.003, 0.02, 0.3, 2500.0, 0.8);
    fadeEnds(buf, 0.001, 0.02);
    return buf;
}

std::vector<Recording> recordings() {
    struct Word {
        const char* word;
        int variants;
        Buf (*make)(int);
    };
    static constexpr Word kWords[] = {
        {"twirl", kTwirlVariants, twirl},
        {"wahoop", kWahoopVariants, wahoop},
        {"gun_drop", kGunDropVariants, gunDrop},
        {"throw", kThrowVariants, throwWhoosh},
        {"kill", kKillVariants, killSting},
    };
    std::vector<Recording> out;
    for (const Word& w : kWords) {
        for (int v = 0; v < w.variants; ++v) {
            out.push_back({std::string(w.word) + "_" + std::to_string(v + 1) + ".wav", w.make(v)});
        }
    }
    return out;
}

}  // namespace sfxgen
