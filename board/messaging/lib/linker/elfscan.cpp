// Read-only ELF look-ups (see elfscan.h).
#include "elfscan.h"

#include <string.h>

#include "elf32.h"
#include "rko/idrec.h"

// Reads a 32-bit big-endian ELF file straight from its bytes and keeps no state between calls.
// elfscan_find_section checks the file first, gets the name table's header through
// elfscan_section_hdr and compares the names that qzElfMemGetSectionName yields; qzElfMemGetIdrec
// builds on it to copy out the identity record. Headers travel as file offsets, with 0 meaning
// none.
bool elfscan_is_elf32be(const UINT8 *elf, UINT32 size)
{
    return elf != nullptr && size >= ELF_EHDR_SIZE && elf_magic(elf) && elf[4] == 1 && elf[5] == 2;
}

// The ELF header is read before size is looked at, so the caller must already have passed
// elfscan_is_elf32be.
UINT32 elfscan_section_hdr(const UINT8 *elf, UINT32 size, UINT32 index)
{
    UINT32 off = be_get32(elf + EH_SHOFF), num = be_get16(elf + EH_SHNUM), ent = be_get16(elf + EH_SHENTSIZE);
    if (index >= num || ent < ELF_SHDR_SIZE || !elf_in(off, num * ent, size) || off == 0)
        return 0;
    return off + index * ent;
}

extern "C" const char *qzElfMemGetSectionName(const void *sectionHdr, const void *strTabHdr,
                                              const void *fileBase, UINT32 fileSize)
{
    const UINT8 *sh = (const UINT8 *)sectionHdr, *st = (const UINT8 *)strTabHdr;
    if (sh == nullptr || st == nullptr || fileBase == nullptr)
        return nullptr;
    UINT32 name = be_get32(sh + SH_NAME), off = be_get32(st + SH_OFFSET), len = be_get32(st + SH_SIZE);
    if (!elf_in(off, len, fileSize) || name >= len)
        return nullptr;
    const char *s = (const char *)fileBase + off + name;
    return memchr(s, 0, len - name) != nullptr ? s : nullptr;
}

UINT32 elfscan_find_section(const UINT8 *elf, UINT32 size, const char *name)
{
    if (!elfscan_is_elf32be(elf, size))
        return 0;
    UINT32 strhdr = elfscan_section_hdr(elf, size, be_get16(elf + EH_SHSTRNDX));
    if (strhdr == 0)
        return 0;
    UINT32 num = be_get16(elf + EH_SHNUM);
    // Index 0 is the reserved null section in ELF, so the search starts at 1.
    for (UINT32 i = 1; i < num; i++) {
        UINT32 hdr = elfscan_section_hdr(elf, size, i);
        const char *n = hdr != 0 ? qzElfMemGetSectionName(elf + hdr, elf + strhdr, elf, size) : nullptr;
        if (n != nullptr && strcmp(n, name) == 0)
            return hdr;
    }
    return 0;
}

extern "C" UINT32 qzElfMemGetIdrec(const void *elf, UINT32 elfSize, QZIDREC *idrec)
{
    const UINT8 *e = (const UINT8 *)elf;
    UINT32 hdr = elfscan_find_section(e, elfSize, QZID_SECTION);
    if (hdr == 0 || idrec == nullptr)
        return 1;
    UINT32 off = be_get32(e + hdr + SH_OFFSET), len = be_get32(e + hdr + SH_SIZE);
    // A longer section is accepted and only its first QZIDREC_SIZE bytes are used. On failure
    // idrec is left untouched.
    if (be_get32(e + hdr + SH_TYPE) == SHT_NOBITS || len < QZIDREC_SIZE || !elf_in(off, QZIDREC_SIZE, elfSize))
        return 1;
    memcpy(idrec, e + off, QZIDREC_SIZE);
    return 0;
}
