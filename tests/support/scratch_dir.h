// scratch_dir.h - a private directory for one test, removed with everything in it.
//
// Every test that makes files makes them in a ScratchDir of its own: tests run in parallel,
// and nothing they write outlives them. The directory goes with the object, so also when an
// assertion ends the test early.
#ifndef KVT_TESTS_SUPPORT_SCRATCH_DIR_H
#define KVT_TESTS_SUPPORT_SCRATCH_DIR_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace kvt::test {

class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern = ::testing::TempDir() + "kvt-test-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no scratch directory";
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path of `name` inside the directory.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    std::filesystem::path write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const std::filesystem::path p = path_ / name;
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return p;
    }

    // The names of everything in the directory.
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path_)) {
            names.insert(e.path().filename().string());
        }
        return names;
    }

  private:
    std::filesystem::path path_;
};

}  // namespace kvt::test

#endif
