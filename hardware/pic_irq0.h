// pic_irq0.h - the IRQ 0 line of the PC's master 8259 interrupt controller.
//
// The line is edge-triggered: a timer pulse sets the request bit, and a second pulse while
// the request is still waiting is lost (the chip has one bit per line). The processor takes a
// request only when its interrupt flag is set and no IRQ 0 is in service; taking it moves the
// request into service. The handler ends the service with an end of interrupt on port 0x20:
// the non-specific command 0x20, or the specific one for line 0, 0x60. A mask bit written to
// port 0x21 holds the request back. Initialisation words and other commands are ignored.
#ifndef KVT_HARDWARE_PIC_IRQ0_H
#define KVT_HARDWARE_PIC_IRQ0_H

#include <cstdint>

namespace kvt::pc {

constexpr uint16_t kPicCommandPort = 0x20;
constexpr uint16_t kPicMaskPort = 0x21;
constexpr uint8_t kPicEndOfInterrupt = 0x20;

class PicIrq0 {
  public:
    // Rising edges on the line (timer pulses); all after the first that finds the request
    // still waiting are lost.
    void raise(uint64_t pulses = 1);
    // True when the processor, with its interrupt flag set, would take IRQ 0 now.
    bool due() const { return requested_ && !inService_ && !masked_; }
    // The processor takes the interrupt: request -> in service. Call only when due().
    void acknowledge();

    void write_command(uint8_t value);  // port 0x20
    void write_mask(uint8_t value);     // port 0x21 (bit 0 masks IRQ 0)
    uint8_t read_mask() const { return masked_ ? 1 : 0; }

    bool requested() const { return requested_; }
    // Pulses that fell on a request still waiting and so were lost.
    uint64_t lost_requests() const { return lost_; }
    // End-of-interrupt commands received (also those with nothing in service).
    uint64_t end_of_interrupts() const { return eois_; }

  private:
    bool requested_ = false;
    bool inService_ = false;
    bool masked_ = false;
    uint64_t lost_ = 0;
    uint64_t eois_ = 0;
};

}  // namespace kvt::pc

#endif
