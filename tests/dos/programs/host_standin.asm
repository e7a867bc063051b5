; host_standin.asm - HOSTSTUB.COM: stays resident and answers the questions by which a
; program finds the hosts of protected mode, as a VCPI server and a DPMI host would, without
; being either: INT 67h AX=DE00h (VCPI present) from an EMS driver named EMMXXXX0, and
; INT 2Fh AX=1687h (DPMI present). For checks of a program's host detection in an emulator
; that has neither host.
;
; Usage: HOSTSTUB [V|M][D]   V: answer as a VCPI server, M: as one that has moved the
;                            interrupt controllers' vectors (AX=DE0Ah: 50h and 70h),
;                            D: as a DPMI host

        cpu     386
        bits    16
        org     100h

start:
        jmp     init

; An EMS driver is known by its name at offset 0Ah of the segment of its INT 67h vector; the
; vector's segment is therefore this program's plus 10h, where this name lies at 0Ah.
        times   10Ah - ($ - $$) - 100h db 0
        db      'EMMXXXX0'

; Entered with CS = this program's segment + 10h: no memory is read here.
int67:
        cmp     ax, 0DE00h
        jne     .unsupported
        xor     ah, ah
        mov     bx, 0100h                       ; VCPI version 1.0
        iret
.unsupported:
        mov     ah, 84h                         ; function not supported
        iret

; The same, with the controllers' vectors moved: the master's IRQs at 50h.
int67_moved:
        cmp     ax, 0DE00h
        je      int67
        cmp     ax, 0DE0Ah
        jne     int67
        xor     ah, ah
        mov     bx, 50h
        mov     cx, 70h
        iret

old_2f:         dd 0

int2f:
        cmp     ax, 1687h
        jne     .chain
        xor     ax, ax
        mov     bx, 1                           ; 32-bit programs supported
        mov     cl, 3                           ; a 386
        mov     dx, 005Ah                       ; DPMI 0.90
        xor     si, si                          ; no private data
        mov     di, .refuse                     ; the mode switch: refuses
        push    cs
        pop     es
        iret
.refuse:
        stc
        retf
.chain:
        jmp     far [cs:old_2f]

resident_end:

init:
        mov     si, 81h
.option:
        lodsb
        cmp     al, 0Dh
        je      .done
        or      al, 20h
        mov     dx, int67 - 100h
        cmp     al, 'v'
        je      .vcpi
        mov     dx, int67_moved - 100h
        cmp     al, 'm'
        je      .vcpi
        cmp     al, 'd'
        jne     .option
        mov     ax, 352Fh
        int     21h
        mov     [old_2f], bx
        mov     [old_2f + 2], es
        mov     dx, int2f
        mov     ax, 252Fh
        int     21h
        jmp     .option
.vcpi:
        push    ds
        mov     ax, cs
        add     ax, 10h
        mov     ds, ax
        mov     ax, 2567h
        int     21h
        pop     ds
        jmp     .option
.done:
        mov     dx, (resident_end - start + 100h + 15) / 16
        mov     ax, 3100h
        int     21h
