#include "sfx_gen/tune.h"

#include "sfx_gen/dsp.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

namespace sfxgen {

namespace {

// ---- Form ----------------------------------------------------------------------------------

constexpr int kIntroBeats = 128;  // bars 0 to 31
constexpr int kLoopBeats = 44;    // bars 32 to 42
constexpr int kLoopFirstBar = 32;

enum class Chord { G, C, D, D7, A7 };
enum class Section { Intro, A, Tag, B, Break };

struct Bar {
    Chord chord;
    Section section;
    int index;  // bar within its section
};

// Chords of each section, bar by bar.
const std::vector<Chord> kIntroChords = {Chord::G, Chord::G, Chord::C, Chord::D7};
const std::vector<Chord> kAChords = {Chord::G, Chord::G, Chord::C, Chord::G, Chord::D, Chord::D7, Chord::G, Chord::G};
const std::vector<Chord> kTagChords = {Chord::C, Chord::G, Chord::D7};
const std::vector<Chord> kBChords = {Chord::C, Chord::C, Chord::G, Chord::G, Chord::A7, Chord::A7, Chord::D, Chord::D7};
const std::vector<Chord> kBreakChords = {Chord::G, Chord::G, Chord::G};

// Intro 4, A 8 + tag 3, B 8 + tag 3, break 3 + tag 3 | loop: A 8 + tag 3 | A's first bar.
std::vector<Bar> form() {
    std::vector<Bar> bars;
    auto add = [&bars](Section s, const std::vector<Chord>& chords) {
        for (size_t i = 0; i < chords.size(); ++i) bars.push_back({chords[i], s, static_cast<int>(i)});
    };
    add(Section::Intro, kIntroChords);
    add(Section::A, kAChords);
    add(Section::Tag, kTagChords);
    add(Section::B, kBChords);
    add(Section::Tag, kTagChords);
    add(Section::Break, kBreakChords);
    add(Section::Tag, kTagChords);
    add(Section::A, kAChords);
    add(Section::Tag, kTagChords);
    bars.push_back(bars[kLoopFirstBar]);
    return bars;
}

constexpr int kLoopBars = 11;
// The tag before the loop plays exactly as the loop's own closing tag, so what rings into the
// loop's first bar is the same on the first pass and on every repeat.
constexpr int kTwinBars = 3;

// The bar whose notes a bar repeats note for note (bars after the loop repeat its first bars,
// the loop's closing tag repeats the tag before it): its noise comes from the same seeds, so
// the two sound alike to the sample.
uint32_t patternBar(int bar) {
    const bool repeat = bar >= kLoopFirstBar + kLoopBars - kTwinBars;
    return static_cast<uint32_t>(repeat ? bar - kLoopBars : bar);
}

// Melody, one text per bar: note name and octave (or r for a rest) and length in beats.
const std::vector<std::string> kMelodyA = {
    "D5:1 G5:1 G5:.5 A5:.5 B5:1", "D6:1.5 B5:.5 G5:2",        "E5:1 G5:1 C6:1 B5:.5 A5:.5", "B5:2 A5:.5 G5:.5 A5:1",
    "A5:1 F#5:1 A5:1 D6:1",       "C6:1.5 B5:.5 A5:1 F#5:1", "G5:1 B5:1 D6:1 B5:.5 A5:.5", "G5:3 r:1",
};
const std::vector<std::string> kMelodyTag = {"E6:.5 D6:.5 C6:1 G5:1 E5:1", "D5:1 G5:1 B5:1 G5:1", "A5:1 F#5:.5 E5:.5 D5:1 r:1"};
const std::vector<std::string> kMelodyB = {
    "E6:1.5 D6:.5 C6:1 G5:1",  "A5:1 C6:1 E6:2",   "D6:1.5 B5:.5 G5:1 D5:1",         "G5:.5 A5:.5 B5:1 D6:2",
    "C#6:1 E6:1 A6:1 G6:1",    "E6:2 C#6:1 A5:1", "D6:1 F#6:1 A6:1 F#6:.5 E6:.5", "D6:2 C6:1 A5:1",
};

enum Instrument : uint32_t { kBass = 11, kGuitar, kBanjo, kKick, kSnare, kHat, kCrash, kWhistle };

// ---- Time ------------------------------------------------------------------------------------

// A shuffle: the second eighth of each beat falls two thirds of the way through it.
double swing(double beatPos) {
    const double whole = std::floor(beatPos);
    const double f = beatPos - whole;
    return whole + (f <= 0.5 ? f * (2.0 / 3.0) / 0.5 : 2.0 / 3.0 + (f - 0.5) * (1.0 / 3.0) / 0.5);
}

constexpr int kLoopFrames = static_cast<int>(kTuneLoopEnd - kTuneLoopStart);

// Bars after the loop lie exactly one loop after the bars they repeat, and the tag before the
// loop exactly one loop before the loop's own tag, to the sample.
int frameAt(int bar, double beatInBar) {
    if (bar >= kLoopFirstBar + kLoopBars) return frameAt(bar - kLoopBars, beatInBar) + kLoopFrames;
    if (bar >= kLoopFirstBar - kTwinBars && bar < kLoopFirstBar) return frameAt(bar + kLoopBars, beatInBar) - kLoopFrames;
    return static_cast<int>(std::lround(frameOfBeat(bar * 4 + swing(beatInBar))));
}

// ---- Notes -----------------------------------------------------------------------------------

int parseNote(const std::string& name) {
    static const int kSteps[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    int midi = kSteps[name[0] - 'A'];
    size_t i = 1;
    if (name[i] == '#') midi += 1, ++i;
    else if (name[i] == 'b') midi -= 1, ++i;
    return midi + 12 * (name[i] - '0' + 1);
}

struct Note {
    int start, end;  // frames
    int midi;
    uint32_t seed;   // breath noise of a note that starts after silence
};

std::vector<Note> melodyOf(const std::vector<Bar>& bars) {
    std::vector<Note> notes;
    for (int b = 0; b < static_cast<int>(bars.size()); ++b) {
        const Bar& bar = bars[static_cast<size_t>(b)];
        const std::string* text = nullptr;
        if (bar.section == Section::A) text = &kMelodyA[static_cast<size_t>(bar.index)];
        if (bar.section == Section::B) text = &kMelodyB[static_cast<size_t>(bar.index)];
        if (bar.section == Section::Tag) text = &kMelodyTag[static_cast<size_t>(bar.index)];
        // The intro's last bar leads into the tune as the tag's last bar does.
        if (bar.section == Section::Intro && bar.index == 3) text = &kMelodyTag[2];
        if (text == nullptr) continue;
        std::istringstream in(*text);
        std::string token;
        double at = 0.0;
        uint32_t count = 0;
        while (in >> token) {
            const size_t colon = token.find(':');
            const double length = std::stod(token.substr(colon + 1));
            const std::string name = token.substr(0, colon);
            if (name != "r") {
                notes.push_back({frameAt(b, at), frameAt(b, at + length), parseNote(name), seedOf(kWhistle, patternBar(b), count++)});
            }
            at += length;
        }
    }
    return notes;
}

struct Shape {
    int bass;         // root of the walking bass
    int guitar[4];    // the strummed voicing
    int banjo[2];     // the two fretted notes of the roll
};

Shape shapeOf(Chord c) {
    switch (c) {
    case Chord::G: return {43, {55, 59, 62, 67}, {71, 74}};
    case Chord::C: return {48, {55, 60, 64, 67}, {72, 76}};
    case Chord::D: return {38, {57, 62, 66, 69}, {69, 74}};
    case Chord::D7: return {38, {57, 60, 66, 69}, {72, 78}};
    case Chord::A7: return {45, {57, 61, 64, 67}, {69, 73}};
    }
    return {43, {55, 59, 62, 67}, {71, 74}};
}

bool dominant(Chord c) { return c == Chord::D7 || c == Chord::A7; }

// ---- Instruments -----------------------------------------------------------------------------

// A walking line of quarter notes: root, third, fifth, then a step into the next chord (or the
// sixth when the chord stays). The intro's first two bars walk in halves.
void bassLine(Buf& out, const std::vector<Bar>& bars) {
    for (int b = 0; b < static_cast<int>(bars.size()); ++b) {
        const Bar& bar = bars[static_cast<size_t>(b)];
        const Chord next = b + 1 < static_cast<int>(bars.size()) ? bars[static_cast<size_t>(b + 1)].chord : bar.chord;
        const int root = shapeOf(bar.chord).bass;
        const int nextRoot = shapeOf(next).bass;
        int line[4] = {root, root + 4, root + 7, 0};
        line[3] = next == bar.chord ? root + 9 : (root + 7 > nextRoot ? nextRoot + 1 : nextRoot - 1);
        if (dominant(bar.chord) && next == bar.chord) line[3] = root + 10;
        const bool halves = bar.section == Section::Intro && bar.index < 2;
        Rng feel(seedOf(kBass, patternBar(b)));
        for (int q = 0; q < 4; q += halves ? 2 : 1) {
            const int note = halves ? (q == 0 ? root : root + 7) : line[q];
            Pluck p;
            p.hz = noteHz(note);
            p.level = 0.55 * (q % 2 == 0 ? 1.0 : 0.85) * (1.0 + 0.06 * feel.bipolar());
            p.bright = 0.3;
            p.sustain = 1.6;
            p.release = 0.06;
            p.pickPos = 0.18;
            const int start = frameAt(b, q);
            const double length = (frameAt(b, q + (halves ? 1.8 : 0.9)) - start) / static_cast<double>(kRate);
            addPluck(out, start, length, p, seedOf(kBass, patternBar(b), static_cast<uint32_t>(q)));
        }
    }
}

// Strums: a short damped chop on beats 2 and 4 ("boom-chuck" with the bass); in the break only
// a ringing chord on the first beat. Strings follow each other by a few milliseconds.
void guitar(Buf& out, const std::vector<Bar>& bars) {
    for (int b = 0; b < static_cast<int>(bars.size()); ++b) {
        const Bar& bar = bars[static_cast<size_t>(b)];
        const Shape shape = shapeOf(bar.chord);
        struct Strum {
            double beat, length, level;
            bool up;
        };
        std::vector<Strum> strums;
        if (bar.section == Section::Break) {
            strums.push_back({0.0, 1.6, 0.55, false});
        } else {
            strums.push_back({1.0, 0.3, 0.5, false});
            strums.push_back({3.0, 0.3, 0.5, false});
            strums.push_back({3.5, 0.2, 0.22, true});
        }
        for (size_t s = 0; s < strums.size(); ++s) {
            const Strum& st = strums[s];
            for (int k = 0; k < 4; ++k) {
                const int string = st.up ? 3 - k : k;
                Pluck p;
                p.hz = noteHz(shape.guitar[string]);
                p.level = st.level * (0.8 + 0.1 * k);
                p.bright = 0.55;
                p.sustain = 1.4;
                p.release = 0.05;
                p.pickPos = 0.23;
                const int start = frameAt(b, st.beat) + samples(0.007 * k);
                const double length = (frameAt(b, st.beat + st.length) - frameAt(b, st.beat)) / static_cast<double>(kRate);
                addPluck(out, start, length, p, seedOf(kGuitar, patternBar(b), static_cast<uint32_t>(s * 4 + k)));
            }
        }
    }
}

// A forward roll in swung eighths, thumb on the high drone string: drone, first, second,
// drone, first, second, drone, second.
void banjo(Buf& out, const std::vector<Bar>& bars) {
    for (int b = 0; b < static_cast<int>(bars.size()); ++b) {
        const Bar& bar = bars[static_cast<size_t>(b)];
        const bool plays = (bar.section == Section::Intro && bar.index >= 2) || bar.section == Section::Break ||
                           bar.section == Section::B || (bar.section == Section::A && b >= kLoopFirstBar);
        if (!plays) continue;
        const double loud = bar.section == Section::Break || bar.section == Section::Intro ? 0.5 : 0.3;
        const Shape shape = shapeOf(bar.chord);
        const int roll[8] = {67, shape.banjo[0], shape.banjo[1], 67, shape.banjo[0], shape.banjo[1], 67, shape.banjo[1]};
        for (int e = 0; e < 8; ++e) {
            Pluck p;
            p.hz = noteHz(roll[e]);
            p.level = loud * (e % 2 == 0 ? 1.0 : 0.8);
            p.bright = 0.95;
            p.sustain = 0.7;
            p.release = 0.08;
            p.pickPos = 0.08;
            const int start = frameAt(b, e * 0.5);
            addPluck(out, start, 0.6, p, seedOf(kBanjo, patternBar(b), static_cast<uint32_t>(e)));
        }
    }
}

void kick(Buf& out, int at, double level) {
    double phase = 0.0;
    const int n = samples(0.35);
    for (int i = 0; i < n && at + i < static_cast<int>(out.size()); ++i) {
        const double t = static_cast<double>(i) / kRate;
        phase += kTwoPi * (48.0 + 70.0 * std::exp(-t / 0.03)) / kRate;
        const double env = std::min(1.0, t / 0.002) * std::exp(-t / 0.12);
        out[static_cast<size_t>(at + i)] += static_cast<float>(level * env * std::sin(phase));
    }
}

// Brushed snare and hats: noise through a band or high pass with a short decay.
void hit(Buf& out, int at, double level, double decay, double fc, double q, bool highPass, uint32_t seed) {
    Rng rng(seed);
    Biquad f;
    if (highPass) f.highPass(fc, q);
    else f.bandPass(fc, q);
    const double fall = std::exp(-1.0 / (decay * kRate));
    double env = level;
    for (int i = 0; at + i < static_cast<int>(out.size()); ++i) {
        const double attack = std::min(1.0, i / (0.001 * kRate));
        out[static_cast<size_t>(at + i)] += f.run(rng.bipolar()) * static_cast<float>(env * attack);
        env *= fall;
        if (env < 1e-5) break;
    }
}

// Kick on 1 and 3, brushed snare on 2 and 4, hats on every beat and its shuffled "and"; the
// tag's last bar ends with a snare triplet; the break hits the first beat only.
void drums(Buf& kit, Buf& hats, const std::vector<Bar>& bars) {
    for (int b = 0; b < static_cast<int>(bars.size()); ++b) {
        const Bar& bar = bars[static_cast<size_t>(b)];
        const uint32_t pb = patternBar(b);
        Rng feel(seedOf(kKick, pb));
        auto vel = [&feel](double v) { return v * (1.0 + 0.08 * feel.bipolar()); };
        if (bar.section == Section::Break) {
            kick(kit, frameAt(b, 0), vel(0.9));
            hit(kit, frameAt(b, 0), vel(0.35), 0.09, 1900.0, 0.7, false, seedOf(kSnare, pb, 0));
            hit(hats, frameAt(b, 0), vel(0.22), 0.7, 4500.0, 0.7, true, seedOf(kCrash, pb));
            for (int q = 1; q < 4; ++q) hit(hats, frameAt(b, q), vel(0.12), 0.025, 7000.0, 0.7, true, seedOf(kHat, pb, static_cast<uint32_t>(q)));
            continue;
        }
        kick(kit, frameAt(b, 0), vel(0.85));
        kick(kit, frameAt(b, 2), vel(0.7));
        for (int q : {1, 3}) {
            const int at = frameAt(b, q);
            hit(kit, at, vel(0.4), 0.085, 1900.0, 0.7, false, seedOf(kSnare, pb, static_cast<uint32_t>(q)));
            addMode(kit, at / static_cast<double>(kRate), 190.0, vel(0.18), 0.04);
        }
        for (int e = 0; e < 8; ++e) {
            const double level = e % 2 == 0 ? 0.16 : 0.1;
            hit(hats, frameAt(b, e * 0.5), vel(level), 0.03, 7000.0, 0.7, true, seedOf(kHat, pb, static_cast<uint32_t>(e)));
        }
        if (bar.section == Section::Tag && bar.index == 2) {
            for (int k = 0; k < 3; ++k) {
                const int at = frameAt(b, 3.0) + static_cast<int>(std::lround(kLoopFrames / (4.0 * kLoopBars) * k / 3.0));
                hit(kit, at, vel(0.22 + 0.08 * k), 0.07, 2100.0, 0.7, false, seedOf(kSnare, pb, static_cast<uint32_t>(10 + k)));
            }
        } else {
            // A ghost note on the "and" of four keeps the shuffle rolling.
            hit(kit, frameAt(b, 3.5), vel(0.12), 0.05, 2100.0, 0.7, false, seedOf(kSnare, pb, 20));
        }
    }
}

// The tune: a whistle gliding between notes, with a little vibrato once a note has settled and
// a breath of noise around its pitch.
void whistle(Buf& out, const std::vector<Note>& notes) {
    if (notes.empty()) return;
    Rng rng(seedOf(kWhistle));
    Biquad breath;
    OnePole glide, gate;
    glide.lowPass(1.0 / (kTwoPi * 0.012));
    gate.lowPass(1.0 / (kTwoPi * 0.015));
    glide.y = notes[0].midi;
    double phase = 0.0;
    size_t current = 0;
    bool started = false;
    const int end = std::min(static_cast<int>(out.size()), notes.back().end + samples(0.3));
    for (int i = notes[0].start; i < end; ++i) {
        while (current + 1 < notes.size() && i >= notes[current + 1].start) ++current;
        const Note& n = notes[current];
        // A short gap before each note that follows straight on, so repeated notes are heard.
        const bool next = current + 1 < notes.size() && notes[current + 1].start <= n.end + samples(0.01);
        const int release = next ? n.end - samples(0.025) : n.end - samples(0.01);
        const bool on = i >= n.start && i < release;
        const double target = static_cast<double>(n.midi);
        const double pitch = glide.lp(static_cast<float>(target));
        const bool silent = gate.y < 1e-3;
        const double level = gate.lp(on ? 1.0f : 0.0f);
        // A note after silence starts from the same phase and breath every time it is played,
        // so the loop's first note and its repeat after the loop end are the same samples.
        if (i == n.start && (!started || silent)) {
            phase = 0.0;
            glide.y = n.midi - 0.4;  // a small scoop up into the note
            rng = Rng(n.seed);
            breath = Biquad{};
            started = true;
        }
        const double held = (i - n.start) / static_cast<double>(kRate);
        const double vib = 0.18 * std::sin(kTwoPi * 5.6 * held) * std::clamp((held - 0.15) / 0.2, 0.0, 1.0);
        const double hz = noteHz(pitch + vib);
        phase += kTwoPi * hz / kRate;
        if (phase > kTwoPi) phase -= kTwoPi;
        if (((i - n.start) & 31) == 0) breath.bandPass(hz, 6.0);
        const double tone = std::sin(phase) + 0.05 * std::sin(2.0 * phase);
        const double air = breath.run(rng.bipolar()) * 0.5;
        out[static_cast<size_t>(i)] += static_cast<float>(0.42 * level * (tone + air));
    }
}

// ---- Mix -------------------------------------------------------------------------------------

// A small room: four damped feedback combs and two all-passes per side.
class Room {
public:
    explicit Room(int spread) {
        for (int k = 0; k < 4; ++k) combs_[k].assign(static_cast<size_t>(kCombs[k] + spread), 0.0f);
        for (int k = 0; k < 2; ++k) passes_[k].assign(static_cast<size_t>(kPasses[k] + spread), 0.0f);
    }
    float run(float x) {
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k) {
            std::vector<float>& c = combs_[k];
            size_t& at = combAt_[k];
            const float y = c[at];
            damp_[k] = y * 0.7f + damp_[k] * 0.3f;
            c[at] = x + damp_[k] * 0.8f;
            at = (at + 1) % c.size();
            sum += y;
        }
        for (int k = 0; k < 2; ++k) {
            std::vector<float>& p = passes_[k];
            size_t& at = passAt_[k];
            const float d = p[at];
            p[at] = sum + d * 0.5f;
            sum = d - sum * 0.5f;
            at = (at + 1) % p.size();
        }
        return sum * 0.25f;
    }

private:
    static constexpr int kCombs[4] = {1116, 1277, 1422, 1557};
    static constexpr int kPasses[2] = {556, 341};
    std::vector<float> combs_[4], passes_[2];
    size_t combAt_[4] = {}, passAt_[2] = {};
    float damp_[4] = {};
};

struct Channel {
    const Buf* source;
    double gain, pan, room;  // pan 0 left, 1 right
};

}  // namespace

double frameOfBeat(double beat) {
    if (beat <= kIntroBeats) return beat * (static_cast<double>(kTuneLoopStart) / kIntroBeats);
    return kTuneLoopStart + (beat - kIntroBeats) * (static_cast<double>(kTuneLoopEnd - kTuneLoopStart) / kLoopBeats);
}

std::vector<float> arcadeBreak() {
    const std::vector<Bar> bars = form();
    const size_t n = kTuneFrames;
    Buf bass(n), strum(n), roll(n), kit(n), hats(n), tune(n);
    bassLine(bass, bars);
    guitar(strum, bars);
    banjo(roll, bars);
    drums(kit, hats, bars);
    whistle(tune, melodyOf(bars));

    const Channel channels[] = {
        {&bass, 1.5, 0.5, 0.05}, {&strum, 0.55, 0.3, 0.25}, {&roll, 0.5, 0.72, 0.25},
        {&kit, 0.65, 0.45, 0.15}, {&hats, 0.7, 0.62, 0.1},   {&tune, 0.8, 0.5, 0.45},
    };
    std::vector<float> out(2 * n);
    Buf sendL(n), sendR(n);
    for (const Channel& c : channels) {
        const double angle = c.pan * kPi / 2.0;
        const float l = static_cast<float>(c.gain * std::cos(angle) * std::sqrt(2.0));
        const float r = static_cast<float>(c.gain * std::sin(angle) * std::sqrt(2.0));
        const float send = static_cast<float>(c.room);
        for (size_t i = 0; i < n; ++i) {
            const float x = (*c.source)[i];
            out[2 * i] += x * l;
            out[2 * i + 1] += x * r;
            sendL[i] += x * l * send;
            sendR[i] += x * r * send;
        }
    }
    Room roomL(0), roomR(23);
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] += roomL.run(sendL[i]);
        out[2 * i + 1] += roomR.run(sendR[i]);
    }
    // Level with headroom for the encoder, and no step at either end of the file.
    float peak = 1e-9f;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    const float scale = 0.85f / peak;
    const size_t fadeIn = static_cast<size_t>(samples(0.005)), fadeOut = static_cast<size_t>(samples(0.01));
    for (size_t i = 0; i < n; ++i) {
        float g = scale;
        if (i < fadeIn) g *= static_cast<float>(i) / fadeIn;
        if (n - 1 - i < fadeOut) g *= static_cast<float>(n - 1 - i) / fadeOut;
        out[2 * i] *= g;
        out[2 * i + 1] *= g;
    }
    return out;
}

}  // namespace sfxgen
