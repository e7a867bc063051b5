// inspect_image_body.cpp - the fuzz body of `kvt info`: validator, image reader, listing.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "fuzz/fuzz_bodies.h"
#include "songimage/image_reader.h"
#include "songimage/image_writer.h"
#include "songimage/validate.h"
#include "songtool/commands.h"

namespace kvt::fuzz {
namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// What the reader gives back must describe the image it read: counts within the limits
// that the validator checked, events only for existing channels.
void check_song(const Song& song) {
    require(song.channelCount >= 1 && song.channelCount <= 32);
    require(!song.orders.empty() && song.orders.size() <= 256);
    require(song.restartPosition < song.orders.size());
    require(song.instruments.size() <= 128);
    for (const SongPattern& pattern : song.patterns) {
        require(pattern.rows.size() <= 256);
        for (const auto& row : pattern.rows) {
            int last = -1;
            for (const SongEvent& e : row) {
                require(e.channel < song.channelCount && e.channel > last);
                last = e.channel;
            }
        }
    }
    for (const SongInstrument& ins : song.instruments) {
        require(!ins.volumeEnvelope.points.empty() && ins.volumeEnvelope.points.size() <= 12);
        require(!ins.panningEnvelope.points.empty() && ins.panningEnvelope.points.size() <= 12);
    }
    require(song.sampleData.size() == song.sample8Count + 2 * size_t{song.sample16Count});
}

// Runs `kvt info -v` on the image as the program does, from a file in memory, with its listing
// sent to /dev/null for the while. Refusals come back as exceptions, which the program reports
// as bad input. The duration is left out: it plays the song through, up to an hour of it, and
// playing is the play target's to fuzz.
void list_as_kvt_info(const std::vector<uint8_t>& image) {
    const int fd = memfd_create("song.kvt", 0);
    require(fd >= 0);
    require(write(fd, image.data(), image.size()) == static_cast<ssize_t>(image.size()));
    std::fflush(stdout);
    const int saved_stdout = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    require(saved_stdout >= 0 && null >= 0);
    dup2(null, STDOUT_FILENO);
    try {
        kvt::tool::run_info({"-v", "--no-duration", "/proc/self/fd/" + std::to_string(fd)});
    } catch (const std::exception&) {
    }
    std::fflush(stdout);
    dup2(saved_stdout, STDOUT_FILENO);
    close(saved_stdout);
    close(null);
    close(fd);
}

bool every_pattern_has_rows(const Song& song) {
    for (const SongPattern& pattern : song.patterns) {
        if (pattern.rows.empty()) return false;
    }
    return true;
}

}  // namespace

bool inspect_image(std::span<const uint8_t> input) {
    // An exact copy on the heap, so that a read past the end of the file is a sanitizer report
    // rather than a read of whatever follows the fuzzer's buffer.
    const std::vector<uint8_t> image(input.begin(), input.end());
    if (find_image_fault(image)) return false;
    const Song song = read_image(image);
    check_song(song);

    // Packing what was read gives an image that is accepted again and reads back the same.
    // Pattern numbers without data come back empty and would pack as patterns of 0 rows, so
    // those songs are left out of the round trip.
    list_as_kvt_info(image);

    if (every_pattern_has_rows(song)) {
        const std::vector<uint8_t> packed = write_image(song);
        require(!find_image_fault(packed));
        require(write_image(read_image(packed)) == packed);
    }
    return true;
}

}  // namespace kvt::fuzz
