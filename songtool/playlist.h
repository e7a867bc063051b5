// playlist.h - the songs a command was given: files as named, directories searched for songs.
#ifndef KVT_SONGTOOL_PLAYLIST_H
#define KVT_SONGTOOL_PLAYLIST_H

#include <string>
#include <vector>

namespace kvt::tool {

// The songs of `names` in the order given. A file is taken as it is named, whatever its
// extension; a directory gives the files below it, at any depth, whose extension is a song's
// (.kvt, .xm, .mod, in any case), in the order of their paths (byte order, so the same tree
// gives the same list everywhere). With `shuffle` the whole list is put in a random order.
// Throws UsageError when nothing is given and InputError naming a directory that cannot be
// read or holds no song; a missing file is left for reading the song to report.
std::vector<std::string> gather_songs(const std::vector<std::string>& names, bool shuffle);

}  // namespace kvt::tool

#endif
