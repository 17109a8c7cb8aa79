/*
 * MTP3 service interface (SNT) between an MTP3 provider (MTP3 or M3UA) and its users (ISUP,
 * SCCP, TUP) when they sit in different task modules: the event codes and the packed form of
 * every primitive. Packers build the Buffer and post it; unpackers read it, free it (the
 * unit-data primitives hand the remaining content, the user data, on) and call the handler.
 * Every failure frees the Buffer and is reported with SLogError.
 */
#ifndef SS7_SNT_H
#define SS7_SNT_H

#include "ss7/ssi.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef U32 Dpc;
typedef U8 SrvInfo;
typedef U8 LnkSel;
typedef U8 Priority;

#define EVTSNTBNDREQ 0x04
#define EVTSNTBNDCFM 0x05
#define EVTSNTUBNDREQ 0x08
#define EVTSNTUDATREQ 0x18
#define EVTSNTUDATIND 0x1A
#define EVTSNTFLCREQ 0x28
#define EVTSNTFLCIND 0x2A
#define EVTSNTSTAIND 0x7A
#define EVTSNTSTAREQ 0x80
#define EVTSNTSTACFM 0x81

typedef S16 (*SntBndReq)(Pst *pst, SuId suId, SpId spId, SrvInfo sInfo);
typedef S16 (*SntUbndReq)(Pst *pst, SpId spId);
typedef S16 (*SntUDatReq)(Pst *pst, SpId spId, Dpc opc, Dpc dpc, SrvInfo sInfo, LnkSel sls,
                          Priority prior, Buffer *mBuf);
typedef S16 (*SntStaReq)(Pst *pst, SpId spId, Dpc dpc);
typedef S16 (*SntFlcReq)(Pst *pst, SpId spId, Action action);
typedef S16 (*SntBndCfm)(Pst *pst, SuId suId, U8 status);
typedef S16 (*SntUDatInd)(Pst *pst, SuId suId, Dpc cgAdr, Dpc cdAdr, SrvInfo srvInfo,
                          LnkSel lnkSel, Buffer *mBuf);
typedef S16 (*SntFlcInd)(Pst *pst, SuId suId, Action action);
typedef S16 (*SntStaInd)(Pst *pst, SuId suId, Dpc adr, Dpc opc, Status status, Priority prior);
typedef S16 (*SntStaCfm)(Pst *pst, SuId suId, Dpc adr, Status status, Priority congLevel);

S16 cmPkSntBndReq(Pst *pst, SuId suId, SpId spId, SrvInfo sInfo);
S16 cmPkSntUbndReq(Pst *pst, SpId spId);
S16 cmPkSntUDatReq(Pst *pst, SpId spId, Dpc opc, Dpc dpc, SrvInfo sInfo, LnkSel sls,
                   Priority prior, Buffer *mBuf);
S16 cmPkSntStaReq(Pst *pst, SpId spId, Dpc dpc);
S16 cmPkSntFlcReq(Pst *pst, SpId spId, Action action);
S16 cmPkSntBndCfm(Pst *pst, SuId suId, U8 status);
S16 cmPkSntUDatInd(Pst *pst, SuId suId, Dpc cgAdr, Dpc cdAdr, SrvInfo srvInfo, LnkSel lnkSel,
                   Buffer *mBuf);
S16 cmPkSntFlcInd(Pst *pst, SuId suId, Action action);
S16 cmPkSntStaInd(Pst *pst, SuId suId, Dpc adr, Dpc opc, Status status, Priority prior);
S16 cmPkSntStaCfm(Pst *pst, SuId suId, Dpc adr, Status status, Priority congLevel);

S16 cmUnpkSntBndReq(SntBndReq func, Pst *pst, Buffer *mBuf);
S16 cmUnpkSntUbndReq(SntUbndReq func, Pst *pst, Buffer *mBuf);
S16 cmUnpkSntUDatReq(SntUDatReq func, Pst *pst, Buffer *mBuf);
S16 cmUnpkSntStaReq(SntStaReq func, Pst *pst, Buffer *mBuf);
S16 cmUnpkSntFlcReq(SntFlcReq func, Pst *pst, Buffer *mBuf);
S16 cmUnpkSntBndCfm(SntBndCfm func, Pst *pst, Buffer *mBuf);
S16 cmUnpkSntUDatInd(SntUDatInd func, Pst *pst, Buffer *mBuf);
S16 cmUnpkSntFlcInd(SntFlcInd func, Pst *pst, Buffer *mBuf);
S16 cmUnpkSntStaInd(SntStaInd func, Pst *pst, Buffer *mBuf);
S16 cmUnpkSntStaCfm(SntStaCfm func, Pst *pst, Buffer *mBuf);

#ifdef __cplusplus
}
#endif

#endif /* SS7_SNT_H */
