// The kernel's exported-symbol list: every global function and object of the kernel image, built
// once at start-up from the image's own ELF symbol table. Task modules are linked against it; the
// console and the debugger turn addresses back into names with it.
#pragma once
#include "rko/rkoctx.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One exported symbol; the list is in the order of the ELF symbol table. */
struct SYM_ENTRY {
    char *name;
    UINT32 size;             /* name length + 1 */
    UINT32 value;            /* board address */
    struct SYM_ENTRY *next;
};

/* Builds rkoctx.rkoSymTab from the ELF image the boot loader handed over; 0, 0x15000014 (image
 * unusable) or 0x15000002 (no memory). */
UINT32 rkoInitSymTab(void);
/* Builds a list from any 32-bit PowerPC ELF image in memory (rkoInitSymTab's work). */
UINT32 SymTabBuild(SYM_TABLE *table, const void *elf, UINT32 elfSize);
/* Frees what SymTabBuild allocated and clears the table. */
void SymTabFree(SYM_TABLE *table);

/* Exact-name search: 0 and *value, or 0x15000008 ("symbol not found: %s" logged). */
UINT32 ResolveSymbol(SYM_TABLE *table, const char *name, UINT32 *value);

/* The symbol nearest at or below addr, with addr's offset from it; NULL when no symbol lies at
 * or below addr (or the table is empty). Never logs, safe to call from any task. */
const SYM_ENTRY *SymTabLookupAddr(const SYM_TABLE *table, UINT32 addr, UINT32 *offset);
/* The same over any list of entries, such as a loaded module's (TCB tskSymList). */
const SYM_ENTRY *SymListLookupAddr(const SYM_ENTRY *list, UINT32 addr, UINT32 *offset);

#ifdef __cplusplus
}
#endif
