// kvtplay.cpp - KVTPLAY.EXE, the kit's example: plays the KVT image named on the command
// line, shows the order position and row as they change, and stops at a key.
//
// Usage: KVTPLAY SONG.KVT
// Exit codes: 0 after a key, 1 for a missing argument, a file that cannot be read, one too
// large for the buffer or one that is no KVT image.
//
// Built as any kit program is: compiled for i386 freestanding, linked with the player
// library, the start-up code and the extender stub (see docs/dos-programming.md).
#include <stdint.h>

#include "host/host.h"
#include "player/player.h"

extern "C" {
// The PSP's linear address and the image's, which the extender writes into the image's
// header: the command line lies at offset 80h of the PSP.
extern uint32_t kvt_dos_psp;
extern uint32_t kvt_dos_linear_base;
}

namespace {

constexpr uint32_t kSongBufferSize = 256 * 1024;
constexpr uint32_t kReadChunk = 32 * 1024;  // below the 65,520 bytes a DOS read may take
constexpr uint8_t kBiosKeyboard = 0x16;

alignas(8) uint8_t work_area[PLAYER_WORK_AREA_SIZE];
alignas(16) uint8_t song[kSongBufferSize];
char file_name[128];

void print(const char* text) {
    host_print(text);
}

// "KVTPLAY: NAME: what$" for a song that cannot be played.
void refuse(const char* what) {
    char text[sizeof file_name + 80];
    uint32_t n = 0;
    for (const char* s = "KVTPLAY: "; *s != '\0';) text[n++] = *s++;
    for (const char* s = file_name; *s != '\0';) text[n++] = *s++;
    text[n++] = ':';
    text[n++] = ' ';
    while (*what != '\0' && n + 4 < sizeof text) text[n++] = *what++;
    text[n++] = '\r';
    text[n++] = '\n';
    text[n] = '$';
    print(text);
}

// The first word of the command line, as a NUL-terminated name.
bool read_argument() {
    const uint8_t* tail = reinterpret_cast<const uint8_t*>(kvt_dos_psp - kvt_dos_linear_base);
    const uint32_t length = tail[0x80];
    uint32_t i = 0;
    while (i < length && tail[0x81 + i] == ' ') ++i;
    uint32_t n = 0;
    while (i < length && tail[0x81 + i] != ' ' && tail[0x81 + i] != '\r' &&
           n + 1 < sizeof file_name) {
        file_name[n++] = static_cast<char>(tail[0x81 + i++]);
    }
    file_name[n] = '\0';
    return n != 0;
}

// INT 21h through the extender: AX in, AX out, carry set on failure.
bool dos_call(uint32_t eax, uint32_t ebx, uint32_t ecx, const void* edx, uint32_t* result) {
    uint32_t flags;
    __asm__ volatile("int $0x21; pushfl; popl %1"
                     : "+a"(eax), "=r"(flags)
                     : "b"(ebx), "c"(ecx), "d"(edx)
                     : "cc", "memory");
    *result = eax & 0xFFFF;
    return (flags & 1) == 0;
}

// The whole file into song[]; the number of bytes, or 0 when it cannot be read or is larger
// than the buffer.
uint32_t load_song() {
    uint32_t handle;
    if (!dos_call(0x3D00, 0, 0, file_name, &handle)) return 0;  // open for reading
    uint32_t size = 0;
    bool ok = true;
    for (;;) {
        uint32_t got;
        const uint32_t room = kSongBufferSize - size;
        if (!dos_call(0x3F00, handle, room < kReadChunk ? room : kReadChunk, song + size, &got)) {
            ok = false;
            break;
        }
        size += got;
        if (got == 0) break;
        if (size == kSongBufferSize) {
            uint8_t probe;
            ok = dos_call(0x3F00, handle, 1, &probe, &got) && got == 0;
            break;
        }
    }
    uint32_t ignored;
    dos_call(0x3E00, handle, 0, nullptr, &ignored);
    return ok ? size : 0;
}

// The BIOS keyboard buffer's head and tail (0040:001A, 0040:001C) differ when a key waits.
// Reading them directly spares a switch to real mode on every look.
bool key_waiting() {
    const volatile uint16_t* bios =
        reinterpret_cast<const volatile uint16_t*>(0x41Au - kvt_dos_linear_base);
    return bios[0] != bios[1];
}

void take_key() {
    HostRealModeRegs regs;
    regs.eax = 0;
    regs.ebx = regs.ecx = regs.edx = regs.esi = regs.edi = regs.flags = 0;
    host_real_mode_interrupt(kBiosKeyboard, &regs);
}

// "\rorder NNN row NNN$" for a position from player_get_position.
void show_position(uint16_t position) {
    char text[] = "\rorder 000 row 000$";
    uint32_t order = position >> 8;
    uint32_t row = position & 0xFF;
    for (int i = 9; i >= 7; --i, order /= 10) text[i] = static_cast<char>('0' + order % 10);
    for (int i = 17; i >= 15; --i, row /= 10) text[i] = static_cast<char>('0' + row % 10);
    print(text);
}

void stop_playing() {
    player_stop();
}

}  // namespace

extern "C" int kvtplay_main() {
    if (!read_argument()) {
        print("usage: KVTPLAY SONG.KVT\r\n$");
        return 1;
    }
    if (load_song() == 0) {
        refuse("cannot be read, or is larger than 256 KiB");
        return 1;
    }
    // The card's port comes from ULTRASND; without a card the song runs silently.
    if (player_init(0, work_area, 65536, song) == 0) {
        refuse("not a KVT image");
        return 1;
    }
    player_play(0);
    // From here on every way out, a fault included, stops the song.
    host_set_exit_hook(stop_playing);
    print("playing; press a key to stop\r\n$");
    uint32_t shown = 0x10000;  // no position yet
    while (!key_waiting()) {
        const uint16_t position = player_get_position();
        if (position != shown) {
            show_position(position);
            shown = position;
        }
    }
    take_key();
    player_stop();
    host_set_exit_hook(nullptr);
    print("\r\n$");
    return 0;
}
