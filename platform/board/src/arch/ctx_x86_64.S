/* Context switch for x86-64: only the callee-saved registers travel; the caller saves the rest. */
    .text
    .globl plat_ctx_swap
    .type plat_ctx_swap, @function
plat_ctx_swap:
    pushq %rbp
    pushq %rbx
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    movq  %rsp, (%rdi)
    movq  %rsi, %rsp
    popq  %r15
    popq  %r14
    popq  %r13
    popq  %r12
    popq  %rbx
    popq  %rbp
    ret
    .size plat_ctx_swap, .-plat_ctx_swap

/* A new context: r12 holds the context, the stack is 16-byte aligned here. */
    .globl plat_ctx_trampoline
    .type plat_ctx_trampoline, @function
plat_ctx_trampoline:
    movq  %r12, %rdi
    xorl  %ebp, %ebp
    call  plat_ctx_start
    ud2
    .size plat_ctx_trampoline, .-plat_ctx_trampoline

    .section .note.GNU-stack,"",@progbits
