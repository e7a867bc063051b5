// file_sink.cpp - recording the machine's sound to a WAV or FLAC file with libsndfile.
//
// libsndfile writes, seeks and reads back through our own calls on the atomic output's
// temporary file, so that the file is replaced whole or not at all, and a failed write is
// reported with its system reason.
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

#include "audio/audio_sink.h"
#include "audio/wav_size.h"
#include "files/atomic_output.h"

namespace kvt {

namespace {

constexpr uint32_t kChannels = 2;
constexpr uint64_t kFrameBytes = kChannels * sizeof(int16_t);

std::string lower_extension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// The descriptor libsndfile works on, the bytes it wrote that wait to go to the file, and
// the first system error it met. libsndfile hands over a few kilobytes at a time; gathered
// into large writes, a long render takes about half the system time.
// Every other call on the file first writes what waits, so that positions, lengths and
// reads see the file as libsndfile wrote it.
// The kernel copies a write's bytes to the file's page at the file position's offset in it.
// A source whose offset in its page lies a little below that makes the copy's loads wait on
// the stores just made to the same low address bits, several times slower; the gathered bytes
// start half a page from a page's start, and a WAV's writes, which start a header's length
// into a page, never come near that.
struct SinkIo {
    static constexpr size_t kCapacity = 1 << 18;
    static constexpr size_t kPage = 4096;

    int fd = -1;
    int error = 0;
    std::unique_ptr<char[]> storage;  // kCapacity bytes from `pending` on
    char* pending = nullptr;
    size_t used = 0;
};

SinkIo& io_of(void* user) {
    return *static_cast<SinkIo*>(user);
}

// Writes `count` bytes at the file's position; false, with the reason kept, if it failed.
bool write_out(SinkIo& io, const char* p, size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(io.fd, p, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (io.error == 0) io.error = n < 0 ? errno : ENOSPC;
            return false;
        }
        p += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

bool flush(SinkIo& io) {
    const size_t count = io.used;
    io.used = 0;
    return io.error == 0 && write_out(io, io.pending, count);
}

sf_count_t io_length(void* user) {
    SinkIo& io = io_of(user);
    flush(io);
    const off_t here = lseek(io.fd, 0, SEEK_CUR);
    const off_t end = lseek(io.fd, 0, SEEK_END);
    lseek(io.fd, here, SEEK_SET);
    return end;
}

sf_count_t io_seek(sf_count_t offset, int whence, void* user) {
    SinkIo& io = io_of(user);
    flush(io);
    return lseek(io.fd, offset, whence);
}

sf_count_t io_read(void* ptr, sf_count_t count, void* user) {
    SinkIo& io = io_of(user);
    flush(io);
    const ssize_t n = read(io.fd, ptr, static_cast<size_t>(count));
    return n < 0 ? 0 : n;
}

sf_count_t io_write(const void* ptr, sf_count_t count, void* user) {
    SinkIo& io = io_of(user);
    if (io.error != 0 || count <= 0) return 0;
    const auto* p = static_cast<const char*>(ptr);
    auto size = static_cast<size_t>(count);
    if (io.used + size > SinkIo::kCapacity && !flush(io)) return 0;
    if (size >= SinkIo::kCapacity) return write_out(io, p, size) ? count : 0;
    std::memcpy(io.pending + io.used, p, size);
    io.used += size;
    return count;
}

sf_count_t io_tell(void* user) {
    SinkIo& io = io_of(user);
    flush(io);
    return lseek(io.fd, 0, SEEK_CUR);
}

class FileSink final : public AudioSink {
  public:
    FileSink(const std::string& path, uint32_t rate, uint64_t expected_frames)
        : path_(path), rate_(rate) {
        const std::string ext = lower_extension(path);
        SF_INFO info{};
        info.samplerate = static_cast<int>(rate);
        info.channels = kChannels;
        if (ext == "wav") {
            // A plain WAV whenever the longest recording fits one, so that ordinary renders
            // keep their bytes; RF64 (libsndfile's) for longer ones.
            if (wav_data_fits(expected_frames * kFrameBytes)) {
                info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
                wavFrameLimit_ = kWavDataLimit / kFrameBytes;
            } else {
                info.format = SF_FORMAT_RF64 | SF_FORMAT_PCM_16;
            }
        } else if (ext == "flac") {
            info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        } else {
            throw std::runtime_error(path + ": unknown audio file type (use .wav or .flac)");
        }
        out_.emplace(path);
        io_.fd = out_->fd();
        io_.storage = std::make_unique_for_overwrite<char[]>(SinkIo::kCapacity + SinkIo::kPage);
        const size_t offset = reinterpret_cast<uintptr_t>(io_.storage.get()) % SinkIo::kPage;
        io_.pending =
            io_.storage.get() + (SinkIo::kPage + SinkIo::kPage / 2 - offset) % SinkIo::kPage;
        SF_VIRTUAL_IO vio{io_length, io_seek, io_read, io_write, io_tell};
        file_ = sf_open_virtual(&vio, SFM_WRITE, &info, &io_);
        if (file_ == nullptr) {
            const std::string why = sf_strerror(nullptr);
            out_.reset();
            throw std::runtime_error(path + ": cannot write: " + why);
        }
    }
    ~FileSink() override { abandon(); }

    uint32_t rate() const override { return rate_; }

    bool write(const int16_t* stereo, size_t frames) override {
        if (file_ == nullptr) return false;
        if (wavFrameLimit_ && written_ + frames > wavFrameLimit_) {
            error_ = path_ +
                     ": the recording passes 4 GiB, the most a WAV file holds; record to .flac "
                     "or a shorter time";
            abandon();
            return false;
        }
        const sf_count_t n = sf_writef_short(file_, stereo, static_cast<sf_count_t>(frames));
        if (n != static_cast<sf_count_t>(frames)) {
            error_ = write_error(sf_strerror(file_));
            abandon();
            return false;
        }
        written_ += frames;
        return true;
    }

    bool finish() override {
        if (file_ == nullptr) return error_.empty();
        // sf_close writes the headers; a failure there (a full disk) loses the file.
        const int closed = sf_close(file_);
        file_ = nullptr;
        flush(io_);
        if (closed != 0 || io_.error != 0) {
            error_ = write_error(sf_error_number(closed));
            abandon();
            return false;
        }
        try {
            out_->commit();
        } catch (const std::exception& e) {
            error_ = e.what();
            abandon();
            return false;
        }
        out_.reset();
        return true;
    }

    void abandon() noexcept override {
        if (file_ != nullptr) {
            sf_close(file_);
            file_ = nullptr;
        }
        out_.reset();
    }

    const std::string& error() const override { return error_; }

  private:
    // The system's reason when a write failed, else libsndfile's.
    std::string write_error(const char* library_reason) const {
        if (io_.error != 0) return out_->write_error(io_.error);
        return path_ + ": cannot write: " + library_reason;
    }

    std::string path_;
    uint32_t rate_;
    std::optional<files::AtomicOutput> out_;
    SinkIo io_;
    SNDFILE* file_ = nullptr;
    uint64_t wavFrameLimit_ = 0;  // for a plain WAV: the most frames it holds
    uint64_t written_ = 0;
    std::string error_;
};

}  // namespace

std::unique_ptr<AudioSink> open_file_sink(const std::string& path, uint32_t rate,
                                          uint64_t expected_frames) {
    return std::make_unique<FileSink>(path, rate, expected_frames);
}

}  // namespace kvt
