/* What the circuit-group procedures share: range-and-status bits, limits and checks, the group
 * record of a procedure, and the messages and indications of a group. */
#ifndef SI_GRP_H
#define SI_GRP_H

#include "si_sup.h"

/* status bits a range may carry, and the bound a range value stays below: 24 in the ANSI
 * variants, 32 in the others */
inline U32 siGrpLimit(S16 sw) { return siIsAnsi(sw) ? 24 : 32; }
inline bool siGrpBit(const SiRangStat &rs, U32 i)
{
    return rs.status.pres && i / 8 < rs.status.len && (rs.status.val[i / 8] >> (i % 8) & 1) != 0;
}
inline void siGrpSetBit(SiRangStat &rs, U32 i, bool on)
{
    if (i / 8 >= SI_TKNSTR_LEN)
        return;
    U8 m = static_cast<U8>(1u << (i % 8));
    U8 &o = rs.status.val[i / 8];
    o = static_cast<U8>(on ? o | m : o & ~m);
}
U32 siGrpBits(const SiRangStat &rs);
/* the type indicator 1 gives a hardware group (1), any other value a maintenance group (2) */
inline U8 siGrpType(const SiCirGrpSupMTypInd &t)
{
    return t.typeInd.pres && t.typeInd.val == 1 ? 1 : 2;
}

struct SiGrpRef {
    SiCirGrp *g;
    bool created;
};
/* The record of the procedure (found, or made with the given range and type indicator). */
SiGrpRef siGrpGet(SiCirCb *first, const SiRangStat &rs, U8 type, U8 dir,
                  const SiRangStat *rsInit, const SiCirGrpSupMTypInd *tInit);
SiCirGrp *siGrpFind(const SiCirCb *first, U8 range, U8 type, U8 dir);

/* A received group message dropped: "Discarding NAME for CIC c: reason" printed and counted on
 * the range's first circuit (SI_CS_GRPDISC). */
void siGrpDiscard(SiCirCb *first, const char *name, const char *reason);
/* Why a received message's range and status cannot be taken (nullptr: they can): absent, range
 * 0, with `status` a status field of the wrong length, with `rangeLimit` a range beyond the
 * variant's circuits; the text goes into buf (64 octets). */
const char *siGrpRangeFault(const SiRangStat &rs, S16 sw, bool status, bool rangeLimit, char *buf);

/* The user's request: 0, or the cause it is refused with (88, 111, 100). */
U8 siGrpReqChk(const SiCirCb *first, const SiRangStat &rs, bool checkBits);
/* A received CGB, CGU, CGBA or CGUA that may be handled (else dropped or answered with a
 * confusion here). */
bool siGrpRxChk(SiCirCb *first, const SiCirGrpBlk &b, const char *name);

void siGrpSend(SiCirGrp *g, U8 type, SiAllPdus *pdu);
void siGrpStaInd(SiCirCb *first, U8 eventType, SiAllPdus *pdu);
void siGrpErrInd(SiCirCb *first, U8 cause);

S16 siCirGrQuerReq(SiCirCb *first, SiAllPdus *pdu);
S16 siCirGrResReq(SiCirCb *first, SiAllPdus *pdu);
S16 siCirGrQuer(SiCirCb *first, SiAllPdus *pdu);
S16 siCirGrQuerAck(SiCirCb *first, SiAllPdus *pdu);
S16 siCirGrRes(SiCirCb *first, SiAllPdus *pdu);
S16 siCirGrResAck(SiCirCb *first, SiAllPdus *pdu);

/* The answer to a CQM whose range starts at `cic` (first circuit or not configured): a CQR
 * with one state octet per position (ANSI92: a UCIC for each CIC that is not configured). */
void siAnsCqm(SiCb *n, U32 cic, Dpc opc, Dpc dpc, LnkSel sls, const SiRangStat &q);

/* The group blocking machine (si_grsup.cpp): the user's requests and responses and the far
 * end's messages, by the record's state; siGrpCol gives a state's column (-1: none). */
enum SiGrpEv : U8 {
    SI_GEV_BLKREQ, SI_GEV_UBLREQ, SI_GEV_BLKRSP, SI_GEV_UBLRSP,
    SI_GEV_CGB, SI_GEV_CGBA, SI_GEV_CGU, SI_GEV_CGUA, SI_GRP_EVENTS
};
enum : U8 { SI_GRP_COLS = 8 };
int siGrpCol(U8 state);

#endif /* SI_GRP_H */
