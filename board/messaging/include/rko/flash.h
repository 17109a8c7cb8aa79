// The CFI NOR flash driver (Intel-style and AMD-style command sets) and the flash table of
// contents: image types 1 to 9 mapped to flash sections, each with its identity record.
// Erase and program steps run in kernel context through critical_function, one sector or one
// write buffer at a time; everything else runs in the calling task (the board manager).
#pragma once
#include "plat/be.h"
#include "rko/idrec.h"
#include "rko/qzspec.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- status codes ------------------------------------------------------------------------- */

#define QZFLASH_ERR_TOO_BIG 1u                        /* image above 4 MiB, sector not erased */
#define QZFLASH_ERR_VERIFY RKO_STATUS(0x13, 0x07)
#define QZFLASH_ERR_IMAGE_TYPE RKO_STATUS(0x13, 0x08)
#define QZFLASH_ERR_SECTOR RKO_STATUS(0x13, 0x0C)
#define QZFLASH_ERR_CMDSET RKO_STATUS(0x13, 0x0E)
#define QZFLASH_ERR_TIMEOUT RKO_STATUS(0x24, 0x00)
#define QZFLASH_ERR_CMD_SEQUENCE RKO_STATUS(0x24, 0x01)
#define QZFLASH_ERR_ERASE RKO_STATUS(0x24, 0x02)
#define QZFLASH_ERR_LOCKING RKO_STATUS(0x24, 0x03)
#define QZFLASH_ERR_LOCKED RKO_STATUS(0x24, 0x04)
#define QZFLASH_ERR_VPP RKO_STATUS(0x24, 0x05)
#define QZFLASH_ERR_AREA_SIZE RKO_STATUS(0x24, 0x06)
#define QZFLASH_ERR_PROTECTED RKO_STATUS(0x24, 0x07)

/* ---- the device --------------------------------------------------------------------------- */

#define QZFLASH_TYPE 13u
#define QZFLASH_ALGORITHM 4u
#define QZFLASH_MAX_REGIONS 16u
#define QZFLASH_MAX_SECTORS 1024u
#define QZFLASH_DEFAULT_SECTION_SIZE 0x400000u
#define QZFLASH_FLAG_SELECTED 1u
/* Status polls a millisecond of a device's time-out is worth. */
#define QZFLASH_POLLS_PER_MS 1000u

typedef struct QZFLASH_CFI_SECTORINFO {
    UINT32 numSectors;
    UINT32 sizeOfSector;      /* bytes */
} QZFLASH_CFI_SECTORINFO;

typedef struct QZFLASH_CFI_INFO {
    UINT32 busWidth;          /* bytes per bus access: 1, 2 or 4 */
    UINT16 devInterface;
    UINT16 vendor;            /* primary command set: 1, 3 Intel style; 2, 4 AMD style */
    UINT32 devSize;           /* device = 2^devSize bytes */
    UINT32 maxBytes;          /* write-buffer bytes, 0 without a buffer */
    UINT32 numOfEraseRegions;
    UINT32 blockEraseTout;    /* ms */
    UINT32 byteWriteTout;     /* ms */
    UINT32 bufferWriteTout;   /* ms */
    QZFLASH_CFI_SECTORINFO secInfo[QZFLASH_MAX_REGIONS];
} QZFLASH_CFI_INFO;

typedef struct QZFLASH_DESCRIPTION {
    UINT32 device;
    UINT32 numSectors;
    UINT32 sectorSize[QZFLASH_MAX_SECTORS];
    UINT32 sectorStartOffset[QZFLASH_MAX_SECTORS];
    UINT32 flags[QZFLASH_MAX_SECTORS];
} QZFLASH_DESCRIPTION;

typedef struct QZFLASH_CRIT_PARMS {
    UINT32 addrOffset;
    const UINT8 *src;
    UINT32 len;
    UINT32 *status;
} QZFLASH_CRIT_PARMS;

typedef struct QZFLASH_CRIT_ERASE_PARMS {
    UINT32 secNum;
    UINT32 *status;
} QZFLASH_CRIT_ERASE_PARMS;

/* ---- the table of contents (byte image, big-endian fields) --------------------------------- */

#define QZFLASH_TOC_ID RKO_ID('F', 'T', 'O', 'C')
#define QZFLASH_TOC_VERSION 1u
#define QZFLASH_TOC_REVISION 1u
#define QZFLASH_TOC_SECTIONS 128u
#define QZFLASH_TOC_NAME "FLASH TABLE OF CONTENTS"
#define QZFLASH_TOC_BYTES 36416u
#define QZFLASH_TOC_AREA_SIZE 0x400000u
#define QZFLASH_IMAGE_MIN 1u
#define QZFLASH_IMAGE_MAX 9u
#define QZFLASH_PROTECTED_IMAGE 2u    /* the running kernel's section */
#define QZFLASH_LEGACY 1u             /* legacyFlags bit 0 */
#define QZFLASH_TOC_SRC_DEFAULT 1u
#define QZFLASH_TOC_SRC_FLASH 2u

typedef struct QZFLASH_TOC_SECTION {
    UINT8 sectionOwner;       /* 0: unused */
    UINT8 sectionInfo;
    UINT8 sectionIdIndex;
    UINT8 avail1;
    UINT8 sectionOffset[4];
    UINT8 sectionSize[4];
    UINT8 legacyIdOffset[4];
    UINT8 legacyFlags[4];
    UINT8 avail2[8];
} QZFLASH_TOC_SECTION;

typedef struct QZFLASH_TOC {
    UINT8 tocId[4];
    UINT8 tocVersion;
    UINT8 tocRevision;
    UINT8 avail1[2];
    UINT8 tocSectionCount[4];
    UINT8 avail2[52];
    QZFLASH_TOC_SECTION section[QZFLASH_TOC_SECTIONS];
    QZIDREC idrec[QZFLASH_TOC_SECTIONS];
} QZFLASH_TOC;

#ifdef __cplusplus
static_assert(sizeof(QZFLASH_TOC_SECTION) == 28, "section record layout");
static_assert(sizeof(QZFLASH_TOC) == QZFLASH_TOC_BYTES, "table of contents layout");
static_assert(sizeof(QZFLASH_CFI_INFO) == 160, "CFI description layout");
static_assert(sizeof(QZFLASH_DESCRIPTION) == 12296, "sector table layout");
#endif

/* Flash offset of the table, for a flash of `size` bytes. */
#define QZFLASH_TOC_OFFSET(size) ((size) - 0x1C00000u)

/* ---- interface ---------------------------------------------------------------------------- */

/* Component init of the "Flash" row: loads or builds the table, detects the device. 0. */
UINT32 flash_init(RKOCOMP *component);
UINT32 qzFlashDetectCFI(void);
void qzFlashGetInfo(void *pFlashCfiInfo);
/* Where the driver keeps its description: displays read it there through the console's
 * accessors, so that they also work on a memory snapshot. */
const QZFLASH_CFI_INFO *qzFlashCfiInfoAddr(void);
const QZFLASH_DESCRIPTION *qzFlashGetDescription(void);
UINT32 qzFlashGetDefaultSectionSize(void);
void qzFlashGetSectionInfo(UINT32 imagetype, UINT32 imagesize, UINT32 *startOffset, UINT32 *size);
UINT32 qzFlashFindSector(UINT32 addrOffset);

UINT8 qzFlashRead8(UINT32 addrOffset, UINT32 flags);
UINT16 qzFlashRead16(UINT32 addrOffset, UINT32 flags);
UINT32 qzFlashRead32(UINT32 addrOffset, UINT32 flags);
UINT32 qzFlashWrite(UINT32 addrOffset, UINT32 writedata, UINT32 flag);
UINT8 qzFlashSet(UINT32 addrOffset, UINT8 cmd);
UINT8 qzFlashBusy(UINT32 sector);
void qzFlashReset(void);
UINT32 qzFlashStatusCheck(UINT32 sector, UINT32 timeout);
UINT32 qzFlashFullStatusCheck(UINT32 sector, UINT32 timeout);
UINT32 qzFlashCfiWrite(UINT32 addrOffset, UINT32 writeData);
void qzFlashCfiWriteBuffer(void *parmsptr);
void qzFlashEraseSector(void *parmsptr);

UINT32 qzFlashSectorErase(UINT32 sector);
UINT32 qzFlashErase(UINT32 startSector, UINT32 endSector);
UINT32 qzFlashEraseArea(UINT32 startOffset, UINT32 imagesize);
UINT32 qzFlashEraseImage(UINT32 imagetype);
UINT32 qzFlashEraseTOC(void);
UINT32 qzFlashFlagReprogram(const UINT8 *src, UINT32 startSector, UINT32 endSector,
                            UINT32 imageSize);
UINT32 qzflash_burn(const UINT8 *src, UINT32 sectionOffset, UINT32 imageSize);
/* Burns the sectors where `copy`, a copy of the whole flash of `size` bytes, differs from it. */
UINT32 qzflash_burn_changes(const UINT8 *copy, UINT32 size);
UINT32 qzFlashWritePattern(UINT32 startOffset, UINT32 size, UINT8 pattern);
UINT32 qzFlashUpdateTOC(const QZIDREC *newIdrec, UINT32 imagetype);

/* Copies `len` bytes of flash from `offset` (read-array mode). */
void qzFlashCopyOut(UINT32 offset, void *dest, UINT32 len);
/* The in-memory table, NULL when there is none. */
QZFLASH_TOC *qzFlashGetTOC(void);

/* Progress of a burn, sent by the board manager. */
void flash_erase_progress(void);
void flash_burn_progress(void);
void flash_verify_progress(void);

#ifdef __cplusplus
}
#endif
