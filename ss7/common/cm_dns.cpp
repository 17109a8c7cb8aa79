// DNS stub resolver: query building, response decoding and the request-id list.

#include "ss7/cm_dns.h"

#include "ss7/cm_lib.h"

#include <string.h>

static_assert(sizeof(CmDnsRecord) == 148, "an answer record is 148 octets");

namespace {

// The length is kept beside the text and leaves out the terminator, so a label is copied or
// compared without measuring it.
struct Label {
    const char *txt;
    U8 len;
};

// Indices are those of CmDnsQueryInfo.service and .protocol. Protocol 4 repeats 1, so a lookup by
// label always finds 1.
const Label kSrvcs[CM_DNS_NMB_SRVCS] = {
    {"_http", 5}, {"_pop", 4},  {"_telnet", 7}, {"_ftp", 4},  {"_h2250-annex-g", 14},
    {"_sip", 4},  {"_im", 3},   {"_sips", 5},   {"_pres", 5},
};
// Since a lookup stops at the first match, a query sent with protocol 4 is reported back with
// protocol 1.
const Label kProtos[CM_DNS_NMB_PROTOS] = {
    {"_ip", 3}, {"_tcp", 4}, {"_udp", 4}, {"_sip", 4}, {"_tcp", 4}, {"_sctp", 5},
};

constexpr U32 kMaxName = 255;  // longest name decoded, for names not kept whole
// Without this bound a pointer that leads back to itself would keep the name reader looping.
constexpr int kMaxPtrs = 16;   // compression pointers followed in one name
constexpr int kIdTries = 8;    // hashed wire ids tried before probing for a free one

inline void fail(const Txt *text) { SLogError(ERRCLS_DEBUG, 0, 0, text); }

// Network order, read octet by octet so that p needs no alignment. The caller has already checked
// that the octets are there.
inline U16 get16(const U8 *p) { return static_cast<U16>((p[0] << 8) | p[1]); }
inline U32 get32(const U8 *p)
{
    // Each octet is widened before its shift; as a plain int the top one could run into the sign
    // bit.
    return (static_cast<U32>(p[0]) << 24) | (static_cast<U32>(p[1]) << 16) |
           (static_cast<U32>(p[2]) << 8) | p[3];
}
inline void put16(U8 *p, U16 v)
{
    p[0] = static_cast<U8>(v >> 8);
    p[1] = static_cast<U8>(v);
}
inline void put32(U8 *p, U32 v)
{
    p[0] = static_cast<U8>(v >> 24);
    p[1] = static_cast<U8>(v >> 16);
    p[2] = static_cast<U8>(v >> 8);
    p[3] = static_cast<U8>(v);
}

// The control block holds a pointer to a separately allocated cell, and the cell holds the list.
// Either level may be null, so callers test this result before they index it.
inline CmDnsReqIdLst *idList(const CmDnsCb *cb)
{
    return cb->dnsReqLst != nullptr ? *cb->dnsReqLst : nullptr;
}

// A freed entry keeps its old txId, so the busy mark has to be tested along with the id.
bool txIdInUse(const CmDnsCb *cb, U16 txId)
{
    const CmDnsReqIdLst *l = idList(cb);
    for (U16 i = 0; i < cb->requestIdLstSz; i++)
        if (l[i].indx == CM_DNS_REQID_BUSY && l[i].txId == txId)
            return true;
    return false;
}

// A wire id that no outstanding request has: the counter hashed with the resolver's key, and a
// random word when there is a source.
U16 newTxId(CmDnsCb *cb)
{
    U16 id = 0;
    for (int t = 0; t < kIdTries; t++) {
        U8 k[8];
        // The counter moves on with each try, so a retry hashes different input even when no
        // random source is set.
        put32(k, cb->idCtr++);
        put32(k + 4, cb->randFunc != nullptr ? cb->randFunc(cb->randCtx) : 0);
        U32 h = cmHashLookup2(k, sizeof k, cb->idKey);
        // Folds the upper half onto the lower so that all 32 bits count: 0x12345678 gives 0x5678 ^
        // 0x1234 = 0x444C.
        id = static_cast<U16>(h ^ (h >> 16));
        if (!txIdInUse(cb, id))
            return id;
    }
    // at most requestIdLstSz - 1 others are outstanding, so this ends
    while (txIdInUse(cb, id))
        id++;
    // The increment wraps from 65535 to 0, so the probe can reach every 16-bit id wherever it
    // starts.
    return id;
}

// Mixes the block's own address, a stack address, the server's address and port and the entity ids
// into one hash key. Those fields must be filled in before the call.
U32 deriveKey(const CmDnsCb *cb)
{
    // With 8-octet pointers 8 + 4 + 4 + 2 + 2 + 1 + 1 = 22 octets are filled. A further input has
    // to fit in the remaining two.
    U8 k[24];
    U32 n = 0;
    PTR self = reinterpret_cast<PTR>(cb);
    PTR stack = reinterpret_cast<PTR>(&k);
    for (unsigned i = 0; i < sizeof(PTR) && i < 8; i++)
        k[n++] = static_cast<U8>(self >> (8 * i));
    for (unsigned i = 0; i < sizeof(PTR) && i < 4; i++)
        k[n++] = static_cast<U8>(stack >> (8 * i));
    put32(k + n, cb->dnsTptAddr.u.ipv4TptAddr.address);
    n += 4;
    put16(k + n, cb->dnsTptAddr.u.ipv4TptAddr.port);
    n += 2;
    put16(k + n, cb->entId);
    n += 2;
    k[n++] = cb->tapaEnt.ent;
    k[n++] = cb->tapaEnt.inst;
    // Hashes n octets and not the whole array, because the tail was not written.
    return cmHashLookup2(k, n, 0x5D1A7C03);
}

// Puts the entry at the head of the free list, so the id freed last is given out first. With the
// head at 3, freeing 1 links entry 1 to 3 and makes 1 the head. The entry must not be on the list
// already: freeing the head a second time would link it to itself.
void freeId(CmDnsCb *cb, U16 id)
{
    CmDnsReqIdLst *e = &idList(cb)[id];
    e->usrPtr = 0;
    e->indx = cb->nxtRequestId;
    cb->nxtRequestId = id;
}

// ---- query

bool putLabel(U8 *q, U32 *n, const U8 *txt, U32 len)
{
    // DNS labels have 1 to 63 octets. The room test counts the length octet too, and on failure
    // neither q nor *n has changed.
    if (len == 0 || len > 63 || *n + 1 + len > CM_DNS_QUERY_MAX)
        return false;
    q[(*n)++] = static_cast<U8>(len);
    memcpy(q + *n, txt, len);
    *n += len;
    return true;
}

// Builds the query into q; null or the reason it cannot be built.
const Txt *buildQuery(U8 *q, U32 *len, const CmDnsQueryInfo *qi, U16 txId)
{
    if ((qi->qType != CM_DNS_TYPE_A && qi->qType != CM_DNS_TYPE_SRV) ||
        qi->qclass != CM_DNS_CLASS_IN)
        return "cmDnsGenRslvReq(): Invalid Query Type or Class \n";
    if (qi->qNameLen > CM_DNS_NAME_LEN)
        return "cmDnsGenRslvReq(): Invalid Query Name \n";
    // Leaves the answer, authority and additional counts at zero; the id, the flags and the
    // question count are then written over it.
    memset(q, 0, CM_DNS_HDR_LEN);
    put16(q, txId);
    put16(q + 2, 0x0100); // recursion desired
    put16(q + 4, 1);
    U32 n = CM_DNS_HDR_LEN;
    // An SRV name starts with the service and protocol labels. Service 5, protocol 2 and the name
    // "a.bc" give _sip, _udp, a, bc and the root: 5 + 5 + 2 + 3 + 1 = 16 octets between the header
    // and the type.
    if (qi->qType == CM_DNS_TYPE_SRV) {
        if (qi->service >= CM_DNS_NMB_SRVCS)
            return "cmDnsGenRslvReq(): Invalid Service \n";
        if (qi->protocol >= CM_DNS_NMB_PROTOS)
            return "cmDnsGenRslvReq(): Invalid Protocol \n";
        const Label &s = kSrvcs[qi->service];
        const Label &p = kProtos[qi->protocol];
        putLabel(q, &n, reinterpret_cast<const U8 *>(s.txt), s.len);
        putLabel(q, &n, reinterpret_cast<const U8 *>(p.txt), p.len);
    }
    // labels between the dots; one trailing dot is allowed, an empty label is not
    U32 i = 0;
    // For "a.bc." i goes 0, 2, 5 and the loop ends at the length, which is why a trailing dot
    // passes. In "a..b" the second round finds i and j equal, and putLabel refuses the empty
    // label. A lone "." is refused the same way.
    while (i < qi->qNameLen) {
        U32 j = i;
        while (j < qi->qNameLen && qi->qName[j] != '.')
            j++;
        if (!putLabel(q, &n, qi->qName + i, j - i))
            return "cmDnsGenRslvReq(): Invalid Query Name \n";
        i = j + 1;
    }
    // The zero-length root label ends the name; type and class follow it directly.
    q[n++] = 0;
    put16(q + n, qi->qType);
    put16(q + n + 2, qi->qclass);
    *len = n + 4;
    return nullptr;
}

// ---- response

// Reads the name at *pos into out[0..cap) as dotted text, following compression pointers, and
// moves *pos past the name as it stands at *pos.
bool readName(const U8 *msg, U32 len, U32 *pos, U8 *out, U32 cap, U32 *outLen)
{
    // p walks the message and may jump about, while *pos is set once, at the first pointer or at
    // the end of a name without one. On failure *pos may already have moved and out may be partly
    // filled, so callers give up the whole response.
    U32 p = *pos;
    U32 n = 0;
    bool jumped = false;
    int ptrs = 0;
    for (;;) {
        // Tested on each round because a pointer can lead to an offset beyond the message.
        if (p >= len)
            return false;
        U8 c = msg[p];
        if (c == 0) {
            if (!jumped)
                *pos = p + 1;
            break;
        }
        if ((c & 0xC0) == 0xC0) {
            if (p + 1 >= len || ++ptrs > kMaxPtrs)
                return false;
            if (!jumped)
                *pos = p + 2;
            jumped = true;
            // The low 14 bits are an offset from the start of the message: 0xC0 0x0C leads to 12,
            // the first octet behind the header.
            p = (static_cast<U32>(c & 0x3F) << 8) | msg[p + 1];
            continue;
        }
        // The prefixes 01 and 10 are neither a label nor a pointer and are refused. A plain label
        // must lie wholly inside the message.
        if ((c & 0xC0) != 0 || p + 1 + c > len)
            return false;
        // The dot goes in before each label but the first, so the text has no trailing dot and the
        // root name has length 0.
        if (n > 0) {
            if (n + 1 > cap)
                return false;
            out[n++] = '.';
        }
        if (n + c > cap)
            return false;
        memcpy(out + n, msg + p + 1, c);
        n += c;
        p += 1 + c;
    }
    *outLen = n;
    return true;
}

// Compares octet for octet, so upper and lower case differ. Returns the lowest matching index, or
// -1.
int findLabel(const Label *tbl, int cnt, const U8 *txt, U32 len)
{
    for (int i = 0; i < cnt; i++)
        if (tbl[i].len == len && memcmp(tbl[i].txt, txt, len) == 0)
            return i;
    return -1;
}

// Returns n when no dot is left, so the result is a valid end of the label in both cases.
inline U32 labelEnd(const U8 *s, U32 n, U32 from)
{
    while (from < n && s[from] != '.')
        from++;
    return from;
}

// Splits the question's name into service, protocol and the rest. For "_sip._udp.a.bc" a is 4, b
// is 9 and off is 10, which leaves "a.bc" as the query name.
bool decodeQuery(const U8 *msg, U32 len, U32 *pos, CmDnsQueryInfo *qi)
{
    U8 full[kMaxName];
    U32 n;
    if (!readName(msg, len, pos, full, sizeof full, &n))
        return false;
    U32 off = 0;
    // A leading underscore commits the name to this form: an unknown label fails the decoding.
    // Other names leave service and protocol as the caller set them.
    if (n > 0 && full[0] == '_') {
        U32 a = labelEnd(full, n, 0);
        int s = findLabel(kSrvcs, CM_DNS_NMB_SRVCS, full, a);
        // A service label with nothing behind it is refused, which also keeps a + 1 within the
        // name for the next step.
        if (s < 0 || a >= n)
            return false;
        U32 b = labelEnd(full, n, a + 1);
        int p = findLabel(kProtos, CM_DNS_NMB_PROTOS, full + a + 1, b - a - 1);
        if (p < 0)
            return false;
        qi->service = static_cast<U8>(s);
        qi->protocol = static_cast<U8>(p);
        // A name that ends with its protocol label leaves an empty query name.
        off = b < n ? b + 1 : n;
    }
    if (n - off > CM_DNS_NAME_LEN || *pos + 4 > len)
        return false;
    qi->qNameLen = static_cast<U8>(n - off);
    memcpy(qi->qName, full + off, n - off);
    qi->qType = get16(msg + *pos);
    qi->qclass = get16(msg + *pos + 2);
    *pos += 4;
    return true;
}

// The name has to be walked even though its text is dropped, since that is the one way to find
// where the question ends.
bool skipQuery(const U8 *msg, U32 len, U32 *pos)
{
    U8 name[kMaxName];
    U32 n;
    if (!readName(msg, len, pos, name, sizeof name, &n) || *pos + 4 > len)
        return false;
    *pos += 4;
    return true;
}

// An RFC 1035 record; *cname tells a CNAME. *pos ends up behind the record's data.
bool read1035(const U8 *msg, U32 len, U32 *pos, CmDns1035RR *rr, bool *cname)
{
    // Works on a copy, so *pos stays at the start of the record until the whole record has been
    // accepted.
    U32 p = *pos;
    U32 n;
    *cname = false;
    // Ten fixed octets follow the name: type 2, class 2, time to live 4 and data length 2.
    if (!readName(msg, len, &p, rr->name, CM_DNS_NAME_LEN, &n) || p + 10 > len)
        return false;
    rr->nameLen = static_cast<U8>(n);
    rr->type = get16(msg + p);
    rr->qclass = get16(msg + p + 2);
    rr->ttl = get32(msg + p + 4);
    U32 rdLen = get16(msg + p + 8);
    p += 10;
    if (rr->qclass != CM_DNS_CLASS_IN || p + rdLen > len)
        return false;
    // Stays 0 for each type but A, so a user must look at the type before using it.
    rr->rdata = 0;
    if (rr->type == CM_DNS_TYPE_A) {
        if (rdLen != 4)
            return false;
        rr->rdata = get32(msg + p);
    } else if (rr->type == CM_DNS_TYPE_CNAME) {
        // The target is read to check that it is well formed and ends within the record's data;
        // its text is not passed on.
        U8 target[kMaxName];
        U32 q = p, tn;
        if (!readName(msg, len, &q, target, sizeof target, &tn) || q > p + rdLen)
            return false;
        *cname = true;
    }
    *pos = p + rdLen;
    return true;
}

// The same record read again as an SRV record.
bool read2782(const U8 *msg, U32 len, U32 pos, CmDns2782RR *srv)
{
    // pos comes by value because read1035 has already moved the caller's position behind this
    // record.
    U32 p = pos;
    U32 n;
    if (!readName(msg, len, &p, srv->name, CM_DNS_NAME_LEN, &n) || p + 10 > len)
        return false;
    srv->nameLen = static_cast<U8>(n);
    srv->qclass = get16(msg + p + 2);
    srv->ttl = get32(msg + p + 4);
    U32 rdLen = get16(msg + p + 8);
    p += 10;
    U32 rdEnd = p + rdLen;
    // Six octets of priority, weight and port, and at least one for the target name.
    if (rdLen < 7 || rdEnd > len)
        return false;
    srv->priority = get16(msg + p);
    srv->weight = get16(msg + p + 2);
    srv->port = get16(msg + p + 4);
    p += 6;
    // A compressed target may be read from elsewhere in the message, but p stops behind the name
    // as it stands here, so the comparison with rdEnd still holds.
    if (!readName(msg, len, &p, srv->target, CM_DNS_NAME_LEN, &n) || p > rdEnd)
        return false;
    srv->targetLen = static_cast<U8>(n);
    return true;
}

// At most CM_DNS_MAX_ANS answers: for an A question every record, for an SRV question the SRV
// records (a CNAME or any other type is passed over); anCount becomes the number handed over.
bool decodeAnswers(const U8 *msg, U32 len, U32 *pos, CmDnsResponse *rsp)
{
    // Both the next free slot and the count. For an SRV question answered by CNAME, SRV, SRV it
    // ends at 2, with slots 0 and 1 filled.
    U16 filled = 0;
    U16 qType = rsp->queryInfo.qType;
    // The type is taken from the question echoed in the response. Without a question it is still
    // 0, so answers then fail.
    if (rsp->header.anCount > 0 && qType != CM_DNS_TYPE_A && qType != CM_DNS_TYPE_SRV)
        return false;
    for (U32 i = 0; i < rsp->header.anCount && filled < CM_DNS_MAX_ANS; i++) {
        // read1035 moves *pos, and an SRV record has to be read again from its beginning.
        U32 start = *pos;
        CmDns1035RR rr;
        bool cname;
        if (!read1035(msg, len, pos, &rr, &cname))
            return false;
        if (qType == CM_DNS_TYPE_A) {
            rsp->ans[filled++].rsrcRcrd = rr;
            continue;
        }
        if (cname || rr.type != CM_DNS_TYPE_SRV)
            continue;
        CmDns2782RR *srv = &rsp->ans[filled].srvRcrd;
        if (!read2782(msg, len, start, srv))
            return false;
        // Service and protocol are copied from the question; the record's own name is not taken
        // apart for them.
        srv->service = rsp->queryInfo.service;
        srv->protocol = rsp->queryInfo.protocol;
        filled++;
    }
    rsp->header.anCount = filled;
    return true;
}

// Unpacks the 12-octet header and accepts a response only. Flags 0x8580 give msgType 1, opCode 0,
// isAuth 1, isTrunc 0, qryRecursive 1, recurAvl 1 and responseCode 0. The response code and the
// truncation flag are not judged here but passed on to the user.
bool decodeHdr(const U8 *msg, U32 len, CmDnsCtrlMsgHdr *h)
{
    if (len < CM_DNS_HDR_LEN)
        return false;
    U16 flags = get16(msg + 2);
    h->requestId = get16(msg);
    h->msgType = static_cast<U8>(flags >> 15);
    h->opCode = static_cast<U8>((flags >> 11) & 0x0F);
    h->isAuth = static_cast<U8>((flags >> 10) & 1);
    h->isTrunc = static_cast<U8>((flags >> 9) & 1);
    h->qryRecursive = static_cast<U8>((flags >> 8) & 1);
    h->recurAvl = static_cast<U8>((flags >> 7) & 1);
    h->responseCode = static_cast<U8>(flags & 0x0F);
    h->qdCount = get16(msg + 4);
    h->anCount = get16(msg + 6);
    h->nsCount = get16(msg + 8);
    h->arCount = get16(msg + 10);
    return h->msgType == 1;
}

} // namespace

extern "C" {

// The state is read before anything is set, so a block must not hold a chance value on its first
// call. A block already initialised is left as it is with ROKDNA. After a failed allocation the
// state has not changed, and the call can be made again.
S16 cmDnsInitDnsCb(CmDnsCb *dnsCb, CmDnsDbgInfo *dbgInfo, CmTptAddr *dnsTptAddr,
                   CmDnsTxFunc txFunc, CmDnsRxFunc rxFunc, Mem *sMem, U16 entId,
                   EntityId *tapaEnt, U16 reqIdLstSz)
{
    if (dnsCb == nullptr || dbgInfo == nullptr || dnsTptAddr == nullptr || txFunc == nullptr ||
        rxFunc == nullptr || sMem == nullptr || tapaEnt == nullptr || reqIdLstSz == 0 ||
        reqIdLstSz > CM_DNS_MAX_REQIDS) {
        fail("cmDnsInitDnsCb(): Invalid Parameters passed\n");
        return RFAILED;
    }
    if (dnsCb->state == CM_DNS_STATE_INIT)
        return ROKDNA;
    dnsCb->dnsTptAddr = *dnsTptAddr;
    dnsCb->txFunc = txFunc;
    dnsCb->rxFunc = rxFunc;
    dnsCb->sMem = *sMem;
    dnsCb->entId = entId;
    dnsCb->tapaEnt = *tapaEnt;
    dnsCb->dbgInfo = *dbgInfo;
    dnsCb->requestIdLstSz = reqIdLstSz;
    dnsCb->randFunc = nullptr;
    dnsCb->randCtx = 0;

    // The first block is the one-pointer cell, the second the list it points to. If the second
    // fails, the first goes back before the return.
    Data *p;
    if (SGetSBuf(sMem->region, sMem->pool, &p, sizeof(CmDnsReqIdLst *)) != ROK) {
        fail("cmDnsInitDnsCb(): RequestIdLst Pointer Memory Alloc Failed \n");
        return RFAILED;
    }
    Data *l;
    Size lsz = static_cast<Size>(reqIdLstSz) * sizeof(CmDnsReqIdLst);
    if (SGetSBuf(sMem->region, sMem->pool, &l, lsz) != ROK) {
        SPutSBuf(sMem->region, sMem->pool, p, sizeof(CmDnsReqIdLst *));
        fail("cmDnsInitDnsCb(): RequestIdLst Memory Alloc Failed \n");
        return RFAILED;
    }
    dnsCb->dnsReqLst = reinterpret_cast<CmDnsReqIdLst **>(p);
    CmDnsReqIdLst *lst = reinterpret_cast<CmDnsReqIdLst *>(l);
    *dnsCb->dnsReqLst = lst;
    // Chains all the entries into the free list. With three entries the links are 1, 2 and
    // CM_DNS_REQID_NONE, and the head is 0.
    for (U16 i = 0; i < reqIdLstSz; i++) {
        lst[i].indx = static_cast<U16>(i + 1 < reqIdLstSz ? i + 1 : CM_DNS_REQID_NONE);
        lst[i].txId = 0;
        lst[i].usrPtr = 0;
    }
    dnsCb->nxtRequestId = 0;
    // Comes after the address and entity fields are copied, since the key is made from them; the
    // id counter then starts from the key.
    dnsCb->idKey = deriveKey(dnsCb);
    dnsCb->idCtr = dnsCb->idKey ^ 0xA5A5A5A5u;
    // Set last, because the other calls take this state as proof that the list exists.
    dnsCb->state = CM_DNS_STATE_INIT;
    return ROK;
}

// Drops outstanding requests without calling their user. A block that is not initialised is left
// alone, so a second call does nothing.
void cmDnsDeInitDnsCb(CmDnsCb *dnsCb)
{
    if (dnsCb == nullptr) {
        fail("cmDnsDeInitDnsCb(): Invalid Parameters passed\n");
        return;
    }
    if (dnsCb->state != CM_DNS_STATE_INIT)
        return;
    dnsCb->state = CM_DNS_STATE_UNINIT;
    if (dnsCb->dnsReqLst != nullptr) {
        // The list goes before the cell that points to it, with the same region, pool and size it
        // was allocated with.
        if (*dnsCb->dnsReqLst != nullptr)
            SPutSBuf(dnsCb->sMem.region, dnsCb->sMem.pool,
                     reinterpret_cast<Data *>(*dnsCb->dnsReqLst),
                     static_cast<Size>(dnsCb->requestIdLstSz) * sizeof(CmDnsReqIdLst));
        SPutSBuf(dnsCb->sMem.region, dnsCb->sMem.pool, reinterpret_cast<Data *>(dnsCb->dnsReqLst),
                 sizeof(CmDnsReqIdLst *));
        dnsCb->dnsReqLst = nullptr;
    }
}

// Must follow cmDnsInitDnsCb, which clears the source. Besides serving later ids, a new source
// changes the key once; passing null removes the source but leaves the key as it is.
S16 cmDnsSetRandFunc(CmDnsCb *dnsCb, CmDnsRandFunc randFunc, PTR ctx)
{
    if (dnsCb == nullptr || dnsCb->state != CM_DNS_STATE_INIT)
        return RFAILED;
    dnsCb->randFunc = randFunc;
    dnsCb->randCtx = ctx;
    if (randFunc != nullptr)
        dnsCb->idKey ^= randFunc(ctx);
    return ROK;
}

// The id handed to the user is the index of a list entry, while the id on the wire is a separate
// hashed value kept in that entry. cmDnsPrcDnsRsp maps the second back to the first.
S16 cmDnsGenRslvReq(CmDnsCb *dnsCb, PTR usrTxFuncParam, CmDnsQueryInfo *queryInfo, PTR usrPtr,
                    U16 *requestId, Mem *dMem)
{
    if (dnsCb == nullptr || queryInfo == nullptr || queryInfo->qNameLen == 0 ||
        requestId == nullptr || dMem == nullptr || dnsCb->state != CM_DNS_STATE_INIT ||
        idList(dnsCb) == nullptr) {
        fail("cmDnsGenRslvReq(): Invalid Parameters passed\n");
        return RFAILED;
    }
    *requestId = CM_DNS_REQID_NONE;
    // The head of an empty free list is CM_DNS_REQID_NONE, which this range test catches.
    if (dnsCb->nxtRequestId >= dnsCb->requestIdLstSz)
        return RFAILED; // every id is outstanding
    Buffer *m;
    if (SGetMsg(dMem->region, dMem->pool, &m) != ROK) {
        fail("cmDnsGenRslvReq(): Message Alloc Failed \n");
        return RFAILED;
    }
    // Takes the head entry off the free list. It is not marked busy yet, so its old txId does not
    // count while the new one is chosen.
    U16 id = dnsCb->nxtRequestId;
    CmDnsReqIdLst *e = &idList(dnsCb)[id];
    dnsCb->nxtRequestId = e->indx;
    U16 txId = newTxId(dnsCb);

    U8 q[CM_DNS_QUERY_MAX];
    U32 n = 0;
    const Txt *why = buildQuery(q, &n, queryInfo, txId);
    if (why == nullptr && SAddPstMsgMult(q, static_cast<MsgLen>(n), m) != ROK)
        why = "cmDnsGenRslvReq(): Failed to Add Query to Message \n";
    if (why != nullptr) {
        SPutMsg(m);
        freeId(dnsCb, id);
        fail(why);
        return RFAILED;
    }

    // The entry is complete before the send, because the user may abort the request from inside
    // txFunc.
    e->indx = CM_DNS_REQID_BUSY;
    e->txId = txId;
    e->usrPtr = usrPtr;
    *requestId = id;
    // The message is txFunc's from here on; it is not released here even when the send fails.
    if (dnsCb->txFunc(usrTxFuncParam, &dnsCb->dnsTptAddr, m) != ROK) {
        // not sent: nothing will answer it, so the id goes back (unless the user already gave
        // it back from inside the send)
        if (e->indx == CM_DNS_REQID_BUSY && e->txId == txId)
            freeId(dnsCb, id);
        *requestId = CM_DNS_REQID_NONE;
        fail("cmDnsGenRslvReq(): Failed to Send Query \n");
        return RFAILED;
    }
    return ROK;
}

// Decodes a copy and leaves mBuf to the caller on each path. Only a datagram from the configured
// server's address and port is decoded.
S16 cmDnsPrcDnsRsp(CmDnsCb *dnsCb, CmTptAddr *srcTptAddr, Buffer *mBuf)
{
    if (dnsCb == nullptr || srcTptAddr == nullptr || mBuf == nullptr ||
        dnsCb->state != CM_DNS_STATE_INIT || idList(dnsCb) == nullptr) {
        fail("cmDnsPrcDnsRsp(): Invalid Parameters passed\n");
        return RFAILED;
    }
    const CmTptAddr &srv = dnsCb->dnsTptAddr;
    if (srcTptAddr->type != CM_TPTADDR_IPV4 || srv.type != CM_TPTADDR_IPV4 ||
        srcTptAddr->u.ipv4TptAddr.address != srv.u.ipv4TptAddr.address ||
        srcTptAddr->u.ipv4TptAddr.port != srv.u.ipv4TptAddr.port) {
        fail("cmDnsPrcDnsRsp(): Incorrect Port \n");
        return RFAILED;
    }
    MsgLen len = 0;
    if (SFndLenMsg(mBuf, &len) != ROK || len <= 0) {
        fail("cmDnsPrcDnsRsp(): Invalid Message Length \n");
        return RFAILED;
    }
    // the decoded response and the flat copy of the datagram, in one static buffer
    const Mem mem = dnsCb->sMem;
    // The datagram lies directly behind the response. A flat copy is needed because compression
    // pointers refer to offsets in the whole message.
    const Size sz = static_cast<Size>(sizeof(CmDnsResponse) + static_cast<Size>(len));
    Data *flat;
    if (SGetSBuf(mem.region, mem.pool, &flat, sz) != ROK) {
        fail("cmDnsPrcDnsRsp(): Invalid Message Length \n");
        return RFAILED;
    }
    CmDnsResponse *rsp = reinterpret_cast<CmDnsResponse *>(flat);
    U8 *msg = flat + sizeof(CmDnsResponse);
    memset(rsp, 0, sizeof *rsp);
    MsgLen got = 0;
    const Txt *why = nullptr;
    U32 pos = CM_DNS_HDR_LEN;
    CmDnsReqIdLst *e = nullptr;
    if (SCpyMsgFix(mBuf, 0, len, msg, &got) != ROK || got != len) {
        why = "cmDnsPrcDnsRsp(): Invalid Message Length \n";
    } else if (!decodeHdr(msg, static_cast<U32>(len), &rsp->header)) {
        why = "cmDnsPrcDnsRsp(): Failed to Decode Header \n";
    } else {
        CmDnsReqIdLst *l = idList(dnsCb);
        // Replaces the wire id by the list index that cmDnsGenRslvReq returned. The search has to
        // stop at the match, since another round would compare with the replaced value.
        for (U16 i = 0; i < dnsCb->requestIdLstSz && e == nullptr; i++) {
            if (l[i].indx == CM_DNS_REQID_BUSY && l[i].txId == rsp->header.requestId) {
                e = &l[i];
                rsp->header.requestId = i;
            }
        }
        if (e == nullptr)
            why = "cmDnsPrcDnsRsp(): Invalid Request ID \n";
    }
    // The first question is kept and the others are stepped over, so that pos reaches the answers.
    if (why == nullptr && rsp->header.qdCount != 0) {
        bool ok = decodeQuery(msg, static_cast<U32>(len), &pos, &rsp->queryInfo);
        for (U32 i = 1; ok && i < rsp->header.qdCount; i++)
            ok = skipQuery(msg, static_cast<U32>(len), &pos);
        if (!ok)
            why = "cmDnsPrcDnsRsp(): Failed to Decode Query \n";
    }
    if (why == nullptr && !decodeAnswers(msg, static_cast<U32>(len), &pos, rsp))
        why = "cmDnsPrcDnsRsp(): Failed to Decode Answer \n";
    if (why != nullptr) {
        SPutSBuf(mem.region, mem.pool, flat, sz);
        fail(why);
        return RFAILED;
    }
    // The authority and additional records are not decoded, so their counts must not promise any
    // to the user.
    rsp->header.nsCount = 0;
    rsp->header.arCount = 0;
    // the request stays outstanding until the user aborts it
    dnsCb->rxFunc(e->usrPtr, rsp);
    // The response is valid during the callback only. The release uses the copy in mem, so dnsCb
    // is not touched after the user's code has run.
    SPutSBuf(mem.region, mem.pool, flat, sz);
    return ROK;
}

// An id out of range or not busy is ignored, which keeps a repeated abort from linking an entry
// into the free list twice. A response that arrives later finds no busy entry and is refused.
void cmDnsAbortRslvReq(CmDnsCb *dnsCb, U16 requestId)
{
    if (dnsCb == nullptr) {
        fail("cmDnsAbortRslvReq(): Invalid dnsCb pointer\n");
        return;
    }
    if (dnsCb->state != CM_DNS_STATE_INIT || idList(dnsCb) == nullptr) {
        fail("cmDnsAbortRslvReq(): Invalid dnsCb state\n");
        return;
    }
    if (requestId < dnsCb->requestIdLstSz && idList(dnsCb)[requestId].indx == CM_DNS_REQID_BUSY)
        freeId(dnsCb, requestId);
}

} // extern "C"
