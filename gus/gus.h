// gus.h - the Gravis UltraSound driver: register access, port discovery, reset, sample
// upload and the per-tick programming of the voices.
//
// Every card operation (gus_find_port aside, which only reads the environment) first tests
// gusPort and does nothing when it is 0, so the song advances silently without a card. The
// register access layer does not test it: only operations that have tested it call it.
// The driver works on the player's work area (player_work_area) and reaches the ports
// through host/host.h only.
#ifndef KVT_GUS_GUS_H
#define KVT_GUS_GUS_H

#include <stdint.h>

namespace kvt {

// --- Register access (no gusPort test) ---

// Writes value to port gusPort + offset.
void gus_out(uint16_t offset, uint8_t value);
// Selects the voice (0..31) that the voice registers address.
void gus_select_voice(uint8_t voice);
// Register number to the register-select port, then the value to the 8-bit data port.
void gus_write8(uint8_t reg, uint8_t value);
// As gus_write8, then gus_delay, then the value to the data port again: the GF1 may miss a
// voice-control or volume-control write while it is updating that voice.
void gus_write8_twice(uint8_t reg, uint8_t value);
// Register number, then the value as one 16-bit write to the 16-bit data port.
void gus_write16(uint8_t reg, uint16_t value);
// Register number, then an 8-bit read of the 8-bit data port. Reads use register + 0x80.
uint8_t gus_read8(uint8_t reg);
// Register number, then a 16-bit read of the 16-bit data port.
uint16_t gus_read16(uint8_t reg);
// Seven reads of the DRAM port, results discarded: the GF1's settling time.
void gus_delay();
// A card byte address into a location register pair: bits 7..19 to highReg (in its bits
// 0..12), bits 0..6 to highReg + 1 (in its bits 9..15, the fraction bits 0).
void gus_set_address(uint8_t highReg, uint32_t address);

// --- Card operations ---

// The base port named by the first "ULTRASND=2x0,..." string of the environment, 0x200 +
// 16 * x; 0 when there is none. Only the port field is read.
uint32_t gus_find_port();
// Resets the GF1 for `voices` voices (1..32; fewer than 14 count as 14, which sets
// activeVoices): all 32 voices stopped at volume 0 with ramps stopped and ramp rate 0x3F,
// output on, mix control 0x08. Card memory is left alone.
void gus_reset(uint32_t voices);
// Before play: reset for the song's channel count, voice 0 selected, line input off (0x09).
void gus_start();
// After play: reset with 14 voices; every voice silent, mix control 0x08.
void gus_stop();
// Copies `length` bytes from `source` into card memory from address 0, in 16-byte chunks
// with interrupts disabled for each chunk; a remainder below 16 bytes is not written.
void gus_upload(const uint8_t* source, uint32_t length);
// Hands the channel values of the previous tick to the voices (channel i on voice i): stops
// and silence ramps, loop and end addresses, restarts, pan, frequency and volume. Called by
// the timer interrupt once per tick before the sequencer. Clears stopVoice on used channels,
// loadAddresses and startOffset (to -1) on all.
void gus_update_voices();
// Moves the selected voice's volume toward `target`: nothing when equal, a direct write for a
// difference below 0x1000, else a hardware ramp between limits clamped to 0x1000..0xFC00.
void gus_ramp_volume(uint16_t target);
// A downward ramp of the selected voice from its current volume to 0x0400.
void gus_ramp_to_silence();

}  // namespace kvt

#endif
