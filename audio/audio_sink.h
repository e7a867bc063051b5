// audio_sink.h - where the virtual PC's sound goes: the sound device, a file, or nowhere.
//
// Sinks take interleaved 16-bit stereo frames at their own rate. A device sink blocks in
// write() while its buffer is full: that is what paces the machine to real time when it
// plays to the speakers. A file sink takes frames as fast as they come, so a render runs as
// fast as the machine goes and its bytes depend only on what was played.
#ifndef KVT_AUDIO_AUDIO_SINK_H
#define KVT_AUDIO_AUDIO_SINK_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kvt {

class AudioSink {
  public:
    virtual ~AudioSink() = default;

    virtual uint32_t rate() const = 0;
    // Takes `frames` stereo frames. Gives false when the frames could not be taken (a full
    // disk); error() then says why and nothing more should be written.
    virtual bool write(const int16_t* stereo, size_t frames) = 0;
    // Ends the output: a device plays out what it holds and closes, a file is completed and
    // gets its final name. Gives false with error() set when that fails; the partial file is
    // then gone.
    virtual bool finish() = 0;
    // Drops what a device still holds and all written after it, so that finish() closes it
    // at once: a listener who quits wants silence now, not the last tenth of a second. A
    // file keeps everything (the default).
    virtual void cut() noexcept {}
    // Gives up the output: a file's partial data is removed. Safe to call more than once.
    virtual void abandon() noexcept = 0;
    virtual const std::string& error() const = 0;
};

// A WAV or FLAC file, 16-bit stereo, the format from the extension (.wav, .flac, in any
// case), written as a whole or not at all (files/atomic_output.h): it replaces `path` at
// finish(). `expected_frames` is the longest the recording can be (0: not known): a WAV that
// would hold more than 4 GiB of sound is an RF64 file, and one of unknown length fails
// before it passes that. Throws std::runtime_error naming the file and the reason when it
// cannot be created.
std::unique_ptr<AudioSink> open_file_sink(const std::string& path, uint32_t rate,
                                          uint64_t expected_frames = 0);

// The sound device through SDL2 (the audio driver as SDL chooses it, SDL_AUDIODRIVER
// included). The device's callback only drains a ring buffer of about 100 ms; all else runs
// on the caller's thread. Gives null and sets `why` when no device can be opened.
std::unique_ptr<AudioSink> open_device_sink(uint32_t rate, std::string& why);

}  // namespace kvt

#endif
