// 32-bit ELF as the loader reads it: field offsets of the raw headers and the constants it uses.
// Every field is read big-endian from the file bytes, never through a host structure.
#pragma once
#include "plat/be.h"
#include "rko/types.h"

#define ELF_EHDR_SIZE 52u
#define ELF_PHDR_SIZE 32u
#define ELF_SHDR_SIZE 40u
#define ELF_SYM_SIZE 16u
#define ELF_RELA_SIZE 12u
#define ELF_REL_SIZE 8u

/* ELF header */
#define EH_MACHINE 18u
#define EH_PHOFF 28u
#define EH_SHOFF 32u
#define EH_PHENTSIZE 42u
#define EH_PHNUM 44u
#define EH_SHENTSIZE 46u
#define EH_SHNUM 48u
#define EH_SHSTRNDX 50u
#define EM_PPC 20u

/* program header */
#define PH_TYPE 0u
#define PH_OFFSET 4u
#define PH_VADDR 8u
#define PH_FILESZ 16u
#define PH_MEMSZ 20u
#define PT_LOAD 1u

/* section header */
#define SH_NAME 0u
#define SH_TYPE 4u
#define SH_FLAGS 8u
#define SH_ADDR 12u
#define SH_OFFSET 16u
#define SH_SIZE 20u
#define SH_LINK 24u
#define SH_INFO 28u
#define SH_ENTSIZE 36u
#define SHT_SYMTAB 2u
#define SHT_STRTAB 3u
#define SHT_RELA 4u
#define SHT_NOBITS 8u
#define SHT_REL 9u
#define SHT_DYNSYM 11u

/* symbol */
#define SYM_NAME 0u
#define SYM_VALUE 4u
#define SYM_SIZE 8u
#define SYM_INFO 12u
#define SYM_SHNDX 14u
#define STT_NOTYPE 0u
#define STT_OBJECT 1u
#define STT_FUNC 2u
#define STB_GLOBAL 1u
#define SHN_UNDEF 0u
#define SHN_ABS 0xFFF1u
#define ELF_ST_TYPE(info) ((info) & 0xFu)
#define ELF_ST_BIND(info) ((info) >> 4)

/* relocation types */
#define R_PPC_ADDR32 1u
#define R_PPC_ADDR16_LO 4u
#define R_PPC_ADDR16_HI 5u
#define R_PPC_ADDR16_HA 6u
#define R_PPC_REL24 10u
#define R_PPC_RELATIVE 22u
#define R_PPC_UADDR32 24u
#define R_PPC_UADDR16 25u

/* True when [off, off+len) lies inside a buffer of size bytes (no overflow). */
static inline bool elf_in(UINT32 off, UINT32 len, UINT32 size)
{
    return off <= size && len <= size - off;
}

/* True when the bytes start with the ELF magic. */
static inline bool elf_magic(const UINT8 *p)
{
    return p[0] == 0x7F && p[1] == 'E' && p[2] == 'L' && p[3] == 'F';
}
