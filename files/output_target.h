// output_target.h - what a named output is, and whether it may be replaced.
//
// An output is always replaced as a whole: written under a temporary name in its directory and
// renamed over it. What the name already is decides whether that is allowed:
//   - nothing: created with the mode the umask gives;
//   - a regular file: replaced, keeping its permission bits (and its owner where the process
//     may set it);
//   - a symbolic link: followed (through every link) and its target replaced as above, so the
//     link and every other name of the target see the new content;
//   - a regular file with other hard links, a read-only file, a directory, a FIFO, a device
//     node or a socket: refused, naming it. Replacing the first would leave the other names
//     with the old content, and the others are no file that a rename may take the place of.
// Nothing is destroyed that the user did not name.
#ifndef KVT_FILES_OUTPUT_TARGET_H
#define KVT_FILES_OUTPUT_TARGET_H

#include <sys/types.h>

#include <string>

namespace kvt::files {

struct OutputTarget {
    std::string named;      // the path as given, for messages
    std::string path;       // where the file goes: `named` with its links followed
    std::string directory;  // the directory of `path` ("." for a bare name)
    std::string name;       // the last component of `path`
    bool exists = false;    // an existing regular file is replaced
    mode_t mode = 0;        // its permission bits, when it exists
    uid_t owner = 0;
    gid_t group = 0;
};

// Follows links and checks that the output may be created or replaced, and that its
// directory exists and is writable; creates nothing. Throws FileError naming the output.
OutputTarget check_output(const std::string& path);

}  // namespace kvt::files

#endif
