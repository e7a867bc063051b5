// stub_checks.cpp - STUBCHK.EXE: checks of the extender's services, one per run, chosen by
// the CHECK environment variable. Each prints what it saw; the tests compare.
//   CHECK=realmode   real-mode interrupt calls: INT 12h (memory size), INT 16h AH=1 (the
//                    zero flag for an empty key buffer), INT 21h AH=30h (DOS version)
//   CHECK=timer      an own IRQ 0 handler counts interrupts before and during a key wait
//                    (in real mode) and chains to the default, which keeps the BIOS clock
//   CHECK=divide     the 64-bit division helpers on a table of cases
//   CHECK=memory     the memory functions: overlapping moves both ways, fills, comparisons
//   CHECK=invalid    executes an invalid opcode: the extender reports exception 06
//   CHECK=protection loads a bad selector: the extender reports exception 0D
//   CHECK=hosts      the hosts of protected mode the extender found (VCPI, DPMI) and the way
//                    it entered protected mode (raw switch, through either)
//   anything else    prints the environment variables
#include <stddef.h>
#include <stdint.h>

#include "host/host.h"
#include "tests/dos/programs/check_helpers.h"

extern "C" {
// The run-time helpers (dos/stub/runtime.cpp), called by name.
void* memmove(void* dest, const void* src, size_t n);
void* memset(void* dest, int value, size_t n);
int memcmp(const void* a, const void* b, size_t n);
void count_irq0_entry(void);
extern volatile uint32_t count_irq0_total;
extern HostFarPointer count_irq0_previous;
extern uint16_t count_irq0_selector;
extern uint8_t kvt_dos_hosts;
}

namespace {

using kvt::check::real_mode;
using kvt::check::same;
using kvt::check::variable;

// Text is gathered here and printed through the '$'-terminated service.
char line[256];
unsigned line_length = 0;

void put(const char* text) {
    while (*text != '\0' && line_length + 2 < sizeof line) line[line_length++] = *text++;
}

void put_hex(uint64_t value, int digits) {
    char text[17];
    for (int i = digits - 1; i >= 0; --i) {
        text[i] = "0123456789ABCDEF"[value & 15];
        value >>= 4;
    }
    text[digits] = '\0';
    put(text);
}

void put_decimal(uint32_t value) {
    char text[11];
    int i = 10;
    text[i] = '\0';
    do {
        text[--i] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    put(text + i);
}

void end_line() {
    line[line_length++] = '\r';
    line[line_length++] = '\n';
    line[line_length] = '$';
    host_print(line);
    line_length = 0;
}

void check_real_mode() {
    put("memory ");
    put_decimal(real_mode(0x12, 0).eax & 0xFFFF);
    put(" KiB");
    end_line();
    const HostRealModeRegs status = real_mode(0x16, 0x0100);
    put("key buffer empty ");
    put((status.flags & 0x40) != 0 ? "yes" : "no");
    end_line();
    const uint32_t version = real_mode(0x21, 0x3000).eax;
    put("dos ");
    put_decimal(version & 0xFF);
    put(".");
    put_decimal((version >> 8) & 0xFF);
    end_line();
}

// The BIOS clock's tick count (INT 1Ah, AH = 0: CX:DX).
uint32_t bios_ticks() {
    const HostRealModeRegs regs = real_mode(0x1A, 0x0000);
    return ((regs.ecx & 0xFFFF) << 16) | (regs.edx & 0xFFFF);
}

void check_timer() {
    count_irq0_selector = host_data_selector();
    count_irq0_previous = host_get_irq_handler(0);
    const uint32_t ticks_before = bios_ticks();
    host_set_irq_handler(0, kvt::check::own_handler(count_irq0_entry));
    // Some interrupts in protected mode first.
    while (count_irq0_total < 5) {
    }
    const uint32_t in_protected_mode = count_irq0_total;
    real_mode(0x16, 0x0000);
    const uint32_t total = count_irq0_total;
    host_set_irq_handler(0, count_irq0_previous);
    const uint32_t ticks_after = bios_ticks();
    put("interrupts ");
    put_decimal(total);
    put(" during key wait ");
    put_decimal(total - in_protected_mode);
    put(" bios ticks ");
    put_decimal(ticks_after - ticks_before);
    end_line();
}

// stub_checks_test.cpp holds the same table and the host's answers.
struct DivisionCase {
    uint64_t n, d;
};
constexpr DivisionCase kDivisions[] = {
    {100, 7},
    {0xFFFFFFFFFFFFFFFFull, 3},
    {0x123456789ABCDEF0ull, 0x100000001ull},
    {0x8000000000000000ull, 0xFFFFFFFFull},
    {5, 0x100000000ull},
};

void check_divide() {
    for (const DivisionCase& c : kDivisions) {
        volatile uint64_t n = c.n;
        volatile uint64_t d = c.d;
        put_hex(n / d, 16);
        put(" ");
        put_hex(n % d, 16);
        put(" ");
        volatile int64_t sn = -static_cast<int64_t>(c.n >> 1);
        volatile int64_t sd = static_cast<int64_t>(c.d);
        put_hex(static_cast<uint64_t>(sn / sd), 16);
        put(" ");
        put_hex(static_cast<uint64_t>(sn % sd), 16);
        end_line();
    }
}

// Sizes pass through a volatile so that the compiler calls the helpers instead of inlining.
volatile size_t six = 6;

void check_memory() {
    char text[11] = "0123456789";
    memmove(text + 2, text, six);  // overlapping, to a higher address: copied backwards
    put(text);
    end_line();
    char again[11] = "0123456789";
    memmove(again, again + 2, six);  // overlapping, to a lower address
    put(again);
    end_line();
    memset(again + 1, '-', six);
    put(again);
    end_line();
    const int less = memcmp("abc", "abd", six / 2);
    const int same = memcmp("abc", "abc", six / 2);
    const int more = memcmp("ab\xff", "abc", six / 2);
    put(less < 0 ? "less " : "wrong ");
    put(same == 0 ? "same " : "wrong ");
    put(more > 0 ? "more" : "wrong");
    end_line();
}

}  // namespace

extern "C" int stub_checks_main() {
    const char* check = variable("CHECK=");
    if (same(check, "realmode")) {
        check_real_mode();
    } else if (same(check, "timer")) {
        check_timer();
    } else if (same(check, "divide")) {
        check_divide();
    } else if (same(check, "memory")) {
        check_memory();
    } else if (same(check, "hosts")) {
        put((kvt_dos_hosts & 1) != 0 ? "vcpi yes" : "vcpi no");
        put((kvt_dos_hosts & 2) != 0 ? " dpmi yes" : " dpmi no");
        put((kvt_dos_hosts & 4) != 0   ? ", through vcpi"
            : (kvt_dos_hosts & 8) != 0 ? ", through dpmi"
                                       : ", raw switch");
        end_line();
    } else if (same(check, "invalid")) {
        __asm__ volatile("ud2");
    } else if (same(check, "protection")) {
        __asm__ volatile("movw $0x1234, %%ax; movw %%ax, %%es" : : : "eax");
    } else {
        for (const char* s = host_environment(); *s != '\0';) {
            put(s);
            end_line();
            while (*s++ != '\0') {
            }
        }
    }
    return 0;
}
