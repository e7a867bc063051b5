// file_sink.cpp - recording the machine's sound to a WAV or FLAC file with libsndfile.
//
// libsndfile writes, seeks and reads back through our own calls on the atomic output's
// temporary file, so that the file is replaced whole or not at all, and a failed write is
// reported with its system reason.
#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>

#include "audio/audio_sink.h"
#include "audio/wav_size.h"
#include "files/atomic_output.h"
#include "files/direct_writer.h"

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

// libsndfile's calls on the file, on the writer that keeps the file's view (direct_writer.h).
// It hands over a few kilobytes at a time, writes the header first and patches it at the end.
files::DirectWriter& writer_of(void* user) {
    return *static_cast<files::DirectWriter*>(user);
}

sf_count_t io_length(void* user) {
    return static_cast<sf_count_t>(writer_of(user).length());
}

sf_count_t io_seek(sf_count_t offset, int whence, void* user) {
    files::DirectWriter& w = writer_of(user);
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
    const auto base = whence == SEEK_CUR   ? static_cast<sf_count_t>(w.position())
                      : whence == SEEK_END ? static_cast<sf_count_t>(w.length())
                                           : 0;
    if (offset < -base) return -1;
    w.seek(static_cast<uint64_t>(base + offset));
    return base + offset;
}

sf_count_t io_read(void* ptr, sf_count_t count, void* user) {
    if (count <= 0) return 0;
    const int64_t n = writer_of(user).read(ptr, static_cast<size_t>(count));
    return n < 0 ? 0 : n;
}

sf_count_t io_write(const void* ptr, sf_count_t count, void* user) {
    if (count <= 0) return 0;
    return writer_of(user).write(ptr, static_cast<size_t>(count)) ? count : 0;
}

sf_count_t io_tell(void* user) {
    return static_cast<sf_count_t>(writer_of(user).position());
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
        writer_.emplace(out_->fd());
        SF_VIRTUAL_IO vio{io_length, io_seek, io_read, io_write, io_tell};
        file_ = sf_open_virtual(&vio, SFM_WRITE, &info, &*writer_);
        if (file_ == nullptr) {
            const std::string why = sf_strerror(nullptr);
            writer_.reset();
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
        const bool written = writer_->finish();
        if (closed != 0 || !written) {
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
        if (writer_ && writer_->error() != 0) return out_->write_error(writer_->error());
        return path_ + ": cannot write: " + library_reason;
    }

    std::string path_;
    uint32_t rate_;
    std::optional<files::AtomicOutput> out_;
    std::optional<files::DirectWriter> writer_;  // on out_'s file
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
