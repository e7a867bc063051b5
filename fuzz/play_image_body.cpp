// play_image_body.cpp - the fuzz body of playing an image: validator, then the player on the
// test machine with a card (its record of accesses off), for a few thousand ticks.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_bodies.h"
#include "player/hosted/invariants.h"
#include "player/inspect.h"
#include "player/player.h"
#include "songimage/validate.h"
#include "testmachine/test_machine.h"

namespace kvt::fuzz {
namespace {

constexpr uint32_t kCardPort = 0x220;
constexpr uint32_t kTicksFromStart = 1500;
constexpr uint32_t kTicksFromRestart = 500;

[[noreturn]] void breach(const std::string& what) {
    std::fprintf(stderr, "player invariant broken: %s\n", what.c_str());
    std::abort();
}

// Lets the machine deliver `interrupts` timer interrupts, one at a time, and checks the state
// after each. Advancing by the interval now running brings exactly the next interrupt.
void run_interrupts(TestMachine& machine, const std::vector<uint8_t>& image, uint32_t interrupts) {
    for (uint32_t i = 0; i < interrupts; ++i) {
        machine.advance(inspect::timer_period());
        if (auto fault = inspect::find_invariant_breach(image)) breach(*fault);
    }
}

}  // namespace

bool play_image(std::span<const uint8_t> input) {
    // An exact, writable copy on the heap: the player decodes samples in place, and a read past
    // the end of the image is a sanitizer report.
    std::vector<uint8_t> image(input.begin(), input.end());
    if (find_image_fault(image)) return false;

    TestMachine machine;
    machine.set_recording(false);  // nothing here reads the record
    std::vector<uint8_t> area(PLAYER_WORK_AREA_SIZE);
    if (player_init(PLAYER_OPTION_PORT_GIVEN | kCardPort, area.data(), 65536, image.data()) != 1) {
        breach("player_init refused an image that the validator accepted");
    }
    inspect::paint_interrupt_stack();
    player_play(0);
    run_interrupts(machine, image, kTicksFromStart);
    // A volume above the range, a stop and the highest start position (beyond the order
    // count: the restart position takes over), as a program may do.
    player_set_volume(200);
    player_stop();
    player_play(0xFFFFFFFFu);
    run_interrupts(machine, image, kTicksFromRestart);
    player_stop();
    return true;
}

}  // namespace kvt::fuzz
