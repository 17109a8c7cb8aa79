// Read-only look-ups in a 32-bit big-endian ELF file in memory (the kernel's own image, flash
// images), without allocating. Every header and name is checked against the file.
#pragma once
#include "rko/types.h"

/* The file's class, byte order and magic are those of a 32-bit big-endian ELF. */
bool elfscan_is_elf32be(const UINT8 *elf, UINT32 size);
/* Offset of the header of the first section named `name`, or 0 when there is none. */
UINT32 elfscan_find_section(const UINT8 *elf, UINT32 size, const char *name);
/* Offset of section `index`'s header, or 0 when it does not exist. */
UINT32 elfscan_section_hdr(const UINT8 *elf, UINT32 size, UINT32 index);
