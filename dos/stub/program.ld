/* program.ld - lays out a flat 32-bit DOS image from offset 0: the header the extender
 * reads, code, read-only data, constructors, data; then .bss (cleared by the start-up code)
 * and the stack, which take memory but no room in the file. */
OUTPUT_FORMAT("elf32-i386")
ENTRY(kvt_start)

SECTIONS
{
    . = 0;
    .kvt_header : { KEEP(*(.kvt_header)) }
    .text : { *(.text.kvt_start) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .init_array : {
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array .ctors))
        __init_array_end = .;
    }
    .data : { *(.data .data.*) }
    . = ALIGN(16);
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(16);
        __bss_end = .;
    }
    .stack (NOLOAD) : {
        . += 16384;
        __stack_top = .;
    }
    __image_end = .;
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) *(.dtors) }
}
