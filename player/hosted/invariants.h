// invariants.h - the rules the player's state keeps between two interrupts, whatever the
// song: checked after every interrupt by the play fuzz target and by the soak. Each function
// works on the work area of the latest player_init.
#ifndef KVT_PLAYER_HOSTED_INVARIANTS_H
#define KVT_PLAYER_HOSTED_INVARIANTS_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kvt::inspect {

// The byte that fills the interrupt stack region before play (see paint_interrupt_stack).
constexpr uint8_t kStackPaint = 0xA5;

// Fills the work area's interrupt stack region with kStackPaint. On a hosted machine the tick
// runs on the program's own stack and the region stays unused, so a byte that changes there is
// a stray write from the player's own code; on a DOS-like build (the tick on this region) the
// unchanged bytes at its low end are the margin left.
void paint_interrupt_stack();

// Bytes at the low end of the interrupt stack region that still hold kStackPaint.
uint32_t untouched_stack_bytes();

// Gives the first rule that the state breaks, as a sentence, or nothing. `image` is the image
// the player was given; the pattern reader must stay inside it. `stack_in_use` says whether the
// tick runs on the interrupt stack region (then it is not required to stay painted).
//   - no tick in progress (inTick 0) between interrupts;
//   - master and global volume within 0..64;
//   - for every channel of the song: volume within 0..64, the tick's volume within 0..128 after
//     the output stage, pan position within 0..15, card volume within the volume table;
//   - the position: order within the order count (unless a switch is pending), row within the
//   pattern's rows, the row
//     reader inside the image;
//   - at most 32 active voices; the interrupt stack region untouched (hosted).
std::optional<std::string> find_invariant_breach(std::span<const uint8_t> image,
                                                 bool stack_in_use = false);

}  // namespace kvt::inspect

#endif
