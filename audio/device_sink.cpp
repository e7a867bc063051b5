// device_sink.cpp - the sound device through SDL2: a ring buffer between the machine's thread
// and the device's callback.
//
// The ring is the only thing the two threads share: one writer (the machine), one reader
// (the callback), each owning its index, handed over with acquire/release. The callback
// never runs player code and never waits; when the ring runs dry it plays silence.
//
// A writer that finds too little room sleeps until the callback has emptied half the ring:
// the callback wakes it only then, so the machine wakes every other period or so (about 15
// times a second), not every millisecond, and renders ahead 50 ms at a time in between.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/audio_sink.h"
#include "audio/sdl_library.h"

namespace kvt {

namespace {

// The device's period: the largest power of two up to 25 ms (1024 frames at 44.1 and 48 kHz).
// Each period wakes the device's thread; a longer one would save some of that, but what the
// device holds is heard after a key (SDL plays out two periods when it closes).
uint16_t period_frames(uint32_t rate) {
    uint32_t frames = 256;
    while (frames * 2 <= rate / 40 && frames < 8192) frames *= 2;
    return static_cast<uint16_t>(frames);
}

// What a writer that waits for room leaves the device when its wake-up is lost: it sleeps
// at most as long as the queued sound lasts, less this.
constexpr auto kWakeMargin = std::chrono::milliseconds(20);

class DeviceSink final : public AudioSink {
  public:
    explicit DeviceSink(uint32_t rate) : rate_(rate), ring_(2 * (rate / 10 + 1)) {}
    ~DeviceSink() override { close(); }

    bool open(std::string& why) {
        sdl_ = sdl_library(why);
        if (sdl_ == nullptr) return false;
        // Signals are ours: SDL must not turn Ctrl-C into an event nobody reads.
        sdl_->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        sdl_->alsaQuiet();
        if (sdl_->InitSubSystem(SDL_INIT_AUDIO) != 0) {
            why = sdl_->GetError();
            return false;
        }
        initialised_ = true;
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(rate_);
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = period_frames(rate_);
        want.callback = &DeviceSink::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        device_ = sdl_->OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            why = sdl_->GetError();
            return false;
        }
        sdl_->PauseAudioDevice(device_, 0);
        return true;
    }

    uint32_t rate() const override { return rate_; }

    bool write(const int16_t* stereo, size_t frames) override {
        if (lost_) return pace_without_device(frames);
        if (cut_) return true;
        const size_t capacity = ring_.size() / 2;
        auto waitingSince = std::chrono::steady_clock::now();
        auto lastLook = waitingSince;
        size_t lastRead = read_.load(std::memory_order_acquire);
        while (frames > 0) {
            const size_t w = write_.load(std::memory_order_relaxed);
            const size_t r = read_.load(std::memory_order_acquire);
            const size_t free = capacity - 1 - (w + capacity - r) % capacity;
            if (free < std::min(frames, capacity / 2)) {
                // The device is behind: this wait is what keeps the machine at real time.
                // A device that takes nothing for half a second has gone away (unplugged,
                // its server stopped): the machine goes on in real time without it.
                const auto t = std::chrono::steady_clock::now();
                if (r != lastRead) lastRead = r, waitingSince = t;
                // A gap between two looks far longer than one wait for room means that the
                // process itself did not run (stopped by Ctrl-Z, the machine suspended): the
                // device is not to blame, and its half second starts again.
                if (t - lastLook > std::chrono::milliseconds(250)) waitingSince = t;
                lastLook = t;
                if (sdl_->GetAudioDeviceStatus(device_) != SDL_AUDIO_PLAYING ||
                    t - waitingSince > std::chrono::milliseconds(500)) {
                    std::fprintf(stderr, "sound device stopped; going on without sound\n");
                    lost_ = true;
                    leave_device();
                    return pace_without_device(frames);
                }
                wait_for_room(capacity / 2);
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
        while (!cut_ &&
               read_.load(std::memory_order_acquire) != write_.load(std::memory_order_relaxed) &&
               std::chrono::steady_clock::now() < limit) {
            wait_for_room(ring_.size() / 2 - 1);
        }
        close();
        return true;
    }

    void cut() noexcept override { cut_ = true; }

    void abandon() noexcept override { close(); }
    const std::string& error() const override { return error_; }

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
            read_.store((r + n) % capacity);  // sequentially consistent: see wanted_
            out += 2 * n;
            frames -= n;
        }
        if (frames > 0) std::memset(out, 0, frames * 2 * sizeof(int16_t));
        // Wakes the writer once the room it waits for is there. Without the lock: the
        // callback must not wait for the machine's thread. A wake-up that comes just before
        // the writer sleeps is lost, and costs the writer only its timeout.
        const size_t wanted = wanted_.load();
        if (wanted != 0 && free_frames() >= wanted) roomMade_.notify_one();
    }

    size_t free_frames() const {
        const size_t capacity = ring_.size() / 2;
        const size_t w = write_.load();
        const size_t r = read_.load();
        return capacity - 1 - (w + capacity - r) % capacity;
    }

    // Sleeps until `frames` of the ring are free, or at most as long as the queued sound
    // lasts less kWakeMargin (at least 5 ms): a lost wake-up (the callback coming in the
    // instant before the sleep) then still leaves sound in the ring, and the writer looks at
    // the device's state often in the half second that makes it count as stopped.
    void wait_for_room(size_t frames) {
        const size_t queued = ring_.size() / 2 - 1 - free_frames();
        const auto lasts = std::chrono::microseconds(queued * 1000000 / rate_);
        const auto limit =
            std::max<std::chrono::microseconds>(lasts - kWakeMargin, std::chrono::milliseconds(5));
        std::unique_lock<std::mutex> lock(waitLock_);
        wanted_.store(frames);
        roomMade_.wait_for(lock, limit, [&] { return free_frames() >= frames; });
        wanted_.store(0);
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
        if (device_ != 0) sdl_->PauseAudioDevice(device_, 1);
        device_ = 0;
        initialised_ = false;
    }

    void close() noexcept {
        if (device_ != 0) {
            sdl_->CloseAudioDevice(device_);
            device_ = 0;
        }
        if (initialised_) {
            sdl_->QuitSubSystem(SDL_INIT_AUDIO);
            initialised_ = false;
        }
    }

    uint32_t rate_;
    std::vector<int16_t> ring_;
    std::atomic<size_t> write_{0};
    std::atomic<size_t> read_{0};
    // What the sleeping writer waits for, in free frames; 0 while it does not wait. The
    // callback stores read_ and then looks here; the writer stores here and then looks at
    // read_: in sequential consistency at least one of them sees the other's store.
    std::atomic<size_t> wanted_{0};
    std::mutex waitLock_;
    std::condition_variable roomMade_;
    const SdlLibrary* sdl_ = nullptr;
    SDL_AudioDeviceID device_ = 0;
    bool initialised_ = false;
    bool lost_ = false;
    bool cut_ = false;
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
