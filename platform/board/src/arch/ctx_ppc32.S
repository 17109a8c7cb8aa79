/* Context switch for 32-bit PowerPC (SysV ABI): r14-r31, f14-f31, cr and lr are callee-saved.
   Frame (240 bytes): 0 back chain, 4 lr save of callees, 8 cr, 12 lr, 16 r14-r31, 88 f14-f31. */
    .text
    .globl plat_ctx_swap
    .type plat_ctx_swap, @function
plat_ctx_swap:
    stwu  1,-240(1)
    mflr  0
    stw   0,12(1)
    mfcr  0
    stw   0,8(1)
    stmw  14,16(1)
    stfd  14,88(1)
    stfd  15,96(1)
    stfd  16,104(1)
    stfd  17,112(1)
    stfd  18,120(1)
    stfd  19,128(1)
    stfd  20,136(1)
    stfd  21,144(1)
    stfd  22,152(1)
    stfd  23,160(1)
    stfd  24,168(1)
    stfd  25,176(1)
    stfd  26,184(1)
    stfd  27,192(1)
    stfd  28,200(1)
    stfd  29,208(1)
    stfd  30,216(1)
    stfd  31,224(1)
    stw   1,0(3)
    mr    1,4
    lfd   14,88(1)
    lfd   15,96(1)
    lfd   16,104(1)
    lfd   17,112(1)
    lfd   18,120(1)
    lfd   19,128(1)
    lfd   20,136(1)
    lfd   21,144(1)
    lfd   22,152(1)
    lfd   23,160(1)
    lfd   24,168(1)
    lfd   25,176(1)
    lfd   26,184(1)
    lfd   27,192(1)
    lfd   28,200(1)
    lfd   29,208(1)
    lfd   30,216(1)
    lfd   31,224(1)
    lmw   14,16(1)
    lwz   0,8(1)
    mtcrf 0xff,0
    lwz   0,12(1)
    mtlr  0
    addi  1,1,240
    blr
    .size plat_ctx_swap, .-plat_ctx_swap

/* A new context: r14 holds the context. */
    .globl plat_ctx_trampoline
    .type plat_ctx_trampoline, @function
plat_ctx_trampoline:
    mr    3,14
    bl    plat_ctx_start
    trap
    .size plat_ctx_trampoline, .-plat_ctx_trampoline

    .section .note.GNU-stack,"",@progbits
