; fault_in_irq0.asm - IRQ 0 handlers that raise an invalid-opcode exception inside the timer
; interrupt: one before anything has ended the interrupt (IRQ 0 stays in service), one after
; the handler in front of it (the player's, which ends it) has run.

        cpu     386
        bits    32

        global  fault_irq0_before_eoi, fault_irq0_after_eoi, fault_irq0_next, fault_irq0_selector

        section .data
fault_irq0_next:        dd 0                    ; far pointer: offset, selector
                        dw 0, 0
fault_irq0_selector:    dw 0, 0                 ; the program's data selector

        section .text
fault_irq0_before_eoi:
        ud2

fault_irq0_after_eoi:
        push    ds
        mov     ds, [cs:fault_irq0_selector]
        pushfd
        call    far [fault_irq0_next]
        pop     ds
        ud2
