// sdl_library.cpp - opening SDL2 (and ALSA, for its error handler) at run time.
#include "audio/sdl_library.h"

#include <dlfcn.h>

namespace kvt {

namespace {

// ALSA reports every step of a failed device lookup on standard error; the reason that
// matters reaches the user through SDL's error, in our own one-line message.
extern "C" void quiet_alsa_report(const char*, int, const char*, int, const char*, ...) {}

using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using AlsaSetHandler = int (*)(AlsaErrorHandler);
AlsaSetHandler alsaSetHandler = nullptr;

void quiet_alsa() {
    if (alsaSetHandler != nullptr) alsaSetHandler(&quiet_alsa_report);
}

template <typename F>
bool resolve(void* library, const char* name, F& to, std::string& why) {
    to = reinterpret_cast<F>(dlsym(library, name));
    if (to == nullptr) why = std::string("SDL2 has no ") + name;
    return to != nullptr;
}

struct Opened {
    SdlLibrary library{};
    bool ok = false;
    std::string why;

    Opened() {
        void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (sdl == nullptr) {
            const char* e = dlerror();
            why = e != nullptr ? e : "SDL2 cannot be loaded";
            return;
        }
        SdlLibrary& l = library;
        ok = resolve(sdl, "SDL_SetHint", l.SetHint, why) &&
             resolve(sdl, "SDL_InitSubSystem", l.InitSubSystem, why) &&
             resolve(sdl, "SDL_QuitSubSystem", l.QuitSubSystem, why) &&
             resolve(sdl, "SDL_GetError", l.GetError, why) &&
             resolve(sdl, "SDL_OpenAudioDevice", l.OpenAudioDevice, why) &&
             resolve(sdl, "SDL_CloseAudioDevice", l.CloseAudioDevice, why) &&
             resolve(sdl, "SDL_PauseAudioDevice", l.PauseAudioDevice, why) &&
             resolve(sdl, "SDL_GetAudioDeviceStatus", l.GetAudioDeviceStatus, why);
        // Already loaded by SDL2 where it plays through ALSA; nothing to do where it does not.
        if (void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD))
            alsaSetHandler =
                reinterpret_cast<AlsaSetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
        l.alsaQuiet = &quiet_alsa;
    }
};

}  // namespace

const SdlLibrary* sdl_library(std::string& why) {
    static const Opened opened;
    if (!opened.ok) {
        why = opened.why;
        return nullptr;
    }
    return &opened.library;
}

}  // namespace kvt
