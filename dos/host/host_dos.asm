; host_dos.asm - the host services that need exact control of the stack: the run on
; another stack, the chained call of an IRQ handler and the real-mode interrupt call. The
; rest of the DOS host layer is host_dos.cpp; the timer interrupt's entry is timer_entry.asm.

        cpu     386
        bits    32

        global  host_run_on_stack, host_call_irq_handler, host_real_mode_interrupt

        section .text

; void host_run_on_stack(void* stack_top, HostFarPointer* saved, void (*body)(void))
; Records ESP and SS in *saved, runs body on the data selector's stack at stack_top, and
; reloads the recorded stack.
host_run_on_stack:
        push    ebx
        mov     eax, [esp + 8]                  ; stack_top
        mov     ebx, [esp + 12]                 ; saved
        mov     ecx, [esp + 16]                 ; body
        mov     [ebx], esp
        mov     word [ebx + 4], ss
        mov     dx, ds
        mov     ss, dx
        mov     esp, eax                        ; (no interrupt between the two moves)
        and     esp, ~15
        push    ebx
        push    ebx
        push    ebx
        push    ebx
        call    ecx
        mov     ebx, [esp]
        lss     esp, [ebx]
        pop     ebx
        ret

; void host_call_irq_handler(HostFarPointer handler): as an interrupt would call it.
host_call_irq_handler:
        pushfd
        call    far [esp + 8]
        ret

; void host_real_mode_interrupt(uint8_t vector, HostRealModeRegs* regs): the extender's
; INT 32h with the general registers of *regs, whose results and flags come back there.
host_real_mode_interrupt:
        push    ebp
        push    ebx
        push    esi
        push    edi
        mov     ebp, [esp + 24]                 ; regs
        movzx   eax, byte [esp + 20]            ; vector
        push    ebp
        push    eax
        mov     eax, [ebp + 0]
        mov     ebx, [ebp + 4]
        mov     ecx, [ebp + 8]
        mov     edx, [ebp + 12]
        mov     esi, [ebp + 16]
        mov     edi, [ebp + 20]
        int     32h                             ; removes the vector
        pushfd
        mov     ebp, [esp + 4]
        mov     [ebp + 0], eax
        mov     [ebp + 4], ebx
        mov     [ebp + 8], ecx
        mov     [ebp + 12], edx
        mov     [ebp + 16], esi
        mov     [ebp + 20], edi
        pop     dword [ebp + 24]
        pop     ebp
        pop     edi
        pop     esi
        pop     ebx
        pop     ebp
        ret
