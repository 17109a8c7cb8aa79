// Two SCCP nodes in one process carrying whole connections between their users. The layer
// keeps everything in its one control block and in memory that block points to, so the second
// node is a second control block swapped in: what one node sends toward MTP3 is given to the
// other as MTP3's unit data. Node 0 is the fixture's (user at 0x101); node 1 answers at kPeer.
#include "sp_co_fixture.h"
#include "sp_pcap.h"

#include <unistd.h>

#include <algorithm>
#include <type_traits>

namespace sptest {
namespace {

static_assert(std::is_trivially_copyable<SpCb>::value, "a node's state is its control block");

class SpCoPair : public SpCo {
protected:
    SpCb saved[2];
    int cur = 0;
    std::vector<Up> told[2];
    std::vector<Sent> wire; // every message between the nodes, in order

    void SetUp() override
    {
        SpCo::SetUp();
        saved[0] = spCb;
        spReset();
        spCb.spInit = saved[0].spInit;
        spCb.spInit.cfgDone = FALSE; // (node 0 is configured no further: the counts restart)
        Image g = genImage();
        tuneGen(g);
        configure(g);
        Image n = nsapImage(0, 1);
        n.u32(SP_NSAP_DPC, kPeer);
        ASSERT_EQ(cfg(n), SCCP_SUCCESS);
        Image s = sapImage(0, 3);
        s.u16(SP_SAP_NMBMLTOPC, 0); // the user answers at the network SAP's point code
        ASSERT_EQ(cfg(s), SCCP_SUCCESS);
        Image r = rteImage(kUser, 0x01);
        r.u32(SP_RTE_OPCS, kPeer);
        r.b[SP_RTE_SSNS + SP_SSN_STATUS] = 0x01;
        ASSERT_EQ(cfg(r), SCCP_SUCCESS);
        Pst p = userPst();
        SpUiSptBndReq(&p, 5, 0, 8, 1);
        spCb.runState = 2;
        answers();
        sent();
        cur = 1;
        use(0);
    }
    void TearDown() override
    {
        // node 1's blocks go; what both configurations obtained is one list in the layer,
        // given back once with node 0's
        use(1);
        freeBlocks();
        use(0);
        SpCo::TearDown();
    }
    void freeBlocks()
    {
        for (U16 i = 0; nsap() != nullptr && i < nsap()->nmbLr; i++)
            if (nsap()->lclRef[i]->cb != 0)
                spFreeConCb(reinterpret_cast<SpConCb *>(nsap()->lclRef[i]->cb));
    }
    void use(int n)
    {
        if (n == cur)
            return;
        collect();
        saved[cur] = spCb;
        spCb = saved[n];
        cur = n;
    }
    void collect()
    {
        for (Up &u : ups())
            told[cur].push_back(u);
    }
    // Messages go back and forth until both nodes are quiet.
    void pump()
    {
        for (int round = 0; round < 40; round++) {
            std::vector<Sent> s = sent();
            collect();
            if (s.empty())
                return;
            use(1 - cur);
            wire.insert(wire.end(), s.begin(), s.end());
            Pst p = spCb.spInit.lmPst;
            for (const Sent &m : s)
                SpLiSntUDatInd(&p, 0, m.opc, m.dpc, m.sio, m.sls, buf(m.msg));
        }
        ADD_FAILURE() << "the nodes never went quiet";
    }
    std::vector<Up> take(int n)
    {
        use(n);
        collect();
        std::vector<Up> out;
        out.swap(told[n]);
        return out;
    }
    // A confirmed connection of the class: node 1's user answers the indication.
    U32 connect(U8 cls, U8 credit, U32 *farRef, const Bytes &data = {0xC1, 0xC2, 0xC3})
    {
        use(0);
        conReq(cls, credit, data);
        pump();
        std::vector<Up> in = take(1);
        EXPECT_EQ(in.size(), 1u);
        if (in.empty())
            return 0;
        EXPECT_EQ(in[0].event, spui::SP_EV_CONIND);
        EXPECT_EQ(in[0].data, data);
        *farRef = in[0].id.spInstId;
        SpConEvnt ev{};
        ev.type = 4;
        ev.conId = {5, 0, 0x66, *farRef};
        ev.qos.pClass = cls;
        ev.qos.credit = credit;
        Pst p = userPst();
        SpUiSptConRsp(&p, &ev, nullptr);
        pump();
        std::vector<Up> cfm = take(0);
        EXPECT_EQ(cfm.size(), 1u);
        if (!cfm.empty()) {
            EXPECT_EQ(cfm[0].event, spui::SP_EV_CONCFM);
        }
        return 1;
    }
};

TEST_F(SpCoPair, ClassTwoConnectionFromRequestToRelease)
{
    U32 far = 0;
    ASSERT_EQ(connect(2, 0, &far), 1u);
    EXPECT_EQ(far, 5u);
    // 600 octets each way arrive as one indication
    Bytes big(600);
    for (size_t i = 0; i < big.size(); i++)
        big[i] = U8(i * 7);
    use(0);
    userReq(spui::SP_EV_DATREQ, 1, big);
    pump();
    std::vector<Up> in = take(1);
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].event, spui::SP_EV_DATIND);
    EXPECT_EQ(in[0].id.suInstId, 0x66u);
    EXPECT_EQ(in[0].data, big);
    userReq(spui::SP_EV_DATREQ, far, {0x0B, 0x0C});
    pump();
    in = take(0);
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].data, (Bytes{0x0B, 0x0C}));
    EXPECT_EQ(in[0].id.suInstId, 0x77u);
    // the caller releases: the called user is told, the release completes, both blocks go
    use(0);
    userReq(spui::SP_EV_DISREQ, 1, {}, 3);
    pump();
    in = take(1);
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].event, spui::SP_EV_DISIND);
    EXPECT_EQ(in[0].rsn, 3);
    EXPECT_EQ(nsap()->lrUsed, 0);
    use(0);
    EXPECT_EQ(nsap()->lrUsed, 0);
    EXPECT_TRUE(take(0).empty());
}

TEST_F(SpCoPair, ClassThreeWindowExpeditedDataAndReset)
{
    U32 far = 0;
    ASSERT_EQ(connect(3, 2, &far), 1u);
    use(0);
    SpConCb *cb = block(1);
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(cb->cs[1].txWin, 2);
    // three pieces under a window of two: the acknowledgement lets the third go
    Bytes big(600, 0x3C);
    userReq(spui::SP_EV_DATREQ, 1, big);
    pump();
    std::vector<Up> in = take(1);
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].data, big);
    use(0);
    EXPECT_EQ(block(1)->cs[1].NPS, 3);
    EXPECT_EQ(block(1)->cs[1].LPR, 2);
    // expedited data and its acknowledgement
    userReq(0xAA, 1, {0xE1, 0xE2});
    pump();
    in = take(1);
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].event, spui::SP_EV_EDATIND);
    use(0);
    EXPECT_FALSE(block(1)->cs[1].flags & SP_SF_EDPEND);
    // a reset by the caller: indicated to the far user, whose response confirms it
    userReq(0xAB, 1, {}, 1);
    pump();
    in = take(1);
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].event, spui::SP_EV_RSTIND);
    EXPECT_EQ(in[0].rsn, 1);
    userReq(0xAC, far);
    pump();
    in = take(0);
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].event, spui::SP_EV_RSTCFM);
    EXPECT_EQ(block(1)->state, SP_CS_DATA);
    in = take(1); // the responding user's reset is confirmed to it as well
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].event, spui::SP_EV_RSTCFM);
    EXPECT_EQ(block(far)->state, SP_CS_DATA);
    // numbering starts again after the reset
    use(0);
    userReq(spui::SP_EV_DATREQ, 1, {0x01, 0x02});
    pump();
    in = take(1);
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].data, (Bytes{0x01, 0x02}));
    use(0);
    EXPECT_EQ(block(1)->cs[1].NPS, 1);
    // the called user releases
    use(1);
    userReq(spui::SP_EV_DISREQ, far, {}, 0);
    pump();
    in = take(0);
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].event, spui::SP_EV_DISIND);
    EXPECT_EQ(nsap()->lrUsed, 0);
    use(1);
    EXPECT_EQ(nsap()->lrUsed, 0);
}

TEST_F(SpCoPair, RefusedByTheFarUser)
{
    use(0);
    conReq(2, 0, {0xC1, 0xC2, 0xC3});
    pump();
    std::vector<Up> in = take(1);
    ASSERT_EQ(in.size(), 1u);
    U32 far = in[0].id.spInstId;
    userReq(spui::SP_EV_DISREQ, far, {}, 3);
    pump();
    in = take(0);
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].event, spui::SP_EV_DISIND);
    EXPECT_EQ(in[0].rsn, 3); // the refusal cause of the far user
    EXPECT_EQ(nsap()->lrUsed, 0);
    use(1);
    EXPECT_EQ(nsap()->lrUsed, 0);
}

TEST_F(SpCoPair, EveryConnectionMessageDecodesInTshark)
{
    U32 far = 0;
    // (no data with the request: tshark would take it for the subsystem's application part)
    ASSERT_EQ(connect(3, 2, &far, {}), 1u);
    use(0);
    userReq(spui::SP_EV_DATREQ, 1, Bytes(600, 0x11));
    pump();
    use(0);
    // (user data that no application part claims: tshark hands it to the subsystem's dissector)
    userReq(0xAA, 1, {0x01, 0x02, 0x03, 0x04});
    pump();
    use(0);
    userReq(0xAB, 1, {}, 1);
    pump();
    use(1);
    userReq(0xAC, far);
    pump();
    use(0);
    userReq(spui::SP_EV_DISREQ, 1, {}, 3);
    pump();
    std::vector<tshark::Bytes> frames;
    std::vector<U8> types;
    for (const Sent &x : wire) {
        frames.push_back(tshark::mtp3(1, x.msg, x.sls, x.opc, x.dpc));
        types.push_back(x.msg[0]);
    }
    for (U8 t : {SP_MSG_CR, SP_MSG_CC, SP_MSG_DT2, SP_MSG_AK, SP_MSG_ED, SP_MSG_EA, SP_MSG_RSR,
                 SP_MSG_RSC, SP_MSG_RLSD, SP_MSG_RLC})
        EXPECT_NE(std::find(types.begin(), types.end(), t), types.end()) << int(t);
    std::string pcap = ::testing::TempDir() + "sccp_conn_" + std::to_string(getpid()) + ".pcap";
    ASSERT_TRUE(tshark::writePcap(pcap, frames));
    std::vector<std::string> pk = tshark::packets(pcap, "");
    if (!getenv("SP_KEEP_PCAP"))
        std::remove(pcap.c_str());
    ASSERT_EQ(pk.size(), frames.size());
    for (size_t i = 0; i < pk.size(); i++) {
        EXPECT_NE(pk[i].find("<proto name=\"sccp\""), std::string::npos) << int(types[i]);
        EXPECT_EQ(pk[i].find("_ws.malformed"), std::string::npos) << "type " << int(types[i]);
    }
}

// Random requests of both users over live connections, the far user answering what it is
// offered, and the timers running: the nodes stay consistent and lose no buffer.
TEST_F(SpCoPair, RandomUsersOnBothNodes)
{
    U32 seed = getenv("SP_CO_SEED") ? U32(atoi(getenv("SP_CO_SEED"))) : 777;
    auto rnd = [&](U32 n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    std::vector<U32> refs[2]; // each node's user side references, as indicated or confirmed
    int data = 0, confirmed = 0;
    auto note = [&](int n, const std::vector<Up> &ups) {
        for (const Up &u : ups) {
            data += u.event == spui::SP_EV_DATIND;
            confirmed += u.event == spui::SP_EV_CONCFM;
            if (u.event == spui::SP_EV_CONIND && n == 1) {
                SpConEvnt ev{};
                ev.type = 4;
                ev.conId = {5, 0, 0x66, u.id.spInstId};
                ev.qos.pClass = U8(2 + rnd(2));
                ev.qos.credit = U8(1 + rnd(3));
                Pst p = userPst();
                SpUiSptConRsp(&p, &ev, nullptr);
                refs[1].push_back(u.id.spInstId);
            } else if (u.event == spui::SP_EV_CONCFM) {
                refs[n].push_back(u.id.spInstId);
            } else if (u.event == spui::SP_EV_RSTIND) {
                userReq(0xAC, u.id.spInstId);
            }
        }
    };
    for (int round = 0; round < 600; round++) {
        int n = int(rnd(2));
        use(n);
        U32 ref = refs[n].empty() || rnd(6) == 0 ? 1 + rnd(8) : refs[n][rnd(U32(refs[n].size()))];
        switch (rnd(9)) {
        case 0:
            if (n == 0)
                conReq(U8(2 + rnd(2)), U8(1 + rnd(3)));
            break;
        case 1: case 2: userReq(spui::SP_EV_DATREQ, ref, Bytes(2 + rnd(700), U8(round))); break;
        case 3: userReq(0xAA, ref, {0x01, 0x02}); break;
        case 4: userReq(0xAB, ref, {}, U8(rnd(16))); break;
        case 5: userReq(spui::SP_EV_DISREQ, ref, {}, U8(rnd(16))); break;
        case 6: tickCon(int(rnd(40))); break;
        default: break;
        }
        pump();
        for (int k = 0; k < 2; k++) {
            std::vector<Up> ups = take(k);
            note(k, ups);
            pump();
        }
    }
    EXPECT_GT(confirmed, 3);
    EXPECT_GT(data, 5);
    EXPECT_EQ(alarms(SS_AL_LOGERR, "undecodable"), 0); // nothing sent that the peer refuses
    for (int k = 0; k < 2; k++) {
        use(k);
        EXPECT_EQ(errors(19224) + errors(19225), 0);
        freeBlocks();
    }
    use(0);
}

} // namespace
} // namespace sptest
