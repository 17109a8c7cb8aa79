// The user's bind request: its statuses, the SAP it binds and the run-state indication after the
// confirm.
#include "sp_fixture.h"
#include "sp_cl.h"
#include "sp_ui.h"

namespace sptest {
namespace {

// Sends bind requests as a host user would and checks the confirm octets together with the state
// the bind leaves in the user SAP and its network SAP. SetUp configures one SAP of each kind, the
// tests switch the network SAP's bound bit by hand, and bind returns the primitives that came
// back, in order. The state carries over from one bind to the next within a test, so counts are
// compared with a value read beforehand.
class SpUiBnd : public SpTest {
protected:
    void SetUp() override
    {
        SpTest::SetUp();
        configure();
        ASSERT_EQ(cfg(nsapImage(0, 1)), SCCP_SUCCESS);
        ASSERT_EQ(cfg(sapImage(0, 3)), SCCP_SUCCESS);
        // Discards the configuration's own answers, which would otherwise be returned by the first
        // bind.
        answers();
    }
    // A bind request from the host's user; what came back: event, then the primitive's octets.
    std::vector<Bytes> bind(SpId spId, U8 ssn = 8)
    {
        Pst p = spCb.spInit.lmPst;
        // lmPst addresses the layer's manager, so the roles are swapped to make that side the
        // sender. dstEnt must be copied to srcEnt before it is overwritten with ENTSP.
        p.srcProcId = p.dstProcId;
        p.srcEnt = p.dstEnt;
        p.srcInst = p.dstInst;
        p.dstEnt = ENTSP;
        p.selector = 0;
        p.event = SP_EV_BNDREQ;
        SpUiSptBndReq(&p, 5, spId, ssn, 1);
        std::vector<Bytes> out;
        for (const Answer &a : answers())
            out.push_back(Bytes(a.data.begin() + a.start, a.data.begin() + a.end));
        return out;
    }
    void nSapBound(bool on)
    {
        if (on)
            spCb.nSapList[0]->status |= 0x01;
        else
            spCb.nSapList[0]->status &= U8(~0x01);
    }
};

Bytes cfm(SpId spId, U8 status)
{
    // Both ids take two octets, high octet first: user 5 gives 00 05 and SAP id -1 gives FF FF.
    return {spui::SP_EV_BNDCFM, 0x00, 0x05, U8(U16(spId) >> 8), U8(spId), 0x00, status};
}

TEST_F(SpUiBnd, StatusesOfTheBindConfirm)
{
    // The successful case stands last, because the checks after the loop read the SAP as that bind
    // left it.
    const struct {
        const char *name;
        SpId spId;
        bool nSapUp;
        U8 status;
        U32 error;
    } cases[] = {
        {"SAP id out of range", 7, true, 1, 19089},
        {"negative SAP id", -1, true, 1, 19089},
        {"SAP not configured", 1, true, 2, 19090},
        {"network SAP of the variant not bound", 0, false, 3, 19092},
        {"bound", 0, true, 0, 0},
    };
    const U8 nmbSaps = spCb.nSapList[0]->nmbSaps;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        nSapBound(c.nSapUp);
        clearAlarms();
        std::vector<Bytes> got = bind(c.spId);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], cfm(c.spId, c.status));
        if (c.error != 0) {
            EXPECT_EQ(errors(c.error), 1);
        }
    }
    SpSapCb *s = spCb.sapList[0];
    EXPECT_TRUE(s->sapStatus & 0x01);
    EXPECT_EQ(s->ssn, 8);
    EXPECT_EQ(s->suId, 5);
    EXPECT_EQ(s->nSap, spCb.nSapList[0]);
    EXPECT_EQ(spCb.nSapList[0]->nmbSaps, nmbSaps + 1); // only the successful bind counts
}

TEST_F(SpUiBnd, RefusedBindUndoesItsMarks)
{
    // With the network SAP unbound the request fails with status 3, after which the bound bit and
    // the user count must be as before.
    nSapBound(false);
    const U8 nmbSaps = spCb.nSapList[0]->nmbSaps;
    EXPECT_EQ(bind(0)[0], cfm(0, 3));
    EXPECT_FALSE(spCb.sapList[0]->sapStatus & 0x01);
    EXPECT_EQ(spCb.nSapList[0]->nmbSaps, nmbSaps);
    // a later bind starts clean: no re-binding warning
    nSapBound(true);
    clearAlarms();
    EXPECT_EQ(bind(0)[0], cfm(0, 0));
    EXPECT_EQ(errors(19091), 0);
}

TEST_F(SpUiBnd, BindingAgainKeepsTheQueueAndCountsOnce)
{
    nSapBound(true);
    const U8 nmbSaps = spCb.nSapList[0]->nmbSaps;
    ASSERT_EQ(bind(0)[0], cfm(0, 0));
    SpSapCb *s = spCb.sapList[0];
    // Kept from the first bind, to show that binding again reuses the queue and to test for it
    // after the unbind.
    const QueueId q = s->inQid;
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(bind(0)[0], cfm(0, 0));
    EXPECT_EQ(s->inQid, q);
    EXPECT_EQ(s->pst.route, q);
    EXPECT_EQ(spCb.nSapList[0]->nmbSaps, nmbSaps + 1);
    // an unbind then undoes the one count and the one queue
    Pst p = spCb.spInit.lmPst;
    SpUiSptUbndReq(&p, 0, 0);
    EXPECT_EQ(spCb.nSapList[0]->nmbSaps, nmbSaps);
    // The unbind must already have destroyed the queue; success here would mean it had been left
    // behind.
    EXPECT_NE(SDestroyPDQueue(q), ROK);
}

TEST_F(SpUiBnd, RunStateIndicationFollowsTheConfirm)
{
    nSapBound(true);
    // States 1 to 3 are reported as 48 to 50, that is the state plus 47. State 0 gives the confirm
    // alone, and so does the unknown 9, which also raises an error.
    const struct {
        U8 runState;
        int want; // the run-state indication's state, -1 none
    } cases[] = {{0, -1}, {1, 48}, {2, 49}, {3, 50}, {9, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.runState));
        spCb.runState = c.runState;
        clearAlarms();
        std::vector<Bytes> got = bind(0);
        ASSERT_EQ(got.size(), c.want < 0 ? 1u : 2u);
        EXPECT_EQ(got[0], cfm(0, 0));
        if (c.want >= 0) {
            EXPECT_EQ(got[1], (Bytes{spui::SP_EV_RUNSTEIND, 0x00, 0x05, U8(c.want)}));
        }
        if (c.runState == 9) {
            EXPECT_EQ(errors(19020), 1);
        }
    }
    // Puts the global state back to 0 after the last case left it at 9.
    spCb.runState = 0;
}

} // namespace
} // namespace sptest
