// Connections over a switchover: two SCCP nodes of the same configuration in two processes,
// their mate ports joined (sp_pair.h). This process is the first node and primary; the test
// plays the far SCCP (kPeer) toward whichever node is primary and the user above each node.
#include "sp_co_fixture.h"
#include "sp_ha.h"
#include "sp_pair.h"

#include <algorithm>

namespace sptest {
namespace {

// Commands: an event for the machine; data from the user on a reference; data from the far
// SCCP to a reference; the far SCCP releasing a reference (then its own); the far subsystem's
// status as management would set it.
enum : U8 { kEvent = 1, kUserData = 2, kNetData = 3, kNetRel = 4, kSsn = 5 };

constexpr U16 kCons = 6;

struct Report {
    U8 state = 0, runState = 0, ssFlgs = 0, ssnStatus = 0;
    U8 slot[kCons] = {}; // the state of the block in each slot, 0xFF for none
    std::vector<std::pair<U32, Bytes>> ups;   // data indications: the user's instance, data
    std::vector<std::pair<U32, Bytes>> downs; // DT1 toward the far SCCP: its reference, data
};

void putBytes(Bytes &b, U32 v, const Bytes &d)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(U8(v >> s));
    b.push_back(U8(d.size()));
    b.insert(b.end(), d.begin(), d.end());
}

Report reportOf(const Bytes &b)
{
    Report r;
    size_t at = 4 + kCons;
    if (b.size() < at + 2) {
        ADD_FAILURE() << "no report";
        return r;
    }
    r.state = b[0], r.runState = b[1], r.ssFlgs = b[2], r.ssnStatus = b[3];
    std::copy(b.begin() + 4, b.begin() + 4 + kCons, r.slot);
    for (auto *list : {&r.ups, &r.downs}) {
        U8 n = b[at++];
        for (U8 i = 0; i < n && at + 5 <= b.size(); i++) {
            U32 v = be32(b, at);
            size_t len = b[at + 4];
            at += 5;
            list->push_back({v, Bytes(b.begin() + long(at), b.begin() + long(at + len))});
            at += len;
        }
    }
    return r;
}

class SpCoHa : public SpTwoNodes<SpCo> {
protected:
    SpCoHa() { nmbCon = kCons; }
    void SetUp() override
    {
        SpTwoNodes<SpCo>::SetUp();
        spRsmInit(); // the role comes from MTP3 from here on
        spFindRte(kPeer, 0)->ssn[0].status = 0x01;
    }
    static SpSsnCb &peerSsn() { return spFindRte(kPeer, 0)->ssn[0]; }
    Bytes report() override
    {
        Report r;
        Bytes b = {spRsmState(), spCb.runState, peerSsn().ssFlgs, peerSsn().status};
        for (U16 i = 0; i < kCons; i++) {
            const SpLclRef *lr = nsap()->lclRef[i];
            const SpConCb *cb = reinterpret_cast<const SpConCb *>(lr->cb);
            b.push_back(cb != nullptr && cb->cType != SP_CT_FROZEN ? cb->state : 0xFF);
        }
        std::vector<std::pair<U32, Bytes>> ups, downs;
        for (const Up &u : SpCo::ups())
            if (u.event == spui::SP_EV_DATIND)
                ups.push_back({u.id.suInstId, u.data});
        for (const CoMsg &m : net())
            if (m.type == SP_MSG_DT1)
                downs.push_back({m.dlr, m.data});
        for (auto *list : {&ups, &downs}) {
            b.push_back(U8(list->size()));
            for (auto &e : *list)
                putBytes(b, e.first, e.second);
        }
        return b;
    }
    void act(U8 what, const Bytes &a) override
    {
        U32 ref = a.size() >= 4 ? be32(a, 0) : 0;
        Bytes rest = a.size() >= 4 ? Bytes(a.begin() + 4, a.end()) : Bytes{};
        Pst p = spCb.spInit.lmPst;
        switch (what) {
        case kEvent:
            if (a[0] >= 8 && a[0] <= 10)
                SpLiSntStaInd(&p, 0, 0, 0, a[0], 0);
            else
                spRsmProcEvent(a[0], nullptr);
            break;
        case kUserData:
            userReq(spui::SP_EV_DATREQ, ref, rest);
            break;
        case kNetData:
            dt1(ref, 0, rest);
            break;
        case kNetRel:
            twoRefs(SP_MSG_RLSD, ref, be32(rest, 0), kPeer, kUser, 0);
            break;
        case kSsn:
            peerSsn().status = a[0];
            spCkpRemSsn(spFindRte(kPeer, 0), &peerSsn(), peerSsn().sstOpc);
            break;
        default:
            break;
        }
    }
    static Bytes refAnd(U32 ref, const Bytes &d)
    {
        Bytes b = {U8(ref >> 24), U8(ref >> 16), U8(ref >> 8), U8(ref)};
        b.insert(b.end(), d.begin(), d.end());
        return b;
    }
    Report mate(U8 what, const Bytes &arg) { return reportOf(tell(what, arg)); }
    Report mateSettled() { return reportOf(settle()); }
    // A connection's references: toward its user (side 0, the slot's number) and toward the
    // far SCCP (side 1).
    static U32 userRef(U16 slot) { return slot + 1u; }
    static U32 netRef(U16 slot) { return kCons + slot + 1u; }
    // A class-2 connection from this node's user (instance inst) confirmed by the far SCCP
    // with its reference peer: the slot of its block.
    U16 establish(U32 inst, U32 peer)
    {
        conReq(2, 0, {}, inst);
        std::vector<CoMsg> n = net();
        EXPECT_EQ(n.size(), 1u);
        if (n.empty())
            return 0;
        cc(n[0].slr, peer, 2);
        std::vector<Up> u = ups();
        EXPECT_EQ(std::count_if(u.begin(), u.end(),
                                [](const Up &x) { return x.event == spui::SP_EV_CONCFM; }),
                  1); // the confirm
        return U16(n[0].slr - kCons - 1);
    }
    U8 slotState(U16 slot)
    {
        const SpConCb *cb = reinterpret_cast<const SpConCb *>(nsap()->lclRef[slot]->cb);
        return cb != nullptr && cb->cType != SP_CT_FROZEN ? cb->state : 0xFF;
    }
};

TEST_F(SpCoHa, ConnectionsSurviveASwitchover)
{
    fork2();
    // a primary without its mate yet has one connection
    here(kEvent, 8);
    U16 before = establish(0x71, 0x901);
    here(kEvent, SP_EV_MATECON);
    ASSERT_EQ(spRsmState(), RSTT_PRICONN);
    // the mate comes as backup and resynchronises: the connection is copied
    mate(kEvent, {SP_EV_MATECON});
    mate(kEvent, {9});
    Bytes raw = settle();
    Report b = reportOf(raw);
    EXPECT_EQ(b.state, RSTT_BAKRDY);
    EXPECT_EQ(b.slot[before], SP_CS_DATA);
    // a connection established afterwards is copied, one still pending is not, one released
    // by the far end goes from the backup too
    U16 after = establish(0x72, 0x902);
    conReq(2, 0, {}, 0x73);
    std::vector<CoMsg> cr = net();
    ASSERT_EQ(cr.size(), 1u);
    U16 pending = U16(cr[0].slr - kCons - 1);
    U16 gone = establish(0x74, 0x904);
    b = mateSettled();
    EXPECT_EQ(b.slot[after], SP_CS_DATA);
    EXPECT_EQ(b.slot[gone], SP_CS_DATA);
    EXPECT_EQ(b.slot[pending], 0xFF);
    twoRefs(SP_MSG_RLSD, netRef(gone), 0x904, kPeer, kUser, 0);
    ups();
    net();
    b = mateSettled();
    EXPECT_EQ(b.slot[gone], 0xFF);
    // the far subsystem is prohibited on the primary, and so on the backup
    b = reportOf(here(kSsn, 0x00));
    EXPECT_EQ(b.ssnStatus & 0x01, 0);
    EXPECT_EQ(b.ssFlgs & 0x01, 0);
    // MTP3 makes the backup primary: the copies are live connections, the subsystem is tested
    b = mate(kEvent, {8});
    EXPECT_EQ(b.state, RSTT_PRICONN);
    EXPECT_EQ(b.runState, 2);
    EXPECT_EQ(b.slot[before], SP_CS_DATA);
    EXPECT_EQ(b.slot[after], SP_CS_DATA);
    EXPECT_EQ(b.slot[pending], 0xFF);
    EXPECT_EQ(b.ssFlgs & 0x01, 0x01);
    // the old primary told it is backup keeps its connections as copies
    here(kEvent, 9);
    EXPECT_EQ(spRsmState(), RSTT_BAKRDY);
    EXPECT_EQ(slotState(before), SP_CS_DATA);
    EXPECT_EQ(slotState(after), SP_CS_DATA);
    EXPECT_EQ(slotState(pending), 0xFF);
    // class-2 data both ways on the new primary, for both connections
    b = mate(kNetData, refAnd(netRef(before), {1, 2}));
    ASSERT_EQ(b.ups.size(), 1u);
    EXPECT_EQ(b.ups[0], (std::pair<U32, Bytes>{0x71, {1, 2}}));
    b = mate(kNetData, refAnd(netRef(after), {3, 3}));
    ASSERT_EQ(b.ups.size(), 1u);
    EXPECT_EQ(b.ups[0], (std::pair<U32, Bytes>{0x72, {3, 3}}));
    b = mate(kUserData, refAnd(userRef(before), {4, 5}));
    ASSERT_EQ(b.downs.size(), 1u);
    EXPECT_EQ(b.downs[0], (std::pair<U32, Bytes>{0x901, {4, 5}}));
    b = mate(kUserData, refAnd(userRef(after), {6, 6}));
    ASSERT_EQ(b.downs.size(), 1u);
    EXPECT_EQ(b.downs[0], (std::pair<U32, Bytes>{0x902, {6, 6}}));
    EXPECT_TRUE(net().empty()); // the backup sends nothing toward the network
    // the mate link lost; meanwhile the far end releases one connection on the primary
    here(kEvent, SP_EV_MATEISO);
    mate(kEvent, {SP_EV_MATEISO});
    b = mate(kNetRel, refAnd(netRef(after), {0, 0, 0x09, 0x02}));
    EXPECT_EQ(b.slot[after], 0xFF);
    EXPECT_EQ(slotState(after), SP_CS_DATA); // a stale copy
    // the link back: the copies are discarded and the resync brings what the primary has
    mate(kEvent, {SP_EV_MATECON});
    here(kEvent, SP_EV_MATECON);
    EXPECT_EQ(spRsmState(), RSTT_BAKRDY);
    EXPECT_EQ(slotState(before), SP_CS_DATA);
    EXPECT_EQ(slotState(after), 0xFF);
}

// A connected primary tells its mate of each connection entering data transfer and of its
// release; a relayed connection's records carry no user SAP (-1), and a connection that never
// reached data transfer is not mentioned.
TEST_F(SpCo, ConnectionCheckpointsToTheMate)
{
    spCb.mateState = 1; // primary (the fixture's) with its mate
    toMate();
    auto read = [](const Bytes &b) {
        Buffer *m = buf(b);
        SpCkpMsg msg{};
        EXPECT_EQ(spUnpkCkpMsg(&msg, m), SP_CKP_RD_OK);
        return msg;
    };
    outgoing(2);
    std::vector<Bytes> out = toMate();
    ASSERT_EQ(out.size(), 1u);
    SpCkpMsg est = read(out[0]);
    ASSERT_EQ(est.msgType, SP_CKP_CONNEST);
    EXPECT_EQ(est.u.connEst.spId, 0);
    EXPECT_EQ(est.u.connEst.swType, 1);
    EXPECT_EQ(est.u.connEst.side0Slr, 1u);
    EXPECT_EQ(est.u.connEst.side0Dlr, 0x77u);
    EXPECT_EQ(est.u.connEst.side1Dlr, 0x900u);
    EXPECT_EQ(est.u.connEst.side1Dpc, kPeer);
    EXPECT_EQ(est.u.connEst.pClass, 2);
    EXPECT_EQ(est.u.connEst.connType, SP_CT_OUT | SP_CT_REQ0);
    EXPECT_EQ(est.u.connEst.cdAddr.addr.pc, kPeer);
    twoRefs(SP_MSG_RLSD, nmbCon + 1, 0x900, kPeer, kUser, 0);
    out = toMate();
    ASSERT_EQ(out.size(), 1u);
    SpCkpMsg rel = read(out[0]);
    ASSERT_EQ(rel.msgType, SP_CKP_CONNREL);
    EXPECT_EQ(rel.u.connRel.spId, 0);
    EXPECT_EQ(rel.u.connRel.spInstId, 1u);
    EXPECT_EQ(rel.u.connRel.suInstId, 0x77u);
    ups();
    net();
    // relayed
    relayed(2);
    out = toMate();
    ASSERT_EQ(out.size(), 1u);
    est = read(out[0]);
    ASSERT_EQ(est.msgType, SP_CKP_CONNEST);
    EXPECT_EQ(est.u.connEst.spId, -1);
    EXPECT_EQ(est.u.connEst.connType & SP_CT_RELAY, SP_CT_RELAY);
    twoRefs(SP_MSG_RLSD, nmbCon + 1, 0x900, kPeer, kOwn, 0);
    out = toMate();
    ASSERT_EQ(out.size(), 1u);
    rel = read(out[0]);
    EXPECT_EQ(rel.msgType, SP_CKP_CONNREL);
    EXPECT_EQ(rel.u.connRel.spId, -1);
    net();
    // a request that is refused never reached data transfer
    conReq(2);
    std::vector<CoMsg> n = net();
    ASSERT_EQ(n.size(), 1u);
    SpAllPdus u{};
    dlr(u.conRef.dstLclRef, n[0].slr);
    u.conRef.refCause.eh.pres = 1, u.conRef.refCause.cause = {1, 1};
    fromNet(SP_MSG_CREF, u);
    std::vector<Up> told = ups();
    EXPECT_TRUE(std::any_of(told.begin(), told.end(),
                            [](const Up &x) { return x.event == spui::SP_EV_DISIND; }));
    EXPECT_TRUE(toMate().empty());
    spCb.mateState = 0;
}

} // namespace
} // namespace sptest
