// registers.h - the GF1 ports and registers, and the values the driver writes to them.
#ifndef KVT_GUS_REGISTERS_H
#define KVT_GUS_REGISTERS_H

#include <stdint.h>

namespace kvt::gf1 {

// Port offsets from the base port.
constexpr uint16_t kMixControl = 0x000;
constexpr uint16_t kVoiceSelect = 0x102;
constexpr uint16_t kRegisterSelect = 0x103;
constexpr uint16_t kData16 = 0x104;
constexpr uint16_t kData8 = 0x105;
constexpr uint16_t kDram = 0x107;

// Voice registers (write numbers; a read uses the number + kRead).
constexpr uint8_t kVoiceControl = 0x00;
constexpr uint8_t kFrequency = 0x01;
constexpr uint8_t kStartHigh = 0x02;
constexpr uint8_t kEndHigh = 0x04;
constexpr uint8_t kRampRate = 0x06;
constexpr uint8_t kRampStart = 0x07;
constexpr uint8_t kRampEnd = 0x08;
constexpr uint8_t kCurrentVolume = 0x09;
constexpr uint8_t kCurrentHigh = 0x0A;
constexpr uint8_t kPan = 0x0C;
constexpr uint8_t kVolumeControl = 0x0D;
constexpr uint8_t kActiveVoices = 0x0E;
constexpr uint8_t kRead = 0x80;
// Global registers.
constexpr uint8_t kDramLow = 0x43;
constexpr uint8_t kDramHigh = 0x44;
constexpr uint8_t kReset = 0x4C;

// Voice control bits.
constexpr uint8_t kVoiceStopped = 0x01;
constexpr uint8_t kVoiceStop = 0x02;
constexpr uint8_t kVoiceDirection = 0x40;
// Volume control values and bits.
constexpr uint8_t kRampStopped = 0x01;
constexpr uint8_t kRampHalted = 0x03;
constexpr uint8_t kRampUp = 0x00;
constexpr uint8_t kRampDown = 0x40;
// Reset register values.
constexpr uint8_t kResetHold = 0x00;
constexpr uint8_t kResetRun = 0x01;
constexpr uint8_t kResetRunWithDac = 0x07;
// Mix control values: line in and out on, mic off, latches on; and the same with line in off.
constexpr uint8_t kMixLineIn = 0x08;
constexpr uint8_t kMixNoLineIn = 0x09;

constexpr uint8_t kFastestRamp = 0x3F;
constexpr uint32_t kVoices = 32;
constexpr uint32_t kMinActiveVoices = 14;

}  // namespace kvt::gf1

#endif
