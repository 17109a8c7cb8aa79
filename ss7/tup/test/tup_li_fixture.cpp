/*
 * Drives the TUP layer from both sides, as management and host application above it and as MTP3
 * below it. Definitions are encoded into records and sent through mgmt(), which waits for the
 * answer's code. User requests go in through sdu() and come back through toUser(), while toMtp()
 * collects what the layer sent down and the mtp helpers inject octets in MTP3's layout. A network
 * SAP and a user SAP must be defined before a bind, and MTP3's confirm must follow it, which
 * bindUser() does in that order.
 */
#include "tup_li_fixture.h"

#include <cstring>

namespace tuptest {

void LiTest::SetUp()
{
    TupTest::SetUp();
    ssfake::board().mailboxes["MAILBOX_21"] = 0x777; // MTP3's task on the board
    TupGenParms g = defaultGen();
    g.maxSaps = 2;
    g.maxNetSaps = 2;
    g.maxCircuits = 40;
    g.traceFlags = tup::kTrcError;
    configure(g);
}

// The data is copied in without a length check, so the caller keeps it within the unit's data
// area.
S16 LiTest::mgmt(U8 op, U8 el, U16 sapId, U32 circId, U16 circCnt, const Bytes &data, Answer *out, U32 rvalu)
{
    Unit u(op, el);
    TupMduFields f = u.f();
    f.sapId = sapId;
    f.circId = circId;
    f.circCnt = circCnt;
    f.rvalu = rvalu;
    u.set(f);
    if (!data.empty())
        memcpy(u.data(), data.data(), data.size());
    Answer a = ask(u);
    if (out != nullptr)
        *out = a;
    return a.ccode();
}

S16 LiTest::defineNsap(U16 sap, S16 switchType, U8 ssf)
{
    TupNSapCfg c{static_cast<S16>(sap), kMtpSap, switchType, ssf, 1, kOpc, 0};
    Bytes d(TUP_NSAPCFG_LEN);
    tupNSapEncode(&c, d.data());
    return mgmt(TUP_OP_DEFINE, TUP_EL_NSAP, sap, 0, 0, d);
}

S16 LiTest::defineUsap(U16 sap)
{
    TupUSapCfg c{};
    c.switchType = 1;
    // Each abatement level lies 16 below its onset, so a level is left later than it is entered.
    c.qCongOnset[0] = 32;
    c.qCongAbate[0] = 16;
    c.qCongOnset[1] = 64;
    c.qCongAbate[1] = 48;
    c.qCongOnset[2] = 96;
    c.qCongAbate[2] = 80;
    Bytes d(TUP_USAPCFG_LEN);
    tupUSapEncode(&c, d.data());
    return mgmt(TUP_OP_DEFINE, TUP_EL_USAP, sap, 0, 0, d);
}

// The record carries circuitId and count, the header reqCircId and reqCnt, so the two can be made
// to disagree.
S16 LiTest::defineCircuits(U32 circuitId, U16 cic, U16 count, U32 reqCircId, U16 reqCnt, U16 groupId)
{
    TupCircCfg c{};
    c.circuitId = circuitId;
    c.cic = cic;
    c.altOrgPointCode = kOpc;
    c.dstPointCode = kDpc;
    c.groupId = groupId;
    c.numCircs = count;
    c.switchType = 1;
    for (TupTimerCfg &t : c.tmr)
        t = {1, 15};
    Bytes d(TUP_CIRCCFG_LEN);
    tupCircEncode(&c, d.data());
    return mgmt(TUP_OP_DEFINE, TUP_EL_CIRCUIT, 0, reqCircId, reqCnt, d);
}

void LiTest::sdu(U8 evntType, U16 spId, U16 suId, U32 circId, U8 subType, U32 spInstId, size_t len, U32 id,
                 U8 unitEvent)
{
    Bytes w(TUP_MDU_WIRE_LEN, 0);
    // A nonzero unitEvent replaces only the unit's own event; evntType still names the primitive
    // inside.
    TupSduFields f{unitEvent != 0 ? unitEvent : evntType, id, 0, spId, suId, spInstId, 0, circId, evntType, subType};
    tupSduEncode(&f, w.data());
    // Cut after encoding, so a small len yields a truncated unit with valid leading fields.
    w.resize(len);
    send(w);
}

// A failed ASSERT leaves only this helper; the calling test runs on.
void LiTest::bindUser()
{
    ASSERT_EQ(defineNsap(0), TUP_CC_OK);
    ASSERT_EQ(defineUsap(0), TUP_CC_OK);
    sdu(TUP_PRIM_BNDREQ, 0, 7);
    std::vector<MtpFrame> f = toMtp();
    ASSERT_EQ(f.size(), 1u);
    mtpBndCfm(0);
    std::vector<TupSduFields> u = toUser();
    ASSERT_EQ(u.size(), 1u);
    ASSERT_EQ(u[0].evntType, TUP_PRIM_BNDCFM);
    clearAlarms();
}

std::vector<MtpFrame> LiTest::toMtp()
{
    std::vector<MtpFrame> out;
    ssRtServePass();
    ssfake::Sock *s = ssfake::board().byName("MAILBOX_29");
    if (s == nullptr)
        return out;
    const size_t base = 16 + sizeof(Chain) + 4; // the Pst, the chain header, start and end
    while (!s->sent.empty()) {
        Bytes w = ssfake::window(s->sent.front());
        if (w.size() >= base && w[4] == 21 && w[6] == tup::kEntTup) {
            size_t st = size_t(w[base - 4] << 8 | w[base - 3]), en = size_t(w[base - 2] << 8 | w[base - 1]);
            // A frame whose offsets do not match its length is left out of the result.
            if (st <= en && base + en == w.size())
                out.push_back({w[10], Bytes(w.begin() + long(base + st), w.end())});
        }
        // Done for frames to other entities too, since the loop runs until the queue is empty.
        ssfake::complete(*s);
    }
    return out;
}

void LiTest::mtpBndCfm(S16 suId)
{
    event(5, {U8(suId >> 8), U8(suId), 0, 0});
}

void LiTest::mtpUDatInd(S16 suId, U32 opc, U32 dpc, U8 sls, const Bytes &tup)
{
    // 0x84 is network indicator 2 in the top two bits and service indicator 4 in the low four.
    Bytes c = {U8(suId >> 8), U8(suId), U8(opc >> 24), U8(opc >> 16), U8(opc >> 8), U8(opc),
               U8(dpc >> 24), U8(dpc >> 16), U8(dpc >> 8), U8(dpc), 0x84, sls};
    c.insert(c.end(), tup.begin(), tup.end());
    event(26, c);
}

void LiTest::mtpStaInd(S16 suId, U32 pc, S16 status, U8 prior, U32 opc)
{
    event(122, {U8(suId >> 8), U8(suId), U8(pc >> 24), U8(pc >> 16), U8(pc >> 8), U8(pc), U8(status >> 8),
                U8(status), prior, U8(opc >> 24), U8(opc >> 16), U8(opc >> 8), U8(opc)});
}

std::vector<TupSduFields> LiTest::toUser(std::vector<Answer> *raw)
{
    std::vector<TupSduFields> out;
    for (const Answer &a : answers()) {
        if (a.wire.size() != TUP_MDU_WIRE_LEN)
            continue;
        TupSduFields f{};
        tupSduDecode(a.wire.data(), &f);
        out.push_back(f);
        // Entries pair up by index only if raw came in empty, since it is appended to.
        if (raw != nullptr)
            raw->push_back(a);
    }
    return out;
}

} // namespace tuptest
