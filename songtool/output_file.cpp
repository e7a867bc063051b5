// output_file.cpp - write to a temporary name, then rename.
#include "songtool/output_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "songtool/cli.h"

namespace kvt::tool {

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
    // The temporary name sits in the same folder, so the rename never crosses file systems.
    temp_ = path_ + ".part" + std::to_string(getpid());
}

OutputFile::~OutputFile() {
    if (!committed_) std::remove(temp_.c_str());
}

void OutputFile::commit() {
    if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
        throw InputError(path_ + ": cannot write: " + std::strerror(errno));
    }
    committed_ = true;
}

void write_whole_file(const std::string& path, const void* data, size_t size) {
    OutputFile out(path);
    std::FILE* f = std::fopen(out.temp_path().c_str(), "wb");
    if (!f) throw InputError(path + ": cannot write: " + std::strerror(errno));
    const bool ok = std::fwrite(data, 1, size, f) == size;
    const int saved = errno;
    if (std::fclose(f) != 0 || !ok) {
        throw InputError(path + ": cannot write: " + std::strerror(ok ? errno : saved));
    }
    out.commit();
}

}  // namespace kvt::tool
