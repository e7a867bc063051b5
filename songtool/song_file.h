// song_file.h - loading a song file for the tool: a KVT image, an XM or a MOD module.
#ifndef KVT_SONGTOOL_SONG_FILE_H
#define KVT_SONGTOOL_SONG_FILE_H

#include <cstdint>
#include <string>
#include <vector>

#include "files/bounded_read.h"
#include "xm/convert.h"

namespace kvt::tool {

struct LoadedSong {
    std::string path;
    bool fromXm = false;
    std::string title;  // the song's title; empty when the file names none
    bool fromMod = false;
    ImageBytes image;       // a validated image, ready for player_init
    xm::Warnings warnings;  // of the conversion
    std::vector<std::string> steps;
};

// Reads the whole file, up to the most a song can be (song_size_limit.h). Throws InputError
// "PATH: reason" when it cannot be read, is empty or is larger.
files::InputBytes read_file(const std::string& path);

// Loads a song, whatever its extension: by its content it is a KVT image (validated), an XM
// or a MOD module (converted in memory with `options`). Throws InputError naming the file.
LoadedSong load_song(const std::string& path, const xm::ConvertOptions& options = {});

}  // namespace kvt::tool

#endif
