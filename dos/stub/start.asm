; start.asm - the image's header and the program's start-up code.
;
; The extender stub reads the header at offset 0 of the image: the entry's offset, the
; stack's top and the exit entry's offset; it writes the environment's offset, the image's
; linear address, the PSP's and the hosts of protected mode it found into the header (where
; the program's data segment has them).
; The start-up code clears .bss, runs the constructors of .init_array, calls the program's
; main function and exits with what it returns. The exit entry, far-called by the stub on
; every way out, calls the hook the program set with host_set_exit_hook, once.

        cpu     386
        bits    32

        extern  __bss_start, __bss_end, __stack_top
        extern  __init_array_start, __init_array_end
        extern  PROGRAM_MAIN
        global  kvt_start, kvt_dos_environment, kvt_dos_linear_base, kvt_dos_psp, kvt_dos_hosts
        global  kvt_exit_hook

        section .kvt_header progbits alloc noexec write align=4
        dd      kvt_start                       ; 0: entry
        dd      __stack_top                     ; 4: top of the stack
kvt_dos_environment:
        dd      0                               ; 8: the environment, set by the extender
        dd      kvt_exit_entry                  ; 12: the exit entry
kvt_dos_linear_base:
        dd      0                               ; 16: the image's linear address, set too
kvt_dos_psp:
        dd      0                               ; 20: the PSP's linear address, set too
kvt_dos_hosts:
        db      0, 0, 0, 0                      ; 24: hosts found (VCPI 1, DPMI 2) and the
                                                ; one in use (VCPI 4, DPMI 8), set too
        dd      0                               ; 28: reserved

        section .data
kvt_exit_hook:
        dd      0                               ; void (*)(void), or 0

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

; Far-called by the extender with the program's selectors loaded and interrupts disabled.
kvt_exit_entry:
        mov     eax, [kvt_exit_hook]
        test    eax, eax
        jz      .none
        mov     dword [kvt_exit_hook], 0
        cld
        call    eax
.none:
        retf
