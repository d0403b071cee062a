@ Fibre context switch. The loader is hard-float, so besides the core registers the
@ callee-saved VFP registers d8-d15 and the floating-point status travel with each fibre.
@
@ Frame, from the saved stack pointer up: pad, FPSCR, d8-d15, r4-r12, lr (112 bytes).
@
@ Thumb-2, like the C++ around it: a call between the two instruction sets costs an emulator
@ far more than the switch itself.

        .syntax unified
        .thumb
        .fpu vfpv3-d16
        .text

@ void FibreSwitchContext(uintptr_t* saveSp, uintptr_t newSp)
        .global FibreSwitchContext
        .type FibreSwitchContext, %function
        .thumb_func
        .align 2
FibreSwitchContext:
        push    {r4-r12, lr}
        vpush   {d8-d15}
        vmrs    r12, fpscr
        push    {r3, r12}
        mov     r2, sp
        str     r2, [r0]
        mov     sp, r1
        pop     {r2, r3}
        @ Writing the status is slow on some cores and emulators; fibres of one thread
        @ mostly share it, so it is written only when the target's differs.
        cmp     r3, r12
        it      ne
        vmsrne  fpscr, r3
        vpop    {d8-d15}
        pop     {r4-r12, lr}
        bx      lr
        .size FibreSwitchContext, .-FibreSwitchContext

        .section .note.GNU-stack,"",%progbits
