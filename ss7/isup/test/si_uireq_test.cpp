// Service requests through the task's entry: only whole requests reach call control, every
// failure is logged with its step's number, and the buffer always goes back.
#include "si_fixture.h"
#include "ss7/ss_hframe_host.h"

#include <cstring>

namespace sitest {
namespace {

struct Seen {
    int n = 0;
    Pst pst{};
    SiReqHdr hdr{};
    SiAllPdus pdu;
} seen;

void tap(const Pst *pst, const SiReqHdr *hdr, const SiAllPdus *pdu)
{
    seen.n++;
    seen.pst = *pst;
    seen.hdr = *hdr;
    memcpy(&seen.pdu, pdu, sizeof seen.pdu);
}

SiAllPdus sent; // large: kept off the test's stack

class SiUiReq : public SiTest {
protected:
    void SetUp() override
    {
        SiTest::SetUp();
        seen.n = 0;
        siUiReqTap = tap;
    }
    void TearDown() override
    {
        siUiReqTap = nullptr;
        SiTest::TearDown();
    }
    // the general configuration with extension elements allowed or not
    void configureExt(U8 ext)
    {
        Image g = genImage();
        g.rec()[137] = ext;
        configure(g);
    }
    void deliver(Event ev, const Bytes &b)
    {
        Buffer *m = nullptr;
        ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
        if (!b.empty())
            SAddPstMsgMult(b.data(), static_cast<MsgLen>(b.size()), m);
        Pst pst{};
        pst.event = ev;
        pst.srcEnt = kLm;
        pst.dstEnt = ENTSI;
        pst.dstInst = kBoard;
        siActvTskNew(&pst, m);
    }
    Bytes pack(U8 ev, const SiReqHdr &h, const SiAllPdus &p, Bool bicc)
    {
        Buffer *m = nullptr;
        EXPECT_EQ(SGetMsgIdx(0, 0, &m, SS_BUF_DATA), ROK);
        EXPECT_EQ(siPkReq(ev, &h, &p, bicc, m), ROK);
        return ss7hf::Take(m);
    }
};

SiReqHdr hdr(U8 evntType = 0)
{
    SiReqHdr h{};
    h.spId = 1;
    h.suInstId = 0x100;
    h.spInstId = 0x200;
    h.cirSelFlg = 1;
    h.circuit = 7;
    h.evntType = evntType;
    return h;
}

TEST_F(SiUiReq, ConnectEndingAfterTheCircuitIsAnUnpackingFailure)
{
    configureExt(0);
    U32 free0 = ssDefPoolFree();
    deliver(SI_EV_CONREQ, {0, 1, 0, 0, 1, 0, 0, 0, 2, 0, 1, 0, 0, 0, 7});
    EXPECT_EQ(logs("Unpacking failure [2][err1176]"), 1);
    EXPECT_EQ(seen.n, 0);
    EXPECT_EQ(ssDefPoolFree(), free0);
    EXPECT_EQ(answers().size(), 0u);
}

TEST_F(SiUiReq, ExtensionElementsOnlyWhenConfiguredButSuspendAlways)
{
    configureExt(0);
    memset(&sent, 0, sizeof sent);
    sent.extElmt[0].eh.pres = 1;
    sent.extElmt[0].tknExt = {1, 0xC5, 1, 0, {9}};
    deliver(SI_EV_CONREQ, pack(SI_UI_CONREQ, hdr(), sent, 0));
    EXPECT_EQ(logs("Not configured for extended elements [1][err1262]"), 1);
    deliver(SI_UI_RELREQ, pack(SI_UI_RELREQ, hdr(), sent, 0));
    EXPECT_EQ(logs("Not configured for extended elements [1][err1561]"), 1);
    EXPECT_EQ(seen.n, 0);
    deliver(SI_UI_SUSPREQ, pack(SI_UI_SUSPREQ, hdr(), sent, 0));
    ASSERT_EQ(seen.n, 1);
    EXPECT_EQ(seen.pst.event, SI_UI_SUSPREQ);
    EXPECT_EQ(seen.pdu.extElmt[0].tknExt.val[0], 9);
    // handed to the suspend request, which refuses a SAP that is not bound
    EXPECT_EQ(logs("SiUiSitSuspReq() Failed, invalid spId"), 1);
    EXPECT_EQ(alarms(0x4900 + 60), 1);
    // once configured, the connect request goes through with its element
    clearAlarms();
    configureExt(1);
    deliver(SI_EV_CONREQ, pack(SI_UI_CONREQ, hdr(), sent, 0));
    ASSERT_EQ(seen.n, 2);
    EXPECT_EQ(seen.hdr.circuit, 7u);
    EXPECT_EQ(seen.hdr.cirSelFlg, 1);
    EXPECT_EQ(seen.pdu.extElmt[0].tknExt.type, 0xC5);
}

// The pair member follows the configured variant: a request read on a BICC layer delivers the
// BICC member and packs again to the same octets.
TEST_F(SiUiReq, RequestsReadWithTheConfiguredVariantsPair)
{
    configureExt(1);
    for (const char *n : {"ITUBICC", "ITU97"})
        addDatabase(n);
    struct Case {
        S16 swtch;
        Bool bicc;
    } cases[] = {{SI_SW_ITUBICC, 1}, {SI_SW_ITU97, 0}};
    S16 sap = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.swtch);
        Image n = nsapImage(sap++, c.swtch);
        request(SI_EV_CFGREQ, n);
        only(SI_EV_CFGCFM);
        ASSERT_EQ(siBiccVariant, c.bicc);
        memset(&sent, 0, sizeof sent);
        sent.m.release.causeDgn.eh.pres = 1;
        sent.m.release.causeDgn.causeVal = {1, 16, 0};
        sent.m.release.parmCom.eh.pres = 1;
        sent.m.release.biccParmCom.eh.pres = 1;
        sent.m.release.biccParmCom.bnIntwInd1 = {1, 1, 0};
        Bytes b = pack(SI_UI_RELREQ, hdr(), sent, c.bicc);
        int before = seen.n;
        deliver(SI_UI_RELREQ, b);
        ASSERT_EQ(seen.n, before + 1);
        EXPECT_EQ(seen.pdu.m.release.causeDgn.causeVal.val, 16);
        EXPECT_EQ(seen.pdu.m.release.biccParmCom.eh.pres, c.bicc ? 1 : 0);
        EXPECT_EQ(seen.pdu.m.release.parmCom.eh.pres, c.bicc ? 0 : 1);
        EXPECT_EQ(pack(SI_UI_RELREQ, seen.hdr, seen.pdu, c.bicc), b);
    }
}

TEST_F(SiUiReq, EveryRequestEventReachesItsFunctionAndUnknownOnesAreReleased)
{
    configureExt(1);
    memset(&sent, 0, sizeof sent);
    U32 free0 = ssDefPoolFree();
    const char *fn[] = {"SiUiSitConRsp", "SiUiSitDatReq", "SiUiSitRawReq", "SiUiSitResmReq",
                        "SiUiSitSuspReq", "SiUiSitCnStReq", "SiUiSitRelReq", "SiUiSitRelRsp",
                        "SiUiSitFacReq", "SiUiSitStaReq"};
    U8 evs[] = {15, 20, 44, 52, 56, 88, 92, 95, 104, 120};
    int refused = 0;
    for (size_t i = 0; i < sizeof evs; i++) {
        deliver(evs[i], pack(evs[i], hdr(), sent, 0));
        EXPECT_EQ(seen.n, static_cast<int>(i + 1)) << int(evs[i]);
        EXPECT_EQ(seen.pst.event, evs[i]);
        // each function refuses the unbound SAP 1 with its own name and alarm 60
        EXPECT_EQ(logs(std::string(fn[i]) + "() Failed, invalid spId"), 1);
        EXPECT_EQ(alarms(0x4900 + 60), ++refused);
        // the same request cut by one octet: a failure and nothing delivered
        Bytes b = pack(evs[i], hdr(), sent, 0);
        b.pop_back();
        deliver(evs[i], b);
        EXPECT_EQ(seen.n, static_cast<int>(i + 1));
    }
    EXPECT_EQ(logs("Unpacking failure"), 10);
    EXPECT_EQ(ssDefPoolFree(), free0);
}

} // namespace
} // namespace sitest
