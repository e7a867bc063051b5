// entry_points_test.cpp - prepare, play, stop, volume and the getters, on the test machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "player/player.h"
#include "player/work_area.h"
#include "songimage/image_writer.h"
#include "testmachine/test_machine.h"

namespace kvt {
namespace {

// Drives the player's entry points on a simulated machine and checks their results, the work area
// and the port writes. The order is player_init on an image, player_play, timer ticks, then
// player_stop. The fixture owns the machine and the work area; each test owns its image and keeps
// it alive, since the work area holds addresses into it. A position has the order in its high byte
// and the row in its low byte, and at speed 1 it moves on by one row a tick.
constexpr uint32_t kNoCard = PLAYER_OPTION_PORT_GIVEN;
// The port sits in the low bits beside the flag, so kNoCard, the flag alone, means port 0 without
// a look at the environment.
constexpr uint32_t kCard = PLAYER_OPTION_PORT_GIVEN | 0x220;

// Three patterns of four rows at speed 1, so that every tick reads a row.
Song three_patterns() {
    Song song;
    song.initialSpeed = 1;
    song.restartPosition = 1;
    song.orders = {0, 1, 2};
    for (int p = 0; p < 3; ++p) {
        SongPattern pattern;
        pattern.rows.resize(4);
        song.patterns.push_back(pattern);
    }
    // The values run from 3 to 251, so every channel has its own panning and none has the 0 of a
    // cleared record.
    for (uint32_t c = 0; c < 32; ++c) song.channelPanning[c] = static_cast<uint8_t>(8 * c + 3);
    return song;
}

class EntryTest : public ::testing::Test {
  protected:
    // The non-zero fill ensures that zeros found after the first player_init were written by it
    // and were not there by chance.
    EntryTest() { std::memset(area_, 0xA5, sizeof area_); }
    // The global pointer would outlive area_, which goes away with the fixture.
    ~EntryTest() override { player_work_area = nullptr; }

    // The 65536 comes back as maxTimerPeriod and is also the first wait in run_ticks; later ticks
    // are 23868 counts apart. Because of that first wait, run_ticks is called once after a
    // player_play.
    uint32_t init(uint32_t options, std::vector<uint8_t>& image) {
        return player_init(options, area_, 65536, image.data());
    }
    PlayerWorkArea& area() { return *reinterpret_cast<PlayerWorkArea*>(area_); }
    // Runs the timer until n ticks have been computed since installation.
    void run_ticks(int n) { machine_.advance(65536 + static_cast<uint64_t>(n - 1) * 23868); }

    // Compares whole records byte by byte, so a leftover in any field makes it fail. The zero fill
    // covers the padding of the expected record too.
    bool channels_clear_but_panning(const Song& song) {
        for (uint32_t c = 0; c < kChannelRecords; ++c) {
            ChannelState expected;
            std::memset(&expected, 0, sizeof expected);
            expected.panning = song.channelPanning[c];
            if (std::memcmp(&area().channels[c], &expected, sizeof expected) != 0) return false;
        }
        return true;
    }

    TestMachine machine_;
    alignas(16) uint8_t area_[PLAYER_WORK_AREA_SIZE];
};

template <typename T, size_t N>
bool all_zero(const T (&values)[N]) {
    return std::all_of(values, values + N, [](T v) { return v == 0; });
}

TEST_F(EntryTest, RefusedImageIsLeftUntouched) {
    Song song = three_patterns();
    song.flags = 0x04;  // delta-encoded: a decode would show in the sample bytes
    song.sampleData = {2, 14, 44, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    song.sample8Count = 16;
    const std::vector<uint8_t> good = write_image(song);
    for (const char* magic : {"KVT\x01", "kVT\0", "KVU\0", "XVT\0", "KVTX"}) {
        SCOPED_TRACE(testing::Message() << "magic " << std::string(magic, 4));
        std::vector<uint8_t> image = good;
        std::memcpy(image.data(), magic, 4);
        const std::vector<uint8_t> before = image;
        machine_.clear_log();
        EXPECT_EQ(init(kCard, image), 0u);
        EXPECT_EQ(image, before);
        EXPECT_TRUE(machine_.accesses().empty());  // no upload
        PlayerState& s = area().state;
        EXPECT_EQ(s.masterVolume, 64);
        EXPECT_EQ(s.maxTimerPeriod, 65536u);
        EXPECT_EQ(s.gusPort, 0x220u);
        EXPECT_TRUE(all_zero(area().volumeTable));
        EXPECT_TRUE(all_zero(area().waveformTables));
        // Everything else is zero too: clear those three and compare with a zero block.
        s.masterVolume = 0;
        s.maxTimerPeriod = 0;
        s.gusPort = 0;
        EXPECT_TRUE(all_zero(area_));
    }
}

TEST_F(EntryTest, OptionsGiveThePortOrLeaveItToTheEnvironment) {
    struct Case {
        uint32_t options;
        uint32_t port;
    };
    // The first ULTRASND field is read as hexadecimal, so 260 gives port 0x260. The PATH entry
    // ahead of it has to be passed over.
    machine_.set_environment({"PATH=C:\\", "ULTRASND=260,1,1,11,11"});
    const Case cases[] = {
        {0x80000000u, 0},      // no card, no lookup
        {0x80000240u, 0x240},  // the caller's port
        {0x00000220u, 0x260},  // bit 31 clear: other bits ignored, the environment decides
        {0x7FFFFFFFu, 0x260}, {0x00000000u, 0x260},
    };
    Song song = three_patterns();
    for (const Case& c : cases) {
        std::vector<uint8_t> image = write_image(song);
        EXPECT_EQ(init(c.options, image), 1u) << std::hex << c.options;
        EXPECT_EQ(area().state.gusPort, c.port) << std::hex << c.options;
    }
    machine_.set_environment({});
    std::vector<uint8_t> image = write_image(song);
    init(0, image);
    EXPECT_EQ(area().state.gusPort, 0u);
}

TEST_F(EntryTest, AcceptedImageWithoutACardPlaysSilently) {
    Song song = three_patterns();
    std::vector<uint8_t> image = write_image(song);
    ASSERT_EQ(init(kNoCard, image), 1u);
    EXPECT_EQ(area().state.masterVolume, 64);
    // Even the panning is still 0 here; the song's values are in the channels only after
    // player_play.
    EXPECT_TRUE(all_zero(reinterpret_cast<uint8_t(&)[sizeof area().channels]>(area().channels)));
    EXPECT_EQ(area().volumeTable[256], 0xEFFF);
    EXPECT_EQ(area().waveformTables[64], 64);

    player_play(0);
    run_ticks(6);  // rows 0..3 of order 0, rows 0..1 of order 1
    EXPECT_EQ(player_get_position(), 0x0101);
    player_stop();
    // Only the timer's ports were touched.
    for (const PortAccess& a : machine_.accesses()) EXPECT_LE(a.port, 0x43) << describe(a);
    EXPECT_EQ(area().state.activeVoices, 0u);
}

TEST_F(EntryTest, InitTwiceDecodesTheSamplesOnce) {
    Song song = three_patterns();
    song.flags = 0x04;
    // The image stores differences modulo 256: 2, then 14 - 2 = 12, then 44 - 14 = 30. The step
    // from 0x80 to 0x7F becomes 0xFF, so the decoding sum has to wrap.
    song.sampleData = {2, 14, 44, 0x80, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    song.sample8Count = 16;
    std::vector<uint8_t> image = write_image(song);
    const ModuleHeader stored{image.data()};
    const uint8_t* samples = image.data() + stored.sampleDataOffset();
    ASSERT_EQ(samples[1], 12);  // stored as differences
    ASSERT_EQ(samples[2], 30);

    std::vector<std::vector<uint8_t>> uploads;
    std::vector<std::vector<const uint8_t*>> addresses;
    for (int pass = 0; pass < 2; ++pass) {
        machine_.clear_log();
        EXPECT_EQ(init(kCard, image), 1u) << "pass " << pass;
        std::vector<uint8_t> uploaded;
        // For a card at 0x220, port 0x327 is the data port of its sample memory, so the writes to
        // it are the uploaded bytes in order.
        for (const PortAccess& a : machine_.accesses())
            if (a.port == 0x327 && a.write) uploaded.push_back(static_cast<uint8_t>(a.value));
        uploads.push_back(uploaded);
        const ModuleHeaderCopy& h = area().header;
        addresses.emplace_back(std::begin(h.patternAddresses), std::end(h.patternAddresses));
        addresses.back().insert(addresses.back().end(), std::begin(h.instrumentAddresses),
                                std::end(h.instrumentAddresses));
    }
    // The first pass decodes in place and clears this bit, so the second leaves the samples alone.
    // Decoding twice would turn 2, 14, 44 into 2, 16, 60.
    EXPECT_EQ(image[0x1A] & 0x04, 0);
    EXPECT_TRUE(std::equal(song.sampleData.begin(), song.sampleData.end(), samples));
    EXPECT_EQ(uploads[0], song.sampleData);
    EXPECT_EQ(uploads[1], song.sampleData);
    EXPECT_EQ(addresses[0], addresses[1]);
    // Addresses that agree between the passes could still be equally wrong, so one is compared
    // with its real place in the image.
    EXPECT_EQ(area().header.patternAddresses[1], image.data() + stored.patternOffset(1));
}

TEST_F(EntryTest, PlayStartsTheCardBeforeTheTimerAndStopRemovesTheTimerFirst) {
    std::vector<uint8_t> image = write_image(three_patterns());
    ASSERT_EQ(init(kCard, image), 1u);
    machine_.clear_log();
    player_play(0);
    std::vector<std::string> log = machine_.log();
    EXPECT_EQ(log.front(), "out8 0x323 0x4C");  // the card's reset
    // The timer comes last, so no tick can reach a card that is still being set up. A count
    // written as two zero bytes stands for 65536.
    EXPECT_EQ(std::vector<std::string>(log.end() - 4, log.end()),
              (std::vector<std::string>{"out8 0x220 0x09", "out8 0x043 0x34", "out8 0x040 0x00",
                                        "out8 0x040 0x00"}));
    EXPECT_EQ(area().state.activeVoices, 14u);
    machine_.clear_log();
    player_stop();
    log = machine_.log();
    // On stop the timer goes first, so no tick can write to the card during its reset.
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 4),
              (std::vector<std::string>{"out8 0x043 0x34", "out8 0x040 0x00", "out8 0x040 0x00",
                                        "out8 0x323 0x4C"}));
    EXPECT_EQ(log.back(), "out8 0x220 0x08");
}

TEST_F(EntryTest, PlayStopPlayAgainStartsAfreshWhereAsked) {
    Song song = three_patterns();
    // A sync effect on order 0, row 1, to show that the second start clears it.
    song.patterns[0].rows[1].push_back(SongEvent{0, std::nullopt, 0, std::nullopt, 0x1C, 0x2A});
    std::vector<uint8_t> image = write_image(song);
    ASSERT_EQ(init(kNoCard, image), 1u);
    // Set between init and play to show that a start keeps the caller's volume instead of going
    // back to 64.
    player_set_volume(40);

    player_play(0);
    EXPECT_EQ(player_get_position(), 0x0000);
    EXPECT_TRUE(channels_clear_but_panning(song));
    run_ticks(3);
    EXPECT_EQ(player_get_position(), 0x0002);
    EXPECT_EQ(player_get_sync(), 0x2A);
    // No player_init runs before the second start, so player_play itself has to clear these
    // values.
    area().channels[0].volume = 33;  // left over from the first run
    area().channels[31].keyOn = 1;
    player_stop();
    // The getters still answer after the stop.
    EXPECT_EQ(player_get_position(), 0x0002);
    EXPECT_EQ(player_get_sync(), 0x2A);

    player_play(2);
    EXPECT_EQ(player_get_position(), 0x0200);  // before the first tick: row 0, its own start
    EXPECT_EQ(player_get_sync(), 0);
    EXPECT_TRUE(channels_clear_but_panning(song));
    EXPECT_EQ(area().state.masterVolume, 40);
    run_ticks(2);
    EXPECT_EQ(player_get_position(), 0x0201);
    player_stop();
    EXPECT_EQ(area().state.masterVolume, 40);
}

TEST_F(EntryTest, StartAtOrBeyondTheOrderCountPlaysFromTheRestartPosition) {
    // 3 is the order count itself, the first start out of range. With the restart position at 1, a
    // fall back to order 0 would show as 0x0000.
    for (uint32_t start : {3u, 4u, 255u, 0x12345u}) {
        std::vector<uint8_t> image = write_image(three_patterns());
        ASSERT_EQ(init(kNoCard, image), 1u);
        player_play(start);
        run_ticks(1);
        EXPECT_EQ(player_get_position(), 0x0100) << "start " << start;
        player_stop();
    }
}

TEST_F(EntryTest, MasterVolumeIsStoredAtMost64) {
    std::vector<uint8_t> image = write_image(three_patterns());
    ASSERT_EQ(init(kNoCard, image), 1u);
    struct Case {
        uint8_t given;
        uint8_t stored;
    };
    // 65 is the first value to be cut and 255 the largest a byte holds. The volume is stored
    // without a player_play.
    for (Case c :
         {Case{0, 0}, Case{1, 1}, Case{63, 63}, Case{64, 64}, Case{65, 64}, Case{255, 64}}) {
        player_set_volume(c.given);
        EXPECT_EQ(area().state.masterVolume, c.stored) << int{c.given};
    }
}

}  // namespace
}  // namespace kvt
