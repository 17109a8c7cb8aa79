// The debug displays' text over the changeover world.

#include "sn_co_fixture.h"

#include "mtp3/sn_dbg.h"

namespace {

// Calls the display functions on a layer with two links built and checks the text they print.
// SetUp builds the links first and empties the recorder last, so that the tests start without the
// prints of the set-up; printed() accepts a match anywhere inside a recorded print.
class SnDbg : public sntest::SnCoTest {
protected:
    void SetUp() override
    {
        SnCoTest::SetUp();
        build(2);
        rec.prints.clear();
    }
};

TEST_F(SnDbg, Displays)
{
    // The cases share one world and run in order: the second changes link 1 and does not put it
    // back, so the idle view of that link has to come first.
    struct Case {
        const char *name;
        void (*show)();
        std::vector<const char *> texts;
    } cases[] = {
        {"link", [] { DisplayLinkInfo(1); },
         {"-----------LINK 1 INFO----------", "spId=1, suId=", "opc=1001, dpc=2002",
          "    St=2, blk=0, inh=0, cong=0, dis=0", "    tstSLC=1, TstLen=",
          "    coSt=IDLE, coOwed=NONE"}},
        {"link changing over",
         [] {
             snLnkLstPtr[1]->coSt = SN_CO_BSNT_ANSWER; // the far end's ECO is owed its answer
             snLnkLstPtr[1]->coOwed = SN_CO_OWE_ECO;
             DisplayLinkInfo(1);
         },
         {"rtrvBsn=1, rtrvBsnFail=0, rtrv=0", "    cooSnt=0, ecoSnt=0, coaSnt=1, cooInd=0",
          "    coSt=BSNT_ANSWER, coOwed=ECO"}},
        {"no link", [] { DisplayLinkInfo(7); }, {"NO INFO.  INVALID LINK NUMBER"}},
        {"routes", [] { DisplayAllRoutes(); }, {"Route 2002, cmbId = 10", "Route 3003, cmbId = 20"}},
        {"link sets", [] { DisplayLinkSetInfo(10); },
         {"-----------CHECK LINKSETS----------",
          "LS Id=1, cmbId=10, ActLnks=2, state=0, tfpFlg=0, tfrFlg=0",
          "    Lnk 0, St=2, blk=0, inh=0, cong=0, dis=0"}},
        {"post",
         [] {
             // The braces zero what is not set below, which gives the expected pool = 0.
             Pst p{};
             p.dstEnt = 21;
             p.srcEnt = 20;
             p.selector = 2;
             DisplayPstStructure(&p);
         },
         {"DisplayPstStructure.  Addr = ", "dstEnt  = 21      srcEnt  = 20",
          "pool    = 0      selector= 2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, text left by an earlier case could satisfy a later one.
        rec.prints.clear();
        c.show();
        for (const char *t : c.texts)
            EXPECT_TRUE(printed(t)) << t;
    }
}

TEST_F(SnDbg, RouteInstances)
{
    // Traffic on SLS 0 to 3 goes first, as the last display is expected to show a route instance
    // towards 3003.
    for (U8 s = 0; s < 4; s++)
        ASSERT_EQ(user(s, 1), ROK);
    SnRteCb *r = nullptr;
    snFindRte(&snRteCp, &r, 0x3003, 0, SN_DIR_REMOTE, 0, SN_KS_DPC);
    ASSERT_NE(r, nullptr);
    rec.prints.clear();
    DisplaySLSAssignments(r);
    EXPECT_TRUE(printed("SLS =  0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15"));
    EXPECT_TRUE(printed("SLS =  16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31"));
    EXPECT_TRUE(printed("Curr=  "));
    DisplayAllRteInst(0x3003);
    EXPECT_TRUE(printed("  rteInst for DPC 3003, curr="));
}

} // namespace
