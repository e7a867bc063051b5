// registers.h - the GF1's ports, registers and register bits: the one map of the card, read
// by the driver that programs it and by the emulated chip that answers it.
//
// Voice registers act on the voice selected last; a register is read by selecting its
// number plus kReadOffset. The global registers ignore the voice select.
#ifndef KVT_GUS_REGISTERS_H
#define KVT_GUS_REGISTERS_H

#include <stdint.h>

namespace kvt::gf1 {

// Ports, as offsets from the base port (0x2X0).
constexpr uint16_t kMixControlPort = 0x000;      // write only
constexpr uint16_t kVoiceSelectPort = 0x102;     // voice the voice registers address
constexpr uint16_t kRegisterSelectPort = 0x103;  // register the data ports reach
constexpr uint16_t kDataLowPort = 0x104;         // 16-bit data, or its low byte
constexpr uint16_t kDataHighPort = 0x105;        // 8-bit data, or a 16-bit one's high byte
constexpr uint16_t kDramPort = 0x107;            // the byte of card memory addressed

// Voice registers (write numbers).
constexpr uint8_t kVoiceControl = 0x00;
constexpr uint8_t kFrequency = 0x01;
constexpr uint8_t kStartHigh = 0x02;
constexpr uint8_t kStartLow = 0x03;
constexpr uint8_t kEndHigh = 0x04;
constexpr uint8_t kEndLow = 0x05;
constexpr uint8_t kRampRate = 0x06;
constexpr uint8_t kRampStart = 0x07;
constexpr uint8_t kRampEnd = 0x08;
constexpr uint8_t kVolume = 0x09;
constexpr uint8_t kCurrentHigh = 0x0A;
constexpr uint8_t kCurrentLow = 0x0B;
constexpr uint8_t kPan = 0x0C;
constexpr uint8_t kVolumeControl = 0x0D;
constexpr uint8_t kActiveVoices = 0x0E;  // global in effect, though it sits among the voices'
constexpr uint8_t kReadOffset = 0x80;    // read number = write number + 0x80

// Global registers.
constexpr uint8_t kDramAddressLow = 0x43;   // 16-bit: DRAM address bits 15..0
constexpr uint8_t kDramAddressHigh = 0x44;  // 8-bit: bits 19..16 in the low nibble
constexpr uint8_t kReset = 0x4C;

// Voice control and volume control share their bit layout.
constexpr uint8_t kStopped = 0x01;   // read: not running (set by the chip at a boundary)
constexpr uint8_t kStop = 0x02;      // write 1: stop
constexpr uint8_t kData16 = 0x04;    // voice control only: 16-bit sample data
constexpr uint8_t kRollover = 0x04;  // volume control only: not modelled
constexpr uint8_t kLoop = 0x08;
constexpr uint8_t kBidirectional = 0x10;
constexpr uint8_t kIrqEnable = 0x20;
constexpr uint8_t kDecreasing = 0x40;  // direction: toward lower addresses / toward ramp start
constexpr uint8_t kIrqPending = 0x80;

// Reset register bits.
constexpr uint8_t kResetRun = 0x01;  // 0 holds the GF1 in reset
constexpr uint8_t kResetDac = 0x02;  // 1 enables the audio output
constexpr uint8_t kResetIrq = 0x04;  // master IRQ enable; no card interrupts are modelled

// Mix control (board register at the base port).
constexpr uint8_t kMixLineInOff = 0x01;
constexpr uint8_t kMixLineOutOff = 0x02;
// The board's mix control after power-up: line in and out disabled, latches enabled.
constexpr uint8_t kMixPowerUp = 0x0B;

// Voices are serviced one every 1.619695497 us; with n active voices each is updated
// 617,400 / n times a second.
constexpr uint32_t kVoiceServiceRate = 617400;
constexpr uint32_t kMinActiveVoices = 14;
constexpr uint32_t kVoiceCount = 32;
constexpr uint32_t kDramSize = 1u << 20;

// The values the driver writes.
constexpr uint8_t kResetHold = 0x00;
constexpr uint8_t kResetRunWithDac = kResetRun | kResetDac | kResetIrq;
constexpr uint8_t kRampHalted = kStopped | kStop;
constexpr uint8_t kRampUp = 0x00;
constexpr uint8_t kRampDown = kDecreasing;
constexpr uint8_t kFastestRamp = 0x3F;
// Line in and out on, microphone off, latches on; and the same with line in off.
constexpr uint8_t kMixLineIn = 0x08;
constexpr uint8_t kMixNoLineIn = kMixLineIn | kMixLineInOff;

}  // namespace kvt::gf1

#endif
