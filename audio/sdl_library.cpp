// sdl_library.cpp - opening SDL2 (and ALSA, for its error handler) at run time.
#include "audio/sdl_library.h"

#include <dlfcn.h>

#include "audio/run_time_library.h"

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

constexpr const char* kLabel = "SDL2";

bool open_sdl(SdlLibrary& l, std::string& why) {
    void* sdl = open_run_time_library("libSDL2-2.0.so.0", kLabel, why);
    if (sdl == nullptr ||
        !(resolve(sdl, kLabel, "SDL_SetHint", l.SetHint, why) &&
          resolve(sdl, kLabel, "SDL_InitSubSystem", l.InitSubSystem, why) &&
          resolve(sdl, kLabel, "SDL_QuitSubSystem", l.QuitSubSystem, why) &&
          resolve(sdl, kLabel, "SDL_GetError", l.GetError, why) &&
          resolve(sdl, kLabel, "SDL_OpenAudioDevice", l.OpenAudioDevice, why) &&
          resolve(sdl, kLabel, "SDL_CloseAudioDevice", l.CloseAudioDevice, why) &&
          resolve(sdl, kLabel, "SDL_PauseAudioDevice", l.PauseAudioDevice, why) &&
          resolve(sdl, kLabel, "SDL_GetAudioDeviceStatus", l.GetAudioDeviceStatus, why)))
        return false;
    // Already loaded by SDL2 where it plays through ALSA; nothing to do where it does not.
    if (void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD))
        alsaSetHandler = reinterpret_cast<AlsaSetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    l.alsaQuiet = &quiet_alsa;
    return true;
}

}  // namespace

const SdlLibrary* sdl_library(std::string& why) {
    return opened_library<SdlLibrary, open_sdl>(why);
}

}  // namespace kvt
