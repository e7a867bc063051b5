; keyafter.asm - KEYAFTER.COM: stays resident and puts one key (Enter) into the BIOS
; keyboard buffer after a delay, for unattended runs of programs that wait for a key.
;
; Usage: KEYAFTER TENTHS    the delay in tenths of a second (default 20 = 2 s)
; The delay is counted in BIOS clock ticks (INT 1Ch, 18.2 a second), so it follows the
; emulated machine's time, whatever speed the emulator runs at.

        cpu     386
        bits    16
        org     100h

start:
        jmp     init

old_1c:         dd 0
remaining:      dw 0

tick:
        cmp     word [cs:remaining], 0
        je      .chain
        dec     word [cs:remaining]
        jnz     .chain
        push    ds
        push    ax
        push    bx
        mov     ax, 40h
        mov     ds, ax
        mov     bx, [1Ch]                       ; tail of the key buffer
        lea     ax, [bx + 2]
        cmp     ax, [82h]                       ; end of the buffer: wrap to its start
        jb      .room
        mov     ax, [80h]
.room:
        cmp     ax, [1Ah]                       ; full
        je      .done
        mov     word [bx], 1C0Dh                ; scan code 1Ch, character 0Dh: Enter
        mov     [1Ch], ax
.done:
        pop     bx
        pop     ax
        pop     ds
.chain:
        jmp     far [cs:old_1c]

resident_end:

init:
        ; The decimal argument, in tenths of a second.
        mov     si, 81h
        xor     ax, ax
        xor     cx, cx
.digit:
        mov     bl, [si]
        inc     si
        cmp     bl, ' '
        je      .digit
        sub     bl, '0'
        cmp     bl, 9
        ja      .parsed
        inc     cx
        mov     bh, 0
        imul    ax, ax, 10
        add     ax, bx
        jmp     .digit
.parsed:
        test    cx, cx
        jnz     .have
        mov     ax, 20
.have:
        mov     bx, 1821                        ; ticks = tenths * 1.8207
        mul     bx
        mov     bx, 1000
        div     bx
        inc     ax
        mov     [remaining], ax

        mov     ax, 351Ch
        int     21h
        mov     [old_1c], bx
        mov     [old_1c + 2], es
        mov     dx, tick
        mov     ax, 251Ch
        int     21h
        mov     dx, (resident_end - start + 100h + 15) / 16
        mov     ax, 3100h
        int     21h
