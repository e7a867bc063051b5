// playlist.cpp - walking directories for songs.
#include "songtool/playlist.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <random>
#include <system_error>

#include "songtool/cli.h"

namespace kvt::tool {
namespace {

namespace fs = std::filesystem;

// Expands the names given into a flat list of songs. gather_songs takes them in order and hands
// each directory to songs_below, which walks the tree and keeps the regular files that
// has_song_extension accepts; the extension is lowercased first, so SONG.XM counts. Names that are
// not directories skip that test.
bool has_song_extension(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".kvt" || ext == ".xm" || ext == ".mod";
}

std::vector<std::string> songs_below(const std::string& dir) {
    std::vector<std::string> found;
    std::error_code error;
    // With skip_permission_denied, a top directory that may not be opened gives an empty walk
    // without an error, so it ends in the "no songs" message below.
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, error);
    // increment sets error afresh, so a file whose type cannot be read does not end the walk.
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file(error) && has_song_extension(it->path()))
            found.push_back(it->path().string());
    }
    if (error) throw InputError(dir + ": cannot read the directory: " + error.message());
    if (found.empty()) throw InputError(dir + ": no songs (.kvt, .xm, .mod) in the directory");
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

std::vector<std::string> gather_songs(const std::vector<std::string>& names, bool shuffle) {
    if (names.empty()) throw UsageError("no song given");
    std::vector<std::string> songs;
    for (const std::string& name : names) {
        std::error_code error;
        if (fs::is_directory(name, error)) {
            const std::vector<std::string> below = songs_below(name);
            songs.insert(songs.end(), below.begin(), below.end());
        } else {
            // A missing file is reported when the song is read, with the reason.
            songs.push_back(name);
        }
    }
    // Shuffling comes after all names are expanded, so songs of different directories mix.
    if (shuffle) std::shuffle(songs.begin(), songs.end(), std::mt19937(std::random_device{}()));
    return songs;
}

}  // namespace kvt::tool
