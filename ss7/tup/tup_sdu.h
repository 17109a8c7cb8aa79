/*
 * The TUP service data unit between the layer and the host TUP application, and the records of
 * the management data unit that belong to SAPs and circuits: one description of each, walked in
 * either direction, shared by the layer and the host tools. Like the management unit, an SDU
 * travels as the 328 octets from record offset 24 on, the event first; offsets are record
 * offsets (TUP_MDU_WIRE turns one into a wire index). Big-endian.
 */
#ifndef TUP_SDU_H
#define TUP_SDU_H

#include "tup_mdu.h"

#define TUP_SDU_TAG 0x21534455u /* "!SDU" */

/* Record offsets of the SDU fields after the header it shares with the management unit. */
#define TUP_SDU_SPID 40
#define TUP_SDU_SUID 42
#define TUP_SDU_SPINSTID 44
#define TUP_SDU_SUINSTID 48
#define TUP_SDU_CIRCID 52
#define TUP_SDU_EVNTTYPE 56
#define TUP_SDU_SUBTYPE 57
#define TUP_SDU_DATA 60
#define TUP_SDU_ERRINFO 344
/* TupStaEvnt's elements: the point code's element header and value, the levels. */
#define TUP_STA_PC_PRES 68
#define TUP_STA_PC 72
#define TUP_STA_RANGE_PRES 76
#define TUP_STA_MTPCONG 340
#define TUP_STA_TASKCONG 341

/* Primitives and status subtypes. */
enum {
    TUP_PRIM_BNDREQ = 4,
    TUP_PRIM_BNDCFM = 5,
    TUP_PRIM_CONREQ = 12,
    TUP_PRIM_CONRSP = 15,
    TUP_PRIM_CNSTREQ = 88,
    TUP_PRIM_RELREQ = 92,
    TUP_PRIM_RELRSP = 95,
    TUP_PRIM_CNTRLREQ = 120,
    TUP_PRIM_STAIND = 122,
    TUP_PRIM_MGMTIND = 123
};
enum {
    TUP_ST_ERROR = 2,
    TUP_ST_PAUSE = 8,
    TUP_ST_RESUME = 9,
    TUP_ST_PRIMARY = 20,
    TUP_ST_BACKUP = 21,
    TUP_ST_STANDALONE = 22,
    TUP_ST_CONG = 23,
    TUP_ST_CONGCEASED = 24,
    TUP_ST_TASKCONG = 25,
    TUP_ST_PAUSETMR = 26
};
/* Error codes of an error indication. */
enum { TUP_ERR_NOSAP = 3, TUP_ERR_NOCIRCUIT = 5, TUP_ERR_STATE = 9, TUP_ERR_PRIMITIVE = 10, TUP_ERR_UNBOUND = 519 };

typedef struct TupSduFields {
    U8 event;
    U32 id;
    S16 ccode;
    U16 spId, suId;
    U32 spInstId, suInstId, circId;
    U8 evntType, subType;
} TupSduFields;

typedef struct TupErrInfo {
    U8 origIndType, origEvntType;
    U32 errorCode;
} TupErrInfo;

/* The status event's point code, levels (the rest of TupStaEvnt is the call machines'). */
typedef struct TupStaFields {
    U8 pcPres;
    U32 pointCode;
    U8 mtpCongestionLvl, tupTaskcongestionLvl;
} TupStaFields;

/* Network SAP configuration, TUPNSapCfg (16 octets). */
typedef struct TupNSapCfg {
    S16 spId, mtpSpId, switchType;
    U8 ssf, priority;
    U32 orgPointCode;
    U8 traceInd;
} TupNSapCfg;
#define TUP_NSAPCFG_LEN 16
#define TUP_NSAPSTS_LEN 24

/* User SAP configuration, TUPUSapCfg (52 octets): the levels and the threshold table. */
typedef struct TupUSapCfg {
    S16 switchType;
    S16 qCongOnset[3], qCongAbate[3]; /* levels 1 to 3 */
    struct {
        S16 onset, abatement;
    } userQTble[8];
    U8 userQueue, userQcongLvl, currInbCongLvl, currOutbCongLvl;
} TupUSapCfg;
#define TUP_USAPCFG_LEN 52
#define TUP_USAPSTS_LEN 12

/* Circuit configuration, TUPCircCfg (104 octets). */
#define TUP_CIR_TIMERS 20 /* t1 ... t19, t25 */
typedef struct TupCircCfg {
    U32 circuitId;
    U16 cic;
    U32 altOrgPointCode, dstPointCode;
    U16 groupId, numCircs;
    S16 switchType;
    U16 nsapId;
    TupTimerCfg tmr[TUP_CIR_TIMERS];
} TupCircCfg;
#define TUP_CIRCCFG_LEN 104
#define TUP_CIRCSTS_LEN 224
#define TUP_CIRCSTA_LEN 12
/* TUPCircStatus: the date and time as sent, then the two states. */
#define TUP_CIRCSTA_CIRSTATE 8
#define TUP_CIRCSTA_CALLSTATE 10

/* The data trace, TUPTrc, within a trace record's data. */
#define TUP_TRC_EVNT 8
#define TUP_TRC_DPC 12
#define TUP_TRC_LENGTH 16
#define TUP_TRC_PARM 20
#define TUP_TRC_PARM_LEN 280

#ifdef __cplusplus
extern "C" {
#endif

void tupSduDecode(const U8 *wire, TupSduFields *f);
void tupSduEncode(const TupSduFields *f, U8 *wire);
void tupErrDecode(const U8 *wire, TupErrInfo *e);
void tupErrEncode(const TupErrInfo *e, U8 *wire);
void tupStaDecode(const U8 *wire, TupStaFields *s);
void tupStaEncode(const TupStaFields *s, U8 *wire);

/* Records within a management unit's data area. */
void tupNSapDecode(const U8 *data, TupNSapCfg *c);
void tupNSapEncode(const TupNSapCfg *c, U8 *data);
void tupUSapDecode(const U8 *data, TupUSapCfg *c);
void tupUSapEncode(const TupUSapCfg *c, U8 *data);
void tupCircDecode(const U8 *data, TupCircCfg *c);
void tupCircEncode(const TupCircCfg *c, U8 *data);

#ifdef __cplusplus
}
#endif

#endif /* TUP_SDU_H */
