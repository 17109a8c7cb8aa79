// Test images: small 32-bit big-endian ELF shared objects built byte by byte, with the symbols,
// relocations and code a case needs.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace elfb {

constexpr uint32_t kTextAddr = 0x100;   // .text's address (and file offset)
constexpr uint16_t kTextIndex = 1;      // .text's section index
constexpr uint8_t kFunc = 2, kObject = 1, kNoType = 0;

struct Sym {
    std::string name;
    uint32_t value = 0;
    uint16_t shndx = kTextIndex;    // 0: undefined
    uint8_t type = kFunc;
    uint8_t bind = 1;               // global
};

struct Rela {
    uint32_t offset;
    uint32_t type;
    uint32_t sym;                   // index into syms, counted from 1 (0: no symbol)
    uint32_t addend = 0;
};

struct Layout {
    uint16_t machine = 20;
    uint8_t elfClass = 1;
    std::vector<uint8_t> text = std::vector<uint8_t>(64, 0);
    uint32_t bss = 0;               // bytes of memory after the text, beyond the file
    std::vector<Sym> syms;          // after the null symbol
    std::vector<Rela> relas;
    bool rel = false;               // a REL section instead of RELA
    std::string relaName = ".rela.dyn";
    bool withSymtab = false;        // a second copy of the symbols as .symtab
    std::vector<std::pair<std::string, std::vector<uint8_t>>> extra;  // more PROGBITS sections
};

std::vector<uint8_t> build(const Layout &layout);
// The kernel-like image SymTabBuild reads: a .symtab of the given symbols, nothing loadable.
std::vector<uint8_t> kernel_image(const std::vector<Sym> &syms, uint16_t machine = 20);

uint32_t get32(const uint8_t *p);
void put32(uint8_t *p, uint32_t v);

}  // namespace elfb
