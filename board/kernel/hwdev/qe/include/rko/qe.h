// The QUICC Engine core: start-up, multi-user RAM and its bump allocator, serial numbers (SNUMs),
// communication-processor commands, the QE interrupt dispatcher with its 64 handlers, the SS7
// microcode load, the parallel I/O pins and the MCC and serial-interface accessors the SS7
// level-1 driver and the time-slot assigner are written against. Addresses are board addresses
// of registers (reached with plat_reg_*), MURAM included.
#pragma once
#include "rko/cpu.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes. The interrupt ones are the kernel interrupt table's (module 0x10). */
#define QE_ERR_NO_MEMORY ISR_ERR_NO_MEMORY
#define QE_ERR_RANGE ISR_ERR_RANGE
#define QE_ERR_IN_USE ISR_ERR_IN_USE
#define QE_ERR_EMPTY ISR_ERR_EMPTY
#define QE_ERR_KEY ISR_ERR_KEY
#define QE_ERR_MURAM_FULL RKO_STATUS(0x10, 6)      /* an area does not fit in MURAM */
#define QE_ERR_NO_UCODE RKO_STATUS(0x26, 0)
#define QE_ERR_TOO_MANY_TRAPS RKO_STATUS(0x26, 1)
#define QE_ERR_UCODE_VERIFY RKO_STATUS(0x26, 2)    /* instruction RAM read back differs */

/* ---- start-up and interrupts --------------------------------------------------------------- */

/* The start-up sequence; the first failing step's status (MURAM, interrupts, microcode). */
UINT32 m8568_qe_init(void);
UINT32 qeSdmaInit(void);
UINT32 qeIntcInit(void);
UINT32 qe_HSL_init(void);
/* Forgets where the MCC and super-channel areas were placed (a new start-up places them anew). */
void qe_mcc_forget_areas(void);

#define QE_NUM_VECTORS 64u
#define QE_VEC_ERROR 0u
#define QE_VEC_UCC_ETH 32u
#define QE_VEC_MCC 36u

typedef struct QE_ISR_ENTRY {
    ISR_FUNC isr;
    UINT32 isr_key;
} QE_ISR_ENTRY;

UINT32 qe_register_isr(ISR_FUNC isr, UINT32 isr_key, UINT32 isr_num);
UINT32 qe_unregister_isr(UINT32 isr_key, UINT32 isr_num);
/* The dispatcher on board interrupt HWISR_QE; its handler at QE vector 0. */
void qeIsr(UINT32 key);
void qeErrorIsr(UINT32 key);
void qe_enableint(UINT32 isrNum);
void qe_disableint(UINT32 isrNum);
/* The handler table (NULL before qeIntcInit). */
QE_ISR_ENTRY *qe_isr_table(void);

/* ---- MURAM and SNUMs ----------------------------------------------------------------------- */

#define QE_MURAM_BYTES 0x10000u
#define QE_MURAM_NONE 0xFFFFFFFFu   /* what qe_muram_alloc gives when the area does not fit */
extern UINT32 qe_muram_alloc_base;

/* Bump allocation; align is a power of two (0 counts as 1). QE_MURAM_NONE, logged, when the
 * aligned area would pass the end of MURAM or align is not a power of two. */
UINT32 qe_muram_alloc(const char *caller, UINT32 size, UINT32 align);
UINT32 qe_muram_addr(UINT32 offset);
void qe_muram_clean(void);

#define QE_NUM_SNUMS 28u
#define QE_SNUM_NONE 0xFFu
void qe_snums_init(void);
/* The first free SNUM in table order, or QE_SNUM_NONE; the table's terminator is never given. */
UINT32 qe_get_snum(void);
void qe_put_snum(UINT32 snum);

/* ---- commands ----------------------------------------------------------------------------- */

#define QE_CMD_POLLS 10000u
/* 0, or 1 when the flag bit did not clear (logged; the command is abandoned). */
UINT32 qeIssueCmd(UINT32 cmd, UINT32 subCode, UINT32 mcn, UINT32 data);
void qeReset(void);
UINT32 qeAssignPage(UINT32 snum, UINT32 pRamBase);
/* Task side (waits with rko_task_wait): 0, 1 for an invalid pseudo-command, or the wait's
 * failure. */
UINT32 qeSetMccCommand(const char *funcName, UINT32 command);

/* ---- microcode ------------------------------------------------------------------------------ */

#define QE_UCODE_BYTES 46728u
#define QE_UCODE_TRAPS 11u
#define QE_MAX_TRAPS 16u
#define QE_IRAM_START_WORD 0x00080000u
/* The SS7 microcode image this kernel carries and its trap words. */
extern const UINT32 *const ucode;   /* QE_UCODE_BYTES */
extern const UINT32 ucode_traps[QE_UCODE_TRAPS];
UINT32 mpc8568qe_loadUCode(const UINT32 *pUcode, UINT32 ucodeSize, const UINT32 *iRamOffsets,
                           const UINT32 *pTraps, UINT32 numTraps);

/* ---- parallel I/O pins -------------------------------------------------------------------- */

typedef struct QE_IOP_CONF {
    UINT8 port;
    UINT8 pin;
    UINT32 dir;
    UINT32 open_drain;
    UINT32 assign;
} QE_IOP_CONF;
#define QE_IOP_END 0xFFFFFFFFu   /* assign of the table's last row */
#define QE_IOP_ROWS 40u
extern const QE_IOP_CONF qe_iop_conf_tab[QE_IOP_ROWS + 1];
void qe_config_iopin(UINT32 port, UINT32 pin, UINT32 dir, UINT32 open_drain, UINT32 assign);
void qe_config_ioports(void);

/* ---- MCC accessors ------------------------------------------------------------------------ */

#define QE_MCC_CHANNELS 256u
UINT32 qeGetMccCount(void);
UINT32 qeGetMccChCount(void);
UINT32 qeGetMccRelChan(UINT32 mccChan);
UINT32 qeMccChanFromInt(UINT32 mccNum, UINT32 currInt);
UINT32 qeGetMccMcodeRev(void);
UINT32 qeGetMccTstamp(void);
void qeSetMccTstampCtl(UINT32 preScaler);
UINT32 qeGetMccTstampCtl(void);
UINT32 mccWaitCommandCheck(void *checkKey, UINT32 checkValue);
UINT32 qeEnableMcc(void);
UINT32 qeDisableMcc(void);
UINT32 qeOffsetMccChPram(UINT32 mccNum, UINT32 channel);
UINT32 qeGetMccChPram(UINT32 mccNum, UINT32 channel);
UINT32 qeOffsetMccChXtra(UINT32 mccNum, UINT32 channel);
UINT32 qeGetMccChXtra(UINT32 mccNum, UINT32 channel);
UINT32 qeGetMccGlobal(UINT32 mccNum);
UINT32 qeGetMccGeneral(UINT32 siNum);

/* ---- SI accessors ------------------------------------------------------------------------- */

UINT32 qeGetSiMax(void);
UINT32 qeSiRamEntryCount(void);
UINT32 qeGetSiRam(void);
UINT32 qeGetSiRamTxBase(void);
UINT32 qeGetSiRamTxShadow(void);
UINT32 qeGetSiRamRxBase(void);
UINT32 qeGetSiRamRxShadow(void);
UINT32 qeOffsetSuperChTbl(void);
UINT32 qeGetSuperChTbl(void);
UINT32 qeGetSiCommon(void);

#ifdef __cplusplus
}
#endif
