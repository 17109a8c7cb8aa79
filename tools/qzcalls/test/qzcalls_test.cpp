// qzcalls' primitives: what it sends (ISUP through callctl on the scripted framework) unpacks
// with the layers' own unpackers as it was meant, and the frames around them hold their start
// and end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "calls_msg.h"
#include "calls_run.h"
#include "ss7/ss_hframe_host.h"
#include "isup/si_req.h"
#include "vxa_double.h"

namespace {

using qzcalls::Bytes;

// A request's data (event first) unpacked as the ISUP layer unpacks it.
S16 UnpkReq(const Bytes &d, SiReqHdr *h, SiAllPdus *p)
{
    Buffer *m = nullptr;
    if (SGetMsgIdx(0, 0, &m, 0) != ROK)
        return RFAILED;
    SAddPstMsgMult(d.data() + 1, static_cast<MsgLen>(d.size() - 1), m);
    U16 err = 0;
    Bool notCfg = 0;
    memset(p, 0, sizeof *p);
    S16 r = siUnpkReq(d[0], m, 0, 0, h, p, &err, &notCfg);
    MsgLen left = 0;
    SFndLenMsg(m, &left);
    SPutMsg(m);
    return r == ROK && left == 0 ? ROK : RFAILED;
}

// What the last request put on the wire.
Bytes Sent()
{
    return vxa_double::sent.empty() ? Bytes() : vxa_double::Wire(vxa_double::sent.back());
}

TEST(QzCalls, ConnectRequestCarriesTheCircuitAndTheCalledNumber)
{
    vxa_double::Reset();
    ASSERT_EQ(qzcalls::IsupConReq(3, {0, 7, 0, 12}, "20021"), 0u);
    EXPECT_EQ(vxa_double::sent.back().block.context, 3u);
    Bytes d = Sent();
    ASSERT_EQ(d[0], SI_UI_CONREQ);
    SiReqHdr h{};
    static SiAllPdus p;
    ASSERT_EQ(UnpkReq(d, &h, &p), ROK);
    EXPECT_EQ(h.suInstId, 7u);
    EXPECT_EQ(h.circuit, 12u);
    const SiCdPtyNum &cd = p.m.initAddress.cdPtyNum;
    ASSERT_TRUE(cd.eh.pres);
    EXPECT_EQ(cd.oddEven.val, 1);
    ASSERT_EQ(cd.addrSig.len, 3);
    EXPECT_EQ(cd.addrSig.val[0], 0x02);
    EXPECT_EQ(cd.addrSig.val[1], 0x20);
    EXPECT_EQ(cd.addrSig.val[2], 0x01);
    EXPECT_EQ(p.m.initAddress.cgPtyCat.cgPtyCat.val, 10);
    // not digits, or too many: nothing to send
    vxa_double::Reset();
    EXPECT_NE(qzcalls::IsupConReq(3, {0, 7, 0, 12}, "20A"), 0u);
    EXPECT_NE(qzcalls::IsupConReq(3, {0, 7, 0, 12}, std::string(2 * SI_TKNSTR_LEN + 2, '1')), 0u);
    EXPECT_NE(qzcalls::IsupConReq(3, {0, 7, 0, 12}, ""), 0u);
    EXPECT_TRUE(vxa_double::sent.empty());
    // the framework's failure is the request's
    vxa_double::nextResult = 0x56000004;
    EXPECT_EQ(qzcalls::IsupConReq(3, {0, 7, 0, 12}, "1"), 0x56000004u);
}

TEST(QzCalls, AddressCompleteAndAnswer)
{
    vxa_double::Reset();
    ASSERT_EQ(qzcalls::IsupAcmReq(3, {0, 7, 9, 12}), 0u);
    Bytes d = Sent();
    ASSERT_EQ(d[0], SI_UI_CNSTREQ);
    SiReqHdr h{};
    static SiAllPdus p;
    ASSERT_EQ(UnpkReq(d, &h, &p), ROK);
    EXPECT_EQ(h.evntType, 0);
    EXPECT_EQ(h.spInstId, 9u);
    EXPECT_TRUE(p.m.addrComplete.bckCalInd.eh.pres);
    EXPECT_EQ(p.m.addrComplete.bckCalInd.cadPtyCatInd.val, 1);
    ASSERT_EQ(qzcalls::IsupConRsp(3, {0, 7, 9, 12}), 0u);
    d = Sent();
    ASSERT_EQ(d[0], SI_UI_CONRSP);
    EXPECT_EQ(UnpkReq(d, &h, &p), ROK);
    EXPECT_EQ(h.circuit, 12u);
}

TEST(QzCalls, ReleaseRequestCarriesItsCause)
{
    vxa_double::Reset();
    ASSERT_EQ(qzcalls::IsupRelReq(3, {0, 9, 0x55, 3}, 16), 0u);
    Bytes d = Sent();
    ASSERT_EQ(d[0], SI_UI_RELREQ);
    SiReqHdr h{};
    static SiAllPdus p;
    ASSERT_EQ(UnpkReq(d, &h, &p), ROK);
    EXPECT_EQ(h.spInstId, 0x55u);
    EXPECT_EQ(h.circuit, 3u);
    EXPECT_EQ(p.m.release.causeDgn.causeVal.val, 16);
    ASSERT_EQ(qzcalls::IsupRelRsp(3, {0, 9, 0x55, 3}), 0u);
    d = Sent();
    ASSERT_EQ(d[0], SI_UI_RELRSP);
    EXPECT_EQ(UnpkReq(d, &h, &p), ROK);
    EXPECT_EQ(h.circuit, 3u);
}

// A unit datum through connctl: the SCCP command buffer's data[start..end) from the packing
// start backwards, the user data last; a title that is not digits sends nothing.
TEST(QzCalls, UnitDataRequestEndsWithTheUserData)
{
    vxa_double::Reset();
    ASSERT_EQ(qzcalls::SccpUDatReq(4, 0, "2002", "1001", 8, {'h', 'i'}), 0u);
    ASSERT_EQ(vxa_double::sent.size(), 1u);
    const vxa_double::Sent &s = vxa_double::sent[0];
    EXPECT_EQ(s.block.command, VXA_SCCP_SEND);
    EXPECT_EQ(s.block.service, VXA_SVC_SCCP);
    EXPECT_EQ(s.block.context, 4u);
    ASSERT_EQ(s.buffer.size(), 1414u);
    int16_t start, end;
    memcpy(&start, s.buffer.data(), 2);
    memcpy(&end, s.buffer.data() + 2, 2);
    EXPECT_EQ(end, 1261);
    ASSERT_LT(start, end);
    Bytes d(s.buffer.begin() + 4 + start, s.buffer.begin() + 4 + end);
    EXPECT_EQ(d[0], 0xA3);
    EXPECT_EQ(d[d.size() - 2], 'h');
    EXPECT_EQ(d.back(), 'i');
    // the called title's digits, two to an octet, low digit first: 2002
    const Bytes digits{2, 0x02, 0x20};
    EXPECT_NE(std::search(d.begin(), d.end(), digits.begin(), digits.end()), d.end());
    vxa_double::Reset();
    EXPECT_EQ(qzcalls::SccpUDatReq(4, 0, "", "1001", 8, {}), 0x260001u);
    EXPECT_EQ(qzcalls::SccpUDatReq(4, 0, "20x2", "1001", 8, {}), 0x260001u);
    EXPECT_TRUE(vxa_double::sent.empty());
}

TEST(QzCalls, FramesHoldTheirStartAndEnd)
{
    Bytes f = ss7hf::Frame({8, 0, 1});
    EXPECT_EQ(f, (Bytes{0, 0, 0, 3, 8, 0, 1}));
    Bytes d;
    ASSERT_TRUE(ss7hf::Content(f, &d));
    EXPECT_EQ(d, (Bytes{8, 0, 1}));
    // with room in front: the data start past it
    f = ss7hf::Frame({8, 0, 1}, 2);
    EXPECT_EQ(f, (Bytes{0, 2, 0, 5, 0, 0, 8, 0, 1}));
    ASSERT_TRUE(ss7hf::Content(f, &d));
    EXPECT_EQ(d, (Bytes{8, 0, 1}));
    // start past end, end past the frame, too short: refused
    for (const Bytes &bad : {Bytes{0, 3, 0, 3, 1, 2, 3}, Bytes{0, 0, 0, 9, 1}, Bytes{0, 0}})
        EXPECT_FALSE(ss7hf::Content(bad, &d));
}

TEST(QzCalls, IndicationsAreRetrievedThroughCallctl)
{
    vxa_double::Reset();
    qzcalls::IsupInd ind;
    EXPECT_EQ(qzcalls::IsupRetrieve(3, &ind), 0x240001u); // none waits
    // a release indication with its cause; an unknown event; one cut short
    Bytes rel = {qzcalls::kIsupRelInd, 0, 0, 0, 0, 0, 7, 0, 0, 0, 9, 0, 0, 0, 12,
                 1, 1, 2, 0, 1, 2, 0, 1, 16, 0};
    rel.resize(rel.size() + 19 + 8, 0);
    vxa_double::inds.push_back({rel, 2});
    vxa_double::inds.push_back({{200, 0, 0, 0, 0, 0, 7, 0, 0, 0, 9, 0, 0, 0, 12}, 2});
    vxa_double::inds.push_back({{qzcalls::kIsupConInd, 1}, 2});
    ASSERT_EQ(qzcalls::IsupRetrieve(3, &ind), 0u);
    EXPECT_EQ(ind.event, qzcalls::kIsupRelInd);
    EXPECT_EQ(ind.ids.suInstId, 7u);
    EXPECT_EQ(ind.ids.spInstId, 9u);
    EXPECT_EQ(ind.ids.circuit, 12u);
    EXPECT_EQ(ind.cause, 16);
    EXPECT_EQ(qzcalls::IsupRetrieve(3, &ind), 0x240006u);
    EXPECT_EQ(ind.event, 200);
    EXPECT_NE(qzcalls::IsupRetrieve(3, &ind), 0u);
}

TEST(QzCalls, CircuitListsAreRangesAndSingleIds)
{
    std::vector<uint32_t> c;
    ASSERT_TRUE(qzcalls::ParseCircuits("1-3,5,17-18", &c));
    EXPECT_EQ(c, (std::vector<uint32_t>{1, 2, 3, 5, 17, 18}));
    for (const char *bad : {"", "0", "3-1", "1-", "a", "1,,2", "1-2x", "-4"})
        EXPECT_FALSE(qzcalls::ParseCircuits(bad, &c)) << bad;
}

} // namespace
