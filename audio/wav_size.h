// wav_size.h - how much sound a plain WAV file can hold.
//
// A WAV file's RIFF chunk gives its size in 32 bits, so a file stays below 4 GiB; the header
// and its chunks before the data take well under the margin kept here. Data beyond it would
// wrap the sizes and readers would see a short file: such recordings are RF64 files instead.
#ifndef KVT_AUDIO_WAV_SIZE_H
#define KVT_AUDIO_WAV_SIZE_H

#include <cstdint>

namespace kvt {

constexpr uint64_t kWavDataLimit = 0xFFFFFFFFu - 4096;

// Whether `data_bytes` of sound fit a plain WAV file (0: the length is not known in advance,
// and the recording stops with an error before it would pass the limit).
constexpr bool wav_data_fits(uint64_t data_bytes) {
    return data_bytes <= kWavDataLimit;
}

}  // namespace kvt

#endif
