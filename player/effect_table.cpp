// effect_table.cpp - the EffectDispatchTable: for every stored effect number and every
// volume-column command, the handler that runs on the row tick and the one that runs on
// every tick of the row.
//
// The two halves of each command stand side by side below; the flat 136-entry table that
// dispatch_effect indexes is assembled from them at compile time (row handlers of effects,
// row handlers of volume-column commands, tick handlers of effects, tick handlers of
// volume-column commands). Adding a command is one function and one entry here.
#include "player/effect_table.h"

#include "player/effect_handlers.h"
#include "player/flow_effects.h"
#include "player/trigger.h"

namespace kvt {

void effect_nothing(ChannelState&) {}

namespace {

struct CommandHandlers {
    EffectHandler row;   // runs once, when the row is read
    EffectHandler tick;  // runs on every tick of the row, the row tick included
};

constexpr EffectHandler none = effect_nothing;

// Indexed by the stored effect number: 0x00..0x23 are 0..9, A..Z; 0x24 + x is Ex.
constexpr CommandHandlers kEffects[] = {
    /* 0x00 0   arpeggio              */ {arpeggio_row, arpeggio_tick},
    /* 0x01 1   portamento up         */ {porta_up_row, porta_up_tick},
    /* 0x02 2   portamento down       */ {porta_down_row, porta_down_tick},
    /* 0x03 3   tone portamento       */ {tone_porta_row, tone_porta_tick},
    /* 0x04 4   vibrato               */ {vibrato_row, vibrato_tick},
    /* 0x05 5   tone porta + vol slide*/ {volume_slide_row, tone_porta_volume_slide_tick},
    /* 0x06 6   vibrato + vol slide   */ {volume_slide_row, vibrato_volume_slide_tick},
    /* 0x07 7   tremolo               */ {tremolo_row, tremolo_tick},
    /* 0x08 8   set panning           */ {set_panning_row, none},
    /* 0x09 9   sample offset         */ {none, none},  // applied by the note trigger
    /* 0x0A A   volume slide          */ {volume_slide_row, volume_slide_tick},
    /* 0x0B B   position jump         */ {position_jump_row, none},
    /* 0x0C C   set volume            */ {set_volume_row, none},
    /* 0x0D D   pattern break         */ {pattern_break_row, none},
    /* 0x0E E   (stored as 0x24 + x)  */ {none, none},
    /* 0x0F F   speed / tempo         */ {set_speed_tempo_row, none},
    /* 0x10 G   set global volume     */ {set_global_volume_row, none},
    /* 0x11 H   global volume slide   */ {global_volume_slide_row, global_volume_slide_tick},
    /* 0x12 I                         */ {none, none},
    /* 0x13 J                         */ {none, none},
    /* 0x14 K   key-off at tick       */ {key_off_row, key_off_tick},
    /* 0x15 L   set envelope position */ {set_envelope_position_row, none},
    /* 0x16 M                         */ {none, none},
    /* 0x17 N                         */ {none, none},
    /* 0x18 O                         */ {none, none},
    /* 0x19 P   panning slide         */ {panning_slide_row, panning_slide_tick},
    /* 0x1A Q                         */ {none, none},
    /* 0x1B R   multi retrigger       */ {multi_retrigger_row, multi_retrigger_tick},
    /* 0x1C S   sync                  */ {sync_row, none},
    /* 0x1D T   tremor                */ {tremor_row, tremor_tick},
    /* 0x1E U                         */ {none, none},
    /* 0x1F V                         */ {none, none},
    /* 0x20 W                         */ {none, none},
    /* 0x21 X   extra fine porta      */ {extra_fine_porta_row, none},
    /* 0x22 Y                         */ {none, none},
    /* 0x23 Z                         */ {none, none},
    /* 0x24 E0                        */ {none, none},
    /* 0x25 E1  fine porta up         */ {fine_porta_up_row, none},
    /* 0x26 E2  fine porta down       */ {fine_porta_down_row, none},
    /* 0x27 E3  glissando control     */ {glissando_row, none},
    /* 0x28 E4  vibrato waveform      */ {vibrato_wave_row, none},
    /* 0x29 E5                        */ {none, none},
    /* 0x2A E6  pattern loop          */ {pattern_loop_row, none},
    /* 0x2B E7  tremolo waveform      */ {tremolo_wave_row, none},
    /* 0x2C E8  set panning 17x       */ {set_panning_coarse_row, none},
    /* 0x2D E9  retrigger             */ {retrigger_row, retrigger_tick},
    /* 0x2E EA  fine volume up        */ {fine_volume_up_row, none},
    /* 0x2F EB  fine volume down      */ {fine_volume_down_row, none},
    /* 0x30 EC  note cut              */ {note_cut_row, note_cut_tick},
    /* 0x31 ED  note delay            */ {note_delay_row, note_delay_tick},
    /* 0x32 EE  pattern delay         */ {pattern_delay_row, none},
    /* 0x33 EF  sync                  */ {sync_row, none},
};

// Indexed by the high nibble of the volume byte.
constexpr CommandHandlers kVolumeCommands[] = {
    /* 0x0  none                      */ {none, none},
    /* 0x1  set volume 0..15          */ {volume_column_set_volume_row, none},
    /* 0x2  set volume 16..31         */ {volume_column_set_volume_row, none},
    /* 0x3  set volume 32..47         */ {volume_column_set_volume_row, none},
    /* 0x4  set volume 48..63         */ {volume_column_set_volume_row, none},
    /* 0x5  set volume 64             */ {volume_column_set_volume_64_row, none},
    /* 0x6  volume slide down         */ {volume_column_slide_row, volume_column_slide_down_tick},
    /* 0x7  volume slide up           */ {volume_column_slide_row, volume_column_slide_up_tick},
    /* 0x8  fine volume down          */ {volume_column_fine_down_row, none},
    /* 0x9  fine volume up            */ {volume_column_fine_up_row, none},
    /* 0xA  set vibrato speed         */ {volume_column_vibrato_speed_row, none},
    /* 0xB  vibrato                   */ {volume_column_vibrato_row, vibrato_tick},
    /* 0xC  set panning               */ {volume_column_set_panning_row, none},
    /* 0xD  panning slide left        */ {volume_column_slide_row, volume_column_pan_left_tick},
    /* 0xE  panning slide right       */ {volume_column_slide_row, volume_column_pan_right_tick},
    /* 0xF  tone portamento           */ {volume_column_tone_porta_row, tone_porta_tick},
};

static_assert(sizeof(kEffects) / sizeof(kEffects[0]) == kVolumeRowBase - kEffectRowBase);
static_assert(sizeof(kVolumeCommands) / sizeof(kVolumeCommands[0]) ==
              kEffectTickBase - kVolumeRowBase);
static_assert(kVolumeTickBase - kEffectTickBase == kVolumeRowBase - kEffectRowBase);
static_assert(kEffectTableSize - kVolumeTickBase == kEffectTickBase - kVolumeRowBase);

}  // namespace

// The flat table, spelled out by index so that it is built at compile time (no start-up code
// runs on the DOS target).
#define KVT_X4(m, b) m(b), m(b + 1), m(b + 2), m(b + 3)
#define KVT_X16(m, b) KVT_X4(m, b), KVT_X4(m, b + 4), KVT_X4(m, b + 8), KVT_X4(m, b + 12)
#define KVT_X52(m) KVT_X16(m, 0), KVT_X16(m, 16), KVT_X16(m, 32), KVT_X4(m, 48)
#define KVT_EFFECT_ROW(i) kEffects[i].row
#define KVT_EFFECT_TICK(i) kEffects[i].tick
#define KVT_VOLUME_ROW(i) kVolumeCommands[i].row
#define KVT_VOLUME_TICK(i) kVolumeCommands[i].tick

const EffectHandler kEffectDispatchTable[kEffectTableSize] = {
    KVT_X52(KVT_EFFECT_ROW),
    KVT_X16(KVT_VOLUME_ROW, 0),
    KVT_X52(KVT_EFFECT_TICK),
    KVT_X16(KVT_VOLUME_TICK, 0),
};

#undef KVT_X4
#undef KVT_X16
#undef KVT_X52
#undef KVT_EFFECT_ROW
#undef KVT_EFFECT_TICK
#undef KVT_VOLUME_ROW
#undef KVT_VOLUME_TICK

}  // namespace kvt
