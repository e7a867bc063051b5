// card_log.h - expected card accesses, written the way the GF1 protocol reads, for comparing
// with a TestMachine's log: CardLog(0x220).select(0).write8(0x4C, 0x07).lines().
//
// Reads are written with the answer the machine is expected to give.
#ifndef KVT_TESTMACHINE_CARD_LOG_H
#define KVT_TESTMACHINE_CARD_LOG_H

#include <cstdint>
#include <string>
#include <vector>

namespace kvt {

class CardLog {
  public:
    explicit CardLog(uint16_t base) : base_(base) {}

    CardLog& out(uint16_t offset, uint8_t value);  // 8-bit write to base + offset
    CardLog& select(uint8_t voice);                // voice select
    CardLog& write8(uint8_t reg, uint8_t value);
    CardLog& write8_twice(uint8_t reg, uint8_t value);  // write, delay, data again
    CardLog& write16(uint8_t reg, uint16_t value);
    CardLog& read8(uint8_t reg, uint8_t answer);
    CardLog& read16(uint8_t reg, uint16_t answer);
    CardLog& delay();  // seven reads of the DRAM port
    CardLog& set_address(uint8_t highReg, uint32_t address);
    // The silence ramp: ramp start 0x04, ramp end 0xFC, volume control 0x40 twice.
    CardLog& ramp_to_silence();
    // Appends another log.
    CardLog& then(const CardLog& more);

    const std::vector<std::string>& lines() const { return lines_; }

  private:
    void line(bool write, unsigned width, uint16_t offset, unsigned value);

    uint16_t base_;
    std::vector<std::string> lines_;
};

}  // namespace kvt

#endif
