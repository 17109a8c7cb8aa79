// SCT primitives: every packer against the octets a peer sees, and every unpacker reading them
// back into its handler's arguments.
#include "ss7/sct.h"

#include "ss_testrt.h"

#include <functional>

using sstest::content;
using Bytes = std::vector<U8>;
using Args = std::vector<U32>;

namespace {

// ---- octets, written out

struct W {
    // The octets appended so far. Each method adds at the end and returns the object, so a wire
    // image is written as one chain in the order of the message.
    Bytes b;
    // Keeps the low eight bits of the value, which is why u16 and u32 can pass theirs on without
    // masking.
    W &u8(U32 v)
    {
        b.push_back(static_cast<U8>(v));
        return *this;
    }
    // High octet first: 0x0304 becomes 3, 4.
    W &u16(U32 v) { return u8(v >> 8).u8(v); }
    // High half first, through u16: 0xC0A80001 splits into 0xC0A8 and 0x0001 and ends as C0, A8,
    // 0, 1.
    W &u32(U32 v) { return u16(v >> 16).u16(v); }
    W &raw(const Bytes &x)
    {
        b.insert(b.end(), x.begin(), x.end());
        return *this;
    }
};

// The address is a plain number with the first octet in the high bits, so 0xC0A80001 stands for
// 192.168.0.1. The rest of the union stays zero.
CmNetAddr v4(U32 a)
{
    CmNetAddr n = {};
    n.type = CM_NETADDR_IPV4;
    n.u.ipv4NetAddr = a;
    return n;
}

SctNetAddrLst lst(std::initializer_list<U32> addrs)
{
    // The count starts at zero and serves as the index of the next free entry. There is no bound
    // here: callers give two addresses at most, and the test of an oversized list sets the count
    // by hand.
    SctNetAddrLst l = {};
    for (U32 a : addrs)
        l.nAddr[l.nmb++] = v4(a);
    return l;
}

// what the handlers saw, every argument widened to words, records flattened in wire order
struct Seen {
    // A refused message must leave this at 0 and an accepted one must make it 1.
    int calls = 0;
    Args args;
    Bytes data;
    // Tells a null buffer from an empty one, which would both leave data empty.
    bool hadData = false;
};
Seen gSeen;

// Takes the IPv4 member whatever the type says; the addresses that reach the handlers here are of
// type 4. One address gives two words, the type and the value.
void addAddr(Args &a, const CmNetAddr *n)
{
    a.push_back(n->type);
    a.push_back(n->u.ipv4NetAddr);
}
// The count goes first and then a pair for each address, so a list of kA1 and kA2 becomes 2, 4,
// kA1, 4, kA2.
void addLst(Args &a, const SctNetAddrLst *l)
{
    a.push_back(l->nmb);
    for (U32 i = 0; i < l->nmb; i++)
        addAddr(a, &l->nAddr[i]);
}
// The type selects which member of the union is read. Any other type adds nothing between the type
// and the tos, so type 9 with tos 3 gives just 9, 3, matching what is sent for it.
void addParams(Args &a, const SctAssocIndParams *p)
{
    a.push_back(p->type);
    if (p->type == SCT_ASSOC_IND_INIT) {
        const SctInitParams &i = p->t.initParams;
        for (U32 v : {i.iTag, i.a_rwnd, U32(i.outStrms), U32(i.inStrms), i.iTsn, i.cookieLife,
                      U32(i.peerPort), U32(i.localPort)})
            a.push_back(v);
        addLst(a, &i.peerAddrLst);
        addLst(a, &i.localAddrLst);
        a.push_back(i.supAddress);
        a.push_back(i.hstNameLen);
        // Takes the full array, not just hstNameLen octets, so the zero padding behind the name is
        // compared too. The order is that of the array; only the wire image is reversed.
        for (int k = 0; k < SCT_MAX_HSTNAME; k++)
            a.push_back(i.hstName[k]);
    } else if (p->type == SCT_ASSOC_IND_COOKIE) {
        const SctCookieParams &c = p->t.cookieParams;
        a.push_back(c.spAssocId);
        a.push_back(c.suAssocId);
        a.push_back(c.peerPort);
        addLst(a, &c.peerAddrLst);
    }
    a.push_back(p->tos);
}
// The status type decides what follows, as the type does in addParams; a type outside the three
// known ones adds only itself.
void addStaInfo(Args &a, const SctStaInfo *s)
{
    a.push_back(s->staType);
    if (s->staType == SCT_GET_ASSOC_INFO) {
        // rwnd is signed. The cast keeps its bit pattern, so -5 is compared as 0xFFFFFFFB.
        a.push_back(static_cast<U32>(s->u.assocInfo.rwnd));
        a.push_back(s->u.assocInfo.connSta);
        addAddr(a, &s->u.assocInfo.priDstAddr);
        a.push_back(s->u.assocInfo.dstPort);
        addLst(a, &s->u.assocInfo.dstAddrLst);
    } else if (s->staType == SCT_GET_ADDR_INFO) {
        a.push_back(s->u.addrInfo.rtt);
        a.push_back(s->u.addrInfo.cwnd);
        a.push_back(s->u.addrInfo.rto);
        a.push_back(s->u.addrInfo.active);
    } else if (s->staType == SCT_GET_RTRV_INFO) {
        const SctRtrvInfo &r = s->u.rtrvInfo;
        for (U32 v : {r.nmbUnsentDgms, r.nmbUnackDgms, r.nmbUndelDgms, r.lastAckTsn, r.lastSentTsn})
            a.push_back(v);
    }
}

// The common end of all handlers. A buffer that comes with the call belongs to the handler, so its
// content is copied out first and the message is released here. The data of an earlier call is
// cleared even when there is no buffer.
S16 seen(Args a, Buffer *m = nullptr)
{
    gSeen.calls++;
    gSeen.args = std::move(a);
    gSeen.hadData = m != nullptr;
    gSeen.data.clear();
    if (m != nullptr) {
        gSeen.data = content(m);
        SPutMsg(m);
    }
    return ROK;
}

// handlers
S16 hBndReq(Pst *, SuId su, SpId sp) { return seen({U32(su), U32(sp)}); }
// Like the other handlers, it lists its arguments in the order in which they travel. The args of
// the table rows rely on that order, so a change here has to be made there as well.
S16 hBndCfm(Pst *, SuId su, SctResult r) { return seen({U32(su), r}); }
// The two address lists differ in length in the table row, two destinations and one source, so
// exchanging them changes the words that follow.
S16 hAssocReq(Pst *, SpId sp, UConnId ep, UConnId as, CmNetAddr *pri, SctPort port,
              SctStrmId os, SctNetAddrLst *dst, SctNetAddrLst *src, SctTos tos, Buffer *vs)
{
    Args a = {U32(sp), ep, as};
    addAddr(a, pri);
    a.push_back(port);
    a.push_back(os);
    addLst(a, dst);
    addLst(a, src);
    a.push_back(tos);
    return seen(a, vs);
}
S16 hAssocInd(Pst *, SuId su, UConnId ep, SctAssocIndParams *p, Buffer *vs)
{
    Args a = {U32(su), ep};
    addParams(a, p);
    return seen(a, vs);
}
// Two tos values are recorded, first the one inside the parameters and then the separate argument.
// The table row uses 0x2E and 0x10 for them, so mixing them up is noticed.
S16 hAssocRsp(Pst *, SpId sp, UConnId ep, SctAssocIndParams *p, SctTos tos, SctResult r, Buffer *vs)
{
    Args a = {U32(sp), ep};
    addParams(a, p);
    a.push_back(tos);
    a.push_back(r);
    return seen(a, vs);
}
S16 hAssocCfm(Pst *, SuId su, UConnId sua, UConnId spa, SctNetAddrLst *dst, SctPort port,
              SctStrmId os, Buffer *vs)
{
    Args a = {U32(su), sua, spa};
    addLst(a, dst);
    a.push_back(port);
    a.push_back(os);
    return seen(a, vs);
}
S16 hTermReq(Pst *, SpId sp, UConnId as, U8 t, Bool ab) { return seen({U32(sp), as, t, ab}); }
// The five counters of the retrieval record are added one by one in wire order, and the record is
// read only during the call.
S16 hTermInd(Pst *, SuId su, UConnId as, U8 t, SctStatus st, SctCause c, SctRtrvInfo *r)
{
    return seen({U32(su), as, t, st, c, r->nmbUnsentDgms, r->nmbUnackDgms, r->nmbUndelDgms,
                 r->lastAckTsn, r->lastSentTsn});
}
// Serves the terminate, set-primary and endpoint-close confirms, whose handlers have the same
// arguments.
S16 hIdCfm(Pst *, SuId su, UConnId as, SctResult r, SctCause c) { return seen({U32(su), as, r, c}); }
S16 hSetPriReq(Pst *, SpId sp, UConnId as, CmNetAddr *d)
{
    Args a = {U32(sp), as};
    addAddr(a, d);
    return seen(a);
}
S16 hHBeatReq(Pst *, SpId sp, UConnId as, CmNetAddr *d, U16 iv, SctStatus st)
{
    Args a = {U32(sp), as};
    addAddr(a, d);
    a.push_back(iv);
    a.push_back(st);
    return seen(a);
}
S16 hHBeatCfm(Pst *, SuId su, UConnId as, CmNetAddr *d, SctStatus st, SctResult r, SctCause c)
{
    Args a = {U32(su), as};
    addAddr(a, d);
    a.push_back(st);
    a.push_back(r);
    a.push_back(c);
    return seen(a);
}
S16 hDatReq(Pst *, SpId sp, UConnId as, CmNetAddr *d, SctStrmId s, Bool u, Bool nb, U16 lt,
            U32 pid, Buffer *m)
{
    Args a = {U32(sp), as};
    addAddr(a, d);
    for (U32 v : {U32(s), U32(u), U32(nb), U32(lt), pid})
        a.push_back(v);
    return seen(a, m);
}
// The record is listed as type, tsn, sequence number and last, which is the wire order and not the
// order of the members in the struct.
S16 hDatInd(Pst *, SuId su, UConnId as, SctStrmId s, SctDatIndType *t, U32 pid, Buffer *m)
{
    return seen({U32(su), as, s, t->type, t->tsn, t->seqNum, t->last, pid}, m);
}
S16 hStaReq(Pst *, SpId sp, UConnId as, CmNetAddr *d, U8 t)
{
    Args a = {U32(sp), as};
    addAddr(a, d);
    a.push_back(t);
    return seen(a);
}
S16 hStaCfm(Pst *, SuId su, UConnId as, CmNetAddr *d, SctResult r, SctCause c, SctStaInfo *i)
{
    Args a = {U32(su), as};
    addAddr(a, d);
    a.push_back(r);
    a.push_back(c);
    addStaInfo(a, i);
    return seen(a);
}
S16 hStaInd(Pst *, SuId su, UConnId sua, UConnId spa, CmNetAddr *d, SctStatus st, SctCause c,
            Buffer *m)
{
    Args a = {U32(su), sua, spa};
    addAddr(a, d);
    a.push_back(st);
    a.push_back(c);
    return seen(a, m);
}
// The reason is signed and widens with its sign: -1 arrives as 0xFFFFFFFF although only two
// octets, FF FF, travel.
S16 hFlcInd(Pst *, SuId su, UConnId as, Reason r) { return seen({U32(su), as, U32(r)}); }
S16 hEndpOpenReq(Pst *, SpId sp, UConnId ep, SctPort port, SctNetAddrLst *src)
{
    Args a = {U32(sp), ep, port};
    addLst(a, src);
    return seen(a);
}
S16 hEndpOpenCfm(Pst *, SuId su, UConnId sue, UConnId spe, SctResult r, SctCause c)
{
    return seen({U32(su), sue, spe, r, c});
}
S16 hEndpCloseReq(Pst *, SpId sp, UConnId ep, U8 t) { return seen({U32(sp), ep, t}); }

// ---- values

const SuId kSu = 0x0102;
// Differs from kSu in both octets, so a packer that sends the wrong one of the two ids cannot
// match.
const SpId kSp = 0x0304;
const U32 kA1 = 0xC0A80001; // 192.168.0.1
const U32 kA2 = 0x0A000002; // 10.0.0.2

// Neighbouring fields of the same width get different values, such as 10 and 11 streams or ports
// 2905 and 2906, and the peer list is longer than the local one. An exchange of two of them
// therefore shows. wInitParams spells out the same values as octets and must be changed together
// with this.
SctAssocIndParams initParams()
{
    SctAssocIndParams p = {};
    p.type = SCT_ASSOC_IND_INIT;
    SctInitParams &i = p.t.initParams;
    i.iTag = 0x11223344;
    i.a_rwnd = 0x00010000;
    i.outStrms = 10;
    i.inStrms = 11;
    i.iTsn = 0x55667788;
    i.cookieLife = 60000;
    i.peerPort = 2905;
    i.localPort = 2906;
    i.peerAddrLst = lst({kA1, kA2});
    i.localAddrLst = lst({kA2});
    i.supAddress = 5;
    i.hstNameLen = 8;
    // The name has eight characters, as hstNameLen says. The bound keeps the index inside the
    // literal, and the rest of the array is written as zeros because all of it is sent.
    for (int k = 0; k < SCT_MAX_HSTNAME; k++)
        i.hstName[k] = static_cast<U8>(k < 8 ? "peer.sg1"[k] : 0);
    p.tos = 0x2E;
    return p;
}

// Has to agree with wCookieParams, which spells out the same values: type 2, two association ids,
// the port, one address and the tos.
SctAssocIndParams cookieParams()
{
    SctAssocIndParams p = {};
    p.type = SCT_ASSOC_IND_COOKIE;
    p.t.cookieParams.spAssocId = 0x01020304;
    p.t.cookieParams.suAssocId = 0;
    p.t.cookieParams.peerPort = 2905;
    p.t.cookieParams.peerAddrLst = lst({kA1});
    p.tos = 7;
    return p;
}

// An address takes eight octets, four for the type and four for the value.
Bytes wAddr(U32 a) { return W().u32(4).u32(a).b; }
// A four-octet count and then eight octets for each address: two addresses make 20 octets, and an
// empty list is the count alone.
Bytes wLst(std::initializer_list<U32> addrs)
{
    W w;
    w.u32(static_cast<U32>(addrs.size()));
    for (U32 a : addrs)
        w.raw(wAddr(a));
    return w.b;
}

// The whole record is 316 octets: 1 for the type, 24 for the fixed fields, 20 and 12 for the
// lists, 2 and 1 for supAddress and the name length, 255 for the name and 1 for the tos.
Bytes wInitParams()
{
    W w;
    w.u8(1).u32(0x11223344).u32(0x00010000).u16(10).u16(11).u32(0x55667788).u32(60000);
    w.u16(2905).u16(2906).raw(wLst({kA1, kA2})).raw(wLst({kA2})).u16(5).u8(8);
    // the host name from its last octet (index 254) to its first
    for (int k = SCT_MAX_HSTNAME - 1; k >= 0; k--)
        w.u8(k < 8 ? static_cast<U8>("peer.sg1"[k]) : 0);
    return w.u8(0x2E).b;
}

Bytes wCookieParams()
{
    return W().u8(2).u32(0x01020304).u32(0).u16(2905).raw(wLst({kA1})).u8(7).b;
}

// Flattens the source record with the same helper the handlers use, so the words line up with what
// a handler stores when the unpacked record equals this one.
Args aInitParams()
{
    SctAssocIndParams p = initParams();
    Args a;
    addParams(a, &p);
    return a;
}
Args aCookieParams()
{
    SctAssocIndParams p = cookieParams();
    Args a;
    addParams(a, &p);
    return a;
}

// Works on its own copy of the first list, so the fixed arguments and the parameter words can be
// joined inside a table row.
Args cat(Args a, const Args &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class SctTest : public sstest::SsTest {
protected:
    Pst pst = {};
    void SetUp() override
    {
        SsTest::SetUp();
        // The record is global and would otherwise carry the calls of the test before into this
        // one.
        gSeen = Seen();
        pst.dstEnt = 22;
        pst.dstInst = 1;
    }
};

// The default for start stands only in this declaration; the definition further down must not
// repeat it.
Buffer *data(SctTest *t, int n, U16 start = SS_DEF_PREFIX);

// One row describes a primitive in both directions. The packer must produce fields followed by the
// user data, and the unpacker, given those octets, must hand its handler args. The same rows feed
// the test of cut messages.
struct Prim {
    const char *name;
    Event event;
    std::function<S16(Pst *, Buffer *)> pack; // with the user data (null for none)
    // The octets in front of the user data. Their number is also the shortest length the unpacker
    // accepts.
    Bytes fields;
    // Rows that carry user data are run three times, the others once without any.
    bool carriesData;
    std::function<S16(Pst *, Buffer *)> unpack;
    Args args;
};

// Builds a new table on each call. The lambdas hold their records by copy, because the local
// variables below are gone when the rows are used.
std::vector<Prim> prims()
{
    SctNetAddrLst two = lst({kA1, kA2}), one = lst({kA2}), none = lst({});
    CmNetAddr a1 = v4(kA1);
    // The last two values are large and unlike each other, so a counter cut to 16 bits or put in
    // the wrong place is noticed.
    SctRtrvInfo rtrv = {1, 2, 3, 0x10000004, 0x20000005};
    // The members are type, last, sequence number and tsn, while the wire has type, tsn, sequence
    // number and last. The DatInd row therefore shows 0A 0B 0C 0D ahead of 02 03.
    SctDatIndType ind = {1, 1, 0x0203, 0x0A0B0C0D};
    return {
        {"BndReq", EVTSCTBNDREQ, [](Pst *p, Buffer *) { return cmPkSctBndReq(p, kSu, kSp); },
         {0x01, 0x02, 0x03, 0x04}, false, [](Pst *p, Buffer *m) { return cmUnpkSctBndReq(hBndReq, p, m); },
         {kSu, kSp}},
        {"BndCfm", EVTSCTBNDCFM, [](Pst *p, Buffer *) { return cmPkSctBndCfm(p, kSu, 1); },
         {0x01, 0x02, 0x00, 0x01}, false, [](Pst *p, Buffer *m) { return cmUnpkSctBndCfm(hBndCfm, p, m); },
         {kSu, 1}},
        {"AssocReq", EVTSCTASSOCREQ,
         [=](Pst *p, Buffer *m) mutable {
             // The pointers lead to the lambda's own copies. The packers take them as non-const,
             // which is why these lambdas are mutable.
             return cmPkSctAssocReq(p, kSp, 0x10, 0x20, &a1, 2905, 16, &two, &one, 0x2E, m);
         },
         W().u16(kSp).u32(0x10).u32(0x20).raw(wAddr(kA1)).u16(2905).u16(16).raw(wLst({kA1, kA2}))
             .raw(wLst({kA2})).u8(0x2E).b,
         true, [](Pst *p, Buffer *m) { return cmUnpkSctAssocReq(hAssocReq, p, m); },
         {kSp, 0x10, 0x20, 4, kA1, 2905, 16, 2, 4, kA1, 4, kA2, 1, 4, kA2, 0x2E}},
        {"AssocInd INIT", EVTSCTASSOCIND,
         [](Pst *p, Buffer *m) {
             // The record is made anew on each run, so the three variants of this row start from
             // the same values.
             SctAssocIndParams ip = initParams();
             return cmPkSctAssocInd(p, kSu, 0x30, &ip, m);
         },
         W().u16(kSu).u32(0x30).raw(wInitParams()).b, true,
         [](Pst *p, Buffer *m) { return cmUnpkSctAssocInd(hAssocInd, p, m); },
         cat({kSu, 0x30}, aInitParams())},
        {"AssocInd COOKIE", EVTSCTASSOCIND,
         [](Pst *p, Buffer *m) {
             SctAssocIndParams cp = cookieParams();
             return cmPkSctAssocInd(p, kSu, 0x30, &cp, m);
         },
         W().u16(kSu).u32(0x30).raw(wCookieParams()).b, true,
         [](Pst *p, Buffer *m) { return cmUnpkSctAssocInd(hAssocInd, p, m); },
         cat({kSu, 0x30}, aCookieParams())},
        {"AssocInd other type", EVTSCTASSOCIND,
         [](Pst *p, Buffer *m) {
             SctAssocIndParams op = {};
             // A type that is neither INIT nor COOKIE has no body: the type and the tos follow
             // each other directly.
             op.type = 9;
             op.tos = 3;
             return cmPkSctAssocInd(p, kSu, 0x30, &op, m);
         },
         W().u16(kSu).u32(0x30).u8(9).u8(3).b, true,
         [](Pst *p, Buffer *m) { return cmUnpkSctAssocInd(hAssocInd, p, m); }, {kSu, 0x30, 9, 3}},
        {"AssocRsp", EVTSCTASSOCRSP,
         [](Pst *p, Buffer *m) {
             SctAssocIndParams ip = initParams();
             // The tos argument 0x10 goes out behind the parameters, whose own tos is 0x2E, and
             // the result comes last as two octets.
             return cmPkSctAssocRsp(p, kSp, 0x40, &ip, 0x10, 0, m);
         },
         W().u16(kSp).u32(0x40).raw(wInitParams()).u8(0x10).u16(0).b, true,
         [](Pst *p, Buffer *m) { return cmUnpkSctAssocRsp(hAssocRsp, p, m); },
         cat(cat({kSp, 0x40}, aInitParams()), {0x10, 0})},
        {"AssocCfm", EVTSCTASSOCCFM,
         [=](Pst *p, Buffer *m) mutable { return cmPkSctAssocCfm(p, kSu, 0x50, 0x60, &two, 2905, 4, m); },
         W().u16(kSu).u32(0x50).u32(0x60).raw(wLst({kA1, kA2})).u16(2905).u16(4).b, true,
         [](Pst *p, Buffer *m) { return cmUnpkSctAssocCfm(hAssocCfm, p, m); },
         {kSu, 0x50, 0x60, 2, 4, kA1, 4, kA2, 2905, 4}},
        {"TermReq", EVTSCTTERMREQ, [](Pst *p, Buffer *) { return cmPkSctTermReq(p, kSp, 0x70, 1, 1); },
         {0x03, 0x04, 0, 0, 0, 0x70, 1, 1}, false,
         [](Pst *p, Buffer *m) { return cmUnpkSctTermReq(hTermReq, p, m); }, {kSp, 0x70, 1, 1}},
        {"TermInd", EVTSCTTERMIND,
         [=](Pst *p, Buffer *) mutable { return cmPkSctTermInd(p, kSu, 0x70, 0, 8, 13, &rtrv); },
         W().u16(kSu).u32(0x70).u8(0).u16(8).u16(13).u32(1).u32(2).u32(3).u32(0x10000004)
             .u32(0x20000005).b,
         false, [](Pst *p, Buffer *m) { return cmUnpkSctTermInd(hTermInd, p, m); },
         {kSu, 0x70, 0, 8, 13, 1, 2, 3, 0x10000004, 0x20000005}},
        {"TermCfm", EVTSCTTERMCFM, [](Pst *p, Buffer *) { return cmPkSctTermCfm(p, kSu, 0x80, 1, 2); },
         {0x01, 0x02, 0, 0, 0, 0x80, 0, 1, 0, 2}, false,
         [](Pst *p, Buffer *m) { return cmUnpkSctTermCfm(hIdCfm, p, m); }, {kSu, 0x80, 1, 2}},
        {"SetPriReq", EVTSCTSETPRIREQ,
         [=](Pst *p, Buffer *) mutable { return cmPkSctSetPriReq(p, kSp, 0x90, &a1); },
         {0x03, 0x04, 0, 0, 0, 0x90, 0, 0, 0, 4, 0xC0, 0xA8, 0, 1}, false,
         [](Pst *p, Buffer *m) { return cmUnpkSctSetPriReq(hSetPriReq, p, m); }, {kSp, 0x90, 4, kA1}},
        {"SetPriCfm", EVTSCTSETPRICFM, [](Pst *p, Buffer *) { return cmPkSctSetPriCfm(p, kSu, 0x90, 0, 0); },
         {0x01, 0x02, 0, 0, 0, 0x90, 0, 0, 0, 0}, false,
         [](Pst *p, Buffer *m) { return cmUnpkSctSetPriCfm(hIdCfm, p, m); }, {kSu, 0x90, 0, 0}},
        {"HBeatReq", EVTSCTHBEATREQ,
         [=](Pst *p, Buffer *) mutable { return cmPkSctHBeatReq(p, kSp, 0xA0, &a1, 30000, 1); },
         W().u16(kSp).u32(0xA0).raw(wAddr(kA1)).u16(30000).u16(1).b, false,
         [](Pst *p, Buffer *m) { return cmUnpkSctHBeatReq(hHBeatReq, p, m); }, {kSp, 0xA0, 4, kA1, 30000, 1}},
        {"HBeatCfm", EVTSCTHBEATCFM,
         [=](Pst *p, Buffer *) mutable { return cmPkSctHBeatCfm(p, kSu, 0xA0, &a1, 1, 0, 0); },
         W().u16(kSu).u32(0xA0).raw(wAddr(kA1)).u16(1).u16(0).u16(0).b, false,
         [](Pst *p, Buffer *m) { return cmUnpkSctHBeatCfm(hHBeatCfm, p, m); }, {kSu, 0xA0, 4, kA1, 1, 0, 0}},
        {"DatReq", EVTSCTDATREQ,
         [=](Pst *p, Buffer *m) mutable { return cmPkSctDatReq(p, kSp, 0xB0, &a1, 3, 1, 0, 500, 3, m); },
         {0x03, 0x04, 0, 0, 0, 0xB0, 0, 0, 0, 4, 0xC0, 0xA8, 0, 1, 0, 3, 1, 0, 0x01, 0xF4, 0, 0, 0, 3},
         true, [](Pst *p, Buffer *m) { return cmUnpkSctDatReq(hDatReq, p, m); },
         {kSp, 0xB0, 4, kA1, 3, 1, 0, 500, 3}},
        {"DatInd", EVTSCTDATIND,
         [=](Pst *p, Buffer *m) mutable { return cmPkSctDatInd(p, kSu, 0xC0, 2, &ind, 3, m); },
         {0x01, 0x02, 0, 0, 0, 0xC0, 0, 2, 1, 0x0A, 0x0B, 0x0C, 0x0D, 0x02, 0x03, 1, 0, 0, 0, 3}, true,
         [](Pst *p, Buffer *m) { return cmUnpkSctDatInd(hDatInd, p, m); },
         {kSu, 0xC0, 2, 1, 0x0A0B0C0D, 0x0203, 1, 3}},
        {"StaReq", EVTSCTSTAREQ,
         [=](Pst *p, Buffer *) mutable { return cmPkSctStaReq(p, kSp, 0xD0, &a1, SCT_GET_RTRV_INFO); },
         W().u16(kSp).u32(0xD0).raw(wAddr(kA1)).u8(6).b, false,
         [](Pst *p, Buffer *m) { return cmUnpkSctStaReq(hStaReq, p, m); }, {kSp, 0xD0, 4, kA1, 6}},
        {"StaCfm assoc", EVTSCTSTACFM,
         [=](Pst *p, Buffer *) mutable {
             SctStaInfo i = {};
             i.staType = SCT_GET_ASSOC_INFO;
             // The negative rwnd goes out as FF FF FF FB. The list holds the two addresses in the
             // opposite order to the other rows, so its order has to be kept and not just its
             // content.
             i.u.assocInfo = {-5, 3, v4(kA2), 2905, lst({kA2, kA1})};
             return cmPkSctStaCfm(p, kSu, 0xD0, &a1, 0, 0, &i);
         },
         W().u16(kSu).u32(0xD0).raw(wAddr(kA1)).u16(0).u16(0).u8(4).u32(0xFFFFFFFB).u8(3)
             .raw(wAddr(kA2)).u16(2905).raw(wLst({kA2, kA1})).b,
         false, [](Pst *p, Buffer *m) { return cmUnpkSctStaCfm(hStaCfm, p, m); },
         {kSu, 0xD0, 4, kA1, 0, 0, 4, 0xFFFFFFFB, 3, 4, kA2, 2905, 2, 4, kA2, 4, kA1}},
        {"StaCfm addr", EVTSCTSTACFM,
         [=](Pst *p, Buffer *) mutable {
             SctStaInfo i = {};
             i.staType = SCT_GET_ADDR_INFO;
             // The widths differ from field to field: rtt takes two octets, cwnd and rto four
             // each, and active one.
             i.u.addrInfo = {120, 0x4000, 3000, 1};
             return cmPkSctStaCfm(p, kSu, 0xD0, &a1, 0, 0, &i);
         },
         W().u16(kSu).u32(0xD0).raw(wAddr(kA1)).u16(0).u16(0).u8(5).u16(120).u32(0x4000).u32(3000)
             .u8(1).b,
         false, [](Pst *p, Buffer *m) { return cmUnpkSctStaCfm(hStaCfm, p, m); },
         {kSu, 0xD0, 4, kA1, 0, 0, 5, 120, 0x4000, 3000, 1}},
        {"StaCfm rtrv", EVTSCTSTACFM,
         [=](Pst *p, Buffer *) mutable {
             SctStaInfo i = {};
             i.staType = SCT_GET_RTRV_INFO;
             i.u.rtrvInfo = rtrv;
             // Result 1 and cause 9 differ here, while the two rows above have 0 for both and
             // could not show an exchange.
             return cmPkSctStaCfm(p, kSu, 0xD0, &a1, 1, 9, &i);
         },
         W().u16(kSu).u32(0xD0).raw(wAddr(kA1)).u16(1).u16(9).u8(6).u32(1).u32(2).u32(3)
             .u32(0x10000004).u32(0x20000005).b,
         false, [](Pst *p, Buffer *m) { return cmUnpkSctStaCfm(hStaCfm, p, m); },
         {kSu, 0xD0, 4, kA1, 1, 9, 6, 1, 2, 3, 0x10000004, 0x20000005}},
        {"StaCfm other", EVTSCTSTACFM,
         [=](Pst *p, Buffer *) mutable {
             SctStaInfo i = {};
             // Type 1 is none of the three with a body, so the message ends with the type octet
             // and the unpacker must accept that.
             i.staType = 1;
             return cmPkSctStaCfm(p, kSu, 0xD0, &a1, 1, 9, &i);
         },
         W().u16(kSu).u32(0xD0).raw(wAddr(kA1)).u16(1).u16(9).u8(1).b, false,
         [](Pst *p, Buffer *m) { return cmUnpkSctStaCfm(hStaCfm, p, m); }, {kSu, 0xD0, 4, kA1, 1, 9, 1}},
        {"StaInd", EVTSCTSTAIND,
         [=](Pst *p, Buffer *m) mutable { return cmPkSctStaInd(p, kSu, 0xE0, 0xE1, &a1, 3, 4, m); },
         W().u16(kSu).u32(0xE0).u32(0xE1).raw(wAddr(kA1)).u16(3).u16(4).b, true,
         [](Pst *p, Buffer *m) { return cmUnpkSctStaInd(hStaInd, p, m); }, {kSu, 0xE0, 0xE1, 4, kA1, 3, 4}},
        {"FlcInd", EVTSCTFLCIND, [](Pst *p, Buffer *) { return cmPkSctFlcInd(p, kSu, 0xF0, -1); },
         {0x01, 0x02, 0, 0, 0, 0xF0, 0xFF, 0xFF}, false,
         [](Pst *p, Buffer *m) { return cmUnpkSctFlcInd(hFlcInd, p, m); }, {kSu, 0xF0, 0xFFFFFFFF}},
        {"EndpOpenReq", EVTSCTENDPOPENREQ,
         [=](Pst *p, Buffer *) mutable { return cmPkSctEndpOpenReq(p, kSp, 0x11, 2905, &two); },
         W().u16(kSp).u32(0x11).u16(2905).raw(wLst({kA1, kA2})).b, false,
         [](Pst *p, Buffer *m) { return cmUnpkSctEndpOpenReq(hEndpOpenReq, p, m); },
         {kSp, 0x11, 2905, 2, 4, kA1, 4, kA2}},
        {"EndpOpenReq no address", EVTSCTENDPOPENREQ,
         [=](Pst *p, Buffer *) mutable { return cmPkSctEndpOpenReq(p, kSp, 0x11, 2905, &none); },
         W().u16(kSp).u32(0x11).u16(2905).u32(0).b, false,
         [](Pst *p, Buffer *m) { return cmUnpkSctEndpOpenReq(hEndpOpenReq, p, m); }, {kSp, 0x11, 2905, 0}},
        {"EndpOpenCfm", EVTSCTENDPOPENCFM,
         [](Pst *p, Buffer *) { return cmPkSctEndpOpenCfm(p, kSu, 0x11, 0x12, 0, 0); },
         {0x01, 0x02, 0, 0, 0, 0x11, 0, 0, 0, 0x12, 0, 0, 0, 0}, false,
         [](Pst *p, Buffer *m) { return cmUnpkSctEndpOpenCfm(hEndpOpenCfm, p, m); }, {kSu, 0x11, 0x12, 0, 0}},
        {"EndpCloseReq", EVTSCTENDPCLOSEREQ,
         [](Pst *p, Buffer *) { return cmPkSctEndpCloseReq(p, kSp, 0x12, 1); },
         {0x03, 0x04, 0, 0, 0, 0x12, 1}, false,
         [](Pst *p, Buffer *m) { return cmUnpkSctEndpCloseReq(hEndpCloseReq, p, m); }, {kSp, 0x12, 1}},
        {"EndpCloseCfm", EVTSCTENDPCLOSECFM,
         [](Pst *p, Buffer *) { return cmPkSctEndpCloseCfm(p, kSu, 0x11, 1, 5); },
         {0x01, 0x02, 0, 0, 0, 0x11, 0, 1, 0, 5}, false,
         [](Pst *p, Buffer *m) { return cmUnpkSctEndpCloseCfm(hIdCfm, p, m); }, {kSu, 0x11, 1, 5}},
    };
}

// Gives D0, D1, D2 and so on; five octets end at D4. A count of 0 gives an empty list, which suits
// the runs without user data.
Bytes dataBytes(int n)
{
    Bytes d;
    for (int i = 0; i < n; i++)
        d.push_back(static_cast<U8>(0xD0 + i));
    return d;
}

// Makes the user data for a packer, which takes the message over. start sets where the data begins
// in the buffer and with it the room in front; 0 leaves none for the fields a packer has to put
// ahead of the data.
Buffer *data(SctTest *t, int n, U16 start)
{
    (void)t;
    Buffer *m = nullptr;
    EXPECT_EQ(SGetMsgIdx(0, 0, &m, start), ROK);
    Bytes d = dataBytes(n);
    EXPECT_EQ(SAddPstMsgMult(d.data(), static_cast<MsgLen>(d.size()), m), ROK);
    return m;
}

TEST_F(SctTest, EveryPrimitivePacksToItsOctetsAndReadsBack)
{
    for (const Prim &p : prims()) {
        // with user data (some of it in a Buffer without header room) and without
        for (int variant = 0; variant < (p.carriesData ? 3 : 1); variant++) {
            SCOPED_TRACE(std::string(p.name) + " variant " + std::to_string(variant));
            rec.posts.clear();
            gSeen = Seen();
            // Variant 0 passes no buffer at all, 1 passes five octets with the default room in
            // front, and 2 passes the same octets with no room.
            int n = variant == 0 ? 0 : 5;
            Buffer *d = variant == 0 ? nullptr : data(this, n, variant == 1 ? SS_DEF_PREFIX : 0);
            ASSERT_EQ(p.pack(&pst, d), ROK);
            ASSERT_EQ(rec.posts.size(), 1u);
            EXPECT_EQ(rec.posts[0].pst.event, p.event);
            EXPECT_EQ(rec.posts[0].pst.dstEnt, 22);
            // The user data comes last and has no length of its own on the wire; it is whatever
            // follows the fields.
            Bytes want = p.fields;
            Bytes dd = dataBytes(n);
            want.insert(want.end(), dd.begin(), dd.end());
            EXPECT_EQ(rec.posts[0].content, want);

            // The unpacker is given the written-out octets and not the posted message, so each
            // direction is held to the layout and not merely to the other one.
            EXPECT_EQ(p.unpack(&pst, make(want)), ROK);
            EXPECT_EQ(gSeen.calls, 1);
            EXPECT_EQ(gSeen.args, p.args);
            EXPECT_EQ(gSeen.hadData, n > 0); // an empty rest is no buffer
            // Exactly the octets behind the fields must arrive as user data, five of them or none.
            EXPECT_EQ(gSeen.data, dd);
        }
    }
}

TEST_F(SctTest, EveryShortPrimitiveIsRefusedAndLogged)
{
    for (const Prim &p : prims()) {
        SCOPED_TRACE(p.name);
        // Tries each length below the full one: for BndReq, with four octets, these are 0 to 3.
        // The full length is left out because it is already a complete message.
        for (size_t n = 0; n < p.fields.size(); n++) {
            gSeen = Seen();
            rec.logged.clear();
            Bytes part(p.fields.begin(), p.fields.begin() + static_cast<long>(n));
            EXPECT_NE(p.unpack(&pst, make(part)), ROK) << n;
            EXPECT_EQ(gSeen.calls, 0) << n;
            // One entry for each message, however deep in the nested records the octets ran out.
            ASSERT_EQ(rec.logged.size(), 1u) << n;
            EXPECT_EQ(rec.logged[0].cls, ERRCLS_DEBUG);
            EXPECT_EQ(rec.logged[0].desc, "Unpacking failure");
            // The code holds the event above its low octet. In the low octet bit 0x80 is set for
            // an unpacking error, whichever field it was.
            EXPECT_EQ(rec.logged[0].code >> 8, p.event);
            EXPECT_NE(rec.logged[0].code & 0x80, 0u);
        }
    }
}

TEST_F(SctTest, HostNameTravelsFromItsLastOctet)
{
    // The name is filled with 0 to 254 here, so each octet names its own index and the reversal
    // can be seen at both ends.
    SctAssocIndParams p = initParams();
    for (int k = 0; k < SCT_MAX_HSTNAME; k++)
        p.t.initParams.hstName[k] = static_cast<U8>(k);
    // The record needs 316 octets, so the message is made with SS_BUF_DATA instead of the default.
    Buffer *m = make({}, SS_BUF_DATA);
    EXPECT_EQ(cmPkSctAssocIndParams(&p, m), ROK);
    Bytes c = content(m);
    // type, 4+4+2+2+4+4+2+2, two lists (4+16, 4+8), supAddress, hstNameLen, then the name
    size_t at = 1 + 24 + 20 + 12 + 2 + 1;
    // The name starts at offset 60, and 60 + 255 + 1 for the tos gives 316. Octet 60 must be 254,
    // the last index, and octet 314 must be 0, the first.
    EXPECT_EQ(c.size(), at + SCT_MAX_HSTNAME + 1);
    // A failed EXPECT does not end the test, so the size is tested again before the octets are
    // indexed.
    if (c.size() == at + SCT_MAX_HSTNAME + 1) {
        EXPECT_EQ(c[at], 254);
        EXPECT_EQ(c[at + 254], 0);
    }
    SctAssocIndParams back = {};
    // Reads from the message that was just packed, after content() has looked at it. The second
    // reversal must put the name back in array order.
    EXPECT_EQ(cmUnpkSctAssocIndParams(&back, m), ROK);
    EXPECT_EQ(memcmp(back.t.initParams.hstName, p.t.initParams.hstName, SCT_MAX_HSTNAME), 0);
    SPutMsg(m);
}

TEST_F(SctTest, AddressCountAboveEightIsRefusedNotStored)
{
    // unpacking: a count of 9 (and a huge one) is refused before any address is stored
    for (U32 count : {9u, 0xFFFFFFFFu}) {
        // Nine addresses really follow the count, so for a count of 9 the refusal comes from the
        // limit and not from a lack of octets.
        W w;
        w.u32(count);
        for (int i = 0; i < 9; i++)
            w.raw(wAddr(kA1));
        Buffer *m = make(w.b);
        SctNetAddrLst l;
        // Fills the list with a pattern. The count must still be 0xABABABAB afterwards, so the
        // refused value was not even stored for a moment's use by the caller.
        memset(&l, 0xAB, sizeof l);
        EXPECT_EQ(cmUnpkSctNetAddrLst(&l, m), RFAILED);
        EXPECT_EQ(l.nmb, 0xABABABABu);
        // The list unpacker works on a message that stays with its caller, so it is released here;
        // the primitives below take theirs over.
        SPutMsg(m);
    }
    // as part of a primitive: refused, logged, handler not called
    W w;
    // Service provider id, endpoint id and port are valid, so the count of 9 is the first thing
    // the unpacker can object to.
    w.u16(kSp).u32(1).u16(2905).u32(9);
    for (int i = 0; i < 9; i++)
        w.raw(wAddr(kA1));
    EXPECT_EQ(cmUnpkSctEndpOpenReq(hEndpOpenReq, &pst, make(w.b)), RFAILED);
    EXPECT_EQ(gSeen.calls, 0);
    ASSERT_EQ(rec.logged.size(), 1u);
    // packing one refuses too, and frees the message
    SctNetAddrLst big = lst({kA1});
    // Only one address is filled in and the count is raised by hand, so the packer has to refuse
    // on the count before it goes through the entries.
    big.nmb = 9;
    EXPECT_EQ(cmPkSctEndpOpenReq(&pst, kSp, 1, 2905, &big), RFAILED);
    EXPECT_TRUE(rec.posts.empty());
}

TEST_F(SctTest, Ipv6AddressesHaveNoPackedForm)
{
    CmNetAddr a6 = {};
    a6.type = CM_NETADDR_IPV6;
    EXPECT_EQ(cmPkSctSetPriReq(&pst, kSp, 1, &a6), RFAILED);
    EXPECT_TRUE(rec.posts.empty());
    ASSERT_EQ(rec.logged.size(), 1u);
    // A packing failure is logged in the class of resource errors, while the unpacking failures
    // above are logged as ERRCLS_DEBUG.
    EXPECT_EQ(rec.logged[0].cls, ERRCLS_ADD_RES);
    EXPECT_EQ(rec.logged[0].desc, "Packing failure");
    // Type 6 is followed by four octets, as many as an IPv4 address has, so the message is not too
    // short for the known form and the type itself must be refused.
    Bytes b = W().u16(kSp).u32(1).u32(6).u32(0).b;
    EXPECT_EQ(cmUnpkSctSetPriReq(hSetPriReq, &pst, make(b)), RFAILED);
    EXPECT_EQ(gSeen.calls, 0);
}

TEST_F(SctTest, NoMessageIsLogged)
{
    // Holds all messages the pool will give, so the two packers below find none.
    std::vector<Buffer *> held;
    Buffer *b;
    while (SGetMsg(0, 0, &b) == ROK)
        held.push_back(b);
    EXPECT_EQ(cmPkSctBndReq(&pst, kSu, kSp), -1);
    CmNetAddr a1 = v4(kA1);
    // Without user data there is no message to build on, so this packer has to get one itself and
    // fails like the first.
    EXPECT_EQ(cmPkSctDatReq(&pst, kSp, 1, &a1, 0, 0, 0, 0, 0, nullptr), -1);
    ASSERT_EQ(rec.logged.size(), 2u);
    EXPECT_EQ(rec.logged[0].desc, "SGetMsg failed");
    // The number 0 beside the event marks the failed allocation, and the event tells the
    // primitives apart.
    EXPECT_EQ(rec.logged[0].code, ESCT(EVTSCTBNDREQ, 0));
    EXPECT_EQ(rec.logged[1].code, ESCT(EVTSCTDATREQ, 0));
    // Returns the held messages, as the tests that follow draw on the same pool.
    for (Buffer *x : held)
        SPutMsg(x);
}

TEST_F(SctTest, BadArgumentsFreeTheMessage)
{
    // The message is made inside the call and the test keeps no pointer to it, so the unpacker has
    // to release it even though it never gets to a handler.
    EXPECT_EQ(cmUnpkSctDatInd(nullptr, &pst, make({1, 2, 3})), RFAILED);
    EXPECT_EQ(cmUnpkSctBndCfm(hBndCfm, &pst, nullptr), RFAILED);
    CmNetAddr a1 = v4(kA1);
    // The same holds for a packer given user data: with a null Pst, or a null address in the next
    // call, it must still release the message.
    EXPECT_EQ(cmPkSctDatReq(nullptr, kSp, 1, &a1, 0, 0, 0, 0, 0, make({1})), RFAILED);
    EXPECT_EQ(cmPkSctDatReq(&pst, kSp, 1, nullptr, 0, 0, 0, 0, 0, make({1})), RFAILED);
    // Null parameters are refused as well when there is no user data to release.
    EXPECT_EQ(cmPkSctAssocInd(&pst, kSu, 1, nullptr, nullptr), RFAILED);
    EXPECT_TRUE(rec.posts.empty());
}

} // namespace
