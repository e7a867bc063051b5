// timer_fixture.h - a song on the test machine with a card at 0x220, so that every tick
// shows in the log: the card update of each tick reads voice 0's volume control once.
#ifndef KVT_TESTS_TIMER_TIMER_FIXTURE_H
#define KVT_TESTS_TIMER_TIMER_FIXTURE_H

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "player/player.h"
#include "player/work_area.h"
#include "songimage/image_writer.h"
#include "testmachine/test_machine.h"

namespace kvt {

constexpr uint32_t kCardPort = 0x220;

// One channel, one pattern of 64 empty rows; row 0 may carry an effect.
inline Song quiet_song(uint8_t tempo, std::optional<SongEvent> rowZero = std::nullopt) {
    Song song;
    song.initialTempo = tempo;
    song.orders = {0};
    SongPattern pattern;
    pattern.rows.resize(64);
    if (rowZero) pattern.rows[0].push_back(*rowZero);
    song.patterns.push_back(pattern);
    return song;
}

class TimerTest : public ::testing::Test {
  protected:
    ~TimerTest() override { player_work_area = nullptr; }

    // A machine as at power-on, for the next case of a table.
    void fresh_machine() {
        machine_.reset();
        machine_.emplace();
    }

    // Prepares and starts the song; the log then starts at the timer's installation.
    void start(const Song& song, uint32_t maxPeriod) {
        image_ = write_image(song);
        ASSERT_EQ(
            player_init(PLAYER_OPTION_PORT_GIVEN | kCardPort, area_, maxPeriod, image_.data()), 1u);
        machine_->clear_log();
        installedAt_ = machine_->now();
        player_play(0);
    }

    // Times (since installation) of the ticks so far: each tick's card update reads the
    // volume control of voice 0 once.
    std::vector<uint64_t> tick_times() const {
        std::vector<uint64_t> times;
        for (const PortAccess& a : machine_->accesses())
            if (!a.write && a.port == kCardPort + 0x105) times.push_back(a.time - installedAt_);
        return times;
    }

    // Times (since installation) of the interrupts delivered to the player.
    std::vector<uint64_t> interrupt_times() const {
        std::vector<uint64_t> times;
        for (const Irq0Delivery& d : machine_->irq0_deliveries())
            if (d.time >= installedAt_) times.push_back(d.time - installedAt_);
        return times;
    }

    std::optional<TestMachine> machine_{std::in_place};
    uint64_t installedAt_ = 0;
    std::vector<uint8_t> image_;
    alignas(16) uint8_t area_[PLAYER_WORK_AREA_SIZE];
};

inline std::vector<uint64_t> differences(const std::vector<uint64_t>& times) {
    std::vector<uint64_t> d;
    for (size_t i = 1; i < times.size(); ++i) d.push_back(times[i] - times[i - 1]);
    return d;
}

}  // namespace kvt

#endif
