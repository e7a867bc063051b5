// device_sink.cpp - the sound device through SDL2: a ring buffer between the machine's thread
// and the device's callback.
//
// The ring is the only thing the two threads share: one writer (the machine), one reader
// (the callback), each owning its index, handed over with acquire/release. The callback
// never runs player code and never waits; when the ring runs dry it plays silence.
#include <SDL.h>
#if defined(KVT_HAVE_ALSA)
#include <alsa/asoundlib.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "virtualpc/audio_sink.h"

namespace kvt {

namespace {

#if defined(KVT_HAVE_ALSA)
// ALSA reports every step of a failed device lookup on standard error; the reason that
// matters reaches the user through SDL's error, in our own one-line message.
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}
#endif

class DeviceSink final : public AudioSink {
  public:
    explicit DeviceSink(uint32_t rate) : rate_(rate), ring_(2 * (rate / 10 + 1)) {}
    ~DeviceSink() override { close(); }

    bool open(std::string& why) {
        // Signals are ours: SDL must not turn Ctrl-C into an event nobody reads.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
#if defined(KVT_HAVE_ALSA)
        snd_lib_error_set_handler(&quiet_alsa);
#endif
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            why = SDL_GetError();
            return false;
        }
        initialised_ = true;
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(rate_);
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = &DeviceSink::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            why = SDL_GetError();
            return false;
        }
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    uint32_t rate() const override {
        return rate_;
    }

    bool write(const int16_t* stereo, size_t frames) override {
        if (lost_) return pace_without_device(frames);
        const size_t capacity = ring_.size() / 2;
        auto waitingSince = std::chrono::steady_clock::now();
        size_t lastRead = read_.load(std::memory_order_acquire);
        while (frames > 0) {
            const size_t w = write_.load(std::memory_order_relaxed);
            const size_t r = read_.load(std::memory_order_acquire);
            const size_t free = capacity - 1 - (w + capacity - r) % capacity;
            if (free == 0) {
                // The device is behind: this wait is what keeps the machine at real time.
                // A device that takes nothing for half a second has gone away (unplugged,
                // its server stopped): the machine goes on in real time without it.
                const auto t = std::chrono::steady_clock::now();
                if (r != lastRead) lastRead = r, waitingSince = t;
                if (SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_PLAYING ||
                    t - waitingSince > std::chrono::milliseconds(500)) {
                    std::fprintf(stderr, "sound device stopped; going on without sound\n");
                    lost_ = true;
                    leave_device();
                    return pace_without_device(frames);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            const size_t n = std::min({frames, free, capacity - w});
            std::memcpy(&ring_[2 * w], stereo, n * 2 * sizeof(int16_t));
            write_.store((w + n) % capacity, std::memory_order_release);
            stereo += 2 * n;
            frames -= n;
        }
        return true;
    }

    bool finish() override {
        if (lost_) return true;
        // Let the device play what is still queued, then close it.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (read_.load(std::memory_order_acquire) != write_.load(std::memory_order_relaxed) &&
               std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        close();
        return true;
    }

    void abandon() noexcept override {
        close();
    }
    const std::string& error() const override {
        return error_;
    }

  private:
    static void callback(void* self, Uint8* stream, int len) {
        static_cast<DeviceSink*>(self)->drain(reinterpret_cast<int16_t*>(stream),
                                              static_cast<size_t>(len) / (2 * sizeof(int16_t)));
    }

    void drain(int16_t* out, size_t frames) {
        const size_t capacity = ring_.size() / 2;
        while (frames > 0) {
            const size_t r = read_.load(std::memory_order_relaxed);
            const size_t w = write_.load(std::memory_order_acquire);
            const size_t available = (w + capacity - r) % capacity;
            if (available == 0) break;
            const size_t n = std::min({frames, available, capacity - r});
            std::memcpy(out, &ring_[2 * r], n * 2 * sizeof(int16_t));
            read_.store((r + n) % capacity, std::memory_order_release);
            out += 2 * n;
            frames -= n;
        }
        if (frames > 0) std::memset(out, 0, frames * 2 * sizeof(int16_t));
    }

    // After the device is gone, frames are dropped at the pace they would have played.
    bool pace_without_device(size_t frames) {
        const auto t = std::chrono::steady_clock::now();
        if (!pacing_) pacing_ = true, paceStart_ = t, pacedFrames_ = 0;
        pacedFrames_ += frames;
        const auto due = paceStart_ + std::chrono::microseconds(pacedFrames_ * 1000000 / rate_);
        if (due > t) std::this_thread::sleep_until(due);
        return true;
    }

    // A device stuck in its driver cannot be closed: closing waits for the device's thread,
    // which may never come back from the driver. It is paused instead, which waits only for a
    // callback in progress (after it the callback runs no more, so the ring may go), and left
    // to the end of the process.
    void leave_device() noexcept {
        if (device_ != 0) SDL_PauseAudioDevice(device_, 1);
        device_ = 0;
        initialised_ = false;
    }

    void close() noexcept {
        if (device_ != 0) {
            SDL_CloseAudioDevice(device_);
            device_ = 0;
        }
        if (initialised_) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            initialised_ = false;
        }
    }

    uint32_t rate_;
    std::vector<int16_t> ring_;
    std::atomic<size_t> write_{0};
    std::atomic<size_t> read_{0};
    SDL_AudioDeviceID device_ = 0;
    bool initialised_ = false;
    bool lost_ = false;
    bool pacing_ = false;
    std::chrono::steady_clock::time_point paceStart_;
    uint64_t pacedFrames_ = 0;
    std::string error_;
};

}  // namespace

std::unique_ptr<AudioSink> open_device_sink(uint32_t rate, std::string& why) {
    auto sink = std::make_unique<DeviceSink>(rate);
    if (!sink->open(why)) return nullptr;
    return sink;
}

}  // namespace kvt
