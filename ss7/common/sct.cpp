// SCT primitive packers. The packers are the mirror of the unpackers, field for field; network
// addresses go through cmPkCmNetAddr, which writes the two words cmUnpkCmNetAddr reads.

#include "ss7/sct.h"

#include "cm_pk.h"

#include <string.h>

namespace {

// Carries SCT primitives between tasks as messages: one side turns a call's arguments into octets
// in a Buffer and posts it, the other reads them back and calls the matching handler. Fields are
// prepended, so a packer pushes them in the reverse of the order its unpacker reads, and the two
// have to change together. A packer gets its message from newMsg or, when user data travels along,
// from dataMsg, runs the fields through a Steps object and ends in post. An unpacker refuses a
// null handler or message, runs its own Steps, then frees the message or hands on what is left
// through rest. The record functions only report failure; the Steps around them release the
// message.
const Txt kNoBuf[] = "SGetMsg failed";
const Txt kPkFail[] = "Packing failure";
const Txt kUnpkFail[] = "Unpacking failure";

// Header room a packer wants in front of user data: the largest primitive's fields (an
// association indication or response with INIT parameters) take about 440 octets.
constexpr S16 kPkRoom = 448;

// The steps of one primitive: the first failing one frees the message and is logged with its
// own number.
class Steps {
public:
    // The message is borrowed: there is no destructor, so after an all-good run it still belongs
    // to the caller, who has to post it, free it or pass it on.
    Steps(Buffer *m, Event evnt, bool packing) : m_(m), evnt_(evnt), packing_(packing) {}
    bool ok() const { return ret_ == ROK; }
    S16 ret() const { return ret_; }
    void step(S16 r)
    {
        // Counted before the result is looked at, so numbers start at 1 and 0 stays free for the
        // allocation failures that newMsg and dataMsg log.
        n_++;
        if (r == ROK)
            return;
        ret_ = r;
        // The 0x80 bit keeps the two directions apart: the third packing step logs 3, the third
        // unpacking step 0x83. The same field has different numbers on each side; in the
        // set-primary request the address is packing step 1 but unpacking step 3. The longest
        // primitive here has nine steps, far from reaching that bit.
        SLogError(packing_ ? ERRCLS_ADD_RES : ERRCLS_DEBUG,
                  ESCT(evnt_, packing_ ? n_ : 0x80 | n_), r, packing_ ? kPkFail : kUnpkFail);
        // From here on m_ dangles. That is why callers return on a failed Steps without touching
        // the message again.
        SPutMsg(m_);
    }

private:
    Buffer *m_;
    Event evnt_;
    bool packing_;
    U8 n_ = 0;
    S16 ret_ = ROK;
};

// The test guards the evaluation of expr, not just the call to step: after a failure the message
// is already freed, and another pack or unpack call would work on released memory. The macro
// expects a Steps object named s in scope, and the do/while makes it a single statement.
#define STEP(expr)              \
    do {                        \
        if (s.ok())             \
            s.step(expr);       \
    } while (0)

// Gives callers a one-line exit that also disposes of the message. The null test is needed because
// unpackers come here both for a null handler with a live message and for a null message.
inline S16 refuse(Buffer *m)
{
    if (m != nullptr)
        SPutMsg(m);
    return RFAILED;
}

// A new message with all of its room in front, for prepending.
S16 newMsg(Pst *pst, Event evnt, Buffer **m)
{
    // Tested first because region and pool are read from pst. On this path *m is left unset, so
    // callers must look at the result before using it.
    if (pst == nullptr)
        return RFAILED;
    // Starting at SS_BUF_DATA, the end of the data area, leaves the message empty with the whole
    // area free in front of it.
    S16 r = SGetMsgIdx(pst->region, pst->pool, m, SS_BUF_DATA);
    if (r != ROK)
        SLogError(ERRCLS_ADD_RES, ESCT(evnt, 0), r, kNoBuf);
    return r;
}

// The message a primitive with user data is packed into: the user's, moved to the end of a new
// Buffer when it lacks the room for the fields, or a new one when there is none.
S16 dataMsg(Pst *pst, Event evnt, Buffer **m)
{
    // The caller's message is freed on this and every other failing path of this function, so a
    // packer can simply return the error.
    if (pst == nullptr)
        return refuse(*m);
    if (*m == nullptr)
        return newMsg(pst, evnt, m);
    MsgLen len;
    if (SFndLenMsg(*m, &len) != ROK)
        return refuse(*m);
    // Kept as it is when at least kPkRoom octets are free in front, or when the data already
    // reaches the end of the area: SS_BUF_DATA - len is where a copy would start, and if that is
    // not beyond the present start, copying gains nothing. A message starting at 448 passes at
    // once; one starting at 447 is moved unless its data already ends at SS_BUF_DATA.
    if ((*m)->start >= kPkRoom || SS_BUF_DATA - len <= (*m)->start)
        return ROK;
    Buffer *n;
    // Starting at SS_BUF_DATA - len makes the copied data end exactly at the end of the area,
    // which leaves the largest possible room in front.
    S16 r = SGetMsgIdx(pst->region, pst->pool, &n, static_cast<U16>(SS_BUF_DATA - len));
    if (r != ROK) {
        SLogError(ERRCLS_ADD_RES, ESCT(evnt, 0), r, kNoBuf);
        SPutMsg(*m);
        return r;
    }
    r = SAddPstMsgMult(&(*m)->buffer[(*m)->start], len, n);
    // The old message is finished with whether or not the copy worked, so it is freed before the
    // result is examined; on failure the new one goes too.
    SPutMsg(*m);
    if (r != ROK) {
        SPutMsg(n);
        return r;
    }
    *m = n;
    return ROK;
}

inline S16 post(const Steps &s, Pst *pst, Event evnt, Buffer *m)
{
    // The failing step has already freed m, so only its code is passed back; posting or freeing
    // here would use a dead message.
    if (!s.ok())
        return s.ret();
    // Written into the caller's own Pst, and only once all fields are in, so a primitive that
    // failed to pack leaves the event as it was. pst cannot be null here, since newMsg and dataMsg
    // turn that away.
    pst->event = evnt;
    return SPstTsk(pst, m);
}

// What stays behind the fields goes to the handler; an empty rest is no buffer.
inline Buffer *rest(Buffer *m)
{
    // Starts at 0, though a failed length query is also caught by the first half of the test;
    // either way the message is freed and the handler gets a null pointer.
    MsgLen len = 0;
    if (SFndLenMsg(m, &len) == ROK && len > 0)
        return m;
    SPutMsg(m);
    return nullptr;
}

inline S16 pkAddr(CmNetAddr *a, Buffer *m) { return cmPkCmNetAddr(a, m); }
inline S16 unpkAddr(CmNetAddr *a, Buffer *m) { return cmUnpkCmNetAddr(a, m); }

// The confirms made of an id, an association id, a result and a cause.
S16 pkIdCfm(Pst *pst, Event evnt, S16 id, UConnId assocId, SctResult result,
                   SctCause cause)
{
    Buffer *m;
    S16 r = newMsg(pst, evnt, &m);
    if (r != ROK)
        return r;
    Steps s(m, evnt, true);
    // Cause goes in first and therefore lies last. The reader meets id (2 octets), association id
    // (4), result (2) and cause (2), 10 octets in all.
    STEP(SPkU16(cause, m));
    STEP(SPkU16(result, m));
    STEP(SPkU32(assocId, m));
    STEP(SPkS16(id, m));
    return post(s, pst, evnt, m);
}

// The confirms made of an id, an association id, a result and a cause.
template <typename F>
S16 unpkIdCfm(F func, Pst *pst, Buffer *m, Event evnt)
{
    // A null handler still consumes the message, so whoever calls an unpacker gives up the buffer
    // on every path. The handler is a template parameter so that the confirms sharing this layout
    // can each keep their own function type.
    if (func == nullptr || m == nullptr)
        return refuse(m);
    S16 id = 0;
    UConnId assocId = 0;
    SctResult result = 0;
    SctCause cause = 0;
    Steps s(m, evnt, false);
    STEP(SUnpkS16(&id, m));
    STEP(SUnpkU32(&assocId, m));
    STEP(SUnpkU16(&result, m));
    STEP(SUnpkU16(&cause, m));
    if (!s.ok())
        return s.ret();
    // Everything has been copied into locals and no user data follows, so the message can go
    // before the handler runs.
    SPutMsg(m);
    return func(pst, id, assocId, result, cause);
}

} // namespace

extern "C" {

// ---- records

S16 cmPkSctNetAddrLst(SctNetAddrLst *lst, Buffer *mBuf)
{
    // A count above the array size would make the loop read past nAddr, so it is refused before
    // anything is written.
    if (lst == nullptr || lst->nmb > SCT_MAX_NET_ADDRS)
        return RFAILED;
    // Runs from last to first so that the reader gets the addresses in array order: with three
    // entries, indexes 2, 1 and 0 are pushed and then read back as 0, 1, 2. The index is i - 1
    // because i is unsigned and a test for i >= 0 would never end the loop.
    for (U32 i = lst->nmb; i > 0; i--)
        CM_CHK(cmPkCmNetAddr(&lst->nAddr[i - 1], mBuf));
    // The count is pushed last so that it is read first; the reader needs it to know how many
    // addresses follow.
    return SPkU32(lst->nmb, mBuf);
}

// Reads into a local copy and assigns it only at the end, so a list that breaks off halfway leaves
// the caller's record untouched. Entries beyond the count come out as zeros.
S16 cmUnpkSctNetAddrLst(SctNetAddrLst *lst, Buffer *mBuf)
{
    if (lst == nullptr)
        return RFAILED;
    SctNetAddrLst t;
    memset(&t, 0, sizeof t);
    CM_CHK(SUnpkU32(&t.nmb, mBuf));
    // The count comes out of the message, so it has to be bounded before it drives writes into the
    // fixed array t.nAddr.
    if (t.nmb > SCT_MAX_NET_ADDRS)
        return RFAILED;
    for (U32 i = 0; i < t.nmb; i++)
        CM_CHK(cmUnpkCmNetAddr(&t.nAddr[i], mBuf));
    *lst = t;
    return ROK;
}

// Five 32-bit counters, 20 octets, pushed from last to first. All have the same type, so a swapped
// pair on one side would compile and unpack without an error, only with exchanged values.
S16 cmPkSctRtrvInfo(SctRtrvInfo *info, Buffer *mBuf)
{
    if (info == nullptr)
        return RFAILED;
    CM_CHK(SPkU32(info->lastSentTsn, mBuf));
    CM_CHK(SPkU32(info->lastAckTsn, mBuf));
    CM_CHK(SPkU32(info->nmbUndelDgms, mBuf));
    CM_CHK(SPkU32(info->nmbUnackDgms, mBuf));
    return SPkU32(info->nmbUnsentDgms, mBuf);
}

// Writes straight into the caller's record, unlike the address list: if a later counter fails, the
// earlier ones have already been overwritten.
S16 cmUnpkSctRtrvInfo(SctRtrvInfo *info, Buffer *mBuf)
{
    if (info == nullptr)
        return RFAILED;
    CM_CHK(SUnpkU32(&info->nmbUnsentDgms, mBuf));
    CM_CHK(SUnpkU32(&info->nmbUnackDgms, mBuf));
    CM_CHK(SUnpkU32(&info->nmbUndelDgms, mBuf));
    CM_CHK(SUnpkU32(&info->lastAckTsn, mBuf));
    return SUnpkU32(&info->lastSentTsn, mBuf);
}

// Takes 8 octets: type (1), tsn (4), seqNum (2) and last (1) in reading order.
S16 cmPkSctDatIndType(SctDatIndType *t, Buffer *mBuf)
{
    if (t == nullptr)
        return RFAILED;
    CM_CHK(SPkU8(t->last, mBuf));
    CM_CHK(SPkU16(t->seqNum, mBuf));
    CM_CHK(SPkU32(t->tsn, mBuf));
    return SPkU8(t->type, mBuf);
}

// Reads type first and last at the end, the reverse of the pushes in cmPkSctDatIndType.
S16 cmUnpkSctDatIndType(SctDatIndType *t, Buffer *mBuf)
{
    if (t == nullptr)
        return RFAILED;
    CM_CHK(SUnpkU8(&t->type, mBuf));
    CM_CHK(SUnpkU32(&t->tsn, mBuf));
    CM_CHK(SUnpkU16(&t->seqNum, mBuf));
    return SUnpkU8(&t->last, mBuf);
}

// Packs only the union member that type selects. For a type that is neither INIT nor COOKIE just
// type and tos are written, two octets, and the union is ignored.
S16 cmPkSctAssocIndParams(SctAssocIndParams *p, Buffer *mBuf)
{
    if (p == nullptr)
        return RFAILED;
    CM_CHK(SPkU8(p->tos, mBuf));
    if (p->type == SCT_ASSOC_IND_INIT) {
        SctInitParams *i = &p->t.initParams;
        // the name goes out from its last octet to its first
        for (int k = 0; k < SCT_MAX_HSTNAME; k++)
            CM_CHK(SPkU8(i->hstName[k], mBuf));
        // All SCT_MAX_HSTNAME octets have gone out whatever this length says, so the name field
        // has a fixed size and the reader can loop without knowing the length.
        CM_CHK(SPkU8(i->hstNameLen, mBuf));
        CM_CHK(SPkU16(i->supAddress, mBuf));
        CM_CHK(cmPkSctNetAddrLst(&i->localAddrLst, mBuf));
        CM_CHK(cmPkSctNetAddrLst(&i->peerAddrLst, mBuf));
        CM_CHK(SPkU16(i->localPort, mBuf));
        CM_CHK(SPkU16(i->peerPort, mBuf));
        CM_CHK(SPkU32(i->cookieLife, mBuf));
        CM_CHK(SPkU32(i->iTsn, mBuf));
        CM_CHK(SPkU16(i->inStrms, mBuf));
        CM_CHK(SPkU16(i->outStrms, mBuf));
        CM_CHK(SPkU32(i->a_rwnd, mBuf));
        CM_CHK(SPkU32(i->iTag, mBuf));
    } else if (p->type == SCT_ASSOC_IND_COOKIE) {
        SctCookieParams *c = &p->t.cookieParams;
        CM_CHK(cmPkSctNetAddrLst(&c->peerAddrLst, mBuf));
        CM_CHK(SPkU16(c->peerPort, mBuf));
        CM_CHK(SPkU32(c->suAssocId, mBuf));
        CM_CHK(SPkU32(c->spAssocId, mBuf));
    }
    // The discriminator is pushed last because the reader must see it before it can tell which
    // fields follow.
    return SPkU8(p->type, mBuf);
}

// Only the union member chosen by type is filled, and directly in the caller's record. For another
// type the union keeps its previous content, which is why the unpackers here clear the record
// beforehand.
S16 cmUnpkSctAssocIndParams(SctAssocIndParams *p, Buffer *mBuf)
{
    if (p == nullptr)
        return RFAILED;
    CM_CHK(SUnpkU8(&p->type, mBuf));
    if (p->type == SCT_ASSOC_IND_INIT) {
        SctInitParams *i = &p->t.initParams;
        CM_CHK(SUnpkU32(&i->iTag, mBuf));
        CM_CHK(SUnpkU32(&i->a_rwnd, mBuf));
        CM_CHK(SUnpkU16(&i->outStrms, mBuf));
        CM_CHK(SUnpkU16(&i->inStrms, mBuf));
        CM_CHK(SUnpkU32(&i->iTsn, mBuf));
        CM_CHK(SUnpkU32(&i->cookieLife, mBuf));
        CM_CHK(SUnpkU16(&i->peerPort, mBuf));
        CM_CHK(SUnpkU16(&i->localPort, mBuf));
        CM_CHK(cmUnpkSctNetAddrLst(&i->peerAddrLst, mBuf));
        CM_CHK(cmUnpkSctNetAddrLst(&i->localAddrLst, mBuf));
        CM_CHK(SUnpkU16(&i->supAddress, mBuf));
        CM_CHK(SUnpkU8(&i->hstNameLen, mBuf));
        // Counts down because the packer pushed index 0 first, which puts the highest index in
        // front.
        for (int k = SCT_MAX_HSTNAME - 1; k >= 0; k--)
            CM_CHK(SUnpkU8(&i->hstName[k], mBuf));
    } else if (p->type == SCT_ASSOC_IND_COOKIE) {
        SctCookieParams *c = &p->t.cookieParams;
        CM_CHK(SUnpkU32(&c->spAssocId, mBuf));
        CM_CHK(SUnpkU32(&c->suAssocId, mBuf));
        CM_CHK(SUnpkU16(&c->peerPort, mBuf));
        CM_CHK(cmUnpkSctNetAddrLst(&c->peerAddrLst, mBuf));
    }
    return SUnpkU8(&p->tos, mBuf);
}

// Has the same shape as the association parameters: the selected member first, then staType in
// front of it. The address variant, for example, takes 12 octets: staType (1), rtt (2), cwnd (4),
// rto (4) and active (1).
S16 cmPkSctStaInfo(SctStaInfo *info, Buffer *mBuf)
{
    if (info == nullptr)
        return RFAILED;
    switch (info->staType) {
    case SCT_GET_ASSOC_INFO: {
        SctAssocInfo *a = &info->u.assocInfo;
        CM_CHK(cmPkSctNetAddrLst(&a->dstAddrLst, mBuf));
        CM_CHK(SPkU16(a->dstPort, mBuf));
        CM_CHK(cmPkCmNetAddr(&a->priDstAddr, mBuf));
        CM_CHK(SPkU8(a->connSta, mBuf));
        CM_CHK(SPkS32(a->rwnd, mBuf));
        break;
    }
    case SCT_GET_ADDR_INFO: {
        SctAddrInfo *a = &info->u.addrInfo;
        CM_CHK(SPkU8(a->active, mBuf));
        CM_CHK(SPkU32(a->rto, mBuf));
        CM_CHK(SPkU32(a->cwnd, mBuf));
        CM_CHK(SPkU16(a->rtt, mBuf));
        break;
    }
    case SCT_GET_RTRV_INFO:
        CM_CHK(cmPkSctRtrvInfo(&info->u.rtrvInfo, mBuf));
        break;
    // An unlisted staType is not an error: the octet travels alone, and the reader likewise
    // accepts it without expecting a body.
    default:
        break;
    }
    return SPkU8(info->staType, mBuf);
}

// Reads staType into the record first and lets it choose the member. With an unlisted value the
// call succeeds and leaves the union alone, so a caller should pass a cleared record.
S16 cmUnpkSctStaInfo(SctStaInfo *info, Buffer *mBuf)
{
    if (info == nullptr)
        return RFAILED;
    CM_CHK(SUnpkU8(&info->staType, mBuf));
    switch (info->staType) {
    case SCT_GET_ASSOC_INFO: {
        SctAssocInfo *a = &info->u.assocInfo;
        CM_CHK(SUnpkS32(&a->rwnd, mBuf));
        CM_CHK(SUnpkU8(&a->connSta, mBuf));
        CM_CHK(cmUnpkCmNetAddr(&a->priDstAddr, mBuf));
        CM_CHK(SUnpkU16(&a->dstPort, mBuf));
        return cmUnpkSctNetAddrLst(&a->dstAddrLst, mBuf);
    }
    case SCT_GET_ADDR_INFO: {
        SctAddrInfo *a = &info->u.addrInfo;
        CM_CHK(SUnpkU16(&a->rtt, mBuf));
        CM_CHK(SUnpkU32(&a->cwnd, mBuf));
        CM_CHK(SUnpkU32(&a->rto, mBuf));
        return SUnpkU8(&a->active, mBuf);
    }
    case SCT_GET_RTRV_INFO:
        return cmUnpkSctRtrvInfo(&info->u.rtrvInfo, mBuf);
    default:
        return ROK;
    }
}

// ---- packers

S16 cmPkSctBndReq(Pst *pst, SuId suId, SpId spId)
{
    Buffer *m;
    S16 r = newMsg(pst, EVTSCTBNDREQ, &m);
    if (r != ROK)
        return r;
    Steps s(m, EVTSCTBNDREQ, true);
    // With suId 3 and spId 7, 7 is pushed and then 3 in front of it; the unpacker reads 3 into
    // suId and 7 into spId.
    STEP(SPkS16(spId, m));
    STEP(SPkS16(suId, m));
    return post(s, pst, EVTSCTBNDREQ, m);
}

S16 cmPkSctBndCfm(Pst *pst, SuId suId, SctResult result)
{
    Buffer *m;
    S16 r = newMsg(pst, EVTSCTBNDCFM, &m);
    if (r != ROK)
        return r;
    Steps s(m, EVTSCTBNDCFM, true);
    STEP(SPkU16(result, m));
    STEP(SPkS16(suId, m));
    return post(s, pst, EVTSCTBNDCFM, m);
}

// Takes over vsInfo: it is posted, copied and freed, or freed on an error, so the caller must not
// use it after the call. A null vsInfo is allowed and gives a message made of the fields alone.
S16 cmPkSctAssocReq(Pst *pst, SpId spId, UConnId spEndpId, UConnId suAssocId,
                    CmNetAddr *priDstNAddr, SctPort dstPort, SctStrmId outStrms,
                    SctNetAddrLst *dstNAddrLst, SctNetAddrLst *srcNAddrLst, SctTos tos,
                    Buffer *vsInfo)
{
    Buffer *m = vsInfo;
    S16 r = dataMsg(pst, EVTSCTASSOCREQ, &m);
    if (r != ROK)
        return r;
    Steps s(m, EVTSCTASSOCREQ, true);
    // The first field pushed ends up directly ahead of the user data, so it is the last one the
    // reader takes before what remains is vsInfo.
    STEP(SPkU8(tos, m));
    STEP(cmPkSctNetAddrLst(srcNAddrLst, m));
    STEP(cmPkSctNetAddrLst(dstNAddrLst, m));
    STEP(SPkU16(outStrms, m));
    STEP(SPkU16(dstPort, m));
    STEP(pkAddr(priDstNAddr, m));
    STEP(SPkU32(suAssocId, m));
    STEP(SPkU32(spEndpId, m));
    STEP(SPkS16(spId, m));
    return post(s, pst, EVTSCTASSOCREQ, m);
}

// A null assocParams makes the first step fail: number 1 is logged, vsInfo is freed and nothing is
// posted.
S16 cmPkSctAssocInd(Pst *pst, SuId suId, UConnId suEndpId, SctAssocIndParams *assocParams,
                    Buffer *vsInfo)
{
    Buffer *m = vsInfo;
    S16 r = dataMsg(pst, EVTSCTASSOCIND, &m);
    if (r != ROK)
        return r;
    Steps s(m, EVTSCTASSOCIND, true);
    STEP(cmPkSctAssocIndParams(assocParams, m));
    STEP(SPkU32(suEndpId, m));
    STEP(SPkS16(suId, m));
    return post(s, pst, EVTSCTASSOCIND, m);
}

// Two tos octets travel side by side, the one inside assocParams and the separate argument; the
// reader takes the record's first. Dropping either one would shift result and the user data behind
// it.
S16 cmPkSctAssocRsp(Pst *pst, SpId spId, UConnId spEndpId, SctAssocIndParams *assocParams,
                    SctTos tos, SctResult result, Buffer *vsInfo)
{
    Buffer *m = vsInfo;
    S16 r = dataMsg(pst, EVTSCTASSOCRSP, &m);
    if (r != ROK)
        return r;
    Steps s(m, EVTSCTASSOCRSP, true);
    STEP(SPkU16(result, m));
    STEP(SPkU8(tos, m));
    STEP(cmPkSctAssocIndParams(assocParams, m));
    STEP(SPkU32(spEndpId, m));
    STEP(SPkS16(spId, m));
    return post(s, pst, EVTSCTASSOCRSP, m);
}

// The two association ids have the same type, so only the order keeps them apart: spAssocId is
// pushed before suAssocId, and the reader takes suAssocId first.
S16 cmPkSctAssocCfm(Pst *pst, SuId suId, UConnId suAssocId, UConnId spAssocId,
                    SctNetAddrLst *dstNAddrLst, SctPort dstPort, SctStrmId outStrms,
                    Buffer *vsInfo)
{
    Buffer *m = vsInfo;
    S16 r = dataMsg(pst, EVTSCTASSOCCFM, &m);
    if (r != ROK)
        return r;
    Steps s(m, EVTSCTASSOCCFM, true);
    STEP(SPkU16(outStrms, m));
    STEP(SPkU16(dstPort, m));
    STEP(cmPkSctNetAddrLst(dstNAddrLst, m));
    STEP(SPkU32(spAssocId, m));
    STEP(SPkU32(suAssocId, m));
    STEP(SPkS16(suId, m));
    return post(s, pst, EVTSCTASSOCCFM, m);
}

// The id and its type go out as given, so interpreting the pair is left to the receiving handler.
// abrtFlg and assocIdType are both single octets, and exchanging them on one side would go
// unnoticed.
S16 cmPkSctTermReq(Pst *pst, SpId spId, UConnId assocId, U8 assocIdType, Bool abrtFlg)
{
    Buffer *m;
    S16 r = newMsg(pst, EVTSCTTERMREQ, &m);
    if (r != ROK)
        return r;
    Steps s(m, EVTSCTTERMREQ, true);
    STEP(SPkU8(abrtFlg, m));
    STEP(SPkU8(assocIdType, m));
    STEP(SPkU32(assocId, m));
    STEP(SPkS16(spId, m));
    return post(s, pst, EVTSCTTERMREQ, m);
}

// rtrvInfo is mandatory: null fails the first step, and no indication is sent. A complete message
// is 31 octets, 11 for the plain fields and 20 for the counters.
S16 cmPkSctTermInd(Pst *pst, SuId suId, UConnId assocId, U8 assocIdType, SctStatus status,
                   SctCause cause, SctRtrvInfo *rtrvInfo)
{
    Buffer *m;
    S16 r = newMsg(pst, EVTSCTTERMIND, &m);
    if (r != ROK)
        return r;
    Steps s(m, EVTSCTTERMIND, true);
    STEP(cmPkSctRtrvInfo(rtrvInfo, m));
    STEP(SPkU16(cause, m));
    STEP(SPkU16(status, m));
    STEP(SPkU8(assocIdType, m));
    STEP(SPkU32(assocId, m));
    STEP(SPkS16(suId, m));
    return post(s, pst, EVTSCTTERMIND, m);
}

S16 cmPkSctTermCfm(Pst *pst, SuId suId, UConnId suAssocId, SctResult result, SctCause cause)
{
    return pkIdCfm(pst, EVTSCTTERMCFM, suId, suAssocId, result, cause);
}

// Carries no user data, so it starts from an empty message; the address lies behind the two ids.
S16 cmPkSctSetPriReq(Pst *pst, SpId spId, UConnId spAssocId, CmNetAddr *dstNAddr)
{
    Buffer *m;
    S16 r = newMsg(pst, EVTSCTSETPRIREQ, &m);
    if (r != ROK)
        return r;
    Steps s(m, EVTSCTSETPRIREQ, true);
    STEP(pkAddr(dstNAddr, m));
    STEP(SPkU32(spAssocId, m));
    STEP(SPkS16(spId, m));
    return post(s, pst, EVTSCTSETPRIREQ, m);
}

S16 cmPkSctSetPriCfm(Pst *pst, SuId suId, UConnId suAssocId, SctResult result, SctCause cause)
{
    return pkIdCfm(pst, EVTSCTSETPRICFM, suId, suAssocId, result, cause);
}

// status and intervalTime are both 16 bits wide and adjacent, so their order has to match
// cmUnpkSctHBeatReq exactly.
S16 cmPkSctHBeatReq(Pst *pst, SpId spId, UConnId spAssocId, CmNetAddr *dstNAddr,
                    U16 intervalTime, SctStatus status)
{
    Buffer *m;
    S16 r = newMsg(pst, EVTSCTHBEATREQ, &m);
    if (r != ROK)
        return r;
    Steps s(m, EVTSCTHBEATREQ, true);
    STEP(SPkU16(status, m));
    STEP(SPkU16(intervalTime, m));
    STEP(pkAddr(dstNAddr, m));
    STEP(SPkU32(spAssocId, m));
    STEP(SPkS16(spId, m));
    return post(s, pst, EVTSCTHBEATREQ, m);
}

// Does not use pkIdCfm because an address and a status sit between the association id and the
// result.
S16 cmPkSctHBeatCfm(Pst *pst, SuId suId, UConnId suAssocId, CmNetAddr *dstNAddr,
                    SctStatus status, SctResult result, SctCause cause)
{
    Buffer *m;
    S16 r = newMsg(pst, EVTSCTHBEATCFM, &m);
    if (r != ROK)
        return r;
    Steps s(m, EVTSCTHBEATCFM, true);
    STEP(SPkU16(cause, m));
    STEP(SPkU16(result, m));
    STEP(SPkU16(status, m));
    STEP(pkAddr(dstNAddr, m));
    STEP(SPkU32(suAssocId, m));
    STEP(SPkS16(suId, m));
    return post(s, pst, EVTSCTHBEATCFM, m);
}

// Adds 16 octets plus the address in front of the user data. mBuf is consumed whatever the
// outcome, and the caller's pointer may be stale even on success, since dataMsg can replace the
// message.
S16 cmPkSctDatReq(Pst *pst, SpId spId, UConnId spAssocId, CmNetAddr *dstNAddr, SctStrmId strmId,
                  Bool unorderFlg, Bool nobundleFlg, U16 lifeTime, U32 protId, Buffer *mBuf)
{
    Buffer *m = mBuf;
    S16 r = dataMsg(pst, EVTSCTDATREQ, &m);
    if (r != ROK)
        return r;
    Steps s(m, EVTSCTDATREQ, true);
    STEP(SPkU32(protId, m));
    STEP(SPkU16(lifeTime, m));
    STEP(SPkU8(nobundleFlg, m));
    STEP(SPkU8(unorderFlg, m));
    STEP(SPkU16(strmId, m));
    STEP(pkAddr(dstNAddr, m));
    STEP(SPkU32(spAssocId, m));
    STEP(SPkS16(spId, m));
    return post(s, pst, EVTSCTDATREQ, m);
}

// Puts 20 octets ahead of the user data: suId (2), suAssocId (4), strmId (2), the 8-octet
// indication record and protId (4).
S16 cmPkSctDatInd(Pst *pst, SuId suId, UConnId suAssocId, SctStrmId strmId,
                  SctDatIndType *indType, U32 protId, Buffer *mBuf)
{
    Buffer *m = mBuf;
    S16 r = dataMsg(pst, EVTSCTDATIND, &m);
    if (r != ROK)
        return r;
    Steps s(m, EVTSCTDATIND, true);
    STEP(SPkU32(protId, m));
    STEP(cmPkSctDatIndType(indType, m));
    STEP(SPkU16(strmId, m));
    STEP(SPkU32(suAssocId, m));
    STEP(SPkS16(suId, m));
    return post(s, pst, EVTSCTDATIND, m);
}

// staType is pushed first and so is read last, after the address.
S16 cmPkSctStaReq(Pst *pst, SpId spId, UConnId spAssocId, CmNetAddr *dstNAddr, U8 staType)
{
    Buffer *m;
    S16 r = newMsg(pst, EVTSCTSTAREQ, &m);
    if (r != ROK)
        return r;
    Steps s(m, EVTSCTSTAREQ, true);
    STEP(SPkU8(staType, m));
    STEP(pkAddr(dstNAddr, m));
    STEP(SPkU32(spAssocId, m));
    STEP(SPkS16(spId, m));
    return post(s, pst, EVTSCTSTAREQ, m);
}

// The status record, whose size depends on its staType, goes in first and ends the message. A null
// staInfo fails that first step, so a negative confirm needs a record as well.
S16 cmPkSctStaCfm(Pst *pst, SuId suId, UConnId suAssocId, CmNetAddr *dstNAddr,
                  SctResult result, SctCause cause, SctStaInfo *staInfo)
{
    Buffer *m;
    S16 r = newMsg(pst, EVTSCTSTACFM, &m);
    if (r != ROK)
        return r;
    Steps s(m, EVTSCTSTACFM, true);
    STEP(cmPkSctStaInfo(staInfo, m));
    STEP(SPkU16(cause, m));
    STEP(SPkU16(result, m));
    STEP(pkAddr(dstNAddr, m));
    STEP(SPkU32(suAssocId, m));
    STEP(SPkS16(suId, m));
    return post(s, pst, EVTSCTSTACFM, m);
}

// Goes through dataMsg because mBuf may carry data along with the status; null is accepted and
// arrives as null.
S16 cmPkSctStaInd(Pst *pst, SuId suId, UConnId suAssocId, UConnId spAssocId, CmNetAddr *dstNAddr,
                  SctStatus status, SctCause cause, Buffer *mBuf)
{
    Buffer *m = mBuf;
    S16 r = dataMsg(pst, EVTSCTSTAIND, &m);
    if (r != ROK)
        return r;
    Steps s(m, EVTSCTSTAIND, true);
    STEP(SPkU16(cause, m));
    STEP(SPkU16(status, m));
    STEP(pkAddr(dstNAddr, m));
    STEP(SPkU32(spAssocId, m));
    STEP(SPkU32(suAssocId, m));
    STEP(SPkS16(suId, m));
    return post(s, pst, EVTSCTSTAIND, m);
}

// The reason is a signed 16-bit value, unlike the unsigned cause in other primitives, so it uses
// the signed pack call here and the matching one in the unpacker.
S16 cmPkSctFlcInd(Pst *pst, SuId suId, UConnId suAssocId, Reason reason)
{
    Buffer *m;
    S16 r = newMsg(pst, EVTSCTFLCIND, &m);
    if (r != ROK)
        return r;
    Steps s(m, EVTSCTFLCIND, true);
    STEP(SPkS16(reason, m));
    STEP(SPkU32(suAssocId, m));
    STEP(SPkS16(suId, m));
    return post(s, pst, EVTSCTFLCIND, m);
}

// The address list goes in first because its length varies; port and ids then sit at fixed places
// at the front. A null list fails the first step.
S16 cmPkSctEndpOpenReq(Pst *pst, SpId spId, UConnId suEndpId, SctPort port,
                       SctNetAddrLst *srcNAddrLst)
{
    Buffer *m;
    S16 r = newMsg(pst, EVTSCTENDPOPENREQ, &m);
    if (r != ROK)
        return r;
    Steps s(m, EVTSCTENDPOPENREQ, true);
    STEP(cmPkSctNetAddrLst(srcNAddrLst, m));
    STEP(SPkU16(port, m));
    STEP(SPkU32(suEndpId, m));
    STEP(SPkS16(spId, m));
    return post(s, pst, EVTSCTENDPOPENREQ, m);
}

// Carries both endpoint ids, one more than pkIdCfm can hold, so it has its own sequence. The
// reader takes suEndpId before spEndpId.
S16 cmPkSctEndpOpenCfm(Pst *pst, SuId suId, UConnId suEndpId, UConnId spEndpId,
                       SctResult result, SctCause cause)
{
    Buffer *m;
    S16 r = newMsg(pst, EVTSCTENDPOPENCFM, &m);
    if (r != ROK)
        return r;
    Steps s(m, EVTSCTENDPOPENCFM, true);
    STEP(SPkU16(cause, m));
    STEP(SPkU16(result, m));
    STEP(SPkU32(spEndpId, m));
    STEP(SPkU32(suEndpId, m));
    STEP(SPkS16(suId, m));
    return post(s, pst, EVTSCTENDPOPENCFM, m);
}

// Seven octets: spId (2), endpId (4) and endpIdType (1).
S16 cmPkSctEndpCloseReq(Pst *pst, SpId spId, UConnId endpId, U8 endpIdType)
{
    Buffer *m;
    S16 r = newMsg(pst, EVTSCTENDPCLOSEREQ, &m);
    if (r != ROK)
        return r;
    Steps s(m, EVTSCTENDPCLOSEREQ, true);
    STEP(SPkU8(endpIdType, m));
    STEP(SPkU32(endpId, m));
    STEP(SPkS16(spId, m));
    return post(s, pst, EVTSCTENDPCLOSEREQ, m);
}

S16 cmPkSctEndpCloseCfm(Pst *pst, SuId suId, UConnId suEndpId, SctResult result,
                        SctCause cause)
{
    // The endpoint id travels in the slot pkIdCfm calls assocId; both are UConnId and the helper
    // does not interpret the value.
    return pkIdCfm(pst, EVTSCTENDPCLOSECFM, suId, suEndpId, result, cause);
}

// ---- unpackers

S16 cmUnpkSctBndReq(SctBndReq func, Pst *pst, Buffer *m)
{
    if (func == nullptr || m == nullptr)
        return refuse(m);
    SuId suId = 0;
    SpId spId = 0;
    Steps s(m, EVTSCTBNDREQ, false);
    STEP(SUnpkS16(&suId, m));
    STEP(SUnpkS16(&spId, m));
    // The failing step has already freed the message, so this returns at once, and the handler
    // does not run with half-read arguments.
    if (!s.ok())
        return s.ret();
    SPutMsg(m);
    return func(pst, suId, spId);
}

S16 cmUnpkSctBndCfm(SctBndCfm func, Pst *pst, Buffer *m)
{
    if (func == nullptr || m == nullptr)
        return refuse(m);
    SuId suId = 0;
    SctResult result = 0;
    Steps s(m, EVTSCTBNDCFM, false);
    STEP(SUnpkS16(&suId, m));
    STEP(SUnpkU16(&result, m));
    if (!s.ok())
        return s.ret();
    SPutMsg(m);
    return func(pst, suId, result);
}

// Once the fields are read, the message holds just the user data, which goes to the handler as its
// last argument.
S16 cmUnpkSctAssocReq(SctAssocReq func, Pst *pst, Buffer *m)
{
    if (func == nullptr || m == nullptr)
        return refuse(m);
    SpId spId = 0;
    UConnId spEndpId = 0, suAssocId = 0;
    CmNetAddr priDstNAddr;
    SctPort dstPort = 0;
    SctStrmId outStrms = 0;
    SctNetAddrLst dstNAddrLst, srcNAddrLst;
    SctTos tos = 0;
    memset(&priDstNAddr, 0, sizeof priDstNAddr);
    memset(&dstNAddrLst, 0, sizeof dstNAddrLst);
    memset(&srcNAddrLst, 0, sizeof srcNAddrLst);
    Steps s(m, EVTSCTASSOCREQ, false);
    STEP(SUnpkS16(&spId, m));
    STEP(SUnpkU32(&spEndpId, m));
    STEP(SUnpkU32(&suAssocId, m));
    STEP(unpkAddr(&priDstNAddr, m));
    STEP(SUnpkU16(&dstPort, m));
    STEP(SUnpkU16(&outStrms, m));
    STEP(cmUnpkSctNetAddrLst(&dstNAddrLst, m));
    STEP(cmUnpkSctNetAddrLst(&srcNAddrLst, m));
    STEP(SUnpkU8(&tos, m));
    if (!s.ok())
        return s.ret();
    // The address and both lists live on this stack frame, so the handler must copy whatever it
    // wants to keep after returning. There is no SPutMsg here because rest either passes the
    // message on or frees it; adding one would release it twice.
    return func(pst, spId, spEndpId, suAssocId, &priDstNAddr, dstPort, outStrms, &dstNAddrLst,
                &srcNAddrLst, tos, rest(m));
}

S16 cmUnpkSctAssocInd(SctAssocInd func, Pst *pst, Buffer *m)
{
    if (func == nullptr || m == nullptr)
        return refuse(m);
    SuId suId = 0;
    UConnId suEndpId = 0;
    SctAssocIndParams params;
    // Needed because the record reader fills only the member matching type; without it a different
    // type would show the handler uninitialised stack content.
    memset(&params, 0, sizeof params);
    Steps s(m, EVTSCTASSOCIND, false);
    STEP(SUnpkS16(&suId, m));
    STEP(SUnpkU32(&suEndpId, m));
    STEP(cmUnpkSctAssocIndParams(&params, m));
    if (!s.ok())
        return s.ret();
    return func(pst, suId, suEndpId, &params, rest(m));
}

S16 cmUnpkSctAssocRsp(SctAssocRsp func, Pst *pst, Buffer *m)
{
    if (func == nullptr || m == nullptr)
        return refuse(m);
    SpId spId = 0;
    UConnId spEndpId = 0;
    SctAssocIndParams params;
    SctTos tos = 0;
    SctResult result = 0;
    memset(&params, 0, sizeof params);
    Steps s(m, EVTSCTASSOCRSP, false);
    STEP(SUnpkS16(&spId, m));
    STEP(SUnpkU32(&spEndpId, m));
    STEP(cmUnpkSctAssocIndParams(&params, m));
    // This is the separate tos argument; the one belonging to params has just been consumed by the
    // record reader.
    STEP(SUnpkU8(&tos, m));
    STEP(SUnpkU16(&result, m));
    if (!s.ok())
        return s.ret();
    return func(pst, spId, spEndpId, &params, tos, result, rest(m));
}

S16 cmUnpkSctAssocCfm(SctAssocCfm func, Pst *pst, Buffer *m)
{
    if (func == nullptr || m == nullptr)
        return refuse(m);
    SuId suId = 0;
    UConnId suAssocId = 0, spAssocId = 0;
    SctNetAddrLst dstNAddrLst;
    SctPort dstPort = 0;
    SctStrmId outStrms = 0;
    memset(&dstNAddrLst, 0, sizeof dstNAddrLst);
    Steps s(m, EVTSCTASSOCCFM, false);
    STEP(SUnpkS16(&suId, m));
    STEP(SUnpkU32(&suAssocId, m));
    STEP(SUnpkU32(&spAssocId, m));
    STEP(cmUnpkSctNetAddrLst(&dstNAddrLst, m));
    STEP(SUnpkU16(&dstPort, m));
    STEP(SUnpkU16(&outStrms, m));
    if (!s.ok())
        return s.ret();
    // An empty vsInfo and a missing one look the same to the handler: both arrive as null.
    return func(pst, suId, suAssocId, spAssocId, &dstNAddrLst, dstPort, outStrms, rest(m));
}

S16 cmUnpkSctTermReq(SctTermReq func, Pst *pst, Buffer *m)
{
    if (func == nullptr || m == nullptr)
        return refuse(m);
    SpId spId = 0;
    UConnId assocId = 0;
    U8 assocIdType = 0;
    Bool abrtFlg = 0;
    Steps s(m, EVTSCTTERMREQ, false);
    STEP(SUnpkS16(&spId, m));
    STEP(SUnpkU32(&assocId, m));
    STEP(SUnpkU8(&assocIdType, m));
    // The last octet of the primitive; anything behind it is not examined and goes when the
    // message is freed.
    STEP(SUnpkU8(&abrtFlg, m));
    if (!s.ok())
        return s.ret();
    SPutMsg(m);
    return func(pst, spId, assocId, assocIdType, abrtFlg);
}

S16 cmUnpkSctTermInd(SctTermInd func, Pst *pst, Buffer *m)
{
    if (func == nullptr || m == nullptr)
        return refuse(m);
    SuId suId = 0;
    UConnId assocId = 0;
    U8 assocIdType = 0;
    SctStatus status = 0;
    SctCause cause = 0;
    SctRtrvInfo rtrv;
    memset(&rtrv, 0, sizeof rtrv);
    Steps s(m, EVTSCTTERMIND, false);
    STEP(SUnpkS16(&suId, m));
    STEP(SUnpkU32(&assocId, m));
    STEP(SUnpkU8(&assocIdType, m));
    STEP(SUnpkU16(&status, m));
    STEP(SUnpkU16(&cause, m));
    STEP(cmUnpkSctRtrvInfo(&rtrv, m));
    if (!s.ok())
        return s.ret();
    SPutMsg(m);
    // rtrv is a local, so the pointer is valid only while the handler runs.
    return func(pst, suId, assocId, assocIdType, status, cause, &rtrv);
}

S16 cmUnpkSctTermCfm(SctTermCfm func, Pst *pst, Buffer *m)
{
    // The handler's own type is deduced from func, and the event is passed only so that a failure
    // is logged under the right primitive.
    return unpkIdCfm(func, pst, m, EVTSCTTERMCFM);
}

S16 cmUnpkSctSetPriReq(SctSetPriReq func, Pst *pst, Buffer *m)
{
    if (func == nullptr || m == nullptr)
        return refuse(m);
    SpId spId = 0;
    UConnId spAssocId = 0;
    CmNetAddr dst;
    memset(&dst, 0, sizeof dst);
    Steps s(m, EVTSCTSETPRIREQ, false);
    STEP(SUnpkS16(&spId, m));
    STEP(SUnpkU32(&spAssocId, m));
    // The address goes into a cleared local and reaches the handler by pointer, so it does not
    // outlive the call.
    STEP(unpkAddr(&dst, m));
    if (!s.ok())
        return s.ret();
    SPutMsg(m);
    return func(pst, spId, spAssocId, &dst);
}

S16 cmUnpkSctSetPriCfm(SctSetPriCfm func, Pst *pst, Buffer *m)
{
    return unpkIdCfm(func, pst, m, EVTSCTSETPRICFM);
}

S16 cmUnpkSctHBeatReq(SctHBeatReq func, Pst *pst, Buffer *m)
{
    if (func == nullptr || m == nullptr)
        return refuse(m);
    SpId spId = 0;
    UConnId spAssocId = 0;
    CmNetAddr dst;
    U16 intervalTime = 0;
    SctStatus status = 0;
    memset(&dst, 0, sizeof dst);
    Steps s(m, EVTSCTHBEATREQ, false);
    STEP(SUnpkS16(&spId, m));
    STEP(SUnpkU32(&spAssocId, m));
    // The address has to be consumed in full before intervalTime, because each read starts where
    // the previous one stopped.
    STEP(unpkAddr(&dst, m));
    STEP(SUnpkU16(&intervalTime, m));
    STEP(SUnpkU16(&status, m));
    if (!s.ok())
        return s.ret();
    SPutMsg(m);
    return func(pst, spId, spAssocId, &dst, intervalTime, status);
}

S16 cmUnpkSctHBeatCfm(SctHBeatCfm func, Pst *pst, Buffer *m)
{
    if (func == nullptr || m == nullptr)
        return refuse(m);
    SuId suId = 0;
    UConnId suAssocId = 0;
    CmNetAddr dst;
    SctStatus status = 0;
    SctResult result = 0;
    SctCause cause = 0;
    memset(&dst, 0, sizeof dst);
    Steps s(m, EVTSCTHBEATCFM, false);
    STEP(SUnpkS16(&suId, m));
    STEP(SUnpkU32(&suAssocId, m));
    STEP(unpkAddr(&dst, m));
    // Three 16-bit values follow the address in the order status, result, cause; a failure on
    // cause, the sixth step, is logged as 0x86.
    STEP(SUnpkU16(&status, m));
    STEP(SUnpkU16(&result, m));
    STEP(SUnpkU16(&cause, m));
    if (!s.ok())
        return s.ret();
    SPutMsg(m);
    return func(pst, suId, suAssocId, &dst, status, result, cause);
}

S16 cmUnpkSctDatReq(SctDatReq func, Pst *pst, Buffer *m)
{
    if (func == nullptr || m == nullptr)
        return refuse(m);
    SpId spId = 0;
    UConnId spAssocId = 0;
    CmNetAddr dst;
    SctStrmId strmId = 0;
    Bool unorderFlg = 0, nobundleFlg = 0;
    U16 lifeTime = 0;
    U32 protId = 0;
    memset(&dst, 0, sizeof dst);
    Steps s(m, EVTSCTDATREQ, false);
    STEP(SUnpkS16(&spId, m));
    STEP(SUnpkU32(&spAssocId, m));
    STEP(unpkAddr(&dst, m));
    STEP(SUnpkU16(&strmId, m));
    STEP(SUnpkU8(&unorderFlg, m));
    STEP(SUnpkU8(&nobundleFlg, m));
    STEP(SUnpkU16(&lifeTime, m));
    STEP(SUnpkU32(&protId, m));
    if (!s.ok())
        return s.ret();
    // The payload is not copied: the handler receives this same message with the fields taken off
    // its front, or null if nothing is left.
    return func(pst, spId, spAssocId, &dst, strmId, unorderFlg, nobundleFlg, lifeTime, protId,
                rest(m));
}

S16 cmUnpkSctDatInd(SctDatInd func, Pst *pst, Buffer *m)
{
    if (func == nullptr || m == nullptr)
        return refuse(m);
    SuId suId = 0;
    UConnId suAssocId = 0;
    SctStrmId strmId = 0;
    SctDatIndType indType;
    U32 protId = 0;
    memset(&indType, 0, sizeof indType);
    Steps s(m, EVTSCTDATIND, false);
    STEP(SUnpkS16(&suId, m));
    STEP(SUnpkU32(&suAssocId, m));
    STEP(SUnpkU16(&strmId, m));
    STEP(cmUnpkSctDatIndType(&indType, m));
    // protId is the last field, so once this step succeeds everything still in the message is user
    // data.
    STEP(SUnpkU32(&protId, m));
    if (!s.ok())
        return s.ret();
    return func(pst, suId, suAssocId, strmId, &indType, protId, rest(m));
}

S16 cmUnpkSctStaReq(SctStaReq func, Pst *pst, Buffer *m)
{
    if (func == nullptr || m == nullptr)
        return refuse(m);
    SpId spId = 0;
    UConnId spAssocId = 0;
    CmNetAddr dst;
    U8 staType = 0;
    memset(&dst, 0, sizeof dst);
    Steps s(m, EVTSCTSTAREQ, false);
    STEP(SUnpkS16(&spId, m));
    STEP(SUnpkU32(&spAssocId, m));
    STEP(unpkAddr(&dst, m));
    STEP(SUnpkU8(&staType, m));
    if (!s.ok())
        return s.ret();
    SPutMsg(m);
    return func(pst, spId, spAssocId, &dst, staType);
}

S16 cmUnpkSctStaCfm(SctStaCfm func, Pst *pst, Buffer *m)
{
    if (func == nullptr || m == nullptr)
        return refuse(m);
    SuId suId = 0;
    UConnId suAssocId = 0;
    CmNetAddr dst;
    SctResult result = 0;
    SctCause cause = 0;
    SctStaInfo info;
    memset(&dst, 0, sizeof dst);
    // Clears the union as well, so for a staType without a body the handler sees zeros there and
    // not leftover stack content.
    memset(&info, 0, sizeof info);
    Steps s(m, EVTSCTSTACFM, false);
    STEP(SUnpkS16(&suId, m));
    STEP(SUnpkU32(&suAssocId, m));
    STEP(unpkAddr(&dst, m));
    STEP(SUnpkU16(&result, m));
    STEP(SUnpkU16(&cause, m));
    STEP(cmUnpkSctStaInfo(&info, m));
    if (!s.ok())
        return s.ret();
    SPutMsg(m);
    return func(pst, suId, suAssocId, &dst, result, cause, &info);
}

S16 cmUnpkSctStaInd(SctStaInd func, Pst *pst, Buffer *m)
{
    if (func == nullptr || m == nullptr)
        return refuse(m);
    SuId suId = 0;
    UConnId suAssocId = 0, spAssocId = 0;
    CmNetAddr dst;
    SctStatus status = 0;
    SctCause cause = 0;
    memset(&dst, 0, sizeof dst);
    Steps s(m, EVTSCTSTAIND, false);
    STEP(SUnpkS16(&suId, m));
    STEP(SUnpkU32(&suAssocId, m));
    STEP(SUnpkU32(&spAssocId, m));
    STEP(unpkAddr(&dst, m));
    STEP(SUnpkU16(&status, m));
    STEP(SUnpkU16(&cause, m));
    if (!s.ok())
        return s.ret();
    // Unlike the status confirm, this indication can bring data, so the remainder goes through
    // rest and not straight to SPutMsg.
    return func(pst, suId, suAssocId, spAssocId, &dst, status, cause, rest(m));
}

S16 cmUnpkSctFlcInd(SctFlcInd func, Pst *pst, Buffer *m)
{
    if (func == nullptr || m == nullptr)
        return refuse(m);
    SuId suId = 0;
    UConnId suAssocId = 0;
    Reason reason = 0;
    Steps s(m, EVTSCTFLCIND, false);
    STEP(SUnpkS16(&suId, m));
    STEP(SUnpkU32(&suAssocId, m));
    STEP(SUnpkS16(&reason, m));
    if (!s.ok())
        return s.ret();
    SPutMsg(m);
    return func(pst, suId, suAssocId, reason);
}

S16 cmUnpkSctEndpOpenReq(SctEndpOpenReq func, Pst *pst, Buffer *m)
{
    if (func == nullptr || m == nullptr)
        return refuse(m);
    SpId spId = 0;
    UConnId suEndpId = 0;
    SctPort port = 0;
    SctNetAddrLst src;
    memset(&src, 0, sizeof src);
    Steps s(m, EVTSCTENDPOPENREQ, false);
    STEP(SUnpkS16(&spId, m));
    STEP(SUnpkU32(&suEndpId, m));
    STEP(SUnpkU16(&port, m));
    // The list reader takes the count and then that many addresses, so nothing fixed has to follow
    // it in this message.
    STEP(cmUnpkSctNetAddrLst(&src, m));
    if (!s.ok())
        return s.ret();
    SPutMsg(m);
    return func(pst, spId, suEndpId, port, &src);
}

S16 cmUnpkSctEndpOpenCfm(SctEndpOpenCfm func, Pst *pst, Buffer *m)
{
    if (func == nullptr || m == nullptr)
        return refuse(m);
    SuId suId = 0;
    UConnId suEndpId = 0, spEndpId = 0;
    SctResult result = 0;
    SctCause cause = 0;
    Steps s(m, EVTSCTENDPOPENCFM, false);
    STEP(SUnpkS16(&suId, m));
    STEP(SUnpkU32(&suEndpId, m));
    // Second of two ids of equal type; reading it before suEndpId would exchange them without any
    // error.
    STEP(SUnpkU32(&spEndpId, m));
    STEP(SUnpkU16(&result, m));
    STEP(SUnpkU16(&cause, m));
    if (!s.ok())
        return s.ret();
    SPutMsg(m);
    return func(pst, suId, suEndpId, spEndpId, result, cause);
}

S16 cmUnpkSctEndpCloseReq(SctEndpCloseReq func, Pst *pst, Buffer *m)
{
    if (func == nullptr || m == nullptr)
        return refuse(m);
    SpId spId = 0;
    UConnId endpId = 0;
    U8 endpIdType = 0;
    Steps s(m, EVTSCTENDPCLOSEREQ, false);
    STEP(SUnpkS16(&spId, m));
    STEP(SUnpkU32(&endpId, m));
    STEP(SUnpkU8(&endpIdType, m));
    if (!s.ok())
        return s.ret();
    // The handler gets plain values only, so nothing it receives depends on the message freed
    // here.
    SPutMsg(m);
    return func(pst, spId, endpId, endpIdType);
}

S16 cmUnpkSctEndpCloseCfm(SctEndpCloseCfm func, Pst *pst, Buffer *m)
{
    // Hands the endpoint id to the handler through the helper's association id slot, matching how
    // cmPkSctEndpCloseCfm sends it.
    return unpkIdCfm(func, pst, m, EVTSCTENDPCLOSECFM);
}

} // extern "C"
