// The 256-byte image identity record (its layout: qzloadmsg.h): where the kernel image and the
// task modules carry it.
#pragma once
#include "qzloadmsg.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QZID_SECTION ".rkoinfo"


/* 0 and the first 256 bytes of section ".rkoinfo" of an ELF file in memory, else 1. */
UINT32 qzElfMemGetIdrec(const void *elf, UINT32 elfSize, QZIDREC *idrec);
/* The name of a section: the address of its name inside the file, or NULL when the header's name
 * offset lies outside the string table. Both headers are raw 40-byte section headers in the file. */
const char *qzElfMemGetSectionName(const void *sectionHdr, const void *strTabHdr, const void *fileBase,
                                   UINT32 fileSize);

#ifdef __cplusplus
}
#endif
