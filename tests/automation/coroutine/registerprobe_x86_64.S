/*
 * void zel_probe_call(void (*fn)(void *), void *arg, const uint64_t in[6], uint64_t out[6])
 * Loads rbx, rbp, r12, r13, r14 and r15 from `in`, calls fn(arg) and stores the six registers
 * as they are after the call into `out`. Whatever fn does (a coroutine switch included), a
 * correct callee leaves out equal to in.
 */
#if defined(__CET__) && (__CET__ & 1)
#define ZEL_ENDBR endbr64
#else
#define ZEL_ENDBR
#endif

    .text
    .globl  zel_probe_call
    .type   zel_probe_call, @function
    .p2align 4
zel_probe_call:
    .cfi_startproc
    ZEL_ENDBR
    pushq   %rbp
    .cfi_adjust_cfa_offset 8
    .cfi_rel_offset rbp, 0
    pushq   %rbx
    .cfi_adjust_cfa_offset 8
    pushq   %r12
    .cfi_adjust_cfa_offset 8
    pushq   %r13
    .cfi_adjust_cfa_offset 8
    pushq   %r14
    .cfi_adjust_cfa_offset 8
    pushq   %r15
    .cfi_adjust_cfa_offset 8
    pushq   %rcx
    .cfi_adjust_cfa_offset 8
    movq    %rdi, %rax
    movq    %rsi, %rdi
    movq    0(%rdx), %rbx
    movq    8(%rdx), %rbp
    movq    16(%rdx), %r12
    movq    24(%rdx), %r13
    movq    32(%rdx), %r14
    movq    40(%rdx), %r15
    call    *%rax
    popq    %rcx
    .cfi_adjust_cfa_offset -8
    movq    %rbx, 0(%rcx)
    movq    %rbp, 8(%rcx)
    movq    %r12, 16(%rcx)
    movq    %r13, 24(%rcx)
    movq    %r14, 32(%rcx)
    movq    %r15, 40(%rcx)
    popq    %r15
    .cfi_adjust_cfa_offset -8
    popq    %r14
    .cfi_adjust_cfa_offset -8
    popq    %r13
    .cfi_adjust_cfa_offset -8
    popq    %r12
    .cfi_adjust_cfa_offset -8
    popq    %rbx
    .cfi_adjust_cfa_offset -8
    popq    %rbp
    .cfi_adjust_cfa_offset -8
    ret
    .cfi_endproc
    .size   zel_probe_call, .-zel_probe_call

    .section .note.GNU-stack, "", @progbits
