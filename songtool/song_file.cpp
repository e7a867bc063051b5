// song_file.cpp - reading, recognising and checking song files.
#include "songtool/song_file.h"

#include "buffers/scoped_arena.h"
#include "files/bounded_read.h"
#include "files/file_error.h"
#include "mod/convert.h"
#include "mod/mod_reader.h"
#include "songimage/facts_block.h"
#include "songimage/validate.h"
#include "songtool/cli.h"
#include "songtool/song_size_limit.h"
#include "xm/xm_reader.h"

namespace kvt::tool {

files::InputBytes read_file(const std::string& path) {
    files::InputBytes data;
    try {
        data = files::read_bounded(path, kSongFileLimit, "a song");
    } catch (const files::FileError& e) {
        throw InputError(e.what());
    }
    if (data.empty()) throw InputError(path + ": empty file");
    return data;
}

LoadedSong load_song(const std::string& path, const xm::ConvertOptions& options) {
    LoadedSong song;
    song.path = path;
    // The file's bytes and then every sample's values, taken from one region: at most two
    // values a byte of the file (4-bit ADPCM), two bytes a value, and the halves that fitting
    // the card may add. Only the pages written take memory; the rest is address space.
    const buffers::ScopedArena arena(9 * size_t{kSongFileLimit});
    const files::InputBytes data = read_file(path);
    const bool kvt =
        data.size() >= 4 && data[0] == 'K' && data[1] == 'V' && data[2] == 'T' && data[3] == 0;
    if (kvt) {
        if (auto fault = find_image_fault(data, options.cardMemory)) {
            throw InputError(path + ": bad KVT image: " + *fault);
        }
        song.title = read_facts(data).title;
        song.image.assign(data.begin(), data.end());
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
