// effect_driver.h - drives the effect handlers of one channel through the dispatch table on a
// bare work area, tick by tick, the way the sequencer calls them: the tick copies, the row
// handlers of an event on the row tick, then the tick handlers on every tick. The channel
// output is left out, so tickVolume is seen before the output stage.
#ifndef KVT_TESTS_EFFECTS_EFFECT_DRIVER_H
#define KVT_TESTS_EFFECTS_EFFECT_DRIVER_H

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "player/module_image.h"
#include "player/work_area.h"

namespace kvt::test {

// One channel's effect and volume byte (0 = none).
struct FxEvent {
    uint8_t effect = kNoEffect;
    uint8_t param = 0;
    uint8_t volume = 0;
};

// Bounds of the pitch clamp in the tests (those of the embedded tune).
constexpr int32_t kMinPeriod = -18432;
constexpr int32_t kMaxPeriod = 24576;

class EffectDriver {
  public:
    // A zeroed work area with built waveform tables, one channel, the given pitch mode and
    // the bounds above (period mode: 453..109568, the range of the 96 notes).
    explicit EffectDriver(bool linear = true);
    ~EffectDriver();
    EffectDriver(const EffectDriver&) = delete;
    EffectDriver& operator=(const EffectDriver&) = delete;

    ChannelState& channel() { return work_area().channels[0]; }
    PlayerState& player() { return state(); }

    // A row of `speed` ticks that carries `event`: the channel after each tick.
    std::vector<ChannelState> row(FxEvent event, uint32_t speed);
    // A repeat of the same row in a pattern delay: `speed` ticks, rowTick 0 throughout.
    std::vector<ChannelState> repeat(uint32_t speed);
    // The global volume after each tick of the last row() or repeat().
    const std::vector<uint8_t>& globalVolumes() const { return globalVolumes_; }

  private:
    void start_tick();
    std::vector<uint8_t> globalVolumes_;
    alignas(64) uint8_t block_[PLAYER_WORK_AREA_SIZE];
    PlayerWorkArea* previous_;
};

// One field of every snapshot, as ints for readable comparisons.
template <typename F>
std::vector<int> field(const std::vector<ChannelState>& ticks, F get) {
    std::vector<int> out;
    for (const ChannelState& c : ticks) out.push_back(static_cast<int>(get(c)));
    return out;
}

// Prints a case of a parameterised test as its name, in failure messages.
template <typename Case>
requires requires(const Case& c) {
    std::string{c.name};
}
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Names the instances of a parameterised test after the `name` of their case.
struct CaseName {
    template <typename P>
    std::string operator()(const testing::TestParamInfo<P>& info) const {
        return info.param.name;
    }
};

}  // namespace kvt::test

#endif
