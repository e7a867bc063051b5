// song_setup.h - the steps of preparing a song and starting it, shared by the entry points
// (player_init, player_play) and by tests that drive the sequencer directly.
#ifndef KVT_PLAYER_SONG_SETUP_H
#define KVT_PLAYER_SONG_SETUP_H

#include <stdint.h>

#include "player/work_area.h"

namespace kvt {

// Copies the image's 0x750-byte header into the work area and turns the instrument and
// pattern offset tables into addresses (image start + offset; 0 becomes the image start).
void copy_header(const uint8_t* image);

// When the image's deltaSamples flag is set: clears it and decodes the sample data in place.
void decode_delta_samples(uint8_t* image);

// Builds VolumeTable and WaveformTables in the work area.
void build_volume_table();
void build_waveform_tables();

// The song part of player_play: order position, jump, row, all 32 channels cleared and given
// their panning, global volume, sync value, speed, tick counter and tick length. It does not
// touch the card or the timer.
void reset_song(uint32_t startOrder);

// One song tick: the tick copies, row timing, row reading, the handlers and the channel
// output of every channel.
void sequencer_tick();

}  // namespace kvt

#endif
