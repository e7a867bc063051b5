; probe.asm - PROBE.COM: a plain real-mode program that reports the state a DOS program
; left the machine in, for the checks that run it after one in the same DOSBox session.
; It uses no extender, so it sees the machine as DOS and the BIOS see it.
;
; Usage: PROBE [PORT [W]]    PORT: the card's base port in hexadecimal (240); W: also wait
;                            for a key, watching the clock and the timer meanwhile
; Prints, one line each:
;   vectors V=SSSS:OOOO ...   the real-mode vectors of the IRQs (08h..0Fh, 70h..77h) and of
;                             Ctrl+Break, Ctrl+C and the critical error (1Bh, 23h, 24h)
;   masks MM SS               the interrupt controllers' masks
;   in service MM SS          what the controllers hold in service (00 00 when all is well)
;   free NNNN                 the largest free block of DOS memory, in paragraphs
;   voices running NN         with PORT: the card's voices not stopped, and of those the
;          sounding NN        ones with a current volume above silence
;   key yes|no ticks NNNN     with W: whether a key came (within about 11 s of timer time),
;          timer max NNNN     the BIOS clock's ticks meanwhile, and the highest count read
;                             from the timer's channel 0 (near FFFF at the standard rate)

        cpu     386
        bits    16
        org     100h

start:
        cld
        ; A .COM program owns all free memory; keep its 64 KiB so that the largest free block
        ; below is what other programs left.
        mov     ah, 4Ah
        mov     bx, 1000h
        int     21h
        call    parse_arguments
        call    print_vectors
        call    print_controllers
        call    print_free_memory
        cmp     word [port], 0
        je      .no_card
        call    print_voices
.no_card:
        cmp     byte [wait_for_key], 0
        je      .done
        call    watch_key_wait
.done:
        mov     ax, 4C00h
        int     21h

port:           dw 0
wait_for_key:   db 0

; The command tail at 80h: a hexadecimal port, then W.
parse_arguments:
        mov     si, 81h
.skip:
        lodsb
        cmp     al, ' '
        je      .skip
.digit:
        call    hex_value
        jc      .flag
        mov     bx, [port]
        shl     bx, 4
        or      bl, al
        mov     [port], bx
        lodsb
        jmp     .digit
.flag:
        cmp     byte [si - 1], 0Dh
        je      .end
        lodsb
        cmp     al, ' '
        je      .flag
        or      al, 20h
        cmp     al, 'w'
        jne     .end
        mov     byte [wait_for_key], 1
.end:
        ret

; al = a character -> al = its hexadecimal value, carry set when it is not a digit.
hex_value:
        cmp     al, '0'
        jb      .no
        cmp     al, '9'
        jbe     .decimal
        or      al, 20h
        cmp     al, 'a'
        jb      .no
        cmp     al, 'f'
        ja      .no
        sub     al, 'a' - 10
        clc
        ret
.decimal:
        sub     al, '0'
        clc
        ret
.no:
        stc
        ret

vector_list:    db 08h, 09h, 0Ah, 0Bh, 0Ch, 0Dh, 0Eh, 0Fh
                db 70h, 71h, 72h, 73h, 74h, 75h, 76h, 77h, 1Bh, 23h, 24h
VECTOR_COUNT    equ $ - vector_list

print_vectors:
        mov     dx, text_vectors
        call    print
        xor     si, si
.next:
        mov     al, ' '
        call    print_char
        mov     al, [vector_list + si]
        call    print_hex8
        mov     al, '='
        call    print_char
        movzx   bx, byte [vector_list + si]
        shl     bx, 2
        push    es
        xor     ax, ax
        mov     es, ax
        mov     ax, [es:bx + 2]
        mov     cx, [es:bx]
        pop     es
        call    print_hex16
        mov     al, ':'
        call    print_char
        mov     ax, cx
        call    print_hex16
        inc     si
        cmp     si, VECTOR_COUNT
        jb      .next
        jmp     end_line

print_controllers:
        mov     dx, text_masks
        call    print
        in      al, 21h
        call    print_hex8
        mov     al, ' '
        call    print_char
        in      al, 0A1h
        call    print_hex8
        call    end_line
        mov     dx, text_in_service
        call    print
        cli
        mov     al, 0Bh
        out     20h, al
        in      al, 20h
        mov     bl, al
        mov     al, 0Bh
        out     0A0h, al
        in      al, 0A0h
        mov     bh, al
        mov     al, 0Ah
        out     20h, al
        out     0A0h, al
        sti
        mov     al, bl
        call    print_hex8
        mov     al, ' '
        call    print_char
        mov     al, bh
        call    print_hex8
        jmp     end_line

print_free_memory:
        mov     dx, text_free
        call    print
        mov     ah, 48h
        mov     bx, 0FFFFh                      ; fails, with the largest block in BX
        int     21h
        mov     ax, bx
        call    print_hex16
        jmp     end_line

; The card's 32 voices: voice select at PORT+102h, register select at +103h, data at +104h
; (16-bit) and +105h (8-bit); register 80h reads the voice control, 89h the current volume.
print_voices:
        xor     cx, cx                          ; cl: running, ch: sounding
        xor     bl, bl
.next:
        mov     dx, [port]
        add     dx, 102h
        mov     al, bl
        out     dx, al
        inc     dx
        mov     al, 80h
        out     dx, al
        add     dx, 2
        in      al, dx
        test    al, 03h                         ; stopped, or being stopped
        jnz     .stopped
        inc     cl
        sub     dx, 2
        mov     al, 89h
        out     dx, al
        inc     dx
        in      ax, dx
        cmp     ax, 1000h                       ; at or below this the card is silent
        jbe     .stopped
        inc     ch
.stopped:
        inc     bl
        cmp     bl, 32
        jb      .next
        mov     dx, text_running
        call    print
        mov     al, cl
        call    print_hex8
        mov     dx, text_sounding
        call    print
        mov     al, ch
        call    print_hex8
        jmp     end_line

; Waits for a key by polling the BIOS, bounded by the timer's own count: channel 0 keeps
; counting even when no interrupt gets through, so a stopped clock cannot hang the probe.
watch_key_wait:
        push    es
        mov     ax, 40h
        mov     es, ax
        mov     eax, [es:6Ch]
        mov     [ticks_before], eax
        xor     di, di                          ; timer max
        mov     si, 0FFFFh                      ; the previous count
        xor     bp, bp                          ; reloads seen
.poll:
        mov     ah, 01h
        int     16h
        jnz     .key
        cli
        xor     al, al                          ; latch channel 0
        out     43h, al
        in      al, 40h
        mov     ah, al
        in      al, 40h
        sti
        xchg    al, ah
        cmp     ax, di
        jbe     .not_higher
        mov     di, ax
.not_higher:
        cmp     ax, si
        mov     si, ax
        jbe     .poll
        inc     bp                              ; the count went up: a reload
        cmp     bp, 800                         ; about 11 s at the standard rate
        jb      .poll
        mov     byte [key_came], 0
        jmp     .report
.key:
        xor     ah, ah
        int     16h
        mov     byte [key_came], 1
.report:
        mov     eax, [es:6Ch]
        sub     eax, [ticks_before]
        pop     es
        push    ax
        mov     dx, text_key
        call    print
        mov     dx, text_yes
        cmp     byte [key_came], 0
        jne     .said
        mov     dx, text_no
.said:
        call    print
        mov     dx, text_ticks
        call    print
        pop     ax
        call    print_hex16
        mov     dx, text_timer_max
        call    print
        mov     ax, di
        call    print_hex16
        jmp     end_line

ticks_before:   dd 0
key_came:       db 0

print:
        mov     ah, 09h
        int     21h
        ret

print_char:
        push    dx
        push    ax
        mov     dl, al
        mov     ah, 02h
        int     21h
        pop     ax
        pop     dx
        ret

print_hex16:
        push    ax
        mov     al, ah
        call    print_hex8
        pop     ax
print_hex8:
        push    ax
        shr     al, 4
        call    print_digit
        pop     ax
print_digit:
        push    ax
        push    bx
        and     al, 0Fh
        mov     bx, hex_digits
        xlat
        call    print_char
        pop     bx
        pop     ax
        ret

end_line:
        mov     dx, text_end_line
        jmp     print

hex_digits:      db '0123456789ABCDEF'
text_vectors:    db 'vectors$'
text_masks:      db 'masks $'
text_in_service: db 'in service $'
text_free:       db 'free $'
text_running:    db 'voices running $'
text_sounding:   db ' sounding $'
text_key:        db 'key $'
text_yes:        db 'yes$'
text_no:         db 'no$'
text_ticks:      db ' ticks $'
text_timer_max:  db ' timer max $'
text_end_line:   db 13, 10, '$'
