// Every cell of the link machine (15 events by 8 states: the error cells print, the ignored
// ones change nothing, the others act) and of the link-set machine (10 events by 2 states).

#include "sn_svc_fixture.h"

#include "mtp3/sn_act.h"
#include "mtp3/sn_lt.h"
#include "mtp3/sn_tmrev.h"

#include <cstring>
#include <string>
#include <tuple>

namespace {

// Walks two state machines cell by cell: a link or the link set is put into a state by hand, given
// one event, and the outcome is compared with a table. For a link the outcome is the difference
// between two Prints taken before and after the event; for the link set it is the number of
// connects and disconnects recorded in reqs. The same blocks serve all cells, so flags, timers and
// records must be reset before each event, or what one cell left behind would pass for the effect
// of the next.
class SnCells : public sntest::SnSvc {
protected:
    struct Print {
        U8 state;
        Bool emerg, locBlkd, conOrd, conOrdAck, discInd, lnkToBeEnb, sltStart;
        U16 flags;
        size_t reqs;
        int timers;
        // A field added to Print must also go into both tie lists and into print(), otherwise a
        // change to it would leave a cell looking ignored.
        bool operator==(const Print &o) const
        {
            return std::tie(state, emerg, locBlkd, conOrd, conOrdAck, discInd, lnkToBeEnb,
                            sltStart, flags, reqs, timers) ==
                   std::tie(o.state, o.emerg, o.locBlkd, o.conOrd, o.conOrdAck, o.discInd,
                            o.lnkToBeEnb, o.sltStart, o.flags, o.reqs, o.timers);
        }
    };
    static Print print(const SnLnkCb *l)
    {
        // Counts the running timers: a slot is in use when its event is not CMFAM_TMR_FREE.
        int t = 0;
        for (const CmTimer &c : l->timer)
            t += c.tmrEvnt != CMFAM_TMR_FREE;
        return {l->state, l->emerg, l->locBlkd, l->conOrd, l->conOrdAck, l->discInd,
                l->lnkToBeEnb, l->sltStart, l->flags, reqs.size(), t};
    }
};

TEST_F(SnCells, EveryCellOfTheLinkMachine)
{
    // '-' ignored, 'e' error, 'a' acts, 'n' acts without a trace here (restart ends in state 1
    // reports the link failed to link availability, which ignores it in that state)
    const char *rows[SN_LA_EVENTS] = {
        "a--a-eee", "-aaaaeee", "----a---", "----a---", "----a---", "-n------",
        "aaaaaa--", "aaaaaa--", "--a-----", "a-aa----", "aa-aaeee", "ea-eeeee",
        "-aaaaeee", "-aa-----", "-aa-----",
    };
    // link 1 in service carries the connection messages of link 0
    ASSERT_NO_FATAL_FAILURE(build(2, 2));
    bringUp(1);
    SnLnkCb *l = snLnkLstPtr[0];
    for (U8 ev = 0; ev < SN_LA_EVENTS; ev++)
        for (U8 st = 0; st < 8; st++) {
            // Timers started by the previous cell are stopped first, as they would otherwise be
            // counted in both prints.
            snStopTmr(SN_TQ_LNK, l->timer, SN_LNK_TIMERS, -1);
            l->state = st;
            l->flags = 1;
            // An emergency end can only show as a change if emerg was set before; locBlkd is
            // preset for SN_LA_LPR for the same reason.
            l->emerg = ev == SN_LA_EMERGEND;
            l->locBlkd = ev == SN_LA_LPR;
            l->conOrd = l->conOrdAck = l->discInd = l->lnkToBeEnb = 0;
            l->blkd = l->inhbt = l->remBlkd = 0;
            // An SLTA acts only while a link test is running, so the flag is raised for the one
            // cell that expects it.
            l->sltStart = st == LNK_ACTIVATING && ev == SN_LA_SLTA;
            l->dis = 0;
            reqs.clear();
            rec.prints.clear();
            Print before = print(l);
            // These two events go in as received messages from the adjacent point code, with the
            // link's own test pattern and SLC, so that the state alone decides the outcome.
            if (ev == SN_LA_SLTM || ev == SN_LA_SLTA) {
                AllPdus p{};
                p.sigLnkTst.len = l->tstLen;
                memcpy(p.sigLnkTst.tst, l->tst, l->tstLen);
                fromAdj(0, 0x2002, 0x1001, SN_SI_TST, l->lnkTstSLC, ev == SN_LA_SLTM ? SN_SLTM : SN_SLTA,
                        p);
            } else {
                snLnkActEv(l, ev);
            }
            char want = rows[ev][st];
            std::string err = "LnkActCntrl state/event error (" + std::to_string(st) + "/" +
                              std::to_string(ev) + ")";
            SCOPED_TRACE(std::to_string(ev) + "/" + std::to_string(st));
            EXPECT_EQ(printed(err), want == 'e');
            bool changed = !(print(l) == before);
            // Both checks run for each letter: 'e' means printed and unchanged, 'a' changed
            // without the error text, and '-' and 'n' neither of the two.
            EXPECT_EQ(changed, want == 'a');
        }
}

TEST_F(SnCells, EveryCellOfTheLinkSetMachine)
{
    // Three links with a minimum of two: activating the set connects 2 and leaves one spare, and
    // with all three active one is taken down.
    ASSERT_NO_FATAL_FAILURE(build(3, 2, SN_LT_JAPAN, SN_DPC16));
    struct Case {
        U8 ev;
        U8 setState;
        U8 lnkState; // of all three links before
        int connects, discs;
        int emerg; // links in emergency after (-1: not looked at)
    } cases[] = {
        {SN_LS_ACT, 0, LNK_INACTIVE, 2, 0, -1},     {SN_LS_ACT, 1, LNK_INACTIVE, 2, 0, -1},
        {SN_LS_DEACT, 0, LNK_ACTIVE, 0, 3, -1},     {SN_LS_DEACT, 1, LNK_ACTIVE, 0, 0, -1},
        {SN_LS_RSTBEG, 0, LNK_INACTIVE, 2, 0, -1},  {SN_LS_RSTBEG, 1, LNK_INACTIVE, 0, 0, -1},
        {SN_LS_RSTEND, 0, LNK_ACTIVE, 0, 0, -1},    {SN_LS_RSTEND, 1, LNK_ACTIVE, 0, 0, -1},
        {SN_LS_LNKACT, 0, LNK_ACTIVE, 0, 1, -1},    {SN_LS_LNKACT, 1, LNK_ACTIVE, 0, 1, -1},
        {SN_LS_LNKFAIL, 0, LNK_INACTIVE, 2, 0, -1}, {SN_LS_LNKFAIL, 1, LNK_INACTIVE, 2, 0, -1},
        {SN_LS_LNKINACT, 0, LNK_INACTIVE, 1, 0, -1}, {SN_LS_LNKINACT, 1, LNK_INACTIVE, 1, 0, -1},
        {SN_LS_ACTOTHER, 0, LNK_INACTIVE, 1, 0, -1}, {SN_LS_ACTOTHER, 1, LNK_INACTIVE, 1, 0, -1},
        {SN_LS_EMERG, 0, LNK_INACTIVE, 0, 0, 3},    {SN_LS_EMERG, 1, LNK_INACTIVE, 0, 0, 3},
        {SN_LS_EMERGEND, 0, LNK_INACTIVE, 0, 0, 0}, {SN_LS_EMERGEND, 1, LNK_INACTIVE, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.ev) + "/" + std::to_string(c.setState));
        for (int i = 0; i < 3; i++) {
            SnLnkCb *l = snLnkLstPtr[i];
            snStopTmr(SN_TQ_LNK, l->timer, SN_LNK_TIMERS, -1);
            l->state = c.lnkState;
            l->dis = 0;
            // Set beforehand for the emergency end, so that the expected 0 is a real change from
            // 3; for the emergency event the count goes from 0 to 3.
            l->emerg = c.ev == SN_LS_EMERGEND;
            l->lnkToBeEnb = l->flags = 0;
        }
        set1()->state = c.setState;
        reqs.clear();
        (void)snLnkSetCntrl(1, c.ev);
        int con = 0, disc = 0, em = 0;
        for (const auto &r : reqs) {
            con += r.kind == 'c';
            disc += r.kind == 'd';
        }
        for (int i = 0; i < 3; i++)
            em += snLnkLstPtr[i]->emerg;
        EXPECT_EQ(con, c.connects);
        EXPECT_EQ(disc, c.discs);
        if (c.emerg >= 0) {
            EXPECT_EQ(em, c.emerg);
        }
        if (c.ev == SN_LS_LNKACT && c.setState == 1) {
            EXPECT_EQ(set1()->state, 0); // available, then trimmed to two
        }
        if (c.ev == SN_LS_DEACT && c.setState == 0) {
            for (int i = 0; i < 3; i++)
                EXPECT_EQ(snLnkLstPtr[i]->dis, 1);
        }
    }
    // activate another link finds none when every link is busy: 30
    for (int i = 0; i < 3; i++)
        snLnkLstPtr[i]->state = LNK_ACTIVATING;
    EXPECT_EQ(snLnkSetCntrl(1, SN_LS_ACTOTHER), 30);
}

} // namespace
