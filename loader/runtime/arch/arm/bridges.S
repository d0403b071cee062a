@ Crossings between application code and loader code: the 18 bridge members (the switching
@ core is expanded into each Switch member), the contended paths of the inline lock, and the
@ call gate.
@
@ A member is entered from an import stub or a dynamic-callback thunk with ip = the loader
@ function, r0-r3 = arguments 1 to 4, arguments 5 and up on the caller's stack, lr = the
@ caller's return address (bit 0 set for a Thumb caller, so every return is a bx). Every
@ call made here keeps the stack pointer 8-byte aligned.

        .syntax unified
        .arm
        .text

@ StackSwitchRecord field offsets (static_assert-ed in bridge_entries_arm.cpp).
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

@ The calling thread's lock-held flag := value (the byte at gAppLockHeldTlsOffset from the
@ thread pointer); uses r6, r7, lr.
.macro LOCK_HELD value
        movw    r6, #:lower16:(gAppLockHeldTlsOffset - (72f + 8))
        movt    r6, #:upper16:(gAppLockHeldTlsOffset - (72f + 8))
72:     ldr     r6, [pc, r6]
        mrc     p15, 0, r7, c13, c0, 3  @ thread pointer
        mov     lr, #\value
        strb    lr, [r7, r6]
.endm

@ Inline application lock. While the lock is disabled (an application with one thread) the
@ word is left alone: r5 := 0 tells LOCK_GIVE that nothing was taken. The flag cannot change
@ during such a call: only the application's first thread creation sets it, inside a call of
@ its own. Otherwise r5 := &gAppLockWord and the thread's held flag is set once the lock is
@ taken; keeps r0-r3 and ip; uses r6, r7, lr. A failed
@ store-exclusive goes to the contended path too, which exchanges 2 in: correct whatever the
@ word holds, at worst one spurious post later.
.macro LOCK_TAKE
        movw    r5, #:lower16:(gAppLockEnabled - (70f + 8))
        movt    r5, #:upper16:(gAppLockEnabled - (70f + 8))
70:     add     r5, pc, r5
        ldrb    r5, [r5]
        cmp     r5, #0
        beq     75f
        movw    r5, #:lower16:(gAppLockWord - (71f + 8))
        movt    r5, #:upper16:(gAppLockWord - (71f + 8))
71:     add     r5, pc, r5
        mov     r6, #1
        ldrex   lr, [r5]
        strex   r7, r6, [r5]
        orrs    r7, r7, lr
        dmb     ish
        blne    AppLockAcquireSlow
        LOCK_HELD 1
75:
.endm

@ r5 = &gAppLockWord (kept by the function) or 0; clears the held flag before the word;
@ keeps r0 and r1. r7 tells the release
@ path what is left to do: bit 0 the exchange itself failed, bit 1 a sleeper must be woken.
.macro LOCK_GIVE
        cmp     r5, #0
        beq     76f
        LOCK_HELD 0
        mov     r6, #0
        dmb     ish
        ldrex   lr, [r5]
        strex   r7, r6, [r5]
        cmp     lr, #2
        orreq   r7, r7, #2
        cmp     r7, #0
        blne    AppLockReleaseSlow
76:
.endm

@ Copies arguments 5 to 12 (from 40 bytes above r10) below the stack pointer, restores
@ arguments 1 to 4 from r4-r7 and calls the function in r8; r0:r1 kept in r4:r5.
.macro COPY_AND_CALL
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
        mov     r4, r0
        mov     r5, r1
.endm

@ ---------------------------------------------------------------------------------------
@ Switch members: the switching core expanded once per member. r3 is saved only to keep
@ the frame 8-byte aligned; arguments 5 to 12 start 40 bytes above the saved registers.
.macro SWITCH_MEMBER name, lock, clear
FUNC \name
        push    {r3-r11, lr}
        mov     r4, r0
        mov     r5, r1
        mov     r6, r2
        mov     r7, r3
        mov     r8, ip                  @ the function
        mov     r10, sp                 @ e, the caller-side stack pointer
        mov     r0, sp
        mov     r1, #\lock
        mov     r2, ip
        bl      StackSwitchBridgeEnter  @ r0 = loader stack | entry flags, or 0; r1 = appSp
        cmp     r0, #0
        beq     2f

        ands    r2, r0, #3
        bic     sp, r0, #7              @ on the loader stack from here
        mov     r9, r1
        beq     1f
        mov     r0, r2                  @ contended lock or pending cancel: finish here
        mov     r1, r8
        bl      ApiEnterFinish
1:      COPY_AND_CALL
        mov     r0, r9
        mov     r1, #\lock
        bl      StackSwitchBridgeLeave
        mov     sp, r10
        b       3f

2:      mov     r0, #\lock              @ no switch: the same bookkeeping, in place
        mov     r1, r8
        bl      ApiEnter
        COPY_AND_CALL
        mov     r0, #\lock
        bl      ApiLeave

3:      mov     r0, r4
        mov     r1, r5
        pop     {r3-r11, lr}
        mov     r2, #0
        mov     r3, #0
        mov     ip, #0
        \clear
        bx      lr
ENDF \name
.endm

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
        mrc     p15, 0, r5, c13, c0, 3  @ thread pointer
        ldr     r4, [r5, r4]            @ this thread's published record (never NULL)
        ldr     r5, [r4, #SSR_BASE]
        ldr     r6, [r4, #SSR_TOP]
        cmp     sp, r5
        cmphs   r6, sp
        bls     79f                     @ not base <= sp < top
        ldr     r5, [r4, #SSR_LOADERSP] @ 8-byte aligned when stored
        mov     r4, sp
        mov     sp, r5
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

@ The 18 members, in bridge_members.def order (Switch, Fast, Direct).
#define N7Q_MEMBER_Switch(variant, locked, clear) SWITCH_MEMBER BridgeSwitch##variant, locked, clear
#define N7Q_MEMBER_Fast(variant, locked, clear) \
        FAST_MEMBER BridgeFast##variant, BridgeSwitch##variant, locked, clear
#define N7Q_MEMBER_Direct(variant, locked, clear) DIRECT_MEMBER BridgeDirect##variant, locked, clear
#define N7Q_BRIDGE(group, variant, locked, kind, clear) N7Q_MEMBER_##group(variant, locked, clear)
#include "bridge/bridge_members.def"
#undef N7Q_BRIDGE

@ ---------------------------------------------------------------------------------------
@ Contended paths of the inline lock, callable in the middle of a call.
FUNC AppLockAcquireSlow
        push    {r0-r3, ip, lr}
        bl      AppLockAcquireContended
        pop     {r0-r3, ip, lr}
        bx      lr
ENDF AppLockAcquireSlow

@ r7 bit 0: the exchange failed, do the whole release; else wake one sleeper.
FUNC AppLockReleaseSlow
        push    {r0-r3, ip, lr}
        tst     r7, #1
        bne     1f
        bl      AppLockPost
        b       2f
1:      bl      AppLockReleaseRaw
2:      pop     {r0-r3, ip, lr}
        bx      lr
ENDF AppLockReleaseSlow

@ The call gate's arguments: a5-a7 from the caller's frame (r8 = &a4) to a 16-byte block at the
@ new sp, whose last word the caller may use; the function into ip, a1-a4 into r0-r3.
.macro GATE_ARGS
        sub     sp, sp, #16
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
.endm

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
        GATE_ARGS
        str     r9, [sp, #12]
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

5:      GATE_ARGS                       @ StackSwitch off: call in place
        blx     ip
        add     sp, sp, #28
        pop     {r4-r11, lr}
        bx      lr
ENDF AppCallGate

        .section .note.GNU-stack, "", %progbits
