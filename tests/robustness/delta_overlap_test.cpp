// delta_overlap_test.cpp - delta-encoded sample data that shares bytes with the parts of the
// image the player reads during play is refused: player_init decodes the samples in place,
// after the validator has looked, and would rewrite a checked pattern or instrument into
// anything. (Found by the play fuzz target: decoded rows ran past the end of the image.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/seed_songs.h"
#include "player/module_image.h"
#include "songimage/validate.h"

namespace kvt::test {
namespace {

struct Overlap {
    const char* name;
    uint32_t (*offset)(const std::vector<uint8_t>& image);  // where the sample data is put
    const char* named;                                      // what the message names
};

const Overlap kOverlaps[] = {
    {"header", [](const std::vector<uint8_t>&) { return 0x40u; }, "the header"},
    {"pattern",
     [](const std::vector<uint8_t>& image) {
         return read_le32(image.data() + header::patternOffsets) + 4;
     },
     "pattern 0"},
    {"instrument",
     [](const std::vector<uint8_t>& image) {
         return read_le32(image.data() + header::instrumentOffsets) + 0x10;
     },
     "instrument 1"},
};

class DeltaSamplesOverlap : public ::testing::TestWithParam<Overlap> {};

TEST_P(DeltaSamplesOverlap, IsRefused) {
    std::vector<uint8_t> image = fuzz::seed_images()[3].bytes;  // delta-encoded samples
    ASSERT_NE(image[header::flags] & kFlagDeltaSamples, 0);
    ASSERT_FALSE(find_image_fault(image));
    write_le32(image.data() + header::sampleDataOffset, GetParam().offset(image));
    const auto fault = find_image_fault(image);
    ASSERT_TRUE(fault);
    EXPECT_NE(fault->find("overlaps " + std::string(GetParam().named)), std::string::npos)
        << *fault;

    // Without delta encoding nothing is rewritten, and shared bytes are only read.
    image[header::flags] &= static_cast<uint8_t>(~kFlagDeltaSamples);
    const auto plain = find_image_fault(image);
    EXPECT_TRUE(!plain || plain->find("overlaps") == std::string::npos) << *plain;
}

INSTANTIATE_TEST_SUITE_P(Blocks, DeltaSamplesOverlap, ::testing::ValuesIn(kOverlaps),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace kvt::test
