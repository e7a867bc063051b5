// make_seeds.cpp - writes the seed corpora of the fuzz targets.
//
// Usage: make_seeds OUT_DIR FIXTURE_DIR [IMAGE.kvt ...]
// OUT_DIR/<target>/ receives the seed songs (seed_songs.h) in the target's input form, every
// regression fixture of FIXTURE_DIR/<target>/ (so that the fuzzer starts from each input that
// once failed), and the further images named (the demo tune) for the image targets. Every
// seed image is checked with the validator first: a seed that is refused is a fault here.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "fuzz/seed_songs.h"
#include "songimage/validate.h"

namespace fs = std::filesystem;

namespace {

bool write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: make_seeds OUT_DIR FIXTURE_DIR [IMAGE.kvt ...]\n";
        return 2;
    }
    const fs::path out = argv[1];
    const fs::path fixtures = argv[2];
    const char* image_targets[] = {"fuzz_image_play", "fuzz_image_info"};

    std::vector<kvt::fuzz::NamedImage> images = kvt::fuzz::seed_images();
    for (int i = 3; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::cerr << argv[i] << ": cannot be read\n";
            return 1;
        }
        images.push_back({fs::path(argv[i]).filename().string(),
                          {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}});
    }
    for (const auto& image : images) {
        if (const auto fault = kvt::find_image_fault(image.bytes)) {
            std::cerr << "seed " << image.name << " is refused: " << *fault << "\n";
            return 1;
        }
    }

    std::error_code ec;
    for (const char* target : image_targets) {
        fs::create_directories(out / target);
        for (const auto& image : images) {
            if (!write_file(out / target / image.name, image.bytes)) {
                std::cerr << (out / target / image.name).string() << ": cannot be written\n";
                return 1;
            }
        }
    }
    fs::create_directories(out / "fuzz_xm_convert");
    for (const auto& xm : kvt::fuzz::seed_xm_files()) {
        if (!write_file(out / "fuzz_xm_convert" / xm.name, xm.bytes)) {
            std::cerr << (out / "fuzz_xm_convert" / xm.name).string() << ": cannot be written\n";
            return 1;
        }
    }
    for (const char* target : {"fuzz_image_play", "fuzz_image_info", "fuzz_xm_convert"}) {
        if (!fs::is_directory(fixtures / target)) continue;
        for (const auto& entry : fs::directory_iterator(fixtures / target)) {
            if (!entry.is_regular_file()) continue;
            fs::copy_file(entry.path(),
                          out / target / ("fixture-" + entry.path().filename().string()),
                          fs::copy_options::overwrite_existing, ec);
            if (ec) {
                std::cerr << entry.path().string() << ": " << ec.message() << "\n";
                return 1;
            }
        }
    }
    return 0;
}
