// The user interface's structure packers and unpackers. Packing puts each field in front of what
// the buffer holds, so fields go in reverse wire order; unpacking reads from the front.
#include "sp_ui.h"

namespace spui {

namespace {

// Turns the interface's shared structures into bytes and back, for requests and indications alike.
// The larger events are built from the smaller packers: a connection id, a quality of service set
// and addresses, with the event's own fields around them. Each unpacker takes its fields in
// exactly the opposite order of its packer's steps, so the two must be changed together, and both
// ends of the interface with them. The first failing step ends the work and leaves the buffer
// partly packed or partly read. This helper gives the address packer the U8 it asks for and drops
// its value.
S16 pkAddr(const SpAddr *a, Buffer *m)
{
    U8 l = 0;
    return spcm::cmPkSpAddr(a, m, &l);
}

// The first failing step's result.
#define TRY(x)                                                                                     \
    do {                                                                                           \
        S16 r_ = (x);                                                                              \
        if (r_ != ROK)                                                                             \
            return r_;                                                                             \
    } while (0)

// The byte is stored as it came, not reduced to 0 or 1, so test it for zero rather than compare it
// with 1.
S16 unpkBool(Bool *b, Buffer *m)
{
    U8 v = 0;
    S16 r = SUnpkU8(&v, m);
    *b = v;
    return r;
}

} // namespace

// On the wire: suId, spId, suInstId, spInstId, that is 2 + 2 + 4 + 4 = 12 bytes.
S16 cmPkSpConId(const SpConId *v, Buffer *m)
{
    TRY(SPkU32(v->spInstId, m));
    TRY(SPkU32(v->suInstId, m));
    TRY(SPkS16(v->spId, m));
    return SPkS16(v->suId, m);
}

S16 cmUnpkSpConId(SpConId *v, Buffer *m)
{
    TRY(SUnpkS16(&v->suId, m));
    TRY(SUnpkS16(&v->spId, m));
    TRY(SUnpkU32(&v->suInstId, m));
    return SUnpkU32(&v->spInstId, m);
}

// On the wire: pClass, retOpt, credit, one byte each.
S16 cmPkSpQosSet(const SpQosSet *v, Buffer *m)
{
    TRY(SPkU8(v->credit, m));
    TRY(SPkU8(v->retOpt, m));
    return SPkU8(v->pClass, m);
}

S16 cmUnpkSpQosSet(SpQosSet *v, Buffer *m)
{
    TRY(SUnpkU8(&v->pClass, m));
    TRY(SUnpkU8(&v->retOpt, m));
    return SUnpkU8(&v->credit, m);
}

// On the wire: quality of service, called address, calling address, tmr, esc, prior.
S16 cmPkSpUDatEvnt(const SpUDatEvnt *v, Buffer *m)
{
    TRY(SPkU8(v->prior, m));
    TRY(SPkU8(v->esc, m));
    TRY(SPkU8(v->tmr, m));
    TRY(pkAddr(&v->cgAddr, m));
    TRY(pkAddr(&v->cdAddr, m));
    return cmPkSpQosSet(&v->qos, m);
}

S16 cmUnpkSpUDatEvnt(SpUDatEvnt *v, Buffer *m)
{
    TRY(cmUnpkSpQosSet(&v->qos, m));
    TRY(spcm::cmUnpkSpAddr(&v->cdAddr, m));
    TRY(spcm::cmUnpkSpAddr(&v->cgAddr, m));
    TRY(SUnpkU8(&v->tmr, m));
    TRY(unpkBool(&v->esc, m));
    return SUnpkU8(&v->prior, m);
}

S16 cmPkSpConEvnt(const SpConEvnt *v, Buffer *m)
{
    // The variant's fields go in before the type so that they end up behind it: the reader must
    // know the type before it can tell which fields follow.
    switch (v->type) {
    case 0:
    case 3:
        TRY(SPkU8(v->t.req0.eds, m));
        TRY(SPkU8(v->t.req0.rcs, m));
        TRY(pkAddr(&v->t.req0.cgAddr, m));
        TRY(pkAddr(&v->t.req0.cdAddr, m));
        break;
    case 1:
        TRY(SPkU8(v->t.req1.eds, m));
        TRY(SPkU8(v->t.req1.rcs, m));
        break;
    case 2:
        TRY(SPkU8(v->t.req2.refInd, m));
        TRY(SPkU8(v->t.req2.repReq, m));
        TRY(SPkU32(v->t.req2.opc, m));
        TRY(SPkU32(v->t.req2.slr, m));
        TRY(SPkU8(v->t.req2.nwInd, m));
        break;
    case 4:
    case 5:
        TRY(SPkU8(v->t.resp.eds, m));
        TRY(SPkU8(v->t.resp.rcs, m));
        TRY(pkAddr(&v->t.resp.rspAddr, m));
        break;
    case 6: TRY(SPkU32(v->t.reply.slr, m)); break;
    default: SError(17005, 0); break;
    }
    TRY(SPkU8(v->type, m));
    TRY(cmPkSpQosSet(&v->qos, m));
    return cmPkSpConId(&v->conId, m);
}

S16 cmUnpkSpConEvnt(SpConEvnt *v, Buffer *m)
{
    TRY(cmUnpkSpConId(&v->conId, m));
    TRY(cmUnpkSpQosSet(&v->qos, m));
    TRY(SUnpkU8(&v->type, m));
    // Only the variant chosen by the type just read is filled. Type 2, for example, yields nwInd,
    // slr, opc, repReq and refInd in that order, and the user data starts right behind.
    switch (v->type) {
    case 0:
    case 3:
        TRY(spcm::cmUnpkSpAddr(&v->t.req0.cdAddr, m));
        TRY(spcm::cmUnpkSpAddr(&v->t.req0.cgAddr, m));
        TRY(unpkBool(&v->t.req0.rcs, m));
        return unpkBool(&v->t.req0.eds, m);
    case 1:
        TRY(unpkBool(&v->t.req1.rcs, m));
        return unpkBool(&v->t.req1.eds, m);
    case 2:
        TRY(unpkBool(&v->t.req2.nwInd, m));
        TRY(SUnpkU32(&v->t.req2.slr, m));
        TRY(SUnpkU32(&v->t.req2.opc, m));
        TRY(unpkBool(&v->t.req2.repReq, m));
        return unpkBool(&v->t.req2.refInd, m);
    case 4:
    case 5:
        TRY(spcm::cmUnpkSpAddr(&v->t.resp.rspAddr, m));
        TRY(unpkBool(&v->t.resp.rcs, m));
        return unpkBool(&v->t.resp.eds, m);
    case 6: return SUnpkU32(&v->t.reply.slr, m);
    default:
        // With an unknown type there is no telling where the fields end and the user data begins,
        // so the read fails, though the id, quality of service and type are already filled in.
        SError(17006, 0);
        return RFAILED;
    }
}

} // namespace spui
