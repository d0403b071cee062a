@ Crossings between application code and loader code: the 18 bridge members, the two
@ switching cores, the contended paths of the inline lock, and the call gate.
@
@ A member is entered from an import stub or a dynamic-callback thunk with ip = the loader
@ function, r0-r3 = arguments 1 to 4, arguments 5 and up on the caller's stack, lr = the
@ caller's return address (bit 0 set for a Thumb caller, so every return is a bx). Every
@ call made here keeps the stack pointer 8-byte aligned.

        .syntax unified
        .arm
        .text

@ StackSwitchRecord field offsets (static_assert-ed in bridge_layout_arm.cpp).
#define SSR_APPSP     0
#define SSR_LOADERSP  8
#define SSR_TOP       12
#define SSR_BASE      16

.macro FUNC name
        .global \name
        .type \name, %function
        .balign 4
\name:
.endm

.macro ENDF name
        .size \name, . - \name
.endm

@ Registers a member clears after the call, so that no loader value reaches the
@ application in a register the function's result does not use.
.macro CLEAR_R0_R1
        mov     r0, #0
        mov     r1, #0
.endm
.macro CLEAR_R1
        mov     r1, #0
.endm
.macro CLEAR_NONE
.endm
.macro CLEAR_R0_R3_IP
        mov     r0, #0
        mov     r1, #0
        mov     r2, #0
        mov     r3, #0
        mov     ip, #0
.endm
.macro CLEAR_R1_R3_IP
        mov     r1, #0
        mov     r2, #0
        mov     r3, #0
        mov     ip, #0
.endm
.macro CLEAR_R2_R3_IP
        mov     r2, #0
        mov     r3, #0
        mov     ip, #0
.endm
.macro CLEAR_IP
        mov     ip, #0
.endm

@ Inline application lock. r5 := &gAppLockWord; keeps r0-r3 and ip; uses r6, r7, lr.
.macro LOCK_TAKE
        movw    r5, #:lower16:(gAppLockWord - (71f + 8))
        movt    r5, #:upper16:(gAppLockWord - (71f + 8))
71:     add     r5, pc, r5
        mov     r6, #1
72:     ldrex   lr, [r5]
        strex   r7, r6, [r5]
        cmp     r7, #0
        bne     72b
        dmb     ish
        cmp     lr, #0
        blne    AppLockAcquireSlow
.endm

@ r5 = &gAppLockWord (kept by the function); keeps r0 and r1.
.macro LOCK_GIVE
        mov     r6, #0
        dmb     ish
73:     ldrex   lr, [r5]
        strex   r7, r6, [r5]
        cmp     r7, #0
        bne     73b
        cmp     lr, #2
        bleq    AppLockReleaseSlow
.endm

@ ---------------------------------------------------------------------------------------
@ Switching cores. Entered by a Switch member with its return address pushed: arguments 5
@ to 12 start 40 bytes above the stack pointer once the core has saved r4-r11 and lr.
.macro SWITCH_CORE name, lock
FUNC \name
        push    {r4-r11, lr}
        mov     r4, r0
        mov     r5, r1
        mov     r6, r2
        mov     r7, r3
        mov     r8, ip                  @ the function
        mov     r10, sp                 @ e, the caller-side stack pointer
        mov     r0, sp
        bl      StackSwitchBridgeEnter  @ r0 = loader stack or 0, r1 = previous appSp
        cmp     r0, #0
        beq     2f

        mov     sp, r0                  @ on the loader stack from here
        mov     r9, r1
        mov     r0, #\lock
        mov     r1, r8
        bl      ApiEnter
        bl      3f                      @ copy the stack arguments and call
        mov     r4, r0
        mov     r5, r1
        mov     r0, r9
        mov     r1, #\lock
        bl      StackSwitchBridgeLeave
        mov     sp, r10
        b       4f

2:      mov     r0, #\lock              @ no switch: the same bookkeeping, in place
        mov     r1, r8
        bl      ApiEnter
        bl      3f
        mov     r4, r0
        mov     r5, r1
        mov     r0, #\lock
        bl      ApiLeave

4:      mov     r0, r4
        mov     r1, r5
        mov     r2, #0
        mov     r3, #0
        mov     ip, #0
        pop     {r4-r11, lr}
        bx      lr

@ Copies arguments 5 to 12 below the current stack pointer, restores arguments 1 to 4 and
@ calls the function; returns with its r0 and r1.
3:      push    {r11, lr}
        sub     sp, sp, #32
        add     lr, r10, #40
        ldm     lr!, {r0-r3}
        stm     sp, {r0-r3}
        ldm     lr, {r0-r3}
        add     ip, sp, #16
        stm     ip, {r0-r3}
        mov     r0, r4
        mov     r1, r5
        mov     r2, r6
        mov     r3, r7
        blx     r8
        add     sp, sp, #32
        pop     {r11, lr}
        bx      lr
ENDF \name
.endm

        SWITCH_CORE BridgeSwitchCore, 0
        SWITCH_CORE BridgeSwitchCoreLocked, 1

@ ---------------------------------------------------------------------------------------
.macro SWITCH_MEMBER name, core, clear
FUNC \name
        push    {lr}
        bl      \core
        \clear
        pop     {lr}
        bx      lr
ENDF \name
.endm

        SWITCH_MEMBER BridgeSwitchVoid, BridgeSwitchCore, CLEAR_R0_R1
        SWITCH_MEMBER BridgeSwitchWord, BridgeSwitchCore, CLEAR_R1
        SWITCH_MEMBER BridgeSwitchLong, BridgeSwitchCore, CLEAR_NONE
        SWITCH_MEMBER BridgeSwitchLockedVoid, BridgeSwitchCoreLocked, CLEAR_R0_R1
        SWITCH_MEMBER BridgeSwitchLockedWord, BridgeSwitchCoreLocked, CLEAR_R1
        SWITCH_MEMBER BridgeSwitchLockedLong, BridgeSwitchCoreLocked, CLEAR_NONE

@ ---------------------------------------------------------------------------------------
@ Fast members: functions without stack arguments. When the caller runs on its thread's
@ application stack, run the function on the thread's loader stack without bookkeeping;
@ otherwise continue as the Switch member of the same kind.
.macro FAST_MEMBER name, fallback, locked, clear
FUNC \name
        .if \locked
        push    {r4-r8, lr}
        .else
        push    {r4, r5, r6, lr}
        .endif
        movw    r4, #:lower16:(gStackSwitchTlsOffset - (74f + 8))
        movt    r4, #:upper16:(gStackSwitchTlsOffset - (74f + 8))
74:     ldr     r4, [pc, r4]
        cmp     r4, #0
        beq     79f
        mrc     p15, 0, r5, c13, c0, 3  @ thread pointer
        ldr     r4, [r5, r4]            @ this thread's published record
        cmp     r4, #0
        beq     79f
        ldr     r5, [r4, #SSR_BASE]
        cmp     sp, r5
        blo     79f
        ldr     r5, [r4, #SSR_TOP]
        cmp     sp, r5
        bhs     79f
        ldr     r5, [r4, #SSR_LOADERSP]
        cmp     r5, #0
        beq     79f
        mov     r4, sp
        bic     sp, r5, #7
        .if \locked
        LOCK_TAKE
        .endif
        blx     ip
        .if \locked
        LOCK_GIVE
        .endif
        mov     sp, r4
        \clear
        .if \locked
        pop     {r4-r8, lr}
        .else
        pop     {r4, r5, r6, lr}
        .endif
        bx      lr
79:
        .if \locked
        pop     {r4-r8, lr}
        .else
        pop     {r4, r5, r6, lr}
        .endif
        b       \fallback
ENDF \name
.endm

        FAST_MEMBER BridgeFastVoid, BridgeSwitchVoid, 0, CLEAR_R0_R3_IP
        FAST_MEMBER BridgeFastWord, BridgeSwitchWord, 0, CLEAR_R1_R3_IP
        FAST_MEMBER BridgeFastLong, BridgeSwitchLong, 0, CLEAR_R2_R3_IP
        FAST_MEMBER BridgeFastLockedVoid, BridgeSwitchLockedVoid, 1, CLEAR_R0_R3_IP
        FAST_MEMBER BridgeFastLockedWord, BridgeSwitchLockedWord, 1, CLEAR_R1_R3_IP
        FAST_MEMBER BridgeFastLockedLong, BridgeSwitchLockedLong, 1, CLEAR_R2_R3_IP

@ ---------------------------------------------------------------------------------------
@ Direct members (StackSwitch off): the function runs on the caller's stack.
.macro DIRECT_MEMBER name, locked, clear
FUNC \name
        .if \locked
        push    {r4-r8, lr}
        LOCK_TAKE
        .else
        push    {r4, lr}
        .endif
        blx     ip
        .if \locked
        LOCK_GIVE
        pop     {r4-r8, lr}
        .else
        pop     {r4, lr}
        .endif
        \clear
        bx      lr
ENDF \name
.endm

        DIRECT_MEMBER BridgeDirectVoid, 0, CLEAR_R0_R3_IP
        DIRECT_MEMBER BridgeDirectWord, 0, CLEAR_R2_R3_IP
        DIRECT_MEMBER BridgeDirectLong, 0, CLEAR_IP
        DIRECT_MEMBER BridgeDirectLockedVoid, 1, CLEAR_R0_R3_IP
        DIRECT_MEMBER BridgeDirectLockedWord, 1, CLEAR_R2_R3_IP
        DIRECT_MEMBER BridgeDirectLockedLong, 1, CLEAR_IP

@ ---------------------------------------------------------------------------------------
@ Contended paths of the inline lock, callable in the middle of a call.
FUNC AppLockAcquireSlow
        push    {r0-r3, ip, lr}
        bl      AppLockAcquireContended
        pop     {r0-r3, ip, lr}
        bx      lr
ENDF AppLockAcquireSlow

FUNC AppLockReleaseSlow
        push    {r0-r3, ip, lr}
        bl      AppLockPost
        pop     {r0-r3, ip, lr}
        bx      lr
ENDF AppLockReleaseSlow

@ ---------------------------------------------------------------------------------------
@ AppCallGate(function, a1 ... a7) -> r0:r1. r0 = function, r1-r3 = a1-a3, a4-a7 on the
@ stack. Frame below the saved registers: [sp] previous loaderSp, [sp + 4] previous
@ inLoader, [sp + 8] padding; the frame's address becomes the thread's loaderSp, so loader
@ code that the callback calls runs below it.
FUNC AppCallGate
        push    {r4-r11, lr}
        sub     sp, sp, #12
        mov     r4, r0
        mov     r5, r1
        mov     r6, r2
        mov     r7, r3
        add     r8, sp, #48             @ a4 to a7
        mov     r0, sp
        bl      StackSwitchGateEnter    @ r0 = stack to call on, 0 = in place
        cmp     r0, #0
        beq     5f

        mov     r9, sp                  @ the loader stack to come back to
        bic     sp, r0, #7
        sub     sp, sp, #16
        ldr     r0, [r8, #4]
        ldr     r1, [r8, #8]
        ldr     r2, [r8, #12]
        str     r0, [sp]
        str     r1, [sp, #4]
        str     r2, [sp, #8]
        str     r9, [sp, #12]
        mov     ip, r4
        mov     r0, r5
        mov     r1, r6
        mov     r2, r7
        ldr     r3, [r8]
        mov     r4, #0                  @ no loader values into application code
        mov     r5, #0
        mov     r6, #0
        mov     r7, #0
        mov     r8, #0
        mov     r9, #0
        mov     r10, #0
        mov     r11, #0
        blx     ip
        ldr     sp, [sp, #12]
        mov     r4, r0
        mov     r5, r1
        mov     r0, sp
        bl      StackSwitchGateLeave
        mov     r0, r4
        mov     r1, r5
        add     sp, sp, #12
        pop     {r4-r11, lr}
        bx      lr

5:      sub     sp, sp, #16             @ StackSwitch off: a5-a7 below, call in place
        ldr     r0, [r8, #4]
        ldr     r1, [r8, #8]
        ldr     r2, [r8, #12]
        str     r0, [sp]
        str     r1, [sp, #4]
        str     r2, [sp, #8]
        mov     ip, r4
        mov     r0, r5
        mov     r1, r6
        mov     r2, r7
        ldr     r3, [r8]
        blx     ip
        add     sp, sp, #28
        pop     {r4-r11, lr}
        bx      lr
ENDF AppCallGate

        .section .note.GNU-stack, "", %progbits
