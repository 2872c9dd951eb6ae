// The sound-effect bank: every effect synthesised at start-up, recorded variants from the
// asset folder, and the distant gunshots derived from the recorded ones.
#include "sfx/assets.h"
#include "sfx/sfx_detail.h"

#include <cstring>
#include <string>

namespace sfx {

namespace detail {

// One synthesised pool per Id, indexed by the Id's value; play() falls back to it only when that
// Id has no recorded variants.
Pool gBank[kIdCount];
Variants gVar[kIdCount];
// Set only after initFrom got an audio device and built the bank; play and the music calls check
// it, and shutdown does nothing while it is false.
bool gReady = false;

namespace {

// The seed every recipe is built from; resetForTests puts it back so a rebuilt bank matches the
// first one.
uint32_t gSeed = synth::kSeed;

// Ties a file-name word to the effect its recordings feed and the peak level they are normalised
// to.
struct Word {
    const char* word;
    Id id;
    float peak;
};

// Scan order of the recorded words.
constexpr Word kWords[] = {
    {"shot", Id::Shot, 0.95f},
    {"wahoop", Id::Shout, 0.9f},
    {"hit", Id::Hit, 0.9f},
    {"headshot", Id::Headshot, 0.9f},
    {"kill", Id::Kill, 0.9f},
    {"hurt", Id::Hurt, 0.9f},
    {"gun_drop", Id::GunDrop, 0.9f},
    {"throw", Id::Throw, 0.9f},
    {"twirl", Id::Twirl, 0.9f},
};

// Peak level of the distant shots derived from recorded ones, a little under the recorded shot's
// 0.95.
constexpr float kDistantPeak = 0.8f;

// A 16-bit mono 44100 Hz sound with its aliases sharing its data.
void loadPool(Pool& pool, const synth::Buf& buf, float peak) {
    const std::vector<int16_t> pcm = synth::toPcm16(buf, peak);
    // An empty buffer leaves the pool unready, as does any failure below, so unloadPool and play
    // skip it.
    if (pcm.empty()) return;
    Wave w{};
    w.frameCount = static_cast<unsigned>(pcm.size());
    w.sampleRate = synth::kRate;
    w.sampleSize = 16;
    w.channels = 1;
    w.data = MemAlloc(static_cast<unsigned>(pcm.size() * sizeof(int16_t)));
    if (w.data == nullptr) return;
    std::memcpy(w.data, pcm.data(), pcm.size() * sizeof(int16_t));
    pool.base = LoadSoundFromWave(w);
    // The PCM copy lives only for this call: the wave is released right after the sound is built
    // from it.
    UnloadWave(w);
    if (!IsSoundValid(pool.base)) return;
    // Aliases share the base's data; unloadPool releases them before the base.
    for (Sound& a : pool.alias) a = LoadSoundAlias(pool.base);
    pool.next = 0;
    pool.ready = true;
}

void unloadPool(Pool& pool) {
    if (!pool.ready) return;
    for (Sound& a : pool.alias) {
        UnloadSoundAlias(a);
        a = Sound{};
    }
    UnloadSound(pool.base);
    pool.base = Sound{};
    pool.ready = false;
}

void addVariant(Id id, const synth::Buf& buf, float peak) {
    Variants& v = gVar[static_cast<int>(id)];
    // Beyond kMaxVariants (8) further recordings are dropped; a pool that fails to load is not
    // counted, so the next success reuses its slot.
    if (v.count >= kMaxVariants) return;
    loadPool(v.pool[v.count], buf, peak);
    if (v.pool[v.count].ready) v.count++;
}

}  // namespace

synth::Buf loadRecording(const char* path) {
    if (path == nullptr) return {};
    std::string name = path;
    // Falls back to .mp3 only when the .wav is missing: if shot_1.wav exists, shot_1.mp3 is never
    // read. Names of four characters or fewer stay as they are.
    if (!FileExists(name.c_str()) && name.size() > 4 && name.compare(name.size() - 4, 4, ".wav") == 0) {
        name.replace(name.size() - 4, 4, ".mp3");
    }
    synth::Buf out;
    if (!FileExists(name.c_str())) return out;
    Wave w = LoadWave(name.c_str());
    if (IsWaveValid(w)) {
        WaveFormat(&w, synth::kRate, 32, 1);
        // Checked after the conversion because a failed one leaves another format; the result then
        // stays empty.
        if (w.sampleRate == static_cast<unsigned>(synth::kRate) && w.sampleSize == 32 && w.channels == 1) {
            const float* s = static_cast<const float*>(w.data);
            out.assign(s, s + w.frameCount);
        }
    }
    UnloadWave(w);
    return out;
}

void loadRecordings(const char* folder) {
    if (folder == nullptr) return;
    for (const Word& w : kWords) {
        // A gap is skipped, not a stop: shot_1 and shot_3 both load without shot_2.
        for (int n = 1; n <= kMaxVariants; ++n) {
            const std::string path = TextFormat("%s/sfx/%s_%d.wav", folder, w.word, n);
            const synth::Buf samples = loadRecording(path.c_str());
            if (samples.empty()) continue;
            addVariant(w.id, samples, w.peak);
            // Every recorded gunshot also gives the shot heard from afar.
            if (w.id == Id::Shot) addVariant(Id::ShotFar, synth::distantShot(samples), kDistantPeak);
        }
    }
}

void initFrom(const char* assetFolder) {
    InitAudioDevice();
    if (!IsAudioDeviceReady()) return;  // silent: every call stays a no-op
    // Every Id gets a synthesised pool before any recording, so play() always has a fallback.
    for (int i = 0; i < kIdCount; ++i) {
        const Id id = static_cast<Id>(i);
        loadPool(gBank[i], synth::recipe(id, gSeed), synth::peakLevel(id));
    }
    loadRecordings(assetFolder);
    if (gVar[static_cast<int>(Id::Shot)].count == 0) {
        TraceLog(LOG_WARNING, "SFX: no recorded gunshots in assets/sfx, using the synthesised shot");
    }
    if (gVar[static_cast<int>(Id::Shout)].count == 0) TraceLog(LOG_WARNING, "SFX: no wahoops in assets/sfx");
    loadMusic(assetFolder);
    // Set even when the music failed to load; music calls check gTrack.loaded on their own.
    gReady = true;
}

void resetForTests() {
    // shutdown unloads the counted variants and marks them unready but keeps the counts; the loops
    // below unload any other loaded pool and reset counts and last.
    shutdown();
    for (Variants& v : gVar) {
        for (Pool& p : v.pool) unloadPool(p);
        v.count = 0;
        v.last = -1;
    }
    for (Pool& p : gBank) unloadPool(p);
    releaseMusic();
    gSeed = synth::kSeed;
}

}  // namespace detail

void init() { detail::initFrom(assets::dir()); }

void shutdown() {
    using namespace detail;
    if (!gReady) return;
    // Music goes first and the device closes last, after every sound built on it is unloaded.
    releaseMusic();
    for (Pool& p : gBank) unloadPool(p);
    for (Variants& v : gVar) {
        for (int k = 0; k < v.count; ++k) unloadPool(v.pool[k]);
    }
    CloseAudioDevice();
    gReady = false;
}

}  // namespace sfx
