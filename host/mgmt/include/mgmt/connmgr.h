// connmgr, the SCCP management library of host programs: the layer's configuration records with
// their default fillers, and one sender per record that hands the layer's own SpMngmt image to
// the board's SCCP task (board channel 30) over mgmtbase and hlk, one request per board at a
// time, and returns the confirm's result. Also the BCD converters of global titles and address
// masks. Records in host order; the images big-endian.
#pragma once

#include <stdint.h>

// ---- results: 0, the layer's confirm results (4104-4113) or the library's own
#define SCCP_SUCCESS 0u
#define SCCP_MGMT_BASE 4096u
#define SCCP_OVERRUN 4097u
#define SCCP_UNDERRUN 4098u
#define SCCP_UNBOUND 4099u
#define SCCP_BOARD 4100u   // a board number out of range
#define SCCP_DRIVER 4101u  // the driver could not be opened or did not take the request
#define SCCP_NOMSG 4102u
#define SCCP_NOTBOUND 4103u
#define SCCP_RESOURCES 4104u
#define SCCP_UNINIT 4105u  // SccpMgmtInit was not called for the board
#define SCCP_TOOMANY 4106u
#define SCCP_INSTANCE 4107u
#define SCCP_TIMEOUT 4108u // no answer within 5000 ms
#define SCCP_SWTYPE 4109u
#define SCCP_PARAM 4110u
#define SCCP_NOGENCFG 4111u
#define SCCP_NOTFOUND 4112u
#define SCCP_EXCEEDMAXCFG 4113u
#define SCCP_INTERNAL 4114u
#define SCCP_BUFLEN 4115u   // more than 64 digits
#define SCCP_BADDIGIT 4116u // a character that is not a digit (or a mask's X/F)
#define SCCP_MAXROUTES 4117u
#define SCCP_NULLPTR 4118u
#define SCCP_TIMERVALUE 4119u
#define SCCP_HOPCOUNT 4120u
#define SCCP_POINTCODE 4121u
#define SCCP_RANGE 4122u

#define SCCP_MAX_BOARD 32
#define SCCP_MGMT_LIST 8   // point codes, OPCs, subsystems of a list
#define SCCP_MGMT_MASKS 4
#define SCCP_MGMT_BCD 32   // BCD octets of a global title or mask

typedef struct {
    uint8_t enable;
    uint16_t value;
} SccpTmrCfg;

typedef struct {
    uint8_t length; // octets of bcd
    uint8_t bcd[SCCP_MGMT_BCD];
} SccpBcd;

typedef struct {
    uint8_t maxSaps, maxNSaps;
    uint16_t maxScli, maxAddrs, maxRtes;
    uint8_t DefRouting, ConnDrop;
    uint16_t maxAdjDpc, maxMsgDrn, maxXUDTs, maxXUDTref;
    uint8_t status;
    uint8_t pcFormat; // the point-code display format
    uint16_t sogThresh;
    uint16_t scliTimeRes, rteTimeRes, sapTimeRes, nsapTimeRes, xrefTimeRes, asmbTimeRes;
    SccpTmrCfg scliTimer, sstTimer, nsapTimer, srtTimer, ignoreTimer, coordTimer, xrefFrzTimer,
        defAsmbTmr;
    uint8_t smEntity; // the host channel of the layer's unsolicited reports
    uint16_t maxConn, connThresh, queueThresh, conTimeRes, frzTimeRes;
    SccpTmrCfg freezeTimer, connTimer, txInactTimer, rxInactTimer, relTimer, repRelTimer,
        intvalTimer, guardTimer, resetTimer, aicTimer, aicRespTimer, acrTimer;
    uint8_t alarmLevel, traceFlags;
    uint32_t memThresh1, memThresh2, memThresh3;
} SccpGenCfg;

typedef struct {
    uint32_t opc;
    uint8_t numConPc;
    uint32_t conPcList[SCCP_MGMT_LIST];
} SccpAltOpc;

typedef struct {
    uint16_t swType;
    uint8_t selector;
    uint8_t bkupPcInd;
    uint32_t bkupPc;
    uint8_t numConPc; // the section's own concerned point codes (no alternate OPC)
    uint32_t conPcList[SCCP_MGMT_LIST];
    uint8_t numAltPc;
    SccpAltOpc altPc[SCCP_MGMT_LIST];
    uint8_t useMsk;
    SccpBcd addrMsk[SCCP_MGMT_MASKS];
    uint8_t hopCnt;
    uint32_t qThresh1, qThresh2, qThresh3;
    uint8_t inactCtrl;
} SccpUSapCfg;

typedef struct {
    uint16_t swType;
    uint32_t dpc;
    uint8_t dpcLen; // 0 14-bit, 1 24-bit
    uint16_t maxMsgLen, txQThr;
    uint8_t useMsk;
    SccpBcd addrMsk[SCCP_MGMT_MASKS];
    uint8_t hopCnt, ssf, niInd;
    int16_t spId; // MTP3's SAP (the NSAP's number)
} SccpNSapCfg;

typedef struct {
    uint16_t swType;
    uint8_t pres, niInd, rtgInd, ssnInd, pcInd, ssn;
    uint32_t pc;
    uint8_t format; // global title format 0..4
    uint8_t tType, numPlan, encSch, natAddr, oddEven;
    SccpBcd digits;
} SccpMgmtAddr;

typedef struct {
    SccpBcd gtI; // the incoming global title
    uint8_t replGt;
    SccpMgmtAddr addr; // the outgoing address
} SccpAddrMapCfg;

typedef struct {
    uint16_t swType;
    uint8_t ssn, status, bkupPcInd, upOnResume, numConPc;
    uint32_t bkupPc;
    uint32_t conPcList[SCCP_MGMT_LIST];
} SccpSsnCfg;

typedef struct {
    uint32_t opc;
    uint8_t status; // 0x01 available, 0x04 translator, 0x08 adjacent
} SccpRteOpc;

typedef struct {
    uint16_t swType;
    uint8_t bkupPcInd, ssf;
    uint32_t dpc;
    uint8_t numAltOpc;
    SccpRteOpc altOpc[SCCP_MGMT_LIST];
    uint32_t bkupPc;
    uint8_t numSsns;
    SccpSsnCfg ssnList[SCCP_MGMT_LIST];
} SccpRouteCfg;

#ifdef __cplusplus
extern "C" {
#endif

// Dumps each image sent and each answer on standard output when set.
extern int bSccpMgmtDebug;

uint32_t SccpMgmtInit(uint32_t board, uint8_t srcch, uint32_t option);
uint32_t SccpMgmtTerm(uint32_t board);

uint32_t SccpInitGenCfg(SccpGenCfg *cfg);
uint32_t SccpInitUSapCfg(SccpUSapCfg *cfg, uint16_t swType);
uint32_t SccpInitNSapCfg(SccpNSapCfg *cfg, uint16_t nsap, uint32_t dpc, uint16_t swType);
uint32_t SccpInitAddrCfg(SccpAddrMapCfg *cfg, const uint8_t *bcd, uint8_t octets);
uint32_t SccpInitRteCfg(SccpRouteCfg *cfg, uint32_t dpc);

uint32_t SccpSetGenCfg(uint32_t board, const SccpGenCfg *cfg);
uint32_t SccpSetUSapCfg(uint32_t board, const SccpUSapCfg *cfg, uint16_t sap);
uint32_t SccpSetNSapCfg(uint32_t board, const SccpNSapCfg *cfg, uint16_t nsap);
uint32_t SccpSetAddrCfg(uint32_t board, const SccpAddrMapCfg *cfg);
uint32_t SccpSetRteCfg(uint32_t board, const SccpRouteCfg *cfg);

// Decimal digits (a mask: digits, X or F for any) to BCD, low digit first: 0, SCCP_BUFLEN for more
// than 64 characters or than the output holds, SCCP_BADDIGIT for another character; *count the
// digits converted.
uint32_t SccpAsciiNumToBcd(const char *digits, uint8_t *out, uint32_t outLen, uint32_t *count);
uint32_t SccpAsciiMaskToBcd(const char *mask, uint8_t *out, uint32_t outLen, uint32_t *count);
// BCD back to text: `count` digits into out (at least count + 1 characters).
uint32_t SccpBcdNumToAscii(const uint8_t *bcd, uint32_t count, char *out, uint32_t outLen);
uint32_t SccpBcdMaskToAscii(const uint8_t *bcd, uint32_t count, char *out, uint32_t outLen);

#ifdef __cplusplus
}

namespace connmgr {

// The layer's own copy of an element: `image` (516 octets, as a sender writes it: the header's
// element, first instance and the record's key fields) is sent as a read-back (elmntInst3 1)
// and comes back as the layer filled it; the confirm's result.
uint32_t ReadBack(uint32_t board, uint8_t *image);
// A record's image as its sender writes it (for ReadBack's key and for comparisons).
void GenImage(const SccpGenCfg &c, uint8_t *image);
void USapImage(const SccpUSapCfg &c, uint16_t sap, uint8_t *image);
void NSapImage(const SccpNSapCfg &c, uint16_t nsap, uint8_t inst, uint8_t *image);
void AddrImage(const SccpAddrMapCfg &c, uint8_t *image);
void RouteImage(const SccpRouteCfg &c, uint8_t *image);

} // namespace connmgr
#endif
