// output_file.h - output written under a temporary name and renamed when complete, so that a
// failure never leaves a half-written file behind.
#ifndef KVT_SONGTOOL_OUTPUT_FILE_H
#define KVT_SONGTOOL_OUTPUT_FILE_H

#include <string>

namespace kvt::tool {

class OutputFile {
  public:
    // Chooses a temporary name beside `path` (created by whoever writes to temp_path()).
    explicit OutputFile(std::string path);
    // Removes the temporary file unless commit() succeeded.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& temp_path() const { return temp_; }
    const std::string& path() const { return path_; }
    // Renames the temporary file to the final name; throws InputError naming the file.
    void commit();

  private:
    std::string path_;
    std::string temp_;
    bool committed_ = false;
};

// Writes bytes to `path` through an OutputFile; throws InputError naming the file.
void write_whole_file(const std::string& path, const void* data, size_t size);

}  // namespace kvt::tool

#endif
