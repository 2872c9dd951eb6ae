// The sound device: one SDL audio device whose callback runs the mixer.
#include "audio_mixer.h"

#include <SDL.h>
#include <dlfcn.h>

namespace {

constexpr int kDeviceRate = 44100;
constexpr Uint16 kDeviceFrames = 512;

SDL_AudioDeviceID gDevice = 0;

// ALSA's library reports each failed step of opening a device on standard error through its own
// handler (eight lines on a machine without a sound card) before SDL sums it up for our one
// warning. While it lives, ALSA's handler is a no-op; ALSA's own comes back after. ALSA is
// reached through the dynamic loader, as SDL reaches it, so it is no build dependency; without
// it there is nothing to quiet.
class QuietAlsa {
public:
    QuietAlsa() {
        library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return;
        setHandler = reinterpret_cast<SetHandler>(dlsym(library, "snd_lib_error_set_handler"));
        if (setHandler != nullptr) setHandler(&ignore);
    }
    ~QuietAlsa() {
        if (setHandler != nullptr) setHandler(nullptr);  // null restores ALSA's default handler
        if (library != nullptr) dlclose(library);
    }
    QuietAlsa(const QuietAlsa&) = delete;
    QuietAlsa& operator=(const QuietAlsa&) = delete;

private:
    using Handler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);
    using SetHandler = int (*)(Handler);
    static void ignore(const char*, int, const char*, int, const char*, ...) {}
    void* library = nullptr;
    SetHandler setHandler = nullptr;
};

void deviceCallback(void*, Uint8* stream, int len) {
    const auto frames = static_cast<unsigned>(len) / static_cast<unsigned>(2 * sizeof(float));
    gamelib::audio::mix(reinterpret_cast<float*>(stream), frames);
}

}  // namespace

void InitAudioDevice(void) {
    if (gamelib::audio::mixerOpen()) {
        TraceLog(LOG_WARNING, "AUDIO: Device is already initialized");
        return;
    }
    SDL_AudioSpec want{};
    want.freq = kDeviceRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = kDeviceFrames;
    want.callback = deviceCallback;
    // No allowed changes: SDL converts to whatever the hardware takes.
    SDL_AudioSpec have{};
    {
        const QuietAlsa quiet;  // the probe only: the warnings below say what came of it
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            TraceLog(LOG_WARNING, "AUDIO: Failed to initialize the audio system: %s", SDL_GetError());
            return;
        }
        gDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    }
    if (gDevice == 0) {
        TraceLog(LOG_WARNING, "AUDIO: Failed to open the audio device: %s", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    gamelib::audio::openMixer(kDeviceRate);
    SDL_PauseAudioDevice(gDevice, 0);
    TraceLog(LOG_INFO, "AUDIO: Device initialized successfully (%s, %d Hz, 32-bit float, stereo)",
        SDL_GetCurrentAudioDriver(), kDeviceRate);
}

void CloseAudioDevice(void) {
    if (gDevice != 0) {
        // Not under the mixer's lock: closing waits for a running callback, which takes it.
        SDL_CloseAudioDevice(gDevice);
        gDevice = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        gamelib::audio::closeMixer();
        TraceLog(LOG_INFO, "AUDIO: Device closed successfully");
        return;
    }
    gamelib::audio::closeMixer();
}

bool IsAudioDeviceReady(void) { return gamelib::audio::mixerOpen(); }
