; start.asm - the image's header and the program's start-up code.
;
; The extender stub reads the header at offset 0 of the image: the entry's offset, the
; stack's top, and it writes the environment's offset into the dword at offset 8 (where the
; program's data segment has it). The start-up code clears .bss, runs the constructors of
; .init_array, calls the program's main function and exits with what it returns.

        cpu     386
        bits    32

        extern  __bss_start, __bss_end, __stack_top
        extern  __init_array_start, __init_array_end
        extern  PROGRAM_MAIN
        global  kvt_start, kvt_dos_environment

        section .kvt_header progbits alloc noexec write align=4
        dd      kvt_start                       ; 0: entry
        dd      __stack_top                     ; 4: top of the stack
kvt_dos_environment:
        dd      0                               ; 8: the environment, set by the extender
        dd      0                               ; 12: reserved

        section .text.kvt_start progbits alloc exec nowrite align=16
kvt_start:
        cld
        mov     edi, __bss_start
        mov     ecx, __bss_end
        sub     ecx, edi
        xor     eax, eax
        rep stosb
        mov     esi, __init_array_start
.constructors:
        cmp     esi, __init_array_end
        jae     .main
        call    [esi]
        add     esi, 4
        jmp     .constructors
.main:
        call    PROGRAM_MAIN
        mov     ah, 4Ch
        int     21h
