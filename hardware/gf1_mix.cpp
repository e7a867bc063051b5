// gf1_mix.cpp - the GF1's mixer: every active voice, frame by frame, into 16-bit stereo.
//
// What a voice gives each frame is defined frame by frame (gf1_chip.h): the interpolated
// sample at its position times its volume and pan, then one step of movement and one of the
// ramp. Most frames of a voice are alike, though: it moves by the same step and its volume
// stays or moves by the same step until it reaches a boundary or a ramp limit, which it
// does only every few hundred frames. So the mixer cuts a voice's frames into runs that
// reach no boundary (Gf1Voice::free_position_steps, free_ramp_steps), mixes each run with a
// plain add for the movement and a gain fixed for the run (or stepped with the ramp), and
// leaves the frame that reaches a boundary to advance_position / advance_ramp. A run whose
// gain is 0 (volume in the lowest octave) only moves. The output is the same, bit for bit,
// as mixing every frame with the full tests.
#include <algorithm>

#include "hardware/gf1_chip.h"
#include "hardware/gf1_gain.h"

namespace kvt {

using namespace gf1;

namespace {

// The volume law of gf1_gain.h split for 32-bit arithmetic: a contribution is
// (sample * mult) >> shift, which is exactly (sample * volume_gain_q24(index)) >> 24
// because the gain is mult << e and shifting left by e then right by 24 is shifting right
// by 24 - e. mult is 0 in the lowest octave, where the gain is 0.
struct Gain {
    int32_t mult;
    uint32_t shift;
};

Gain gain_of(uint32_t volume) {
    const uint32_t index = volume >> kVolumeFraction;
    const uint32_t e = (index >> 8) & 15;
    const int32_t mult = e == 0 ? 0 : static_cast<int32_t>(256 + (index & 255));
    return {mult, 24 - e};
}

static_assert(kVolumeMax >> kVolumeFraction == 0xFFF);
static_assert(kFirstAudibleVolume >> kVolumeFraction == 0x100);

// The sample at a 20.9 position, interpolated with the next memory location by the 9-bit
// fraction.
template <bool kWide>
inline int32_t sample_at(const uint8_t* dram, uint32_t position) {
    // Positions are 29-bit, so the address is within the 20 bits of memory.
    const uint32_t a = position >> 9;
    const int32_t frac = static_cast<int32_t>(position & 511);
    if constexpr (kWide) {
        // A 16-bit voice's address is a word index: bits 19..18 pick the 256 KiB bank, bits
        // 16..0 the word within it, bit 17 is ignored; the next word wraps inside the bank.
        const uint32_t bank = a & 0xC0000;
        const uint32_t b0 = bank | ((a & 0x1FFFF) << 1);
        const uint32_t b1 = bank | (((a + 1) & 0x1FFFF) << 1);
        const int32_t s0 = static_cast<int16_t>(dram[b0] | (dram[b0 + 1] << 8));
        const int32_t s1 = static_cast<int16_t>(dram[b1] | (dram[b1 + 1] << 8));
        return s0 + (((s1 - s0) * frac) >> 9);
    } else {
        // The samples are b * 256, so ((s1 - s0) * frac) >> 9 is ((b1 - b0) * frac) >> 1;
        // dram[kDramSize] mirrors dram[0].
        const int32_t b0 = static_cast<int8_t>(dram[a]);
        const int32_t b1 = static_cast<int8_t>(dram[a + 1]);
        return b0 * 256 + (((b1 - b0) * frac) >> 1);
    }
}

// Smallest and largest contribution seen, for the voice's peak.
struct Range {
    int32_t lo = 0;
    int32_t hi = 0;
    void add(int32_t c) {
        lo = std::min(lo, c);
        hi = std::max(hi, c);
    }
    uint32_t magnitude() const {
        return std::max(static_cast<uint32_t>(hi),
                        static_cast<uint32_t>(-static_cast<int64_t>(lo)));
    }
};

inline void accumulate(int32_t* acc, int32_t c, PanGain pan) {
    acc[0] += (c * pan.left) >> 15;
    acc[1] += (c * pan.right) >> 15;
}

// `frames` frames of a voice that reaches no boundary and whose volume does not move.
template <bool kWide, bool kMeter>
void mix_steady_run(const uint8_t* dram, Gf1Voice& v, PanGain pan, int32_t* acc, size_t frames,
                    Range& range) {
    const int32_t step = v.position_step();
    const int32_t n = static_cast<int32_t>(frames);
    const Gain g = gain_of(v.volume);
    if (g.mult == 0) {
        v.current = static_cast<uint32_t>(static_cast<int32_t>(v.current) + n * step);
        return;
    }
    uint32_t pos = v.current;
    const int32_t mult = g.mult;
    const uint32_t shift = g.shift;
    const int32_t left = pan.left;
    const int32_t right = pan.right;
    int32_t lo = range.lo;
    int32_t hi = range.hi;
    for (int32_t f = 0; f < n; ++f) {
        const int32_t c = (sample_at<kWide>(dram, pos) * mult) >> shift;
        if constexpr (kMeter) {
            lo = c < lo ? c : lo;
            hi = c > hi ? c : hi;
        }
        acc[2 * f] += (c * left) >> 15;
        acc[2 * f + 1] += (c * right) >> 15;
        pos += static_cast<uint32_t>(step);
    }
    range.lo = lo;
    range.hi = hi;
    v.current = pos;
}

// `frames` frames of a voice whose ramp runs, reaching neither a boundary nor a ramp limit.
template <bool kWide, bool kMeter>
void mix_ramp_run(const uint8_t* dram, Gf1Voice& v, PanGain pan, int32_t* acc, size_t frames,
                  Range& range) {
    const int32_t step = v.position_step();
    const int32_t rampStep = v.ramp_step();
    const int32_t n = static_cast<int32_t>(frames);
    const int32_t lastVolume = static_cast<int32_t>(v.volume) + (n - 1) * rampStep;
    if (std::max(static_cast<int32_t>(v.volume), lastVolume) <
        static_cast<int32_t>(kFirstAudibleVolume)) {
        // The whole run lies in the silent octave (a ramp down to the bottom ending).
        v.current = static_cast<uint32_t>(static_cast<int32_t>(v.current) + n * step);
        v.volume = static_cast<uint32_t>(lastVolume + rampStep);
        return;
    }
    uint32_t pos = v.current;
    uint32_t volume = v.volume;
    for (int32_t f = 0; f < n; ++f) {
        const Gain g = gain_of(volume);
        const int32_t c = (sample_at<kWide>(dram, pos) * g.mult) >> g.shift;
        if constexpr (kMeter) range.add(c);
        accumulate(acc + 2 * f, c, pan);
        pos += static_cast<uint32_t>(step);
        volume += static_cast<uint32_t>(rampStep);
    }
    v.current = pos;
    v.volume = volume;
}

}  // namespace

template <bool kWide, bool kMeter>
void Gf1Chip::mix_voice_as(Gf1Voice& v, uint32_t index, int32_t* acc, size_t frames) {
    const uint8_t* dram = dram_.data();
    const PanGain pan = kPanGains[v.pan & 15];
    Range range;
    size_t f = 0;
    while (f < frames) {
        if (!v.running() && !v.ramping()) {
            // Nothing moves any more: the voice gives the same value every remaining frame.
            const Gain g = gain_of(v.volume);
            if (g.mult == 0) break;
            const int32_t c = (sample_at<kWide>(dram, v.current) * g.mult) >> g.shift;
            range.add(c);
            for (; f < frames; ++f) accumulate(acc + 2 * f, c, pan);
            break;
        }
        const size_t run =
            std::min<size_t>({frames - f, v.free_position_steps(), v.free_ramp_steps()});
        if (run == 0) {
            // The frame that reaches a boundary or a ramp limit: the full rules.
            const Gain g = gain_of(v.volume);
            const int32_t c = (sample_at<kWide>(dram, v.current) * g.mult) >> g.shift;
            range.add(c);
            accumulate(acc + 2 * f, c, pan);
            if (v.running()) v.advance_position();
            if (v.ramping()) v.advance_ramp();
            ++f;
        } else if (v.ramping()) {
            mix_ramp_run<kWide, kMeter>(dram, v, pan, acc + 2 * f, run, range);
            f += run;
        } else {
            mix_steady_run<kWide, kMeter>(dram, v, pan, acc + 2 * f, run, range);
            f += run;
        }
    }
    if constexpr (kMeter)
        peaks_[index] = static_cast<uint16_t>(
            std::min<uint32_t>(std::max<uint32_t>(peaks_[index], range.magnitude()), 0xFFFF));
}

void Gf1Chip::mix_voice(Gf1Voice& v, uint32_t index, int32_t* acc, size_t frames) {
    const bool wide = (v.control & kData16) != 0;
    if (metering_) {
        wide ? mix_voice_as<true, true>(v, index, acc, frames)
             : mix_voice_as<false, true>(v, index, acc, frames);
    } else {
        wide ? mix_voice_as<true, false>(v, index, acc, frames)
             : mix_voice_as<false, false>(v, index, acc, frames);
    }
}

void Gf1Chip::bring_voice(uint32_t i) {
    const uint64_t from = mixedTo_[i];
    if (from == now_) return;
    mixedTo_[i] = now_;
    // Voices at and above the active count neither sound nor move, nor does any in reset.
    if (i >= active_voices_ || !(reset_ & kResetRun)) return;
    mix_voice(voices_[i], i, acc_.data() + 2 * (from - base_), static_cast<size_t>(now_ - from));
    note_dram_dependence(i);
}

void Gf1Chip::bring_all_voices() {
    for (uint32_t i = 0; i < kVoiceCount; ++i) bring_voice(i);
}

void Gf1Chip::bring_sounding_voices() {
    for (uint32_t m = mayDependOnDram_; m != 0; m &= m - 1)
        bring_voice(static_cast<uint32_t>(__builtin_ctz(m)));
}

void Gf1Chip::note_dram_dependence(uint32_t i) {
    const uint32_t bit = 1u << i;
    mayDependOnDram_ = voices_[i].may_sound() ? mayDependOnDram_ | bit : mayDependOnDram_ & ~bit;
}

void Gf1Chip::finish_output() {
    bring_all_voices();
    const bool audible =
        (reset_ & kResetRun) && (reset_ & kResetDac) && !(mix_control_ & kMixLineOutOff);
    const size_t end = 2 * pending_frames();
    for (size_t k = 2 * finished_; k < end; ++k)
        out_[k] = audible ? static_cast<int16_t>(std::clamp(acc_[k], -32768, 32767)) : 0;
    finished_ = pending_frames();
}

void Gf1Chip::take(int16_t* stereo) {
    finish_output();
    const size_t n = 2 * pending_frames();
    if (stereo != nullptr)
        std::copy(out_.begin(), out_.begin() + static_cast<ptrdiff_t>(n), stereo);
    std::fill(acc_.begin(), acc_.begin() + static_cast<ptrdiff_t>(n), 0);
    base_ = now_;
    finished_ = 0;
}

void Gf1Chip::render(int16_t* stereo, size_t frames) {
    while (frames > 0) {
        const size_t n = std::min(frames, kMaxPendingFrames);
        advance(n);
        take(stereo);
        stereo += 2 * n;
        frames -= n;
    }
}

}  // namespace kvt
