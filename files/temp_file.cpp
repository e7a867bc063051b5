// temp_file.cpp - unpredictable temporary names, created exclusively.
#include "files/temp_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

namespace kvt::files {

namespace {

constexpr int kRandomLetters = 10;
// Enough draws that only a directory full of planted names makes creation fail.
constexpr int kAttempts = 100;

void random_bytes(uint8_t* out, size_t n) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = getrandom(out + got, n - got, 0);
        if (r > 0) {
            got += static_cast<size_t>(r);
        } else if (errno != EINTR) {
            break;
        }
    }
    if (got == n) return;
    // Without the kernel's generator, mix what differs between runs and between calls.
    static uint64_t state = 0;
    state += static_cast<uint64_t>(getpid()) * 0x9E3779B97F4A7C15u ^
             reinterpret_cast<uintptr_t>(&got) ^ static_cast<uint64_t>(time(nullptr));
    for (size_t i = got; i < n; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        out[i] = static_cast<uint8_t>(state >> 56);
    }
}

}  // namespace

std::string temp_name_for(const std::string& output_name, long name_max) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    uint8_t raw[kRandomLetters];
    random_bytes(raw, sizeof raw);
    std::string tail = ".";
    for (uint8_t b : raw) tail += kLetters[b % (sizeof kLetters - 1)];
    const size_t room = static_cast<size_t>(name_max) - 1 - tail.size();
    return "." + output_name.substr(0, room) + tail;
}

TempFile create_temp_file(int dir_fd, const std::string& output_name,
                          const std::function<std::string()>& next_name) {
    // The cleanup of a signal holds names of at most NAME_MAX bytes, as do most file systems.
    long name_max = fpathconf(dir_fd, _PC_NAME_MAX);
    if (name_max < 32 || name_max > NAME_MAX) name_max = NAME_MAX;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        TempFile t;
        t.name = next_name ? next_name() : temp_name_for(output_name, name_max);
        t.fd = openat(dir_fd, t.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0600);
        if (t.fd >= 0) return t;
        if (errno != EEXIST) break;
    }
    return {};
}

}  // namespace kvt::files
