// The 256-byte image identity record: the section ".rkoinfo" of the kernel image, the exported
// object `mhinfo` of every task module, and each flash section's record. Byte fields only, so the
// record reads the same on every build; the image header's numbers are big-endian.
#pragma once
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QZID_HTIME {
    UINT8 hh, mm, ss;
} QZID_HTIME;

typedef struct QZID_HDATE {
    UINT8 mm, dd, yy;        /* yy: years since 1900 */
} QZID_HDATE;

typedef struct QZID_HDR {
    UINT8 bcount;            /* 48 */
    UINT8 rectyp;            /* 50 */
    char mname[10];          /* short image name */
    UINT8 vnum;
    UINT8 rnum;
    UINT8 lang;              /* 'E' */
    char sname[24];          /* file name */
    QZID_HTIME ctime;
    QZID_HDATE cdate;
    UINT8 patch;
    UINT8 align[2];
} QZID_HDR;

typedef struct QZID_IMAGEHDR {
    UINT8 imagetype[2];      /* QZID_IMAGE_KERNEL or QZID_IMAGE_MODULE */
    UINT8 cputype[2];        /* QZID_CPU_PPC */
    UINT8 imagesize[4];      /* 0 in the image itself */
} QZID_IMAGEHDR;

typedef struct QZIDREC {
    QZID_HDR idhdr;
    QZID_IMAGEHDR imagehdr;
    char descr[200];
} QZIDREC;

#define QZIDREC_SIZE 256u
#define QZID_HDR_SIZE 48u
#define QZID_RECTYP 50u
#define QZID_LANG 'E'
#define QZID_IMAGE_KERNEL 2u
#define QZID_IMAGE_MODULE 9u
#define QZID_CPU_PPC 2u
#define QZID_SECTION ".rkoinfo"

#ifdef __cplusplus
static_assert(sizeof(QZID_HDR) == QZID_HDR_SIZE, "identity header layout");
static_assert(sizeof(QZIDREC) == QZIDREC_SIZE, "identity record layout");
#endif

/* 0 and the first 256 bytes of section ".rkoinfo" of an ELF file in memory, else 1. */
UINT32 qzElfMemGetIdrec(const void *elf, UINT32 elfSize, QZIDREC *idrec);
/* The name of a section: the address of its name inside the file, or NULL when the header's name
 * offset lies outside the string table. Both headers are raw 40-byte section headers in the file. */
const char *qzElfMemGetSectionName(const void *sectionHdr, const void *strTabHdr, const void *fileBase,
                                   UINT32 fileSize);

#ifdef __cplusplus
}
#endif
