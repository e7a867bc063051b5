; count_irq0.asm - an IRQ 0 handler for the extender's checks: counts each interrupt and
; chains to the handler that was there before, which ends the interrupt.

        cpu     386
        bits    32

        global  count_irq0_entry, count_irq0_total, count_irq0_previous, count_irq0_selector

        section .data
count_irq0_total:       dd 0
count_irq0_previous:    dd 0                    ; far pointer: offset, selector
                        dw 0, 0
count_irq0_selector:    dw 0, 0                 ; the program's data selector

        section .text
count_irq0_entry:
        push    ds
        mov     ds, [cs:count_irq0_selector]
        inc     dword [count_irq0_total]
        pushfd
        call    far [count_irq0_previous]
        pop     ds
        iretd
