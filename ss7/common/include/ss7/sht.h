/*
 * High-availability control interface (SHT): a system manager's requests to bind and enable, or
 * unbind and disable, a layer's service access points, and their confirms, in packed form.
 * Event codes 224 and 225 coincide with the health monitor's run-state and link-state messages,
 * which the runtime consumes before any layer sees them.
 */
#ifndef SS7_SHT_H
#define SS7_SHT_H

#include "ss7/cm_gen.h"

#ifdef __cplusplus
extern "C" {
#endif

#define EVTSHTCNTRLREQ 224
#define EVTSHTCNTRLCFM 225

#define SHT_REQTYPE_BND_ENA 1
#define SHT_REQTYPE_UBND_DIS 2

/* SLogError numbers of the packers. */
#define ESHT_NOBUF 1
#define ESHT_PACK 2
#define ESHT_UNPACK 3

typedef struct shtHeader {
    U32 transId;
    Selector selector;
    Prior prior;
    Route route;
    U8 spare;
    MemoryId mem;
} ShtHeader;

typedef struct shtGrpBndInfo {
    U8 grpType;
    U8 spare;
    ProcId dstProcId;
    EntityId dstEnt;
} ShtGrpBndInfo;

typedef struct shtCntrlReqEvnt {
    ShtHeader hdr;
    U8 reqType;
    U8 spare[3];
    union {
        ShtGrpBndInfo bndEna;
        ShtGrpBndInfo ubndDis;
    } s;
} ShtCntrlReqEvnt;

typedef struct shtCntrlCfmEvnt {
    U32 transId;
    CmStatus status;
} ShtCntrlCfmEvnt;

typedef S16 (*ShtCntrlReq)(Pst *pst, ShtCntrlReqEvnt *req);
typedef S16 (*ShtCntrlCfm)(Pst *pst, ShtCntrlCfmEvnt *cfm);

S16 cmPkShtHeader(ShtHeader *hdr, Buffer *mBuf);
S16 cmUnpkShtHeader(ShtHeader *hdr, Buffer *mBuf);
S16 cmPkShtCntrlReqEvnt(ShtCntrlReqEvnt *req, Buffer *mBuf);
S16 cmUnpkShtCntrlReqEvnt(ShtCntrlReqEvnt *req, Buffer *mBuf);
S16 cmPkShtCntrlCfmEvnt(ShtCntrlCfmEvnt *cfm, Buffer *mBuf);
S16 cmUnpkShtCntrlCfmEvnt(ShtCntrlCfmEvnt *cfm, Buffer *mBuf);

S16 cmPkMiShtCntrlReq(Pst *pst, ShtCntrlReqEvnt *req);
S16 cmPkMiShtCntrlCfm(Pst *pst, ShtCntrlCfmEvnt *cfm);
S16 cmUnpkMiShtCntrlReq(ShtCntrlReq func, Pst *pst, Buffer *mBuf);
S16 cmUnpkMiShtCntrlCfm(ShtCntrlCfm func, Pst *pst, Buffer *mBuf);

#ifdef __cplusplus
}
#endif

#endif /* SS7_SHT_H */
