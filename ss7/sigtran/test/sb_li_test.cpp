// The lower interface: bind with its retries, one server per local address, received packets,
// sbLiSend, traces, timers and lost connections.
#include "sb_fixture.h"

#include <cstring>
#include <functional>

using namespace sbtest;
using namespace sigtran;

namespace {

// Brings the layer to the point just before its transport SAP exists: general configuration, SCT
// SAP 0, interfaces and adapter. The order matters, because SAP requests are refused until the
// general configuration is done. The tests then call cfgTSap themselves, so that each can choose
// the SAP and its selector or inspect the confirms of the bind.
class LiTest : public SbTest {
protected:
    void SetUp() override
    {
        SbTest::SetUp();
        cfgGen();
        cfgSctSap();
        interfacesUp();
        adapterReady();
    }
    // Reads the table anew on each call. Unbinding empties the slot and a lost server is opened
    // again, so a pointer held across either could be out of date.
    SbLocalAddrCb *local(U32 i) { return sbGlobalCb.localAddrCb[i]; }
};

TEST_F(LiTest, TransportSapConfigurationBindsAndServesBothAddressesBeforeItsConfirm)
{
    // The result is a list because a successful request gives two confirms, the control confirm of
    // the bind first and the configuration confirm after it.
    std::vector<Cfm> r = cfgTSap();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].event, EVTLSBCNTRLCFM); // the bind's, once both servers are open
    EXPECT_EQ(r[0].status(), LCM_PRIM_OK);
    EXPECT_EQ(r[0].h.hdr.elmId.elmnt, STSBTSAP);
    EXPECT_EQ(r[1].event, EVTLSBCFGCFM);
    EXPECT_EQ(r[1].status(), LCM_PRIM_OK);
    SbTSapCb *t = sbGlobalCb.tSaps[0];
    EXPECT_EQ(t->sapState, 1);
    // The bind timer has to be stopped by now, or its next expiry would come for a SAP that is
    // already up.
    EXPECT_EQ(t->timer.tmrEvnt, TMR_NONE);
    for (U32 i = 0; i < 2; i++) {
        ASSERT_NE(local(i), nullptr);
        EXPECT_TRUE(local(i)->connected);
        // Server i carries its table index as both connection ids, and its other id lies 8 higher:
        // 8 for address 0 and 9 for address 1.
        EXPECT_EQ(local(i)->suConId, i);
        EXPECT_EQ(local(i)->spConId, i);
        EXPECT_EQ(local(i)->suOtherConId, 8 + i);
    }
    EXPECT_EQ(local(0)->ownAddr.u.ipv4NetAddr, kIf0);
    EXPECT_EQ(sgAdapter.connId, 1u);
    EXPECT_FALSE(sbPending());
    SbSsta s{};
    Cfm st = sta(STSBTSAP, 0);
    // The image is decoded according to the element asked for, so the element here must match the
    // one in the request.
    sbImgGetSsta(&st.m, STSBTSAP, &s);
    EXPECT_EQ(s.s.sapSta.hlSt, 1);
}

TEST_F(LiTest, BindRetriesRunOutAtTheFourthExpiry)
{
    std::vector<Cfm> r = cfgTSap(defaultTSap(0, 0)); // selector 0: nothing answers the bind
    ASSERT_EQ(r.size(), 1u);
    // This status only says that the request was taken. The outcome follows later as a control
    // confirm, which the loop below waits for.
    EXPECT_EQ(r[0].status(), LCM_PRIM_OK_NDONE);
    EXPECT_EQ(logged(362), 1); // the stub slot took the bind request
    // while the bind is pending every request is turned away, the general one too
    EXPECT_EQ(sta(STSBGEN).reason(), LSB_REASON_LMI_BUSY);
    EXPECT_EQ(cfgGen().reason(), LSB_REASON_LMI_BUSY);
    EXPECT_TRUE(sbPending());
    SbTSapCb *t = sbGlobalCb.tSaps[0];
    std::vector<ssfake::HostAnswer> got;
    // Expiries one to three each raise nmbBndRetry and start the timer again. The fourth finds the
    // three retries used up and sends the refusal instead, so the counter stays at 3. At 11 ticks
    // an expiry the whole wait is 44 ticks.
    for (int expiry = 1; expiry <= 4; expiry++) {
        // A period takes one tick more than its milliseconds divided by 100: 1000 / 100 + 1 = 11.
        // The key and freeze timers further down follow the same sum.
        tick(11); // tIntTmr 1000: 11 ticks
        // Reading the answers also removes them, so each pass sees just what its own expiry sent.
        got = ssfake::hostAnswers("HBUS_22");
        if (expiry < 4) {
            EXPECT_TRUE(got.empty()) << expiry;
            EXPECT_EQ(t->nmbBndRetry, expiry);
        }
    }
    ASSERT_EQ(got.size(), 1u);
    SbMgmt m{};
    // An answer starts with a four-octet header whose first octet is the event. The image follows
    // it, hence the + 4.
    memcpy(m.img, got[0].data.data() + got[0].start + 4, LSB_CFM_IMG_LEN);
    SbHead h{};
    sbImgGetHead(&m, &h);
    EXPECT_EQ(got[0].data[got[0].start], EVTLSBCNTRLCFM);
    EXPECT_EQ(h.cfm.status, LCM_PRIM_NOK);
    EXPECT_EQ(h.cfm.reason, LSB_REASON_MAX_BND_TRY);
    EXPECT_EQ(t->nmbBndRetry, 3);
    EXPECT_EQ(t->tSts.nmbBndRetry, 3u);
    EXPECT_EQ(t->sapState, 0);
    // Giving up must also clear the pending mark, or management would go on being told
    // LSB_REASON_LMI_BUSY.
    EXPECT_FALSE(sbPending());
    tick(30); // the timer is not started again
    EXPECT_TRUE(ssfake::hostAnswers("HBUS_22").empty());
}

TEST_F(LiTest, ASecondTransportSapIsBoundWhenMadeAndLeavesNothingPending)
{
    // SAP 1 is made while slot 0 is still empty. The general status request at the end would be
    // turned away as busy if this bind had left its pending mark behind.
    cfgTSap(defaultTSap(1));
    ASSERT_NE(sbGlobalCb.tSaps[1], nullptr);
    EXPECT_EQ(sbGlobalCb.tSaps[1]->sapState, 1);
    EXPECT_FALSE(sbPending());
    EXPECT_EQ(sta(STSBGEN).status(), LCM_PRIM_OK);
}

TEST_F(LiTest, BindTimerWithNothingPendingDoesNothing)
{
    cfgTSap(defaultTSap(0, 0));
    // Selector 0 leaves the bind unanswered, and clearing the mark by hand leaves a running timer
    // with no request behind it. Its expiry must then neither count a retry nor start the timer
    // again.
    sbClearPending();
    tick(11);
    EXPECT_EQ(sbGlobalCb.tSaps[0]->nmbBndRetry, 0);
    EXPECT_EQ(sbGlobalCb.tSaps[0]->timer.tmrEvnt, TMR_NONE);
}

TEST_F(LiTest, ControlBindOfABoundSapAndUnbindOfAnUnboundOne)
{
    cfgTSap();
    EXPECT_EQ(cntrl(STSBTSAP, ABND_ENA, 0, 0).reason(), LCM_REASON_INVALID_STATE);
    // Unbinding closes the servers and empties their slots but keeps the SAP itself, which is why
    // it can be bound again below. ADEL is what removes the SAP.
    EXPECT_EQ(cntrl(STSBTSAP, AUBND_DIS, 0, 0).status(), LCM_PRIM_OK);
    EXPECT_EQ(sbGlobalCb.tSaps[0]->sapState, 0);
    EXPECT_EQ(local(0), nullptr);
    EXPECT_EQ(cntrl(STSBTSAP, AUBND_DIS, 0, 0).reason(), LCM_REASON_INVALID_STATE);
    // Goes through request because a successful bind yields two confirms, while cntrl hands back
    // one. The lambda is called on the spot to build the message.
    std::vector<Cfm> again = request(EVTLSBCNTRLREQ, [] {
        Req r(STSBTSAP);
        SbCntrl c{};
        c.action = ABND_ENA;
        sbImgSetCntrl(&r.m, &c);
        return r.m;
    }());
    ASSERT_EQ(again.size(), 2u); // the bind's confirm, then the request's
    EXPECT_EQ(again[0].status(), LCM_PRIM_OK);
    EXPECT_EQ(again[1].status(), LCM_PRIM_OK);
    // Deleting works on a bound SAP without an unbind first, and the address count must drop to 0
    // with it.
    EXPECT_EQ(cntrl(STSBTSAP, ADEL, 0, 0).status(), LCM_PRIM_OK);
    EXPECT_EQ(sbGlobalCb.tSaps[0], nullptr);
    EXPECT_EQ(sbGlobalCb.genSta.nmbLocalAddr, 0);
}

TEST_F(LiTest, SecondBindConfirmStopsAtTheFirstOverlap)
{
    cfgTSap();
    // logged counts the entries in this list, so those from the setup are removed first.
    ssfake::board().alarms.clear();
    Pst p{};
    // The SAP has two local addresses and both are already open. A single entry 103 shows that the
    // walk ends at the first of them; going on would log it twice. The call still returns ROK.
    EXPECT_EQ(SbLiHitBndCfm(&p, 0, 1), ROK);
    EXPECT_EQ(logged(103), 1);
    struct {
        SuId suId;
        U32 err;
    } bad[] = {{5, 101}, {1, 102}};
    // suId 5 lies outside the table and gives 101, while suId 1 is in range but its slot is empty
    // and gives 102. The codes differ, so the list need not be cleared in between.
    for (auto b : bad) {
        EXPECT_EQ(SbLiHitBndCfm(&p, b.suId, 1), RFAILED);
        EXPECT_EQ(logged(b.err), 1);
    }
}

TEST_F(LiTest, ReceivedPacketsAreCheckedCountedAndTraced)
{
    cfgTSap();
    cntrl(STSBGEN, AENA, SATRC);
    // Drains what is queued, so that the next read holds the trace alone.
    ssfake::hostAnswers("HBUS_22");
    // The four octets at the end are type 0x3F, flags 0 and length 4, which in SCTP is a chunk
    // header with no value after it.
    Bytes good = sctpPacket(0x11223344, 2905, 2905, {0x3F, 0, 0, 4});
    sigtran::vsockif_notif(adapterKey(), 0, packet(good), 0);
    EXPECT_EQ(sbRxCounts.packets, 1u);
    std::vector<ssfake::HostAnswer> tr = ssfake::hostAnswers("HBUS_22");
    ASSERT_EQ(tr.size(), 1u);
    EXPECT_EQ(tr[0].data[tr[0].start], EVTLSBTRCIND);
    EXPECT_EQ(tr[0].dstDemux, 47u);
    const U8 *img = tr[0].data.data() + tr[0].start + 4;
    EXPECT_EQ(cmImgGetU16(img, LSB_OFF_TRCLEN), good.size());
    EXPECT_EQ(cmImgGetU16(img, 40 + 10), 1); // received
    EXPECT_EQ(memcmp(img + LSB_OFF_EVNTPARM, good.data(), good.size()), 0);

    // The last argument spoils the checksum. Such a packet raises badChecksum and leaves packets
    // at 1.
    Bytes bad = sctpPacket(0x11223344, 2905, 2905, {0x3F, 0, 0, 4}, false);
    sigtran::vsockif_notif(adapterKey(), 0, packet(bad), 0);
    EXPECT_EQ(sbRxCounts.badChecksum, 1u);
    // Three octets cannot hold the 12-octet common header of SCTP, so the packet is dropped and
    // counted under released.
    sigtran::vsockif_notif(adapterKey(), 0, packet({1, 2, 3}), 0);
    EXPECT_EQ(sbRxCounts.released, 1u);
    EXPECT_EQ(sbRxCounts.packets, 1u);
    ssfake::hostAnswers("HBUS_22");
}

TEST_F(LiTest, ATraceOfSixHundredOctetsCarriesItsFirst512)
{
    cfgTSap();
    Bytes big(600);
    // Each octet holds its own index modulo 256, so a shifted copy shows up in the check below:
    // index 509 must hold 509 - 256 = 253.
    for (size_t i = 0; i < big.size(); i++)
        big[i] = static_cast<U8>(i);
    Buffer *m = nullptr;
    ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
    SAddPstMsgMult(big.data(), 600, m);
    ssfake::hostAnswers("HBUS_22");
    // The trace copies from the buffer and leaves it with the caller, who still has to release it.
    sbTrcBuf(0, 2, m);
    SPutMsg(m);
    std::vector<ssfake::HostAnswer> tr = ssfake::hostAnswers("HBUS_22");
    ASSERT_EQ(tr.size(), 1u);
    const U8 *img = tr[0].data.data() + tr[0].start + 4;
    EXPECT_EQ(cmImgGetU16(img, LSB_OFF_TRCLEN), 512);
    EXPECT_EQ(img[LSB_OFF_EVNTPARM + 509], 509 & 0xFF); // the confirm carries 566 image octets
}

TEST_F(LiTest, ReceiveRefusals)
{
    cfgTSap();
    CmTptAddr a{};
    a.type = CM_TPTADDR_IPV4;
    CmTptAddr v5{};
    v5.type = 5;
    // suId 7 is out of range and suId 1 has no SAP; after that the source or the destination is
    // null or of type 5. Each row has a single fault, so its own code is the one logged.
    struct Case {
        SuId suId;
        CmTptAddr *src, *dst;
        U32 err;
    } cases[] = {
        {7, &a, &a, 86}, {1, &a, &a, 87}, {0, nullptr, &a, 89}, {0, &a, nullptr, 90}, {0, &v5, &a, 91}, {0, &a, &v5, 92},
    };
    Pst p{};
    for (const Case &c : cases) {
        ssfake::board().alarms.clear();
        // Each case needs a new buffer, because the old one was handed over with the call and is
        // not touched again here.
        Buffer *m = nullptr;
        ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
        SAddPstMsgMult(reinterpret_cast<const U8 *>("0123456789abcdef"), 16, m);
        EXPECT_EQ(SbLiHitUDatInd(&p, c.suId, 0, c.src, c.dst, nullptr, m), RFAILED) << c.err;
        EXPECT_EQ(logged(c.err), 1) << c.err;
    }
    ssfake::board().alarms.clear();
    EXPECT_EQ(SbLiHitUDatInd(&p, 0, 0, &a, &a, nullptr, nullptr), RFAILED);
    EXPECT_EQ(logged(88), 1);
    ssfake::hostAnswers("HBUS_22");
}

TEST_F(LiTest, PacketLeavesThroughItsLocalAddress)
{
    cfgTSap();
    ssfake::Sock *s = adapterSock();
    Buffer *m = nullptr;
    ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
    Bytes b(100, 0x55);
    ASSERT_EQ(SAddPstMsgMult(b.data(), 100, m), ROK);
    CmNetAddr to{CM_TPTADDR_IPV4, {0x0A010101}};
    // The frame's source comes from the local address block passed in, so local(1) gives kIf1.
    // Destination and TOS are taken from the arguments, and 132 is the IP protocol number of SCTP.
    EXPECT_EQ(sbLiSend(local(1), &to, m, TRUE, 0x10, nullptr), ROK);
    ASSERT_EQ(s->sent.size(), 1u);
    RXTXD *f = s->sent.back();
    EXPECT_EQ(f->length, 100u);
    EXPECT_EQ(f->dstDevice, 0x0A010101u);
    EXPECT_EQ(f->srcDevice, kIf1);
    EXPECT_EQ(f->protSpec.prot.ip.protocol, 132);
    EXPECT_EQ(f->protSpec.prot.ip.tos, 0x10);
}

TEST_F(LiTest, DontFragmentFollowsThePathMtu)
{
    sbGlobalCb.genCfg.performMtu = 1;
    SbAddrCb path{};
    path.mtuIdx = 0;
    struct Case {
        U8 serviceType;
        U32 len;
        bool df;
    } cases[] = {{9, 1480, true}, {9, 1481, false}, {0, 1472, true}, {0, 1473, false}};
    // The limits are inclusive and depend on serviceType: the bit survives up to 1480 octets with
    // 9 and up to 1472 with 0, and one octet more clears it.
    for (const Case &c : cases) {
        sbGlobalCb.genCfg.serviceType = c.serviceType;
        // Sending without a path block must give the same result as a path whose mtuIdx is 0.
        for (SbAddrCb *p : {static_cast<SbAddrCb *>(nullptr), &path}) {
            // Set anew for each call, since sbLiKeepDf clears the flag through the pointer and
            // returns true either way.
            Bool df = TRUE;
            ASSERT_TRUE(sbLiKeepDf(c.len, nullptr, p, &df));
            EXPECT_EQ(df != 0, c.df) << c.len;
        }
    }
    sbGlobalCb.genCfg.performMtu = 0;
    Bool df = TRUE;
    EXPECT_TRUE(sbLiKeepDf(9000, nullptr, nullptr, &df));
    EXPECT_TRUE(df); // without discovery the requested bit stays
    // genCfg is global, so serviceType is not left at the 0 of the last row.
    sbGlobalCb.genCfg.serviceType = 9;
}

TEST_F(LiTest, SendingThroughAClosedConnectionReleasesThePacket)
{
    cfgTSap();
    local(0)->connected = FALSE;
    Buffer *m = nullptr;
    ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
    CmNetAddr to{CM_TPTADDR_IPV4, {0x0A000101}};
    // Ownership of m passes to sbLiSend even when it fails: the test does not release m but
    // overwrites the pointer below.
    EXPECT_EQ(sbLiSend(local(0), &to, m, FALSE, 0, nullptr), RFAILED);
    EXPECT_EQ(logged(308), 1);
    EXPECT_TRUE(adapterSock()->sent.empty());
    // Open again, so that the check of the address type is reached and type 5 is refused with 309
    // instead of 308.
    local(0)->connected = TRUE;
    struct {
        U32 type;
        U32 err;
    } bad[] = {{5, 309}};
    for (auto b : bad) {
        ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
        CmNetAddr odd{b.type, {1}};
        EXPECT_EQ(sbLiSend(local(0), &odd, m, FALSE, 0, nullptr), RFAILED);
        EXPECT_EQ(logged(b.err), 1);
    }
}

TEST_F(LiTest, TimerEventsByNameAndAnUnknownOne)
{
    EXPECT_STREQ(sbTimerName(SB_TMR_LIFETIME), "SB_TMR_LIFETIME       0x0");
    EXPECT_STREQ(sbTimerName(SB_TMR_SDOWNGUARD), "SB_TMR_SDOWNGUARD     0xf");
    // Timer numbers run from 0 to 15, so 16 is the first without a name. The dispatcher refuses
    // the same number.
    EXPECT_EQ(sbTimerName(16), nullptr);
    EXPECT_EQ(sbTmrEvnt(0, 16), RFAILED);
    EXPECT_EQ(logged(2), 1);
}

TEST_F(LiTest, KeyTimerRenewsTheSecretAndKeepsThePrevious)
{
    U32 was[4];
    memcpy(was, sbGlobalCb.keyMD5, sizeof was);
    // 60000 / 100 + 1 = 601 ticks give one expiry. The current key must be saved before the new
    // one is made, and the timer started again for the next change.
    tick(601); // keyTm 60000 ms
    EXPECT_EQ(memcmp(sbGlobalCb.oldKeyMD5, was, sizeof was), 0);
    EXPECT_NE(memcmp(sbGlobalCb.keyMD5, was, sizeof was), 0);
    EXPECT_EQ(sbGlobalCb.keyTmr.tmrEvnt, SB_TMR_KEY);
}

// An association sending through local address 0, as the association machine will make one.
SbSctAssocCb *makeAssoc(U32 id, SbLocalAddrCb *la)
{
    SbSctAssocCb *as = nullptr;
    // Taken from the layer's own allocator, since the layer and not the test disposes of the
    // association.
    EXPECT_TRUE(sbAlloc(reinterpret_cast<void **>(&as), sizeof *as));
    as->spAssocId = id;
    // Differs from the table index on purpose of the checks: a print naming 101 for association 1
    // shows that the user's id was used.
    as->suAssocId = 100 + id;
    as->assocState = SB_ST_ESTABLISHED;
    as->localConn = la;
    as->nextLocalTsn = 11;
    cmInitTimers(&as->timer, 1);
    cmLListInit(&as->addrLst);
    sbGlobalCb.assocCb[id] = as;
    return as;
}

TEST_F(LiTest, LostConnectionFreezesOrReleasesItsAssociations)
{
    cfgTSap();
    struct Case {
        U16 freezeTm;
        int ticksKept;
    } cases[] = {{0, 0}, {500, 6}};
    // No endpoint is installed here, so there is no other address to move to and the user gets a
    // termination indication. With freezeTm 0 the association is gone when the call returns. With
    // 500 it stays closed for 500 / 100 + 1 = 6 ticks: still there after five, gone after the
    // sixth.
    for (const Case &c : cases) {
        sbGlobalCb.sctSaps[0]->sctSapCfg.reConfig.freezeTm = c.freezeTm;
        makeAssoc(1, local(0));
        sctuCounts = {};
        Pst p{};
        ASSERT_EQ(SbLiHitDiscInd(&p, 0, 1, 0, 0), ROK);
        EXPECT_EQ(sctuCounts.count[SCTU_TERM_IND], 1u);
        EXPECT_EQ(sctuCounts.lastStatus, 9);
        EXPECT_EQ(sctuCounts.lastCause, 15);
        EXPECT_EQ(prints("SCTP: DiscInd rcvd on assoc 101"), 1);
        ssfake::board().alarms.clear();
        if (c.freezeTm == 0) {
            EXPECT_EQ(sbGlobalCb.assocCb[1], nullptr);
        } else {
            ASSERT_NE(sbGlobalCb.assocCb[1], nullptr);
            EXPECT_EQ(sbGlobalCb.assocCb[1]->assocState, SB_ST_CLOSED);
            tick(c.ticksKept - 1);
            EXPECT_NE(sbGlobalCb.assocCb[1], nullptr);
            tick(1);
            EXPECT_EQ(sbGlobalCb.assocCb[1], nullptr);
        }
        // the server was opened again at once
        EXPECT_TRUE(local(0)->connected);
    }
}

TEST_F(LiTest, LostConnectionMovesAnAssociationToAnotherOpenAddress)
{
    cfgTSap();
    SbSctEndpCb *e = nullptr;
    ASSERT_TRUE(sbAlloc(reinterpret_cast<void **>(&e), sizeof *e));
    // The endpoint's list is what offers the second address, and endpId 0 below leads to it. As
    // local(1) is open, the association moves there, stays established and the user is told
    // nothing.
    e->localAddrLst.nmb = 2;
    e->localAddrLst.nAddr[0] = local(0)->ownAddr;
    e->localAddrLst.nAddr[1] = local(1)->ownAddr;
    sbGlobalCb.endpCb[0] = e;
    SbSctAssocCb *as = makeAssoc(2, local(0));
    as->endpId = 0;
    Pst p{};
    ASSERT_EQ(SbLiHitDiscInd(&p, 0, 2, local(0)->spConId, 0), ROK);
    EXPECT_EQ(as->localConn, local(1));
    EXPECT_EQ(as->assocState, SB_ST_ESTABLISHED);
    EXPECT_EQ(sctuCounts.count[SCTU_TERM_IND], 0u);
    ssfake::board().alarms.clear();
    // Slot 3 holds no association, so the indication is refused.
    EXPECT_EQ(SbLiHitDiscInd(&p, 0, 3, 0, 0), RFAILED);
    EXPECT_EQ(logged(96), 1);
}

TEST_F(LiTest, FlowControlFromTheAdapterReachesEveryAssociation)
{
    cfgTSap();
    SbSctAssocCb *a = makeAssoc(1, local(0));
    // The value 1 sets lowerFlc and 3 clears it, on the associations that exist at that moment. b
    // is made in between and starts without the flag.
    SbVsockCongInd(1);
    EXPECT_TRUE(a->lowerFlc);
    SbSctAssocCb *b = makeAssoc(2, local(0));
    EXPECT_FALSE(b->lowerFlc);
    SbVsockCongInd(3);
    EXPECT_FALSE(a->lowerFlc);
    sbSetTos(2, 0xB8);
    EXPECT_EQ(b->tos, 0xB8);
    sbSetTos(5, 1); // no association: nothing
    // 99 lies past the table of 8 associations, so the id has to be checked before it is used as
    // an index.
    sbSetTos(99, 1);
}

TEST_F(LiTest, UpperSelectorPastTheMatrixEndsInTheStub)
{
    Pst p{};
    struct {
        Selector sel;
        U32 stubs;
        U32 delivered;
    } cases[] = {{0, 1, 0}, {1, 0, 1}, {10, 1, 0}, {11, 1, 0}, {200, 1, 0}};
    // Of these selectors 1 alone leads to the user. The large ones, such as 200, must be caught
    // before they index the matrix.
    for (auto c : cases) {
        ssfake::board().alarms.clear();
        sctuCounts = {};
        p.selector = c.sel;
        Buffer *m = nullptr;
        ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
        SctDatIndType ind{6, 0, 1, 100};
        SbUiSctDatInd(&p, 0, 1, 0, &ind, 3, m);
        EXPECT_EQ(logged(382), static_cast<int>(c.stubs)) << int(c.sel);
        EXPECT_EQ(sctuCounts.count[SCTU_DAT_IND], c.delivered) << int(c.sel);
    }
}

TEST_F(LiTest, EveryUpperPrimitiveReachesTheUserInSlotOneAndTheStubElsewhere)
{
    SctAssocIndParams ind{};
    SbNetAddrLst dst{};
    CmNetAddr addr{4, {0x0A000101}};
    SctRtrvInfo rtrv{};
    SctDatIndType dat{6, 0, 0, 0};
    SctStaInfo sta{};
    struct Case {
        U32 err;
        SctuPrim prim;
        std::function<void(Pst *, Buffer *)> call;
    } cases[] = {
        {373, SCTU_BND_CFM, [&](Pst *p, Buffer *) { SbUiSctBndCfm(p, 0, 1); }},
        {374, SCTU_ENDP_OPEN_CFM, [&](Pst *p, Buffer *) { SbUiSctEndpOpenCfm(p, 0, 1, 2, 0, 0); }},
        {375, SCTU_ENDP_CLOSE_CFM, [&](Pst *p, Buffer *) { SbUiSctEndpCloseCfm(p, 0, 1, 0, 0); }},
        {376, SCTU_ASSOC_IND, [&](Pst *p, Buffer *m) { SbUiSctAssocInd(p, 0, 1, &ind, m); }},
        {377, SCTU_ASSOC_CFM, [&](Pst *p, Buffer *m) { SbUiSctAssocCfm(p, 0, 1, 2, &dst, 2905, 4, m); }},
        {378, SCTU_TERM_IND, [&](Pst *p, Buffer *) { SbUiSctTermInd(p, 0, 1, 1, 8, 6, &rtrv); }},
        {379, SCTU_TERM_CFM, [&](Pst *p, Buffer *) { SbUiSctTermCfm(p, 0, 1, 1, 5); }},
        {380, SCTU_SET_PRI_CFM, [&](Pst *p, Buffer *) { SbUiSctSetPriCfm(p, 0, 1, 1, 11); }},
        {381, SCTU_HBEAT_CFM, [&](Pst *p, Buffer *) { SbUiSctHBeatCfm(p, 0, 1, &addr, 1, 0, 0); }},
        {382, SCTU_DAT_IND, [&](Pst *p, Buffer *m) { SbUiSctDatInd(p, 0, 1, 0, &dat, 3, m); }},
        {383, SCTU_STA_CFM, [&](Pst *p, Buffer *) { SbUiSctStaCfm(p, 0, 1, &addr, 1, 11, &sta); }},
        {384, SCTU_STA_IND, [&](Pst *p, Buffer *m) { SbUiSctStaInd(p, 0, 1, 2, &addr, 4, 8, m); }},
        {385, SCTU_FLC_IND, [&](Pst *p, Buffer *) { SbUiSctFlcInd(p, 0, 2); }},
    };
    for (const Case &c : cases) {
        // Selector 1 is the user's slot, 0 and 5 stand for other slots and 11 for a value past the
        // end.
        for (Selector sel : {0, 1, 5, 11}) {
            ssfake::board().alarms.clear();
            sctuCounts = {};
            Pst p{};
            p.selector = sel;
            Buffer *m = nullptr;
            ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
            // Some primitives take the message and others have no use for it. Comparing the number
            // of live frames before and after tells which happened, so the message is released
            // exactly once without a flag in each row.
            int live = ssfake::board().liveFrames;
            c.call(&p, m);
            bool user = sel == 1;
            EXPECT_EQ(sctuCounts.count[c.prim], user ? 1u : 0u) << c.err << " sel " << int(sel);
            EXPECT_EQ(logged(c.err), user ? 0 : 1) << c.err << " sel " << int(sel);
            if (ssfake::board().liveFrames == live) // not taken by the primitive
                SPutMsg(m);
        }
    }
}

TEST_F(LiTest, LowerAndManagementSelectorsPastTheirMatricesEndInTheStub)
{
    Pst p{};
    p.selector = 2;
    EXPECT_EQ(SbLiHitBndReq(&p, 0, 0), ROK);
    EXPECT_EQ(logged(362), 1);
    Buffer *m = nullptr;
    ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
    // Counted after the message is made, so that the drop by one below can only be this message.
    int live = ssfake::board().liveFrames;
    SbLiHitUDatReq(&p, 0, 0, nullptr, nullptr, nullptr, nullptr, m);
    EXPECT_EQ(logged(364), 1);
    EXPECT_EQ(ssfake::board().liveFrames, live - 1); // released by the stub
    SbMgmt img{};
    p.selector = 1;
    SbMiLsbCfgCfm(&p, &img);
    EXPECT_EQ(logged(366), 1);
    p.selector = 9;
    SbMiLsbTrcInd(&p, &img);
    EXPECT_EQ(logged(371), 1);
    // A confirm or trace that ends in a stub must not reach the host as well.
    EXPECT_TRUE(ssfake::hostAnswers("HBUS_22").empty());
}

} // namespace
