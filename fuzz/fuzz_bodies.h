// fuzz_bodies.h - what each fuzz target does with one input.
//
// The libFuzzer entries (libfuzzer_entry.cpp) and the regression tests that replay the inputs
// that once failed (tests/robustness) call the same functions, so a fixture shows the fault
// in the plain build as well as under the fuzzer. Every body takes any bytes at all; it
// aborts (std::abort) when an invariant that must hold for every input is broken, so that
// the fuzzer reports it like a crash. Each body lives in its own library, since each needs
// different parts of the program.
#ifndef KVT_FUZZ_FUZZ_BODIES_H
#define KVT_FUZZ_FUZZ_BODIES_H

#include <cstdint>
#include <span>

namespace kvt::fuzz {

// The XM converter on an arbitrary file. An XM that converts must give an image that the
// validator accepts. Gives whether it converted.
bool convert_xm(std::span<const uint8_t> input);

// The validator on an arbitrary image; an accepted image goes to player_init, player_play and
// a few thousand ticks on the test machine with a card (its record of accesses off), the
// player's invariants checked after every interrupt, then player_stop. Gives whether the image
// was accepted.
bool play_image(std::span<const uint8_t> input);

// What `kvt info` does with a file: the validator and the image reader, with checks on what they
// give (a repacked image is accepted again and reads back the same), then `kvt info -v` itself.
// Gives whether the image was accepted.
bool inspect_image(std::span<const uint8_t> input);

}  // namespace kvt::fuzz

#endif
