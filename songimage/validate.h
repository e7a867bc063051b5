// validate.h - checks an image read from a file before it is handed to player_init.
//
// The player trusts its image: it follows every offset, reads every event and writes every
// sample address to the card as it stands, checking only the magic. So every image that
// comes from outside the program passes through here first, and a fault is reported with
// the place and the reason instead of a crash inside the timer interrupt.
#ifndef KVT_SONGIMAGE_VALIDATE_H
#define KVT_SONGIMAGE_VALIDATE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kvt {

// The card's memory when nothing else is said: the most the GF1 can address.
constexpr uint32_t kDefaultCardMemory = 1u << 20;

// Gives the first rule that the image breaks, as a sentence without the file name (for
// example "pattern 3, row 12: event for channel 11 but the song has 10 channels"), or
// nothing when the image is safe to play on a card with card_memory bytes.
std::optional<std::string> find_image_fault(std::span<const uint8_t> image,
                                            uint32_t card_memory = kDefaultCardMemory);

// The byte address on the card of a 16-bit voice address: the inverse of the translation
// that the voice registers take for 16-bit data (bank in bits 18..19, word in bits 0..16).
constexpr uint32_t card_byte_address_16(uint32_t voice_address) {
    return (voice_address & 0xC0000u) | ((voice_address & 0x1FFFFu) << 1);
}

// The voice-register form of a byte address of 16-bit data.
constexpr uint32_t card_voice_address_16(uint32_t byte_address) {
    return (byte_address & 0xC0000u) | ((byte_address >> 1) & 0x1FFFFu);
}

}  // namespace kvt

#endif
