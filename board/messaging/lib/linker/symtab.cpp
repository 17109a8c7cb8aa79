// The kernel's exported-symbol list, built from its own ELF image, and the look-ups on it.
#include "rko/symtab.h"

#include <string.h>

#include "elf32.h"
#include "elfscan.h"
#include "linkmem.h"
#include "rko/klog.h"
#include "rko/load.h"

namespace {

// Builds a list of the kernel's global functions and objects from its ELF image and searches it by
// name or by address. SymTabBuild copies names and values into two blocks of its own, so the list
// does not depend on the image afterwards, and SymTabFree releases both. rkoInitSymTab fills the
// shared table in rkoctx; until a table is filled, a zeroed one simply holds no symbols for the
// look-ups.
const char kFunc[] = "rkoInitSymTab";

bool exported(const UINT8 *sym, UINT32 strsize)
{
    UINT32 info = sym[SYM_INFO];
    UINT32 type = ELF_ST_TYPE(info);
    return (type == STT_OBJECT || type == STT_FUNC) && ELF_ST_BIND(info) == STB_GLOBAL &&
           be_get32(sym + SYM_NAME) < strsize;
}

}  // namespace

extern "C" UINT32 SymTabBuild(SYM_TABLE *table, const void *elf, UINT32 elfSize)
{
    const UINT8 *e = (const UINT8 *)elf;
    memset(table, 0, sizeof *table);
    if (!elfscan_is_elf32be(e, elfSize)) {
        rko_log(kFunc, "Invalid kernel ELF");
        return LOAD_ERR_KERNEL_ELF;
    }
    if (be_get16(e + EH_MACHINE) != EM_PPC) {
        rko_log(kFunc, "Wrong CPU type in kernel ELF");
        return LOAD_ERR_KERNEL_ELF;
    }
    UINT32 symhdr = elfscan_find_section(e, elfSize, ".symtab");
    // The link field of a symbol table's header is the index of the string table that holds its
    // names.
    UINT32 strhdr = symhdr != 0 ? elfscan_section_hdr(e, elfSize, be_get32(e + symhdr + SH_LINK)) : 0;
    UINT32 symoff = symhdr ? be_get32(e + symhdr + SH_OFFSET) : 0, symsize = symhdr ? be_get32(e + symhdr + SH_SIZE) : 0;
    UINT32 stroff = strhdr ? be_get32(e + strhdr + SH_OFFSET) : 0, strsize = strhdr ? be_get32(e + strhdr + SH_SIZE) : 0;
    if (symhdr == 0 || strhdr == 0 || !elf_in(symoff, symsize, elfSize) || !elf_in(stroff, strsize, elfSize) ||
        strsize == 0) {
        rko_log(kFunc, "Could not locate symbol section in kernel ELF");
        return LOAD_ERR_KERNEL_ELF;
    }
    UINT32 nsyms = symsize / ELF_SYM_SIZE, count = 0;
    // Counting first allows a single array for all entries. Both passes must use the same
    // exported() test, or the count and the chain would disagree.
    for (UINT32 i = 0; i < nsyms; i++)
        count += exported(e + symoff + i * ELF_SYM_SIZE, strsize) ? 1 : 0;
    // An image without exported symbols is no error: the table then has a null symList and the
    // status is 0.
    SYM_ENTRY *entries = count != 0 ? (SYM_ENTRY *)link_alloc(count * sizeof(SYM_ENTRY)) : nullptr;
    if (count != 0 && entries == nullptr) {
        rko_log(kFunc, "Could not allocate symbol entries");
        return LOAD_ERR_NO_MEMORY;
    }
    // one byte more than the table, so that even an unterminated last name ends
    char *strings = (char *)link_alloc(strsize + 1);
    if (strings == nullptr) {
        // The table is still all zero here, so the caller may pass it to SymTabFree after a
        // failure.
        link_free(entries);
        rko_log(kFunc, "Could not allocate string table");
        return LOAD_ERR_NO_MEMORY;
    }
    memcpy(strings, e + stroff, strsize);
    UINT32 n = 0;
    for (UINT32 i = 0; i < nsyms && n < count; i++) {
        const UINT8 *sym = e + symoff + i * ELF_SYM_SIZE;
        if (!exported(sym, strsize))
            continue;
        SYM_ENTRY *s = &entries[n];
        // exported() has checked that this offset lies inside the string table.
        s->name = strings + be_get32(sym + SYM_NAME);
        s->size = (UINT32)strlen(s->name) + 1;
        s->value = be_get32(sym + SYM_VALUE);
        s->next = n + 1 < count ? &entries[n + 1] : nullptr;
        n++;
    }
    table->strTable = strings;
    table->numEntries = count;
    table->symList = count != 0 ? entries : nullptr;
    return 0;
}

// Frees the entries as one array, so it suits only tables filled by SymTabBuild, not lists whose
// entries were allocated singly.
extern "C" void SymTabFree(SYM_TABLE *table)
{
    link_free(table->symList);
    link_free(table->strTable);
    memset(table, 0, sizeof *table);
}

extern "C" UINT32 rkoInitSymTab(void)
{
    return SymTabBuild(&rkoctx.rkoSymTab, rkoctx.boot.elf_addr, rkoctx.boot.elf_size);
}

// The first entry with the name wins. On failure *value is not written, so callers must check the
// status first.
extern "C" UINT32 ResolveSymbol(SYM_TABLE *table, const char *name, UINT32 *value)
{
    for (const SYM_ENTRY *s = table != nullptr ? table->symList : nullptr; s != nullptr; s = s->next) {
        if (strcmp(s->name, name) == 0) {
            *value = s->value;
            return 0;
        }
    }
    rko_log("ResolveSymbol", "symbol not found: %s", name);
    return LOAD_ERR_UNRESOLVED;
}

extern "C" const SYM_ENTRY *SymTabLookupAddr(const SYM_TABLE *table, UINT32 addr, UINT32 *offset)
{
    return SymListLookupAddr(table != nullptr ? table->symList : nullptr, addr, offset);
}

// Finds the entry with the highest value not above addr, so the list need not be sorted. With
// entries at 0x00104000 and 0x00108000, address 0x00104010 gives the first and offset 0x10. An
// address below all entries gives null and leaves *offset unwritten; one far past the last still
// matches it, as no symbol length is known.
extern "C" const SYM_ENTRY *SymListLookupAddr(const SYM_ENTRY *list, UINT32 addr, UINT32 *offset)
{
    const SYM_ENTRY *best = nullptr;
    for (const SYM_ENTRY *s = list; s != nullptr; s = s->next)
        if (s->value <= addr && (best == nullptr || s->value > best->value))
            best = s;
    if (best != nullptr && offset != nullptr)
        *offset = addr - best->value;
    return best;
}
