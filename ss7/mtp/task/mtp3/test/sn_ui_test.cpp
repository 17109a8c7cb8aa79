// The user interface: bind (first, unknown SAP, rebind, on a started MTP3), unbind, the SLS and
// own-address rules of unit data, flow control and the status indications' fixed fields.

#include "sn_fixture.h"

#include "mtp3/sn_codec.h"
#include "mtp3/sn_ui.h"
#include "ss7/snt.h"

#include <vector>

namespace {

using Bytes = std::vector<U8>;

// What the interface hands to routing for one unit data request, after it has picked the
// originating address and cut the SLS; the tests compare these values with what the user passed
// in.
struct Routed {
    Dpc opc, dpc;
    U8 si, ssf, pri, sls, type;
};
std::vector<Routed> routed;

// Takes the place of routing through snHooks.routeMsg. It releases the buffer, since the message
// goes no further than this.
S16 recRoute(void *, Dpc opc, Dpc dpc, U8 si, U8 ssf, U8 pri, U8 sls, U8, void *ptr, U8 type)
{
    routed.push_back({opc, dpc, si, ssf, pri, sls, type});
    SPutMsg(static_cast<Buffer *>(ptr));
    return ROK;
}

class SnUi : public sntest::SnTest {
protected:
    void SetUp() override
    {
        SnTest::SetUp();
        // the task's ports, which the SAP destination queues hang on
        ASSERT_EQ(SRegTsk(ENTSN, 1, 0x101, 0, snActvTskNew), ROK);
        // The list is file-wide and would otherwise carry entries over from the previous test.
        routed.clear();
        snUiInstall();
        snHooks.routeMsg = recRoute;
    }
    // SAP 0 takes the variant given and SAP 1 is ANSI, while SAP 2 stays unconfigured for the
    // refusal tests. The standalone state matters too: a bind then brings a status indication
    // after its confirm.
    void config(U8 lnkType = 2)
    {
        ASSERT_EQ(cfg(gen()), SN_OK);
        ASSERT_EQ(cfg(nsap(0, lnkType)), SN_OK);
        ASSERT_EQ(cfg(nsap(1, SN_LT_ANSI)), SN_OK);
        snCp.haState = SN_HA_STANDALONE;
        rec.posts.clear();
    }
    static Pst user()
    {
        Pst p{};
        p.srcEnt = 20;
        p.srcInst = 1;
        p.srcProcId = 0;
        p.dstEnt = ENTSN;
        p.dstInst = 1;
        return p;
    }
    // The default 0x85 splits into user part 5 in the low four bits and network indicator 2 in the
    // top two.
    void bind(SpId spId, SuId suId = 11, SrvInfo sio = 0x85)
    {
        Pst p = user();
        SnUiSntBndReq(&p, suId, spId, sio);
    }
    // The cg argument is the originating address, with 0xFFFF asking for our own. The destination
    // 0x0203 and priority 1 are fixed, and the test expects both unchanged in routed.
    S16 udat(SpId spId, Dpc cg, U8 sio, U8 sls)
    {
        Pst p = user();
        Buffer *m = nullptr;
        EXPECT_EQ(SGetMsg(0, 0, &m), ROK);
        SAddPstMsg(0x55, m);
        return SnUiSntUDatReq(&p, spId, cg, 0x0203, sio, sls, 1, m);
    }
    std::vector<Event> events() const
    {
        std::vector<Event> e;
        for (auto &p : rec.posts)
            e.push_back(p.pst.event);
        return e;
    }
};

TEST_F(SnUi, BindConfirmsAndTellsTheRunState)
{
    config();
    bind(0);
    ASSERT_EQ(events(), (std::vector<Event>{EVTSNTBNDCFM, EVTSNTSTAIND}));
    // The user's own id comes first, high octet first: 11 is 0x00 0x0B.
    EXPECT_EQ(rec.posts[0].content, (Bytes{0x00, 0x0B, 0x00, 0x00}));
    EXPECT_EQ(rec.posts[0].pst.dstEnt, 20);
    EXPECT_EQ(rec.posts[0].pst.srcEnt, ENTSN);
    // suId, adr 0, status 10, prior 0, opc 0
    EXPECT_EQ(rec.posts[1].content,
              (Bytes{0x00, 0x0B, 0, 0, 0, 0, 0x00, SN_STA_STANDALONE, 0, 0, 0, 0, 0}));
    SnSapCb *s = snSapLstPtr[0];
    EXPECT_EQ(s->state, SAP_BND);
    EXPECT_EQ(s->srvInfo, 0x85);
    EXPECT_EQ(s->suId, 11);
}

TEST_F(SnUi, BindRefusalsAndRebind)
{
    config();
    // With four SAPs the valid ids are 0 to 3, so 4 is the first one beyond the end and -1 the
    // first one below.
    bind(4); // nmbNSap is 4
    EXPECT_TRUE(printed("Undefined SAP Id (4) passed in Bind Request"));
    bind(-1);
    EXPECT_TRUE(rec.posts.empty());

    bind(0);
    rec.posts.clear();
    bind(0, 12);
    // The 0x5 in the text is the low half of the service information 0x85.
    EXPECT_TRUE(printed("User Part (0x5) ReBinding with MTP3 (SAP 0)"));
    ASSERT_EQ(events(), (std::vector<Event>{EVTSNTBNDCFM, EVTSNTSTAIND}));
    EXPECT_EQ(rec.posts[0].content, (Bytes{0x00, 0x0C, 0x00, 0x00}));

    // a started MTP3 does not know its role yet: the confirm alone
    rec.posts.clear();
    snCp.haState = SN_HA_STARTED;
    bind(1, 13);
    EXPECT_EQ(events(), (std::vector<Event>{EVTSNTBNDCFM}));
}

TEST_F(SnUi, UnbindOnlyABoundSuId)
{
    config();
    bind(0, 11);
    rec.posts.clear();
    Pst p = user();
    // An unbind names the user's id, not the SAP's, so 99 matches no bound SAP and nothing is
    // answered.
    SnUiSntUBndReq(&p, 99);
    EXPECT_TRUE(rec.posts.empty());
    SnUiSntUBndReq(&p, 11);
    ASSERT_EQ(events(), (std::vector<Event>{EVTSNTUBNDCFM}));
    EXPECT_EQ(rec.posts[0].content, (Bytes{0x00, 0x0B, 0x00, 0x00}));
    SnSapCb *s = snSapLstPtr[0];
    EXPECT_EQ(s->state, SAP_CFG);
    // The user's address is wiped together with the state and the id, which is why the repeated
    // unbind below finds no match.
    EXPECT_EQ(s->pst.dstEnt, 0xFF);
    EXPECT_EQ(s->suId, 0);
    rec.posts.clear();
    SnUiSntUBndReq(&p, 11); // unbound now
    EXPECT_TRUE(rec.posts.empty());
    // a later bind works as a first one
    bind(0, 11);
    EXPECT_EQ(snSapLstPtr[0]->state, SAP_BND);
}

TEST_F(SnUi, UnitDataSlsAndOwnAddress)
{
    config();
    bind(0);
    bind(1, 12);
    // The SLS is cut by variant and user part: 0x37 & 0x0F is 0x07 for ITU ISUP, 0xFF & 0x1F is
    // 0x1F for ANSI, and TUP leaves 0x37 alone. An address of 0xFFFF is replaced by the own point
    // code of the SAP's variant.
    struct Case {
        SpId sap;
        Dpc cg;
        U8 sio, sls;
        Dpc opc;
        U8 wantSls;
    } cases[] = {
        {0, 0x0777, 0x85, 0x37, 0x0777, 0x07}, // ITU ISUP: four bits
        {0, 0x0777, 0x84, 0x37, 0x0777, 0x37}, // TUP keeps the whole SLS
        {0, 0xFFFF, 0x83, 0xFF, 0x1001, 0x0F}, // own address: spCode1
        {1, 0xFFFF, 0x85, 0xFF, 0x020304, 0x1F}, // ANSI: spCode2 and five bits
    };
    for (auto &c : cases) {
        routed.clear();
        ASSERT_EQ(udat(c.sap, c.cg, c.sio, c.sls), ROK);
        ASSERT_EQ(routed.size(), 1u);
        EXPECT_EQ(routed[0].opc, c.opc);
        EXPECT_EQ(routed[0].dpc, 0x0203u);
        EXPECT_EQ(routed[0].si, c.sio & 0xF);
        // 0x85 >> 6 is 2; the two bits between the network indicator and the user part are not
        // passed on.
        EXPECT_EQ(routed[0].ssf, c.sio >> 6);
        EXPECT_EQ(routed[0].pri, 1);
        EXPECT_EQ(routed[0].sls, c.wantSls);
        EXPECT_EQ(routed[0].type, 2);
    }
    // unbound and unknown SAPs discard
    routed.clear();
    // SAP 2 lies in range but was never configured, and SAP 7 is out of range. Both end in the
    // same log entry, whose count adds up across the calls.
    EXPECT_EQ(udat(2, 1, 0x85, 1), RFAILED);
    EXPECT_EQ(logged(12003), 1);
    EXPECT_EQ(udat(7, 1, 0x85, 1), RFAILED);
    EXPECT_EQ(logged(12003), 2);
    EXPECT_TRUE(routed.empty());
}

TEST_F(SnUi, EightBitSlsMasksNothing)
{
    // The same 0x37 that a four-bit SLS would cut to 0x07 must pass whole with this option, even
    // for ISUP on an ITU SAP.
    snTaskOpts = SN_OPT_SLS8;
    config();
    bind(0);
    ASSERT_EQ(udat(0, 1, 0x85, 0x37), ROK);
    ASSERT_EQ(routed.size(), 1u);
    EXPECT_EQ(routed[0].sls, 0x37);
}

TEST_F(SnUi, FlowControl)
{
    config();
    Pst p = user();
    EXPECT_EQ(SnUiSntFlcReq(&p, 0, 0), RFAILED); // not bound
    EXPECT_EQ(logged(12009), 1);
    bind(0);
    // The flag is the reverse of the action: action 0 sets flc to 1 and action 1 clears it. Other
    // actions are refused and logged.
    EXPECT_EQ(SnUiSntFlcReq(&p, 0, 0), ROK);
    EXPECT_EQ(snSapLstPtr[0]->flc, 1);
    EXPECT_EQ(SnUiSntFlcReq(&p, 0, 2), RFAILED);
    EXPECT_EQ(logged(12010), 1);
    EXPECT_EQ(snSapLstPtr[0]->flc, 1) << "action 2 changes nothing";
    EXPECT_EQ(SnUiSntFlcReq(&p, 0, 1), ROK);
    EXPECT_EQ(snSapLstPtr[0]->flc, 0);
    EXPECT_EQ(SnUiSntFlcReq(&p, 9, 1), RFAILED);
    EXPECT_EQ(logged(12005), 1);
}

TEST_F(SnUi, StatusIndicationFixedFields)
{
    config();
    bind(0);
    rec.posts.clear();
    snCp.spCfg.opcRouting = 1;
    SnSapCb *s = snSapLstPtr[0];
    SnUiSntStaInd(&s->pst, s->suId, 0x0203, 0x1001, SN_STA_PAUSE, 3);
    SnUiSntStaInd(&s->pst, s->suId, 0x0203, 0x1001, SN_STA_CONG, 2);
    ASSERT_EQ(rec.posts.size(), 2u);
    // Octet 8 is the priority field, after two octets of user id, four of address and two of
    // status. The 3 passed for the pause is replaced by opcRouting, while congestion keeps its 2.
    EXPECT_EQ(rec.posts[0].content[8], 1) << "pause carries opcRouting";
    EXPECT_EQ(rec.posts[1].content[8], 2);
    // The congestion indication is posted at a message priority one above that of the pause.
    EXPECT_EQ(rec.posts[1].pst.prior, rec.posts[0].pst.prior + 1);
    // selector 1 is not sent, 2 only logged
    Pst p = s->pst;
    // The selector is changed on a copy, so the SAP keeps its own address data. Both calls leave
    // the number of posts at 2.
    p.selector = 1;
    SnUiSntStaInd(&p, 1, 0, 0, SN_STA_PRIMARY, 0);
    p.selector = 2;
    SnUiSntStaInd(&p, 1, 0, 0, SN_STA_PRIMARY, 0);
    EXPECT_EQ(rec.posts.size(), 2u);
    EXPECT_EQ(logged(12490), 1);
    EXPECT_EQ(logged(12736), 1);
}

} // namespace
