// The IP adapter: its socket's start, flow control by frames in flight, the overrun, transmit
// completions, received packets as Buffers in place, the header fields it sets.
#include "sb_fixture.h"

#include <cstring>

using namespace sbtest;
using namespace sigtran;

namespace {

// Drives the IP adapter against the fake board in ssfake. send passes a Buffer to HiUiHitUDatReq
// as the layer above would, the accepted frame waits in the fake socket's sent list, and
// completeOne reports it done through vsockif_notif. Tests that send call adapterReady first, and
// they judge the outcome by alarms, prints, the queue count and the number of live frames.
class AdapterTest : public SbTest {
protected:
    // A packet to send, as SCTP hands it down: a Buffer of the module's pool.
    Buffer *outgoing(MsgLen n = 32)
    {
        Buffer *m = nullptr;
        EXPECT_EQ(SGetMsg(0, 0, &m), ROK);
        Bytes b(static_cast<size_t>(n), 0xA5);
        SAddPstMsgMult(b.data(), n, m);
        return m;
    }
    S16 send(Buffer *m, CmIpHdrParm *hp = nullptr)
    {
        CmTptAddr rem{}, src{};
        rem.type = src.type = CM_TPTADDR_IPV4;
        rem.u.ipv4TptAddr.address = 0x0A000101;
        src.u.ipv4TptAddr.address = kIf0;
        Pst p{};
        return HiUiHitUDatReq(&p, 0, 0, &rem, &src, hp, nullptr, m);
    }
    // Completes the oldest frame in flight, taking it off the list before the notification. The
    // list must not be empty, since front() would then be undefined.
    void completeOne(U32 status = 0)
    {
        ssfake::Sock *s = adapterSock();
        RXTXD *f = s->sent.front();
        s->sent.erase(s->sent.begin());
        vsockif_notif(adapterKey(), 1, f, status);
    }
};

TEST_F(AdapterTest, SocketOnIpRouterWithProtocol132)
{
    ssfake::Sock *s = adapterSock();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->resType, 2u);
    EXPECT_EQ(s->demux, 132u);
    EXPECT_EQ(s->limit, 256u);
    EXPECT_TRUE(s->rxPool);
    EXPECT_EQ(s->rxParm.bufcnt, 256u);
    // The name has to end in these 14 characters; what precedes them is left open.
    EXPECT_EQ(s->name.find("_IP_Router_132"), s->name.size() - 14);
    EXPECT_EQ(sgAdapter.vsock->state, SG_VS_ATTACHING);
    EXPECT_EQ(itUser.genSta.haState, 1);
    adapterReady();
    EXPECT_TRUE(s->enabled);
}

TEST_F(AdapterTest, NotificationsInTheWrongStateChangeNothing)
{
    struct {
        U32 type;
        const char *text;
    } cases[] = {
        {0, "for RX notif"}, {1, "for TX COMPLETE notif"}, {2, "for ENABLED notif"}, {3, "DISABLED_NOTIF"},
        {5, "DETACH_NOTIF"}, {9, "unknown notification type"},
    };
    for (auto c : cases) {
        // Cleared for each case, so that the count of 1 belongs to this notification alone.
        ssfake::board().alarms.clear();
        vsockif_notif(adapterKey(), c.type, c.type == 0 ? packet({1, 2, 3, 4}) : nullptr, 0);
        EXPECT_EQ(alarms(0x4B01, c.text), 1) << c.type;
        EXPECT_EQ(sgAdapter.vsock->state, SG_VS_ATTACHING);
    }
    // Type 4 is accepted while attaching, and with this status it does change the state, to
    // failed.
    vsockif_notif(adapterKey(), 4, nullptr, 0x0C000007);
    EXPECT_EQ(sgAdapter.vsock->state, SG_VS_FAILED);
    EXPECT_EQ(alarms(0x4B01, "failed to attach"), 1);
}

TEST_F(AdapterTest, FlowControlOnceOnAt255AndOnceOffAt10)
{
    adapterReady();
    cfgGen();
    cfgSctSap();
    interfacesUp();
    cfgTSap();
    SbSctAssocCb *as = nullptr;
    ASSERT_TRUE(sbAlloc(reinterpret_cast<void **>(&as), sizeof *as));
    cmInitTimers(&as->timer, 1);
    // SbVsockCongInd walks assocCb, so one bare block in slot 0 is enough to watch lowerFlc
    // change.
    sbGlobalCb.assocCb[0] = as;
    for (int i = 1; i <= 256; i++) {
        ASSERT_EQ(send(outgoing()), ROK) << i;
        // Flow control starts with the 255th send and must still be on after the 256th, though it
        // is announced once.
        EXPECT_EQ(as->lowerFlc != 0, i >= 255) << i;
    }
    EXPECT_EQ(prints("Start Flow Control"), 1);
    EXPECT_EQ(sgAdapter.vsock->curQLen, 0); // 256 counted modulo 256
    // the 257th: the kernel holds 256, the send is refused and the count stays
    Buffer *m = outgoing();
    EXPECT_EQ(send(m), RFAILED);
    EXPECT_EQ(alarms(0x4B01, "TX overrun occured"), 1);
    EXPECT_EQ(sgAdapter.vsock->curQLen, 0);
    // After a refusal pData points at the Buffer itself again and not at its data, and m still
    // belongs to the caller, which releases it.
    EXPECT_EQ(static_cast<RXTXD *>(m->bufferHdr.frameptr)->pData, reinterpret_cast<U8 *>(m));
    SPutMsg(m);
    // 256 frames are in flight while the count reads 0. After 245 completions 11 remain and flow
    // control is still on; the 246th leaves 10 and lifts it.
    for (int done = 1; done <= 246; done++) {
        completeOne();
        EXPECT_EQ(as->lowerFlc != 0, done < 246) << done;
    }
    EXPECT_EQ(sgAdapter.vsock->curQLen, 10);
    EXPECT_EQ(prints("End Flow Control"), 1);
    // Draining the last ten must not announce the end a second time.
    while (!adapterSock()->sent.empty())
        completeOne();
    EXPECT_EQ(prints("End Flow Control"), 1);
}

TEST_F(AdapterTest, TransmitCompletionsAlarmOnlyForUnexpectedErrors)
{
    adapterReady();
    struct {
        U32 status;
        int alarms;
    } cases[] = {{0, 0}, {0x1C00001D, 0}, {0x1C000014, 0}, {0x0C000002, 1}};
    // The first three statuses pass silently and the last raises one alarm, yet in each case the
    // frame is freed and the count returns to 0.
    for (auto c : cases) {
        ssfake::board().alarms.clear();
        ASSERT_EQ(send(outgoing()), ROK);
        // Taken after the send, so the drop by one is the completion releasing the sent frame.
        int live = ssfake::board().liveFrames;
        completeOne(c.status);
        EXPECT_EQ(alarms(0x4B01, "TX fail notif"), c.alarms) << std::hex << c.status;
        EXPECT_EQ(ssfake::board().liveFrames, live - 1);
        EXPECT_EQ(sgAdapter.vsock->curQLen, 0);
    }
}

TEST_F(AdapterTest, SentInPlaceWithTosOnlyWhenPresent)
{
    adapterReady();
    Buffer *m = outgoing(20);
    // Looked up before the send, because an accepted send hands m over.
    RXTXD *f = static_cast<RXTXD *>(m->bufferHdr.frameptr);
    const U8 *first = m->buffer + m->start;
    CmIpHdrParm hp{};
    hp.type = CM_TPTADDR_IPV4;
    // The value 0x48 is set but marked absent, so the frame's tos must stay 0 until pres becomes 1
    // below.
    hp.ipv4.tos = {0, 0x48, 0};
    ASSERT_EQ(send(m, &hp), ROK);
    // The frame points at the first data byte inside the Buffer, which shows that nothing was
    // copied.
    EXPECT_EQ(f->pData, first);
    EXPECT_EQ(f->length, 20u);
    EXPECT_EQ(f->protSpec.protType, static_cast<U32>(RXTXD_PROT_TYPE_IP));
    EXPECT_EQ(f->protSpec.prot.ip.tos, 0);
    hp.ipv4.tos.pres = 1;
    Buffer *m2 = outgoing(20);
    RXTXD *f2 = static_cast<RXTXD *>(m2->bufferHdr.frameptr);
    ASSERT_EQ(send(m2, &hp), ROK);
    EXPECT_EQ(f2->protSpec.prot.ip.tos, 0x48);
    EXPECT_EQ(f2->srcDevice, kIf0);
    // With this option bit set the source address is no longer put into srcDevice.
    ssRt.brd.taskOpts = 0x4;
    Buffer *m3 = outgoing(20);
    RXTXD *f3 = static_cast<RXTXD *>(m3->bufferHdr.frameptr);
    ASSERT_EQ(send(m3), ROK);
    EXPECT_EQ(f3->srcDevice, 0u);
}

TEST_F(AdapterTest, AReceivedPacketBecomesABufferInItsDescriptor)
{
    for (U32 n : {4u, 12u, 100u, 1480u}) {
        Bytes pkt(n);
        // Neighbouring bytes differ, so data shifted by a byte would fail the comparison.
        for (U32 i = 0; i < n; i++)
            pkt[i] = static_cast<U8>(i * 7);
        RXTXD *f = packet(pkt);
        Buffer *b = sgRxBuffer(f);
        ASSERT_NE(b, nullptr) << n;
        // The data begins 40 bytes into the buffer, so a 4-byte packet runs from 40 to 44.
        EXPECT_EQ(b->start, 40) << n;
        EXPECT_EQ(b->end, static_cast<S16>(40 + n)) << n;
        EXPECT_EQ(b->bufferHdr.frameptr, f);
        EXPECT_EQ(b->bufferHdr.buftype, SS_BUF_POOL);
        EXPECT_EQ(memcmp(b->buffer + 40, pkt.data(), n), 0) << n;
        MsgLen len = 0;
        SFndLenMsg(b, &len);
        EXPECT_EQ(len, static_cast<MsgLen>(n));
        SPutMsg(b); // released through its descriptor
    }
    EXPECT_EQ(ssfake::board().liveFrames, 0);
}

TEST_F(AdapterTest, ReceivedPacketsOfTheWrongKindOrStatus)
{
    adapterReady();
    Bytes pkt(77, 0x3C);
    // A type other than kSgVsockType makes the adapter reject the packet; it is restored below for
    // the next two cases.
    sgAdapter.vsock->type = 0;
    vsockif_notif(adapterKey(), 0, packet(pkt), 0);
    EXPECT_EQ(alarms(0x4B00, "UNKNOWN packet type received"), 1);
    sgAdapter.vsock->type = kSgVsockType;
    // the layer is not configured: refused there, once the Buffer was made
    vsockif_notif(adapterKey(), 0, packet(pkt), 0);
    ssfake::board().alarms.clear();
    vsockif_notif(adapterKey(), 0, packet(pkt), 0x0C000002);
    EXPECT_EQ(alarms(0x4B01, "receive error"), 1);
    // All three packets, of unknown type, refused by the layer and with an error status, must have
    // been released.
    EXPECT_EQ(ssfake::board().liveFrames, 0);
}

} // namespace
