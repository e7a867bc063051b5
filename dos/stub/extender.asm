; extender.asm - the DOS extender stub: an MZ program that runs a flat 32-bit image.
;
; Build: nasm -f bin -DIMAGE_FILE='"prog.bin"' -DIMAGE_MEMORY=<bytes> extender.asm -o PROG.EXE
; IMAGE_FILE is the flat image (linked at offset 0, see program.ld) and IMAGE_MEMORY the
; memory it needs in all, .bss and stack included.
;
; What it gives the program, and nothing else:
; - code, data and stack selectors with one base (the image's load address) and 4 GiB
;   limits, entered at the image's entry with interrupts enabled;
; - INT 21h function 09h (print a '$' text at DS:EDX), 4Ch (exit with code AL), and the
;   file functions 3Dh (open the file named at DS:EDX, mode AL), 3Fh (read) and 40h (write)
;   ECX bytes at DS:EDX, at most 65,520, with handle BX, and 3Eh (close handle BX), with
;   DOS's results in EAX and the carry flag. The program's memory lies in conventional
;   memory, so DS:EDX becomes a real-mode segment and offset as it stands;
; - INT 32h: a real-mode interrupt call. The caller pushes the vector as a dword; EAX..EDI
;   and EBP go to the real-mode service as they are, its results come back in them and in
;   the arithmetic flags, and the pushed vector is removed;
; - INT 61h: AH=4Ah gets and AH=4Bh sets the protected-mode handler of IRQ BL (0..15) as
;   CX:EDX (selector:offset); carry clear on success, set for a bad IRQ or function;
; - the DOS environment as an offset from the image's base, in the dword at offset 8 of
;   the image; the image's own linear address at offset 16 and the PSP's at offset 20, so
;   that the program can reach conventional memory (offset = linear address - base);
; - the hosts of protected mode found at start, in the byte at offset 24 of the image: bit 0
;   a VCPI server (INT 67h AX=DE00h), bit 1 a DPMI host (INT 2Fh AX=1687h), bit 2 set when
;   the program runs through the VCPI server, bit 3 when it runs as the DPMI host's client.
;   On a processor in real mode the program runs by the raw switch (through a VCPI server
;   or a DPMI host that answers when KVTDOS=VCPI or KVTDOS=DPMI is set); in virtual 8086
;   mode through the VCPI server, else as a client of the DPMI host (dpmi_client.asm), and
;   without either it is refused;
; - an exit hook: the program's far-callable exit entry, whose offset the image carries at
;   offset 12 (0: none), is called once on every way out (INT 21h 4Ch, the start-up code's
;   return, a processor exception) before the machine is restored. It runs with interrupts
;   disabled, on the program's selectors and the top of its stack; a fault inside it skips
;   it and goes on with the exit.
;
; The interrupt controllers keep their BIOS mapping (IRQ 0..7 at vectors 08h..0Fh, IRQ 8..15
; at 70h..77h), so no remapping is needed at the many switches between the modes. The price
; is that IRQ 0..7 share vectors with exceptions 8..15; the in-service register tells them
; apart (see irq_or_exception).
;
; Interrupts that arrive in real mode (DOS and BIOS calls, the key wait) go to the
; protected-mode handler when the program has set one; otherwise straight to the real-mode
; vector that was in force at start. The default protected-mode handlers pass their IRQ
; down to that same real-mode vector, so the BIOS clock keeps running. The switches nest:
; every switch down saves the protected-mode stack, every switch up the real-mode stack,
; so an IRQ taken in real mode whose protected-mode handler calls down again works.
;
; Ctrl+Break (INT 1Bh), Ctrl+C (INT 23h) and DOS critical errors (INT 24h) are answered
; here while the program runs, so DOS never ends it from real mode behind its back: a break
; is ignored (the BIOS still puts its key into the keyboard buffer, which ends a key wait
; like any key) and a critical error fails the DOS call that met it.
;
; At exit, on every way out, the exit hook runs, every interrupt still in service at the
; controllers gets its end of interrupt (an exception inside an IRQ handler leaves its IRQ
; in service, which would stop the BIOS clock and the keyboard for good), and the real-mode
; vectors, the controllers' masks and the timer's standard rate are put back. A processor
; exception is reported through DOS and ends the program with code 255 instead of hanging
; the machine.

        cpu     386

SEL_PROG_CODE   equ 08h     ; the program: base = image, 4 GiB, 32-bit
SEL_PROG_DATA   equ 10h
SEL_STUB_CODE   equ 18h     ; this stub's protected-mode code: base = stub, 32-bit
SEL_STUB_DATA   equ 20h
SEL_CODE16      equ 28h     ; 16-bit segments with real-mode limits, for the way back
SEL_DATA16      equ 30h
SEL_TSS         equ 38h     ; the task state segment a VCPI server loads into TR
SEL_VCPI_CODE   equ 40h     ; three descriptors of the VCPI server (40h, 48h, 50h)

IMAGE_HEADER_ENTRY      equ 0   ; offsets in the image's header (see start.asm)
IMAGE_HEADER_STACK      equ 4
IMAGE_HEADER_ENVIRONMENT equ 8
IMAGE_HEADER_EXIT_ENTRY equ 12
IMAGE_HEADER_LINEAR_BASE equ 16
IMAGE_HEADER_PSP        equ 20
IMAGE_HEADER_HOSTS      equ 24

HOST_VCPI       equ 1
HOST_DPMI       equ 2
HOST_VCPI_IN_USE equ 4      ; the program runs through the VCPI server
HOST_DPMI_IN_USE equ 8      ; the program runs as a client of the DPMI host

EXCEPTION_EXIT_CODE     equ 255
RM_STACK_SIZE           equ 2048
VCPI_PAGES_MEMORY       equ 3 * 4096    ; a page directory and a page table, 4 KiB aligned

; ---------------------------------------------------------------------------------------
; MZ header: no relocations; the load module is this stub followed by the image.
        org     0
mz_header:
        db      'MZ'
        dw      file_size % 512                 ; bytes in the last page
        dw      (file_size + 511) / 512         ; pages
        dw      0                               ; relocations
        dw      (mz_end - mz_header) / 16       ; header paragraphs
        dw      (IMAGE_MEMORY - image_size + 15) / 16 + 1 + VCPI_PAGES_MEMORY / 16
                                                ; extra paragraphs: .bss, stack, VCPI pages
        dw      0FFFFh                          ; at most: all there is
        dw      0                               ; SS, relative to the load module
        dw      rm_stack_top - load_base        ; SP
        dw      0                               ; checksum
        dw      rm_start - load_base            ; IP
        dw      0                               ; CS, relative to the load module
        dw      1Ch                             ; relocation table (empty)
        dw      0                               ; overlay
        align   16, db 0
mz_end:

file_size       equ     (mz_end - mz_header) + (file_end - load_base)
image_size      equ     image_end - image_start

; Everything below is addressed from the start of the load module, in real mode through
; CS = DS = the load segment and in protected mode through selectors with the same base.
        section stub vstart=0 follows=.text align=16
load_base:

; ---------------------------------------------------------------------------------------
; Data
gdt:
        dq      0
gdt_prog_code:  dw 0FFFFh, 0
                db 0, 9Ah, 0CFh, 0
gdt_prog_data:  dw 0FFFFh, 0
                db 0, 92h, 0CFh, 0
gdt_stub_code:  dw 0FFFFh, 0
                db 0, 9Ah, 0CFh, 0
gdt_stub_data:  dw 0FFFFh, 0
                db 0, 92h, 0CFh, 0
gdt_code16:     dw 0FFFFh, 0
                db 0, 9Ah, 00h, 0
gdt_data16:     dw 0FFFFh, 0
                db 0, 92h, 00h, 0
gdt_tss:        dw TSS_SIZE - 1, 0
                db 0, 89h, 00h, 0
gdt_vcpi:       times 3 dq 0
gdt_end:

gdtr:           dw gdt_end - gdt - 1
                dd 0                            ; linear base, set at start
pm_idtr:        dw 256 * 8 - 1
                dd 0
rm_idtr:        dw 3FFh
                dd 0

stub_segment:   dw 0
vcpi_active:    db 0                            ; 1: the switches go through the VCPI server
vcpi_entry:     dd 0                            ; the server's entry: offset, selector
                dw SEL_VCPI_CODE
; The structure of the switch up through the server (INT 67h AX=DE0Ch), at a linear address.
vcpi_switch:
vs_cr3:         dd 0
vs_gdtr:        dd 0                            ; linear addresses of gdtr and pm_idtr
vs_idtr:        dd 0
vs_ldtr:        dw 0
vs_tr:          dw SEL_TSS
vs_eip:         dd 0
vs_cs:          dw SEL_STUB_CODE
vcpi_switch_linear: dd 0
page_directory: dd 0                            ; linear addresses of the two pages
page_table:     dd 0
; Kept in memory across a switch, which may change general registers under a VCPI server.
up_irq:         dd 0
down_action:    dw 0
down_ecx:       dd 0
hosts_found:    db 0                            ; HOST_VCPI, HOST_DPMI
dpmi_active:    db 0                            ; 1: the program runs as a DPMI client
dpmi_32bit:     db 0                            ; 1: the DPMI host runs 32-bit clients
dpmi_entry:     dd 0                            ; the host's mode switch: offset, segment
dpmi_paragraphs: dw 0                           ; the memory the host asks of its client
psp_segment:    dw 0
stub_base:      dd 0                            ; linear address of load_base
image_base:     dd 0                            ; linear address of the image

; The selectors of the program and of this stub's 32-bit code and data: the GDT's here, a
; DPMI host's when the program runs as its client.
prog_data_selector: dw SEL_PROG_DATA
stub_code_selector: dw SEL_STUB_CODE
stub_data_selector: dw SEL_STUB_DATA
program_entry:  dd 0                            ; far pointer: offset, selector
                dw SEL_PROG_CODE
program_stack:  dd 0
program_exit:   dd 0                            ; far pointer to the exit entry, or offset 0
                dw SEL_PROG_CODE
exit_hook_done: db 0                            ; 1 once the exit hook has been entered
exit_code:      db 0                            ; the way out in progress: code and text
exit_text:      dw 0

; The stacks of the two modes, as far pointers (offset, then selector or segment). A switch
; down runs on rm_stack and records the protected-mode stack in pm_stack; a switch up runs
; on pm_stack and records the real-mode stack in rm_stack. Both are saved and restored
; around each switch, which is what lets the switches nest.
pm_stack:       dd 0
                dd 0
rm_stack:       dw rm_stack_top
                dw 0

; Far pointers into the real-mode code, their segment set at start: used by the jump that
; follows the clearing of the protection bit.
rm_target_call: dw rm_call_body, 0
rm_target_up:   dw rm_up_back, 0

; The protected-mode handlers of IRQ 0..15: offset, selector, pad.
%macro default_handler_entry 1
        dd      pm_default_irq_%1
        dw      SEL_STUB_CODE, 0
%endmacro
irq_handlers:
%assign n 0
%rep 16
        default_handler_entry %[n]
%assign n n + 1
%endrep

default_handlers:
%assign n 0
%rep 16
        dd      pm_default_irq_%[n]
%assign n n + 1
%endrep

; 1 where the program's handler differs from the default: only then is an IRQ that arrives
; in real mode carried up to protected mode.
irq_hooked:     times 16 db 0
; The real-mode vectors of IRQ 0..15 at start, as segment:offset dwords.
rm_vectors:     times 16 dd 0
saved_mask_master: db 0
saved_mask_slave:  db 0
; The vectors of Ctrl+Break, Ctrl+C and the critical error: numbers, and the values at start.
dos_vector_numbers: db 1Bh, 23h, 24h
DOS_VECTORS     equ 3
dos_vector_handlers: dw rm_break, rm_break, rm_critical_error
dos_vectors:    times DOS_VECTORS dd 0

; The register block of a real-mode interrupt call.
rb_eax:         dd 0
rb_ebx:         dd 0
rb_ecx:         dd 0
rb_edx:         dd 0
rb_esi:         dd 0
rb_edi:         dd 0
rb_ebp:         dd 0
rb_ds:          dw 0
rb_es:          dw 0
rb_flags:       dw 0                            ; out: the service's flags
rb_enable:      db 0                            ; 1: run the service with interrupts on
rb_target:      dd 0                            ; the vector's real-mode address
print_edx:      dd 0
int21_function: db 0

msg_vcpi_pic:   db 'This program cannot use this VCPI server: it does not report the '
                db 'interrupt controllers at vectors 08h and 70h.', 13, 10, '$'
env_force_vcpi: db 'KVTDOS=VCPI', 0
env_force_dpmi: db 'KVTDOS=DPMI', 0
msg_no386:      db 'This program needs a 386 or better.', 13, 10, '$'
msg_v86:        db 'This program needs real mode: the processor runs in virtual 8086 mode '
                db '(unload EMM386 or a similar memory manager).', 13, 10, '$'
msg_dpmi_16:    db 'This program cannot use this DPMI host: it does not run 32-bit '
                db 'programs.', 13, 10, '$'
msg_exception:  db 13, 10, 'processor exception '
exc_vector:     db '00 (error code '
exc_error:      db '00000000) at '
exc_cs:         db '0000:'
exc_eip:        db '00000000, program stopped', 13, 10, '$'
hex_digits:     db '0123456789ABCDEF'

; ---------------------------------------------------------------------------------------
; The interrupt descriptor table: static, since every gate points into this stub, whose
; selector and offsets are known here.
%macro gate 1
        dw      %1, SEL_STUB_CODE, 8E00h, 0     ; 32-bit interrupt gate, present, ring 0
%endmacro
        align   8, db 0
idt:
%assign v 0
%rep 256
  %if v < 8
        gate    pm_exception_%[v]
  %elif v < 16
        gate    pm_vector_%[v]                  ; IRQ 0..7 or exception 8..15
  %elif v < 32
        gate    pm_exception_%[v]
  %elif v == 21h
        gate    pm_int21
  %elif v == 32h
        gate    pm_int32
  %elif v == 61h
        gate    pm_int61
  %elif v >= 70h && v < 78h
    %assign irq v - 70h + 8
        gate    pm_irq_%[irq]
  %else
        dq      0                               ; not present: a stray INT faults
  %endif
%assign v v + 1
%endrep

; The switch up into protected mode, to the stub's code at %1: by the raw switch, or through
; the VCPI server, which loads the GDT, IDT, TR and CR3 named in vcpi_switch.
%macro switch_up 1
        cmp     byte [cs:vcpi_active], 0
        jne     %%vcpi
        o32 lidt [cs:pm_idtr]
        mov     eax, cr0
        or      al, 1
        mov     cr0, eax
        jmp     dword SEL_STUB_CODE:%1
%%vcpi:
        mov     dword [cs:vs_eip], %1
        jmp     vcpi_up
%endmacro

TSS_SIZE        equ 104
        align   4, db 0
tss:            times TSS_SIZE db 0             ; at ring 0 nothing in it is used

; ---------------------------------------------------------------------------------------
; Real-mode start
        bits    16
rm_start:
        mov     ax, cs
        mov     ds, ax
        mov     [psp_segment], es
        mov     [stub_segment], ax

        ; A 386? An 8086 keeps flags bits 12..15 set, a 286 in real mode keeps them clear.
        pushf
        pop     bx
        mov     ax, bx
        and     ax, 0FFFh
        push    ax
        popf
        pushf
        pop     ax
        and     ax, 0F000h
        cmp     ax, 0F000h
        je      .no386
        mov     ax, bx
        or      ax, 7000h
        push    ax
        popf
        pushf
        pop     ax
        push    bx
        popf
        test    ax, 7000h
        jz      .no386

        call    find_hosts
        smsw    ax
        test    al, 1
        jz      .real_mode
        test    byte [hosts_found], HOST_VCPI
        jnz     .take_vcpi
        test    byte [hosts_found], HOST_DPMI
        jz      .v86
        jmp     .take_dpmi
.real_mode:
        ; KVTDOS=VCPI or KVTDOS=DPMI takes that host also on a processor in real mode, where
        ; one answers: DOSBox's EMS driver does as a VCPI server, and a stand-in DPMI host
        ; can, which lets those paths be tried in an emulator.
        test    byte [hosts_found], HOST_VCPI
        jz      .dpmi_forced
        mov     si, env_force_vcpi
        call    environment_has
        jz      .take_vcpi
.dpmi_forced:
        test    byte [hosts_found], HOST_DPMI
        jz      .mode_chosen
        mov     si, env_force_dpmi
        call    environment_has
        jnz     .mode_chosen
.take_dpmi:
        mov     dx, msg_dpmi_16
        test    byte [dpmi_32bit], 1
        jz      .fail
        mov     byte [dpmi_active], 1
        or      byte [hosts_found], HOST_DPMI_IN_USE
        jmp     .mode_chosen
.take_vcpi:
        mov     byte [vcpi_active], 1
        or      byte [hosts_found], HOST_VCPI_IN_USE
.mode_chosen:

        ; Linear addresses of the stub and the image; descriptor bases.
        movzx   eax, word [stub_segment]
        shl     eax, 4
        mov     [stub_base], eax
        lea     ebx, [eax + image_start]
        mov     [image_base], ebx
        mov     di, gdt_prog_code
        call    set_descriptor_base
        mov     di, gdt_prog_data
        call    set_descriptor_base
        mov     ebx, eax
        mov     di, gdt_stub_code
        call    set_descriptor_base
        mov     di, gdt_stub_data
        call    set_descriptor_base
        mov     di, gdt_code16
        call    set_descriptor_base
        mov     di, gdt_data16
        call    set_descriptor_base
        lea     ebx, [eax + gdt]
        mov     [gdtr + 2], ebx
        lea     ebx, [eax + idt]
        mov     [pm_idtr + 2], ebx

        mov     ax, [stub_segment]
        mov     [rm_target_call + 2], ax
        mov     [rm_target_up + 2], ax
        mov     [rm_stack + 2], ax

        ; The image's entry and stack, and the environment's offset from the image base.
        mov     ax, [stub_segment]
        add     ax, (image_start - load_base) / 16
        mov     es, ax
        mov     eax, [es:IMAGE_HEADER_ENTRY]
        mov     [program_entry], eax
        mov     eax, [es:IMAGE_HEADER_STACK]
        mov     [program_stack], eax
        mov     eax, [es:IMAGE_HEADER_EXIT_ENTRY]
        mov     [program_exit], eax
        mov     eax, [image_base]
        mov     [es:IMAGE_HEADER_LINEAR_BASE], eax
        movzx   eax, word [psp_segment]
        shl     eax, 4
        mov     [es:IMAGE_HEADER_PSP], eax
        mov     al, [hosts_found]
        mov     [es:IMAGE_HEADER_HOSTS], al
        push    es
        mov     es, [psp_segment]
        movzx   eax, word [es:2Ch]
        pop     es
        shl     eax, 4
        sub     eax, [image_base]               ; modulo 2^32: the environment lies below
        mov     [es:IMAGE_HEADER_ENVIRONMENT], eax

        ; Save the masks and the IRQ vectors, and hook the vectors.
        cli
        in      al, 21h
        mov     [saved_mask_master], al
        in      al, 0A1h
        mov     [saved_mask_slave], al
        xor     ax, ax
        mov     es, ax
        xor     ebx, ebx
.hook:
        call    irq_vector_address              ; di = IVT offset of IRQ bx
        mov     eax, [es:di]
        mov     [rm_vectors + ebx * 4], eax
        ; A DPMI host carries IRQs between the modes itself.
        cmp     byte [dpmi_active], 0
        jne     .hooked
        mov     ax, [rm_irq_entries + ebx * 2]
        mov     [es:di], ax
        mov     ax, cs
        mov     [es:di + 2], ax
.hooked:
        inc     bx
        cmp     bx, 16
        jb      .hook
        xor     bx, bx
.hook_dos:
        movzx   di, byte [dos_vector_numbers + bx]
        shl     di, 2
        mov     eax, [es:di]
        mov     [dos_vectors + ebx * 4], eax
        mov     ax, [dos_vector_handlers + ebx * 2]
        mov     [es:di], ax
        mov     [es:di + 2], cs
        inc     bx
        cmp     bx, DOS_VECTORS
        jb      .hook_dos

        ; Into protected mode, and on to the program.
        cmp     byte [dpmi_active], 0
        jne     dpmi_enter
        cmp     byte [vcpi_active], 0
        je      .raw
        call    vcpi_prepare
        jc      .vcpi_pic
        switch_up pm_start
.raw:
        o32 lgdt [gdtr]
        switch_up pm_start
.vcpi_pic:
        call    restore_vectors
        mov     dx, msg_vcpi_pic
        jmp     .fail

.no386:
        mov     dx, msg_no386
        jmp     .fail
.v86:
        mov     dx, msg_v86
.fail:
rm_refuse:                                      ; dx = the message
        mov     ah, 09h
        int     21h
        mov     ax, 4C01h
        int     21h

vcpi_up:
        and     byte [cs:gdt_tss + 5], ~2       ; not busy: the server loads TR each time
        mov     esi, [cs:vcpi_switch_linear]
        mov     ax, 0DE0Ch
        int     67h                             ; does not return here

; si = a zero-terminated NAME=value: ZF set when the environment holds it.
environment_has:
        push    es
        mov     bp, si
        mov     es, [psp_segment]
        mov     es, [es:2Ch]
        xor     di, di
.next:
        cmp     byte [es:di], 0
        je      .absent
        mov     si, bp
        mov     bx, di
.compare:
        mov     al, [si]
        cmp     al, [es:bx]
        jne     .skip
        test    al, al
        jz      .found
        inc     si
        inc     bx
        jmp     .compare
.skip:
        cmp     byte [es:di], 0
        je      .skipped
        inc     di
        jmp     .skip
.skipped:
        inc     di
        jmp     .next
.absent:
        or      al, 1                           ; ZF clear
        pop     es
        ret
.found:
        pop     es
        ret                                     ; ZF set by the test above

; Sets up paging for the VCPI server's switches: a page directory and the first page table,
; which the server fills for the first megabyte (AX=DE01h, also giving its three descriptors
; and its entry), both in the memory after the image. Carry set when the server has moved
; the interrupt controllers' vectors, which the IDT here does not follow.
vcpi_prepare:
        mov     ax, 0DE0Ah
        int     67h
        test    ah, ah
        jnz     .moved
        cmp     bx, 8
        jne     .moved
        cmp     cx, 70h
        jne     .moved
        ; The two pages: the first 4 KiB boundary after the image's memory.
        mov     eax, [image_base]
        add     eax, IMAGE_MEMORY + 4095
        and     eax, ~4095
        mov     [page_directory], eax
        add     eax, 4096
        mov     [page_table], eax
        mov     eax, [page_directory]
        shr     eax, 4
        mov     es, ax
        xor     di, di
        xor     eax, eax
        mov     cx, 2 * 4096 / 4
        cld
        rep stosd
        mov     eax, [page_table]
        shr     eax, 4
        mov     es, ax
        xor     di, di
        mov     si, gdt_vcpi
        mov     ax, 0DE01h
        int     67h
        mov     [vcpi_entry], ebx
        ; Physical addresses (AX=DE06h, CX = page number): CR3, and the directory's entry.
        mov     ecx, [page_table]
        shr     ecx, 12
        mov     ax, 0DE06h
        int     67h
        or      edx, 7                          ; present, writable, user
        mov     eax, [page_directory]
        shr     eax, 4
        mov     es, ax
        mov     [es:0], edx
        mov     ecx, [page_directory]
        shr     ecx, 12
        mov     ax, 0DE06h
        int     67h
        mov     [vs_cr3], edx
        mov     eax, [stub_base]
        lea     ebx, [eax + gdtr]
        mov     [vs_gdtr], ebx
        lea     ebx, [eax + pm_idtr]
        mov     [vs_idtr], ebx
        lea     ebx, [eax + vcpi_switch]
        mov     [vcpi_switch_linear], ebx
        lea     ebx, [eax + tss]
        mov     di, gdt_tss
        call    set_descriptor_base
        clc
        ret
.moved:
        stc
        ret

; Puts back the vectors hooked at start: at exit, and for a refusal after the hooking.
restore_vectors:
        push    es
        xor     ax, ax
        mov     es, ax
        xor     ebx, ebx
.irq:
        call    irq_vector_address
        mov     eax, [rm_vectors + ebx * 4]
        mov     [es:di], eax
        inc     bx
        cmp     bx, 16
        jb      .irq
        xor     bx, bx
.dos:
        movzx   di, byte [dos_vector_numbers + bx]
        shl     di, 2
        mov     eax, [dos_vectors + ebx * 4]
        mov     [es:di], eax
        inc     bx
        cmp     bx, DOS_VECTORS
        jb      .dos
        pop     es
        ret

; Sets hosts_found. A VCPI server is an EMS driver (its device, EMMXXXX0 or EMMQXXX0 for one
; without page frame, named at offset 0Ah of INT 67h's segment) that answers AX=DE00h with
; AH = 0; the driver's name is checked first, since calling an INT 67h that nobody installed
; would run whatever its vector points at. A DPMI host answers INT 2Fh AX=1687h with AX = 0.
find_hosts:
        push    ds
        push    es
        xor     ax, ax
        mov     es, ax
        mov     ax, [es:67h * 4 + 2]
        test    ax, ax
        jz      .no_vcpi
        mov     es, ax
        cmp     word [es:0Ah], 'EM'
        jne     .no_vcpi
        cmp     byte [es:0Ch], 'M'
        jne     .no_vcpi
        cmp     dword [es:0Eh], 'XXX0'
        jne     .no_vcpi
        mov     ax, 0DE00h
        xor     cx, cx                          ; CX = 0, DI = 12h: DOSBox's EMS driver
        mov     di, 12h                         ; answers only so in real mode
        int     67h
        test    ah, ah
        jnz     .no_vcpi
        or      byte [cs:hosts_found], HOST_VCPI
.no_vcpi:
        mov     ax, 1687h
        int     2Fh
        test    ax, ax
        jnz     .no_dpmi
        or      byte [cs:hosts_found], HOST_DPMI
        and     bl, 1
        mov     [cs:dpmi_32bit], bl
        mov     [cs:dpmi_entry], di
        mov     [cs:dpmi_entry + 2], es
        mov     [cs:dpmi_paragraphs], si
.no_dpmi:
        pop     es
        pop     ds
        ret

; bx = IRQ 0..15 -> di = its vector's offset in the real-mode vector table.
irq_vector_address:
        mov     di, bx
        cmp     di, 8
        jb      .master
        add     di, 70h - 8 - 8
.master:
        add     di, 8
        shl     di, 2
        ret

; di = descriptor, ebx = base.
set_descriptor_base:
        mov     [di + 2], bx
        push    ebx
        shr     ebx, 16
        mov     [di + 4], bl
        mov     [di + 7], bh
        pop     ebx
        ret

; Ctrl+Break and Ctrl+C: ignored, the interrupted code goes on (for INT 23h, an IRET tells
; DOS to carry on with the call it was in).
rm_break:
        iret

; A critical error: fail the DOS call (DOS 3.1 and later return an error to its caller).
rm_critical_error:
        mov     al, 3
        iret

; ---------------------------------------------------------------------------------------
; Real-mode IRQ entries: to the program's handler when it set one, else to the old vector.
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

; An IRQ taken in real mode, carried up to its protected-mode handler.
; Stack: IRQ number, then the interrupt's IP, CS, FLAGS. Interrupts are disabled.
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
        mov     [up_irq], ebx
        switch_up pm_up

rm_up_back:
        mov     ax, cs
        mov     ds, ax
        lss     sp, [rm_stack]
        movzx   esp, sp
        cmp     byte [vcpi_active], 0
        jne     .vectors_set
        o32 lidt [rm_idtr]
.vectors_set:
        pop     dword [rm_stack]
        pop     gs
        pop     fs
        pop     es
        pop     ds
        popad
        add     sp, 2
        iret

; Real-mode side of pm_call_real: runs the action in bx on the real-mode stack.
rm_call_body:
        mov     ax, cs
        mov     ds, ax
        mov     es, ax
        lss     sp, [rm_stack]
        movzx   esp, sp
        cmp     byte [vcpi_active], 0
        jne     .vectors_set
        o32 lidt [rm_idtr]
.vectors_set:
        mov     ecx, [down_ecx]
        call    word [down_action]
        cli
        switch_up pm_call_back

; Action: the interrupt of the register block, called as an interrupt would call it.
rm_do_interrupt:
        xor     ax, ax
        mov     es, ax
        movzx   bx, byte [rb_target]            ; the vector, stored there by the caller
        shl     bx, 2
        mov     eax, [es:bx]
        mov     [rb_target], eax
        push    ds
        push    word [rb_ds]
        push    word [rb_es]
        mov     eax, [rb_eax]
        mov     ebx, [rb_ebx]
        mov     ecx, [rb_ecx]
        mov     edx, [rb_edx]
        mov     esi, [rb_esi]
        mov     edi, [rb_edi]
        mov     ebp, [rb_ebp]
        cmp     byte [rb_enable], 0
        pop     es
        pop     ds
        je      .closed
        sti
.closed:
        pushf
        call    far [cs:rb_target]
        pushf
        cli
        push    ds
        push    cs
        pop     ds
        mov     [rb_eax], eax
        mov     [rb_ebx], ebx
        mov     [rb_ecx], ecx
        mov     [rb_edx], edx
        mov     [rb_esi], esi
        mov     [rb_edi], edi
        mov     [rb_ebp], ebp
        pop     ax                              ; the service's DS: not passed back
        pop     word [rb_flags]
        pop     ds                              ; ours, pushed at the start
        ret

; Action: the real-mode vector of IRQ cx, called as an interrupt would call it.
rm_do_irq:
        movzx   ecx, cx
        pushf
        call    far [ecx * 4 + rm_vectors]
        cli
        ret

; The timer's standard rate (65,536 counts) and the controllers' masks of the start: the
; same in 16-bit and 32-bit code.
%macro restore_timer_and_masks 0
        mov     al, 36h                         ; the timer's standard rate: 65,536 counts
        out     43h, al
        xor     al, al
        out     40h, al
        out     40h, al
        mov     al, [saved_mask_master]
        out     21h, al
        mov     al, [saved_mask_slave]
        out     0A1h, al
%endmacro

; Action: restore the machine, print exit_text (0: none), exit with exit_code.
rm_do_exit:
        cli
        ; Whatever is still in service ends now: the slave first, then the master (which
        ; also holds the slave's cascade IRQ 2). Each non-specific EOI ends the highest.
        mov     dx, 0A0h
        call    end_interrupts
        mov     dx, 20h
        call    end_interrupts
        call    restore_vectors
        restore_timer_and_masks
        sti
        mov     dx, [exit_text]
        test    dx, dx
        jz      .quiet
        mov     ah, 09h
        int     21h
.quiet:
        mov     ah, 4Ch
        mov     al, [exit_code]
        int     21h

; dx = a controller's command port: sends non-specific EOIs until nothing is in service
; (eight at most, one per level), and leaves the request register selected for reading.
; The same in 16-bit and 32-bit code.
%macro end_interrupts_body 0
        mov     ecx, 8
%%next:
        mov     al, 0Bh                         ; read the in-service register
        out     dx, al
        in      al, dx
        test    al, al
        jz      %%done
        mov     al, 20h
        out     dx, al
        loop    %%next
%%done:
        mov     al, 0Ah
        out     dx, al
%endmacro
end_interrupts:
        end_interrupts_body
        ret

; Protected-mode code entered at the 16-bit selector on the way down.
pm16_down_call:
        mov     ax, SEL_DATA16
        mov     ds, ax
        mov     es, ax
        mov     fs, ax
        mov     gs, ax
        mov     ss, ax
        mov     eax, cr0
        and     al, 0FEh
        mov     cr0, eax
        jmp     far [cs:rm_target_call]

pm16_down_up:
        mov     ax, SEL_DATA16
        mov     ds, ax
        mov     es, ax
        mov     fs, ax
        mov     gs, ax
        mov     ss, ax
        mov     eax, cr0
        and     al, 0FEh
        mov     cr0, eax
        jmp     far [cs:rm_target_up]

; ---------------------------------------------------------------------------------------
; Protected mode
        bits    32

; The program's selectors in every segment register, on the top of its stack.
%macro program_context 0
        mov     ax, [cs:prog_data_selector]
        mov     ds, ax
        mov     es, ax
        mov     fs, ax
        mov     gs, ax
        mov     ss, ax
        mov     esp, [cs:program_stack]
%endmacro

pm_start:
        program_context
        sti
        jmp     far [cs:program_entry]

; Calls the real-mode action at bx (on the real-mode stack) and comes back. ds = stub data,
; interrupts disabled. Keeps ebp; every other register and the segment registers except ds
; and ss are the action's to change.
pm_call_real:
        push    dword [pm_stack]
        push    dword [pm_stack + 4]
        mov     [pm_stack], esp
        mov     word [pm_stack + 4], ss
        mov     [down_action], bx
        mov     [down_ecx], ecx
        cmp     byte [vcpi_active], 0
        jne     .vcpi
        jmp     SEL_CODE16:pm16_down_call
.vcpi:
        mov     eax, rm_call_body
        jmp     vcpi_down
pm_call_back:
        mov     ax, SEL_STUB_DATA
        mov     ds, ax
        lss     esp, [pm_stack]
        pop     dword [pm_stack + 4]
        pop     dword [pm_stack]
        ret

; An IRQ taken in real mode, now in protected mode on the stack of the protected-mode code
; that called down: run the program's handler as an interrupt, then go back down.
pm_up:
        mov     ax, SEL_STUB_DATA
        mov     ds, ax
        lss     esp, [pm_stack]
        mov     ebx, [up_irq]
        ; The segment registers still hold real-mode values, which are no selectors: the
        ; handler gets the program's data selector in all of them.
        mov     ax, SEL_PROG_DATA
        mov     ds, ax
        mov     es, ax
        mov     fs, ax
        mov     gs, ax
        pushfd
        call    far [cs:ebx * 8 + irq_handlers]
        cli
        cmp     byte [cs:vcpi_active], 0
        jne     .vcpi
        jmp     SEL_CODE16:pm16_down_up
.vcpi:
        mov     eax, rm_up_back
        jmp     vcpi_down

; The switch down through the VCPI server: eax = the real-mode offset to go on at, in the
; stub's segment, on the stack in rm_stack. Interrupts are disabled.
vcpi_down:
        movzx   edx, word [cs:stub_segment]
        movzx   ebx, word [cs:rm_stack + 2]
        movzx   ecx, word [cs:rm_stack]
        push    edx                             ; GS
        push    edx                             ; FS
        push    edx                             ; DS
        push    edx                             ; ES
        push    ebx                             ; SS
        push    ecx                             ; ESP
        push    dword 0                         ; EFLAGS (the server's)
        push    edx                             ; CS
        push    eax                             ; EIP
        mov     ax, 0DE0Ch
        call    far [cs:vcpi_entry]             ; does not return

; The default handlers: the IRQ goes down to its real-mode vector.
%macro pm_default 1
pm_default_irq_%1:
        push    ecx
        mov     ecx, %1
        jmp     pm_default_irq
%endmacro
%assign n 0
%rep 16
        pm_default %[n]
%assign n n + 1
%endrep
pm_default_irq:                                 ; stack: ecx, then the interrupt frame
        push    eax
        push    ebx
        push    edx
        push    esi
        push    edi
        push    ebp
        push    ds
        push    es
        push    fs
        push    gs
        mov     ax, SEL_STUB_DATA
        mov     ds, ax
        mov     ebx, rm_do_irq
        call    pm_call_real
        pop     gs
        pop     fs
        pop     es
        pop     ds
        pop     ebp
        pop     edi
        pop     esi
        pop     edx
        pop     ebx
        pop     eax
        pop     ecx
        iretd

; IRQ 8..15 come at their own vectors.
%macro pm_irq 1
pm_irq_%1:
        jmp     far [cs:irq_handlers + %1 * 8]
%endmacro
%assign n 8
%rep 8
        pm_irq %[n]
%assign n n + 1
%endrep

; Vectors 08h..0Fh: IRQ 0..7 or exceptions 8..15. An IRQ is in service at the master
; controller when its handler is entered; an exception leaves the in-service bit clear
; (unless it strikes inside that IRQ's handler before its end of interrupt, which the
; program's handlers do not risk). Vector 0Fh is always IRQ 7, since the processor never
; raises exception 15; a spurious IRQ 7, with its bit clear, is dropped.
%macro pm_vector 1
pm_vector_%1:
        push    eax
        mov     al, 0Bh                         ; read the in-service register
        out     20h, al
        in      al, 20h
        mov     ah, al
        mov     al, 0Ah                         ; back to the request register
        out     20h, al
        test    ah, 1 << (%1 - 8)
        pop     eax
  %if %1 == 15
        jz      .spurious
        jmp     far [cs:irq_handlers + 7 * 8]
.spurious:
        iretd
  %else
        jz      pm_exception_%1
        jmp     far [cs:irq_handlers + (%1 - 8) * 8]
  %endif
%endmacro
%assign v 8
%rep 8
        pm_vector %[v]
%assign v v + 1
%endrep

; Exceptions: the ones without an error code push a zero so that all frames look alike.
%macro pm_exc 1
pm_exception_%1:
  %if (%1 == 8) || (%1 >= 10 && %1 <= 14) || (%1 == 17)
  %else
        push    dword 0
  %endif
        push    dword %1
        jmp     pm_exception
%endmacro
%assign v 0
%rep 32
        pm_exc %[v]
%assign v v + 1
%endrep

; Stack: vector, error code, EIP, CS, EFLAGS. Reports and exits; never returns.
pm_exception:
        cli
        mov     ax, [cs:stub_data_selector]
        mov     ds, ax
        pop     eax
        mov     edi, exc_vector
        mov     ecx, 2
        call    write_hex
        pop     eax
        mov     edi, exc_error
        mov     ecx, 8
        call    write_hex
        pop     edx                             ; EIP
        pop     eax
        mov     edi, exc_cs
        mov     ecx, 4
        call    write_hex
        mov     eax, edx
        mov     edi, exc_eip
        mov     ecx, 8
        call    write_hex
        mov     ecx, EXCEPTION_EXIT_CODE
        mov     edx, msg_exception
        jmp     pm_exit

; eax = value, edi = where, ecx = digits: writes ecx hexadecimal digits, the last first.
write_hex:
        mov     ebx, eax
        and     ebx, 15
        mov     bl, [hex_digits + ebx]
        mov     [edi + ecx - 1], bl
        shr     eax, 4
        loop    write_hex
        ret

; ds = stub data, cl = exit code, dx = text to print first or 0. The exit hook runs first,
; once; then the real-mode stack starts afresh: an exit from a nested interrupt leaves
; nothing to return to.
pm_exit:
        cli
        mov     [exit_code], cl
        mov     [exit_text], dx
        cmp     byte [exit_hook_done], 0
        jne     .restore
        mov     byte [exit_hook_done], 1
        cmp     dword [program_exit], 0
        je      .restore
        program_context
        call    far [cs:program_exit]
        cli
        mov     ax, [cs:stub_data_selector]
        mov     ds, ax
.restore:
        cmp     byte [dpmi_active], 0
        jne     dpmi_exit
        mov     word [rm_stack], rm_stack_top
        mov     ax, [stub_segment]
        mov     [rm_stack + 2], ax
        mov     ebx, rm_do_exit
        call    pm_call_real                    ; does not return

; Copies the caller's registers into the register block (ds = stub data already).
%macro save_block 0
        mov     [rb_ebx], ebx
        mov     [rb_ecx], ecx
        mov     [rb_edx], edx
        mov     [rb_esi], esi
        mov     [rb_edi], edi
        mov     [rb_ebp], ebp
%endmacro
%macro load_block 0
        mov     eax, [cs:rb_eax]
        mov     ebx, [cs:rb_ebx]
        mov     ecx, [cs:rb_ecx]
        mov     edx, [cs:rb_edx]
        mov     esi, [cs:rb_esi]
        mov     edi, [cs:rb_edi]
        mov     ebp, [cs:rb_ebp]
%endmacro

; Frames below: after the four pushes of segment registers the interrupt frame starts at
; esp + 16: EIP, CS, EFLAGS (and the vector pushed by the caller of INT 32h).
FRAME_EIP       equ 16
FRAME_CS        equ 20
FRAME_EFLAGS    equ 24
FRAME_VECTOR    equ 28
ARITH_FLAGS     equ 08D5h                       ; CF PF AF ZF SF OF

; INT 32h's frame, its EIP at esp + %1, moves up over the pushed vector, with the arithmetic
; flags of the real-mode service (%2, a word); the caller drops the lowest dword after.
%macro frame_over_vector 2
        mov     eax, [esp + %1 + 8]
        and     eax, ~ARITH_FLAGS
        movzx   ecx, word %2
        and     ecx, ARITH_FLAGS
        or      eax, ecx
        mov     [esp + %1 + 12], eax
        mov     eax, [esp + %1 + 4]
        mov     [esp + %1 + 8], eax
        mov     eax, [esp + %1]
        mov     [esp + %1 + 4], eax
%endmacro

%macro enter_service 0
        push    ds
        push    es
        push    fs
        push    gs
        push    eax
        mov     ax, SEL_STUB_DATA
        mov     ds, ax
        pop     eax
        mov     [rb_eax], eax
        save_block
%endmacro

; %1 = the INT 21h function (a byte register): on to %2 for those that pass a buffer at
; DS:EDX (09h, 3Dh, 3Fh, 40h), to %3 for 3Eh; falls through for any other.
%macro int21_kind 3
        cmp     %1, 09h
        je      %2
        cmp     %1, 3Dh
        je      %2
        cmp     %1, 3Fh
        je      %2
        cmp     %1, 40h
        je      %2
        cmp     %1, 3Eh
        je      %3
%endmacro

; The carry flag of the frame's EFLAGS (%1) from the DOS service's flags (%2, a word): the
; file functions report failure in it; printing cannot fail.
%macro int21_carry 2
        and     dword %1, ~1
        cmp     byte [int21_function], 09h
        je      %%done
        test    byte %2, 1
        jz      %%done
        or      dword %1, 1
%%done:
%endmacro

; INT 32h: the real-mode interrupt call.
pm_int32:
        enter_service
        mov     eax, [esp + FRAME_VECTOR]
        mov     [rb_target], al
        mov     ax, [stub_segment]
        mov     [rb_ds], ax
        mov     [rb_es], ax
        call    run_block
        frame_over_vector FRAME_EIP, [rb_flags]
        load_block
        pop     gs
        pop     fs
        pop     es
        pop     ds
        lea     esp, [esp + 4]
        iretd

; Runs the register block's interrupt in real mode, with interrupts on when the caller had
; them on (its frame's EFLAGS at esp + 4 + FRAME_EFLAGS).
run_block:
        test    dword [esp + 4 + FRAME_EFLAGS], 200h
        setnz   byte [rb_enable]
        push    ebp
        mov     ebx, rm_do_interrupt
        call    pm_call_real
        pop     ebp
        ret

; INT 21h: 09h print, 4Ch exit, 3Dh..40h the file functions; anything else: carry set,
; AX = 1 (no such function).
pm_int21:
        enter_service
        mov     [int21_function], ah
        mov     [print_edx], edx
        cmp     ah, 4Ch
        je      .exit
        int21_kind ah, .pointer, .call
        mov     word [rb_eax], 1
        or      dword [esp + FRAME_EFLAGS], 1
        jmp     .done
.pointer:
        ; DS:EDX (the program's data selector, so an offset from the image base) becomes a
        ; real-mode segment and offset; the caller's EDX comes back unchanged.
        add     edx, [image_base]
        mov     eax, edx
        shr     eax, 4
        mov     [rb_ds], ax
        mov     [rb_es], ax
        and     edx, 15
        mov     [rb_edx], edx
.call:
        mov     byte [rb_target], 21h
        call    run_block
        mov     eax, [print_edx]
        mov     [rb_edx], eax
        int21_carry [esp + FRAME_EFLAGS], [rb_flags]
.done:
        load_block
        pop     gs
        pop     fs
        pop     es
        pop     ds
        iretd
.exit:
        movzx   ecx, al
        xor     edx, edx
        jmp     pm_exit

; INT 61h: AH = 4Ah get, 4Bh set the protected-mode handler of IRQ BL as CX:EDX.
pm_int61:
        push    ds
        push    ebx
        push    eax
        mov     ax, SEL_STUB_DATA
        mov     ds, ax
        pop     eax
        cmp     bl, 15
        ja      .refuse
        movzx   ebx, bl
        cmp     ah, 4Ah
        je      .get
        cmp     ah, 4Bh
        jne     .refuse
        mov     [ebx * 8 + irq_handlers], edx
        mov     [ebx * 8 + irq_handlers + 4], cx
        cmp     cx, SEL_STUB_CODE
        jne     .hooked
        cmp     edx, [ebx * 4 + default_handlers]
        jne     .hooked
        mov     byte [ebx + irq_hooked], 0
        jmp     .ok
.hooked:
        mov     byte [ebx + irq_hooked], 1
        jmp     .ok
.get:
        mov     edx, [ebx * 8 + irq_handlers]
        movzx   ecx, word [ebx * 8 + irq_handlers + 4]
.ok:
        pop     ebx
        pop     ds
        and     dword [esp + 8], ~1
        iretd
.refuse:
        pop     ebx
        pop     ds
        or      dword [esp + 8], 1
        iretd

%include "dpmi_client.asm"

; ---------------------------------------------------------------------------------------
        align   16, db 0
rm_stack_bottom:
        times   RM_STACK_SIZE db 0
rm_stack_top:

        align   16, db 0
image_start:
        incbin  IMAGE_FILE
image_end:
        align   16, db 0
file_end:
