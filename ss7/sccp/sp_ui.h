/*
 * The SCCP user interface's primitives between host and board: the event structures, their
 * packers and unpackers (big-endian, fields in wire order), and the indications the layer sends
 * through per-primitive selector matrices (entry 0 packs and posts; 1 and 2 reach no user).
 */
#ifndef SP_UI_H
#define SP_UI_H

#include "sp_cm.h"

namespace spui {

using spcm::SpAddr;

enum {
    SP_EV_UBNDREQ = 0xA1, SP_EV_UUBNDREQ = 0xA2, SP_EV_UDATREQ = 0xA3, SP_EV_CONREQ = 0xA7,
    SP_EV_CONRSP = 0xA8, SP_EV_DATREQ = 0xA9, SP_EV_DISREQ = 0xAE, SP_EV_INFREQ = 0xAF,
    SP_EV_BNDCFM = 0xB0, SP_EV_UDATIND = 0xB1, SP_EV_STAIND = 0xB2, SP_EV_CORDIND = 0xB3,
    SP_EV_CORDCFM = 0xB4, SP_EV_STEIND = 0xB5, SP_EV_PCSTEIND = 0xB6, SP_EV_CONIND = 0xB7,
    SP_EV_CONCFM = 0xB8, SP_EV_DATIND = 0xB9, SP_EV_EDATIND = 0xBA, SP_EV_RSTIND = 0xBB,
    SP_EV_RSTCFM = 0xBC, SP_EV_DATACKIND = 0xBD, SP_EV_DISIND = 0xBE, SP_EV_INFIND = 0xBF,
    SP_EV_INACTIND = 0xE0, SP_EV_CONGIND = 0xED, SP_EV_RUNSTEIND = 0xEF,
    SP_EV_CORDREQ = 0xA4, SP_EV_CORDRSP = 0xA5, SP_EV_STEREQ = 0xA6, SP_EV_EDATREQ = 0xAA,
    SP_EV_RSTREQ = 0xAB, SP_EV_RSTRSP = 0xAC, SP_EV_DACKREQ = 0xAD, SP_EV_INACTRSP = 0xC0,
};

struct SpConId {
    SuId suId;
    SpId spId;
    U32 suInstId, spInstId;
};

struct SpQosSet {
    U8 pClass, retOpt, credit, spare;
};

struct SpUDatEvnt {
    SpQosSet qos;
    SpAddr cdAddr, cgAddr;
    spcm::TknStr *cgAddrStr; /* internal */
    U8 tmr;
    Bool esc;
    U8 prior;
    /* internal: filled by the layer for segmentation */
    Bool isXudata, seg, firstSeg, seq;
    U8 segRemain, hopCntr;
    U32 ref;
};

struct SpConEvnt {
    U8 type; /* 0 req0, 1 req1, 2 req2, 3 ind, 4 resp, 5 cfm, 6 reply */
    SpConId conId;
    SpQosSet qos;
    union {
        struct { SpAddr cdAddr, cgAddr; Bool rcs, eds; } req0; /* also ind (3) */
        struct { Bool rcs, eds; } req1;
        struct { U32 slr, opc; Bool nwInd, repReq, refInd; } req2;
        struct { SpAddr rspAddr; Bool rcs, eds; } resp;        /* also cfm (5) */
        struct { U32 slr; } reply;
    } t;
};

struct SpDatEvnt { SpConId conId; Bool cfmReq; };
struct SpRstEvnt { SpConId conId; U8 rsn, orig; };
struct SpDisEvnt { SpConId conId; SpAddr rspAddr; U8 rsn, orig; };
struct SpInfEvnt {
    SpConId conId;
    SpQosSet qos;
    U8 rsn, conState, conType, spare;
    SpAddr cdAddr, cgAddr;
    U32 opc;
};

/* Structure packers: put in front of what the buffer holds (pack in reverse wire order);
 * unpackers read from the front. The runtime's result (RFAILED on a short buffer). */
S16 cmPkSpConId(const SpConId *v, Buffer *m);
S16 cmUnpkSpConId(SpConId *v, Buffer *m);
S16 cmPkSpQosSet(const SpQosSet *v, Buffer *m);
S16 cmUnpkSpQosSet(SpQosSet *v, Buffer *m);
S16 cmPkSpUDatEvnt(const SpUDatEvnt *v, Buffer *m);
S16 cmUnpkSpUDatEvnt(SpUDatEvnt *v, Buffer *m);
/* A type above 6: logged (17005 / 17006); the packer packs conId, qos and type only, the unpacker
 * reads nothing after the type and answers RFAILED. */
S16 cmPkSpConEvnt(const SpConEvnt *v, Buffer *m);
S16 cmUnpkSpConEvnt(SpConEvnt *v, Buffer *m);

/* The fields of each indication, packed in front of what m holds (its user data), without the
 * event code: what the senders below post, for the host side and tests to write the same. The
 * connection confirm packs as cmPkSpConEvnt, and expedited data, data acknowledgement and
 * inactivity as cmPkSpConId; the coordination confirm as the indication. */
S16 spPkBndCfm(Buffer *m, SuId suId, SpId spId, S16 status);
S16 spPkUDatInd(Buffer *m, SuId suId, U32 opc, const SpUDatEvnt *ev);
S16 spPkStaInd(Buffer *m, SuId suId, U32 opc, const SpUDatEvnt *ev, U8 cause);
S16 spPkCordInd(Buffer *m, SuId suId, U8 aSsn, U8 smi);
S16 spPkSteInd(Buffer *m, SuId suId, U8 aSsn, U8 uStat, U8 smi, U32 apc, U32 opc);
S16 spPkRunSteInd(Buffer *m, SuId suId, U8 uStat);
S16 spPkCongInd(Buffer *m, SuId suId, U8 type, U8 uStat);
S16 spPkPCSteInd(Buffer *m, SuId suId, U32 aDpc, U8 sps, U32 opc);
S16 spPkConInd(Buffer *m, const SpConEvnt *ev);
S16 spPkDatInd(Buffer *m, const SpDatEvnt *ev);
S16 spPkRstInd(Buffer *m, const SpRstEvnt *ev);
S16 spPkDisInd(Buffer *m, const SpDisEvnt *ev);
S16 spPkInfInd(Buffer *m, const SpInfEvnt *ev);

/* Indications: each calls entry pst->selector of its matrix; a selector above 2 is refused
 * (RFAILED) and its user data freed. The stubs (selectors 1, 2) log their error, free the user
 * data and answer ROK. The packers take over mBuf (null: a fresh buffer where allowed). */
S16 SpUiSptBndCfm(Pst *pst, SuId suId, SpId spId, S16 status);
S16 SpUiSptUDatInd(Pst *pst, SuId suId, U32 opc, const SpUDatEvnt *ev, Buffer *mBuf);
S16 SpUiSptStaInd(Pst *pst, SuId suId, U32 opc, const SpUDatEvnt *ev, U8 cause, Buffer *mBuf);
S16 SpUiSptCordInd(Pst *pst, SuId suId, U8 aSsn, U8 smi);
S16 SpUiSptCordCfm(Pst *pst, SuId suId, U8 aSsn, U8 smi);
S16 SpUiSptSteInd(Pst *pst, SuId suId, U8 aSsn, U8 uStat, U8 smi, U32 apc, U32 opc);
S16 SpUiSptRunSteInd(Pst *pst, SuId suId, U8 uStat);
S16 SpUiSptCongInd(Pst *pst, SuId suId, U8 type, U8 uStat);
S16 SpUiSptPCSteInd(Pst *pst, SuId suId, U32 aDpc, U8 sps, U32 opc);
S16 SpUiSptConInd(Pst *pst, const SpConEvnt *ev, Buffer *mBuf);
S16 SpUiSptConCfm(Pst *pst, const SpConEvnt *ev, Buffer *mBuf);
S16 SpUiSptDatInd(Pst *pst, const SpDatEvnt *ev, Buffer *mBuf);
S16 SpUiSptEDatInd(Pst *pst, const SpConId *id, Buffer *mBuf);
S16 SpUiSptDatAckInd(Pst *pst, const SpConId *id);
S16 SpUiSptRstInd(Pst *pst, const SpRstEvnt *ev);
S16 SpUiSptRstCfm(Pst *pst, const SpRstEvnt *ev);
S16 SpUiSptDisInd(Pst *pst, const SpDisEvnt *ev, Buffer *mBuf);
S16 SpUiSptInfInd(Pst *pst, const SpInfEvnt *ev);
S16 SpUiSptInactInd(Pst *pst, const SpConId *id);

} // namespace spui

#endif /* SP_UI_H */
