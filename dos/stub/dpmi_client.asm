; dpmi_client.asm - the extender stub as a client of a DPMI host (part of extender.asm).
;
; Under a DPMI host the stub does not switch modes itself. It enters protected mode once,
; through the host's mode switch as a 32-bit client, and asks the host (INT 31h) for what
; the raw switch builds on its own:
; - four descriptors (0000h): the program's code and data with the image's linear address
;   as base, this stub's 32-bit code and data with its own, each with a 4 GiB limit (0007h,
;   0009h, 0008h) and the privilege level the host runs its client at;
; - its INT 21h, 32h and 61h as protected-mode interrupt handlers (0204h, 0205h); the real-
;   mode services they call, DOS's and the BIOS's, go through the host's real-mode interrupt
;   call (0300h), with the program's memory named by segment and offset since it lies in
;   conventional memory;
; - the program's IRQ handlers as the host's protected-mode vectors of those IRQs, at the
;   vectors the host reports for the interrupt controllers (0400h); the host carries IRQs
;   that arrive in real mode up to them and its default handlers down to real mode;
; - handlers of the processor's exceptions 0..17 (0202h, 0203h), which report the fault and
;   go on with the exit, as the raw switch's do.
; At exit, on every way out, the exit hook runs, the controllers get their ends of interrupt
; and the timer's rate and the masks are put back as with the raw switch; then every
; protected-mode vector and exception handler set here and the real-mode vectors of INT 1Bh,
; 23h and 24h (0201h), and the program ends through the host's INT 21h 4Ch.

DPMI_EXCEPTIONS equ 18

; Puts back the real-mode vectors of INT 1Bh, 23h and 24h through the host (0201h), from
; 16-bit or 32-bit code.
%macro restore_dos_vectors_through_host 0
        xor     esi, esi
%%next:
        mov     bl, [dos_vector_numbers + esi]
        mov     dx, [dos_vectors + esi * 4]
        mov     cx, [dos_vectors + esi * 4 + 2]
        mov     ax, 0201h
        int     31h
        inc     esi
        cmp     esi, DOS_VECTORS
        jb      %%next
%endmacro
DPMI_VECTORS    equ 16 + 3                      ; the IRQs, then INT 21h, 32h and 61h

; The register structure of the real-mode interrupt call (INT 31h 0300h).
dpmi_regs:
dr_edi:         dd 0
dr_esi:         dd 0
dr_ebp:         dd 0
                dd 0
dr_ebx:         dd 0
dr_edx:         dd 0
dr_ecx:         dd 0
dr_eax:         dd 0
dr_flags:       dw 0
dr_es:          dw 0
dr_ds:          dw 0
dr_fs:          dw 0
dr_gs:          dw 0
dr_ip:          dw 0
dr_cs:          dw 0
dr_sp:          dw 0                            ; SS:SP 0: the host's real-mode stack
dr_ss:          dw 0

dpmi_start:     dd dpmi_pm_start                ; far pointer into the 32-bit code
                dw 0
dpmi_access:    db 0                            ; the client's privilege level, as DPL bits
; The vectors whose protected-mode handlers are saved at start and put back at exit: the
; 16 IRQs (set from the controllers' bases) and this stub's services.
dpmi_vectors:   times 16 db 0
                db 21h, 32h, 61h
dpmi_service_handlers: dd dpmi_int21, dpmi_int32, dpmi_int61
dpmi_saved_vectors: times DPMI_VECTORS dq 0     ; offset, selector, pad
dpmi_saved_exceptions: times DPMI_EXCEPTIONS dq 0
dpmi_exception_entries:
%assign v 0
%rep DPMI_EXCEPTIONS
        dd      dpmi_exception_%[v]
%assign v v + 1
%endrep
dpmi_ports_tried: db 0                          ; 1 once the exit has reached for the ports
; The fault being reported: vector, error code, EIP, CS.
dpmi_fault:     times 4 dd 0
msg_dpmi_memory: db 'This program needs more conventional memory for the DPMI host.', 13, 10, '$'
msg_dpmi_switch: db 'This program cannot use this DPMI host: it refused the switch to '
                db 'protected mode.', 13, 10, '$'
msg_dpmi_descriptors: db 'This program cannot use this DPMI host: it gave no descriptors.'
                db 13, 10, '$'

; ---------------------------------------------------------------------------------------
        bits    16

; Real mode, with the program's header written, the masks saved and INT 1Bh, 23h and 24h
; hooked. The host's memory lies after the program's, where a VCPI server's pages would.
dpmi_enter:
        mov     eax, [image_base]
        add     eax, IMAGE_MEMORY + 15
        shr     eax, 4
        mov     bx, ax
        add     ax, [dpmi_paragraphs]
        jc      .no_memory
        push    es
        mov     es, [psp_segment]
        cmp     ax, [es:2]                      ; the first paragraph beyond our block
        pop     es
        ja      .no_memory
        mov     es, bx
        mov     ax, 1                           ; a 32-bit client
        sti
        call    far [dpmi_entry]
        jc      .refused
        ; Protected mode, 16-bit code: CS, DS and SS are selectors of this segment.
        cli
        mov     ax, cs
        and     al, 3
        shl     al, 5
        mov     [dpmi_access], al
        mov     ax, 0400h
        int     31h
        xor     bx, bx
.vector:
        mov     al, dh
        cmp     bx, 8
        jb      .master
        mov     al, dl
        sub     al, 8
.master:
        add     al, bl
        mov     [dpmi_vectors + bx], al
        inc     bx
        cmp     bx, 16
        jb      .vector

        xor     ax, ax                          ; four descriptors
        mov     cx, 4
        int     31h
        jc      .no_descriptors
        mov     si, ax
        mov     ax, 0003h
        int     31h
        mov     di, ax                          ; the increment between them
        mov     ebx, [image_base]
        mov     cl, 9Ah                         ; code
        call    dpmi_descriptor
        jc      .no_descriptors
        mov     [program_entry + 4], si
        mov     [program_exit + 4], si
        add     si, di
        mov     cl, 92h                         ; data
        call    dpmi_descriptor
        jc      .no_descriptors
        mov     [prog_data_selector], si
        add     si, di
        mov     ebx, [stub_base]
        mov     cl, 9Ah
        call    dpmi_descriptor
        jc      .no_descriptors
        mov     [stub_code_selector], si
        mov     [dpmi_start + 4], si
        add     si, di
        mov     cl, 92h
        call    dpmi_descriptor
        jc      .no_descriptors
        mov     [stub_data_selector], si
        o32 jmp far [dpmi_start]

.no_memory:
        call    restore_vectors
        mov     dx, msg_dpmi_memory
        jmp     rm_refuse
.refused:
        call    restore_vectors
        mov     dx, msg_dpmi_switch
        jmp     rm_refuse
.no_descriptors:
        ; Already the host's client: the message goes through its real-mode call, and the
        ; exit through its INT 21h.
        restore_dos_vectors_through_host
        mov     word [dr_edx], msg_dpmi_descriptors
        mov     byte [dr_eax + 1], 09h
        mov     word [dr_flags], 202h
        mov     ax, [stub_segment]
        mov     [dr_ds], ax
        push    ds
        pop     es
        mov     edi, dpmi_regs
        mov     bx, 21h
        xor     cx, cx
        mov     ax, 0300h
        int     31h
        mov     ax, 4C01h
        int     21h

; si = selector, ebx = base, cl = access byte without DPL: a 4 GiB segment, 32-bit. Carry
; set when the host refuses.
dpmi_descriptor:
        push    ebx
        push    cx
        mov     dx, bx
        mov     eax, ebx
        shr     eax, 16
        mov     cx, ax
        mov     bx, si
        mov     ax, 0007h
        int     31h
        pop     cx
        jc      .done
        or      cl, [dpmi_access]
        mov     ch, 0CFh                        ; 4 KiB granules, 32-bit
        mov     ax, 0009h
        int     31h
        jc      .done
        mov     cx, 0FFFFh
        mov     dx, 0FFFFh
        mov     ax, 0008h
        int     31h
.done:
        pop     ebx
        ret

; ---------------------------------------------------------------------------------------
        bits    32

; Loads ds with this stub's data selector; keeps every other register but ax.
%macro stub_data 0
        mov     ax, [cs:stub_data_selector]
        mov     ds, ax
%endmacro

; The services and exception handlers in, then on to the program.
dpmi_pm_start:
        stub_data
        mov     ax, ds
        mov     es, ax
        xor     esi, esi
.vector:
        mov     bl, [dpmi_vectors + esi]
        mov     ax, 0204h
        int     31h
        mov     [dpmi_saved_vectors + esi * 8], edx
        mov     [dpmi_saved_vectors + esi * 8 + 4], cx
        cmp     esi, 16
        jb      .saved
        mov     edx, [dpmi_service_handlers + esi * 4 - 16 * 4]
        mov     cx, [stub_code_selector]
        mov     ax, 0205h
        int     31h
.saved:
        inc     esi
        cmp     esi, DPMI_VECTORS
        jb      .vector
        xor     ebx, ebx
.exception:
        mov     ax, 0202h
        int     31h
        jc      .next_exception                 ; one the host does not hand out
        mov     [dpmi_saved_exceptions + ebx * 8], edx
        mov     [dpmi_saved_exceptions + ebx * 8 + 4], cx
        mov     edx, [dpmi_exception_entries + ebx * 4]
        mov     cx, [stub_code_selector]
        mov     ax, 0203h
        int     31h
.next_exception:
        inc     ebx
        cmp     ebx, DPMI_EXCEPTIONS
        jb      .exception
        program_context
        sti
        jmp     far [cs:program_entry]

; The exit, from pm_exit: ds = stub data, on the program's stack, interrupts disabled, the
; exit hook done.
dpmi_exit:
        ; The ports first, and once: a host that keeps them from the program faults here, and
        ; that fault's way out comes back for the rest, which goes through the host alone.
        cmp     byte [dpmi_ports_tried], 0
        jne     .host
        mov     byte [dpmi_ports_tried], 1
        mov     dx, 0A0h
        call    dpmi_end_interrupts
        mov     dx, 20h
        call    dpmi_end_interrupts
        restore_timer_and_masks
.host:
        xor     esi, esi
.vector:
        mov     bl, [dpmi_vectors + esi]
        mov     edx, [dpmi_saved_vectors + esi * 8]
        mov     cx, [dpmi_saved_vectors + esi * 8 + 4]
        mov     ax, 0205h
        int     31h
        inc     esi
        cmp     esi, DPMI_VECTORS
        jb      .vector
        xor     ebx, ebx
.exception:
        mov     cx, [dpmi_saved_exceptions + ebx * 8 + 4]
        test    cx, cx
        jz      .next_exception                 ; never set
        mov     edx, [dpmi_saved_exceptions + ebx * 8]
        mov     ax, 0203h
        int     31h
.next_exception:
        inc     ebx
        cmp     ebx, DPMI_EXCEPTIONS
        jb      .exception
        restore_dos_vectors_through_host
        sti
        movzx   edx, word [exit_text]
        test    edx, edx
        jz      .quiet
        mov     [dr_edx], edx
        mov     byte [dr_eax + 1], 09h
        mov     word [dr_flags], 202h
        mov     ax, [stub_segment]
        mov     [dr_ds], ax
        mov     bl, 21h
        call    dpmi_real_mode_interrupt
.quiet:
        mov     ah, 4Ch
        mov     al, [exit_code]
        int     21h                             ; the host's again: does not return

dpmi_end_interrupts:
        end_interrupts_body
        ret

; bl = vector: the register structure's interrupt in real mode, through the host. ds = stub
; data; keeps nothing but ds.
dpmi_real_mode_interrupt:
        mov     ax, ds
        mov     es, ax
        xor     eax, eax
        mov     [dr_fs], eax                    ; FS, GS
        mov     [dr_sp], eax                    ; SP, SS: the host's stack
        mov     edi, dpmi_regs
        xor     bh, bh
        xor     ecx, ecx
        mov     ax, 0300h
        int     31h
        ret

; The caller's general registers into the register structure; ds = es = stub data.
%macro dpmi_service_entry 0
        push    ds
        push    es
        push    eax
        stub_data
        mov     es, ax
        pop     eax
        mov     [dr_eax], eax
        mov     [dr_ebx], ebx
        mov     [dr_ecx], ecx
        mov     [dr_edx], edx
        mov     [dr_esi], esi
        mov     [dr_edi], edi
        mov     [dr_ebp], ebp
        ; The real-mode service runs with interrupts on when its caller had them on.
        mov     eax, [esp + DPMI_FRAME_EFLAGS]
        and     eax, 200h
        or      al, 2
        mov     [dr_flags], ax
%endmacro
%macro dpmi_service_return 0
        mov     eax, [dr_eax]
        mov     ebx, [dr_ebx]
        mov     ecx, [dr_ecx]
        mov     edx, [dr_edx]
        mov     esi, [dr_esi]
        mov     edi, [dr_edi]
        mov     ebp, [dr_ebp]
        pop     es
        pop     ds
%endmacro
; After the two pushes of segment registers: the interrupt frame (and INT 32h's vector).
DPMI_FRAME_EIP  equ 8
DPMI_FRAME_CS   equ 12
DPMI_FRAME_EFLAGS equ 16
DPMI_FRAME_VECTOR equ 20

; INT 21h: as pm_int21.
dpmi_int21:
        dpmi_service_entry
        mov     al, [dr_eax + 1]
        mov     [int21_function], al
        cmp     al, 4Ch
        je      .exit
        mov     bx, [stub_segment]
        mov     [dr_ds], bx
        mov     [dr_es], bx
        int21_kind al, .pointer, .call
        mov     word [dr_eax], 1
        or      dword [esp + DPMI_FRAME_EFLAGS], 1
        jmp     .done
.pointer:
        mov     eax, edx
        add     eax, [image_base]
        mov     ecx, eax
        shr     eax, 4
        mov     [dr_ds], ax
        mov     [dr_es], ax
        and     ecx, 15
        mov     [dr_edx], ecx
.call:
        mov     [print_edx], edx
        mov     bl, 21h
        call    dpmi_real_mode_interrupt
        mov     eax, [print_edx]
        mov     [dr_edx], eax
        int21_carry [esp + DPMI_FRAME_EFLAGS], [dr_flags]
.done:
        dpmi_service_return
        iretd
.exit:
        cli
        movzx   ecx, byte [dr_eax]
        xor     edx, edx
        jmp     pm_exit

; INT 32h: as pm_int32.
dpmi_int32:
        dpmi_service_entry
        mov     ax, [stub_segment]
        mov     [dr_ds], ax
        mov     [dr_es], ax
        mov     bl, [esp + DPMI_FRAME_VECTOR]
        call    dpmi_real_mode_interrupt
        frame_over_vector DPMI_FRAME_EIP, [dr_flags]
        dpmi_service_return
        lea     esp, [esp + 4]
        iretd

; INT 61h: as pm_int61, with the host's vectors of the IRQs.
dpmi_int61:
        push    ds
        push    esi
        push    eax
        push    ebx
        stub_data
        cmp     bl, 15
        ja      .refuse
        movzx   esi, bl
        mov     bl, [dpmi_vectors + esi]
        mov     eax, [esp + 4]                  ; the caller's: AH = function
        cmp     ah, 4Ah
        je      .get
        cmp     ah, 4Bh
        jne     .refuse
        mov     ax, 0205h
        int     31h
        jc      .refuse
        jmp     .ok
.get:
        mov     ax, 0204h
        int     31h
        jc      .refuse
        movzx   ecx, cx
.ok:
        pop     ebx
        pop     eax
        pop     esi
        pop     ds
        and     dword [esp + 8], ~1
        iretd
.refuse:
        pop     ebx
        pop     eax
        pop     esi
        pop     ds
        or      dword [esp + 8], 1
        iretd

; The exception handlers, far-called by the host with: return EIP and CS, error code, EIP,
; CS, EFLAGS, ESP, SS. The fault is recorded and the host returns to dpmi_fault_exit, on
; the top of the program's stack with interrupts disabled, which reports it as pm_exception.
%macro dpmi_exc 1
dpmi_exception_%1:
        push    dword %1
        jmp     dpmi_exception
%endmacro
%assign v 0
%rep DPMI_EXCEPTIONS
        dpmi_exc %[v]
%assign v v + 1
%endrep
dpmi_exception:
        push    ds
        push    eax
        stub_data
        mov     eax, [esp + 8]
        mov     [dpmi_fault], eax
        mov     eax, [esp + 20]
        mov     [dpmi_fault + 4], eax
        mov     eax, [esp + 24]
        mov     [dpmi_fault + 8], eax
        mov     eax, [esp + 28]
        mov     [dpmi_fault + 12], eax
        mov     dword [esp + 24], dpmi_fault_exit
        movzx   eax, word [stub_code_selector]
        mov     [esp + 28], eax
        and     dword [esp + 32], ~200h
        mov     eax, [program_stack]
        mov     [esp + 36], eax
        movzx   eax, word [prog_data_selector]
        mov     [esp + 40], eax
        pop     eax
        pop     ds
        add     esp, 4
        retf

dpmi_fault_exit:
        push    dword [cs:dpmi_fault + 12]
        push    dword [cs:dpmi_fault + 8]
        push    dword [cs:dpmi_fault + 4]
        push    dword [cs:dpmi_fault]
        jmp     pm_exception
