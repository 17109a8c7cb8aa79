// The SS7 level-1 driver on the MCC model: two ports crossed on the QE stream (or one looped
// to itself), an MTP1 owner task with the three service events and the work rings, as the SS7
// hardware resource keeps them.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "linefx.h"
#include "plat/be.h"
#include "mtp1_int.h"
#include "plat/dev.h"
#include "plat/lines.h"
#include "plat/qe_line.h"
#include "plat/regmap/qe_mcc.h"
#include "rko/gpmem.h"
#include "rko/mtp1info.h"
#include "rko/qe.h"
#include "rko/rxtxd.h"
#include "rko/ss7lev1.h"
#include "rko/svcq.h"
#include "rko/task.h"
#include "rko/tsa.h"
#include "rko/tsi.h"
#include "plat/framer_model.h"
#include "plat/regmap/addrmap.h"
#include "plat/regmap/peb22554.h"
#include "plat/regmap/qz9_tsi.h"
#include "plat/tsi_model.h"

namespace {

struct Done {
    UINT32 port;
    RXTXD *rxtxd;
    UINT32 status;
};

struct Owner {
    SS7CTX *ctx = nullptr;
    SS7_WORK_RING *ring = nullptr;
    void *txpool = nullptr, *rxpool = nullptr;
    std::vector<Done> tx;                       // transmissions handed back
    std::map<UINT32, std::vector<std::vector<UINT8>>> rx;  // frames by port
    std::map<UINT32, int> suerm, aerm;
    UINT32 resets = 0;
};

Owner *g;

UINT32 port_of(UINT32 entry)
{
    return ss7Lev1PortNum("test", g->ctx, qeMccChanFromInt(0, entry));
}

void service(void *)
{
    SS7_WORK_RING *w = g->ring;
    for (bool progress = true; progress;) {
        progress = false;
        while (w->txRing[w->txNextOut] & 0x80000000u) {
            UINT32 e = w->txRing[w->txNextOut];
            w->txRing[w->txNextOut] = 0;
            w->txNextOut = (w->txNextOut + 1) % SS7_WORK_SLOTS;
            while (RXTXD *r = ss7Lev1TxComplete(g->ctx, e))
                g->tx.push_back({r->ifNum, r, 0});
            progress = true;
        }
        while (w->rxRing[w->rxNextOut] & 0x80000000u) {
            UINT32 e = w->rxRing[w->rxNextOut];
            w->rxRing[w->rxNextOut] = 0;
            w->rxNextOut = (w->rxNextOut + 1) % SS7_WORK_SLOTS;
            if (e & SS7_INT_SUERM)
                g->suerm[port_of(e)]++;
            if (e & SS7_INT_AERM)
                g->aerm[port_of(e)]++;
            if (e & SS7_INT_RXF) {
                while (RXTXD *r = ss7Lev1Rx(g->ctx, e)) {
                    g->rx[r->ifNum].emplace_back(r->pData, r->pData + r->length);
                    rxtxd_deallocate(r);
                }
            }
            progress = true;
        }
        if (g->ctx->workLost) {
            UINT32 tx[128], rx[128];
            UINT32 n = ss7Lev1Rescan(g->ctx, tx, rx, 128);
            for (UINT32 i = 0; i < n; i++) {
                while (RXTXD *r = ss7Lev1TxComplete(g->ctx, tx[i]))
                    g->tx.push_back({r->ifNum, r, 0});
                while (RXTXD *r = ss7Lev1Rx(g->ctx, rx[i])) {
                    g->rx[r->ifNum].emplace_back(r->pData, r->pData + r->length);
                    rxtxd_deallocate(r);
                }
            }
        }
    }
}

void stuck(void *)
{
    while (RXTXD *r = ss7Lev1CleanupTx(g->ctx))
        g->tx.push_back({r->ifNum, r, MTP1_ERR_ABORTED});
}

void reset(void *)
{
    g->resets++;
    ss7Lev1Reset(g->ctx);
}

}  // namespace


namespace {

using linefx::advance;
using linefx::in_task;

MTP1CFG config(UINT32 port, UINT32 flags = MTP1_FISU | MTP1_SUFILTER)
{
    MTP1CFG c;
    memset(&c, 0, sizeof c);
    c.portNumber = port;
    c.flags = flags;
    c.buflen = 400;
    c.rxthresh = 16;
    c.sigthresh = 256;
    c.ermthresh = 64;
    memset(c.sufmask, 0xFF, sizeof c.sufmask);
    c.rxpool = g->rxpool;
    return c;
}

class Ss7 : public linefx::LineTest {
protected:
    void SetUp() override
    {
        linefx::LineTest::SetUp();
        mtp1InfoForget();
        ss7Lev1Forget();
        owner = Owner();
        g = &owner;
        in_task([this] {
            ASSERT_EQ(mtp1InfoCreate(), 0u);
            mtp1TCB = rko_task_getcurr();
            owner.ring = static_cast<SS7_WORK_RING *>(
                mem_alloc_z(sizeof(SS7_WORK_RING), MEM_TYPE_GENERAL));
            ASSERT_EQ(rxtxd_pool_create(&owner.rxpool, 400, nullptr, (char *)"ss7 rx"), 0u);
            ASSERT_EQ(rxtxd_pool_create(&owner.txpool, 400, nullptr, (char *)"ss7 tx"), 0u);
            SS7CONFIG cfg = {64, 128, 0, nullptr, owner.ring};
            owner.ctx = ss7Lev1Define(&cfg, rko_create_event(3, nullptr, service),
                                      rko_create_event(4, nullptr, stuck),
                                      rko_create_event(4, nullptr, reset));
            ASSERT_NE(owner.ctx, nullptr) << kfx::log_dump();
            ASSERT_EQ(ss7Lev1Enable(owner.ctx), 0u);
            mtp1LogRun();
        });
    }
    void TearDown() override
    {
        g = nullptr;
        mtp1InfoForget();
        ss7Lev1Forget();
        linefx::LineTest::TearDown();
    }
    // Two 64 kbit/s ports on QE slots 0 and 1, crossed.
    void crossed()
    {
        in_task([] {
            ASSERT_EQ(tsaDefinePort(1, TSA_BUS_H100, 1, 0, TSA_SPEED_64K), 0u);
            ASSERT_EQ(tsaDefinePort(2, TSA_BUS_H100, 1, 1, TSA_SPEED_64K), 0u);
        });
        plat_qe_tdm_loop(PLAT_QE_LOOP_CROSS);
        enable(1);
        enable(2);
    }
    void enable(UINT32 port, UINT32 flags = MTP1_FISU | MTP1_SUFILTER)
    {
        UINT32 st = 1;
        in_task([&] {
            MTP1CFG c = config(port, flags);
            st = ss7Lev1EnableChannel(owner.ctx, &c);
        });
        ASSERT_EQ(st, 0u) << kfx::log_dump();
    }
    RXTXD *unit(UINT32 port, UINT32 len, UINT8 seed, bool repeat = false)
    {
        RXTXD *r = rxtxd_allocate(owner.txpool);
        EXPECT_NE(r, nullptr);
        for (UINT32 i = 0; i < len; i++)
            r->pData[i] = (UINT8)(seed + i);
        if (len >= 3)
            r->pData[2] = (UINT8)(len - 3 < 63 ? len - 3 : 63);  // the length indicator
        r->length = len;
        r->ifNum = port;
        if (repeat) {
            r->protSpec.protType = RXTXD_PROT_TYPE_SS7;
            r->protSpec.prot.ss7.flags = MTP1_SS7_REPEAT;
        }
        return r;
    }
    UINT32 send(UINT32 port, UINT32 len, UINT8 seed, bool repeat = false)
    {
        UINT32 st = 1;
        in_task([&] {
            RXTXD *r = unit(port, len, seed, repeat);
            st = ss7Lev1Tx(owner.ctx, r);
            if (st != 0)
                rxtxd_deallocate(r);
        });
        return st;
    }
    void fault(UINT32 port, PLAT_MCC_FAULT f) { plat_mcc_fault(tsaGetPort(port)->mcc_chan, &f); }
    UINT32 pram16(UINT32 port, UINT32 off)
    {
        return plat_reg_read16(qeGetMccChPram(0, tsaGetPort(port)->mcc_chan) + off);
    }
    UINT32 pram32(UINT32 port, UINT32 off)
    {
        return plat_reg_read32(qeGetMccChPram(0, tsaGetPort(port)->mcc_chan) + off);
    }
    Owner owner;
};

TEST_F(Ss7, CrossedPortsCarryUnitsBothWays)
{
    crossed();
    const UINT32 lengths[] = {3, 4, 5, 6, 17, 64, 200, 287, 288};
    UINT8 seed = 1;
    for (UINT32 len : lengths) {
        ASSERT_EQ(send(1, len, seed), 0u) << len;
        ASSERT_EQ(send(2, len, (UINT8)(seed + 100)), 0u) << len;
        seed++;
    }
    advance(400);
    for (UINT32 port : {1u, 2u}) {
        UINT32 other = 3 - port;
        const auto &got = owner.rx[other];
        ASSERT_EQ(got.size(), std::size(lengths)) << "into port " << other;
        seed = 1;
        for (size_t i = 0; i < got.size(); i++, seed++) {
            ASSERT_EQ(got[i].size(), lengths[i]);
            UINT8 s = port == 1 ? seed : (UINT8)(seed + 100);
            RXTXD *want = unit(0, lengths[i], s);
            EXPECT_TRUE(std::equal(got[i].begin(), got[i].end(), want->pData)) << lengths[i];
            rxtxd_deallocate(want);
        }
    }
    EXPECT_EQ(owner.tx.size(), 2 * std::size(lengths));
    for (const Done &d : owner.tx)
        EXPECT_EQ(d.status, 0u);
    EXPECT_EQ(owner.ctx->stats.crc_err, 0u);
    EXPECT_EQ(owner.ctx->stats.rxFrames, 2 * std::size(lengths));
    // the last FISU each side sent keeps the far end's error-free count going
    in_task([this] { EXPECT_EQ(ss7Lev1StartSuerm(owner.ctx, 2), 0u); });
    advance(5);
    UINT32 before = pram32(2, SS7P_EFSUC);
    advance(50);
    EXPECT_GT(pram32(2, SS7P_EFSUC), before);
    EXPECT_EQ(owner.rx[2].size(), std::size(lengths));  // repeats are not delivered
}

// With every port of the board defined, the last one gets the held-back MCC channel 0, whose
// parameter RAM starts the table at MURAM offset 0: it carries units like any other.
TEST_F(Ss7, TheLastOfAllPortsCarriesUnitsOnChannelZero)
{
    in_task([] {
        for (UINT32 p = 1; p <= 128; p++)
            ASSERT_EQ(tsaDefinePort(p, TSA_BUS_H100, 1, p - 1, TSA_SPEED_64K), 0u) << p;
    });
    ASSERT_EQ(tsaGetPort(127)->mcc_chan, 254u);
    ASSERT_EQ(tsaGetPort(128)->mcc_chan, 0u);
    plat_qe_tdm_loop(PLAT_QE_LOOP_CROSS);  // QE slots 126 and 127: ports 127 and 128
    enable(127);
    enable(128);
    EXPECT_EQ(plat_si_channel_bits(0, 0), 8u);
    EXPECT_EQ(plat_si_channel_bits(0, 1), 8u);
    ASSERT_EQ(send(127, 40, 0x31), 0u);
    ASSERT_EQ(send(128, 41, 0x51), 0u);
    advance(20);
    ASSERT_EQ(owner.rx[128].size(), 1u);
    ASSERT_EQ(owner.rx[127].size(), 1u);
    ASSERT_EQ(owner.rx[128][0].size(), 40u);
    ASSERT_EQ(owner.rx[127][0].size(), 41u);
    RXTXD *want = unit(0, 40, 0x31);
    EXPECT_TRUE(std::equal(owner.rx[128][0].begin(), owner.rx[128][0].end(), want->pData));
    rxtxd_deallocate(want);
    want = unit(0, 41, 0x51);
    EXPECT_TRUE(std::equal(owner.rx[127][0].begin(), owner.rx[127][0].end(), want->pData));
    rxtxd_deallocate(want);
    EXPECT_EQ(owner.tx.size(), 2u);
    for (const Done &d : owner.tx)
        EXPECT_EQ(d.status, 0u);
}

// The FISU a channel repeats once its MSUs are sent carries the last MSU's sequence numbers and
// indicator bits: the far end reads a FISU's FSN as the last MSU sent, and an older one (the
// FISU's from before the MSU) as an MSU lost. The changed FISU passes the far end's filter once.
TEST_F(Ss7, TheIdleFisuAfterAnMsuCarriesItsSequenceNumbers)
{
    crossed();
    ASSERT_EQ(send(1, 3, 0x7F), 0u);  // BSN 127 BIB 0, FSN 0 FIB 1
    ASSERT_EQ(send(1, 20, 0x80), 0u); // BSN 0 BIB 1, FSN 1 FIB 1
    advance(50);
    ASSERT_EQ(owner.rx[2].size(), 3u);
    EXPECT_EQ(owner.rx[2][0], (std::vector<UINT8>{0x7F, 0x80, 0}));
    EXPECT_EQ(owner.rx[2][1].size(), 20u);
    EXPECT_EQ(owner.rx[2][2], (std::vector<UINT8>{0x80, 0x81, 0}));
    // an LSSU repeated goes on as it was
    ASSERT_EQ(send(1, 4, 0x10), 0u);
    ASSERT_EQ(send(1, 20, 0x90), 0u);
    advance(50);
    ASSERT_EQ(owner.rx[2].size(), 5u);
    EXPECT_EQ(owner.rx[2][3].size(), 4u);
    EXPECT_EQ(owner.rx[2][4].size(), 20u);
}

TEST_F(Ss7, LongUnitsAndAFullRingAreRefused)
{
    crossed();
    EXPECT_EQ(send(1, 289, 0), 0x1700000Eu);
    EXPECT_EQ(kfx::log_count("length 289 too big"), 1);
    UINT32 results[17];
    in_task([&] {
        for (UINT32 i = 0; i < 17; i++) {
            RXTXD *r = unit(1, 100, (UINT8)i);
            results[i] = ss7Lev1Tx(owner.ctx, r);
            if (results[i] != 0)
                rxtxd_deallocate(r);
        }
    });
    for (UINT32 i = 0; i < 16; i++)
        EXPECT_EQ(results[i], 0u) << i;
    EXPECT_EQ(results[16], 0x17000006u);
    UINT32 st = 0;
    in_task([&] {
        RXTXD *r = unit(99, 10, 0);
        st = ss7Lev1Tx(owner.ctx, r);
        rxtxd_deallocate(r);
    });
    EXPECT_EQ(st, 0x17000002u);
}

TEST_F(Ss7, ARepeatedUnitThenANormalOneCompleteInOrder)
{
    crossed();
    UINT32 ch1 = tsaGetPort(1)->mcc_chan, ch2 = tsaGetPort(2)->mcc_chan;
    ASSERT_EQ(send(1, 4, 0x40, true), 0u);  // an LSSU, repeated
    advance(100);
    EXPECT_TRUE(owner.tx.empty());           // still being repeated
    ASSERT_EQ(send(1, 20, 0x50), 0u);
    advance(20);
    ASSERT_EQ(owner.tx.size(), 2u);
    EXPECT_EQ(owner.tx[0].rxtxd->pData[0], 0x40);
    EXPECT_EQ(owner.tx[1].rxtxd->pData[0], 0x50);
    PLAT_MCC_STATS s1, s2;
    plat_mcc_stats(ch1, &s1);
    plat_mcc_stats(ch2, &s2);
    // an LSSU of 4 octets takes (4 + 2 + 1) x 8 bits at 64 kbit/s: 875 us
    EXPECT_GE(s1.tx_repeats, 100000u / 875u - 2);
    EXPECT_LE(s1.tx_repeats, 120000u / 875u + 2);
    EXPECT_EQ(s2.rx_repeats, s1.tx_repeats);
    ASSERT_EQ(owner.rx[2].size(), 2u);  // the repeats themselves are not delivered
    EXPECT_EQ(owner.rx[2][0][0], 0x40);
    EXPECT_EQ(owner.rx[2][1][0], 0x50);
}

TEST_F(Ss7, AnAbortHandsEveryUnitBackAfterTheCall)
{
    crossed();
    size_t during = 99;
    UINT32 st = 1;
    in_task([&] {
        for (UINT8 i = 0; i < 5; i++)
            ASSERT_EQ(ss7Lev1Tx(owner.ctx, unit(1, 200, i)), 0u);
        st = ss7Lev1TxAbort(owner.ctx, 1);
        during = owner.tx.size();
    });
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(during, 0u);
    advance(5);
    ASSERT_EQ(owner.tx.size(), 5u);
    for (const Done &d : owner.tx)
        EXPECT_EQ(d.status, 0x17000016u);
    EXPECT_TRUE(owner.rx[2].empty());
    ASSERT_EQ(send(1, 30, 7), 0u);  // the ring starts again from its base
    advance(20);
    ASSERT_EQ(owner.rx[2].size(), 1u);
    EXPECT_EQ(owner.rx[2][0][0], 7);
}

TEST_F(Ss7, InjectedErrorsAreCountedAndMerged)
{
    crossed();
    fault(2, {10, 0, 0, 0});
    for (UINT8 i = 0; i < 12; i++)
        ASSERT_EQ(send(1, 40, (UINT8)(i * 3)), 0u);
    advance(100);
    EXPECT_EQ(owner.ctx->stats.crc_err, 10u);
    EXPECT_EQ(owner.rx[2].size(), 2u);
    const MTP1_CHANLOG *cl = &mtp1InfoGet()->log.chan[2];
    int errors = 0, merged = 0;
    for (const MTP1_LOGENTRY &e : cl->entry) {
        errors += e.event == MTP1_EV_RXERROR;
        merged += e.event == MTP1_EV_RXERROR && (e.flags & MTP1_LOGF_MERGED);
    }
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(merged, 1);
    // the same through the board's fault command, as the launcher sends it
    char reply[128];
    char *argv[] = {(char *)"mcc", nullptr, (char *)"abort", (char *)"3"};
    std::string chan = std::to_string(tsaGetPort(2)->mcc_chan);
    argv[1] = chan.data();
    ASSERT_EQ(plat_mcc_fault_cmd(nullptr, 4, argv, reply, sizeof reply), 0) << reply;
    for (UINT8 i = 0; i < 3; i++)
        ASSERT_EQ(send(1, 40, i), 0u);
    advance(50);
    EXPECT_EQ(owner.ctx->stats.abt_err, 3u);
    char *bad[] = {(char *)"mcc", chan.data(), (char *)"sparkle"};
    EXPECT_EQ(plat_mcc_fault_cmd(nullptr, 3, bad, reply, sizeof reply), -1);
    EXPECT_NE(strstr(reply, "usage: mcc CHAN"), nullptr);
}

TEST_F(Ss7, MsuLossDropsOnlyUnitsLongerThanAnLssu)
{
    crossed();
    char reply[128];
    std::string chan = std::to_string(tsaGetPort(2)->mcc_chan);
    char *on[] = {(char *)"mcc", chan.data(), (char *)"msuloss", (char *)"on"};
    ASSERT_EQ(plat_mcc_fault_cmd(nullptr, 4, on, reply, sizeof reply), 0) << reply;
    ASSERT_EQ(send(1, 3, 0x7F), 0u);   // FISU
    ASSERT_EQ(send(1, 6, 0x80), 0u);   // the shortest MSU: lost
    advance(20);                       // the idle FISU after it
    ASSERT_EQ(send(1, 4, 0x10), 0u);   // LSSU
    ASSERT_EQ(send(1, 40, 0x90), 0u);  // lost
    advance(50);
    // the FISU, the idle FISU after the lost MSU (its sequence numbers), the LSSU
    ASSERT_EQ(owner.rx[2].size(), 3u);
    EXPECT_EQ(owner.rx[2][0], (std::vector<UINT8>{0x7F, 0x80, 0}));
    EXPECT_EQ(owner.rx[2][1], (std::vector<UINT8>{0x80, 0x81, 0}));
    EXPECT_EQ(owner.rx[2][2].size(), 4u);
    EXPECT_EQ(owner.ctx->stats.crc_err, 0u);
    EXPECT_EQ(owner.ctx->stats.abt_err, 0u);
    PLAT_MCC_STATS st;
    plat_mcc_stats(tsaGetPort(2)->mcc_chan, &st);
    EXPECT_EQ(st.rx_errors, 0u);
    char *off[] = {(char *)"mcc", chan.data(), (char *)"msuloss", (char *)"off"};
    ASSERT_EQ(plat_mcc_fault_cmd(nullptr, 4, off, reply, sizeof reply), 0) << reply;
    ASSERT_EQ(send(1, 20, 0xA0), 0u);
    advance(50);
    ASSERT_EQ(owner.rx[2].size(), 4u);
    EXPECT_EQ(owner.rx[2][3].size(), 20u);
}

// A 12-bit channel (an E1 high-speed link looped to itself): its FISU has 6 octets and its
// LSSU 7 or 8. The last FISU or LSSU repeats while nothing else is sent and the filter keeps the
// repeats out; after an MSU the idle FISU carries the MSU's sequence numbers and indicator bits;
// the msuloss fault drops only units longer than an LSSU.
TEST_F(Ss7, A12BitChannelRepeatsItsFisuAndLosesOnlyItsMsus)
{
    in_task([] { ASSERT_EQ(tsaDefinePort(1, TSA_BUS_LOCAL, 4, 0x7FFFFFFF, TSA_SPEED_HSL), 0u); });
    plat_qe_tdm_loop(PLAT_QE_LOOP_SELF);
    enable(1, MTP1_EXTSN | MTP1_FISU | MTP1_SUFILTER);
    UINT32 chan = tsaGetPort(1)->mcc_chan;
    auto put = [&](std::vector<UINT8> d) {
        UINT32 st = 1;
        in_task([&] {
            RXTXD *r = unit(1, (UINT32)d.size(), 0);
            memcpy(r->pData, d.data(), d.size());
            st = ss7Lev1Tx(owner.ctx, r);
            if (st != 0)
                rxtxd_deallocate(r);
        });
        return st;
    };
    const std::vector<UINT8> fisu = {0x10, 0x80, 0x20, 0x80, 0x00, 0x00};  // BSN 16, FSN 32, FIBs 1
    std::vector<UINT8> msu(20, 0x55);
    msu[0] = 0x10, msu[1] = 0x80, msu[2] = 0x21, msu[3] = 0x80, msu[4] = 14, msu[5] = 0;
    ASSERT_EQ(put(fisu), 0u);
    advance(10);
    PLAT_MCC_STATS st;
    plat_mcc_stats(chan, &st);
    EXPECT_GT(st.tx_repeats, 100u);  // 9 octets on the line each: some 36 us
    EXPECT_GT(st.rx_filtered + st.rx_repeats, 0u);
    ASSERT_EQ(put(msu), 0u);
    advance(10);
    ASSERT_EQ(owner.rx[1].size(), 3u);
    EXPECT_EQ(owner.rx[1][0], fisu);
    EXPECT_EQ(owner.rx[1][1], msu);
    EXPECT_EQ(owner.rx[1][2], (std::vector<UINT8>{0x10, 0x80, 0x21, 0x80, 0x00, 0x00}));
    // msuloss: the LSSU (7 octets) and a FISU pass, the shortest MSU (9) and a longer one do not
    PLAT_MCC_FAULT f = {};
    f.msu_loss = 1;
    fault(1, f);
    const std::vector<UINT8> lssu = {0x10, 0x80, 0x21, 0x80, 0x01, 0x00, 0x02};
    const std::vector<UINT8> shortest = {0x10, 0x80, 0x22, 0x80, 0x03, 0x00, 0x83, 0x01, 0x02};
    ASSERT_EQ(put(lssu), 0u);
    ASSERT_EQ(put(shortest), 0u);
    ASSERT_EQ(put(msu), 0u);
    ASSERT_EQ(put(fisu), 0u);
    advance(10);
    ASSERT_EQ(owner.rx[1].size(), 5u);
    EXPECT_EQ(owner.rx[1][3], lssu);
    EXPECT_EQ(owner.rx[1][4], fisu);
    plat_mcc_stats(chan, &st);
    EXPECT_EQ(st.rx_errors, 0u);
}

}  // namespace

namespace {

class Ss7Monitors : public Ss7 {
protected:
    void start_suerm(UINT32 port)
    {
        in_task([&] { EXPECT_EQ(ss7Lev1StartSuerm(owner.ctx, port), 0u); });
    }
};

TEST_F(Ss7Monitors, SuermNotifiesAtTAndNotBelow)
{
    crossed();
    ASSERT_EQ(send(1, 3, 0x11), 0u);  // a FISU: the idle unit from now on
    start_suerm(2);
    advance(10);
    fault(2, {63, 0, 0, 0});
    advance(60);
    EXPECT_EQ(owner.suerm[2], 0);
    EXPECT_GE(pram16(2, SS7P_SUERM), 62u);
    EXPECT_GT(pram32(2, SS7P_EFSUC), 0u);
    EXPECT_EQ(pram32(2, SS7P_SUEC), 63u);
    fault(2, {1, 0, 0, 0});
    advance(5);
    EXPECT_EQ(owner.suerm[2], 1);
    // a stopped monitor does not count
    in_task([&] { EXPECT_EQ(ss7Lev1StopSuerm(owner.ctx, 2), 0u); });
    fault(2, {100, 0, 0, 0});
    advance(100);
    EXPECT_EQ(owner.suerm[2], 1);
    in_task([&] { EXPECT_EQ(ss7Lev1StopSuerm(owner.ctx, 2), 0u); });  // not running: logged only
    const MTP1_CHANLOG *cl = &mtp1InfoGet()->log.chan[2];
    EXPECT_EQ(cl->entry[(cl->last & ~MTP1_LOG_NEWEST)].param[0], 0xFFFF0000u);
}

TEST_F(Ss7Monitors, AermNotifiesAtM)
{
    crossed();
    ASSERT_EQ(send(1, 4, 0x22), 0u);
    in_task([&] { EXPECT_EQ(ss7Lev1StartAerm(owner.ctx, 2, 4), 0u); });
    advance(5);
    fault(2, {3, 0, 0, 0});
    advance(20);
    EXPECT_EQ(owner.aerm[2], 0);
    EXPECT_EQ(pram16(2, SS7P_AERM_COUNT), 3u);
    fault(2, {1, 0, 0, 0});
    advance(5);
    EXPECT_EQ(owner.aerm[2], 1);
    EXPECT_EQ(owner.suerm[2], 0);
    in_task([&] { EXPECT_EQ(ss7Lev1StopAerm(owner.ctx, 2), 0u); });
    EXPECT_EQ(tsaGetPort(2) != nullptr && (ss7Lev1CPort(2)->flags & SS7_CPORT_AERM), false);
}

TEST_F(Ss7Monitors, ErroredIntervalsOnAnE1HighSpeedLink)
{
    in_task([] { ASSERT_EQ(tsaDefinePort(3, TSA_BUS_LOCAL, 0, 0x7FFFFFFF, TSA_SPEED_HSL), 0u); });
    plat_qe_tdm_loop(PLAT_QE_LOOP_SELF);
    enable(3, MTP1_GB | MTP1_FISU | MTP1_SUFILTER);
    SS7CPORT *cp = ss7Lev1CPort(3);
    ASSERT_NE(cp, nullptr);
    EXPECT_EQ(cp->flags & (SS7_CPORT_E1_HSL | SS7_CPORT_ANNEX_A), SS7_CPORT_E1_HSL);
    ASSERT_EQ(send(3, 3, 0x33), 0u);
    start_suerm(3);
    EXPECT_EQ(pram16(3, SS7P_SS7_OPT) & 0x6200u, 0x6200u);
    EXPECT_EQ(pram16(3, SS7P_SUSUER), 198u);
    EXPECT_EQ(pram16(3, SS7P_SUERM_THRESH), 794u);
    EXPECT_EQ(pram16(3, SS7P_EIM_COUNT), 11u);
    advance(5);
    fault(3, {4, 0, 0, 0});  // 4 x 198 = 792: below 794
    advance(5);
    EXPECT_EQ(owner.suerm[3], 0);
    advance(20);             // error-free intervals take it down again
    EXPECT_EQ(pram16(3, SS7P_SUERM), 0u);
    fault(3, {5, 0, 0, 0});
    advance(5);
    EXPECT_EQ(owner.suerm[3], 1);
}

TEST_F(Ss7Monitors, TheJapaneseVariantEmulatesTheAerm)
{
    in_task([] { ASSERT_EQ(tsaDefinePort(1, TSA_BUS_H100, 1, 0, TSA_SPEED_64K), 0u); });
    plat_qe_tdm_loop(PLAT_QE_LOOP_SELF);
    UINT32 st = 1;
    in_task([&] {
        MTP1CFG c = config(1, MTP1_JTT | MTP1_FISU | MTP1_SUFILTER);
        c.txdelay = 1;
        st = ss7Lev1EnableChannel(owner.ctx, &c);
    });
    ASSERT_EQ(st, 0u);
    EXPECT_EQ(pram16(1, SS7P_SUSUER2_JTTD), 2u);
    ASSERT_EQ(send(1, 3, 0x44), 0u);
    in_task([&] { EXPECT_EQ(ss7Lev1StartAerm(owner.ctx, 1, 4), 0u); });
    EXPECT_EQ(ss7Lev1CPort(1)->flags & SS7_CPORT_AERM_EMUL, SS7_CPORT_AERM_EMUL);
    EXPECT_EQ(pram16(1, SS7P_SUERM_THRESH), 1u);
    advance(10);
    EXPECT_EQ(owner.suerm[1], 0);
    fault(1, {1, 0, 0, 0});
    advance(5);
    EXPECT_EQ(owner.suerm[1], 1);  // the first error ends the proving period
}

// A poll's notification goes to the MTP1 channel API's entry point, which (nobody attached here)
// counts it among the notifications without taker.
TEST_F(Ss7Monitors, TwoPollsWithoutProgressNotify)
{
    auto polls = [] { return (int)mtp1NotifStats.lostMonitor; };
    int start = polls();
    crossed();
    ASSERT_EQ(send(1, 3, 0x55), 0u);
    start_suerm(2);
    advance(10);
    in_task([&] { EXPECT_EQ(ss7Lev1CheckSuerm(owner.ctx, 2), 0u); });
    EXPECT_EQ(polls(), start);
    plat_qe_tdm_loop(PLAT_QE_LOOP_NONE);  // nothing arrives any more
    advance(1);
    in_task([&] { ss7Lev1CheckSuerm(owner.ctx, 2); });
    advance(10);
    int before = polls();
    in_task([&] { ss7Lev1CheckSuerm(owner.ctx, 2); });
    EXPECT_EQ(polls(), before + 1);
    in_task([&] { ss7Lev1CheckSuerm(owner.ctx, 2); });
    EXPECT_EQ(polls(), before + 2);
    in_task([&] { EXPECT_EQ(ss7Lev1CheckSuerm(owner.ctx, 1), 0u); });  // SUERM not running
    EXPECT_EQ(polls(), before + 2);
}

struct EnableCase {
    const char *what;
    UINT32 port, flags;
    UINT32 expect;
    const char *log;
};

TEST_F(Ss7, EnableChecks)
{
    in_task([] {
        ASSERT_EQ(tsaDefinePort(1, TSA_BUS_H100, 1, 0, TSA_SPEED_64K), 0u);
        ASSERT_EQ(tsaDefinePort(2, TSA_BUS_H100, 1, 1, TSA_SPEED_64K), 0u);
        ASSERT_EQ(tsaDefinePort(3, TSA_BUS_LOCAL, 0, 0x7FFFFFFF, TSA_SPEED_HSL), 0u);  // E1
        ASSERT_EQ(tsaDefinePort(4, TSA_BUS_LOCAL, 8, 0x7FFFFFFF, TSA_SPEED_HSL), 0u);  // T1
        ASSERT_EQ(tsaDefinePort(5, TSA_BUS_H100, 1, 2, TSA_SPEED_64K), 0u);
    });
    enable(2);
    const UINT32 F = MTP1_FISU | MTP1_SUFILTER;
    const EnableCase cases[] = {
        {"JTT with GB", 1, MTP1_JTT | MTP1_GB, 0x17000002, "port 1 has invalid SS7 flags [0x140]"},
        {"JTT with EXTSN", 1, MTP1_JTT | MTP1_EXTSN, 0x17000002, "has invalid SS7 flags [0xC0]"},
        {"port 0", 0, F, 0x17000002, "invalid port number (0)"},
        {"port 129", 129, F, 0x17000002, "could not attach to port 129"},
        {"in use", 2, F, 0x17000002, "port 2 already in use"},
        {"no TSA port", 50, F, 0x17000002, "could not get TSA port 50"},
        {"JTT on a high-speed link", 3, MTP1_JTT | F, 0x17000005, "not supported for HSL"},
        {"EXTSN at 64 kbit/s", 1, MTP1_EXTSN | F, 0x17000005, "EXTSN for port that is not high"},
        {"GB on T1", 4, MTP1_GB | F, 0x17000005, "port 4 indicates GB mode for non-E1 HSL"},
        {"HSL on T1", 4, F, 0, nullptr},
        {"EXTSN on E1 HSL", 3, MTP1_EXTSN | F, 0, nullptr},
    };
    for (const EnableCase &c : cases) {
        UINT32 st = 1;
        in_task([&] {
            MTP1CFG cfg = config(c.port, c.flags);
            st = ss7Lev1EnableChannel(owner.ctx, &cfg);
        });
        EXPECT_EQ(st, c.expect) << c.what;
        if (c.log) {
            EXPECT_EQ(kfx::log_count(c.log), 1) << c.what << "\n" << kfx::log_dump();
        }
    }
    SS7CPORT *t1 = ss7Lev1CPort(4);
    ASSERT_NE(t1, nullptr);
    EXPECT_EQ(t1->flags & (SS7_CPORT_ANNEX_A | SS7_CPORT_E1_HSL), SS7_CPORT_ANNEX_A);
    EXPECT_EQ(pram16(4, SS7P_SUSUER), 16u);
    EXPECT_EQ(pram16(4, SS7P_SUERM_THRESH), 65u);
    EXPECT_EQ(pram16(4, SS7P_SUSUER2_JTTD), 2u);
    EXPECT_EQ(pram16(3, SS7P_SS7_OPT) & SS7_OPT_X, SS7_OPT_X);
    EXPECT_EQ(ss7Lev1CPort(1), nullptr);  // every refusal left the port free
    // the idle flags between units
    struct { UINT32 flags, numflags, mode1; } flagcases[] = {
        {F, 0, 0xB000}, {F, 1, 0xB000}, {F, 3, 0xB002}, {F | MTP1_FLGSHARE, 3, 0xB000},
        {F | MTP1_FLAGS, 0, 0xA000},
    };
    for (auto &fc : flagcases) {
        UINT32 st = 1;
        in_task([&] {
            MTP1CFG cfg = config(1, fc.flags);
            cfg.numflags = fc.numflags;
            st = ss7Lev1EnableChannel(owner.ctx, &cfg);
        });
        ASSERT_EQ(st, 0u);
        EXPECT_EQ(pram16(1, SS7P_MODE1), fc.mode1) << fc.numflags;
        in_task([&] { EXPECT_EQ(ss7Lev1DisableChannel(owner.ctx, 1), 0u); });
    }
    // the 129th relative channel slot
    owner.ctx->nextRelCport = 128;
    UINT32 st = 1;
    in_task([&] {
        MTP1CFG cfg = config(5, F);
        st = ss7Lev1EnableChannel(owner.ctx, &cfg);
    });
    EXPECT_EQ(st, 0x17000002u);
    EXPECT_EQ(kfx::log_count("port 5 failure - already at max relative CPORTS (128)"), 1);
    in_task([&] { EXPECT_EQ(ss7Lev1DisableChannel(owner.ctx, 5), 0x17000002u); });
}

TEST_F(Ss7, AGlobalErrorResetsTheMccAndBouncesEveryPort)
{
    crossed();
    in_task([&] { EXPECT_EQ(ss7Lev1StartSuerm(owner.ctx, 2), 0u); });
    in_task([&] {
        for (UINT8 i = 0; i < 3; i++)
            ASSERT_EQ(ss7Lev1Tx(owner.ctx, unit(1, 250, i)), 0u);
    });
    plat_mcc_event(SS7_MCCE_RQOV0);
    advance(2);
    EXPECT_EQ(owner.resets, 1u);
    EXPECT_EQ(owner.ctx->stats.RQOV0, 1u);
    EXPECT_EQ(kfx::log_count("Receive interrupt queue [0] overflow (MCC 1)", "ss7Isr"), 1);
    EXPECT_EQ(kfx::log_count("SS7 level-1 driver [MCC 1] Global Reset"), 1);
    ASSERT_GE(owner.tx.size(), 2u);
    size_t aborted = 0;
    for (const Done &d : owner.tx)
        aborted += d.status == 0x17000016u;
    EXPECT_GE(aborted, 2u);  // the one on the line may have made it
    for (UINT32 p : {1u, 2u}) {
        SS7CPORT *cp = ss7Lev1CPort(p);
        ASSERT_NE(cp, nullptr);
        EXPECT_EQ(cp->bounceSuccess, 1u);
        EXPECT_EQ(cp->mtp1Cfg.portNumber, p);
    }
    EXPECT_EQ(ss7Lev1CPort(2)->flags & SS7_CPORT_SUERM, SS7_CPORT_SUERM);
    EXPECT_EQ(plat_reg_read32(qeGetMccGeneral(0) + QE_MCC_MCCM), SS7_MCCE_ALL);
    for (UINT32 group = 0; group < 8; group++) {  // every group, at enable and at the reset
        PLAT_MCC_STATS s;
        plat_mcc_stats(group * 32, &s);
        EXPECT_EQ(s.init_fifos, 2u) << group;
    }
    owner.rx.clear();
    ASSERT_EQ(send(1, 33, 9), 0u);
    advance(20);
    ASSERT_EQ(owner.rx[2].size(), 1u);
}

TEST_F(Ss7, AFullTransmitTableIsAGlobalError)
{
    crossed();
    SS7_QE_COMM_CTL *q = owner.ctx->qeCommCtl;
    be_put32(&q->tint[0], SS7_INT_V);  // where the MCC's next transmit entry goes
    ASSERT_EQ(send(1, 10, 1), 0u);
    advance(10);
    EXPECT_EQ(owner.ctx->stats.TQOV, 1u);
    EXPECT_EQ(owner.resets, 1u);
    EXPECT_EQ(kfx::log_count("Transmit interrupt queue overflow (MCC 1)", "ss7Isr"), 1);
    ASSERT_EQ(owner.tx.size(), 1u);  // its entry was lost: the reset hands it back
    EXPECT_EQ(owner.tx[0].status, 0x17000016u);
}

TEST_F(Ss7, MisalignedUnitsGoThroughTheBdsOwnArea)
{
    crossed();
    in_task([&] {
        RXTXD *r = unit(1, 40, 0x70);
        memmove(r->pData + 1, r->pData, 40);
        r->pData += 1;
        EXPECT_EQ(ss7Lev1Tx(owner.ctx, r), 0u);
    });
    advance(20);
    EXPECT_EQ(owner.ctx->stats.unknownTXInt, 1u);
    ASSERT_EQ(owner.rx[2].size(), 1u);
    EXPECT_EQ(owner.rx[2][0][0], 0x70);
    EXPECT_EQ(owner.rx[2][0][39], 0x70 + 39);
}

TEST_F(Ss7, ALostWorkEntryIsMadeGoodByTheNextService)
{
    crossed();
    owner.ring->rxRing[owner.ring->rxNextIn] = 0x80000000u | (2u << 6) | SS7_INT_RXF;
    ASSERT_EQ(send(1, 21, 4), 0u);
    advance(20);
    EXPECT_EQ(owner.ctx->stats.workOverflow, 1u);
    EXPECT_EQ(kfx::log_count("WORK RING: RX overflow", "ss7Isr"), 1);
    ASSERT_EQ(owner.rx[2].size(), 1u);
    EXPECT_EQ(owner.rx[2][0][0], 4);
}

}  // namespace

namespace {

struct PathFault {
    const char *what;
    PLAT_MCC_FAULT fault;
    UINT32 ms;  // time within which the SUERM must notify
};

TEST_F(Ss7Monitors, LossAndBitErrorsReachTheSuerm)
{
    const PathFault cases[] = {
        // octet counting: one error per 16 octet times, T 64: 1024 octets at 64 kbit/s, 128 ms
        {"loss of the path", {0, 0, 1, 0}, 200},
        // 2% bit errors spoil most 48-bit FISUs: 64 errors within some 70 ms
        {"bit errors", {0, 0, 0, 20000}, 200},
    };
    crossed();
    ASSERT_EQ(send(1, 3, 0x66), 0u);
    for (const PathFault &c : cases) {
        fault(2, {});
        start_suerm(2);
        advance(20);
        int before = owner.suerm[2];
        fault(2, c.fault);
        advance(c.ms / 4);
        EXPECT_EQ(owner.suerm[2], before) << c.what;  // not yet
        advance(c.ms);
        EXPECT_EQ(owner.suerm[2], before + 1) << c.what;
        EXPECT_GE(pram32(2, SS7P_SUEC), 64u) << c.what;
    }
}

}  // namespace

namespace {

struct SpeedCase {
    const char *what;
    UINT32 bus, stream, slot, speed;
    int loop;
    UINT32 bits;  // per frame
};

TEST_F(Ss7, PortsOfEverySpeedCarryUnitsAtTheirRate)
{
    const SpeedCase cases[] = {
        {"56 kbit/s crossed", TSA_BUS_H100, 1, 0, TSA_SPEED_56K, PLAT_QE_LOOP_CROSS, 7},
        {"48 kbit/s crossed", TSA_BUS_H100, 3, 0, TSA_SPEED_48K, PLAT_QE_LOOP_CROSS, 6},
        {"E1 high-speed link looped", TSA_BUS_LOCAL, 4, 0x7FFFFFFF, TSA_SPEED_HSL,
         PLAT_QE_LOOP_SELF, 31 * 8},
        {"hyperchannel of 4 slots looped", TSA_BUS_LOCAL, 8, 2u << 16 | 5u, TSA_SPEED_HYPER,
         PLAT_QE_LOOP_SELF, 4 * 8},
    };
    UINT32 port = 1;
    for (const SpeedCase &c : cases) {
        bool pair = c.loop == PLAT_QE_LOOP_CROSS;
        UINT32 a = port++, b = pair ? port++ : a;
        in_task([&] {
            ASSERT_EQ(tsaDefinePort(a, c.bus, c.stream, c.slot, c.speed), 0u) << c.what;
            if (pair) {
                ASSERT_EQ(tsaDefinePort(b, c.bus, c.stream, c.slot + 1, c.speed), 0u) << c.what;
            }
        });
        plat_qe_tdm_loop(c.loop);
        enable(a);
        if (pair)
            enable(b);
        EXPECT_EQ(plat_si_channel_bits(tsaGetPort(a)->mcc_chan, 0), c.bits) << c.what;
        owner.rx.clear();
        ASSERT_EQ(send(a, 288, 0x21), 0u);
        // 291 octets at bits x 8000 per second, plus a poll's millisecond
        UINT32 ms = 291u * 8u * 1000u / (c.bits * 8000u) + 2;
        advance(ms - 2 > 2 ? ms - 3 : 0);
        EXPECT_TRUE(owner.rx[b].empty()) << c.what << ": before its time";
        advance(3);
        ASSERT_EQ(owner.rx[b].size(), 1u) << c.what;
        EXPECT_EQ(owner.rx[b][0].size(), 288u) << c.what;
        in_task([&] {
            EXPECT_EQ(ss7Lev1DisableChannel(owner.ctx, a), 0u);
            if (pair) {
                EXPECT_EQ(ss7Lev1DisableChannel(owner.ctx, b), 0u);
            }
        });
    }
}

// Ports on trunk slots, the QE stream not looped: the TSI joins each port's QE slot to its
// trunk's system slot (stream 0, slot 4t + f), and framers 0 and 1, each hearing the other's
// line, carry the units from trunk 1 to trunk 2 and back.
class TrunkPath : public Ss7 {
protected:
    void SetUp() override
    {
        Ss7::SetUp();
        if (!plat_tsi_configured()) {
            UINT32 st = 1;
            in_task([&] { st = tsi_init(nullptr); });
            ASSERT_EQ(st, 0u) << kfx::log_dump();
        }
        // framers 0 and 1 E1 (trunks 1 and 2), 2 and 3 T1 (trunks 3 and 4); each pair hearing
        // each other
        for (unsigned f = 0; f < 4; f++) {
            UINT32 w = QZ_ADDR_FRAMER + f * PEB_FRAMER_WINDOW;
            plat_reg_write8(w + PEB_GCR, 0);          // powered up
            plat_reg_write8(w + PEB_MODE, 0x01);      // sending
            if (f >= 2)
                plat_reg_write8(w + PEB_FMR1, PEB_FMR1_PMOD);
            plat_framer_set_rx(f, (int)(f ^ 1));
            ASSERT_NE(plat_framer_tx_state(f), 0u) << f;
        }
        plat_qe_tdm_loop(PLAT_QE_LOOP_NONE);
    }
    // port on trunk `trunk` (1-4) slot `slot`, joined both ways through the TSI
    void define(UINT32 port, UINT32 trunk, UINT32 slot)
    {
        in_task([&] {
            ASSERT_EQ(tsaDefinePort(port, TSA_BUS_LOCAL, 4 * (trunk - 1), slot, TSA_SPEED_64K), 0u);
            bool t1 = trunk >= 3;  // the fixture's trunks 3 and 4 are T1 and J1
            UINT32 q = tsaGetPort(port)->comm_tdm.min_slot;
            UINT32 s = trunk - 1 + 4 * (t1 ? slot + slot / 3 : slot);
            ASSERT_EQ(tsi_makeConnection(1, 2, q, 1, 0, s, 0), 0u) << kfx::log_dump();
            ASSERT_EQ(tsi_makeConnection(1, 0, s, 1, 2, q, 0), 0u) << kfx::log_dump();
        });
    }
};

TEST_F(TrunkPath, UnitsCrossTheTsiAndTheFramersBothWays)
{
    define(1, 1, 1);
    define(2, 2, 1);
    enable(1);
    enable(2);
    const UINT32 lengths[] = {3, 4, 6, 40, 280};
    UINT8 seed = 1;
    for (UINT32 len : lengths) {
        ASSERT_EQ(send(1, len, seed), 0u);
        ASSERT_EQ(send(2, len, (UINT8)(seed + 100)), 0u);
        seed++;
    }
    advance(200);
    for (UINT32 port : {1u, 2u}) {
        const auto &got = owner.rx[3 - port];
        ASSERT_EQ(got.size(), std::size(lengths)) << "from port " << port << kfx::log_dump();
        for (size_t i = 0; i < got.size(); i++) {
            RXTXD *want = unit(0, lengths[i], (UINT8)(i + 1 + (port == 1 ? 0 : 100)));
            EXPECT_TRUE(std::equal(got[i].begin(), got[i].end(), want->pData)) << lengths[i];
            EXPECT_EQ(got[i].size(), lengths[i]);
            rxtxd_deallocate(want);
        }
    }
    EXPECT_EQ(owner.ctx->stats.crc_err, 0u);
    // the idle repeats (of the 4-octet LSSU, the last status unit sent) cross as state: the
    // far end's error-free count rises at the line rate, and nothing more is delivered
    in_task([this] { EXPECT_EQ(ss7Lev1StartSuerm(owner.ctx, 2), 0u); });
    advance(5);
    UINT32 before = pram32(2, SS7P_EFSUC);
    advance(50);
    UINT32 repeats = pram32(2, SS7P_EFSUC) - before;
    EXPECT_GE(repeats, 50u * 64000u / (8u * 7u) / 1000u - 2u);
    EXPECT_LE(repeats, 50u * 64000u / (8u * 7u) / 1000u + 2u);
    EXPECT_EQ(owner.rx[2].size(), std::size(lengths));
    EXPECT_EQ(owner.suerm[2], 0);
    // trunk 2 loses its line: the units stop, the receiver counts octets and its SUERM notifies
    plat_framer_set_rx_state(1, 0);
    advance(5);
    UINT32 efsuc = pram32(2, SS7P_EFSUC);
    ASSERT_EQ(send(1, 10, 7), 0u);
    advance(400);
    EXPECT_EQ(owner.rx[2].size(), std::size(lengths));
    EXPECT_EQ(pram32(2, SS7P_EFSUC), efsuc);
    EXPECT_EQ(owner.suerm[2], 1);
    // port 1 still hears trunk 2's line
    ASSERT_EQ(send(2, 10, 9), 0u);
    advance(20);
    EXPECT_EQ(owner.rx[1].size(), std::size(lengths) + 1);
}

TEST_F(TrunkPath, ABurstFromTheLineReachesTheChannelAUnitTimeApart)
{
    define(2, 2, 1);
    enable(2);
    // three 100-octet units at once on trunk 1's slot 1, which trunk 2 hears: 103 octets at
    // 64 kbit/s are 12.875 ms each
    UINT8 u[100];
    for (UINT32 i = 0; i < sizeof u; i++)
        u[i] = (UINT8)i;
    u[2] = 63;
    for (int k = 0; k < 3; k++)
        ASSERT_EQ(plat_framer_send_unit(0, 1u << 1, u, sizeof u, 0), 0);
    const std::pair<UINT32, size_t> steps[] = {{2, 1}, {12, 2}, {13, 3}};
    for (const auto &s : steps) {
        advance(s.first);
        EXPECT_EQ(owner.rx[2].size(), s.second) << s.first;
    }
}

TEST_F(TrunkPath, T1TrunksCarryAChannelBeyondTheFirstGroup)
{
    // T1 slot 5 (channel 6) is system slot 6, past slot 3 that carries no channel: stream slot
    // 4 x 6 + f, 26 on trunk 3 and 27 on trunk 4
    define(1, 3, 5);
    define(2, 4, 5);
    EXPECT_EQ(plat_tsi_conn(TSI_CONNECT_FRAMER + 2 * 26) & TSI_CONN_MODE_MASK, TSI_CONN_CONNECTED);
    EXPECT_EQ(plat_tsi_conn(TSI_CONNECT_FRAMER + 2 * 27) & TSI_CONN_MODE_MASK, TSI_CONN_CONNECTED);
    enable(1);
    enable(2);
    ASSERT_EQ(send(1, 20, 1), 0u);
    ASSERT_EQ(send(2, 30, 2), 0u);
    advance(50);
    ASSERT_EQ(owner.rx[2].size(), 1u);
    ASSERT_EQ(owner.rx[1].size(), 1u);
    EXPECT_EQ(owner.rx[2][0].size(), 20u);
    EXPECT_EQ(owner.rx[1][0].size(), 30u);
}

TEST_F(TrunkPath, H100SlotsCarryUnitsToTheBoardsOwnBusInputs)
{
    // port 1 sends on H.100 (0, 5) and hears (1, 5); port 2 the other way round
    in_task([] {
        ASSERT_EQ(tsaDefinePort(1, TSA_BUS_H100, 0, 5, TSA_SPEED_64K), 0u);
        ASSERT_EQ(tsaDefinePort(2, TSA_BUS_H100, 3, 6, TSA_SPEED_64K), 0u);
        UINT32 q1 = tsaGetPort(1)->comm_tdm.min_slot, q2 = tsaGetPort(2)->comm_tdm.min_slot;
        ASSERT_EQ(tsi_makeConnection(1, 2, q1, 0, 0, 5, 0), 0u);
        ASSERT_EQ(tsi_makeConnection(0, 1, 5, 1, 2, q1, 0), 0u);
        ASSERT_EQ(tsi_makeConnection(1, 2, q2, 0, 1, 5, 0), 0u);
        ASSERT_EQ(tsi_makeConnection(0, 0, 5, 1, 2, q2, 0), 0u);
    });
    enable(1);
    enable(2);
    ASSERT_EQ(send(1, 15, 3), 0u);
    ASSERT_EQ(send(2, 25, 4), 0u);
    advance(30);
    ASSERT_EQ(owner.rx[2].size(), 1u);
    ASSERT_EQ(owner.rx[1].size(), 1u);
    EXPECT_EQ(owner.rx[2][0].size(), 15u);
    EXPECT_EQ(owner.rx[1][0].size(), 25u);
}

TEST_F(TrunkPath, APathWithoutItsTsiConnectionCarriesNothing)
{
    define(1, 1, 1);
    define(2, 2, 1);
    enable(1);
    enable(2);
    // port 2's receive connection broken: port 1's units reach nobody, port 2's still cross
    in_task([] { ASSERT_EQ(tsi_breakConnection(1, 2, tsaGetPort(2)->comm_tdm.min_slot), 0u); });
    ASSERT_EQ(send(1, 12, 1), 0u);
    ASSERT_EQ(send(2, 12, 2), 0u);
    advance(50);
    EXPECT_TRUE(owner.rx[2].empty());
    EXPECT_EQ(owner.rx[1].size(), 1u);
    // port 2's transmit connection broken while its idle unit repeats: port 1's error-free count
    // stops with it (the trunk slot carries idle bytes instead)
    ASSERT_EQ(send(2, 3, 0x40), 0u);  // a FISU, repeated from then on
    in_task([this] { EXPECT_EQ(ss7Lev1StartSuerm(owner.ctx, 1), 0u); });
    advance(20);
    UINT32 before = pram32(1, SS7P_EFSUC);
    advance(20);
    EXPECT_GT(pram32(1, SS7P_EFSUC), before);
    in_task([] { ASSERT_EQ(tsi_breakConnection(1, 0, 4 * 1 + 1), 0u); });
    advance(5);
    before = pram32(1, SS7P_EFSUC);
    advance(50);
    EXPECT_EQ(pram32(1, SS7P_EFSUC), before);
}

TEST_F(TrunkPath, BytesCrossTheLineAndTheBusIntoTheDataMemory)
{
    UINT8 got = 0;
    in_task([&] {
        // trunk 1's slot 3 (framer stream slot 12) carries 0x5A; trunk 2 receives it on slot 13
        ASSERT_EQ(tsi_sendPattern(1, 0, 12, 0x5A), 0u);
        ASSERT_EQ(tsi_receivePattern(1, 0, 13, &got), 0u);
    });
    EXPECT_EQ(got, 0x5A);
    // an H.100 pattern is heard by the board's own H.100 input of that slot
    in_task([&] {
        ASSERT_EQ(tsi_sendPattern(0, 5, 10, 0xA5), 0u);
        ASSERT_EQ(tsi_receivePattern(0, 5, 10, &got), 0u);
    });
    EXPECT_EQ(got, 0xA5);
    // connections carry the bytes on: trunk 2's slot 3 onto H.100 (7, 20), heard back there;
    // H.100 (5, 10) onto trunk 1's slot 5, which trunk 2 receives on its slot 5
    UINT8 bus = 0, line = 0;
    in_task([&] {
        ASSERT_EQ(tsi_makeConnection(1, 0, 13, 0, 7, 20, 0), 0u);
        ASSERT_EQ(tsi_makeConnection(0, 5, 10, 1, 0, 20, 0), 0u);
        ASSERT_EQ(tsi_receivePattern(0, 7, 20, &bus), 0u);
        ASSERT_EQ(tsi_receivePattern(1, 0, 21, &line), 0u);
    });
    EXPECT_EQ(bus, 0x5A);
    EXPECT_EQ(line, 0xA5);
    // a new byte on trunk 2's slot 3 travels the same way
    in_task([&] {
        ASSERT_EQ(tsi_sendPattern(1, 0, 12, 0x3C), 0u);
        ASSERT_EQ(tsi_receivePattern(0, 7, 20, &bus), 0u);
    });
    EXPECT_EQ(bus, 0x3C);
}

}  // namespace
