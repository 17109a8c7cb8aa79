// callmgr: the ISUP management library. Each request fills an SiMngmt image (the ISUP layer
// manager's structure) inside a 352-byte request and hands it to isupSendMgmtReq, which sends it
// to the board's ISUP task (host channel 20) and waits for its answer. Boards 0 to 32; board 0 is
// served in host byte order. The configuration records have the board's own layout (si_img.h);
// the isupInit*Cfg functions fill them with their defaults.
//
// Results: 0; 4099 management of the board not open; 4100 bad board; 4101 no answer (or a send,
// open or wait failure); 4104 refused by the board; else the value of hlk_get_last_error.
#pragma once

#include <stdint.h>

#include "si_img.h"

constexpr uint32_t ISUP_MGMT_NOT_OPEN = 4099;
constexpr uint32_t ISUP_MGMT_BAD_BOARD = 4100;
constexpr uint32_t ISUP_MGMT_NO_ANSWER = 4101;
constexpr uint32_t ISUP_MGMT_REFUSED = 4104;
constexpr unsigned ISUP_MGMT_REQ_LEN = 352;

struct SiStsDuration {
    U8 days, hours, mins, secs, tenths, fill[3];
};

// NSAP statistics: 37 transmitted counters (adrCmpltTx .. appTransTx), then 38 received.
struct SiNSapStats {
    DateTime dt;
    SiStsDuration dura;
    U32 cnt[75];
};

// Circuit statistics: 17 transmitted counters (blockTx .. cirValRspTx), then 17 received.
struct SiCirStats {
    DateTime dt;
    SiStsDuration dura;
    U32 cnt[34];
};

struct SiCirStatus {
    DateTime dt;
    U8 transState, callState, fill[2];
};

static_assert(sizeof(SiNSapStats) == 316 && sizeof(SiCirStats) == 152 &&
                  sizeof(SiCirStatus) == 12,
              "statistics and status records");

uint32_t isupInitMgmtAPI(uint32_t board, uint8_t srcch);
uint32_t isupTermMgmtAPI(uint32_t board);

// Defaults (each zero-fills the record first).
void isupInitGenCfg(SiGenCfg *cfg, uint32_t opc);
void isupInitUSapCfg(SiSAPCfg *cfg, int16_t swtch);
void isupInitNSapCfg(SiNSAPCfg *cfg, int16_t swtch);
void isupInitCircCfg(SiCirCfg *cfg, uint32_t dpc);
void isupInitRouteCfg(SiRoutCfg *cfg);

// Configuration, and its read-back (the board's stored record).
uint32_t isupGenCfg(uint32_t board, SiGenCfg *cfg);
uint32_t isupGetGenCfg(uint32_t board, SiGenCfg *cfg);
uint32_t isupUSapCfg(uint32_t board, SiSAPCfg *cfg, uint16_t sap);
uint32_t isupGetUSapCfg(uint32_t board, SiSAPCfg *cfg, uint16_t sap);
// A dstInst above 32 becomes the board number, in the caller's record too.
uint32_t isupNSapCfg(uint32_t board, SiNSAPCfg *cfg, uint16_t nsap);
uint32_t isupGetNSapCfg(uint32_t board, SiNSAPCfg *cfg, uint16_t nsap);
uint32_t isupCircCfg(uint32_t board, SiCirCfg *cfg);
uint32_t isupGetCircCfg(uint32_t board, SiCirCfg *cfg, uint32_t cirId);
uint32_t isupRouteCfg(uint32_t board, SiRoutCfg *cfg);
uint32_t isupGetRouteCfg(uint32_t board, SiRoutCfg *cfg);

// Control.
uint32_t isupResetCircuit(uint32_t board, uint32_t cirId);
uint32_t isupValidateCircuit(uint32_t board, uint32_t cirId);
uint32_t isupBlockCircuit(uint32_t board, uint32_t cirId);
uint32_t isupUnblockCircuit(uint32_t board, uint32_t cirId);
uint32_t isupDeleteCircuit(uint32_t board, uint32_t cirId);
uint32_t isupQuietReset(uint32_t board);
uint32_t isupBillingControl(uint32_t board, uint16_t enable);
uint32_t isupStatusControl(uint32_t board, uint16_t enable);
uint32_t isupTraceControl(uint32_t board, uint8_t enable, uint32_t mask);

// Statistics (the plain forms read and zero; Ex with reset 0 leaves the counters) and status.
uint32_t isupNSapStats(uint32_t board, uint16_t nsap, SiNSapStats *out);
uint32_t isupNSapStatsEx(uint32_t board, uint16_t nsap, SiNSapStats *out, uint8_t reset);
uint32_t isupCircuitStats(uint32_t board, uint32_t cirId, SiCirStats *out);
uint32_t isupCircuitStatsEx(uint32_t board, uint32_t cirId, SiCirStats *out, uint8_t reset);
uint32_t isupCircuitStatus(uint32_t board, uint32_t cirId, SiCirStatus *out);

// The sender under every request: `request` holds ISUP_MGMT_REQ_LEN bytes, the image from offset
// 16; the answer lies over it on return.
uint32_t isupSendMgmtReq(uint8_t *request, uint8_t code);
