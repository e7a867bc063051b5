// run_time_library.h - a shared library opened while the program runs, and its functions.
//
// The libraries only some commands need (SDL2 for a device, libsoxr for an unusual rate) are
// opened when first wanted instead of linked, so that every other start is spared loading
// them (sdl_library.h, soxr_library.h).
#ifndef KVT_AUDIO_RUN_TIME_LIBRARY_H
#define KVT_AUDIO_RUN_TIME_LIBRARY_H

#include <dlfcn.h>

#include <string>

namespace kvt {

// The library `file`, or null with `why` set (`label` names it when the system says nothing).
inline void* open_run_time_library(const char* file, const char* label, std::string& why) {
    void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* e = dlerror();
        why = e != nullptr ? e : std::string(label) + " cannot be loaded";
    }
    return library;
}

// The function `name` of an opened library into `to`; false, with `why` set, if it lacks it.
template <typename F>
bool resolve(void* library, const char* label, const char* name, F& to, std::string& why) {
    to = reinterpret_cast<F>(dlsym(library, name));
    if (to == nullptr) why = std::string(label) + " has no " + name;
    return to != nullptr;
}

// The functions of a library opened on the first call and kept to the end of the process:
// kOpen opens it and fills them in, false with `why` set when it cannot. Null, with `why`
// set, when that failed.
template <typename Functions, bool (*kOpen)(Functions&, std::string&)>
const Functions* opened_library(std::string& why) {
    struct Opened {
        Functions functions{};
        std::string why;
        bool ok = kOpen(functions, why);
    };
    static const Opened opened;
    if (!opened.ok) {
        why = opened.why;
        return nullptr;
    }
    return &opened.functions;
}

}  // namespace kvt

#endif
