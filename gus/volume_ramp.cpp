// volume_ramp.cpp - volume changes of the selected voice: direct writes and hardware ramps.
#include "gus/gus.h"
#include "gus/registers.h"

namespace kvt {
namespace {
constexpr uint16_t kDirectWriteLimit = 0x1000;
constexpr uint16_t kLowestRampStart = 0x1000;
constexpr uint16_t kHighestRampEnd = 0xFC00;
constexpr uint8_t kSilenceStart = 0x04;
constexpr uint8_t kSilenceEnd = 0xFC;
}  // namespace

void gus_ramp_volume(uint16_t target) {
    const uint16_t current = gus_read16(gf1::kCurrentVolume | gf1::kRead);
    if (current == target) return;
    uint16_t lo = current < target ? current : target;
    uint16_t hi = current < target ? target : current;
    if (hi - lo < kDirectWriteLimit) {
        gus_write16(gf1::kCurrentVolume, target);
        return;
    }
    // The ramp registers hold only a high byte, and the limits keep a ramp inside
    // 0x1000..0xFC00, so a ramp may stop short of its target: a later update finishes the
    // change by a direct write once the rest is below 0x1000.
    if (lo < kLowestRampStart) lo = kLowestRampStart;
    if (hi > kHighestRampEnd) hi = kHighestRampEnd;
    gus_write8(gf1::kRampStart, static_cast<uint8_t>(lo >> 8));
    gus_write8(gf1::kRampEnd, static_cast<uint8_t>(hi >> 8));
    gus_write8_twice(gf1::kVolumeControl, target > current ? gf1::kRampUp : gf1::kRampDown);
}

void gus_ramp_to_silence() {
    gus_write8(gf1::kRampStart, kSilenceStart);
    gus_write8(gf1::kRampEnd, kSilenceEnd);
    gus_write8_twice(gf1::kVolumeControl, gf1::kRampDown);
}

}  // namespace kvt
