/*
 * The TUP management data unit (event 123) and the general configuration record it carries:
 * one description of each, walked in either direction, shared by the layer and the host tools.
 *
 * A unit is a message-buffer image of 352 octets whose first 24 (the chain area and the
 * buffer indices) never reach the layer's content: on the host channel the buffer's data starts
 * at record offset 24, the event octet. The codec works on that wire unit of 328 octets; the
 * offsets below are record offsets, and TUP_MDU_WIRE turns one into a wire index.
 * Every multi-byte field is big-endian.
 */
#ifndef TUP_MDU_H
#define TUP_MDU_H

#include "ss7/gen.h"

#define TUP_EV_MDU 123          /* the event of a management data unit */
#define TUP_MDU_LEN 352         /* the whole record */
#define TUP_MDU_WIRE_OFF 24     /* record offset of the first wire octet (the event) */
#define TUP_MDU_WIRE_LEN 328    /* octets on the host channel: the buffer's end index */
#define TUP_MDU_WIRE(off) ((off) - TUP_MDU_WIRE_OFF)

/* Record offsets of the header and the request fields. */
#define TUP_MDU_EVENT 24
#define TUP_MDU_ID 28
#define TUP_MDU_CCODE 32
#define TUP_MDU_FILL1 34
#define TUP_MDU_RVALU 36
#define TUP_MDU_HDR_END 40 /* the header (TupHdrM) ends here */
#define TUP_MDU_SAPID 40
#define TUP_MDU_GROUPID 42
#define TUP_MDU_CIRCID 44
#define TUP_MDU_CIRCCNT 48
#define TUP_MDU_EVNTTYPE 50
#define TUP_MDU_ENTTYPE 51
#define TUP_MDU_DATA 52
#define TUP_MDU_DATA_LEN 300

/* Operations (evntType). */
enum {
    TUP_OP_DEFINE = 1,
    TUP_OP_GET = 2,
    TUP_OP_RESET = 3,
    TUP_OP_STATS = 4,
    TUP_OP_STATUS = 5,
    TUP_OP_TRACE = 6,
    TUP_OP_BLOCK = 8,
    TUP_OP_SWBLOCK = 9,
    TUP_OP_HWBLOCK = 10,
    TUP_OP_UNBLOCK = 11,
    TUP_OP_SWUNBLOCK = 12,
    TUP_OP_HWUNBLOCK = 13,
    TUP_OP_DELETE = 14,
    TUP_OP_ALARM = 15,
    TUP_OP_STATSRESET = 16,
    TUP_OP_QUIETRESET = 17
};

/* Elements (entType). */
enum {
    TUP_EL_GEN = 1,
    TUP_EL_NSAP = 3,
    TUP_EL_USAP = 4,
    TUP_EL_ROUTE = 10,
    TUP_EL_CIRCUIT = 35,
    TUP_EL_GROUP = 36
};

/* Result codes (ccode). */
enum {
    TUP_CC_OK = 0,
    TUP_CC_NOMEM = 1,
    TUP_CC_SAPRANGE = 2,
    TUP_CC_NOSAP = 3,
    TUP_CC_NOGROUP = 4,
    TUP_CC_NOCIRCUIT = 5,
    TUP_CC_SAPDEFINED = 6,
    TUP_CC_CIRDEFINED = 7,
    TUP_CC_UNBOUND = 9,
    TUP_CC_UNSUPPORTED = 11,
    TUP_CC_REFUSED = -1
};

#define TUP_MDU_TAG 0x214D4455u /* "!MDU" */

/* The fields of a unit (the event is the wire's first octet). */
typedef struct TupMduFields {
    U8 event;
    U32 id;
    S16 ccode;
    U32 rvalu;
    U16 sapId;
    U16 groupId;
    U32 circId;
    U16 circCnt;
    U8 evntType;
    U8 entType;
} TupMduFields;

/* Timer configuration of every management record: seconds, 0 disables. */
typedef struct TupTimerCfg {
    U8 enable;
    U16 value;
} TupTimerCfg;

#define TUP_GRP_TIMERS 21 /* t20 ... t24, t26 ... t41 */

/* Circuit-group configuration (108 octets). */
typedef struct TupGrpCfg {
    U32 altOpc;
    U32 dpc;
    U16 cic;
    U32 circId;
    U16 groupId;
    U8 range;
    U16 count;
    TupTimerCfg tmr[TUP_GRP_TIMERS];
} TupGrpCfg;

/* The post-shaped descriptor of the stack manager (16 octets). */
typedef struct TupPDesc {
    U16 dstProcId, srcProcId;
    U8 dstEnt, dstInst, srcEnt, srcInst, prior, route, event, region, pool, selector;
} TupPDesc;

/* General configuration, TUPGenParms (164 octets within the unit's data). */
typedef struct TupGenParms {
    U16 maxSaps;
    U16 maxNetSaps;
    U32 maxCircuits;
    U32 qzmonTimeout;
    U16 maxCircGrp;
    U16 maxOpcs;
    U16 maxDpcs;
    U16 maxRoutes;
    U16 alarmLevel;
    S16 poolUpper;
    S16 poolLower;
    S16 timerRes;
    TupGrpCfg dfltGrpCfg;
    TupPDesc stkMgr;
    U32 traceFlags;
    U8 chkptType;
    U8 haState;
    U8 mcState;
    TupTimerCfg mtpPauseTmr;
} TupGenParms;

#define TUP_GEN_LEN 164
#define TUP_GRPCFG_LEN 108
/* Offsets within TUPGenParms of the fields a get request replaces. */
#define TUP_GEN_HASTATE 157
#define TUP_GEN_MCSTATE 158

/* Trace control, TUPCntrl (16 octets within the unit's data). */
typedef struct TupCntrl {
    U8 action; /* 1 enable, 2 disable */
    U8 subAction;
    U32 cirId; /* for general trace requests: the mask of traceFlags bits */
} TupCntrl;

#define TUP_CNTRL_LEN 16

/* Circuit-group status, TUPGrpStatus (24 octets; its date is never filled). */
#define TUP_GRPSTA_LEN 24
#define TUP_GRPSTA_ALTOPC 8
#define TUP_GRPSTA_DPC 12
#define TUP_GRPSTA_CIC 16
#define TUP_GRPSTA_RANGE 18
#define TUP_GRPSTA_COUNT 20

/* Circuit-group statistics, TUPGrpStats (128 octets): after the date and duration (16 octets,
 * never filled) 28 counters of 4 octets, received then sent, each in this order. */
#define TUP_GRPSTS_LEN 128
enum {
    TUP_GS_HGB = 0, TUP_GS_HBA, TUP_GS_HGU, TUP_GS_HUA,
    TUP_GS_SGB, TUP_GS_SBA, TUP_GS_SGU, TUP_GS_SUA,
    TUP_GS_MGB, TUP_GS_MBA, TUP_GS_MGU, TUP_GS_MUA,
    TUP_GS_GRS, TUP_GS_GRA,
    TUP_GS_KINDS
};
#define TUP_GRPSTS_RX(kind) (16 + 4 * (kind))
#define TUP_GRPSTS_TX(kind) (16 + 4 * (TUP_GS_KINDS + (kind)))

#ifdef __cplusplus
extern "C" {
#endif

/* A wire unit (TUP_MDU_WIRE_LEN octets, event first) to fields and back; encoding writes only
 * the fields, nothing else of the unit. */
void tupMduDecode(const U8 *wire, TupMduFields *f);
void tupMduEncode(const TupMduFields *f, U8 *wire);

/* The unit's data area (TUP_MDU_DATA_LEN octets) to records and back. */
void tupGenDecode(const U8 *data, TupGenParms *g);
void tupGenEncode(const TupGenParms *g, U8 *data);
void tupGrpCfgDecode(const U8 *data, TupGrpCfg *g);
void tupGrpCfgEncode(const TupGrpCfg *g, U8 *data);
void tupCntrlDecode(const U8 *data, TupCntrl *c);
void tupCntrlEncode(const TupCntrl *c, U8 *data);

/* A wire unit's result code alone. */
S16 tupMduCcode(const U8 *wire);
void tupMduSetCcode(U8 *wire, S16 ccode);

#ifdef __cplusplus
}
#endif

#endif /* TUP_MDU_H */
