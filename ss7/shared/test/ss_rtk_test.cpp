// The runtime on the kernel: a module task with two layers on a simulated board, its host ports
// on a loopback "HBUS", its mate-board ports on a loopback "UDP" that plays the mate, its
// mailboxes on the board's own mailbox resource, and its timers on the virtual clock.

#include "../ss_rtint.h"
#include "rko/mailbox.h"
#include "rko/rkoctx.h"
#include "rko/sysinfo.h"
#include "rko/task.h"
#include "ss7/ss_hframe_host.h"
#include "ss7/ss_rt.h"
#include "vsock_fixture.h"
#include "vsock_loopback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Seen {
    Ent to;
    Pst pst;
    std::string content;
};
std::vector<Seen> seen;
std::vector<Seen> stateEvents; // runtime events without a Buffer
int ticks;
TCB *modTask;
UINT32 hHbus, hUdp;
TCB *loopTask;

std::string contentOf(Buffer *m)
{
    return std::string(reinterpret_cast<const char *>(&m->buffer[m->start]),
                       static_cast<size_t>(m->end - m->start));
}

S16 tick();

// Echo layers: host requests come back to the channel they came from; event 0x51 is passed on
// to entity 21 through the mailboxes, 0x52 to entity 21 on the mate board.
S16 echoAct(Ent me, Pst *pst, Buffer *m)
{
    if (m == nullptr) {
        stateEvents.push_back({me, *pst, {}});
        return ROK;
    }
    seen.push_back({me, *pst, contentOf(m)});
    Pst r;
    memset(&r, 0, sizeof r);
    r.srcEnt = me;
    r.event = pst->event;
    if (me == 20 && pst->event == 0x51) {
        r.dstEnt = 21;
        r.dstInst = pst->dstInst;
    } else if (me == 20 && pst->event == 0x52) {
        r.dstEnt = 21;
        r.dstInst = pst->dstInst;
        r.dstProcId = PROCIDMATE;
    } else if (me == 20 && pst->event == 0x53) {
        SDeregTmr(0, 0, 2, tick); // the module's timer
        SPutMsg(m);
        return ROK;
    } else if (pst->srcInst == 0 && pst->dstProcId == 0 && pst->event < 0x50) {
        r.dstEnt = pst->srcEnt; // back to the host channel
    } else {
        SPutMsg(m);
        return ROK;
    }
    SPstTsk(&r, m);
    return ROK;
}
S16 act20(Pst *p, Buffer *m) { return echoAct(20, p, m); }
S16 act21(Pst *p, Buffer *m) { return echoAct(21, p, m); }
S16 tick()
{
    ticks++;
    return ROK;
}

} // namespace

extern "C" S16 rkowrap_init(U32, U32)
{
    SRegTsk(21, 0, 0, 0, act21);
    SRegTsk(20, 0, 0x100, 0, act20);
    SRegTmr(0, 0, 2, tick);
    return ROK;
}

extern "C" const char *rkowrap_emsg(U32, Reason) { return nullptr; }

namespace {

class RtkTest : public vsx::LayerTest {
protected:
    vsx::Recorder host;
    UINT32 hostSock = 0;

    void SetUp() override
    {
        vsx::LayerTest::SetUp();
        seen.clear();
        stateEvents.clear();
        ticks = 0;
        if (sysinfoGet() == nullptr) {
            ASSERT_EQ(sysi_init(), 0u);
        }
        sysinfoGet()->general.eth_count = 1;
        sysinfoGet()->general.cpnum = 2;
        sysinfoGet()->ip.mateIpAddr = QZIP_ADDR{0x44444444, {0x0A000002}};
        kfx::spawn("$mailbox", tsk_mail, 3);
        loopTask = kfx::spawn_fn("loop", 4, [this] {
            vsx::task_setup();
            ASSERT_EQ(loopback_register(SS_RES_HBUS), 0u);
            ASSERT_EQ(loopback_create(SS_RES_HBUS, "HBUS", nullptr, &hHbus), 0u);
            ASSERT_EQ(loopback_register(SS_RES_UDP), 0u);
            // what goes to the mate comes back from the mate's address, as the mate would send it
            const LOOPCFG mate = {0, 0, 1};
            ASSERT_EQ(loopback_create(SS_RES_UDP, "UDP", &mate, &hUdp), 0u);
            // the host program: a socket on channel 0x40
            ASSERT_EQ(vsockCreate(const_cast<char *>("host"), &hostSock, 0), 0u);
            RESADDR a = vsx::single_addr(0x40);
            ASSERT_EQ(vsockAttach(hostSock, SS_RES_HBUS, const_cast<char *>("HBUS"), host.key(), &a,
                                  vsx::notif, 0),
                      0u);
            ASSERT_EQ(vsockEnable(hostSock, 0), 0u);
        });
        modTask = kfx::spawn_fn("ss7mod", 10, [] {
            SsBoard b;
            ssKernelBoard(&b);
            ssRtStart(ssKernelIo(), &b);
            ssRtServe();
        });
        modTask->cmd_options = SS_OPT_HOST256;
        kfx::run();
    }

    // The host writes `content` (event first) to the module's channel 20.
    void hostWrite(const std::string &content)
    {
        ss7hf::Bytes b = ss7hf::Frame(ss7hf::Bytes(content.begin(), content.end()), 6);
        std::fill(b.begin() + SS_HF_IDX, b.begin() + SS_HF_IDX + 6, 'x');
        std::string f(b.begin(), b.end());
        bool done = false;
        auto *job = new std::function<void()>([&, f] {
            EXPECT_EQ(
                loopback_inject(hHbus, 20, 0x40, f.data(), static_cast<UINT32>(f.size()), 0, 0),
                0u);
            done = true;
        });
        ASSERT_EQ(rko_send_msg(loopTask, SQE_PRIO_STANDARD, SVCQ_USER, job), 0u);
        kfx::run();
        EXPECT_TRUE(done);
    }
};

TEST_F(RtkTest, HostFrameReachesLayerAndAnswerComesBack)
{
    hostWrite(std::string("\x31hello", 6));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].to, 20);
    EXPECT_EQ(seen[0].pst.event, 0x31);
    EXPECT_EQ(seen[0].content, "hello");
    EXPECT_EQ(seen[0].pst.srcEnt, 0x40);
    const vsx::Event *rx = host.last(VSOCK_NOTIF_RX);
    ASSERT_NE(rx, nullptr);
    ASSERT_GE(rx->bytes.size(), 4u);
    size_t st = static_cast<U8>(rx->bytes[0]) << 8 | static_cast<U8>(rx->bytes[1]);
    EXPECT_EQ(rx->bytes.substr(4 + st), std::string("\x31hello", 6));
}

TEST_F(RtkTest, LayersExchangeThroughMailboxes)
{
    hostWrite(std::string("\x51"
                          "abc",
                          4));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].to, 21);
    EXPECT_EQ(seen[1].pst.srcEnt, 20);
    EXPECT_EQ(seen[1].pst.event, 0x51);
    EXPECT_EQ(seen[1].content, "abc");
}

TEST_F(RtkTest, MatePortCarriesPrimitives)
{
    hostWrite(std::string("\x52"
                          "mate",
                          5));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].to, 21);
    EXPECT_EQ(seen[1].pst.dstProcId, PROCIDMATE);
    EXPECT_EQ(seen[1].content, "mate");
}

TEST_F(RtkTest, MatePortIgnoresOtherSenders)
{
    // entity 20's primitive to entity 21, well formed, but from an address that is not the mate's
    Pst p{};
    p.srcEnt = 20;
    p.dstEnt = 21;
    p.event = 0x52;
    std::string f(kMboxHdr + 4, '\0');
    ssPutPst(reinterpret_cast<U8 *>(&f[0]), &p);
    f[kMboxMin + 3] = 4; // start 0, end 4
    bool done = false;
    auto *job = new std::function<void()>([&, f] {
        EXPECT_EQ(loopback_inject(hUdp, SS_IBC_PORT_BASE + 21, SS_IBC_PORT_BASE + 20, f.data(),
                                  static_cast<UINT32>(f.size()), 0, 0),
                  0u);
        done = true;
    });
    ASSERT_EQ(rko_send_msg(loopTask, SQE_PRIO_STANDARD, SVCQ_USER, job), 0u);
    kfx::run();
    EXPECT_TRUE(done);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(ssFindLcb(21)->ibcContext.stats.rxbad, 1u);
}

TEST_F(RtkTest, TimersFireAtTheirPeriod)
{
    int before = ticks;
    kfx::advance_ms(1000);
    EXPECT_EQ(ticks - before, 5);
}

TEST_F(RtkTest, DeregisteredTimerIsNeverCalledAgain)
{
    kfx::advance_ms(450);
    hostWrite(std::string("\x53", 1));
    int after = ticks;
    EXPECT_EQ(after, 2);
    kfx::advance_ms(1000);
    EXPECT_EQ(ticks, after);
}

TEST_F(RtkTest, NoMonitorMeansStandalone)
{
    // entity 20 asked for the monitor link; this board has no monitor's mailbox
    ASSERT_EQ(stateEvents.size(), 1u);
    EXPECT_EQ(stateEvents[0].to, 20);
    EXPECT_EQ(stateEvents[0].pst.event, 0xD4);
    EXPECT_EQ(stateEvents[0].pst.srcEnt, ENTHM);
}

} // namespace
