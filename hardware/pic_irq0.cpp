// pic_irq0.cpp - request, service and end of interrupt of the 8259's IRQ 0 line.
#include "hardware/pic_irq0.h"

namespace kvt::pc {

void PicIrq0::raise(uint64_t pulses) {
    if (pulses == 0) return;
    lost_ += requested_ ? pulses : pulses - 1;
    requested_ = true;
}

void PicIrq0::acknowledge() {
    requested_ = false;
    inService_ = true;
}

void PicIrq0::write_command(uint8_t value) {
    // OCW2: bits 3 and 4 clear. 0x20 ends the highest interrupt in service (only IRQ 0 is
    // modelled), 0x60 names line 0 explicitly.
    if (value == 0x20 || value == 0x60) {
        inService_ = false;
        ++eois_;
    }
}

void PicIrq0::write_mask(uint8_t value) {
    masked_ = (value & 1) != 0;
}

}  // namespace kvt::pc
