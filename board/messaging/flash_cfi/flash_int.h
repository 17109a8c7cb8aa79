// The flash driver's state, shared by its files.
#pragma once
#include "rko/flash.h"

typedef struct QZFLASH_STATE {
    UINT32 base;               /* board address of the flash */
    UINT32 size;               /* bytes; 0 on a board without flash */
    QZFLASH_CFI_INFO info;
    QZFLASH_DESCRIPTION desc;
    QZFLASH_TOC *toc;
} QZFLASH_STATE;

extern QZFLASH_STATE qzflash;

/* Programs word by word, for a device without a write buffer (kernel context). */
void qzflash_write_words(void *parmsptr);
/* The section record of an image type 1..9, or NULL. */
QZFLASH_TOC_SECTION *qzflash_section(UINT32 imagetype);
/* Whether [start, start + size) touches the protected section. */
bool qzflash_touches_protected(UINT32 start, UINT32 size);
