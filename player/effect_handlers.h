// effect_handlers.h - the row and tick handlers of the pitch, volume, panning and timing
// commands, as the EffectDispatchTable reaches them.
//
// A row handler runs once when the row that carries the command is read; it reads
// eventParam (an extended command Ex finds its digit there) or, for a volume-column
// command, the low nibble left in eventVolume. A tick handler runs on every tick of that
// row, the row tick included, and on every tick of the repeats of a pattern delay; it
// decides from rowTick and tickCounter whether it acts and never reads the event fields.
// Every handler works on the channel it is given and on the work area.
#ifndef KVT_PLAYER_EFFECT_HANDLERS_H
#define KVT_PLAYER_EFFECT_HANDLERS_H

#include "player/work_area.h"

namespace kvt {

// --- Pitch family (effects_pitch.cpp) ---------------------------------------------------

// 0xy arpeggio: 00 ends the command for this row; otherwise offsets 0, x, y.
void arpeggio_row(ChannelState& channel);
// Transposes tickPeriod by the current offset and steps through the three offsets.
void arpeggio_tick(ChannelState& channel);

// 1xx, 2xx portamento up and down: each keeps its own step (16 x the last non-zero xx).
void porta_up_row(ChannelState& channel);
void porta_down_row(ChannelState& channel);
// Move period by that step on the later ticks, within minPeriod..maxPeriod.
void porta_up_tick(ChannelState& channel);
void porta_down_tick(ChannelState& channel);

// 3xx tone portamento: xx != 0 sets the step to 16 x xx.
void tone_porta_row(ChannelState& channel);
// Slides period toward portaTarget on the later ticks; tickPeriod follows, rounded to the
// sample's semitones while glissando is on. Also the tick handler of volume column Fx and
// the pitch half of 5xy.
void tone_porta_tick(ChannelState& channel);

// 4xy vibrato: a digit that is 0 keeps its old setting.
void vibrato_row(ChannelState& channel);
// Adds the waveform's offset to tickPeriod; advances the position on the later ticks. Also
// the tick handler of volume column Bx and the pitch half of 6xy.
void vibrato_tick(ChannelState& channel);

// X1y, X2y extra fine portamento: once per row, 4 x y pitch units.
void extra_fine_porta_row(ChannelState& channel);
// E1x, E2x fine portamento: once per row, 16 x x pitch units.
void fine_porta_up_row(ChannelState& channel);
void fine_porta_down_row(ChannelState& channel);
// E3x glissando control; E4x vibrato waveform (x AND 3).
void glissando_row(ChannelState& channel);
void vibrato_wave_row(ChannelState& channel);

// Volume column Ax (vibrato speed), Bx (vibrato depth), Fx (tone portamento, 256 x x).
void volume_column_vibrato_speed_row(ChannelState& channel);
void volume_column_vibrato_row(ChannelState& channel);
void volume_column_tone_porta_row(ChannelState& channel);

// --- Volume family (effects_volume.cpp) -------------------------------------------------

// Axy, 5xy, 6xy: xy != 0 becomes the slide memory that the three share.
void volume_slide_row(ChannelState& channel);
// The slide on the later ticks (up by x, else down by y); volume and tickVolume follow.
void volume_slide_tick(ChannelState& channel);
// 5xy, 6xy: tone portamento or vibrato, then the volume slide.
void tone_porta_volume_slide_tick(ChannelState& channel);
void vibrato_volume_slide_tick(ChannelState& channel);

// 7xy tremolo: a digit that is 0 keeps its old setting. The tick handler moves tickVolume
// alone, within 0..64, and advances the position on the later ticks.
void tremolo_row(ChannelState& channel);
void tremolo_tick(ChannelState& channel);
// E7x tremolo waveform (x AND 3).
void tremolo_wave_row(ChannelState& channel);

// Txy tremor: xy != 0 sets a cycle of x + 1 ticks on and y + 1 ticks off and restarts it.
void tremor_row(ChannelState& channel);
// Silences the tick while the cycle is off; counts on the later ticks.
void tremor_tick(ChannelState& channel);

// Cxx set volume (above 64 counts as 64).
void set_volume_row(ChannelState& channel);
// EAx, EBx fine volume slides: once per row, each with its own memory.
void fine_volume_up_row(ChannelState& channel);
void fine_volume_down_row(ChannelState& channel);
// ECx note cut: the tick handler cuts the volume on the later tick tickCounter == x.
void note_cut_row(ChannelState& channel);
void note_cut_tick(ChannelState& channel);

// Gxx set global volume (above 64 counts as 64); Hxy global volume slide.
void set_global_volume_row(ChannelState& channel);
void global_volume_slide_row(ChannelState& channel);
void global_volume_slide_tick(ChannelState& channel);

// --- Panning family (effects_panning.cpp) -----------------------------------------------

// 8xx set panning; E8x set panning to 17 x x.
void set_panning_row(ChannelState& channel);
void set_panning_coarse_row(ChannelState& channel);
// Pxy panning slide: left by x, else right by y, on the later ticks.
void panning_slide_row(ChannelState& channel);
void panning_slide_tick(ChannelState& channel);

// --- Timing family (effects_timing.cpp) -------------------------------------------------

// Kxx key-off: the tick handler releases the note on the later tick tickCounter == xx.
void key_off_row(ChannelState& channel);
void key_off_tick(ChannelState& channel);
// Lxx: puts both envelopes of the channel's instrument at tick xx.
void set_envelope_position_row(ChannelState& channel);
// E9x retrigger: restarts the sample on every tick that is a multiple of x (x != 0).
void retrigger_row(ChannelState& channel);
void retrigger_tick(ChannelState& channel);
// Rxy multi retrigger: restarts the sample every y + 1 ticks and changes the volume by x.
void multi_retrigger_row(ChannelState& channel);
void multi_retrigger_tick(ChannelState& channel);
// Sxx and EFx: the parameter becomes the sync value that the calling program reads.
void sync_row(ChannelState& channel);

// --- Volume column (volume_column.cpp) --------------------------------------------------

// 0x10..0x4F set volume 0..63; 0x50..0x5F set volume 64.
void volume_column_set_volume_row(ChannelState& channel);
void volume_column_set_volume_64_row(ChannelState& channel);
// 6x, 7x volume slides and Dx, Ex panning slides: the row handler keeps x (no memory).
void volume_column_slide_row(ChannelState& channel);
void volume_column_slide_down_tick(ChannelState& channel);
void volume_column_slide_up_tick(ChannelState& channel);
void volume_column_pan_left_tick(ChannelState& channel);
void volume_column_pan_right_tick(ChannelState& channel);
// 8x, 9x fine volume slides, once per row.
void volume_column_fine_down_row(ChannelState& channel);
void volume_column_fine_up_row(ChannelState& channel);
// Cx set panning to 17 x x.
void volume_column_set_panning_row(ChannelState& channel);

}  // namespace kvt

#endif
