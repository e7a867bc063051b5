// soxr_library.h - libsoxr's functions, from the library opened when a stretch first needs it.
//
// The card's own ratios to the usual sink rates go through the polyphase filter; libsoxr
// serves only the other rates. Loading it and the OpenMP runtime it brings costs every start
// about a third of a millisecond, so the tools do not link it: the audio output opens it at
// run time, the first time a stretch needs it.
#ifndef KVT_AUDIO_SOXR_LIBRARY_H
#define KVT_AUDIO_SOXR_LIBRARY_H

#include <soxr.h>

#include <string>

namespace kvt {

struct SoxrLibrary {
    decltype(&soxr_io_spec) io_spec;
    decltype(&soxr_quality_spec) quality_spec;
    decltype(&soxr_runtime_spec) runtime_spec;
    decltype(&soxr_create) create;
    decltype(&soxr_process) process;
    decltype(&soxr_delete) destroy;
};

// The library, opened on the first call and kept to the end of the process; null, with
// `why` set, when it cannot be opened or lacks a function.
const SoxrLibrary* soxr_library(std::string& why);

}  // namespace kvt

#endif
