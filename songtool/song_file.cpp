// song_file.cpp - reading, recognising and checking song files.
#include "songtool/song_file.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>

#include "songimage/validate.h"
#include "songtool/cli.h"
#include "xm/xm_reader.h"

namespace kvt::tool {

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputError(path + ": cannot open: " + std::strerror(errno));
    std::vector<uint8_t> data;
    try {
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        // The stream buffer throws when the read itself fails (a directory, for one).
        throw InputError(path + ": cannot read: " + std::strerror(errno));
    }
    if (in.bad()) throw InputError(path + ": cannot read: " + std::strerror(errno));
    if (data.empty()) throw InputError(path + ": empty file");
    return data;
}

LoadedSong load_song(const std::string& path, const xm::ConvertOptions& options) {
    LoadedSong song;
    song.path = path;
    std::vector<uint8_t> data = read_file(path);
    const bool kvt =
        data.size() >= 4 && data[0] == 'K' && data[1] == 'V' && data[2] == 'T' && data[3] == 0;
    if (kvt) {
        if (auto fault = find_image_fault(data, options.cardMemory)) {
            throw InputError(path + ": bad KVT image: " + *fault);
        }
        song.image = std::move(data);
        return song;
    }
    if (xm::looks_like_xm(data)) {
        try {
            xm::Conversion c = xm::convert_xm(data, options);
            song.fromXm = true;
            song.image = std::move(c.image);
            song.warnings = std::move(c.warnings);
            song.steps = std::move(c.steps);
        } catch (const xm::Error& e) {
            throw InputError(path + ": " + e.what());
        }
        return song;
    }
    throw InputError(path + ": not a song (neither a KVT image nor an XM module)");
}

}  // namespace kvt::tool
