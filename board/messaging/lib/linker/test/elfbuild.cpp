// Test images (see elfbuild.h).
#include "elfbuild.h"

#include <string.h>

namespace elfb {
namespace {

// Stores the low 16 bits of v, high byte first. The vector is not grown here, so at + 1 must
// already lie inside it.
void p16(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    b[at] = (uint8_t)(v >> 8);
    b[at + 1] = (uint8_t)v;
}

void p32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    put32(&b[at], v);
}

// One section header with its contents. link holds a final section index, counted with the null
// section in front, and offset stays 0 until assemble() has placed the data.
struct Section {
    std::string name;
    uint32_t type, flags, addr, link, info, entsize;
    std::vector<uint8_t> data;
    uint32_t offset = 0;
};

// Appends one 16-byte entry per symbol after an all-zero null entry, so syms[0] gets index 1. The
// string table starts with a zero byte, which makes name offset 0 the empty name. The size word at
// + 8 stays 0.
std::vector<uint8_t> symbols(const std::vector<Sym> &syms, std::vector<uint8_t> *strtab)
{
    std::vector<uint8_t> out(16, 0);
    strtab->assign(1, 0);
    for (const Sym &s : syms) {
        size_t at = out.size();
        out.resize(at + 16);
        uint32_t name = 0;
        if (!s.name.empty()) {
            name = (uint32_t)strtab->size();
            strtab->insert(strtab->end(), s.name.begin(), s.name.end());
            strtab->push_back(0);
        }
        p32(out, at, name);
        p32(out, at + 4, s.value);
        // Binding goes in the high four bits and type in the low four: a global function (1, 2)
        // gives 0x12.
        out[at + 12] = (uint8_t)(s.bind << 4 | s.type);
        p16(out, at + 14, s.shndx);
    }
    return out;
}

// Lays out the ELF header, the optional program header and text, the section data and last the
// section header table. When load is given, .text must be the first entry of secs, because its
// offset is written through secs[1].
std::vector<uint8_t> assemble(uint16_t machine, uint8_t elfClass, std::vector<Section> secs,
                              const std::vector<uint8_t> *load, uint32_t memsz)
{
    // section 0 and the name table come first and last
    std::vector<uint8_t> names(1, 0);
    secs.insert(secs.begin(), Section{"", 0, 0, 0, 0, 0, 0, {}});
    secs.push_back(Section{".shstrtab", 3, 0, 0, 0, 0, 0, {}});
    std::vector<uint32_t> nameOff;
    for (Section &s : secs) {
        nameOff.push_back(s.name.empty() ? 0 : (uint32_t)names.size());
        if (!s.name.empty()) {
            names.insert(names.end(), s.name.begin(), s.name.end());
            names.push_back(0);
        }
    }
    // Filled in after the loop, as the table also holds its own name.
    secs.back().data = names;

    std::vector<uint8_t> f(52 + (load ? 32 : 0), 0);
    if (load) {
        // Pads up to kTextAddr so that the text's file offset equals its address.
        f.resize(kTextAddr);
        f.insert(f.end(), load->begin(), load->end());
    }
    for (Section &s : secs) {
        // The text is already in the file, so a section at its address must not be written twice.
        if (s.type == 0 || (load && s.addr == kTextAddr))
            continue;
        while (f.size() % 4)
            f.push_back(0);
        s.offset = (uint32_t)f.size();
        f.insert(f.end(), s.data.begin(), s.data.end());
    }
    if (load)
        secs[1].offset = kTextAddr;
    while (f.size() % 4)
        f.push_back(0);
    uint32_t shoff = (uint32_t)f.size();
    // The table of 40-byte headers ends the file, so a header can be found by counting back from
    // the end.
    f.resize(shoff + 40 * secs.size(), 0);
    for (size_t i = 0; i < secs.size(); i++) {
        size_t h = shoff + 40 * i;
        const Section &s = secs[i];
        p32(f, h, nameOff[i]);
        p32(f, h + 4, s.type);
        p32(f, h + 8, s.flags);
        p32(f, h + 12, s.addr);
        p32(f, h + 16, s.offset);
        p32(f, h + 20, (uint32_t)s.data.size());
        p32(f, h + 24, s.link);
        p32(f, h + 28, s.info);
        p32(f, h + 36, s.entsize);
    }
    const uint8_t ident[] = {0x7F, 'E', 'L', 'F', elfClass, 2, 1};
    memcpy(f.data(), ident, sizeof ident);
    p16(f, 16, 3);  // shared object
    p16(f, 18, machine);
    p32(f, 20, 1);
    p32(f, 28, load ? 52 : 0);
    p32(f, 32, shoff);
    p16(f, 40, 52);
    p16(f, 42, 32);
    p16(f, 44, load ? 1 : 0);
    p16(f, 46, 40);
    p16(f, 48, (uint32_t)secs.size());
    p16(f, 50, (uint32_t)secs.size() - 1);
    // One segment maps file offset 0 to address 0. With 64 bytes of text its file size is 0x100 +
    // 64 = 0x140.
    if (load) {
        p32(f, 52, 1);                           // PT_LOAD
        p32(f, 56, 0);
        p32(f, 60, 0);
        p32(f, 64, 0);
        p32(f, 68, kTextAddr + (uint32_t)load->size());
        p32(f, 72, memsz);
        p32(f, 76, 7);
    }
    return f;
}

}  // namespace

uint32_t get32(const uint8_t *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

void put32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

// The symbols come first because .dynsym needs its finished string table.
std::vector<uint8_t> build(const Layout &layout)
{
    std::vector<uint8_t> strtab;
    std::vector<uint8_t> syms = symbols(layout.syms, &strtab);
    std::vector<uint8_t> relocs;
    for (const Rela &r : layout.relas) {
        size_t at = relocs.size();
        relocs.resize(at + (layout.rel ? 8 : 12));
        p32(relocs, at, r.offset);
        // Symbol index above, type in the low 8 bits: symbol 2 with type 10 gives 0x20A.
        p32(relocs, at + 4, r.sym << 8 | r.type);
        if (!layout.rel)
            p32(relocs, at + 8, r.addend);
    }
    // indices: 1 .text, 2 .dynsym, 3 .dynstr, 4 relocations, [5 .symtab]
    std::vector<Section> secs = {
        {".text", 1, 6, kTextAddr, 0, 0, 0, layout.text},
        {".dynsym", 11, 2, 0, 3, 1, 16, syms},
        {".dynstr", 3, 2, 0, 0, 0, 0, strtab},
        {layout.relaName, layout.rel ? 9u : 4u, 2, 0, 2, 0, layout.rel ? 8u : 12u, relocs},
    };
    if (layout.withSymtab)
        secs.push_back({".symtab", 2, 0, 0, 3, 1, 16, syms});
    for (const auto &[name, data] : layout.extra)
        secs.push_back({name, 1, 0, 0, 0, 0, 0, data});
    // Memory size exceeds the segment's file size by exactly bss bytes.
    uint32_t memsz = kTextAddr + (uint32_t)layout.text.size() + layout.bss;
    return assemble(layout.machine, layout.elfClass, secs, &layout.text, memsz);
}

// Passing no load data leaves out the program header, and .symtab names section 1 as its string
// table.
std::vector<uint8_t> kernel_image(const std::vector<Sym> &syms, uint16_t machine)
{
    std::vector<uint8_t> strtab;
    std::vector<uint8_t> s = symbols(syms, &strtab);
    // indices: 1 .strtab, 2 .symtab
    std::vector<Section> secs = {
        {".strtab", 3, 0, 0, 0, 0, 0, strtab},
        {".symtab", 2, 0, 0, 1, 1, 16, s},
    };
    return assemble(machine, 1, secs, nullptr, 0);
}

}  // namespace elfb
