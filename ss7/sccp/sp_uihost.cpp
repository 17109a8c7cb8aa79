// Host-side packing of SCCP user requests and reading of indications, on the layer's own
// structure packers.
#include "sp_uihost.h"

namespace spui {

namespace {

// Builds the messages a host program sends to the SCCP layer and decodes the ones it gets back.
// Each step of a packer puts its field in front of the buffer, so the code names the last wire
// field first and the event code last; a reader checks the event code and then takes the fields in
// wire order. The readers have to mirror the spPk functions of sp_uiind.cpp, field by field.
// Nothing is kept between calls and no buffer is freed here: after a failure the caller still owns
// m, perhaps partly packed or partly read.
#define TRY(x)                                                                                     \
    do {                                                                                           \
        S16 r_ = (x);                                                                              \
        if (r_ != ROK)                                                                             \
            return r_;                                                                             \
    } while (0)

// The address packer wants a U8 of its own to work on; it starts at 0 for each address and its
// final value is dropped.
S16 pkAddr(const SpAddr *a, Buffer *m)
{
    U8 l = 0;
    return spcm::cmPkSpAddr(a, m, &l);
}

// The first byte is gone from m even when it does not match, so one buffer cannot be offered to
// several readers in turn. The caller has to know the event before it picks a reader.
S16 event(Buffer *m, U8 want)
{
    U8 ev = 0;
    TRY(SUnpkU8(&ev, m));
    return ev == want ? ROK : RFAILED;
}

// The byte goes through a local because Bool need not be the type SUnpkU8 writes to. The target is
// written even when the read fails, so only the result tells whether the value counts.
S16 unpkBool(Bool *b, Buffer *m)
{
    U8 v = 0;
    S16 r = SUnpkU8(&v, m);
    *b = v;
    return r;
}

// On the wire: event, spId, aSsn, then whatever the caller packed before.
S16 pkSapSsn(Buffer *m, U8 ev, SpId spId, U8 aSsn)
{
    TRY(SPkU8(aSsn, m));
    TRY(SPkS16(spId, m));
    return SPkU8(ev, m);
}

// The closing step of the connection requests: fields packed earlier end up behind the connection
// id, in front of the user data.
S16 pkConIdOnly(Buffer *m, U8 ev, const SpConId *id)
{
    TRY(cmPkSpConId(id, m));
    return SPkU8(ev, m);
}

S16 pkRst(Buffer *m, U8 ev, const SpRstEvnt *r)
{
    TRY(SPkU8(r->orig, m));
    TRY(SPkU8(r->rsn, m));
    return pkConIdOnly(m, ev, &r->conId);
}

// Leaves m at the first byte behind the connection id, where the caller reads on or finds the user
// data.
S16 unpkConIdOnly(Buffer *m, U8 want, SpConId *id)
{
    TRY(event(m, want));
    return cmUnpkSpConId(id, m);
}

// Reads what spPkCordInd packs; indication and confirm differ in the event code alone.
S16 unpkCord(Buffer *m, U8 want, SuId *suId, U8 *aSsn, U8 *smi)
{
    TRY(event(m, want));
    TRY(SUnpkS16(suId, m));
    TRY(SUnpkU8(aSsn, m));
    return SUnpkU8(smi, m);
}

S16 unpkRst(Buffer *m, U8 want, SpRstEvnt *ev)
{
    TRY(unpkConIdOnly(m, want, &ev->conId));
    TRY(SUnpkU8(&ev->rsn, m));
    return SUnpkU8(&ev->orig, m);
}

} // namespace

// On the wire: event, suId, spId, ssn, type. Both ids are 16-bit values, so exchanging their two
// steps would raise no error and simply swap them at the receiver.
S16 spHostPkBndReq(Buffer *m, SuId suId, SpId spId, U8 ssn, U8 type)
{
    TRY(SPkU8(type, m));
    TRY(SPkU8(ssn, m));
    TRY(SPkS16(spId, m));
    TRY(SPkS16(suId, m));
    return SPkU8(SP_EV_UBNDREQ, m);
}

S16 spHostPkUbndReq(Buffer *m, SpId spId, S16 reason)
{
    TRY(SPkS16(reason, m));
    TRY(SPkS16(spId, m));
    return SPkU8(SP_EV_UUBNDREQ, m);
}

S16 spHostPkUDatReq(Buffer *m, SpId spId, const SpUDatEvnt *ev)
{
    TRY(cmPkSpUDatEvnt(ev, m));
    TRY(SPkS16(spId, m));
    return SPkU8(SP_EV_UDATREQ, m);
}

S16 spHostPkCordReq(Buffer *m, SpId spId, U8 aSsn) { return pkSapSsn(m, SP_EV_CORDREQ, spId, aSsn); }
S16 spHostPkCordRsp(Buffer *m, SpId spId, U8 aSsn) { return pkSapSsn(m, SP_EV_CORDRSP, spId, aSsn); }

// The state goes in first to end up last: spId 5, aSsn 8 and uStat 3 travel as event, 5, 8, 3.
// SpUiSptSteReq takes 3 as out of service and 4 as back in service.
S16 spHostPkSteReq(Buffer *m, SpId spId, U8 aSsn, U8 uStat)
{
    TRY(SPkU8(uStat, m));
    return pkSapSsn(m, SP_EV_STEREQ, spId, aSsn);
}

// ev->type must be set beforehand, as it selects the variant of ev->t that is packed.
S16 spHostPkConReq(Buffer *m, const SpConEvnt *ev)
{
    TRY(cmPkSpConEvnt(ev, m));
    return SPkU8(SP_EV_CONREQ, m);
}

S16 spHostPkConRsp(Buffer *m, const SpConEvnt *ev)
{
    TRY(cmPkSpConEvnt(ev, m));
    return SPkU8(SP_EV_CONRSP, m);
}

S16 spHostPkDatReq(Buffer *m, const SpConId *id, U8 cfmReq)
{
    TRY(SPkU8(cfmReq, m));
    return pkConIdOnly(m, SP_EV_DATREQ, id);
}

S16 spHostPkEDatReq(Buffer *m, const SpConId *id) { return pkConIdOnly(m, SP_EV_EDATREQ, id); }
S16 spHostPkRstReq(Buffer *m, const SpRstEvnt *ev) { return pkRst(m, SP_EV_RSTREQ, ev); }
S16 spHostPkRstRsp(Buffer *m, const SpRstEvnt *ev) { return pkRst(m, SP_EV_RSTRSP, ev); }
S16 spHostPkDAckReq(Buffer *m, const SpConId *id) { return pkConIdOnly(m, SP_EV_DACKREQ, id); }
S16 spHostPkInactRsp(Buffer *m, const SpConId *id) { return pkConIdOnly(m, SP_EV_INACTRSP, id); }

// Behind the event code the order is connection id, responding address, rsn, orig, the same as in
// the disconnect indication.
S16 spHostPkDisReq(Buffer *m, const SpConId *id, const SpAddr *rspAddr, U8 rsn, U8 orig)
{
    TRY(SPkU8(orig, m));
    TRY(SPkU8(rsn, m));
    TRY(pkAddr(rspAddr, m));
    return pkConIdOnly(m, SP_EV_DISREQ, id);
}

// Here rsn travels last, whereas the answering indication carries it first, right behind its event
// code.
S16 spHostPkInfReq(Buffer *m, const SpConId *id, const SpQosSet *qos, U8 rsn)
{
    TRY(SPkU8(rsn, m));
    TRY(cmPkSpQosSet(qos, m));
    return pkConIdOnly(m, SP_EV_INFREQ, id);
}

S16 spHostUnpkBndCfm(Buffer *m, SuId *suId, SpId *spId, S16 *status)
{
    TRY(event(m, SP_EV_BNDCFM));
    TRY(SUnpkS16(suId, m));
    TRY(SUnpkS16(spId, m));
    return SUnpkS16(status, m);
}

S16 spHostUnpkUDatInd(Buffer *m, SuId *suId, U32 *opc, SpUDatEvnt *ev)
{
    TRY(event(m, SP_EV_UDATIND));
    TRY(SUnpkS16(suId, m));
    TRY(SUnpkU32(opc, m));
    return cmUnpkSpUDatEvnt(ev, m);
}

// The cause lies behind the whole unitdata event, because spPkStaInd packs it first. Reading it
// any earlier would take a byte of the event and shift all that follows.
S16 spHostUnpkStaInd(Buffer *m, SuId *suId, U32 *opc, SpUDatEvnt *ev, U8 *cause)
{
    TRY(event(m, SP_EV_STAIND));
    TRY(SUnpkS16(suId, m));
    TRY(SUnpkU32(opc, m));
    TRY(cmUnpkSpUDatEvnt(ev, m));
    return SUnpkU8(cause, m);
}

S16 spHostUnpkCordInd(Buffer *m, SuId *suId, U8 *aSsn, U8 *smi)
{
    return unpkCord(m, SP_EV_CORDIND, suId, aSsn, smi);
}

S16 spHostUnpkCordCfm(Buffer *m, SuId *suId, U8 *aSsn, U8 *smi)
{
    return unpkCord(m, SP_EV_CORDCFM, suId, aSsn, smi);
}

// The affected fields come before opc; apc and opc are both 32-bit, so a wrong order here would go
// unnoticed.
S16 spHostUnpkSteInd(Buffer *m, SuId *suId, U8 *aSsn, U8 *uStat, U8 *smi, U32 *apc, U32 *opc)
{
    TRY(event(m, SP_EV_STEIND));
    TRY(SUnpkS16(suId, m));
    TRY(SUnpkU8(aSsn, m));
    TRY(SUnpkU8(uStat, m));
    TRY(SUnpkU8(smi, m));
    TRY(SUnpkU32(apc, m));
    return SUnpkU32(opc, m);
}

S16 spHostUnpkPcSteInd(Buffer *m, SuId *suId, U32 *aDpc, U8 *sps, U32 *opc)
{
    TRY(event(m, SP_EV_PCSTEIND));
    TRY(SUnpkS16(suId, m));
    TRY(SUnpkU32(aDpc, m));
    TRY(SUnpkU8(sps, m));
    return SUnpkU32(opc, m);
}

// spPkConInd puts the calling address's point code in front of the event as a separate word. The
// confirm has no such word, so the two readers cannot be exchanged.
S16 spHostUnpkConInd(Buffer *m, U32 *cgPc, SpConEvnt *ev)
{
    TRY(event(m, SP_EV_CONIND));
    TRY(SUnpkU32(cgPc, m));
    return cmUnpkSpConEvnt(ev, m);
}

S16 spHostUnpkConCfm(Buffer *m, SpConEvnt *ev)
{
    TRY(event(m, SP_EV_CONCFM));
    return cmUnpkSpConEvnt(ev, m);
}

S16 spHostUnpkDatInd(Buffer *m, SpDatEvnt *ev)
{
    TRY(unpkConIdOnly(m, SP_EV_DATIND, &ev->conId));
    return unpkBool(&ev->cfmReq, m);
}

S16 spHostUnpkEDatInd(Buffer *m, SpConId *id) { return unpkConIdOnly(m, SP_EV_EDATIND, id); }
S16 spHostUnpkRstInd(Buffer *m, SpRstEvnt *ev) { return unpkRst(m, SP_EV_RSTIND, ev); }
S16 spHostUnpkRstCfm(Buffer *m, SpRstEvnt *ev) { return unpkRst(m, SP_EV_RSTCFM, ev); }
S16 spHostUnpkDatAckInd(Buffer *m, SpConId *id) { return unpkConIdOnly(m, SP_EV_DATACKIND, id); }
S16 spHostUnpkInactInd(Buffer *m, SpConId *id) { return unpkConIdOnly(m, SP_EV_INACTIND, id); }

S16 spHostUnpkDisInd(Buffer *m, SpDisEvnt *ev)
{
    TRY(unpkConIdOnly(m, SP_EV_DISIND, &ev->conId));
    TRY(spcm::cmUnpkSpAddr(&ev->rspAddr, m));
    TRY(SUnpkU8(&ev->rsn, m));
    return SUnpkU8(&ev->orig, m);
}

S16 spHostUnpkInfInd(Buffer *m, SpInfEvnt *ev)
{
    TRY(event(m, SP_EV_INFIND));
    TRY(SUnpkU8(&ev->rsn, m));
    // A nonzero rsn is the whole message: with rsn 1 the read ends successfully after the event
    // code and one byte, and the rest of ev keeps its old contents. Callers must test rsn before
    // they use another field.
    if (ev->rsn != 0)
        return ROK;
    TRY(cmUnpkSpConId(&ev->conId, m));
    TRY(cmUnpkSpQosSet(&ev->qos, m));
    TRY(spcm::cmUnpkSpAddr(&ev->cdAddr, m));
    TRY(spcm::cmUnpkSpAddr(&ev->cgAddr, m));
    TRY(SUnpkU8(&ev->conState, m));
    TRY(SUnpkU8(&ev->conType, m));
    return SUnpkU32(&ev->opc, m);
}

// type comes before uStat; both are single bytes, so the order must match spPkCongInd.
S16 spHostUnpkCongInd(Buffer *m, SuId *suId, U8 *type, U8 *uStat)
{
    TRY(event(m, SP_EV_CONGIND));
    TRY(SUnpkS16(suId, m));
    TRY(SUnpkU8(type, m));
    return SUnpkU8(uStat, m);
}

S16 spHostUnpkRunSteInd(Buffer *m, SuId *suId, U8 *uStat)
{
    TRY(event(m, SP_EV_RUNSTEIND));
    TRY(SUnpkS16(suId, m));
    return SUnpkU8(uStat, m);
}

} // namespace spui
