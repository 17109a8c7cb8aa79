// Two SCCP nodes in two processes, their mate ports joined (sp_pair.h): the first starts as
// primary, the second as backup. MTP3's role reports come through the lower interface's status
// indication, the mate link events as the runtime gives them to the layer.
#include "sp_cl.h"
#include "sp_ha.h"
#include "sp_pair.h"
#include "sp_rout.h"

#include <cstring>

namespace sptest {
namespace {

// Commands: an event for the machine (mate link or MTP3 role), a user state request, a route
// state change on the node.
enum : U8 { kEvent = 1, kUserState = 2, kRoute = 3 };

// What a node reports of itself.
struct Node {
    U8 state, runState, mateState, sapStatus, routeStatus, ssnStatus;
    U32 xudRef;
};

Node nodeOf(const Bytes &b)
{
    Node n{};
    if (b.size() == sizeof n)
        memcpy(&n, b.data(), sizeof n);
    else
        ADD_FAILURE() << "no report";
    return n;
}

class SpPair : public SpTwoNodes<SpTest> {
protected:
    void start()
    {
        configure(genImage(2, 2, 4, 2));
        ASSERT_EQ(cfg(nsapImage(0, 1)), SCCP_SUCCESS);
        ASSERT_EQ(cfg(sapImage(0, 3)), SCCP_SUCCESS);
        for (U32 dpc : {0x100u, 0x101u}) {
            Image r = rteImage(dpc, 0x01);
            r.b[SP_RTE_SSNS + SP_SSN_STATUS] = 0x01;
            ASSERT_EQ(cfg(r), SCCP_SUCCESS);
        }
        Pst p = spCb.spInit.lmPst;
        SpUiSptBndReq(&p, 5, 0, 8, 1);
        answers();
        clearAlarms();
    }
    Bytes report() override
    {
        Node n{};
        n.state = spRsmState();
        n.runState = spCb.runState;
        n.mateState = spCb.mateState;
        n.sapStatus = U8(spCb.sapList[0]->sapStatus);
        SpRteCb *r = spFindRte(0x101, 0);
        n.routeStatus = r->opc[0].status;
        n.ssnStatus = r->ssn[0].status;
        n.xudRef = spCb.nextXUdRef;
        Bytes b(sizeof n);
        memcpy(b.data(), &n, sizeof n);
        return b;
    }
    void act(U8 what, const Bytes &a) override
    {
        U8 arg = a.empty() ? 0 : a[0];
        Pst p = spCb.spInit.lmPst;
        switch (what) {
        case kEvent:
            if (arg >= 8 && arg <= 10)
                SpLiSntStaInd(&p, 0, 0, 0, arg, 0); // MTP3's role
            else
                spRsmProcEvent(arg, nullptr); // the runtime's mate link event
            break;
        case kUserState:
            SpUiSptSteReq(&p, 0, 8, arg);
            break;
        case kRoute: { // the route's state changes as management would change it
            SpRteCb *r = spFindRte(0x101, 0);
            r->opc[0].status = arg;
            r->ssn[0].status = arg;
            spCkpRoute(r);
            break;
        }
        default:
            break;
        }
    }
    Node tellN(U8 what, U8 arg) { return nodeOf(tell(what, arg)); }
    Node settleN() { return nodeOf(settle()); }
    Node hereN(U8 what, U8 arg) { return nodeOf(here(what, arg)); }
};

TEST_F(SpPair, BackupFollowsAndTakesOver)
{
    start();
    fork2();
    // the first node is a primary with its mate; its route has changed before the mate came
    hereN(kEvent, SP_EV_MATECON);
    hereN(kEvent, 8);
    hereN(kRoute, 0x00);
    spCb.nextXUdRef = 0x41;
    EXPECT_EQ(spRsmState(), RSTT_PRICONN);
    // the second sees its mate and is told backup: it resynchronises and is ready
    tellN(kEvent, SP_EV_MATECON);
    tellN(kEvent, 9);
    Node b = settleN();
    EXPECT_EQ(b.state, RSTT_BAKRDY);
    EXPECT_EQ(b.runState, 1);
    EXPECT_EQ(b.routeStatus, 0x00);
    EXPECT_EQ(b.ssnStatus, 0x00);
    EXPECT_EQ(b.xudRef, 0x41u);
    // what changes on the primary afterwards appears on the backup
    b = hereN(kUserState, 3); // the local subsystem goes out of service
    EXPECT_NE(b.sapStatus & 0x40, 0);
    b = hereN(kRoute, 0x01);
    EXPECT_EQ(b.routeStatus, 0x01);
    EXPECT_EQ(b.ssnStatus, 0x01);
    // MTP3 makes the backup primary: new segmentation references differ from the old primary's
    tellN(kEvent, 8);
    b = settleN();
    EXPECT_EQ(b.state, RSTT_PRICONN);
    EXPECT_EQ(b.runState, 2);
    EXPECT_EQ(b.xudRef, 0x80000041u);
    // and the old primary, told it is backup, is ready at once
    hereN(kEvent, 9);
    EXPECT_EQ(spRsmState(), RSTT_BAKRDY);
    EXPECT_EQ(spCb.runState, 1);
    // losing and regaining the mate link resynchronises from the start
    spCb.nextXUdRef = 0;
    hereN(kEvent, SP_EV_MATEISO);
    tellN(kEvent, SP_EV_MATEISO);
    EXPECT_EQ(spRsmState(), RSTT_BAKISOL);
    tellN(kEvent, SP_EV_MATECON);
    hereN(kEvent, SP_EV_MATECON);
    EXPECT_EQ(spRsmState(), RSTT_BAKRDY);
    EXPECT_EQ(spCb.nextXUdRef, 0x80000041u);
}

} // namespace
} // namespace sptest
