// sound_device_test.cpp - no sound device, or one that stops taking sound while a song plays:
// the programs say so on standard error and go on, silently and in real time, to their normal
// end.
//
// A device that goes away is SDL's disk audio driver writing into a pipe whose reader takes a
// little sound and then stops reading, but keeps the pipe open: the device's thread blocks in
// the driver, as with an unplugged card or a hung sound server. The program must reach the end
// of its song while the device is stuck. (The reader drains the pipe only then, because the
// disk driver writes through C stdio, which flushes at exit: an artefact of this stand-in.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/seed_songs.h"
#include "tests/robustness/child_process.h"
#include "tests/support/scratch_dir.h"

namespace kvt::test {
namespace {

struct Player {
    const char* name;
    std::vector<std::string> argv;  // SONG stands for a song file
    // Printed once the song has played on to its end (the demo), or well after the device
    // stopped (kvt play's status line at one second, shown on a terminal only).
    const char* endMarker;
    const char* endMarkerInAPipe;
};

const Player kPlayers[] = {
    {"demo", {KVT_DEMO, "--key-after", "2"}, "thanks for listening", "thanks for listening"},
    {"kvt_play", {KVT_TOOL, "play", "-t", "2", "SONG"}, "0:01", ""},
};

void PrintTo(const Player& p, std::ostream* os) {
    *os << p.name;
}

std::vector<std::string> command(const Player& p, const ScratchDir& dir) {
    const auto song = dir.write("song.kvt", fuzz::seed_images()[1].bytes);
    std::vector<std::string> argv;
    for (const std::string& a : p.argv) argv.push_back(a == "SONG" ? song.string() : a);
    return argv;
}

// Reads `take` bytes from the pipe, then holds it open unread until released; then reads it
// to its end.
class StallingReader {
  public:
    StallingReader(const std::string& fifo, size_t take) {
        thread_ = std::thread([this, fifo, take] {
            const int fd = open(fifo.c_str(), O_RDONLY);
            if (fd < 0) return;
            std::vector<char> buffer(65536);
            size_t got = 0;
            while (got < take || released_) {
                const ssize_t n = read(fd, buffer.data(), buffer.size());
                if (n <= 0) break;
                got += static_cast<size_t>(n);
                while (got >= take && !released_) usleep(10000);
            }
            close(fd);
        });
    }
    ~StallingReader() {
        release();
        thread_.join();
    }
    void release() { released_ = true; }

  private:
    std::atomic<bool> released_{false};
    std::thread thread_;
};

class SoundDevice : public ::testing::TestWithParam<Player> {};

TEST_P(SoundDevice, NoneToOpenPlaysOnInSilence) {
    ScratchDir dir;
    ChildOptions options;
    options.setEnv = {"SDL_AUDIODRIVER=no-such-driver"};
    options.timeoutSeconds = 20;
    const ChildResult r = run_child(command(GetParam(), dir), options);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("no sound device"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find(GetParam().endMarkerInAPipe), std::string::npos) << r.out;
}

TEST_P(SoundDevice, OneThatStopsWhilePlayingIsLeftBehind) {
    ScratchDir dir;
    const std::string fifo = (dir.path() / "device").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    StallingReader reader(fifo, 64 * 1024);  // about a third of a second of sound
    PtyChild child(command(GetParam(), dir), {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + fifo});
    ASSERT_TRUE(child.wait_for_output("sound device stopped", 15)) << child.output();
    const size_t stopped = child.output().find("sound device stopped");
    EXPECT_TRUE(child.wait_for_output_after(stopped, GetParam().endMarker, 15))
        << "the song did not go on while the device was stuck";
    reader.release();
    const ChildResult r = child.wait(15);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Players, SoundDevice, ::testing::ValuesIn(kPlayers),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace kvt::test
