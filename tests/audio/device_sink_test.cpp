// device_sink_test.cpp - the sound device path, through SDL's dummy driver: it takes sound at
// the device's pace, so the machine runs in real time, and the callback thread only drains.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "player/player.h"
#include "tests/virtualpc/test_song.h"
#include "virtualpc/virtual_pc.h"

namespace kvt::testing {
namespace {

TEST(DeviceSink, TheDevicePacesTheMachineWhileASongPlays) {
    // A driver every machine has; a desktop's own device is not needed for this.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    VirtualPcOptions o;
    o.sound = SoundOut::Device;
    o.environment = std::vector<std::string>{};
    VirtualPc pc(o);
    pc.attach();
    std::vector<uint8_t> image = tone_song(4);
    alignas(8) static uint8_t work[PLAYER_WORK_AREA_SIZE];
    ASSERT_EQ(player_init(0, work, 65536, image.data()), 1u);
    const auto start = std::chrono::steady_clock::now();
    player_play(0);
    pc.advance_frames(pc.sample_rate() * 6 / 10);
    player_stop();
    EXPECT_TRUE(pc.finish());
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // 0.6 s of sound cannot have been taken faster than the device plays it, less what its
    // buffers hold. (Only a lower bound: a busy machine takes longer, never shorter.)
    EXPECT_GT(wall, 0.35);
    EXPECT_GE(pc.sink_frames(), pc.sample_rate() * 6 / 10);
}

}  // namespace
}  // namespace kvt::testing
