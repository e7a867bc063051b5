// file_sink.cpp - recording the machine's sound to a WAV or FLAC file with libsndfile.
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "audio/audio_sink.h"
#include "console/process_cleanup.h"

namespace kvt {

namespace {

std::string lower_extension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

class FileSink final : public AudioSink {
  public:
    FileSink(const std::string& path, uint32_t rate) : path_(path), rate_(rate) {
        const std::string ext = lower_extension(path);
        SF_INFO info{};
        info.samplerate = static_cast<int>(rate);
        info.channels = 2;
        if (ext == "wav") {
            info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        } else if (ext == "flac") {
            info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        } else {
            throw std::runtime_error(path + ": unknown audio file type (use .wav or .flac)");
        }
        temp_ = path + ".part" + std::to_string(::getpid());
        file_ = sf_open(temp_.c_str(), SFM_WRITE, &info);
        if (file_ == nullptr) {
            throw std::runtime_error(path + ": cannot write: " + sf_strerror(nullptr));
        }
        // A signal that ends the program must not leave the partial file behind.
        cleanup_remove_file_on_signal(temp_.c_str());
    }
    ~FileSink() override { abandon(); }

    uint32_t rate() const override { return rate_; }

    bool write(const int16_t* stereo, size_t frames) override {
        if (file_ == nullptr) return false;
        const sf_count_t n = sf_writef_short(file_, stereo, static_cast<sf_count_t>(frames));
        if (n != static_cast<sf_count_t>(frames)) {
            error_ = path_ + ": cannot write: " + sf_strerror(file_);
            abandon();
            return false;
        }
        return true;
    }

    bool finish() override {
        if (file_ == nullptr) return error_.empty();
        // sf_close writes the headers; a failure there (a full disk) loses the file.
        const int closed = sf_close(file_);
        file_ = nullptr;
        if (closed != 0) {
            error_ = path_ + ": cannot write: " + sf_error_number(closed);
        } else if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
            error_ = path_ + ": cannot rename the finished recording into place";
        } else {
            cleanup_remove_file_on_signal(nullptr);
            temp_.clear();
            return true;
        }
        abandon();
        return false;
    }

    void abandon() noexcept override {
        if (file_ != nullptr) {
            sf_close(file_);
            file_ = nullptr;
        }
        if (!temp_.empty()) {
            std::remove(temp_.c_str());
            cleanup_remove_file_on_signal(nullptr);
            temp_.clear();
        }
    }

    const std::string& error() const override { return error_; }

  private:
    std::string path_;
    std::string temp_;
    uint32_t rate_;
    SNDFILE* file_ = nullptr;
    std::string error_;
};

}  // namespace

std::unique_ptr<AudioSink> open_file_sink(const std::string& path, uint32_t rate) {
    return std::make_unique<FileSink>(path, rate);
}

}  // namespace kvt
