// Binding a module to the kernel: resolve its symbols against the exported-symbol list, lay its
// loadable segments out in the image and apply its RELA relocations (the PowerPC types the
// board's modules use). Every offset, size and index comes from the file and is checked first.
#include <stdio.h>
#include <string.h>

#include "elf32.h"
#include "linkmem.h"
#include "rko/klog.h"
#include "rko/load.h"

namespace {

// Links one module in a fixed order: ElfLinkImage resolves symbols, copies segments, applies
// relocations and finds the entry point. resolve writes kernel addresses back into the module
// file's own symbol tables, where relocate_entry reads them, so the file buffer is modified and
// resolve has to run first. Missing names and most other failures are gathered as text in the
// context's unresolved list, which DlmBuildUnresolvedList flattens into one string. That list and
// the symbol list survive an error and stay until DlmFreeLists.
const char kFunc[] = "DlmLink";

struct SymSection {
    const ELF_SECTION *sym;
    const ELF_SECTION *str;   // NULL: every name reads empty
    UINT32 count;
};

bool is_symtab(const ELF_SECTION *s)
{
    return s->type == SHT_SYMTAB || s->type == SHT_DYNSYM;
}

// The division drops an incomplete symbol at the end of the section. A section without file bytes
// gets count 0, which keeps callers from reaching sym_at with a null pData.
SymSection sym_section(const ELF_FILE_CTX *ctx, const ELF_SECTION *s)
{
    SymSection ss = {s, nullptr, s->pData != nullptr ? s->size / ELF_SYM_SIZE : 0};
    if (s->link < ctx->numSections && ctx->sectionByIndex[s->link].pData != nullptr)
        ss.str = &ctx->sectionByIndex[s->link];
    return ss;
}

UINT8 *sym_at(const SymSection &ss, UINT32 i)
{
    return ss.sym->pData + i * ELF_SYM_SIZE;
}

const char *sym_name(const SymSection &ss, const UINT8 *sym)
{
    UINT32 off = be_get32(sym + SYM_NAME);
    if (ss.str == nullptr || off >= ss.str->size)
        return "";
    const char *s = (const char *)ss.str->pData + off;
    return memchr(s, 0, ss.str->size - off) != nullptr ? s : "";
}

// Compares only as many characters as add_unresolved can store, so a name that was cut short still
// matches itself. Two long names that share the stored part count as one.
bool unresolved_has(const DLM_CTX *dlm, const char *name)
{
    for (const UNRESOLVED_SYMBOL *u = dlm->pUnresolvedSymList; u != nullptr; u = u->pNext)
        if (strncmp(u->symbolName, name, sizeof u->symbolName - 1) == 0)
            return true;
    return false;
}

void add_unresolved(DLM_CTX *dlm, const char *name)
{
    UNRESOLVED_SYMBOL *u = (UNRESOLVED_SYMBOL *)link_alloc(sizeof *u);
    if (u == nullptr)
        return;  // the status already tells of the failure; only the name is lost
    snprintf(u->symbolName, sizeof u->symbolName, "%s", name);
    // Appending at the tail keeps the names in the order they were found.
    if (dlm->pCurUnresolved != nullptr)
        dlm->pCurUnresolved->pNext = u;
    else
        dlm->pUnresolvedSymList = u;
    dlm->pCurUnresolved = u;
}

void save_symbol(DLM_CTX *dlm, const char *name, UINT32 value)
{
    // Entries are unique by address, not by name: the first name seen for a value is kept and
    // later aliases are dropped.
    for (const SYM_ENTRY *e = dlm->pSymList; e != nullptr; e = e->next)
        if (e->value == value)
            return;
    UINT32 len = (UINT32)strlen(name);
    SYM_ENTRY *e = (SYM_ENTRY *)link_alloc(sizeof(SYM_ENTRY) + len + 1);
    if (e == nullptr)
        return;  // the list serves the debugger only
    // The name lives in the same block, right behind the entry, so one link_free releases both.
    e->name = (char *)(e + 1);
    memcpy(e->name, name, len + 1);
    e->size = len + 1;  // as in the kernel's list: with the terminator
    e->value = value;
    if (dlm->pCurSymEntry != nullptr)
        dlm->pCurSymEntry->next = e;
    else
        dlm->pSymList = e;
    dlm->pCurSymEntry = e;
}

UINT32 resolve(DLM_CTX *dlm)
{
    const ELF_FILE_CTX *ctx = &dlm->elfLinkCtx;
    UINT32 result = 0;
    for (const ELF_SECTION *s = ctx->pElfSectionList; s != nullptr; s = s->pNext) {
        if (!is_symtab(s))
            continue;
        SymSection ss = sym_section(ctx, s);
        for (UINT32 i = 0; i < ss.count; i++) {
            UINT8 *sym = sym_at(ss, i);
            const char *name = sym_name(ss, sym);
            if (name[0] == 0)
                continue;
            // An undefined symbol without a type is not looked up here. If a relocation uses it,
            // relocate_entry asks the kernel list at that point.
            if (be_get16(sym + SYM_SHNDX) == SHN_UNDEF && ELF_ST_TYPE(sym[SYM_INFO]) != STT_NOTYPE) {
                UINT32 value;
                if (ResolveSymbol(dlm->rkoSymTab, name, &value) == 0) {
                    // marked absolute: a kernel address that relocation must not move
                    be_put16(sym + SYM_SHNDX, SHN_ABS);
                    be_put32(sym + SYM_VALUE, value);
                    save_symbol(dlm, name, value);
                } else {
                    if (!unresolved_has(dlm, name))
                        add_unresolved(dlm, name);
                    // The loop goes on after a miss, so that one attempt gathers all the missing
                    // names.
                    result = LOAD_ERR_UNRESOLVED;
                }
            } else {
                save_symbol(dlm, name, dlm->imageAddr + be_get32(sym + SYM_VALUE));
            }
        }
    }
    for (const UNRESOLVED_SYMBOL *u = dlm->pUnresolvedSymList; u != nullptr; u = u->pNext)
        rko_log(kFunc, "unresolved symbol: %s", u->symbolName);
    return result;
}

// A null result is what makes relocate_entry refuse a type. A type added here also needs a width
// in reloc_width and a case in the switch of relocate_entry, or it would be patched as a
// R_PPC_REL24 branch.
const char *reloc_name(UINT32 type)
{
    switch (type) {
    case R_PPC_ADDR32: return "R_PPC_ADDR32";
    case R_PPC_RELATIVE: return "R_PPC_RELATIVE";
    case R_PPC_UADDR32: return "R_PPC_UADDR32";
    case R_PPC_UADDR16: return "R_PPC_UADDR16";
    case R_PPC_ADDR16_LO: return "R_PPC_ADDR16_LO";
    case R_PPC_ADDR16_HI: return "R_PPC_ADDR16_HI";
    case R_PPC_ADDR16_HA: return "R_PPC_ADDR16_HA";
    case R_PPC_REL24: return "R_PPC_REL24";
    default: return nullptr;
    }
}

// Bytes a relocation type writes (0: unknown type).
UINT32 reloc_width(UINT32 type)
{
    switch (type) {
    case R_PPC_ADDR32: case R_PPC_RELATIVE: case R_PPC_UADDR32: case R_PPC_REL24: return 4;
    case R_PPC_UADDR16: case R_PPC_ADDR16_LO: case R_PPC_ADDR16_HI: case R_PPC_ADDR16_HA: return 2;
    default: return 0;
    }
}

// The format must take one UINT32 and then one string, in that order.
void fail_text(DLM_CTX *dlm, const char *format, UINT32 value, const char *section)
{
    char text[256];
    snprintf(text, sizeof text, format, value, section);
    add_unresolved(dlm, text);
}

UINT32 relocate_entry(DLM_CTX *dlm, const ELF_SECTION *rela, const SymSection &ss, const UINT8 *r,
                      UINT8 *image, UINT32 imageSize, bool plt)
{
    // An entry is three words: offset, info and addend. Info 0x0000050A splits into type 10
    // (R_PPC_REL24) and symbol index 5.
    UINT32 offset = be_get32(r), info = be_get32(r + 4), addend = be_get32(r + 8);
    UINT32 type = info & 0xFF, symidx = info >> 8;
    if (type == 0)
        return 0;  // R_PPC_NONE: nothing to do
    const char *tname = reloc_name(type);
    if (tname == nullptr) {
        char text[256];
        snprintf(text, sizeof text, "Unknown reloc type 0x%08X for section %s", type, rela->pName);
        add_unresolved(dlm, text);
        return LOAD_ERR_UNRESOLVED;
    }
    UINT32 place = offset + (plt ? 4 : 0);
    // The first test catches a wrap from the added 4: offset 0xFFFFFFFE would give place 2, which
    // could pass the range check.
    if (place < offset || !elf_in(place, reloc_width(type), imageSize)) {
        fail_text(dlm, "Relocation offset 0x%08X outside the image for section %s", offset, rela->pName);
        return LOAD_ERR_UNRESOLVED;
    }
    if (symidx >= ss.count) {
        fail_text(dlm, "Relocation symbol %u missing for section %s", symidx, rela->pName);
        return LOAD_ERR_UNRESOLVED;
    }
    const UINT8 *sym = sym_at(ss, symidx);
    const char *name = sym_name(ss, sym);
    UINT32 shndx = be_get16(sym + SYM_SHNDX), S;
    if (name[0] == 0) {
        // A nameless symbol stands for the image base and its own value is not read. With the
        // image at 0x01800000, addend 0x240 gives 0x01800240.
        S = dlm->imageAddr;
    } else if (shndx == SHN_UNDEF) {
        if (ResolveSymbol(dlm->rkoSymTab, name, &S) != 0) {
            rko_log(kFunc, "%s symbol %s not found", tname, name);
            if (!unresolved_has(dlm, name))
                add_unresolved(dlm, name);
            return LOAD_ERR_UNRESOLVED;
        }
    } else {
        // Values that resolve marked SHN_ABS are final addresses; the module's own symbols are
        // offsets and need the image address added.
        S = be_get32(sym + SYM_VALUE) + (shndx == SHN_ABS ? 0 : dlm->imageAddr);
    }
    // The sums wrap modulo 2^32, so addend 0xFFFFFFFC subtracts 4. P is the address the code will
    // run at, while at is where its bytes lie now, and the two may differ.
    UINT32 value = S + addend, P = dlm->imageAddr + place;
    UINT8 *at = image + place;
    switch (type) {
    case R_PPC_ADDR32: case R_PPC_RELATIVE: case R_PPC_UADDR32:
        be_put32(at, value);
        return 0;
    case R_PPC_UADDR16: case R_PPC_ADDR16_LO:
        be_put16(at, (UINT16)value);
        return 0;
    case R_PPC_ADDR16_HI:
        be_put16(at, (UINT16)(value >> 16));
        return 0;
    case R_PPC_ADDR16_HA:
        // The low half is sign-extended when the processor adds it, so the high half must be one
        // larger if bit 15 is set. For 0x12348765 this stores 0x1235, and 0x12350000 - 0x789B
        // gives the value back.
        be_put16(at, (UINT16)((value + 0x8000) >> 16));
        return 0;
    default: break;  // R_PPC_REL24
    }
    if (name[0] == 0) {
        rko_log(kFunc, "R_PPC_REL24 no symbol!");
        add_unresolved(dlm, "R_PPC_REL24 no symbol!");
        return LOAD_ERR_UNRESOLVED;
    }
    INT32 disp = (INT32)(value - P);
    UINT32 insn = be_get32(at);
    // The branch field holds a signed 26-bit byte distance whose low two bits are not stored,
    // hence a reach of 32 MiB either way. The mask keeps the opcode and the two flag bits of the
    // instruction.
    if (disp >= -0x2000000 && disp <= 0x1FFFFFF) {
        be_put32(at, (insn & ~0x3FFFFFCu) | ((UINT32)disp & 0x3FFFFFCu));
    } else if (value < 0x2000000u) {
        // Bit 0x2 makes the branch absolute, for low targets out of relative reach. From an image
        // at 0x7FF00000 to 0x00104000, 0x48000001 becomes 0x48104003. Values from 0x2000000 up
        // would be sign-extended into negative addresses.
        be_put32(at, (insn & ~0x3FFFFFCu) | (value & 0x3FFFFFCu) | 0x2u);
    } else {
        rko_log(kFunc, "Absolute branch too large: 0x%08X", value);
        return LOAD_ERR_BRANCH_REACH;
    }
    return 0;
}

UINT32 relocate(DLM_CTX *dlm, UINT8 *image, UINT32 imageSize)
{
    const ELF_FILE_CTX *ctx = &dlm->elfLinkCtx;
    UINT32 result = 0;
    for (const ELF_SECTION *s = ctx->pElfSectionList; s != nullptr; s = s->pNext) {
        if (s->type == SHT_REL) {
            rko_log(kFunc, "REL relocation section %s is not supported", s->pName);
            result = LOAD_ERR_REL_SECTION;
            continue;
        }
        if (s->type != SHT_RELA || s->pData == nullptr)
            continue;
        const ELF_SECTION *symsec = s->link < ctx->numSections ? &ctx->sectionByIndex[s->link] : nullptr;
        if (symsec == nullptr || !is_symtab(symsec)) {
            char text[256];
            snprintf(text, sizeof text, "SymbolTableSection for %s", s->pName);
            add_unresolved(dlm, text);
            result = LOAD_ERR_UNRESOLVED;
            continue;
        }
        SymSection ss = sym_section(ctx, symsec);
        bool plt = strstr(s->pName, ".plt") != nullptr;
        for (UINT32 i = 0; i < s->size / ELF_RELA_SIZE; i++) {
            UINT32 st = relocate_entry(dlm, s, ss, s->pData + i * ELF_RELA_SIZE, image, imageSize, plt);
            // Later entries are still processed, so that further failures reach the list too; the
            // status returned is that of the last failure.
            if (st != 0)
                result = st;
        }
    }
    return result;
}

UINT32 find_entry(DLM_CTX *dlm, UINT32 imageSize)
{
    const ELF_FILE_CTX *ctx = &dlm->elfLinkCtx;
    for (const ELF_SECTION *s = ctx->pElfSectionList; s != nullptr; s = s->pNext) {
        if (!is_symtab(s))
            continue;
        SymSection ss = sym_section(ctx, s);
        for (UINT32 i = 0; i < ss.count; i++) {
            const UINT8 *sym = sym_at(ss, i);
            if (strcmp(sym_name(ss, sym), "main") != 0)
                continue;
            UINT32 value = be_get32(sym + SYM_VALUE), shndx = be_get16(sym + SYM_SHNDX);
            // the entry must be the module's own code, inside the image
            if (shndx == SHN_UNDEF || shndx == SHN_ABS || value >= imageSize)
                break;
            dlm->entryOffset = value;
            return 0;
        }
    }
    add_unresolved(dlm, "DlmEntry");
    return LOAD_ERR_UNRESOLVED;
}

}  // namespace

extern "C" UINT32 ElfLinkImage(DLM_CTX *dlm, UINT8 *image, UINT32 imageSize, UINT32 imageAddr)
{
    dlm->imageAddr = imageAddr;
    UINT32 status = resolve(dlm);
    if (status != 0) {
        rko_log(kFunc, "DLM Failed to Resolve: 0x%08X", status);
        return status;
    }
    // Only filesz bytes are copied. The rest of a segment up to memsz keeps what the image already
    // held, so the caller has to hand in a zeroed image.
    for (const ELF_PROGRAM *p = dlm->elfLinkCtx.pElfProgramList; p != nullptr; p = p->pNext)
        if (p->type == PT_LOAD && p->filesz != 0 && elf_in(p->vaddr, p->filesz, imageSize))
            memcpy(image + p->vaddr, p->pData, p->filesz);
    // Has to follow the copy: branch relocations read the instruction from the image, and a later
    // copy would overwrite the patched words.
    status = relocate(dlm, image, imageSize);
    if (status != 0) {
        rko_log(kFunc, "DLM Failed to Relocate: 0x%08X", status);
        return status;
    }
    return find_entry(dlm, imageSize);
}

// Names "foo" and "bar" give "foo;bar;". Once a name does not fit, full stays set, and that name
// and each later one add a single dot while there is room, even if a shorter one would fit.
extern "C" void DlmBuildUnresolvedList(const DLM_CTX *dlm, char *list)
{
    memset(list, 0, LOAD_UNRES_LIST_SIZE);
    UINT32 used = 0, room = LOAD_UNRES_LIST_SIZE - 1;  // the last byte stays 0
    bool full = false;
    for (const UNRESOLVED_SYMBOL *u = dlm->pUnresolvedSymList; u != nullptr; u = u->pNext) {
        UINT32 len = (UINT32)strnlen(u->symbolName, sizeof u->symbolName);
        if (!full && len + 1 <= room - used) {
            memcpy(list + used, u->symbolName, len);
            list[used + len] = ';';
            used += len + 1;
        } else {
            full = true;
            if (used < room)
                list[used++] = '.';
        }
    }
}

// Resetting the head and tail pointers lets the function be called again. The ELF lists in
// elfLinkCtx are not touched; ElfFileFree releases those.
extern "C" void DlmFreeLists(DLM_CTX *dlm)
{
    for (UNRESOLVED_SYMBOL *u = dlm->pUnresolvedSymList; u != nullptr;) {
        UNRESOLVED_SYMBOL *next = u->pNext;
        link_free(u);
        u = next;
    }
    dlm->pUnresolvedSymList = dlm->pCurUnresolved = nullptr;
    for (SYM_ENTRY *e = dlm->pSymList; e != nullptr;) {
        SYM_ENTRY *next = e->next;
        link_free(e);
        e = next;
    }
    dlm->pSymList = dlm->pCurSymEntry = nullptr;
}
