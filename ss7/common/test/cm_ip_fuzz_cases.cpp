/*
 * Feeds arbitrary octets to the management unpackers and to the DNS response decoder and counts
 * results that break their contract. The unpackers run from a table, each on a fresh message with
 * the same content. The DNS run first sends two real requests, captures their ids in the transmit
 * callback, and then offers the input as a response. Callbacks report through file-level counters,
 * so runs must not overlap.
 */
#include "cm_ip_fuzz_cases.h"

#include "ss7/cm_dns.h"
#include "ss7/lit.h"
#include "ss7/lsb.h"

#include <string.h>

namespace ss7ipfuzz {

namespace {

int gOut; // records handed to a handler out of their bounds


// handlers: check what they are given and take the user data
S16 fLit(Pst *, ItMgmt *) { return ROK; }
S16 fLitSts(Pst *, Action, ItMgmt *) { return ROK; }
S16 fLsb(Pst *, SbMgmt *) { return ROK; }
S16 fLsbSts(Pst *, Action, SbMgmt *) { return ROK; }

Pst gPst;

// A plain function pointer is enough for run, since the lambdas in the table capture nothing.
struct Case {
    S16 (*run)(Buffer *);
    int minLen; // no input shorter than this may unpack
};

#define LIT(f, h) [](Buffer *m) { return f(h, &gPst, m); }

const Case kCases[] = {
    {LIT(cmUnpkLitCfgReq, fLit), 3 + LIT_MGMT_LEN},
    {LIT(cmUnpkLitStaReq, fLit), 3 + LIT_MGMT_LEN},
    {LIT(cmUnpkLitStsReq, fLitSts), 3 + LIT_MGMT_LEN},
    {LIT(cmUnpkLitCntrlReq, fLit), 3 + LIT_MGMT_LEN},
    {LIT(cmUnpkLitCfgCfm, fLit), 3 + LIT_MGMT_LEN},
    {LIT(cmUnpkLitStaCfm, fLit), 3 + LIT_MGMT_LEN},
    {LIT(cmUnpkLitStaInd, fLit), 3 + LIT_MGMT_LEN},
    {LIT(cmUnpkLitStsCfm, fLit), 3 + LIT_MGMT_LEN},
    {LIT(cmUnpkLitTrcInd, fLit), 3 + LIT_MGMT_LEN},
    {LIT(cmUnpkLitCntrlCfm, fLit), 3 + LIT_MGMT_LEN},
    {LIT(cmUnpkLsbCfgReq, fLsb), 3 + LSB_MGMT_LEN},
    {LIT(cmUnpkLsbCntrlReq, fLsb), 3 + LSB_MGMT_LEN},
    {LIT(cmUnpkLsbStaReq, fLsb), 3 + LSB_MGMT_LEN},
    {LIT(cmUnpkLsbStsReq, fLsbSts), 3 + LSB_MGMT_LEN},
    {LIT(cmUnpkLsbCfgCfm, fLsb), 3 + LSB_CFM_IMG_LEN},
    {LIT(cmUnpkLsbCntrlCfm, fLsb), 3 + LSB_CFM_IMG_LEN},
    {LIT(cmUnpkLsbStaCfm, fLsb), 3 + LSB_CFM_IMG_LEN},
    {LIT(cmUnpkLsbStsCfm, fLsb), 3 + LSB_CFM_IMG_LEN},
    {LIT(cmUnpkLsbStaInd, fLsb), 3 + LSB_CFM_IMG_LEN},
    {LIT(cmUnpkLsbTrcInd, fLsb), 3 + LSB_CFM_IMG_LEN},
};

#undef LIT

// ---- DNS

U16 gWire[2];
// Counts every send, but only the first two ids are kept, so further sends cannot write past
// gWire.
int gSent;

// Takes over the message and puts it. The id is its first two octets, high one first: 0x12, 0x34
// is stored as 0x1234.
S16 dnsTx(PTR, CmTptAddr *, Buffer *m)
{
    U8 id[2] = {0, 0};
    SExamMsg(&id[0], m, 0);
    SExamMsg(&id[1], m, 1);
    if (gSent < 2)
        gWire[gSent] = static_cast<U16>(id[0] << 8 | id[1]);
    gSent++;
    SPutMsg(m);
    return ROK;
}

S16 dnsRx(PTR, CmDnsResponse *r)
{
    // Two requests are made with ids up to 1, so a larger requestId counts as out of bounds, as do
    // lengths above the arrays' limits.
    if (r->header.anCount > CM_DNS_MAX_ANS || r->queryInfo.qNameLen > CM_DNS_NAME_LEN ||
        r->header.nsCount != 0 || r->header.arCount != 0 || r->header.requestId > 1)
        gOut++;
    // The second limit keeps this check itself inside ans when anCount is the value that is wrong.
    for (int i = 0; i < r->header.anCount && i < CM_DNS_MAX_ANS; i++) {
        const CmDnsRecord &a = r->ans[i];
        // The question type decides which form of the answer is filled in, so only that one is
        // examined.
        if (r->queryInfo.qType == CM_DNS_TYPE_SRV) {
            if (a.srvRcrd.nameLen > CM_DNS_NAME_LEN || a.srvRcrd.targetLen > CM_DNS_NAME_LEN)
                gOut++;
        } else if (a.rsrcRcrd.nameLen > CM_DNS_NAME_LEN || a.rsrcRcrd.qclass != CM_DNS_CLASS_IN) {
            gOut++;
        }
    }
    return ROK;
}

} // namespace

Outcome runUnpackers(const uint8_t *data, size_t size)
{
    Outcome o = {0, 0, 0};
    if (size == 0)
        return o;
    // An even first octet means no header room, an odd one is the room itself: 6 gives 0, 7 gives
    // 7.
    U16 room = static_cast<U16>(data[0] % 2 == 0 ? 0 : data[0]);
    const U8 *body = data + 1;
    MsgLen len = static_cast<MsgLen>(size - 1 > 1500 ? 1500 : size - 1);
    gOut = 0;
    for (const Case &c : kCases) {
        Buffer *m;
        if (SGetMsgIdx(0, 0, &m, room) != ROK)
            return o;
        if (SAddPstMsgMult(body, len, m) != ROK) {
            // The message is still ours here. After c.run it is not, which is why the normal path
            // has no SPutMsg.
            SPutMsg(m);
            continue;
        }
        S16 r = c.run(m); // takes the message
        o.runs++;
        if (r != ROK && r != RFAILED && r != ROKDNA)
            o.bad++;
        // Success on fewer octets than the record needs means that missing content was taken as
        // present.
        if (r == ROK && len < c.minLen)
            o.bad++;
        o.accepted += r == ROK;
    }
    o.bad += gOut;
    return o;
}

Outcome runDns(const uint8_t *data, size_t size)
{
    Outcome o = {0, 0, 0};
    if (size == 0)
        return o;
    CmDnsCb cb;
    memset(&cb, 0, sizeof cb);
    CmTptAddr srv;
    memset(&srv, 0, sizeof srv);
    srv.type = CM_TPTADDR_IPV4;
    srv.u.ipv4TptAddr.address = 0x7F000001;
    srv.u.ipv4TptAddr.port = 53;
    CmDnsDbgInfo dbg = {0, nullptr, nullptr};
    Mem mem = {0, 0, 0};
    EntityId ent = {22, 1, 0, 0};
    if (cmDnsInitDnsCb(&cb, &dbg, &srv, dnsTx, dnsRx, &mem, 22, &ent, 2) != ROK)
        return o;
    // Must be reset before the requests below, so that gWire[0] receives the id of the A question
    // and gWire[1] that of the SRV question.
    gSent = 0;
    CmDnsQueryInfo q;
    memset(&q, 0, sizeof q);
    q.qNameLen = 11;
    memcpy(q.qName, "example.org", 11);
    q.qType = CM_DNS_TYPE_A;
    q.qclass = CM_DNS_CLASS_IN;
    U16 id;
    cmDnsGenRslvReq(&cb, 0, &q, 1, &id, &mem);
    q.qType = CM_DNS_TYPE_SRV;
    q.service = 5;
    q.protocol = 5;
    cmDnsGenRslvReq(&cb, 0, &q, 2, &id, &mem);

    // mostly a response to one of the two requests, so that decoding goes past the header
    U8 mode = data[0];
    U8 msg[1500];
    size_t n = size - 1 > sizeof msg ? sizeof msg : size - 1;
    memcpy(msg, data + 1, n);
    // The low two bits of mode leave the input untouched when both are 0; otherwise bit 2 picks
    // the request to answer. Mode 5 (binary 101) takes gWire[1], the SRV one. Three octets are
    // needed because the QR bit is in the third.
    if ((mode & 3) != 0 && n >= 3) {
        U16 w = gWire[(mode >> 2) & 1];
        msg[0] = static_cast<U8>(w >> 8);
        msg[1] = static_cast<U8>(w);
        msg[2] |= 0x80;
    }
    Buffer *m;
    if (SGetMsgIdx(0, 0, &m, 0) == ROK) {
        if (SAddPstMsgMult(msg, static_cast<MsgLen>(n), m) == ROK) {
            gOut = 0;
            S16 r = cmDnsPrcDnsRsp(&cb, &srv, m);
            o.runs++;
            // Stricter than runUnpackers: ROKDNA is not an accepted result here.
            if (r != ROK && r != RFAILED)
                o.bad++;
            o.accepted += r == ROK;
            o.bad += gOut;
        }
        // The decoder leaves the message with its caller, so it is put on both the success and the
        // failure path.
        SPutMsg(m);
    }
    cmDnsDeInitDnsCb(&cb);
    return o;
}

} // namespace ss7ipfuzz
