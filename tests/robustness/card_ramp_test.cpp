// card_ramp_test.cpp - a card that never reports the end of a volume ramp (a broken card, or
// something else at the configured port): the driver's wait gives up, every tick ends well
// inside its timer period, and the song goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "player/module_image.h"
#include "player/player.h"
#include "player/work_area.h"
#include "songimage/image_writer.h"
#include "testmachine/test_machine.h"

namespace kvt::test {
namespace {

constexpr uint8_t kVolumeControlRead = 0x8D;

// The heaviest load of the card update: 32 channels, a note on every channel at every row, a
// row at every tick.
std::vector<uint8_t> notes_everywhere(uint8_t tempo) {
    Song song;
    song.channelCount = 32;
    song.initialSpeed = 1;
    song.initialTempo = tempo;
    song.flags = kFlagLinearFrequencies;
    song.minPeriod = -16 * 256 * 12;
    song.maxPeriod = 16 * 256 * 12;
    for (uint32_t i = 0; i < 64; ++i) song.sampleData.push_back(static_cast<uint8_t>(i * 4));
    song.sample8Count = 64;
    SongInstrument instrument;
    instrument.samples.push_back(SongSample{0, 0, 63, kVoiceLoop});
    song.instruments.push_back(instrument);
    SongPattern pattern;
    pattern.rows.resize(16);
    for (uint32_t r = 0; r < pattern.rows.size(); ++r) {
        for (uint8_t c = 0; c < 32; ++c) {
            SongEvent e;
            e.channel = c;
            e.note = static_cast<uint8_t>(24 + (r + c) % 48);
            e.instrument = 1;
            pattern.rows[r].push_back(e);
        }
    }
    song.patterns.push_back(pattern);
    song.orders = {0};
    return write_image(song);
}

struct Tick {
    uint64_t busy;    // counts from the interrupt to the handler's last port access
    uint64_t period;  // counts from this interrupt to the next
};

// Plays `interrupts` timer interrupts on `machine` (one port access costs one count, about
// 0.84 us, as on the ISA bus) and gives how long each interrupt kept the processor.
// `row` receives the row at which the song stands at the end.
std::vector<Tick> play(TestMachine& machine, std::vector<uint8_t>& image, uint32_t interrupts,
                       uint32_t& row) {
    machine.set_access_cost(1);
    std::vector<uint8_t> area(PLAYER_WORK_AREA_SIZE);
    EXPECT_EQ(player_init(PLAYER_OPTION_PORT_GIVEN | 0x220, area.data(), 65536, image.data()), 1u);
    machine.clear_log();
    player_play(0);
    const size_t first = machine.irq0_deliveries().size();
    while (machine.irq0_deliveries().size() < first + interrupts + 1) {
        machine.advance(state().timerPeriod);
    }
    row = player_get_position() & 0xFF;
    player_stop();
    std::vector<Tick> ticks;
    const auto& deliveries = machine.irq0_deliveries();
    const auto& accesses = machine.accesses();
    size_t a = 0;
    for (size_t i = first; i < first + interrupts; ++i) {
        const uint64_t start = deliveries[i].time;
        const uint64_t next = deliveries[i + 1].time;
        uint64_t last = start;
        while (a < accesses.size() && accesses[a].time < next) {
            if (accesses[a].time >= start) last = accesses[a].time + 1;
            ++a;
        }
        ticks.push_back({last - start, next - start});
    }
    return ticks;
}

class CardNeverEndsARamp : public ::testing::TestWithParam<uint8_t> {};

// At every tempo, from the first tick on, the interrupt takes at most half of its period,
// and the song moves on from row to row.
TEST_P(CardNeverEndsARamp, EveryTickTakesAtMostHalfItsPeriod) {
    TestMachine machine;
    machine.fix_card_read(TestMachine::kAnyVoice, kVolumeControlRead, 0x00);  // ramp running
    std::vector<uint8_t> image = notes_everywhere(GetParam());
    uint32_t row = 0;
    const std::vector<Tick> ticks = play(machine, image, 40, row);
    uint64_t worst = 0;
    for (size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_LE(2 * ticks[i].busy, ticks[i].period)
            << "interrupt " << i << ": " << ticks[i].busy << " of " << ticks[i].period;
        worst = std::max(worst, ticks[i].busy * 1000 / ticks[i].period);
    }
    RecordProperty("worst_permille_of_period", static_cast<int>(worst));
    EXPECT_GT(machine.card_reads_of(kVolumeControlRead), 2048u) << "the wait ran out";
    EXPECT_NE(row, 0u) << "the song moves on";
}

INSTANTIATE_TEST_SUITE_P(Tempos, CardNeverEndsARamp, ::testing::Values(32, 125, 255),
                         [](const auto& p) { return "tempo_" + std::to_string(p.param); });

}  // namespace
}  // namespace kvt::test
