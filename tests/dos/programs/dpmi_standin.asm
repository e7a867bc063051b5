; dpmi_standin.asm - DPMIHOST.COM: stays resident and serves one 32-bit DPMI client at a
; time on a processor in real mode, for checks of a DPMI client in an emulator that has no
; DPMI host. It answers INT 2Fh AX=1687h and offers a mode switch and the part of INT 31h a
; client needs to run a flat 32-bit program:
;   0000h allocate descriptors   0003h selector increment   0007h set base   0008h set limit
;   0009h set access rights      0201h set a real-mode vector
;   0202h/0203h get/set an exception handler   0204h/0205h get/set a protected-mode vector
;   0300h call a real-mode interrupt           0400h version and the controllers' vectors
; The client runs at ring 0 with the host's IDT; software interrupts and IRQs go to the
; client's vectors (0205h), whose defaults pass them down to real mode; an IRQ that arrives
; in real mode goes up to the client's handler when it set one. Exceptions go to the client's
; handlers (0203h) with the DPMI frame; the default ends the client. INT 21h AH=4Ch ends it,
; after a line on standard output for each protected-mode vector or exception handler the
; client did not put back.
; Not done: paging, virtual 8086 mode, a locked stack of the host's own, translation of DOS
; calls, the environment's selector in the PSP, freeing descriptors, nested clients.
;
; Usage: DPMIHOST [1|M|N|P] 1: answer as a host of 16-bit clients only
;                           M: ask the client for more memory than DOS has
;                           N: hand out no descriptors (0000h fails)
;                           P: give the client the IRQs at vectors 50h..5Fh, as a host that
;                              moved the interrupt controllers would (Windows does); the
;                              controllers themselves stay where the BIOS put them

        cpu     386
        bits    16
        org     100h

H_CODE32        equ 08h
H_DATA32        equ 10h
H_CODE16        equ 18h
H_DATA16        equ 20h
H_FLAT          equ 28h                         ; base 0, 4 GiB: linear addresses
CLIENT_FIRST    equ 30h
CLIENT_SLOTS    equ 24
RM_STACK_SIZE   equ 2048
EXC_STACK_SIZE  equ 1024
ARITH_FLAGS     equ 08D5h

start:
        jmp     init

; ---------------------------------------------------------------------------------------
; Data
        align   8, db 0
gdt:
        dq      0
        dw      0FFFFh, 0
        db      0, 9Ah, 0CFh, 0
        dw      0FFFFh, 0
        db      0, 92h, 0CFh, 0
        dw      0FFFFh, 0
        db      0, 9Ah, 00h, 0
        dw      0FFFFh, 0
        db      0, 92h, 00h, 0
        dw      0FFFFh, 0
        db      0, 92h, 0CFh, 0
gdt_client:     times CLIENT_SLOTS dq 0
gdt_end:
slot_used:      times CLIENT_SLOTS db 0

gdtr:           dw gdt_end - gdt - 1
                dd 0
pm_idtr:        dw 256 * 8 - 1
                dd 0
rm_idtr:        dw 3FFh
                dd 0

host_segment:   dw 0
host_base:      dd 0
only_16bit:     db 0
private_paragraphs: dw 10h                      ; the client's memory the host asks for
no_descriptors: db 0                            ; 1: 0000h fails
irq_base_master: db 08h                         ; the client's vectors of IRQ 0 and IRQ 8
irq_base_slave: db 70h
irq_vectors:    times 16 db 0                   ; the client's vector of each IRQ
irq_jump:       dd 0                            ; where an IRQ goes: offset, selector
                dw 0
old_2f:         dd 0

client_ip:      dw 0                            ; where the client called the mode switch
client_cs:      dw 0
client_ds:      dw 0
client_ss:      dw 0
client_sp:      dw 0
client_psp:     dw 0
client_cs_sel:  dw 0
client_ds_sel:  dw 0
client_ss_sel:  dw 0
client_psp_sel: dw 0
exit_code:      db 0

; The client's protected-mode vectors (offset, selector, pad), then its exception handlers;
; their values at the switch, for the check at its end; the defaults' offsets.
pm_vectors:     times 256 dq 0
exc_handlers:   times 32 dq 0
HANDLERS        equ 256 + 32
initial_handlers: times HANDLERS dq 0
default_vectors:
%assign v 0
%rep 256
        dd      reflect_%[v]
%assign v v + 1
%endrep
irq_hooked:     times 16 db 0
rm_vectors:     times 16 dd 0                   ; the IRQs' real-mode vectors at the switch

; The switches nest as the stub's do: down records the protected-mode stack, up the real.
pm_stack:       dd 0
                dd 0
rm_stack:       dw rm_stack_top
                dw 0
rm_target_call: dw rm_call_body, 0
rm_target_up:   dw rm_up_back, 0
rm_target_end:  dw rm_end_client, 0
down_action:    dw 0
up_vector:      dd 0

; The register block of a call down, laid out as the client's structure of 0300h up to DS,
; so that 0300h copies it whole; then the vector's real-mode address.
register_block:
rb_edi:         dd 0
rb_esi:         dd 0
rb_ebp:         dd 0
                dd 0
rb_ebx:         dd 0
rb_edx:         dd 0
rb_ecx:         dd 0
rb_eax:         dd 0
rb_flags:       dw 0
rb_es:          dw 0
rb_ds:          dw 0
REGISTERS_COPIED equ $ - register_block         ; FS, GS, CS:IP and SS:SP are not used
rb_target:      dd 0
rs_linear:      dd 0                            ; the client's 0300h structure

; An exception passed to the client's handler, and the return from it.
exc_vector:     dd 0
jump_target:    dd 0                            ; the client's handler
                dw 0
exc_stack_pointer: dd exc_stack_top - 32
                dw H_DATA32
ret_frame:      times 3 dd 0                    ; EIP, CS, EFLAGS
ret_esp:        dd 0
ret_ss:         dw 0

msg_exception:  db 13, 10, 'DPMIHOST: unhandled exception, client ended', 13, 10, '$'
msg_left:       db 'DPMIHOST: left set '
msg_left_digits: db '000', 13, 10, '$'
hex_digits:     db '0123456789ABCDEF'

; ---------------------------------------------------------------------------------------
; The IDT: exceptions, vectors 08h..0Fh as IRQ 0..7 or exceptions, the rest through the
; client's vectors.
        align   8, db 0
idt:
%assign v 0
%rep 256
        dw      idt_entry_%[v], H_CODE32, 8E00h, 0
%assign v v + 1
%endrep

; ---------------------------------------------------------------------------------------
; Real mode

int2f:
        cmp     ax, 1687h
        jne     .chain
        xor     ax, ax
        mov     bx, 1                           ; 32-bit clients
        cmp     byte [cs:only_16bit], 0
        je      .bits
        xor     bx, bx
.bits:
        mov     cl, 3
        mov     dx, 005Ah                       ; DPMI 0.90
        mov     si, [cs:private_paragraphs]
        mov     di, mode_switch
        push    cs
        pop     es
        iret
.chain:
        jmp     far [cs:old_2f]

; The mode switch, far-called by the client in real mode with AX bit 0 for a 32-bit client.
mode_switch:
        cli
        test    ax, 1
        jz      .refuse
        cmp     byte [cs:only_16bit], 0
        jne     .refuse
        pop     word [cs:client_ip]
        pop     word [cs:client_cs]
        mov     [cs:client_ss], ss
        mov     [cs:client_sp], sp
        mov     [cs:client_ds], ds
        push    cs
        pop     ds
        mov     ah, 62h
        int     21h
        mov     [client_psp], bx
        call    reset_tables
        ; The client's first descriptors: its code, data and stack segments and its PSP.
        mov     ax, [client_cs]
        mov     cx, 9Ah
        call    rm_segment_descriptor
        mov     [client_cs_sel], ax
        mov     ax, [client_ds]
        mov     cx, 92h
        call    rm_segment_descriptor
        mov     [client_ds_sel], ax
        mov     ax, [client_ss]
        mov     cx, 92h
        call    rm_segment_descriptor
        mov     [client_ss_sel], ax
        mov     ax, [client_psp]
        mov     cx, 92h
        call    rm_segment_descriptor
        mov     [client_psp_sel], ax
        ; The IRQs' real-mode vectors come here while the client runs.
        push    es
        xor     ax, ax
        mov     es, ax
        xor     ebx, ebx
.hook:
        call    irq_vector_address
        mov     eax, [es:di]
        mov     [rm_vectors + ebx * 4], eax
        mov     ax, [rm_irq_entries + ebx * 2]
        mov     [es:di], ax
        mov     [es:di + 2], cs
        inc     bx
        cmp     bx, 16
        jb      .hook
        pop     es
        mov     word [rm_stack], rm_stack_top   ; what an earlier client left is gone
        cli
        o32 lgdt [gdtr]
        o32 lidt [pm_idtr]
        mov     eax, cr0
        or      al, 1
        mov     cr0, eax
        jmp     dword H_CODE32:pm_client_start
.refuse:
        stc
        retf

; ax = segment, cx = access byte: a 64 KiB descriptor of it; ax = its selector.
rm_segment_descriptor:
        movzx   ebx, ax
        shl     ebx, 4
        call    allocate_slot                   ; di = descriptor, ax = selector
        mov     word [di], 0FFFFh
        mov     [di + 2], bx
        shr     ebx, 16
        mov     [di + 4], bl
        mov     [di + 5], cl
        mov     byte [di + 6], 0
        mov     [di + 7], bh
        ret

; di = the first free client slot's descriptor, ax = its selector; marked used.
allocate_slot:
        xor     si, si
.next:
        cmp     byte [slot_used + si], 0
        je      .found
        inc     si
        jmp     .next
.found:
        mov     byte [slot_used + si], 1
        mov     di, si
        shl     di, 3
        lea     ax, [di + CLIENT_FIRST]
        add     di, gdt_client
        ret

; Every client slot free, the vectors and handlers at their defaults.
reset_tables:
        push    es
        push    ds
        pop     es
        cld
        mov     di, slot_used
        mov     cx, CLIENT_SLOTS
        xor     al, al
        rep stosb
        mov     di, irq_hooked
        mov     cx, 16
        rep stosb
        xor     ebx, ebx
.vector:
        mov     eax, [default_vectors + ebx * 4]
        mov     [pm_vectors + ebx * 8], eax
        mov     word [pm_vectors + ebx * 8 + 4], H_CODE32
        inc     bx
        cmp     bx, 256
        jb      .vector
        mov     dword [pm_vectors + 21h * 8], host_int21
        mov     dword [pm_vectors + 31h * 8], host_int31
        xor     ebx, ebx
.exception:
        mov     dword [exc_handlers + ebx * 8], exception_default
        mov     word [exc_handlers + ebx * 8 + 4], H_CODE32
        inc     bx
        cmp     bx, 32
        jb      .exception
        mov     si, pm_vectors
        mov     di, initial_handlers
        mov     cx, HANDLERS * 2
        rep movsd
        pop     es
        ret

; bx = IRQ -> di = its real-mode vector's offset.
irq_vector_address:
        mov     di, bx
        cmp     di, 8
        jb      .master
        add     di, 70h - 8 - 8
.master:
        add     di, 8
        shl     di, 2
        ret

; Real-mode IRQ entries: up to the client's handler when it set one, else the old vector.
%macro rm_irq_entry 1
rm_irq_%1:
        cmp     byte [cs:irq_hooked + %1], 0
        jne     .up
        jmp     far [cs:rm_vectors + %1 * 4]
.up:
        push    word %1
        jmp     rm_up
%endmacro
%assign n 0
%rep 16
        rm_irq_entry %[n]
%assign n n + 1
%endrep
rm_irq_entries:
%assign n 0
%rep 16
        dw      rm_irq_%[n]
%assign n n + 1
%endrep

%macro switch_up 1
        o32 lidt [cs:pm_idtr]
        mov     eax, cr0
        or      al, 1
        mov     cr0, eax
        jmp     dword H_CODE32:%1
%endmacro

; Stack: IRQ, then the interrupt's IP, CS, FLAGS; interrupts disabled.
rm_up:
        pushad
        push    ds
        push    es
        push    fs
        push    gs
        mov     ax, cs
        mov     ds, ax
        push    dword [rm_stack]
        mov     [rm_stack], sp
        mov     [rm_stack + 2], ss
        mov     bp, sp
        movzx   ebx, word [bp + 4 + 8 + 32]
        movzx   ebx, byte [irq_vectors + ebx]
        mov     [up_vector], ebx
        switch_up pm_up

rm_up_back:
        mov     ax, cs
        mov     ds, ax
        lss     sp, [rm_stack]
        movzx   esp, sp
        o32 lidt [rm_idtr]
        pop     dword [rm_stack]
        pop     gs
        pop     fs
        pop     es
        pop     ds
        popad
        add     sp, 2
        iret

rm_call_body:
        mov     ax, cs
        mov     ds, ax
        mov     es, ax
        lss     sp, [rm_stack]
        movzx   esp, sp
        o32 lidt [rm_idtr]
        call    word [down_action]
        cli
        switch_up pm_call_back

; The general registers into and from the register block, in 16-bit or 32-bit code.
%macro store_registers 0
        mov     [rb_eax], eax
        mov     [rb_ebx], ebx
        mov     [rb_ecx], ecx
        mov     [rb_edx], edx
        mov     [rb_esi], esi
        mov     [rb_edi], edi
        mov     [rb_ebp], ebp
%endmacro
%macro load_registers 0
        mov     eax, [rb_eax]
        mov     ebx, [rb_ebx]
        mov     ecx, [rb_ecx]
        mov     edx, [rb_edx]
        mov     esi, [rb_esi]
        mov     edi, [rb_edi]
        mov     ebp, [rb_ebp]
%endmacro

; Action: the register block's service, called as an interrupt; IF from the block's flags.
rm_do_interrupt:
        push    ds
        push    word [rb_ds]
        push    word [rb_es]
        load_registers
        test    word [rb_flags], 200h
        pop     es
        pop     ds
        jz      .closed
        sti
.closed:
        pushf
        call    far [cs:rb_target]
        pushf
        cli
        push    ds
        push    cs
        pop     ds
        store_registers
        pop     word [rb_ds]
        pop     word [rb_flags]
        mov     [rb_es], es
        pop     ds
        ret

; The client has ended: its IRQ vectors back, and DOS ends it.
rm_end_client:
        mov     ax, cs
        mov     ds, ax
        mov     ss, ax
        mov     sp, rm_stack_top
        o32 lidt [rm_idtr]
        xor     ax, ax
        mov     es, ax
        xor     ebx, ebx
.vector:
        call    irq_vector_address
        mov     eax, [rm_vectors + ebx * 4]
        mov     [es:di], eax
        inc     bx
        cmp     bx, 16
        jb      .vector
        sti
        mov     ah, 4Ch
        mov     al, [exit_code]
        int     21h

pm16_down:
        mov     ax, H_DATA16
        mov     ds, ax
        mov     es, ax
        mov     fs, ax
        mov     gs, ax
        mov     ss, ax
        mov     eax, cr0
        and     al, 0FEh
        mov     cr0, eax
        jmp     far [cs:bx]                     ; bx = one of the rm_target_ pointers

; ---------------------------------------------------------------------------------------
; Protected mode
        bits    32

pm_client_start:
        mov     ax, H_DATA32
        mov     ds, ax
        mov     es, [client_psp_sel]
        mov     ss, [client_ss_sel]
        movzx   esp, word [client_sp]
        movzx   eax, word [client_cs_sel]
        push    eax
        movzx   eax, word [client_ip]
        push    eax
        xor     eax, eax
        mov     fs, ax
        mov     gs, ax
        mov     ds, [cs:client_ds_sel]
        clc
        retf

; Calls the real-mode action at ax and comes back; ds = host data, interrupts disabled.
pm_call_real:
        push    dword [pm_stack]
        push    dword [pm_stack + 4]
        mov     [pm_stack], esp
        mov     word [pm_stack + 4], ss
        mov     [down_action], ax
        mov     bx, rm_target_call
        jmp     H_CODE16:pm16_down
pm_call_back:
        mov     ax, H_DATA32
        mov     ds, ax
        lss     esp, [pm_stack]
        pop     dword [pm_stack + 4]
        pop     dword [pm_stack]
        ret

; An IRQ from real mode: the client's handler as an interrupt, then back down.
pm_up:
        mov     ax, H_DATA32
        mov     ds, ax
        lss     esp, [pm_stack]
        mov     ebx, [up_vector]
        xor     eax, eax
        mov     ds, ax
        mov     es, ax
        mov     fs, ax
        mov     gs, ax
        pushfd
        call    far [cs:ebx * 8 + pm_vectors]
        cli
        mov     bx, rm_target_up
        jmp     H_CODE16:pm16_down

; IDT entries. Vectors 08h..0Fh are IRQ 0..7 when in service at the master controller.
%macro idt_entry 1
idt_entry_%1:
  %if %1 >= 8 && %1 < 16
        push    eax
        mov     al, 0Bh
        out     20h, al
        in      al, 20h
        mov     ah, al
        mov     al, 0Ah
        out     20h, al
        test    ah, 1 << (%1 - 8)
        pop     eax
        jz      exception_%1
        push    dword %1 - 8
        jmp     irq_dispatch
  %elif %1 < 32
        jmp     exception_%1
  %elif %1 >= 70h && %1 < 78h
        push    dword %1 - 70h + 8
        jmp     irq_dispatch
  %else
        jmp     far [cs:pm_vectors + %1 * 8]
  %endif
%endmacro
%assign v 0
%rep 256
        idt_entry %[v]
%assign v v + 1
%endrep

; Stack: IRQ, then the interrupt's frame: on to the client's vector of that IRQ.
irq_dispatch:
        push    ebx
        push    eax
        push    ds
        mov     ax, H_DATA32
        mov     ds, ax
        mov     ebx, [esp + 12]
        movzx   ebx, byte [irq_vectors + ebx]
        mov     eax, [pm_vectors + ebx * 8]
        mov     [irq_jump], eax
        mov     ax, [pm_vectors + ebx * 8 + 4]
        mov     [irq_jump + 4], ax
        pop     ds
        pop     eax
        pop     ebx
        lea     esp, [esp + 4]
        jmp     far [cs:irq_jump]

%macro exception_entry 1
exception_%1:
  %if (%1 == 8) || (%1 >= 10 && %1 <= 14) || (%1 == 17)
  %else
        push    dword 0
  %endif
        push    dword %1
        jmp     exception
%endmacro
%assign v 0
%rep 32
        exception_entry %[v]
%assign v v + 1
%endrep

; Stack: vector, error code, EIP, CS, EFLAGS, then the interrupted code's. The client's
; handler is far-called on the host's exception stack with the DPMI frame.
exception:
        cli
        push    ds
        push    eax
        mov     ax, H_DATA32
        mov     ds, ax
        mov     eax, [esp + 8]
        mov     [exc_vector], eax
        mov     eax, [exc_handlers + eax * 8]
        mov     [jump_target], eax
        mov     eax, [exc_vector]
        mov     ax, [exc_handlers + eax * 8 + 4]
        mov     [jump_target + 4], ax
        xor     eax, eax
        mov     ax, ss
        mov     [exc_stack_top - 4], eax        ; SS
        lea     eax, [esp + 28]
        mov     [exc_stack_top - 8], eax        ; ESP
        mov     eax, [esp + 24]
        mov     [exc_stack_top - 12], eax       ; EFLAGS
        mov     eax, [esp + 20]
        mov     [exc_stack_top - 16], eax       ; CS
        mov     eax, [esp + 16]
        mov     [exc_stack_top - 20], eax       ; EIP
        mov     eax, [esp + 12]
        mov     [exc_stack_top - 24], eax       ; error code
        mov     dword [exc_stack_top - 28], H_CODE32
        mov     dword [exc_stack_top - 32], exception_return
        pop     eax
        pop     ds
        lss     esp, [cs:exc_stack_pointer]
        jmp     far [cs:jump_target]

; The client's handler returns here: on to the frame's CS:EIP on its SS:ESP.
exception_return:
        push    ds
        push    eax
        mov     ax, H_DATA32
        mov     ds, ax
        mov     eax, [esp + 12]
        mov     [ret_frame], eax
        mov     eax, [esp + 16]
        mov     [ret_frame + 4], eax
        mov     eax, [esp + 20]
        mov     [ret_frame + 8], eax
        mov     eax, [esp + 24]
        mov     [ret_esp], eax
        mov     eax, [esp + 28]
        mov     [ret_ss], ax
        pop     eax
        pop     ds
        lss     esp, [cs:ret_esp]
        push    dword [cs:ret_frame + 8]
        push    dword [cs:ret_frame + 4]
        push    dword [cs:ret_frame]
        iretd

; The default exception handler: the client ends.
exception_default:
        mov     ax, H_DATA32
        mov     ds, ax
        mov     dword [rb_edx], msg_exception
        mov     byte [rb_eax + 1], 09h
        mov     word [rb_flags], 0
        mov     ax, [host_segment]
        mov     [rb_ds], ax
        mov     eax, 21h
        call    call_down_vector
        mov     byte [exit_code], 0FFh
        jmp     end_client

; eax = vector: the register block's service in real mode at its current real-mode vector.
call_down_vector:
        push    ds
        mov     bx, H_FLAT
        mov     ds, bx
        mov     eax, [eax * 4]
        pop     ds
        mov     [rb_target], eax
        mov     ax, rm_do_interrupt
        jmp     pm_call_real

end_client:
        cli
        mov     bx, rm_target_end
        jmp     H_CODE16:pm16_down

; The defaults of the client's vectors: down to real mode with the general registers; an
; IRQ to the vector it had when the client started, with interrupts disabled.
%macro reflect_entry 1
reflect_%1:
        push    dword %1
        jmp     reflect
%endmacro
%assign v 0
%rep 256
        reflect_entry %[v]
%assign v v + 1
%endrep

; eax = vector -> carry set and ebx = its IRQ when it is the client's vector of one; else
; carry clear.
vector_irq:
        push    ecx
        movzx   ecx, byte [cs:irq_base_master]
        mov     ebx, eax
        sub     ebx, ecx
        cmp     ebx, 8
        jb      .irq                            ; carry set
        movzx   ecx, byte [cs:irq_base_slave]
        mov     ebx, eax
        sub     ebx, ecx
        cmp     ebx, 8
        jae     .none                           ; carry clear
        add     ebx, 8
        stc
.irq:
.none:
        pop     ecx
        ret

; Stack: vector, EIP, CS, EFLAGS.
reflect:
        push    ds
        push    es
        push    eax
        mov     ax, H_DATA32
        mov     ds, ax
        pop     eax
        store_registers
        mov     ax, [host_segment]
        mov     [rb_ds], ax
        mov     [rb_es], ax
        mov     eax, [esp + 8]                  ; the vector
        call    vector_irq
        jc      .irq
        mov     ecx, [esp + 20]                 ; EFLAGS
        mov     [rb_flags], cx
        call    call_down_vector
        jmp     .back
.irq:
        mov     word [rb_flags], 0
        mov     eax, [rm_vectors + ebx * 4]
        mov     [rb_target], eax
        mov     ax, rm_do_interrupt
        call    pm_call_real
.back:
        mov     eax, [esp + 20]
        and     eax, ~ARITH_FLAGS
        movzx   ecx, word [rb_flags]
        and     ecx, ARITH_FLAGS
        or      eax, ecx
        mov     [esp + 20], eax
        load_registers
        pop     es
        pop     ds
        add     esp, 4
        iretd

; INT 21h: AH=4Ch ends the client; anything else goes down.
host_int21:
        cmp     ah, 4Ch
        jne     reflect_33
        push    eax
        mov     ax, H_DATA32
        mov     ds, ax
        pop     eax
        mov     [exit_code], al
        call    check_restored
        jmp     end_client

; Before the client ends by INT 21h 4Ch: a line for each protected-mode vector or exception
; handler it left other than it found it, "DPMIHOST: left set NNN" (NNN: the vector, or 100h
; plus the exception).
check_restored:
        xor     esi, esi
.next:
        mov     eax, [pm_vectors + esi * 8]
        cmp     eax, [initial_handlers + esi * 8]
        jne     .left
        mov     ax, [pm_vectors + esi * 8 + 4]
        cmp     ax, [initial_handlers + esi * 8 + 4]
        je      .same
.left:
        mov     eax, esi
        mov     ecx, 3
.digit:
        mov     ebx, eax
        and     ebx, 15
        mov     bl, [hex_digits + ebx]
        mov     [msg_left_digits + ecx - 1], bl
        shr     eax, 4
        loop    .digit
        mov     dword [rb_edx], msg_left
        mov     byte [rb_eax + 1], 09h
        mov     word [rb_flags], 0
        mov     ax, [host_segment]
        mov     [rb_ds], ax
        mov     eax, 21h
        push    esi
        call    call_down_vector
        pop     esi
.same:
        inc     esi
        cmp     esi, HANDLERS
        jb      .next
        ret

; INT 31h. Stack after the pushes: ds, then EIP, CS, EFLAGS.
host_int31:
        push    ds
        push    eax
        mov     ax, H_DATA32
        mov     ds, ax
        pop     eax
        and     dword [esp + 12], ~1
        cmp     ax, 0000h
        je      .allocate
        cmp     ax, 0003h
        je      .increment
        cmp     ax, 0007h
        je      .base
        cmp     ax, 0008h
        je      .limit
        cmp     ax, 0009h
        je      .access
        cmp     ax, 0201h
        je      .set_rm_vector
        cmp     ax, 0202h
        je      .get_exception
        cmp     ax, 0203h
        je      .set_exception
        cmp     ax, 0204h
        je      .get_vector
        cmp     ax, 0205h
        je      .set_vector
        cmp     ax, 0300h
        je      .real_mode_call
        cmp     ax, 0400h
        je      .version
.fail:
        mov     ax, 8001h                       ; unsupported
        or      dword [esp + 12], 1
.done:
        pop     ds
        iretd

.allocate:                                      ; cx consecutive: the stub asks for few
        cmp     byte [no_descriptors], 0
        jne     .fail
        push    esi
        push    edi
        push    ecx
        movzx   ecx, cx
        xor     esi, esi
.first:
        cmp     byte [slot_used + esi], 0
        je      .take
        inc     esi
        cmp     esi, CLIENT_SLOTS
        jb      .first
        pop     ecx
        pop     edi
        pop     esi
        jmp     .fail
.take:
        lea     eax, [esi + ecx]
        cmp     eax, CLIENT_SLOTS
        ja      .no_room
        lea     eax, [esi * 8 + CLIENT_FIRST]
        push    eax
.mark:
        mov     byte [slot_used + esi], 1
        mov     dword [gdt_client + esi * 8], 0
        mov     dword [gdt_client + esi * 8 + 4], 00009200h
        inc     esi
        loop    .mark
        pop     eax
        pop     ecx
        pop     edi
        pop     esi
        jmp     .done
.no_room:
        pop     ecx
        pop     edi
        pop     esi
        jmp     .fail

.increment:
        mov     ax, 8
        jmp     .done

.base:                                          ; bx, cx:dx
        call    .descriptor
        jc      .fail
        mov     [eax + 2], dx
        mov     [eax + 4], cl
        mov     [eax + 7], ch
        jmp     .done

.limit:                                         ; bx, cx:dx
        call    .descriptor
        jc      .fail
        push    edx
        push    ecx
        shl     ecx, 16
        mov     cx, dx
        and     byte [eax + 6], 70h
        cmp     ecx, 0FFFFFh
        jbe     .bytes
        shr     ecx, 12
        or      byte [eax + 6], 80h
.bytes:
        mov     [eax], cx
        shr     ecx, 16
        and     cl, 0Fh
        or      [eax + 6], cl
        pop     ecx
        pop     edx
        jmp     .done

.access:                                        ; bx, cl, ch
        call    .descriptor
        jc      .fail
        mov     [eax + 5], cl
        push    ecx
        and     ch, 0D0h
        and     byte [eax + 6], 0Fh
        or      [eax + 6], ch
        pop     ecx
        jmp     .done

.set_rm_vector:                                 ; bl, cx:dx
        push    es
        push    ebx
        mov     ax, H_FLAT
        mov     es, ax
        movzx   ebx, bl
        mov     [es:ebx * 4], dx
        mov     [es:ebx * 4 + 2], cx
        pop     ebx
        pop     es
        jmp     .done

.get_exception:                                 ; bl -> cx:edx
        cmp     bl, 32
        jae     .fail
        movzx   eax, bl
        mov     edx, [exc_handlers + eax * 8]
        mov     cx, [exc_handlers + eax * 8 + 4]
        jmp     .done

.set_exception:
        cmp     bl, 32
        jae     .fail
        movzx   eax, bl
        mov     [exc_handlers + eax * 8], edx
        mov     [exc_handlers + eax * 8 + 4], cx
        jmp     .done

.get_vector:                                    ; bl -> cx:edx
        movzx   eax, bl
        mov     edx, [pm_vectors + eax * 8]
        mov     cx, [pm_vectors + eax * 8 + 4]
        jmp     .done

.set_vector:
        push    ebx
        movzx   eax, bl
        mov     [pm_vectors + eax * 8], edx
        mov     [pm_vectors + eax * 8 + 4], cx
        ; An IRQ's vector set away from its default is carried up from real mode.
        call    vector_irq
        jnc     .not_irq
        cmp     cx, H_CODE32
        jne     .hooked
        cmp     edx, [default_vectors + eax * 4]
        jne     .hooked
        mov     byte [irq_hooked + ebx], 0
        jmp     .not_irq
.hooked:
        mov     byte [irq_hooked + ebx], 1
.not_irq:
        pop     ebx
        jmp     .done

.version:
        mov     ax, 005Ah
        mov     bx, 1
        mov     cl, 3
        mov     dh, [irq_base_master]
        mov     dl, [irq_base_slave]
        jmp     .done

.real_mode_call:                                ; bl, es:edi -> the structure
        pushad
        push    es
        movzx   eax, word [esp]                 ; es
        call    .base_of
        add     eax, edi
        mov     [rs_linear], eax
        cld
        mov     esi, eax
        mov     edi, register_block
        mov     ecx, REGISTERS_COPIED
        mov     ax, H_DATA32
        mov     es, ax
        mov     ax, H_FLAT
        mov     ds, ax
        rep movsb
        mov     ax, es
        mov     ds, ax
        movzx   eax, bl
        call    call_down_vector
        mov     esi, register_block
        mov     edi, [rs_linear]
        mov     ecx, REGISTERS_COPIED
        mov     ax, H_FLAT
        mov     es, ax
        rep movsb
        pop     es
        popad
        jmp     .done

; bx = a client selector -> eax = its descriptor's offset; carry set for none.
.descriptor:
        movzx   eax, bx
        and     al, ~7
        sub     eax, CLIENT_FIRST
        jb      .none
        shr     eax, 3
        cmp     eax, CLIENT_SLOTS
        jae     .none
        cmp     byte [slot_used + eax], 0
        je      .none
        lea     eax, [gdt_client + eax * 8]
        clc
        ret
.none:
        stc
        ret

; eax = a selector -> eax = its base.
.base_of:
        and     eax, ~7
        push    ebx
        mov     ebx, [gdt + eax + 2]
        and     ebx, 00FFFFFFh
        mov     al, [gdt + eax + 7]
        shl     eax, 24
        or      eax, ebx
        pop     ebx
        ret

        align   16, db 0
exc_stack:      times EXC_STACK_SIZE db 0
exc_stack_top:
rm_stack_bottom:
        times   RM_STACK_SIZE db 0
rm_stack_top:

resident_end:

; ---------------------------------------------------------------------------------------
        bits    16
init:
        mov     si, 81h
.option:
        lodsb
        cmp     al, 0Dh
        je      .options_done
        cmp     al, '1'
        jne     .memory
        mov     byte [only_16bit], 1
        jmp     .option
.memory:
        or      al, 20h
        cmp     al, 'm'
        jne     .moved
        mov     word [private_paragraphs], 0F000h
        jmp     .option
.moved:
        cmp     al, 'n'
        jne     .controllers
        mov     byte [no_descriptors], 1
        jmp     .option
.controllers:
        cmp     al, 'p'
        jne     .option
        mov     byte [irq_base_master], 50h
        mov     byte [irq_base_slave], 58h
        jmp     .option
.options_done:
        xor     bx, bx
.irq_vector:
        mov     al, [irq_base_master]
        cmp     bx, 8
        jb      .master
        mov     al, [irq_base_slave]
        sub     al, 8
.master:
        add     al, bl
        mov     [irq_vectors + bx], al
        inc     bx
        cmp     bx, 16
        jb      .irq_vector
        mov     [host_segment], cs
        mov     [rm_target_call + 2], cs
        mov     [rm_target_up + 2], cs
        mov     [rm_target_end + 2], cs
        mov     [rm_stack + 2], cs
        movzx   eax, word [host_segment]
        shl     eax, 4
        mov     [host_base], eax
        mov     ebx, eax
        mov     di, gdt + 08h
        call    set_base
        mov     di, gdt + 10h
        call    set_base
        mov     di, gdt + 18h
        call    set_base
        mov     di, gdt + 20h
        call    set_base
        lea     ebx, [eax + gdt]
        mov     [gdtr + 2], ebx
        lea     ebx, [eax + idt]
        mov     [pm_idtr + 2], ebx
        mov     ax, 352Fh
        int     21h
        mov     [old_2f], bx
        mov     [old_2f + 2], es
        mov     dx, int2f
        mov     ax, 252Fh
        int     21h
        mov     dx, (resident_end - start + 100h + 15) / 16
        mov     ax, 3100h
        int     21h

; di = descriptor, ebx = base.
set_base:
        mov     [di + 2], bx
        push    ebx
        shr     ebx, 16
        mov     [di + 4], bl
        mov     [di + 7], bh
        pop     ebx
        ret
