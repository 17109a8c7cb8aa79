// One PowerPC instruction word as text, from GNU binutils' PowerPC opcode and operand tables
// (libopcodes): the mnemonic, a tab, and the operands as objdump prints them.
#pragma once
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The board's dialect: the one objdump gives 32-bit PowerPC code (powerpc:common), every
 * PowerPC processor of the tables in their current branch-hint notation, then any entry at all
 * for a word none of those knows (the flag PPC_OPCODE_ANY). Code built for the board holds only
 * 32-bit PowerPC instructions; its library's routines for other processors read as theirs. */
#define PPC_ASM_DIALECT_BOARD                                                                  \
    (0x1ull /* PPC */ | 0x8ull /* 64 */ | 0x800ull /* POWER4 */ | 0x100000ull /* POWER5 */ |  \
     0x400000ull /* POWER6 */ | 0x10000000ull /* POWER7 */ | 0x1000000000ull /* POWER8 */ |    \
     0x10000000000ull /* POWER9 */ | 0x400000000000ull /* POWER10 */ | 0x2000ull /* ISEL */ |  \
     0x100ull /* ALTIVEC */ | 0x8000000ull /* VSX */ | 0x40ull /* ANY */)

/* Room for the longest text (a mnemonic and up to eight operands). */
#define PPC_ASM_TEXT_LEN 96u

#define PPC_ASM_NOT_FOUND "Opcode not found"

/* Writes the text of `word`, located at `address` (relative branch targets are printed as
 * absolute addresses), into text[PPC_ASM_TEXT_LEN]. 0, or 1 with "Opcode not found" when no
 * entry of the table for the dialect matches. */
UINT32 ppc_asm(UINT32 word, UINT32 address, uint64_t dialect, char *text);

/* The debugger's form: the board's dialect. */
UINT32 getASM(UINT32 word, UINT32 address, char *text);

/* The table as the disassembler walks it (for tests that go through every entry). */
UINT32 ppc_asm_entries(void);
/* Entry i's opcode, mask and whether its flags name the dialect. */
void ppc_asm_entry(UINT32 i, UINT32 *opcode, UINT32 *mask, uint64_t *flags, uint64_t *deprecated);

#ifdef __cplusplus
}
#endif
