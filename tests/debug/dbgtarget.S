/* The debugger's target: one function with each form a step meets (bl into its own code, bc
   taken and not taken, b, bctr, blr), a call into the kernel, and a store to a watched word whose
   neighbour in the same page the module's C++ half writes. Hand-written, so that the tests know
   each instruction. dbg_loop(n): 2n + 1 for n > 0, 1 for n = 0, also stored in dbg_word. */
    .text
    .globl dbg_loop
    .type dbg_loop, @function
dbg_loop:
    stwu  1,-16(1)
    mflr  0
    stw   0,20(1)
    stw   31,12(1)
    mr    31,3
    bl    dbg_double          /* into own code */
    cmpwi 31,0
    beq   1f                  /* not taken for n > 0 */
    addi  3,3,1
1:  cmpwi 3,0
    bne   2f                  /* taken for n > 0 */
    li    3,1
2:  b     3f
3:  lis   4,4f@ha
    addi  4,4,4f@l
    mtctr 4
    bctr
4:  lis   4,dbg_word@ha
    stw   3,dbg_word@l(4)     /* the watched store */
    mr    31,3
    bl    rko_task_getcurr    /* common code: stepped over even by si */
    mr    3,31
    lwz   31,12(1)
    lwz   0,20(1)
    mtlr  0
    addi  1,1,16
    blr
    .size dbg_loop, .-dbg_loop

    .type dbg_double, @function
dbg_double:
    add   3,3,3
    blr
    .size dbg_double, .-dbg_double

    .data
    .balign 4096
    .globl dbg_word
    .type dbg_word, @object
dbg_word:
    .long 0
    .long 0
    .globl dbg_near
    .type dbg_near, @object
dbg_near:
    .long 0
    .size dbg_word, 4
    .size dbg_near, 4

    .section .note.GNU-stack,"",@progbits
