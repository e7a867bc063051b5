// mod_builder.h - assembles small MOD files byte by byte for the conversion tests.
//
// It writes the layout from its documented offsets and shares nothing with the reader, so
// that a wrong offset in the reader cannot be hidden by the same one here.
#ifndef KVT_TESTS_MOD_MOD_BUILDER_H
#define KVT_TESTS_MOD_MOD_BUILDER_H

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace kvt::test {

struct ModCell {
    uint8_t sample = 0;
    uint16_t period = 0;
    uint8_t effect = 0;
    uint8_t param = 0;
};

struct ModSampleSpec {
    std::string name;
    std::vector<int8_t> data;  // the stored length is data.size() / 2 words
    uint8_t finetune = 0;      // the stored byte
    uint8_t volume = 64;
    uint16_t loopStart = 0, loopLength = 0;  // as stored (words, or bytes in old files)
};

struct ModSpec {
    std::string title = "a small song";
    std::string signature = "M.K.";  // empty: a 15-sample Soundtracker file
    uint32_t channels = 4;
    uint8_t length = 1;
    uint8_t restart = 127;
    std::vector<uint8_t> orders = {0};  // the rest of the 128 entries are 0
    // Patterns with all their channels, rows x channels row-major; a FLT8 file stores each as
    // two 4-channel halves.
    std::vector<std::vector<ModCell>> patterns = {std::vector<ModCell>(64 * 4)};
    std::vector<ModSampleSpec> samples;  // at most 31 (15 without a signature)
};

std::vector<uint8_t> build_mod(const ModSpec& spec);

// A pattern of `channels` channels, empty but for the (row, channel, cell) given.
std::vector<ModCell> mod_pattern(uint32_t channels,
                                 const std::vector<std::tuple<uint32_t, uint32_t, ModCell>>& cells);

}  // namespace kvt::test

#endif
