// The MPC8568E's start-up as the first component of the board, its interrupt controller's
// defaults and task-priority coupling, and one accessor per register block. Accessors give
// board addresses (registers are reached with plat_reg_*); an index out of range is logged and
// the block's first element is given instead (the UCCs give 0).
#pragma once
#include "rko/qzspec.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Component start-up: the steps in order, the first failure ends them; registers "mpc". */
UINT32 m8568_init(RKOCOMP *comp);
/* Interrupt controller defaults. 0. */
UINT32 m8568_pic_init(void);
/* Called by the scheduler with the priority of the task it switches to. */
void set_pic_task_prio(UINT32 prio);
/* Registers the console set "mpc". */
UINT32 mpc_cmds(void);

/* Stops the DMA channels, their counts and status cleared. 0. */
UINT32 m8568_dma_init(void);

/* ---- register blocks ---------------------------------------------------------------------- */

UINT32 mpcGetCcsr(void);
UINT32 mpcGetLaw(void);
UINT32 mpcGetGeneral(void);
UINT32 mpcGetLawWin(UINT32 window);
UINT32 mpcGetEcm(void);
UINT32 mpcGetDram(void);
UINT32 mpcGetDramCsBounds(UINT32 cs);
UINT32 mpcGetDramCsConfig(UINT32 cs);
UINT32 mpcGetI2C(UINT32 controller);   /* 1-2 */
UINT32 mpcGetDuart(void);
UINT32 mpcGetDuartUart(UINT32 uart);
UINT32 mpcGetLbus(void);
UINT32 mpcGetLbusBase(UINT32 bank);
UINT32 mpcGetLbusMxmr(UINT32 upm);
UINT32 mpcGetOcean(void);
UINT32 mpcGetPci(void);
UINT32 mpcGetPciOut(UINT32 window);
UINT32 mpcGetPciIn(UINT32 window);
UINT32 mpcGetPex(void);
UINT32 mpcGetPexOut(UINT32 window);
UINT32 mpcGetPexIn(UINT32 window);
UINT32 mpcGetL2Cache(void);
UINT32 mpcGetL2CacheExtWrite(UINT32 index);
UINT32 mpcGetL2CacheSrBar(UINT32 index);
UINT32 mpcGetDma(void);
UINT32 mpcGetDmaChan(UINT32 channel);
UINT32 mpcGetEtsec(UINT32 etsec_number);   /* 1-2 */
UINT32 mpcGetEtsecTbptr(UINT32 etsec_number, UINT32 ring_index);
UINT32 mpcGetEtsecTbase(UINT32 etsec_number, UINT32 ring_index);
UINT32 mpcGetEtsecRbptr(UINT32 etsec_number, UINT32 ring_index);
UINT32 mpcGetEtsecRbase(UINT32 etsec_number, UINT32 ring_index);
UINT32 mpcGetEtsecMacAddr(UINT32 etsec_number, UINT32 mac_index);
UINT32 mpcGetEtsecIGAddr(UINT32 etsec_number, UINT32 gaddr_index);
UINT32 mpcGetEtsecGAddr(UINT32 etsec_number, UINT32 gaddr_index);
UINT32 mpcGetTlu(void);
UINT32 mpcGetTluMbank(UINT32 bank_index);
UINT32 mpcGetTluPtbl(UINT32 ptbl_index);
UINT32 mpcGetTluKDB(UINT32 kdb_index);
UINT32 mpcGetSec(void);
UINT32 mpcGetPic(void);
UINT32 mpcGetPicIIDR(UINT32 ipi_index);
UINT32 mpcGetPicIIVPR(UINT32 ipi_index);
UINT32 mpcGetPicGtimer(UINT32 gtimer_index);
UINT32 mpcGetPicPerfMon(UINT32 perfmon_index);
UINT32 mpcGetPicMreg(UINT32 msg_index);
UINT32 mpcGetPicShMsgSig(UINT32 smsig_index);
UINT32 mpcGetPicEI(UINT32 ei_index);
UINT32 mpcGetPicII(UINT32 ii_index);
UINT32 mpcGetPicMI(UINT32 mi_index);
UINT32 mpcGetPicMSI(UINT32 msi_index);
UINT32 mpcGetPicIPIDR(UINT32 ipi_index);
UINT32 mpcGetSrio(void);
UINT32 mpcGetDevUtils(void);
UINT32 mpcGetDevUtilsQePmux(UINT32 pmux_index);
UINT32 mpcGetDevUtilsPmc(UINT32 counter);
UINT32 mpcGetQE(void);
UINT32 mpcGetIRAM(void);
UINT32 mpcGetINTC(void);
UINT32 mpcGetCP(void);
UINT32 mpcGetCMX(void);
UINT32 mpcGetTimers(void);
UINT32 mpcGetSPI(UINT32 spi);
UINT32 mpcGetMCC(void);
UINT32 mpcGetBRG(UINT32 brg);
UINT32 mpcGetSI(void);
UINT32 mpcGetSirt(void);
UINT32 mpcGetUCC(UINT32 ucc);           /* 1-8; 0 for another number */
UINT32 mpcGetUPC1(void);
UINT32 mpcGetUPC2(void);
UINT32 mpcGetSDMA(void);
UINT32 mpcGetDebug(void);
UINT32 mpcGetRISCSP(UINT32 risc);
UINT32 mpcGetMURAM(void);

#ifdef __cplusplus
}
#endif
