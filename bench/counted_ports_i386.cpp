// counted_ports_i386.cpp - the stand-ins that the i386 tick harness's port instructions call.
//
// Each takes its operands where the instruction does (the port in DX, the value in AL or AX,
// a read's result back in AL or AX), keeps every other register, and hands the access to the
// null host's port functions. The summariser counts the call as the instruction and leaves
// the stand-in's body out.
#include "host/host.h"

#if !defined(__i386__)
#error "the counted port stand-ins are for the i386 tick harness"
#endif

// The cdecl calls below clobber EAX, ECX and EDX; what the instruction keeps is put back.
__asm__(R"(
        .text
        .globl  host_port_out8, host_port_out16, host_port_in8, host_port_in16

        .type   host_port_out8, @function
host_port_out8:
        pushl   %eax
        pushl   %ecx
        pushl   %edx
        movzbl  %al, %eax
        movzwl  %dx, %edx
        pushl   %eax
        pushl   %edx
        call    host_out8
        addl    $8, %esp
        popl    %edx
        popl    %ecx
        popl    %eax
        ret
        .size   host_port_out8, . - host_port_out8

        .type   host_port_out16, @function
host_port_out16:
        pushl   %eax
        pushl   %ecx
        pushl   %edx
        movzwl  %ax, %eax
        movzwl  %dx, %edx
        pushl   %eax
        pushl   %edx
        call    host_out16
        addl    $8, %esp
        popl    %edx
        popl    %ecx
        popl    %eax
        ret
        .size   host_port_out16, . - host_port_out16

        .type   host_port_in8, @function
host_port_in8:
        pushl   %ecx
        pushl   %edx
        movzwl  %dx, %edx
        pushl   %edx
        call    host_in8
        addl    $4, %esp
        popl    %edx
        popl    %ecx
        ret
        .size   host_port_in8, . - host_port_in8

        .type   host_port_in16, @function
host_port_in16:
        pushl   %ecx
        pushl   %edx
        movzwl  %dx, %edx
        pushl   %edx
        call    host_in16
        addl    $4, %esp
        popl    %edx
        popl    %ecx
        ret
        .size   host_port_in16, . - host_port_in16
)");
