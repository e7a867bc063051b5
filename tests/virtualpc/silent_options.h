// silent_options.h - a virtual PC for tests: no sound, an empty inherited environment.
#ifndef KVT_TESTS_VIRTUALPC_SILENT_OPTIONS_H
#define KVT_TESTS_VIRTUALPC_SILENT_OPTIONS_H

#include <string>
#include <vector>

#include "virtualpc/machine_options.h"

namespace kvt::testing {

inline VirtualPcOptions silent() {
    VirtualPcOptions o;
    o.sound = SoundOut::None;
    o.environment = std::vector<std::string>{};
    return o;
}

}  // namespace kvt::testing

#endif
