// soxr_library.cpp - opening libsoxr at run time.
#include "audio/soxr_library.h"

#include "audio/run_time_library.h"

namespace kvt {

namespace {

// Fills a table of libsoxr's functions on the first call to soxr_library; later calls get the same
// table, or the same failure reason without another try.
constexpr const char* kLabel = "libsoxr";

bool open_soxr(SoxrLibrary& l, std::string& why) {
    void* soxr = open_run_time_library("libsoxr.so.0", kLabel, why);
    // The chain stops at the first failure, so why keeps that reason and the pointers after it
    // stay null.
    return soxr != nullptr && resolve(soxr, kLabel, "soxr_io_spec", l.io_spec, why) &&
           resolve(soxr, kLabel, "soxr_quality_spec", l.quality_spec, why) &&
           resolve(soxr, kLabel, "soxr_runtime_spec", l.runtime_spec, why) &&
           resolve(soxr, kLabel, "soxr_create", l.create, why) &&
           resolve(soxr, kLabel, "soxr_process", l.process, why) &&
           resolve(soxr, kLabel, "soxr_delete", l.destroy, why);
}

}  // namespace

const SoxrLibrary* soxr_library(std::string& why) {
    return opened_library<SoxrLibrary, open_soxr>(why);
}

}  // namespace kvt
