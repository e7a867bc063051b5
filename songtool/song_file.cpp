// song_file.cpp - reading, recognising and checking song files.
#include "songtool/song_file.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>

#include "mod/convert.h"
#include "mod/mod_reader.h"
#include "songimage/facts_block.h"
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
        song.title = read_facts(data).title;
        song.image = std::move(data);
        return song;
    }
    song.fromXm = xm::looks_like_xm(data);
    song.fromMod = !song.fromXm && mod::looks_like_mod(data);
    if (!song.fromXm && !song.fromMod) {
        throw InputError(path + ": not a song (neither a KVT image nor an XM or MOD module)");
    }
    try {
        xm::Conversion c =
            song.fromXm ? xm::convert_xm(data, options) : mod::convert_mod(data, options);
        song.title = c.song.facts.title;
        song.image = std::move(c.image);
        song.warnings = std::move(c.warnings);
        song.steps = std::move(c.steps);
    } catch (const xm::Error& e) {
        throw InputError(path + ": " + e.what());
    }
    return song;
}

}  // namespace kvt::tool
