/*
 * The coroutine context switch and entry trampoline for x86-64 with the System V calling
 * convention. The layout of a context buffer is fixed by zel/automation/coroutine.cpp
 * (struct mco_ctxbuf): the offsets below must match it.
 *
 *   0  resume address      32  r12      64  MXCSR (4 bytes), x87 control word (2 bytes)
 *   8  rsp                 40  r13
 *  16  rbp                 48  r14
 *  24  rbx                 56  r15
 *
 * Only the callee-saved state is switched: to the compiler the switch is an ordinary call, which
 * may clobber every other register (xmm registers included, unlike on Windows). The control bits
 * of MXCSR and the x87 control word are callee-saved as well (rounding mode, exception masks).
 */

/* With -fcf-protection the indirect jump into the trampoline needs a landing pad. The object
 * deliberately carries no GNU property note: the switch moves rsp between stacks, which a
 * hardware shadow stack would refuse, so the library must not claim shadow-stack support. */
#if defined(__CET__) && (__CET__ & 1)
#define ZEL_ENDBR endbr64
#else
#define ZEL_ENDBR
#endif

    .text

/* void zel_coro_switch(mco_ctxbuf *from, const mco_ctxbuf *to)
 * Saves the caller's state into `from` and continues the state saved in `to`. Returns to its
 * caller only when a later switch continues `from`. */
    .globl  zel_coro_switch
    .hidden zel_coro_switch
    .type   zel_coro_switch, @function
    .p2align 4
zel_coro_switch:
    .cfi_startproc
    ZEL_ENDBR
    leaq    .Lresume(%rip), %rax
    movq    %rax, 0(%rdi)
    movq    %rsp, 8(%rdi)
    movq    %rbp, 16(%rdi)
    movq    %rbx, 24(%rdi)
    movq    %r12, 32(%rdi)
    movq    %r13, 40(%rdi)
    movq    %r14, 48(%rdi)
    movq    %r15, 56(%rdi)
    stmxcsr 64(%rdi)
    fnstcw  68(%rdi)

    movq    8(%rsi), %rsp
    movq    16(%rsi), %rbp
    movq    24(%rsi), %rbx
    movq    32(%rsi), %r12
    movq    40(%rsi), %r13
    movq    48(%rsi), %r14
    movq    56(%rsi), %r15
    ldmxcsr 64(%rsi)
    fldcw   68(%rsi)
    jmpq    *0(%rsi)
.Lresume:
    /* Reached only through a jump from a later switch, never by falling through. */
    ZEL_ENDBR
    ret
    .cfi_endproc
    .size   zel_coro_switch, .-zel_coro_switch

/* The first resume address of a new coroutine: r13 holds the coroutine record and r12 the main
 * routine, which takes the record as its only argument and never returns. Unwinders stop here:
 * nothing lies beyond a coroutine's first frame. */
    .globl  zel_coro_entry
    .hidden zel_coro_entry
    .type   zel_coro_entry, @function
    .p2align 4
zel_coro_entry:
    .cfi_startproc
    .cfi_undefined rip
    ZEL_ENDBR
    movq    %r13, %rdi
    jmpq    *%r12
    .cfi_endproc
    .size   zel_coro_entry, .-zel_coro_entry

    .section .note.GNU-stack, "", @progbits
