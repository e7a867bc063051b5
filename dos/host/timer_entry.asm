; timer_entry.asm - the entry of the player's timer interrupt (IRQ 0) on DOS.

        cpu     386
        bits    32

; Offset of PlayerState.dataSelector in the work area; timer_entry.cpp pins it with a
; static_assert against the structure itself.
STATE_DATA_SELECTOR     equ 80

        extern  player_work_area, timer_interrupt
        global  kvt_timer_entry

        section .text

; IRQ 0 handler: enters timer_interrupt() with the program's data selector in DS and ES and
; the direction flag clear, and returns with every register as it was. The interrupted code
; may have any DS, so the work area's address and the selector are read through CS, which
; has the same base as the data.
kvt_timer_entry:
        pushad
        push    ds
        push    es
        push    fs
        push    gs
        mov     eax, [cs:player_work_area]
        mov     ax, [cs:eax + STATE_DATA_SELECTOR]
        mov     ds, ax
        mov     es, ax
        cld
        call    timer_interrupt
        pop     gs
        pop     fs
        pop     es
        pop     ds
        popad
        iretd
