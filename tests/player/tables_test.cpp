// tables_test.cpp - VolumeTable and WaveformTables against their definitions, computed here
// independently (bit counting and floating-point sine), and at the entries people quote.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "player/song_setup.h"
#include "player/work_area.h"

namespace kvt {
namespace {

// Builds both lookup tables in a zeroed work area owned by the test, then compares them with fixed
// values and with formulas worked out in the tests. SetUp points the global player_work_area at
// the block before it calls the builders, because they take no argument and the helpers read the
// results back through work_area(). googletest makes a new fixture for each test, so the tables
// are rebuilt each time.
class TablesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::memset(block_, 0, sizeof block_);
        player_work_area = reinterpret_cast<PlayerWorkArea*>(block_);
        build_volume_table();
        build_waveform_tables();
    }
    const uint16_t* volume() { return work_area().volumeTable; }
    // The waveforms lie end to end, 256 entries each: waveform 2 at position 129 is entry 641.
    int wave(int w, int p) { return work_area().waveformTables[w * 256 + p]; }

    alignas(64) uint8_t block_[PLAYER_WORK_AREA_SIZE];
};

TEST_F(TablesTest, VolumeTableQuotedEntries) {
    const struct {
        int index;
        uint16_t value;
    } cases[] = {{0, 0},        {1, 0x7000},   {2, 0x8000},   {3, 0x8800},
                 {128, 0xE000}, {254, 0xEFC0}, {255, 0xEFE0}, {256, 0xEFFF}};
    for (const auto& c : cases) EXPECT_EQ(volume()[c.index], c.value) << "entry " << c.index;
}

TEST_F(TablesTest, VolumeTableIsExponentAndLeftAlignedMantissa) {
    // Entry 256 is left out because it breaks the formula: it would give 0xF000, while the table
    // holds 0xEFFF.
    for (uint32_t v = 1; v < 256; ++v) {
        const uint32_t n = 32 - static_cast<uint32_t>(__builtin_clz(v));
        // Drops the leading one bit and scales the rest to 12 bits. For v = 3, n is 2 and the
        // mantissa 1 * 2048 = 0x800, which under exponent 8 gives 0x8800.
        const uint32_t mantissa = (v - (1u << (n - 1))) * (4096u >> (n - 1));
        EXPECT_EQ(volume()[v], ((6 + n) << 12) | mantissa) << "entry " << v;
    }
    for (uint32_t v = 1; v <= 256; ++v) EXPECT_GT(volume()[v], volume()[v - 1]) << v;
}

TEST_F(TablesTest, WaveformQuotedEntries) {
    const struct {
        int wave, pos, value;
    } cases[] = {
        {0, 0, 0},     {0, 64, 64},  {0, 128, 0},   {0, 192, -64},  // sine
        {1, 127, 64},  {1, 128, 64}, {1, 129, -63}, {1, 255, 0},    // rising ramp
        {2, 0, -64},   {2, 1, 64},   {2, 128, 64},  {2, 129, -64},  // square
        {3, 128, -64}, {3, 129, 63},                                // falling ramp
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wave(c.wave, c.pos), c.value) << "waveform " << c.wave << " at " << c.pos;
    }
}

TEST_F(TablesTest, WaveformsMatchTheirDefinitions) {
    for (int p = 0; p < 256; ++p) {
        const double s = 64.0 * std::sin(2.0 * M_PI * p / 256.0);
        // Half away from zero; exact zeros of the sine stay 0 despite rounding noise.
        const int sine = static_cast<int>(std::round(std::fabs(s) < 1e-9 ? 0.0 : s));
        EXPECT_EQ(wave(0, p), sine) << "sine at " << p;
        // Integer division makes the steps two positions wide: 127 and 128 both give 64, 129 gives
        // -63 and 255 gives 0.
        const int ramp = p <= 128 ? (p + 1) / 2 : -((256 - p) / 2);
        EXPECT_EQ(wave(1, p), ramp) << "rising ramp at " << p;
        EXPECT_EQ(wave(2, p), (p >= 1 && p <= 128) ? 64 : -64) << "square at " << p;
        EXPECT_EQ(wave(3, p), -ramp) << "falling ramp at " << p;
    }
}

}  // namespace
}  // namespace kvt
