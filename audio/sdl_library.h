// sdl_library.h - SDL2's audio functions, from the library opened when a device is first
// wanted.
//
// Only playing needs SDL2, and SDL2 brings some fifty shared objects with it (display
// servers, sound servers, their dependencies): loading them costs a command that renders
// to a file or reads a song about ten milliseconds for nothing. So the tools do not link
// SDL2; the device sink opens it at run time. ALSA's error handler, which the sink sets to
// keep ALSA's lookup chatter quiet, comes the same way from the ALSA library SDL2 loads.
#ifndef KVT_AUDIO_SDL_LIBRARY_H
#define KVT_AUDIO_SDL_LIBRARY_H

#include <SDL.h>

#include <string>

namespace kvt {

struct SdlLibrary {
    decltype(&SDL_SetHint) SetHint;
    decltype(&SDL_InitSubSystem) InitSubSystem;
    decltype(&SDL_QuitSubSystem) QuitSubSystem;
    decltype(&SDL_GetError) GetError;
    decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
    decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
    decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
    decltype(&SDL_GetAudioDeviceStatus) GetAudioDeviceStatus;
    // ALSA's snd_lib_error_set_handler, or null where SDL2 plays without ALSA.
    void (*alsaQuiet)();
};

// The library, opened on the first call and kept to the end of the process; null, with
// `why` set, when it cannot be opened or lacks a function.
const SdlLibrary* sdl_library(std::string& why);

}  // namespace kvt

#endif
