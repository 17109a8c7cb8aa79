// Host-side packing of SCCP user requests and reading of indications, for test programs.
#include "sp_uihost.h"

namespace spui {

namespace {

#define TRY(x)                                                                                     \
    do {                                                                                           \
        S16 r_ = (x);                                                                              \
        if (r_ != ROK)                                                                             \
            return r_;                                                                             \
    } while (0)

S16 pkAddr(const SpAddr *a, Buffer *m)
{
    U8 l = 0;
    return spcm::cmPkSpAddr(a, m, &l);
}

S16 event(Buffer *m, U8 want)
{
    U8 ev = 0;
    TRY(SUnpkU8(&ev, m));
    return ev == want ? ROK : RFAILED;
}

S16 unpkBool(Bool *b, Buffer *m)
{
    U8 v = 0;
    S16 r = SUnpkU8(&v, m);
    *b = v;
    return r;
}

} // namespace

S16 spHostPkBndReq(Buffer *m, SuId suId, SpId spId, U8 ssn, U8 type)
{
    TRY(SPkU8(type, m));
    TRY(SPkU8(ssn, m));
    TRY(SPkS16(spId, m));
    TRY(SPkS16(suId, m));
    return SPkU8(SP_EV_UBNDREQ, m);
}

S16 spHostPkUDatReq(Buffer *m, SpId spId, const SpUDatEvnt *ev)
{
    TRY(cmPkSpUDatEvnt(ev, m));
    TRY(SPkS16(spId, m));
    return SPkU8(SP_EV_UDATREQ, m);
}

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
    TRY(cmPkSpConId(id, m));
    return SPkU8(SP_EV_DATREQ, m);
}

S16 spHostPkDisReq(Buffer *m, const SpConId *id, const SpAddr *rspAddr, U8 rsn, U8 orig)
{
    TRY(SPkU8(orig, m));
    TRY(SPkU8(rsn, m));
    TRY(pkAddr(rspAddr, m));
    TRY(cmPkSpConId(id, m));
    return SPkU8(SP_EV_DISREQ, m);
}

S16 spHostPkInfReq(Buffer *m, const SpConId *id, const SpQosSet *qos, U8 rsn)
{
    TRY(SPkU8(rsn, m));
    TRY(cmPkSpQosSet(qos, m));
    TRY(cmPkSpConId(id, m));
    return SPkU8(SP_EV_INFREQ, m);
}

S16 spHostUnpkUDatInd(Buffer *m, SuId *suId, U32 *opc, SpUDatEvnt *ev)
{
    TRY(event(m, SP_EV_UDATIND));
    TRY(SUnpkS16(suId, m));
    TRY(SUnpkU32(opc, m));
    return cmUnpkSpUDatEvnt(ev, m);
}

S16 spHostUnpkConInd(Buffer *m, U32 *cgPc, SpConEvnt *ev)
{
    TRY(event(m, SP_EV_CONIND));
    TRY(SUnpkU32(cgPc, m));
    return cmUnpkSpConEvnt(ev, m);
}

S16 spHostUnpkDatInd(Buffer *m, SpDatEvnt *ev)
{
    TRY(event(m, SP_EV_DATIND));
    TRY(cmUnpkSpConId(&ev->conId, m));
    return unpkBool(&ev->cfmReq, m);
}

S16 spHostUnpkDisInd(Buffer *m, SpDisEvnt *ev)
{
    TRY(event(m, SP_EV_DISIND));
    TRY(cmUnpkSpConId(&ev->conId, m));
    TRY(spcm::cmUnpkSpAddr(&ev->rspAddr, m));
    TRY(SUnpkU8(&ev->rsn, m));
    return SUnpkU8(&ev->orig, m);
}

S16 spHostUnpkInfInd(Buffer *m, SpInfEvnt *ev)
{
    TRY(event(m, SP_EV_INFIND));
    TRY(SUnpkU8(&ev->rsn, m));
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

} // namespace spui
