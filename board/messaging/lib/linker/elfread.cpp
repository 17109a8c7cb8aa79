// The module file's program and section lists. Every offset, size and index is checked against
// the file before anything is read through it.
#include <string.h>

#include "elf32.h"
#include "linkmem.h"
#include "rko/klog.h"
#include "rko/load.h"

namespace {

// Turns an ELF file in memory into the program and section lists that the link steps walk.
// InitLinker clears the context, checks size, magic, machine, class and byte order, and stores the
// file pointer and size, which read_programs and read_sections then rely on. Each list is one
// array whose entries are also chained through pNext, so it can be indexed or walked and is
// released with a single free. The entries point into the caller's buffer, which therefore has to
// outlive the context.
const char kFunc[] = "InitLinker";

// The name at offset `name` of the string-table section, or "" when it does not lie (with its
// terminator) inside that section.
const char *section_string(const ELF_SECTION *strtab, UINT32 name)
{
    if (strtab == nullptr || strtab->pData == nullptr || name >= strtab->size)
        return "";
    const char *s = (const char *)strtab->pData + name;
    return memchr(s, 0, strtab->size - name) != nullptr ? s : "";
}

UINT32 read_programs(ELF_FILE_CTX *ctx)
{
    const UINT8 *eh = ctx->pElfHdr;
    UINT32 off = be_get32(eh + EH_PHOFF), num = be_get16(eh + EH_PHNUM), ent = be_get16(eh + EH_PHENTSIZE);
    if (num == 0)
        return 0;
    // The product cannot wrap, since both factors come from 16-bit fields: 65535 * 65535 is still
    // below 2^32. Entries larger than ELF_PHDR_SIZE are accepted, which is why the loop steps by
    // ent.
    if (ent < ELF_PHDR_SIZE || !elf_in(off, num * ent, ctx->elfDataSize)) {
        rko_log(kFunc, "Program headers outside the ELF image");
        return LOAD_ERR_BAD_ELF;
    }
    ELF_PROGRAM *list = (ELF_PROGRAM *)link_alloc(num * sizeof(ELF_PROGRAM));
    if (list == nullptr) {
        rko_log(kFunc, "Unable to allocate memory");
        return LOAD_ERR_NO_MEMORY;
    }
    for (UINT32 i = 0; i < num; i++) {
        ELF_PROGRAM *p = &list[i];
        p->pHdr = ctx->pElfData + off + i * ent;
        p->type = be_get32(p->pHdr + PH_TYPE);
        p->offset = be_get32(p->pHdr + PH_OFFSET);
        p->vaddr = be_get32(p->pHdr + PH_VADDR);
        p->filesz = be_get32(p->pHdr + PH_FILESZ);
        p->memsz = be_get32(p->pHdr + PH_MEMSZ);
        // The last test keeps vaddr + memsz from wrapping in ElfImageSize: vaddr 0xFFFFF000 with
        // memsz 0x2000 is refused, because 0xFFFFF000 is above 0xFFFFDFFF.
        if (p->type == PT_LOAD) {
            // a loadable segment's file bytes and its place in the image must both be sound
            if (!elf_in(p->offset, p->filesz, ctx->elfDataSize) || p->filesz > p->memsz ||
                p->vaddr > 0xFFFFFFFFu - p->memsz) {
                rko_log(kFunc, "Loadable segment %u outside the ELF image", i);
                link_free(list);
                return LOAD_ERR_BAD_ELF;
            }
            p->pData = ctx->pElfData + p->offset;
        }
        p->pNext = i + 1 < num ? &list[i + 1] : nullptr;
    }
    // Attached only once complete. The error paths above free the local list themselves, so
    // ElfFileFree never sees it.
    ctx->pElfProgramList = list;
    ctx->numPrograms = num;
    return 0;
}

UINT32 read_sections(ELF_FILE_CTX *ctx)
{
    const UINT8 *eh = ctx->pElfHdr;
    UINT32 off = be_get32(eh + EH_SHOFF), num = be_get16(eh + EH_SHNUM), ent = be_get16(eh + EH_SHENTSIZE);
    UINT32 strndx = be_get16(eh + EH_SHSTRNDX);
    if (num == 0)
        return 0;
    if (ent < ELF_SHDR_SIZE || !elf_in(off, num * ent, ctx->elfDataSize)) {
        rko_log(kFunc, "Section headers outside the ELF image");
        return LOAD_ERR_BAD_ELF;
    }
    ELF_SECTION *list = (ELF_SECTION *)link_alloc(num * sizeof(ELF_SECTION));
    if (list == nullptr) {
        rko_log(kFunc, "Unable to allocate memory");
        return LOAD_ERR_NO_MEMORY;
    }
    for (UINT32 i = 0; i < num; i++) {
        ELF_SECTION *s = &list[i];
        s->pHdr = ctx->pElfData + off + i * ent;
        s->index = i;
        s->type = be_get32(s->pHdr + SH_TYPE);
        s->flags = be_get32(s->pHdr + SH_FLAGS);
        s->addr = be_get32(s->pHdr + SH_ADDR);
        s->offset = be_get32(s->pHdr + SH_OFFSET);
        s->size = be_get32(s->pHdr + SH_SIZE);
        s->link = be_get32(s->pHdr + SH_LINK);
        s->info = be_get32(s->pHdr + SH_INFO);
        s->entsize = be_get32(s->pHdr + SH_ENTSIZE);
        // These two types have no bytes in the file, so their offset is not checked and pData
        // stays null. Later code tests pData for that, which needs link_alloc's memory to come
        // zeroed.
        if (s->type != SHT_NOBITS && s->type != 0) {
            if (!elf_in(s->offset, s->size, ctx->elfDataSize)) {
                rko_log(kFunc, "Section %u outside the ELF image", i);
                link_free(list);
                return LOAD_ERR_BAD_ELF;
            }
            s->pData = ctx->pElfData + s->offset;
        }
        s->pNext = i + 1 < num ? &list[i + 1] : nullptr;
    }
    // Names need a second pass because the string table may stand anywhere in the list, even after
    // the sections it names. Without a valid one, every name becomes "".
    const ELF_SECTION *names = strndx < num && list[strndx].type == SHT_STRTAB ? &list[strndx] : nullptr;
    for (UINT32 i = 0; i < num; i++)
        list[i].pName = section_string(names, be_get32(list[i].pHdr + SH_NAME));
    // Both fields refer to the same array, so ElfFileFree releases it through sectionByIndex
    // alone.
    ctx->pElfSectionList = list;
    ctx->sectionByIndex = list;
    ctx->numSections = num;
    return 0;
}

}  // namespace

extern "C" UINT32 InitLinker(ELF_FILE_CTX *ctx, UINT8 *file, UINT32 size)
{
    // Cleared before any check, so that a context refused below can still be passed to
    // ElfFileFree.
    memset(ctx, 0, sizeof *ctx);
    if (file == nullptr || size < ELF_EHDR_SIZE) {
        rko_log(kFunc, "InitLinker: Received ELF size (%u) less that expected size (%u)", size,
                ELF_EHDR_SIZE);
        return LOAD_ERR_BAD_ELF;
    }
    if (!elf_magic(file)) {
        rko_log(kFunc, "Invalid ELF Image");
        return LOAD_ERR_BAD_ELF;
    }
    // 32-bit big-endian PowerPC only: any other class or byte order would be read wrongly
    if (be_get16(file + EH_MACHINE) != EM_PPC || file[4] != 1 || file[5] != 2) {
        rko_log(kFunc, "Wrong CPU type in DLM file. This board uses a PowerPC processor.");
        return LOAD_ERR_NOT_PPC;
    }
    ctx->pElfData = file;
    ctx->elfDataSize = size;
    ctx->pElfHdr = file;
    UINT32 status = read_programs(ctx);
    if (status == 0)
        status = read_sections(ctx);
    if (status != 0)
        ElfFileFree(ctx);
    return status;
}

// The file buffer stays with the caller. Clearing the context makes a second call harmless, since
// link_free ignores null.
extern "C" void ElfFileFree(ELF_FILE_CTX *ctx)
{
    link_free(ctx->pElfProgramList);
    link_free(ctx->sectionByIndex);
    memset(ctx, 0, sizeof *ctx);
}

// The result is the highest segment end, counted from address 0: segments at 0 of 0x1200 bytes and
// at 0x2000 of 0x340 bytes give 0x2340. Without a loadable segment it is 0.
extern "C" UINT32 ElfImageSize(const ELF_FILE_CTX *ctx)
{
    UINT32 size = 0;
    for (const ELF_PROGRAM *p = ctx->pElfProgramList; p != nullptr; p = p->pNext)
        if (p->type == PT_LOAD && p->vaddr + p->memsz > size)
            size = p->vaddr + p->memsz;
    return size;
}
