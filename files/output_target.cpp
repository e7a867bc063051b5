// output_target.cpp - following an output's links and deciding whether it may be replaced.
#include "files/output_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "files/file_error.h"

namespace kvt::files {

namespace {

// As many links as the kernel itself follows in one path.
constexpr int kMostLinks = 40;

std::string kind_refused(mode_t mode) {
    if (S_ISDIR(mode)) return "is a directory";
    if (S_ISFIFO(mode)) return "is a FIFO; only regular files are written";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device; only regular files are written";
    if (S_ISSOCK(mode)) return "is a socket; only regular files are written";
    if (!S_ISREG(mode)) return "is no regular file";
    return "";
}

}  // namespace

// Follows links by hand with lstat, since AtomicOutput renames its temporary file over name in
// directory: both must belong to the final file, or the rename would replace the link itself.
OutputTarget check_output(const std::string& path) {
    namespace fs = std::filesystem;
    OutputTarget t;
    t.named = path;
    if (path.empty()) throw FileError("the output file has an empty name");
    fs::path p = path;
    std::string label = path;
    // Forty links are followed; a forty-first, met with links at 40, is refused, which also ends a
    // loop of links.
    for (int links = 0;; ++links) {
        struct stat st {};
        if (lstat(p.c_str(), &st) != 0) {
            // A missing file is no error, even at the end of a link: the link's destination is
            // then what gets created.
            if (errno == ENOENT) break;
            throw FileError(label + ": cannot write: " + std::strerror(errno));
        }
        if (S_ISLNK(st.st_mode)) {
            if (links == kMostLinks) throw FileError(path + ": too many levels of links");
            std::error_code ec;
            const fs::path to = fs::read_symlink(p, ec);
            if (ec) throw FileError(label + ": cannot read the link: " + ec.message());
            // A relative link counts from its own directory: out/a pointing to ../b gives
            // out/../b.
            p = to.is_absolute() ? to : p.parent_path() / to;
            label = path + " (a link to " + p.string() + ")";
            continue;
        }
        if (const std::string refused = kind_refused(st.st_mode); !refused.empty()) {
            throw FileError(label + ": " + refused);
        }
        if (st.st_nlink > 1) {
            throw FileError(label + ": has " + std::to_string(st.st_nlink - 1) +
                            " other hard link(s), which replacing it would leave with the old "
                            "content; refused");
        }
        // Renaming needs write permission on the directory only, so without this check a read-only
        // file would be replaced.
        if (access(p.c_str(), W_OK) != 0) throw FileError(label + ": is read-only; refused");
        t.exists = true;
        // Permission, set-id and sticky bits, without the file type; commit() hands them to
        // fchmod.
        t.mode = st.st_mode & 07777;
        t.owner = st.st_uid;
        t.group = st.st_gid;
        break;
    }
    t.path = p.string();
    t.name = p.filename().string();
    t.directory = p.has_parent_path() ? p.parent_path().string() : ".";
    // A path that does not exist gets here unchecked by kind_refused: "new/" has an empty last
    // part.
    if (t.name.empty() || t.name == "." || t.name == "..")
        throw FileError(label + ": is a directory");
    struct stat dir {};
    if (stat(t.directory.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode)) {
        throw FileError(label + ": cannot be created: its directory does not exist");
    }
    // Creating and renaming entries takes both write and search permission.
    if (access(t.directory.c_str(), W_OK | X_OK) != 0) {
        throw FileError(label + ": cannot be created: its directory is not writable (" +
                        std::strerror(errno) + ")");
    }
    return t;
}

}  // namespace kvt::files
