// The sigtran module on the kernel: its task on a simulated board, its host ports on a loopback
// "HBUS" where the host's layer manager (channel 14) and trace reader (channel 47) sit, and the
// board's IP stack played by a loopback "IP_Router" (resource type 2) that hands the module's
// socket (protocol 132) packets from a peer and keeps what it sends. The layer is configured and
// bound over the host channel, and packets are counted, traced and, with a bad checksum, dropped.
#include "sb.h"
#include "hi.h"
#include "sg_frame.h"

#include "../../shared/ss_rtint.h"
#include "rko/mailbox.h"
#include "rko/sysinfo.h"
#include "rko/task.h"
#include "ss7/ss_hframe_host.h"
#include "vsock_fixture.h"
#include "vsock_loopback.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

extern "C" S16 rkowrap_init(U32 board, U32)
{
    static const U8 key[sigtran::kRandomKeyLen] = {7, 7, 7};
    sigtran::sgRegister(board, key);
    return ROK;
}

extern "C" const char *rkowrap_emsg(U32 errcode, Reason) { return sigtran::sgErrorText(errcode); }

namespace {

constexpr UINT32 kResIpRouter = 2;
constexpr U32 kPeer = 0x0A4F0001, kOwn = 0x0A4F0002;

UINT32 hHbus, hIp;
TCB *loopTask;

using Bytes = std::vector<U8>;

// A 16-octet SCTP packet: a 12-octet common header with the tag in octets 4 to 7, then one chunk
// that is only its 4-octet header. Tag 0x11223344 puts 0x11 in octet 4, which the trace check
// looks for.
Bytes packet(U32 tag, bool goodCrc)
{
    Bytes p{0x0B, 0x59, 0x0B, 0x59, static_cast<U8>(tag >> 24), static_cast<U8>(tag >> 16),
            static_cast<U8>(tag >> 8), static_cast<U8>(tag), 0, 0, 0, 0, 0x3F, 0, 0, 4};
    // The checksum is taken while its field, octets 8 to 11, is still zero, and only then written
    // there. A bad packet gets the same value with one bit flipped, so it can't match by chance.
    U32 crc = sigtran::sbPacketCrc(p.data(), static_cast<U32>(p.size()));
    cmImgSetU32(p.data(), 8, goodCrc ? crc : crc ^ 0x01000000);
    return p;
}

// The loopback ports and sockets are worked from one task: SetUp creates them there, and ask and
// fromPeer post their injections to it through inLoop. Results come back by way of the two
// recorders, which are read once the kernel has run.
class SgBoardTest : public vsx::LayerTest {
protected:
    vsx::Recorder manager, tracer;
    UINT32 lmSock = 0, trcSock = 0;

    void SetUp() override
    {
        vsx::LayerTest::SetUp();
        if (sysinfoGet() == nullptr) {
            ASSERT_EQ(sysi_init(), 0u);
        }
        sysinfoGet()->general.eth_count = 0; // no mate-board ports: the layers' UDP is not played
        sysinfoGet()->general.cpnum = 3;
        kfx::spawn("$mailbox", tsk_mail, 3);
        loopTask = kfx::spawn_fn("loop", 4, [this] {
            vsx::task_setup();
            ASSERT_EQ(loopback_register(SS_RES_HBUS), 0u);
            ASSERT_EQ(loopback_create(SS_RES_HBUS, "HBUS", nullptr, &hHbus), 0u);
            ASSERT_EQ(loopback_register(kResIpRouter), 0u);
            const LOOPCFG ip = {0, 1, 0}; // what the module sends stays here
            ASSERT_EQ(loopback_create(kResIpRouter, "IP_Router", &ip, &hIp), 0u);
            // Channel 14 feeds manager and channel 47 feeds tracer: the recorder's key goes along
            // with the shared vsx::notif, which keeps the two sockets' events apart.
            for (auto [ch, rec, sock] : {std::tuple{14u, &manager, &lmSock}, std::tuple{47u, &tracer, &trcSock}}) {
                ASSERT_EQ(vsockCreate(const_cast<char *>(ch == 14 ? "lm" : "trc"), sock, 0), 0u);
                RESADDR a = vsx::single_addr(ch);
                ASSERT_EQ(vsockAttach(*sock, SS_RES_HBUS, const_cast<char *>("HBUS"), rec->key(), &a, vsx::notif, 0),
                          0u);
                ASSERT_EQ(vsockEnable(*sock, 0), 0u);
            }
        });
        TCB *mod = kfx::spawn_fn("sigtran", 10, [] {
            SsBoard b;
            ssKernelBoard(&b);
            ssRtStart(ssKernelIo(), &b);
            ssRtServe();
        });
        mod->cmd_options = SS_OPT_HOST256;
        kfx::run();
    }

    void inLoop(std::function<void()> fn)
    {
        // The job goes on the heap because only its pointer travels in the message. It may refer
        // to the caller's locals, since kfx::run works it off before this returns; ask also counts
        // on the answers being recorded by then.
        auto *job = new std::function<void()>(std::move(fn));
        ASSERT_EQ(rko_send_msg(loopTask, SQE_PRIO_STANDARD, SVCQ_USER, job), 0u);
        kfx::run();
    }

    // A request of the manager (event, three octets, the image) to channel 22; the answers'
    // events and images, in order.
    std::vector<std::pair<U8, SbMgmt>> ask(U8 event, const SbMgmt &m)
    {
        // Events recorded earlier are passed over, so the result holds what this request brought
        // about.
        size_t before = manager.events.size();
        // Octet 0 is the event, octets 1 to 3 stay zero and the image starts at octet 4; the
        // confirmations are read with the same offsets.
        ss7hf::Bytes content(4 + LSB_MGMT_LEN, 0);
        content[0] = event;
        memcpy(content.data() + 4, m.img, LSB_MGMT_LEN);
        ss7hf::Bytes f = ss7hf::Frame(content);
        inLoop([&] { EXPECT_EQ(loopback_inject(hHbus, 22, 14, f.data(), static_cast<UINT32>(f.size()), 0, 0), 0u); });
        std::vector<std::pair<U8, SbMgmt>> out;
        for (size_t i = before; i < manager.events.size(); i++) {
            const vsx::Event &e = manager.events[i];
            if (e.type != VSOCK_NOTIF_RX)
                continue;
            ss7hf::Bytes c;
            EXPECT_TRUE(ss7hf::Content(ss7hf::Bytes(e.bytes.begin(), e.bytes.end()), &c));
            EXPECT_EQ(c.size(), static_cast<size_t>(LSB_CFM_LEN));
            // Zeroed first, so an answer of the wrong length yields an all-zero image. It is still
            // added to the result, which keeps the count and order of the answers true for the
            // caller.
            SbMgmt a{};
            if (c.size() == LSB_CFM_LEN)
                memcpy(a.img, c.data() + 4, LSB_CFM_IMG_LEN);
            out.push_back({c.empty() ? U8(0) : c[0], a});
        }
        return out;
    }

    static SbMgmt image(S16 elmnt)
    {
        SbMgmt m{};
        SbHead h{};
        h.hdr.elmId.elmnt = elmnt;
        sbImgSetHead(&m, &h);
        return m;
    }
    static U16 status(const SbMgmt &m) { return cmImgGetU16(m.img, SB_OFF_STATUS); }

    void configure()
    {
        SbMgmt g = image(STSBGEN);
        SbGenCfg gen{};
        gen.serviceType = 9;
        gen.maxNmbSctSaps = gen.maxNmbTSaps = 1;
        gen.maxNmbEndp = gen.maxNmbAssoc = 2;
        gen.maxNmbSrcAddr = 4;
        gen.maxNmbTxChunks = gen.maxNmbRxChunks = 64;
        gen.timeRes = 1;
        gen.traceMask = 1; // packet trace on
        gen.smPst.dstEnt = 14;
        gen.reConfig.keyTm = 60000;
        sbImgSetGenCfg(&g, &gen);
        auto a = ask(EVTLSBCFGREQ, g);
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(status(a[0].second), LCM_PRIM_OK);
        SbMgmt t = image(STSBTSAP);
        SbTSapCfg tsap{};
        tsap.swtch = 1;
        tsap.sel = 1;
        tsap.reConfig.maxBndRetry = 3;
        tsap.reConfig.tIntTmr = 1000;
        sbImgSetTSapCfg(&t, &tsap);
        a = ask(EVTLSBCFGREQ, t);
        // The SAP's configuration brings two answers in a fixed order, a control confirmation and
        // then its own, where the general one brought a single answer.
        ASSERT_EQ(a.size(), 2u);
        EXPECT_EQ(a[0].first, EVTLSBCNTRLCFM);
        EXPECT_EQ(status(a[0].second), LCM_PRIM_OK);
        EXPECT_EQ(a[1].first, EVTLSBCFGCFM);
        EXPECT_EQ(status(a[1].second), LCM_PRIM_OK);
    }

    void fromPeer(const Bytes &p)
    {
        inLoop([&] { EXPECT_EQ(loopback_inject_from(hIp, kPeer, 132, 0, p.data(), static_cast<UINT32>(p.size())), 0u); });
    }
};

// Three packets go in: a good one, one with a bad checksum and one too short for an SCTP header.
// Each raises a different counter by one, while the trace grows by one each time, so tracing can't
// depend on the checksum being right.
TEST_F(SgBoardTest, SocketOnIpRouterIsReadyAndPacketsAreCountedTracedOrDropped)
{
    ASSERT_NE(sigtran::sgAdapter.vsock, nullptr);
    EXPECT_EQ(sigtran::sgAdapter.vsock->state, sigtran::SG_VS_READY);
    configure();
    fromPeer(packet(0x11223344, true));
    EXPECT_EQ(sigtran::sbRxCounts.packets, 1u);
    ASSERT_EQ(tracer.count(VSOCK_NOTIF_RX), 1);
    ss7hf::Bytes c;
    const vsx::Event *t = tracer.last(VSOCK_NOTIF_RX);
    ASSERT_TRUE(ss7hf::Content(ss7hf::Bytes(t->bytes.begin(), t->bytes.end()), &c));
    ASSERT_EQ(c.size(), static_cast<size_t>(LSB_CFM_LEN));
    EXPECT_EQ(c[0], EVTLSBTRCIND);
    // The trace gives the length of the whole packet, 12 header octets plus the chunk's 4.
    EXPECT_EQ(cmImgGetU16(c.data() + 4, LSB_OFF_TRCLEN), 16);
    EXPECT_EQ(c[4 + LSB_OFF_EVNTPARM + 4], 0x11);

    fromPeer(packet(0x11223344, false));
    EXPECT_EQ(sigtran::sbRxCounts.badChecksum, 1u);
    fromPeer({1, 2, 3});
    EXPECT_EQ(sigtran::sbRxCounts.released, 1u);
    EXPECT_EQ(sigtran::sbRxCounts.packets, 1u);
    EXPECT_EQ(tracer.count(VSOCK_NOTIF_RX), 3); // every received packet traced

    // the statistics count the good packet's octets
    SbMgmt s = image(STSBGEN);
    auto a = ask(EVTLSBSTSREQ, s);
    ASSERT_EQ(a.size(), 1u);
    SbSts st{};
    sbImgGetSts(&a[0].second, STSBGEN, &st);
    // Of the 35 octets that came in (16, 16 and 3), just the first packet's 16 count.
    EXPECT_EQ(st.u.genSts.sbByteSts.bytesRx, 16u);
}

TEST_F(SgBoardTest, BeforeTheConfigurationAPacketIsReleased)
{

    // The checksum is right, so it is the lack of a configuration that keeps the count at zero.
    // Nothing is traced either, as the trace mask arrives with the general configuration.
    fromPeer(packet(1, true));
    EXPECT_EQ(sigtran::sbRxCounts.packets, 0u);
    EXPECT_EQ(tracer.count(VSOCK_NOTIF_RX), 0);
}

} // namespace
