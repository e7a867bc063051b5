// song_setup.cpp - preparing a song in the work area (the header copy with addresses, the
// delta decoding of the samples) and resetting it for play.
#include "player/song_setup.h"

#include "player/shared_access.h"

namespace kvt {

namespace {

constexpr uint32_t kTickLengthDividend = 2983615;
constexpr uint8_t kFullGlobalVolume = 64;

void zero_bytes(uint8_t* p, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) p[i] = 0;
}

}  // namespace

void copy_header(const uint8_t* image) {
    ModuleHeaderCopy& h = song();
    // Everything before the offset tables keeps the image's layout (pinned in work_area.h).
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&h);
    for (uint32_t i = 0; i < header::instrumentOffsets; ++i) bytes[i] = image[i];
    const ModuleHeader stored{image};
    for (uint32_t i = 0; i < header::kMaxInstruments; ++i) {
        h.instrumentAddresses[i] = image + stored.instrumentOffset(i);
    }
    for (uint32_t i = 0; i < header::kMaxPatterns; ++i) {
        h.patternAddresses[i] = image + stored.patternOffset(i);
    }
}

void decode_delta_samples(uint8_t* image) {
    const ModuleHeader stored{image};
    if ((stored.flags() & kFlagDeltaSamples) == 0) return;
    // Cleared first: a second player_init on the same image must find plain data.
    image[header::flags] = static_cast<uint8_t>(stored.flags() & ~kFlagDeltaSamples);
    uint8_t* p = image + stored.sampleDataOffset();
    const uint32_t count8 = stored.sample8Count();
    uint8_t sum8 = 0;
    for (uint32_t i = 0; i < count8; ++i) {
        sum8 = static_cast<uint8_t>(sum8 + p[i]);
        p[i] = sum8;
    }
    // The 16-bit run starts its sum again from 0.
    p += count8;
    const uint32_t count16 = stored.sample16Count();
    uint16_t sum16 = 0;
    for (uint32_t i = 0; i < count16; ++i) {
        sum16 = static_cast<uint16_t>(sum16 + read_le16(p + 2 * i));
        write_le16(p + 2 * i, sum16);
    }
}

void reset_song(uint32_t startOrder) {
    PlayerState& s = state();
    const ModuleHeaderCopy& h = song();
    store_shared(s.orderPosition, startOrder);
    // Every start at or beyond the order count means the restart position. jumpOrder -1 is
    // "no switch pending", so a start above INT32_MAX is held at INT32_MAX, still beyond.
    s.jumpOrder = static_cast<int32_t>(startOrder > 0x7FFFFFFFu ? 0x7FFFFFFFu : startOrder);
    store_shared(s.currentRow, 0u);

    ChannelState* channels = work_area().channels;
    zero_bytes(reinterpret_cast<uint8_t*>(channels), sizeof(ChannelState) * kChannelRecords);
    for (uint32_t c = 0; c < kChannelRecords; ++c) {
        channels[c].panning = h.channelPanning[c];
        // The records' card values are gone with them: no output is kept either. Until the
        // first row is read, every channel may have tick handlers.
        forget_channel_output(channels[c]);
        work_area().channelMemos[c].tickHandlers = 1;
    }

    s.globalVolume = kFullGlobalVolume;
    s.jumpRow = 0;
    store_shared(s.syncValue, static_cast<uint8_t>(0));
    s.speed = h.initialSpeed;
    // One tick short of a full row, so that the first tick reads row 0.
    s.tickCounter = static_cast<uint8_t>(h.initialSpeed - 1);
    // A tempo of 0 breaks the image's rules; it plays as tempo 1 rather than faulting the
    // machine with a division by zero inside player_play.
    const uint32_t tempo = h.initialTempo != 0 ? h.initialTempo : 1;
    s.tickLength = kTickLengthDividend / tempo;
}

}  // namespace kvt
