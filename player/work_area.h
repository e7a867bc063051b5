// work_area.h - every piece of mutable player state, laid over the caller's 16 KiB block.
//
// The player allocates nothing. Besides the work area it keeps one static variable, the
// work area's address (player_work_area), stored by player_init and used by every entry
// point and by the timer interrupt. Regions, in this order: PlayerState, the copy of the
// module header (offset tables turned into addresses), VolumeTable, 32 ChannelState records,
// the 1 KiB interrupt stack and WaveformTables; after them, in the space the data model leaves
// unused, notes of the driver's and the player's own. Fields keep the order and widths of the
// player's data model; the layout is pinned by the static_asserts at the end.
#ifndef KVT_PLAYER_WORK_AREA_H
#define KVT_PLAYER_WORK_AREA_H

#include <stddef.h>
#include <stdint.h>

#include "host/host.h"
#include "player/module_image.h"
#include "player/player.h"

namespace kvt {

struct PlayerState {
    uint8_t globalVolume;       // song global volume 0..64
    uint8_t masterVolume;       // the calling program's volume 0..64
    uint8_t syncValue;          // parameter of the latest sync effect
    uint8_t tickCounter;        // tick within the row, 0 .. speed - 1
    uint8_t speed;              // ticks per row
    uint8_t rowTick;            // 1 during a tick that reads a row
    uint32_t currentRow;        // row now playing
    const uint8_t* rowPointer;  // next byte to read in the current pattern
    uint32_t patternRows;       // rows of the current pattern
    uint32_t orderPosition;     // index into orderList
    int32_t jumpOrder;          // order position to switch to at the next row; -1 = none
    uint32_t jumpRow;           // row to begin at after the switch
    uint8_t patternDelay;       // repeats of the current row still to come
    uint8_t eventNote;          // event being processed: 0 none, 1..96, 97 key-off
    uint8_t eventInstrument;
    uint8_t eventVolume;
    uint8_t eventEffect;
    uint8_t eventParam;
    uint8_t delayedTrigger;  // 1 while the trigger runs for a note delay
    HostFarPointer oldTimerHandler;
    HostFarPointer savedStack;
    uint32_t chainAccumulator;  // counts since the previous handler was last called
    uint32_t timerPeriod;       // count of the interval now running
    uint32_t timerBase;         // clock at the start of that interval
    uint32_t inTick;            // 1 while a tick is being computed
    uint32_t tickLength;        // counts per tick: 2,983,615 / tempo
    uint32_t tickRemaining;     // counts from this interrupt to the next tick
    uint16_t dataSelector;
    uint32_t maxTimerPeriod;  // longest interval the caller allows, 1..65,536
    uint32_t gusPort;         // card base port; 0 = no card
    uint32_t activeVoices;    // voices the card mixes; 0 while no card was reset
    uint8_t portaTrigger;     // 1 when the current event slides to its note
};

// The header copy: as in the image, but with the two offset tables holding addresses.
struct ModuleHeaderCopy {
    uint8_t magic[4];
    uint32_t orderCount;
    uint32_t restartPosition;
    uint32_t channelCount;
    uint32_t patternCount;
    uint32_t instrumentCount;
    uint8_t initialSpeed;
    uint8_t initialTempo;
    uint8_t flags;
    uint8_t reserved;
    uint32_t sampleDataOffset;
    uint32_t sample8Count;
    uint32_t sample16Count;
    int32_t minPeriod;
    int32_t maxPeriod;
    uint8_t channelPanning[32];
    uint8_t orderList[256];
    const uint8_t* instrumentAddresses[128];
    const uint8_t* patternAddresses[256];
};

struct ChannelState {
    uint8_t voiceUsed;     // 1 once a note has started a sample
    uint32_t sampleStart;  // card addresses of the current sample
    uint32_t sampleEnd;
    uint32_t sampleLoopStart;
    uint8_t voiceMode;      // the sample's voice-control bits
    uint8_t stopVoice;      // request: stop and silence the voice first
    uint8_t loadAddresses;  // request: write loop start and end
    int32_t startOffset;    // request: restart at sampleStart + startOffset; -1 = none
    uint16_t gusFrequency;  // card values for this tick
    uint16_t gusVolume;
    uint8_t gusPan;
    uint8_t volume;      // lasting volume 0..64
    uint8_t tickVolume;  // this tick's volume; 0..128 after the channel output
    uint8_t panning;     // lasting panning 0..255
    uint8_t tickPanning;
    int32_t period;             // lasting pitch; larger is lower
    int32_t tickPeriod;         // this tick's pitch
    uint8_t instrumentNumber;   // 1-based; 0 = none yet
    const uint8_t* instrument;  // InstrumentRecord whose envelopes apply; null = none
    int16_t samplePitch;        // relativePitch of the current sample
    uint8_t keyOn;
    uint16_t fadeoutVolume;  // 0x8000 = no fade
    uint8_t autoVibratoPos;
    uint8_t autoVibratoCount;
    uint32_t volEnvPoint;
    uint16_t volEnvTick;
    uint32_t panEnvPoint;
    uint16_t panEnvTick;
    uint8_t sampleVolume;
    uint8_t samplePanning;
    uint8_t activeEffect;         // effect whose tick handler runs this row; 0xFF = none
    uint8_t activeVolumeCommand;  // volume-column command whose tick handler runs
    int32_t portaTarget;
    int32_t portaSpeed;
    uint8_t volumeSlideMemory;
    uint8_t globalSlideMemory;
    uint8_t volumeColumnParam;
    uint8_t panSlideMemory;
    uint8_t fineVolumeUpMemory;
    uint8_t fineVolumeDownMemory;
    int32_t portaUpMemory;
    int32_t portaDownMemory;
    uint8_t finePortaUpMemory;
    uint8_t finePortaDownMemory;
    uint8_t extraFineUpMemory;
    uint8_t extraFineDownMemory;
    uint8_t vibratoSpeed;
    uint8_t vibratoPos;
    uint8_t vibratoWave;
    uint8_t vibratoDepth;
    uint8_t tremoloSpeed;
    uint8_t tremoloPos;
    uint8_t tremoloWave;
    uint8_t tremoloDepth;
    uint8_t loopCount;
    uint8_t loopRow;
    uint8_t arpeggioStep;
    uint8_t arpeggioOffsets[3];
    uint8_t effectTick;
    uint8_t retrigCounter;
    uint8_t retrigInterval;
    uint8_t retrigVolumeMode;
    uint8_t delayedNote;
    uint8_t sampleOffsetMemory;
    uint8_t glissando;
    uint8_t tremorCounter;
    uint8_t tremorPeriod;
    uint8_t tremorOnTime;
};

constexpr uint32_t kChannelRecords = 32;

// A channel's last frequency conversion: the pitch it took and the value it gave, always a
// true pair under the work area's frequencySetting. The pitch of a channel holds for most
// ticks, so most ticks take the value from here instead of computing the exponential and the
// division again.
struct FrequencyMemo {
    int32_t period;      // tickPeriod converted last
    uint16_t frequency;  // the frequency-control value it gave
};

// A channel's last channel output, kept when the tick that computed it left the state it
// moves as it found it: fade-out level, envelope positions, auto-vibrato count and position
// (envelopes held at their end or at a sustain point, no fade-out under way, an auto-vibrato
// that neither sweeps nor moves). A later tick with the same inputs then gives the same output,
// and takes it from here, leaving the card values in the record as they are. Each half is kept
// on its own: the levels (the volume chain, fade-out and both envelopes; volume and panning)
// and the pitch (auto-vibrato and frequency conversion). The per-tick inputs and the master
// and global volume are compared; every other writer of what the output reads (instrument,
// key, fade-out level, envelope and auto-vibrato positions, and the records' reset) forgets
// the memo (forget_channel_output).
//
// The levels are also kept while the volume envelope alone moves: then only its step is taken
// again, on the scaled volume kept here, and the panning comes from the memo. The pitch is also
// kept while the auto-vibrato alone moves it: then only its step is taken again, from the
// channel's VibratoMemo.
//
// `rests` notes a memo that keeps the whole output (the levels with a resting volume envelope,
// and the pitch) for inputs that are plain tick copies of the lasting values, of a channel
// without a tick handler (the row that gives it one drops the note). On a tick that reads no
// row the channel then needs neither the copies nor the output while its record still holds
// what the memo gives: see output_rests.
struct OutputMemo {
    uint32_t levelSetting;  // output_setting() the levels hold under; 0 = nothing kept
    uint32_t levelsIn;      // volume, tickVolume, panning and tickPanning as they came in
    uint32_t levelsOut;     // the same four bytes as the output left them
    int32_t periodIn;       // tickPeriod as it came in
    int32_t periodOut;      // tickPeriod as the output left it
    uint8_t pitchKept;      // kPitchKept = the pitch half is kept; kPitchVibrates: see VibratoMemo
    uint8_t volumeMoves;    // 1 = the kept levels' volume envelope moves
    uint8_t scaledVolume;   // the volume chain's result the kept levels took
    uint8_t rests;          // 1 = the whole output is kept, for copies of the lasting values
};

constexpr uint8_t kPitchKept = 1;      // OutputMemo::pitchKept: the pitch half rests
constexpr uint8_t kPitchVibrates = 2;  // OutputMemo::pitchKept: only the auto-vibrato moves it

// The segment of the volume envelope that a channel's position is inside of: past the
// segment's first tick, before its last point, away from a loop end, with a length of
// 1..32,767. A tick there only interpolates and counts the tick on, which the envelope step
// then takes from these values instead of looking at the points and the loop, sustain and end
// again. Filled by the envelope step that leaves the position there; dropped when the
// position reaches the next point, and with the output memo by every other writer of the
// position or the instrument (forget_channel_output).
struct SegmentMemo {
    int32_t start;   // value of the segment's first point
    int32_t rise;    // value of its next point less start
    int32_t length;  // its length in ticks
    uint32_t kept;   // 1 = the values above are those of the position's segment
};

// The auto-vibrato of a channel whose sweep count or position moves: what its step takes
// from the instrument, so that a tick whose pitch comes in as the one the memo kept takes the
// step from here (OutputMemo::pitchKept kPitchVibrates). Filled by the pitch half that finds
// the auto-vibrato moving; the instrument changes only with a writer that forgets the memo.
struct VibratoMemo {
    uint32_t wave;   // index in waveformTables of the waveform's first entry
    int32_t depth;   // the instrument's autoVibratoDepth
    uint8_t sweep;   // the instrument's autoVibratoSweep
    uint8_t rate;    // the instrument's autoVibratoRate
    uint8_t clamps;  // 1 = the pitch that comes in lies near enough the bounds to be clamped
};

constexpr uint32_t kChannelMemoBytes = sizeof(FrequencyMemo) + sizeof(OutputMemo) +
                                       sizeof(uint32_t) + sizeof(SegmentMemo) + sizeof(VibratoMemo);

// A channel's notes of its own: its last frequency conversion, its resting output, its volume
// envelope's segment and its auto-vibrato (all zero, nothing kept, after player_init), and
// whether the row being played gave it a tick handler that does anything (noted when the row
// is read, and set by the records' reset; the tick passes the dispatch by on 0). Padded to the
// size of a channel record, so that a channel's notes lie at a fixed distance from its record:
// the channel loops then walk both with one pointer, which on a 386 leaves a register free for
// the rest of the channel's work.
struct ChannelMemos {
    FrequencyMemo frequency;
    OutputMemo output;
    uint32_t tickHandlers;
    SegmentMemo volumeSegment;
    VibratoMemo vibrato;
    uint8_t unused[sizeof(ChannelState) - kChannelMemoBytes];
};

constexpr uint8_t kNoActiveEffect = 0xFF;  // ChannelState::activeEffect: no effect this row
constexpr uint32_t kVolumeTableEntries = 257;
constexpr uint32_t kInterruptStackSize = 1024;
constexpr uint32_t kWaveformLength = 256;
constexpr uint32_t kWaveforms = 4;

struct PlayerWorkArea {
    PlayerState state;
    ModuleHeaderCopy header;
    uint16_t volumeTable[kVolumeTableEntries];
    ChannelState channels[kChannelRecords];
    // The tick runs on this stack; it starts at the end of the region, where the waveform
    // tables begin, and grows toward the channel records.
    alignas(16) uint8_t interruptStack[kInterruptStackSize];
    int8_t waveformTables[kWaveforms * kWaveformLength];
    // Beyond the regions of the player's data model, in the part of the 16 KiB it leaves
    // unused, cleared with the rest by player_init: the card driver's own notes that the
    // card's volume ramps have stopped ending and that a voice has a request
    // (gus/update_voices.cpp), each channel's last frequency conversion with the setting it
    // holds under (player/pitch.h), each channel's resting output (player/channel_output.h),
    // and the multiplier of the conversions under that setting.
    uint8_t rampsNeverEnd;
    // 1 while a channel may have a request for the voice programming (stopVoice, loadAddresses,
    // a startOffset other than -1): set with every request (the note trigger, E9x, Rxy),
    // cleared by the driver once none is left, so that a tick without one passes the stop
    // pass by and programs the voices without looking for them.
    uint8_t voiceRequests;
    // The voice count and pitch mode (frequency_setting()) under which the memos were filled;
    // 0 after player_init, which no setting is.
    uint32_t frequencySetting;
    // Each channel's memos, side by side so that one pointer walks them with the records.
    ChannelMemos channelMemos[kChannelRecords];
    // The linear mode's voices / 494 as a multiplier in units of 2^-33, under frequencySetting
    // (player/pitch.h): the memos' conversions take a multiplication in place of a division.
    uint32_t frequencyMultiplier;
};

static_assert(sizeof(PlayerWorkArea) <= PLAYER_WORK_AREA_SIZE, "the work area fits in 16 KiB");
static_assert(offsetof(PlayerWorkArea, state) == 0);
static_assert(offsetof(PlayerWorkArea, header) > offsetof(PlayerWorkArea, state));
static_assert(offsetof(PlayerWorkArea, volumeTable) > offsetof(PlayerWorkArea, header));
static_assert(offsetof(PlayerWorkArea, channels) > offsetof(PlayerWorkArea, volumeTable));
static_assert(offsetof(PlayerWorkArea, interruptStack) > offsetof(PlayerWorkArea, channels));
static_assert(offsetof(PlayerWorkArea, waveformTables) ==
              offsetof(PlayerWorkArea, interruptStack) + kInterruptStackSize);
static_assert(offsetof(PlayerWorkArea, rampsNeverEnd) ==
              offsetof(PlayerWorkArea, waveformTables) + kWaveforms * kWaveformLength);
static_assert(offsetof(PlayerWorkArea, voiceRequests) ==
              offsetof(PlayerWorkArea, rampsNeverEnd) + 1);
static_assert(offsetof(PlayerWorkArea, frequencySetting) > offsetof(PlayerWorkArea, voiceRequests));
static_assert(offsetof(PlayerWorkArea, frequencySetting) <=
              offsetof(PlayerWorkArea, rampsNeverEnd) + alignof(uint32_t));
static_assert(offsetof(PlayerWorkArea, channelMemos) ==
              offsetof(PlayerWorkArea, frequencySetting) + sizeof(uint32_t));
static_assert(offsetof(PlayerWorkArea, frequencyMultiplier) ==
              offsetof(PlayerWorkArea, channelMemos) + kChannelRecords * sizeof(ChannelMemos));
static_assert(sizeof(FrequencyMemo) == 8);
static_assert(sizeof(OutputMemo) == 24);
static_assert(offsetof(OutputMemo, rests) == 23, "the note takes the record's last byte");
static_assert(sizeof(SegmentMemo) == 16);
static_assert(sizeof(VibratoMemo) == 12);
static_assert(sizeof(ChannelMemos) == sizeof(ChannelState));
// The levels are the four bytes volume, tickVolume, panning, tickPanning, read as one word.
static_assert(offsetof(ChannelState, tickVolume) == offsetof(ChannelState, volume) + 1);
static_assert(offsetof(ChannelState, panning) == offsetof(ChannelState, volume) + 2);
static_assert(offsetof(ChannelState, tickPanning) == offsetof(ChannelState, volume) + 3);
// The stored part of the header keeps its image layout, so it is copied as it stands.
static_assert(offsetof(ModuleHeaderCopy, orderCount) == header::orderCount);
static_assert(offsetof(ModuleHeaderCopy, initialSpeed) == header::initialSpeed);
static_assert(offsetof(ModuleHeaderCopy, sampleDataOffset) == header::sampleDataOffset);
static_assert(offsetof(ModuleHeaderCopy, maxPeriod) == header::maxPeriod);
static_assert(offsetof(ModuleHeaderCopy, channelPanning) == header::channelPanning);
static_assert(offsetof(ModuleHeaderCopy, orderList) == header::orderList);
static_assert(offsetof(ModuleHeaderCopy, instrumentAddresses) == header::instrumentOffsets);
#if UINTPTR_MAX == 0xFFFFFFFFu
// On a 32-bit build the copy is the image's header byte for byte in size: addresses are as
// wide as the offsets they replace.
static_assert(sizeof(ModuleHeaderCopy) == header::kSize);
static_assert(offsetof(ModuleHeaderCopy, patternAddresses) == header::patternOffsets);
#endif

}  // namespace kvt

// The player's one static variable: the address of the caller's work area.
extern "C" kvt::PlayerWorkArea* player_work_area;

namespace kvt {
inline PlayerWorkArea& work_area() {
    return *player_work_area;
}
inline PlayerState& state() {
    return player_work_area->state;
}
inline ModuleHeaderCopy& song() {
    return player_work_area->header;
}

// Drops what the channel's output memo and its volume envelope's segment keep: for every
// writer of the kept state that the channel output reads (see OutputMemo, SegmentMemo).
inline void forget_channel_output(ChannelState& channel) {
    PlayerWorkArea& area = work_area();
    ChannelMemos& memos = area.channelMemos[&channel - area.channels];
    memos.output.levelSetting = 0;
    memos.output.pitchKept = 0;
    memos.output.rests = 0;
    memos.volumeSegment.kept = 0;
}
}  // namespace kvt

#endif
