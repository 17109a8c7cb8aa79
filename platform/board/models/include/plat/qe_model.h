// The QUICC Engine model's inputs and observations, for tests and the board's own devices: its
// interrupt sources, the instruction RAM as the microcode load left it, the command register's
// history, and faults to inject (a command that never completes, an instruction RAM word that
// reads back wrong).
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Makes QE interrupt `vector` (0-63) pending, as a QE block does; any thread. */
void plat_qe_raise(unsigned vector);
/* Instruction RAM word `index` (from the start of the RAM) and the words written since reset. */
uint32_t plat_qe_iram_word(uint32_t index);
uint32_t plat_qe_iram_writes(void);
/* Commands written with the flag bit since creation, and the last one with its data word. */
uint32_t plat_qe_commands(uint32_t *last_cecr, uint32_t *last_cecdr);
/* When set, the command register's flag bit stays set: no command completes. */
void plat_qe_set_stuck(int stuck);
/* Word `index` of the instruction RAM reads back with `flip` XORed in (0 removes the fault). */
void plat_qe_iram_fault(uint32_t index, uint32_t flip);

#ifdef __cplusplus
}
#endif
