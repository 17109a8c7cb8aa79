// connctl: the board's SCCP for host applications, at the layer's user interface: unit data,
// subsystem coordination and state, and the connection-oriented primitives. Requests are packed
// into a command buffer (the board's message buffer image) and handed to the SCCP service of
// the host messaging framework (vxa, service 0x26); indications come back the same way and are
// decoded into an event header and an event record. Every export keeps nothing between calls.
#pragma once

#include <stdint.h>

// ---- results
#define SCCP_OK 0u
#define SCCP_PACK_BOUND 0x260001u // a request beyond what the buffer may take, nothing sent
#define SCCP_DECODE 0x260002u     // an indication ended inside a field, or beyond a field's room
#define SCCP_CONG_ACKED 0x260006u // a congestion indication, acknowledged

// ---- the command buffer
#define SCCP_CMDBUF_DATA 1410
#define SCCP_CMDBUF_START 1261 // requests are packed backwards from here
#define SCCP_CMDBUF_FLOOR 44   // the lowest start a byte may still be stored below

typedef struct {
    int16_t start; // host byte order
    int16_t end;
    uint8_t data[SCCP_CMDBUF_DATA];
} SccpCmdBuffer;

#define SCCP_CLASSIC_CALLER 8192u

// ---- records (host byte order)

typedef struct {
    int16_t suId, spId;
    uint32_t suInstId, spInstId;
} SccpConnId;

#define SCCP_MAX_DIGITS 32 // digit octets of an address

typedef struct {
    uint8_t pres;     // 1 present
    uint16_t sw;      // 2 ANSI, any other value ITU
    uint8_t ssnInd, pcInd;
    uint8_t gtFormat; // global title indicator 0..15
    uint8_t rtgInd;   // 1 routed on SSN, 0 on global title
    uint32_t pc;
    uint8_t niInd, ssn;
    uint8_t tType, encSch, numPlan, natAddr;
    uint8_t spare;
    uint8_t digitCount;
    uint8_t digits[SCCP_MAX_DIGITS]; // the address signals as stored octets
} SccpAddr;

#define SCCP_DATA_LEN 1410 // the user data a record holds: the whole command buffer's data

typedef struct {
    uint8_t pres;
    uint16_t len;
    uint8_t data[SCCP_DATA_LEN];
} SccpData;

typedef struct {
    uint8_t pClass, retOpt;
    SccpAddr cdAddr, cgAddr;
    uint8_t esc;
    SccpData data;
} SccpUDatRec;

typedef struct {
    uint8_t pClass, retOpt;
    SccpAddr cdAddr, cgAddr;
    uint8_t credit;
    uint8_t rcs;       // receipt confirmation; conState of an information indication
    uint8_t eds;       // expedited data selection; conType of an information indication
    uint8_t infCredit; // credit of an information indication
    SccpData data;
} SccpConRec;

typedef struct {
    uint8_t orig, rsn;
    SccpAddr rspAddr;
    SccpData data;
} SccpRelRec;

typedef struct {
    uint8_t reserved; // not touched
    uint8_t event;
    uint8_t info; // rsn (information), ret (notice), type (congestion), uStat (run state)
    int16_t suId;
    SccpConnId conId;
    uint32_t pc1; // opc (unit data, notice, connect, information), apc (state), aDpc (pc state)
    uint32_t pc2; // opc of state and point code state indications
} SccpEvntHdr;

// The caller's event area: a record, or the small fields in its first octets (state: aSsn,
// smi, uStat; coordination: aSsn; point code state: sps third; congestion: uStat third; reset:
// rsn first).
typedef union {
    SccpUDatRec uDat;
    SccpConRec con;
    SccpRelRec rel;
    SccpData data;
    uint8_t small[4];
} SccpEvntUnion;

// ---- events
#define SCCP_EV_BNDCFM 176
#define SCCP_EV_UDATIND 177
#define SCCP_EV_NOTICE 178
#define SCCP_EV_CORDIND 179
#define SCCP_EV_CORDCFM 180
#define SCCP_EV_STEIND 181
#define SCCP_EV_PCSTEIND 182
#define SCCP_EV_CONIND 183
#define SCCP_EV_CONCFM 184
#define SCCP_EV_DATIND 185
#define SCCP_EV_EDATIND 186
#define SCCP_EV_RSTIND 187
#define SCCP_EV_RSTCFM 188
#define SCCP_EV_DACKIND 189
#define SCCP_EV_DISIND 190
#define SCCP_EV_INFIND 191
#define SCCP_EV_INACTIND 224
#define SCCP_EV_CONGIND 237
#define SCCP_EV_RUNSTEIND 239

#ifdef __cplusplus
extern "C" {
#endif

// The trace flag: when set, each codec operation is named and a refused request's buffer
// dumped. Clear at load unless $QZ_CONNCTL_DEBUG is set (and not "0").
extern uint16_t sccpDebugFlag;

uint32_t SCCPSpiUDataRqst(uint32_t ctx, uint16_t spId, const SccpUDatRec *rec, uint16_t caller);
uint32_t SCCPSpiCoordRqst(uint32_t ctx, uint16_t spId, const uint8_t *aSsn, uint16_t caller);
uint32_t SCCPSpiCoordResp(uint32_t ctx, uint16_t spId, const uint8_t *aSsn, uint16_t caller);
uint32_t SCCPSpiStateRqst(uint32_t ctx, uint16_t spId, uint8_t aSsn, uint8_t uStat,
                          uint16_t caller);
uint32_t SCCPSpiConnectRqst(uint32_t ctx, const SccpConnId *id, const SccpConRec *rec,
                            uint16_t caller);
uint32_t SCCPSpiConnectResp(uint32_t ctx, const SccpConnId *id, const SccpConRec *rec,
                            uint16_t caller);
uint32_t SCCPSpiDataRqst(uint32_t ctx, const SccpConnId *id, const SccpData *data, uint16_t caller);
uint32_t SCCPSpiEDataRqst(uint32_t ctx, const SccpConnId *id, const SccpData *data,
                          uint16_t caller);
uint32_t SCCPSpiResetRqst(uint32_t ctx, const SccpConnId *id, const uint8_t *rsn, uint16_t caller);
uint32_t SCCPSpiResetResp(uint32_t ctx, const SccpConnId *id, uint16_t caller);
uint32_t SCCPSpiDAckRqst(uint32_t ctx, const SccpConnId *id, const void *unused, uint16_t caller);
uint32_t SCCPSpiReleaseRqst(uint32_t ctx, const SccpConnId *id, const SccpRelRec *rec,
                            uint16_t caller);
uint32_t SCCPSpiConnAuditRqst(uint32_t ctx, const SccpConnId *id, uint16_t caller);
uint32_t SCCPSpiInactResp(uint32_t ctx, const SccpConnId *id, uint16_t caller);

// The next indication: the header and the event area are cleared, then filled from the
// indication's event. 0 (event 0: nothing waited), SCCP_DECODE, SCCP_CONG_ACKED, or the
// framework's error.
uint32_t SCCPSpiRetrieveMessage(uint32_t ctx, SccpEvntUnion *evnt, SccpEvntHdr *hdr,
                                uint32_t reserved, uint16_t caller);

// The classic exports: caller word 8192; a failure is reported through dispApiError.
uint32_t SCCPUDataRqst(uint32_t ctx, uint16_t spId, const SccpUDatRec *rec);
uint32_t SCCPCoordRqst(uint32_t ctx, uint16_t spId, const uint8_t *aSsn);
uint32_t SCCPCoordResp(uint32_t ctx, uint16_t spId, const uint8_t *aSsn);
uint32_t SCCPStateRqst(uint32_t ctx, uint16_t spId, uint8_t aSsn, uint8_t uStat);
uint32_t SCCPConnectRqst(uint32_t ctx, const SccpConnId *id, const SccpConRec *rec);
uint32_t SCCPConnectResp(uint32_t ctx, const SccpConnId *id, const SccpConRec *rec);
uint32_t SCCPDataRqst(uint32_t ctx, const SccpConnId *id, const SccpData *data);
uint32_t SCCPEDataRqst(uint32_t ctx, const SccpConnId *id, const SccpData *data);
uint32_t SCCPResetRqst(uint32_t ctx, const SccpConnId *id, const uint8_t *rsn);
uint32_t SCCPResetResp(uint32_t ctx, const SccpConnId *id);
uint32_t SCCPDAckRqst(uint32_t ctx, const SccpConnId *id, const void *unused);
uint32_t SCCPReleaseRqst(uint32_t ctx, const SccpConnId *id, const SccpRelRec *rec);
uint32_t SCCPConnAuditRqst(uint32_t ctx, const SccpConnId *id);
uint32_t SCCPInactResp(uint32_t ctx, const SccpConnId *id);
uint32_t SCCPRetrieveMessage(uint32_t ctx, SccpEvntUnion *evnt, SccpEvntHdr *hdr, uint32_t reserved);

#ifdef __cplusplus
}
#endif
