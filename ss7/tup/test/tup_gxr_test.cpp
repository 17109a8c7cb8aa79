// The group reset machines: every cell of gri and gro from one table; then a lone GRS lapsing,
// two GRS answered with a GRA naming the locally blocked circuits, a reset request resetting
// the group's blocking machines, and a GRA's blocking applied.
#include "tup_call_fixture.h"
#include "tup_grpmsg.h"

#include "ss7/cm_img.h"

namespace tuptest {
namespace gxr {

using tup::FSMCNTXT;

// Two sets of circuits separate two kinds of group: the predefined group 1, addressed with range
// 0, and groups made on demand from CIC 5, addressed by a range.
class GxrTest : public CallTest {
protected:
    void SetUp() override
    {
        CallTest::SetUp();
        circuits(1, 4, 1, 1); // group 1: CIC 1-4
        circuits(5, 6);       // CIC 5-10, no group
        sent();
        indications();
        clearAlarms();
    }
    FSMCNTXT *kid(FSMCNTXT *g, tup::GrpKid k) { return *tup::grpKid(tup::grpPriv(g), k); }
    static void ticks(int n)
    {
        for (int i = 0; i < n; i++)
            tup::tupTimerNotify();
    }
    // Returns 0 whatever happened and leaves the answer unread; the tests judge by the machines
    // and the messages instead.
    S16 grp(U8 op, U16 groupId)
    {
        Unit u(op, TUP_EL_GROUP);
        TupMduFields f = u.f();
        f.groupId = groupId;
        u.set(f);
        send(u);
        return 0;
    }
};

// States and events are full numbers here, not offsets. 0x1003 appears as both, the unacknowledged
// state and the T21 event, so the column decides which is meant.
struct Cell {
    const char *name;
    U16 state, event, next;
    int grs;      // GRS messages sent
    int gra;      // GRA messages sent
    bool refused; // an error indication to the user
};
// gri acts only on a second GRS while the first is pending; T20 drops the pending one. In gro both
// timers repeat the GRS while it is in 0x1002, but T22 also moves it to 0x1003, where T21 no
// longer does anything.
const Cell kCells[] = {
    {"gri idle GRS", 0xF01, 0xF80, 0xF02, 0, 0, false},
    {"gri pending T20", 0xF02, 0xF03, 0xF01, 0, 0, false}, // a predefined group stays
    {"gri pending GRS", 0xF02, 0xF80, 0xF01, 0, 1, false},
    {"gro idle request", 0x1001, 0x1080, 0x1002, 2, 0, false},
    {"gro idle GRA", 0x1001, 0x1081, 0x1001, 0, 0, false},
    {"gro sent T21", 0x1002, 0x1003, 0x1002, 2, 0, false},
    {"gro sent T22", 0x1002, 0x1004, 0x1003, 2, 0, false},
    {"gro sent request", 0x1002, 0x1080, 0x1002, 0, 0, true},
    {"gro sent GRA", 0x1002, 0x1081, 0x1001, 0, 0, false},
    {"gro unacknowledged T21", 0x1003, 0x1003, 0x1003, 0, 0, false},
    {"gro unacknowledged T22", 0x1003, 0x1004, 0x1003, 2, 0, false},
    {"gro unacknowledged request", 0x1003, 0x1080, 0x1003, 0, 0, true},
    {"gro unacknowledged GRA", 0x1003, 0x1081, 0x1001, 0, 0, false},
};

TEST_F(GxrTest, EveryCellOfTheResetMachines)
{
    FSMCNTXT *g = tup::getGroup(1);
    tup::TupPdu grs{};
    grs.id = tup::kPduTag;
    grs.data.cic = 1;
    grs.data.pduLen = 2;
    grs.data.pdu[0] = TUP_H_GRS;
    // These two events make the gri and gro machines. The loop keeps both pointers across all
    // cells, so it relies on the machines and their group outliving a return to idle.
    fsmEventRec(tup::GRP_EV_GRS, &grs, g);
    fsmEvent(tup::GRP_EV_RESREQ, sduBuffer(TUP_PRIM_CNTRLREQ, 1), g);
    FSMCNTXT *gri = kid(g, tup::KID_GRI), *gro = kid(g, tup::KID_GRO);
    ASSERT_NE(gri, nullptr);
    ASSERT_NE(gro, nullptr);
    for (const Cell &c : kCells) {
        SCOPED_TRACE(c.name);
        // gri numbers lie below 0x1000 and gro numbers above, so the state picks the machine.
        FSMCNTXT *m = c.state < 0x1000 ? gri : gro;
        m->stastate = c.state;
        sent();
        indications();
        tup::TupPdu d{};
        d.id = tup::kPduTag;
        d.data.cic = 1;
        d.data.pduLen = 2;
        d.data.pdu[0] = c.event == 0x1081 ? TUP_H_GRA : TUP_H_GRS;
        // A request needs an SDU buffer; the timers and received messages take the PDU record.
        if (c.event == 0x1080)
            fsmEvent(c.event, sduBuffer(TUP_PRIM_CNTRLREQ, 1), m);
        else
            fsmEventRec(c.event, &d, m);
        EXPECT_EQ(m->stastate, c.next);
        int grsSent = 0, graSent = 0;
        for (const Sent &s : sent()) {
            // Whole messages are compared: a group of range 0 sends its heading and a zero range
            // octet, and its GRA has no status octets.
            grsSent += s.msg == Bytes{TUP_H_GRS, 0};
            graSent += s.msg == Bytes{TUP_H_GRA, 0};
        }
        EXPECT_EQ(grsSent, c.grs);
        EXPECT_EQ(graSent, c.gra);
        int errors = 0;
        // Only error indications are counted, so any other indication a cell brings does not
        // matter.
        for (const Ind &i : indications())
            errors += i.f.subType == TUP_ST_ERROR;
        EXPECT_EQ(errors, c.refused ? 1 : 0);
        EXPECT_EQ(tup::getGroup(1), g);
    }
}

// One GRS alone is never acted on: after T20 nothing has been sent, the group made for CIC 5 is
// gone, and group 1 remains with its machine idle.
TEST_F(GxrTest, ALoneGrsLapsesDeletingADynamicGroupOnly)
{
    rx(1, {TUP_H_GRS, 0});
    rx(5, {TUP_H_GRS, 5});
    EXPECT_NE(tup::findGroup(kOpc, kDpc, 5, 5), nullptr);
    ticks(22); // T20
    EXPECT_EQ(tup::findGroup(kOpc, kDpc, 5, 5), nullptr);
    FSMCNTXT *g = tup::getGroup(1);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(kid(g, tup::KID_GRI)->stastate, 0xF01);
    EXPECT_TRUE(sent().empty());
}

TEST_F(GxrTest, TwoGrsAreAnsweredWithAGraNamingTheLocallyBlockedCircuits)
{
    request(TUP_PRIM_CNTRLREQ, 7, 10); // circuit 7, position 2 of the range from CIC 5: blocked
    indications();
    sent();
    // The first GRS makes the group and waits, the second within T20 brings the answer.
    rx(5, {TUP_H_GRS, 7});
    rx(5, {TUP_H_GRS, 7});
    std::vector<Sent> s = sent();
    Bytes gra;
    // Other messages may go out along with the GRA, so it is picked by its heading.
    for (const Sent &x : s)
        if (!x.msg.empty() && x.msg[0] == TUP_H_GRA)
            gra = x.msg;
    // Range 7 means eight positions and so a single status octet; position 2 sets 1 << 2 = 0x04.
    EXPECT_EQ(gra, (Bytes{TUP_H_GRA, 7, 0x04}));
    bool told = false;
    // Subtype 13 is also the one that, in a control request, sends a GRS.
    for (const Ind &i : indications())
        told = told || (i.f.evntType == TUP_PRIM_STAIND && i.f.subType == 13);
    EXPECT_TRUE(told);
    EXPECT_EQ(tup::findGroup(kOpc, kDpc, 5, 7), nullptr); // deleted after its acknowledgement
}

TEST_F(GxrTest, AResetRequestResetsTheGroupsBlockingMachines)
{
    rx(1, {TUP_H_HGB, 0});
    rx(1, {TUP_H_HGB, 0}); // ghi blocked
    grp(TUP_OP_BLOCK, 1);  // gmo block sent
    FSMCNTXT *g = tup::getGroup(1);
    ASSERT_NE(kid(g, tup::KID_GHI), nullptr);
    ASSERT_NE(kid(g, tup::KID_GMO), nullptr);
    sent();
    indications();
    // The reset clears both directions before its own GRS goes out to the far end: the incoming
    // machine disappears, while the outgoing one stays and takes its reset event from state 2 back
    // to idle.
    grp(TUP_OP_RESET, 1);
    EXPECT_EQ(kid(g, tup::KID_GHI), nullptr); // unblocked and ended
    EXPECT_EQ(kid(g, tup::KID_GMO)->stastate, 0xC01);
    int grs = 0;
    // Counted by content, since the reset may send more than its two GRS.
    for (const Sent &x : sent())
        grs += x.msg == Bytes{TUP_H_GRS, 0};
    EXPECT_EQ(grs, 2);
    EXPECT_EQ(kid(g, tup::KID_GRO)->stastate, 0x1002);
    for (U32 n = 1; n <= 4; n++)
        EXPECT_EQ(tup::cirPriv(cir(n))->locMMask[0], 0) << n;
}

TEST_F(GxrTest, AGrasBlockingIsAppliedAndIndicatedOnlyWithTheTaskOption)
{
    FSMCNTXT *g = tup::createGroup(0, 5, 6, kOpc, kDpc, 5, 5);
    ASSERT_NE(g, nullptr);
    fsmEvent(tup::GRP_EV_RESREQ, sduBuffer(TUP_PRIM_CNTRLREQ, 5), g);
    sent();
    indications();
    rx(5, {TUP_H_GRA, 5, 0x0A}); // positions 1 and 3
    // 0x0A has bits 1 and 3 set, which from CIC 5 are circuits 6 and 8. Each circuit's mask holds
    // the bit of its own position, 0x02 and 0x08, not a plain 1.
    EXPECT_EQ(tup::cirPriv(cir(6))->remMMask[0], 0x02);
    EXPECT_EQ(tup::cirPriv(cir(8))->remMMask[0], 0x08);
    EXPECT_EQ(tup::cirPriv(cir(5))->remMMask[0], 0);
    for (const Ind &i : indications())
        EXPECT_NE(i.f.subType, 27);
}

} // namespace gxr
} // namespace tuptest

namespace tuptest {
namespace gctl {

using tup::FSMCNTXT;

// Eight circuits without a group start at CIC 5, exactly what range 7 covers, so each request
// there has to make its own group.
class GroupControlTest : public CallTest {
protected:
    void SetUp() override
    {
        CallTest::SetUp();
        circuits(1, 4, 1, 1); // group 1: CIC 1-4
        circuits(5, 8);       // CIC 5-12, no group
        sent();
        indications();
    }
    // A control request of the application with a range element (or none).
    void control(U32 circId, U8 subType, int range, std::initializer_list<U32> positions = {})
    {
        // A negative range leaves the range element out altogether, which differs from range 0,
        // the circuit's own group. The positions become status map entries and must lie within the
        // range.
        Bytes w(TUP_MDU_WIRE_LEN, 0);
        TupSduFields f{TUP_PRIM_CNTRLREQ, TUP_SDU_TAG, 0, 0, 7, 0, 0, circId, TUP_PRIM_CNTRLREQ, subType};
        tupSduEncode(&f, w.data());
        if (range >= 0) {
            TupStaCallFields s{};
            s.range = {1, static_cast<U8>(range)};
            for (U32 p : positions)
                s.statusMap[p] = 1;
            tupStaCallEncode(&s, w.data());
        }
        send(w);
    }
};

TEST_F(GroupControlTest, RequestsOnTheirRangeElement)
{
    struct Case {
        U8 subType, heading;
    } cases[] = {{16, TUP_H_HGB}, {17, TUP_H_HGU}, {14, TUP_H_MGB}, {15, TUP_H_MGU},
                 {18, TUP_H_SGB}, {19, TUP_H_SGU}, {13, TUP_H_GRS}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.subType));
        // Positions 0 and 2 give 0x01 + 0x04 = 0x05. The reset is given the same positions, yet
        // its GRS carries the range alone.
        control(5, c.subType, 7, {0, 2});
        std::vector<Sent> s = sent();
        ASSERT_EQ(s.size(), 2u); // twice in a row, from the range's first CIC
        EXPECT_EQ(s[0].cic, 5);
        if (c.heading == TUP_H_GRS)
            EXPECT_EQ(s[0].msg, (Bytes{c.heading, 7}));
        else
            EXPECT_EQ(s[0].msg, (Bytes{c.heading, 7, 0x05}));
        FSMCNTXT *g = tup::findGroup(kOpc, kDpc, 5, 7);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(tup::grpCfg(g).count, 8);
        // acknowledged, which ends the procedure and the dynamic group
        U8 ack = static_cast<U8>(c.heading + 0x10);
        if (c.heading == TUP_H_GRS)
            rx(5, {ack, 7, 0x00});
        else
            rx(5, {ack, 7, 0x05});
        // The group goes after every case, even after a block, so the unblock that follows makes a
        // new one for the same range.
        EXPECT_EQ(tup::findGroup(kOpc, kDpc, 5, 7), nullptr);
        for (const Ind &i : indications())
            EXPECT_NE(i.f.subType, TUP_ST_ERROR);
    }
    // range 0: the circuit's own group
    control(2, 16, 0);
    std::vector<Sent> s = sent();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].msg, (Bytes{TUP_H_HGB, 0}));
    EXPECT_EQ(s[0].cic, 1);
}

TEST_F(GroupControlTest, NoRangeElementOrNoGroupIsRefused)
{
    control(5, 16, -1);    // no range element
    control(5, 14, 0);     // range 0 on a circuit without a group
    for (int i = 0; i < 3; i++)
        ASSERT_NE(tup::createGroup(0, 1, 2, kOpc, kDpc, static_cast<U16>(100 + i), 1), nullptr);
    // Takes every remaining slot: the empty loop ends when createGroup returns null. The three
    // groups before it prove that slots were free at first.
    for (U16 cic = 103; tup::createGroup(0, 1, 2, kOpc, kDpc, cic, 1) != nullptr; cic++) {
    }
    control(6, 18, 3);     // no slot left for a new group
    int refused = 0;
    for (const Ind &i : indications())
        refused += i.f.subType == TUP_ST_ERROR;
    // One refusal for each control request; none may send a message or leave a group behind.
    EXPECT_EQ(refused, 3);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(tup::findGroup(kOpc, kDpc, 6, 3), nullptr);
}

} // namespace gctl
} // namespace tuptest
