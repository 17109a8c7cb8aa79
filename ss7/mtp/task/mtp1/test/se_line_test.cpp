// The level-1 glue over the kernel's own MTP1 channel API and level-1 driver, on the line fixture
// with its two test ports crossed on the QE's stream: MTP2's links 0 and 1 on ports 1 and 2, a
// message buffer out on one as a kernel frame and back to MTP2 with its indexes, the far link
// receiving it, and a repeated LSSU reaching MTP2 once.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "linefx.h"
#include "mtp1glue/se.h"
#include "mtp1test.h"
#include "plat/qe_line.h"
#include "ss_rtint.h"
#include "ss_testrt.h"

namespace {

using Bytes = std::vector<U8>;

// Message buffers in kernel frames, as the runtime keeps them: the Buffer at the frame's data.
void *framePool;
Buffer *frameGet(void *)
{
    RXTXD *fr = rxtxd_allocate(framePool);
    if (fr == nullptr)
        return nullptr;
    Buffer *b = reinterpret_cast<Buffer *>(fr->pData);
    b->bufferHdr.frameptr = fr;
    b->bufferHdr.buftype = SS_BUF_POOL;
    return b;
}
void framePut(void *, Buffer *b)
{
    if (b->bufferHdr.frameptr != nullptr)
        rxtxd_deallocate(static_cast<RXTXD *>(b->bufferHdr.frameptr));
}
const SsMsgPool kFrames = {frameGet, framePut, nullptr};
const SsRtOps kRec = {sstest::recPost,  sstest::recError,   sstest::recLog,    sstest::recPrint,
                      sstest::recTrace, sstest::recGetSBuf, sstest::recPutSBuf};

struct Seen {
    SuId link;
    Bytes su;
};
std::vector<Seen> *ind;
std::vector<std::pair<Buffer *, U32>> *cfm;
int conCfms;

const SeUpperOps kUp = {
    [](Pst *, SuId) -> S16 { return conCfms++, ROK; },
    [](Pst *, SuId l, Buffer *m) -> S16 {
        ind->push_back({l, sstest::content(m)});
        SPutMsg(m);
        return ROK;
    },
    [](Pst *, SuId, Buffer *m, U32 st) -> S16 {
        cfm->push_back({m, st});
        return ROK;
    },
    [](Pst *, SuId, U8, U32) -> S16 { return ROK; },
    [](Pst *, SuId, U8) -> S16 { return ROK; },
};

class GlueOnLevel1 : public mtp1test::Mtp1Test {
protected:
    sstest::Recorder rec;
    std::vector<Seen> seen;
    std::vector<std::pair<Buffer *, U32>> done;

    void SetUp() override
    {
        mtp1test::Mtp1Test::SetUp();
        sstest::recorder() = &rec;
        ind = &seen;
        cfm = &done;
        conCfms = 0;
        SSetRtOps(&kRec);
        SSetMsgPool(&kFrames);
        ssRt.brd.numSs7Links = 8; // the board's count the glue checks ports against
        seSetKernelOps(seKernelExports());
        seSetUpperOps(&kUp);
        plat_qe_tdm_loop(PLAT_QE_LOOP_CROSS);
    }
    void TearDown() override
    {
        linefx::in_task([&] {
            for (auto &d : done)
                SPutMsg(d.first);
            seResetGlue();
        });
        plat_qe_tdm_loop(PLAT_QE_LOOP_NONE);
        seSetUpperOps(nullptr);
        seSetKernelOps(nullptr);
        SSetMsgPool(nullptr);
        SSetRtOps(nullptr);
        sstest::recorder() = nullptr;
        ssRt.brd.numSs7Links = 0;
        mtp1test::Mtp1Test::TearDown();
    }
    bool until(const std::function<bool()> &pred, uint32_t ms)
    {
        for (uint32_t i = 0; i < ms && !pred(); i++)
            linefx::advance(1);
        return pred();
    }
    // link N on TDM port N + 1: configured, bound, connected
    void link(S16 n)
    {
        LnkMtp1Cfg l;
        memset(&l, 0, sizeof l);
        l.linkNum = n;
        l.baud = 18;
        l.portNum = static_cast<U8>(n + 1);
        l.portType = SE_PORT_TDM;
        l.suerm_d_rate = 256;
        l.suerm_thresh = 64;
        l.aerm_thresh_n = 4;
        l.aerm_thresh_e = 1;
        l.numFlg = 1;
        l.mtp3LabelSize = 4;
        SdHdr h;
        memset(&h, 0, sizeof h);
        ASSERT_EQ(mtp1LinkCfg(1, &l, &h), SE_OK);
        Pst p;
        memset(&p, 0, sizeof p);
        p.srcEnt = 22;
        ASSERT_EQ(SeUiMacBndReq(&p, n, n), ROK);
        ASSERT_EQ(SeUiMacConReq(&p, n), ROK);
    }
    Buffer *su(const Bytes &b)
    {
        Buffer *m = nullptr;
        EXPECT_EQ(SGetMsg(0, 0, &m), ROK);
        if (m != nullptr)
            SAddPstMsgMult(b.data(), static_cast<MsgLen>(b.size()), m);
        return m;
    }
};

TEST_F(GlueOnLevel1, FramesOutAndInWithTheirIndexes)
{
    Buffer *msu = nullptr;
    S16 start = 0, end = 0;
    const Bytes unit = {0x81, 0x82, 9, 0x83, 1, 2, 3, 4, 5, 6, 7, 8};
    linefx::in_task([&] {
        ASSERT_EQ(rxtxd_pool_create(&framePool, sizeof(Buffer), nullptr,
                                    const_cast<char *>("glue test buffers")), 0u);
        MTP1_ATTACH_CTL ctl;
        memset(&ctl, 0, sizeof ctl);
        ctl.suermNotif = mtpCommSuermNotif;
        ctl.aermNotif = mtpCommAermNotif;
        ctl.rxNotif = mtpCommRxNotif;
        ctl.txNotif = mtpCommTxNotif;
        ASSERT_EQ(mtp1CommAttach(&ctl), 0u);
        ASSERT_EQ(mtp1test::DefinePort(1), 0u);
        ASSERT_EQ(mtp1test::DefinePort(2), 0u);
        ASSERT_EQ(mtp1cfg(1, 0), SE_OK);
        link(0);
        link(1);
        // the kernel's records carry the glue's configuration
        const MTP1CFG &k = static_cast<MTP1_CHAN *>(mtp1CommCtl->chanTable[1])->mtp1Cfg;
        EXPECT_EQ(k.portNumber, 1u);
        EXPECT_EQ(k.flags, MTP1CFG_FISU | MTP1CFG_SUFILTER | MTP1CFG_FLAGS);
        EXPECT_EQ(k.speed, 64000u);
        EXPECT_EQ(k.buflen, 400u);
        msu = su(unit);
        ASSERT_NE(msu, nullptr);
        start = msu->start;
        end = msu->end;
        Pst p;
        memset(&p, 0, sizeof p);
        ASSERT_EQ(SeUiMacDatReq(&p, 0, msu), ROK);
    });
    EXPECT_EQ(conCfms, 2);
    ASSERT_TRUE(until([&] { return !done.empty(); }, 2000)) << "no transmit confirmation";
    EXPECT_EQ(done[0].first, msu);
    EXPECT_EQ(done[0].second, 0u);
    EXPECT_EQ(msu->start, start);
    EXPECT_EQ(msu->end, end);
    EXPECT_EQ(sstest::content(msu), unit);
    ASSERT_TRUE(until([&] { return !seen.empty(); }, 2000)) << "nothing received";
    EXPECT_EQ(seen[0].link, 1);
    EXPECT_EQ(seen[0].su, unit);

    // an SIOS, repeated by level 1 until the next unit: link 1's MTP2 hears it once
    seen.clear();
    linefx::in_task([&] {
        Pst p;
        memset(&p, 0, sizeof p);
        ASSERT_EQ(SeUiMacDatReq(&p, 0, su({0x81, 0x83, 1, 3})), ROK);
    });
    until([&] { return false; }, 200);
    size_t sios = 0;
    for (const Seen &s : seen)
        sios += s.su == Bytes{0x81, 0x83, 1, 3};
    EXPECT_EQ(sios, 1u); // (the far channel's own filter and the glue's keep the repeats out)
}

} // namespace

extern "C" S16 rkowrap_init(U32, U32) { return ROK; }
extern "C" const char *rkowrap_emsg(U32, Reason) { return nullptr; }
