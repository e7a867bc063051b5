// gf1_mix.cpp - the GF1's mixer: every active voice, frame by frame, into 16-bit stereo.
//
// What a voice gives each frame is defined frame by frame (gf1_chip.h): the interpolated
// sample at its position times its volume and pan, then one step of movement and one of the
// ramp. Most frames of a voice are alike, though: it moves by the same step and its volume
// stays or moves by the same step until it reaches a boundary or a ramp limit, which it
// does only every few hundred frames. So the mixer cuts a voice's frames into runs that
// reach no boundary (Gf1Voice::free_position_steps, free_ramp_steps), mixes each run with a
// plain add for the movement and a gain fixed for the run (or stepped with the ramp), and
// leaves the movement of the frame that reaches a boundary to advance_position /
// advance_ramp. That frame sounds as the run's frames do (its position and volume are where
// the run's plain steps lead), so the run's kernel mixes it too. A voice that runs through a
// loop long enough for the kernels (Gf1Voice::loop_in_runs) goes round it inside a run, as
// its wrap or turn at an end is a plain move on the loop's unfolded course: its whole stretch
// up to a ramp limit is one run. A run whose gain is 0 (volume in the lowest octave)
// only moves. The output is the same, bit for bit, as mixing every frame with the full tests.
#include <algorithm>
#include <utility>
#ifdef KVT_COUNT_MIXED_FRAMES
#include <cstdio>
#endif

#include "hardware/gf1_chip.h"
#include "hardware/gf1_gain.h"
#include "hardware/gf1_mix_scalar.h"
#include "hardware/gf1_output_kernels.h"

namespace kvt {

using namespace gf1;

namespace {

static_assert(kVolumeMax >> kVolumeFraction == 0xFFF);
static_assert(kFirstAudibleVolume >> kVolumeFraction == 0x100);
static_assert(kDramReadable >= kDramSize + 16);

// A measuring build (KVT_COUNT_MIXED_FRAMES) tallies the voice-frames the mixer handles, by
// the way it handles them, and prints the tally when the program ends: the instructions of
// the mixing path divided by these counts are its cost per voice-frame. The product's build
// compiles the tally away.
#ifdef KVT_COUNT_MIXED_FRAMES
constexpr bool kCountFrames = true;
#else
constexpr bool kCountFrames = false;
#endif
struct MixedFrames {
    uint64_t kernel = 0;    // in runs, by a kernel
    uint64_t runs = 0;      // kernel calls
    uint64_t boundary = 0;  // the frames that reach a boundary, one by one
    uint64_t held = 0;      // a voice that moves no more: the same value every frame
    uint64_t silent = 0;    // frames of voices in the silent octave, which only move
#ifdef KVT_COUNT_MIXED_FRAMES
    ~MixedFrames() {
        std::fprintf(stderr,
                     "mixed voice-frames: kernel %llu in %llu runs, boundary %llu, held %llu, "
                     "silent %llu\n",
                     static_cast<unsigned long long>(kernel), static_cast<unsigned long long>(runs),
                     static_cast<unsigned long long>(boundary),
                     static_cast<unsigned long long>(held),
                     static_cast<unsigned long long>(silent));
    }
#endif
};
MixedFrames counted;

// The kernels' course of each way round a loop, by Gf1Voice::Loop.
constexpr MixCourse kCourses[] = {MixCourse::kOn, MixCourse::kForward, MixCourse::kBounce};
static_assert(static_cast<uint32_t>(Gf1Voice::Loop::kNone) == 0 &&
              static_cast<uint32_t>(Gf1Voice::Loop::kForward) == 1 &&
              static_cast<uint32_t>(Gf1Voice::Loop::kBounce) == 2);

inline void count(uint64_t& tally, size_t frames) {
    if constexpr (kCountFrames) tally += frames;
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

// The samples a run of `frames` frames reads: for a 16-bit voice, whether any of its positions
// lies on a bank's last word. They lie between its first frame's and its last frame's, or,
// round a loop, between the loop start (or the voice's position, if before it) and the loop's
// end.
template <bool kWide>
MixSamples samples_of(const Gf1Voice& v, Gf1Voice::Loop loop, int32_t step, int32_t frames) {
    if constexpr (!kWide) return MixSamples::k8;
    uint32_t lo = v.current;
    uint32_t hi = v.end;
    if (loop != Gf1Voice::Loop::kNone) {
        lo = std::min(lo, v.start);
    } else {
        hi = lo + static_cast<uint32_t>((frames - 1) * step);
        if (step < 0) std::swap(lo, hi);
    }
    return reaches_bank_end(lo, hi) ? MixSamples::k16AcrossBankEnd : MixSamples::k16;
}

// `frames` frames of a voice that reaches no boundary before the last of them but, unless
// `loop` is kNone, its loop's ends, round which it goes (Gf1Voice::loop_in_runs); its volume
// stays (a steady run) or moves with its ramp, which reaches no limit either. The voice moves
// by `moves` plain steps: `frames`, or one fewer when the last frame reaches a boundary, whose
// movement is the caller's.
template <bool kWide, bool kMeter>
[[gnu::always_inline]] inline void mix_run(const MixKernels& kernels, const uint8_t* dram,
                                           Gf1Voice& v, PanGain pan, int32_t* acc, size_t frames,
                                           size_t moves, Gf1Voice::Loop loop, Range& range) {
    // A loop's course goes forward, whichever way the voice moves.
    const int32_t step =
        loop == Gf1Voice::Loop::kNone ? v.position_step() : static_cast<int32_t>(v.frequency >> 1);
    const int32_t rampStep = v.ramping() ? v.ramp_step() : 0;
    const int32_t n = static_cast<int32_t>(frames);
    const int32_t lastVolume = static_cast<int32_t>(v.volume) + (n - 1) * rampStep;
    const uint32_t m = static_cast<uint32_t>(moves);
    if (std::max(static_cast<int32_t>(v.volume), lastVolume) >=
        static_cast<int32_t>(kFirstAudibleVolume)) {
        const MixRun run{dram,
                         v.course_position(loop),
                         step,
                         v.volume,
                         rampStep,
                         pan.left,
                         pan.right,
                         v.course_end(loop),
                         v.course_length(loop),
                         v.end};
        MixPeak peak{range.lo, range.hi};
        count(counted.kernel, frames);
        count(counted.runs, 1);
        kernels.pick(samples_of<kWide>(v, loop, step, n), rampStep != 0,
                     kCourses[static_cast<uint32_t>(loop)])(run, acc, frames,
                                                            kMeter ? &peak : nullptr);
        range.lo = peak.lo;
        range.hi = peak.hi;
    } else {
        // The whole run lies in the silent octave: the voice only moves.
        count(counted.silent, frames);
    }
    if (loop != Gf1Voice::Loop::kNone)
        v.move_round_loop(loop, m);
    else
        v.current += m * static_cast<uint32_t>(step);
    v.volume += m * static_cast<uint32_t>(rampStep);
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
            const ScalarGain g = scalar_gain(v.volume);
            if (g.mult == 0) {
                count(counted.silent, frames - f);
                break;
            }
            const int32_t c = (scalar_sample<kWide>(dram, v.current) * g.mult) >> g.shift;
            range.add(c);
            count(counted.held, frames - f);
            for (; f < frames; ++f) accumulate(acc + 2 * f, c, pan);
            break;
        }
        // A voice that reaches its loop's end in these frames and can go round the loop in
        // the kernel runs on up to a ramp limit. One that does not reach it takes the plain
        // kernel, which has no wrap to test for.
        uint32_t free = v.free_position_steps();
        Gf1Voice::Loop loop = Gf1Voice::Loop::kNone;
        if (free < frames - f) {
            loop = v.loop_in_runs(kMixLoopSteps);
            if (loop != Gf1Voice::Loop::kNone) free = Gf1Voice::kNoBoundary;
        }
        const size_t run = std::min<size_t>({frames - f, free, v.free_ramp_steps()});
        if (run == 0) {
            // The frame that reaches a boundary or a ramp limit: the full rules.
            count(counted.boundary, 1);
            const ScalarGain g = scalar_gain(v.volume);
            const int32_t c = (scalar_sample<kWide>(dram, v.current) * g.mult) >> g.shift;
            range.add(c);
            accumulate(acc + 2 * f, c, pan);
            if (v.running()) v.advance_position();
            if (v.ramping()) v.advance_ramp();
            ++f;
        } else {
            // The run, and the frame that reaches the boundary if it comes before the end,
            // whose movement has the full rules.
            const bool reaches = run < frames - f;
            mix_run<kWide, kMeter>(kernels_, dram, v, pan, acc + 2 * f, run + reaches, run, loop,
                                   range);
            f += run + reaches;
            if (reaches) {
                if (v.running()) v.advance_position();
                if (v.ramping()) v.advance_ramp();
            }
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

void Gf1Chip::mix_voice_to_now(uint32_t i) {
    // The frame the controls stay still through is absolute: frames of plain movement up to
    // it leave it where it was (each takes one step off the voice's free steps), and once
    // they pass it, it stays passed, which asks for it to be worked out again as 0 does. A
    // voice that does not move (inactive, or in reset) only keeps it short of its true value.
    const uint64_t from = mixedTo_[i];
    mixedTo_[i] = now_;
    // Voices at and above the active count neither sound nor move, nor does any in reset.
    if (i >= active_voices_ || !(reset_ & kResetRun)) return;
    dram_[kDramSize] = dram_[0];  // the mirror the interpolation reads past the end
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

void Gf1Chip::dram_write_under_voices(uint8_t value) {
    bring_sounding_voices();
    store_dram(value);
}

void Gf1Chip::set_mix_control(uint8_t value) {
    finish_output();
    mix_control_ = value;
}

void Gf1Chip::note_dram_dependence(uint32_t i) {
    const uint32_t bit = 1u << i;
    mayDependOnDram_ = voices_[i].may_sound() ? mayDependOnDram_ | bit : mayDependOnDram_ & ~bit;
}

void Gf1Chip::finish_output() {
    finish_output_into(out_.data());
}

void Gf1Chip::finish_output_into(int16_t* out) {
    bring_all_voices();
    const bool audible =
        (reset_ & kResetRun) && (reset_ & kResetDac) && !(mix_control_ & kMixLineOutOff);
    const size_t from = 2 * finished_;
    const size_t count = 2 * pending_frames() - from;
    int32_t* sums = acc_.data() + from;
    if (!audible) {
        std::fill_n(out + from, count, 0);
        std::fill_n(sums, count, 0);
    } else {
        const OutputKernels& kernels = output_kernels();
        clipped_ += gain_ == kUnityGain ? kernels.unity(sums, out + from, count)
                                        : kernels.gain(sums, out + from, count, gain_);
    }
    finished_ = pending_frames();
}

void Gf1Chip::take(int16_t* stereo) {
    // The frames finished before (under the output stage's setting of their time) are in
    // out_; the rest go straight to the caller, or through out_ when they are dropped, as
    // their clipped samples count all the same.
    if (stereo == nullptr) {
        finish_output();
    } else {
        std::copy_n(out_.begin(), 2 * finished_, stereo);
        finish_output_into(stereo);
    }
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
