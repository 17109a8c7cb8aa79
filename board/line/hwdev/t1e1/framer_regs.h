// The framer register tables of the console set "quadfalc": every register the trunk layer
// uses, per line type, with its offset in the framer's window, its size and what it allows.
#pragma once
#include "rko/qzspec.h"

#ifdef __cplusplus
extern "C" {
#endif

/* type flags */
#define PEB_REG_READ 0x01u
#define PEB_REG_WRITE 0x02u
#define PEB_REG_GLOBAL 0x04u   /* one per chip, reached through the chip's first framer */
#define PEB_REG_ACTION 0x08u   /* reading it changes the chip (FIFO, counter, status) */
#define PEB_REG_FAMILY2 0x10u  /* only on framers of family 2 */

typedef struct PEB22554_REGDESC {
    char regname[8];
    UINT16 offset;
    UINT8 size;   /* 1 byte, 2 a sixteen-bit pair */
    UINT8 type;
} PEB22554_REGDESC;

/* Both end with an all-zero row; the family-2 rows come last. */
extern const PEB22554_REGDESC framer_t1_regs[];
extern const PEB22554_REGDESC framer_e1_regs[];

#ifdef __cplusplus
}
#endif
