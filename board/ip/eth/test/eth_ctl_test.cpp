// The controller drivers over the eTSEC and UCC models: every receive and transmit descriptor
// bit of the checks set by the model, the resource's enable and disable, the multicast filter,
// the interface mode from the link's speed, and the PHY library over MII management.
#include <string.h>

#include "ethfx.h"
#include "plat/board_devices.h"
#include "plat/dev.h"
#include "plat/eth_model.h"
#include "plat/regmap/etsec.h"
#include "plat/regmap/ucceth.h"
#include "rko/m8568.h"

namespace {

using ethfx::Bytes;
using ethfx::EthTest;
using ethfx::kTestType;

class EthCtlTest : public EthTest {};

// Kept at file scope because the bodies passed to start capture nothing. The recorder outlives a
// test, so a test that uses it clears its events first.
vsx::Recorder g_ctl_rec;
UINT32 g_ctl_sock;

// ---- receive descriptor checks ----------------------------------------------------------------

struct RxCase {
    // One receive bit and what must follow: whether the frame still reaches the socket, the error
    // left in the context, and the statistics field that rises.
    UINT16 bit;
    bool delivered;
    UINT32 lastError;
    // A pointer to member, so that one loop can check a different field for each row.
    UINT32 FSETH_STATS::*counter;   // nullptr: none
};

// The miss bit is the one here that records an error and counts it but still delivers the frame.
// Rows with nullptr check the error alone.
const RxCase kRxCases[] = {
    {FSBD_RX_TRUNC, false, ETH_RX_ERR_TRUNC, &FSETH_STATS::rxTrunc},
    {FSBD_RX_MISS, true, ETH_RX_ERR_MISS, &FSETH_STATS::rxMiss},
    {FSBD_RX_LONG, false, ETH_RX_ERR_LONG, nullptr},
    {FSBD_RX_SHORT, false, ETH_RX_ERR_SHORT, nullptr},
    {FSBD_RX_OVERRUN, false, ETH_RX_ERR_OVERRUN, &FSETH_STATS::rxFifoOverrun},
    {FSBD_RX_CRC, false, ETH_RX_ERR_CRC, &FSETH_STATS::rxCRCErrors},
    {FSBD_RX_NONOCTET, false, ETH_RX_ERR_NONOCTET, nullptr},
};

TEST_F(EthCtlTest, EveryReceiveBitIsCheckedOnBothControllers)
{
    // Indexed by link number, so entries 0 and 2 stay unused. Static storage lets the body below
    // reach the array without a capture.
    static vsx::Recorder recs[4];
    for (auto &r : recs)
        r.events.clear();
    // Link 1 stands for the eTSECs and link 3 for the UCC port; the table then runs against both.
    start([] {
        ethfx::open_socket(1, kTestType, recs[1]);
        ethfx::open_socket(3, kTestType, recs[3]);
    });
    ASSERT_EQ(vsx::finished, 1) << kfx::log_dump();
    for (UINT32 link : {1u, 3u}) {
        for (const RxCase &c : kRxCases) {
            SCOPED_TRACE(testing::Message() << "link " << link << " bit 0x" << std::hex << c.bit);
            bool ucc = link == 3;
            ETHCTX *x = ctx(link);
            // A copy, not a reference: the check below wants a rise of exactly one over the value
            // before the frame.
            FSETH_STATS before = x->hwDevSpec->stats;
            int rx = recs[link].count(VSOCK_NOTIF_RX);
            // Cleared so that an error left by the previous row cannot satisfy this one.
            x->lastError = 0;
            // Set before the frame arrives, since the frame's descriptor is to carry the bit. The
            // model counts ports from 0, hence link - 1.
            plat_eth_inject_rx_status(link - 1, c.bit, 1);
            wire_rx(link - 1, ethfx::frame(ethfx::mac(link), 5, kTestType, 90, 1));
            // the UCC has no truncation bit: its frame passes
            bool delivered = c.delivered || (ucc && c.bit == FSBD_RX_TRUNC);
            EXPECT_EQ(recs[link].count(VSOCK_NOTIF_RX), rx + (delivered ? 1 : 0));
            // For the truncation bit on the UCC the error must stay at the 0 written above, and
            // the counter check below is left out.
            EXPECT_EQ(x->lastError, ucc && c.bit == FSBD_RX_TRUNC ? 0u : c.lastError);
            if (c.counter != nullptr && !(ucc && c.bit == FSBD_RX_TRUNC)) {
                EXPECT_EQ(x->hwDevSpec->stats.*c.counter, before.*c.counter + 1);
            }
        }
    }
}

// ---- transmit descriptor checks ---------------------------------------------------------------

struct TxCase {
    // fails tells whether the frame goes back with an error. lastError is expected in the context
    // in both cases, as some conditions are recorded though the frame was sent.
    UINT32 link;
    UINT16 bit;
    bool fails;
    UINT32 lastError;
};

// The table holds four failing rows for each of the two links, which the failure totals at the end
// of the test rely on. Deferral has a different bit on each controller, so a row fits its own link
// only.
const TxCase kTxCases[] = {
    {1, FSBD_TX_DEFER, false, ETH_TX_ERR_DEFER},
    {1, FSBD_TX_LATECOL, true, ETH_TX_ERR_LATECOL},
    {1, FSBD_TX_RETRYLIM, true, ETH_TX_ERR_RETRYLIM},
    {1, FSBD_TX_UNDERRUN, true, ETH_TX_ERR_UNDERRUN},
    {1, FSBD_TX_TRUNC, true, ETH_TX_ERR_TRUNC},
    {3, FSBD_UCC_TX_DEFER, false, ETH_TX_ERR_DEFER},
    {3, FSBD_TX_LATECOL, true, ETH_TX_ERR_LATECOL},
    {3, FSBD_TX_RETRYLIM, true, ETH_TX_ERR_RETRYLIM},
    {3, FSBD_TX_UNDERRUN, true, ETH_TX_ERR_UNDERRUN},
    {3, FSBD_UCC_TX_CSL, true, ETH_TX_ERR_CSL},
    {3, 0x0004, false, ETH_TX_ERR_RETRYCNT},
};

TEST_F(EthCtlTest, EveryTransmitBitIsCheckedAndAFailedFrameGoesBackWithItsReason)
{
    static vsx::Recorder recs[4];
    static UINT32 socks[4];
    for (auto &r : recs)
        r.events.clear();
    start([] {
        socks[1] = ethfx::open_socket(1, kTestType, recs[1]);
        socks[3] = ethfx::open_socket(3, kTestType, recs[3]);
        for (const TxCase &c : kTxCases) {
            // Completions and sent frames add up over the rows, so both are noted here and
            // compared as differences.
            int done = recs[c.link].count(VSOCK_NOTIF_TXCOMPLETE);
            size_t sent_before = sent(c.link - 1).size();
            plat_eth_inject_tx_status(c.link - 1, c.bit, 1);
            vsockTx(socks[c.link],
                    ethfx::tx_frame(ethfx::frame(ethfx::kBroadcast, c.link, kTestType, 70, 1)), 0);
            // The completion arrives later than the call to vsockTx; the event, the context and
            // the sent list are read once it is there.
            ethfx::pump([&] { return recs[c.link].count(VSOCK_NOTIF_TXCOMPLETE) == done + 1; });
            SCOPED_TRACE(testing::Message() << "link " << c.link << " bit 0x" << std::hex << c.bit);
            const vsx::Event *e = recs[c.link].last(VSOCK_NOTIF_TXCOMPLETE);
            // A deferred frame completes with status 0 while the context still shows
            // ETH_TX_ERR_DEFER; a late collision appears in both places.
            EXPECT_EQ(e->status, c.fails ? c.lastError : 0u);
            EXPECT_EQ(ctx(c.link)->lastError, c.lastError);
            EXPECT_EQ(sent(c.link - 1).size(), sent_before + (c.fails ? 0 : 1));
        }
        // an eTSEC transmitter halted by the error runs again after the check
        vsockTx(socks[1], ethfx::tx_frame(ethfx::frame(ethfx::kBroadcast, 1, kTestType, 70, 2)), 0);
        int done = recs[1].count(VSOCK_NOTIF_TXCOMPLETE);
        ethfx::pump([&] { return recs[1].count(VSOCK_NOTIF_TXCOMPLETE) == done + 1; });
        EXPECT_EQ(recs[1].last(VSOCK_NOTIF_TXCOMPLETE)->status, 0u);
    });
    ASSERT_EQ(vsx::finished, 1) << kfx::log_dump();
    // One for each failing row of the link. The deferral and retry-count rows, and the extra good
    // frame on link 1, add nothing.
    EXPECT_EQ(res(1)->txFail, 4u);
    EXPECT_EQ(res(3)->txFail, 4u);
}

// ---- resource states ------------------------------------------------------------------------

TEST_F(EthCtlTest, EnablesAreCountedAndARingResetFailsWhatItHeld)
{
    g_ctl_rec.events.clear();
    start([] {
        RESCTX *r = res(1);
        UINT32 h = res_handle(r);
        UINT32 st = 0;
        // Two enables by hand raise the count to 2. The broadcast address is in the table once all
        // the same, so the second enable does not add it again.
        r->resEnable(h, &st);
        EXPECT_EQ(st, 0u);
        r->resEnable(h, &st);
        EXPECT_EQ(st, 0u);
        EXPECT_EQ(r->state, (UINT32)RES_STATE_ACTIVE);
        EXPECT_EQ(r->enaCount, 2u);
        EXPECT_EQ(ctx(1)->mcastTbl.mcastCount, 1u);   // the broadcast address
        // Opening the socket enables the resource a third time, so three disables are needed
        // before it stops.
        g_ctl_sock = ethfx::open_socket(1, kTestType, g_ctl_rec);
        // two frames on the ring that the controller never takes (its transmitter stopped)
        plat_reg_write32(mpcGetEtsec(1) + ETSEC_DMACTRL, 0xC2 | ETSEC_DMACTRL_GTS);
        for (int i = 0; i < 2; i++)
            vsockTx(g_ctl_sock, ethfx::tx_frame(ethfx::frame(ethfx::kBroadcast, 1, kTestType, 64, 1)), 0);
        // Both frames must still be held by the ring here, as the last disable is to give them
        // back.
        EXPECT_EQ(ctx(1)->txPending, 2u);
        r->resDisable(h, &st);   // the socket's enable stays
        r->resDisable(h, &st);
        EXPECT_EQ(r->state, (UINT32)RES_STATE_ACTIVE);
        // The third disable brings the count from 1 to 0. Now the state changes, and the two held
        // frames complete with ETH_ERR_TX_ABORTED and count as failures.
        r->resDisable(h, &st);
        EXPECT_EQ(st, 0u);
        EXPECT_EQ(r->state, (UINT32)RES_STATE_DISABLE);
        EXPECT_EQ(g_ctl_rec.count(VSOCK_NOTIF_TXCOMPLETE), 2);
        EXPECT_EQ(g_ctl_rec.last(VSOCK_NOTIF_TXCOMPLETE)->status, ETH_ERR_TX_ABORTED);
        EXPECT_EQ(r->txFail, 2u);
        // enabled again: rings from the start, the MAC programmed, the table kept
        plat_reg_write32(mpcGetEtsec(1) + ETSEC_DMACTRL, 0xC2);
        r->resEnable(h, &st);
        EXPECT_EQ(st, 0u);
        EXPECT_EQ(r->state, (UINT32)RES_STATE_ACTIVE);
        EXPECT_EQ(ctx(1)->mcastTbl.mcastCount, 1u);
        // The next free descriptor is the first of the ring again, wherever the two aborted frames
        // had left it.
        EXPECT_EQ(ctx(1)->txFree, ctx(1)->txRing);
        vsockTx(g_ctl_sock, ethfx::tx_frame(ethfx::frame(ethfx::kBroadcast, 1, kTestType, 64, 9)), 0);
        // Three completions in all: the two aborted frames and this one.
        ethfx::pump([] { return g_ctl_rec.count(VSOCK_NOTIF_TXCOMPLETE) == 3; });
        EXPECT_EQ(g_ctl_rec.last(VSOCK_NOTIF_TXCOMPLETE)->status, 0u);
    });
    ASSERT_EQ(vsx::finished, 1) << kfx::log_dump();
    // The aborted frames never reached the wire, so the model saw one frame. Its octet 15 must be
    // 9 + 105 = 114, from the seed 9 of the last frame; the aborted ones were built with seed 1.
    ASSERT_EQ(sent(0).size(), 1u);
    EXPECT_EQ(sent(0)[0][15], (uint8_t)(9 + 15 * 7));
}

TEST_F(EthCtlTest, AnEnableBeforeTheAttachIsRefused)
{
    start([] {
        UINT32 h = 0;
        // Zeroed apart from the port number. The resource is created but not attached, which is
        // the condition under test.
        ETH_HW_CFG cfg{};
        cfg.ethNum = 1;
        ASSERT_EQ(createResource((char *)"Ethernet-X", ETH_RES_TYPE, &cfg, &h), 0u);
        RESCTX *r = res_from_handle(h);
        UINT32 st = 0;
        r->resEnable(h, &st);
        // The refusal comes back through st and leaves the state as it was, so the resource can
        // still be destroyed.
        EXPECT_EQ(st, RES_ERR_LOWERKEY);
        EXPECT_EQ(r->state, (UINT32)RES_STATE_CREATED);
        r->resDestroy(h, &st);
        EXPECT_EQ(st, 0u);
    });
    ASSERT_EQ(vsx::finished, 1) << kfx::log_dump();
}

// ---- multicast ---------------------------------------------------------------------------------

TEST_F(EthCtlTest, TheMatchTableFollowsTheMulticastTable)
{
    start([] {
        UINT32 st = 0;
        // The enable puts the broadcast address in row 0, so addresses added below start at row 1.
        res(1)->resEnable(res_handle(res(1)), &st);
        ASSERT_EQ(st, 0u);
        UINT32 e = mpcGetEtsec(1);
        // The registers hold an address with its last octet first: octets 5 to 2 in MATCH1, octets
        // 1 and 0 in the upper half of MATCH2. Broadcast therefore reads as all ones with a zero
        // lower half.
        EXPECT_EQ(plat_reg_read32(e + ETSEC_MATCH1(0)), 0xFFFFFFFFu);
        EXPECT_EQ(plat_reg_read32(e + ETSEC_MATCH2(0)), 0xFFFF0000u);
        // two addresses that differ in their last two octets only
        const UINT8 a[6] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01};
        const UINT8 b[6] = {0x01, 0x00, 0x5E, 0x00, 0x12, 0x34};
        EXPECT_EQ(ethernet_add_multicast(1, a), 0u);
        EXPECT_EQ(ethernet_add_multicast(1, b), 0u);
        EXPECT_EQ(plat_reg_read32(e + ETSEC_MATCH1(1)), 0x01000000u | 0x5Eu);
        // For 01 00 5E 00 12 34 this makes MATCH1 0x3412005E and MATCH2 0x00010000. The two
        // addresses share MATCH2 and differ in MATCH1 alone.
        EXPECT_EQ(plat_reg_read32(e + ETSEC_MATCH1(2)), 0x34120000u | 0x5Eu);
        EXPECT_EQ(plat_reg_read32(e + ETSEC_MATCH2(2)), 0x00010000u);
        EXPECT_EQ(ethernet_del_multicast(1, a), 0u);
        EXPECT_EQ(ethernet_del_multicast(1, a), ETH_API_ERR_MCAST_NONE);
        // Removing row 1 moves the second address down from row 2, and the registers must move
        // with it.
        EXPECT_EQ(plat_reg_read32(e + ETSEC_MATCH1(1)), 0x34120000u | 0x5Eu);
        EXPECT_EQ(plat_reg_read32(e + ETSEC_MATCH1(2)), 0u);   // behind the table: cleared
        // up to 15 fit the controller; the sixteenth is refused and left out of the table
        UINT8 m[6] = {0x01, 0x00, 0x5E, 0x7F, 0x00, 0x00};
        // Broadcast and the second address already take two rows, so 13 more make 15.
        for (UINT8 i = 0; i < 13; i++) {
            m[5] = i;
            EXPECT_EQ(ethernet_add_multicast(1, m), 0u) << (int)i;
        }
        EXPECT_EQ(ctx(1)->mcastTbl.mcastCount, 15u);
        m[5] = 99;
        EXPECT_EQ(ethernet_add_multicast(1, m), ETH_API_ERR_MCAST_FULL);
        EXPECT_EQ(ctx(1)->mcastTbl.mcastCount, 15u);
        // the UCC port has no filter: its table is kept, nothing is programmed
        EXPECT_EQ(ethernet_add_multicast(3, a), 0u);
        EXPECT_EQ(uccethSendMCastSetupCmd(ctx(3)), ETH_ERR_NO_FILTER);
        // Links 0 and 4 lie just outside the valid range of 1 to 3.
        EXPECT_EQ(ethernet_add_multicast(0, a), ETH_API_ERR_LINK);
        EXPECT_EQ(ethernet_add_multicast(4, a), ETH_API_ERR_LINK);
    });
    ASSERT_EQ(vsx::finished, 1) << kfx::log_dump();
}

// ---- link status -------------------------------------------------------------------------------

struct SpeedCase {
    // speed and mode go into the link record; the other fields are what the update must make of
    // them. ethSpeed has its own scale and is not the speed in megabits.
    UINT32 link, speed, mode;
    UINT32 ifMode;      // MACCFG2 interface bits
    UINT32 ethSpeed;
    bool full;
};

// In these rows ethSpeed is 3 at 1000 in either mode, and below that 1 for half and 2 for full
// duplex, so 10 full and 100 full both give 2. Links 1 and 3 appear twice, so the second update
// must also replace the bits of the first.
const SpeedCase kSpeeds[] = {
    {1, ETH_SPEED_1000, ETH_MODE_FULL, ETSEC_MACCFG2_IF_GMII, 3, true},
    {1, ETH_SPEED_100, ETH_MODE_HALF, ETSEC_MACCFG2_IF_MII, 1, false},
    {2, ETH_SPEED_10, ETH_MODE_FULL, ETSEC_MACCFG2_IF_MII, 2, true},
    {3, ETH_SPEED_100, ETH_MODE_FULL, ETSEC_MACCFG2_IF_MII, 2, true},
    {3, ETH_SPEED_1000, ETH_MODE_HALF, ETSEC_MACCFG2_IF_GMII, 3, false},
};

TEST_F(EthCtlTest, TheLinkRecordSetsModeSpeedAndState)
{
    // The body is empty because only the start-up is wanted; the updates are then called directly
    // from the test.
    start([] {});
    ASSERT_EQ(vsx::finished, 1) << kfx::log_dump();
    for (const SpeedCase &c : kSpeeds) {
        SCOPED_TRACE(testing::Message() << "link " << c.link << " speed " << c.speed);
        SYSIP_ETH *rec = ethernet_sysip(c.link);
        rec->status.state = ETH_LINK_UP;   // as "$phy" publishes it (start-up set 1 to 3)
        rec->status.speed = c.speed;
        rec->status.mode = c.mode;
        EXPECT_EQ(ethernet_update_status(c.link), 0u);
        // The UCC port has its MACCFG2 inside the QE block, the eTSECs in their own. The same
        // masks serve for both.
        UINT32 cfg2 = c.link == 3 ? plat_reg_read32(mpcGetQE() + QE_UCC_OFF(1) + UCC_MACCFG2)
                                  : plat_reg_read32(mpcGetEtsec(c.link) + ETSEC_MACCFG2);
        EXPECT_EQ(cfg2 & ETSEC_MACCFG2_IF_MASK, c.ifMode);
        EXPECT_EQ((cfg2 & ETSEC_MACCFG2_FULL) != 0, c.full);
        ETHINFO *info = ethernet_get_info(c.link);
        EXPECT_EQ(info->ethSpeed, c.ethSpeed);
        EXPECT_EQ(ethernet_is_up(c.link), 1u);
        EXPECT_EQ((info->ethStatus & ETH_STATUS_FULL) != 0, c.full);
    }
    // The bit set by the loop must be cleared again by an update, not just by the change of the
    // record.
    ethernet_sysip(2)->status.state = ETH_LINK_DOWN;
    EXPECT_EQ(ethernet_update_status(2), 0u);
    EXPECT_EQ(ethernet_is_up(2), 0u);
    // An unknown link is simply not up, while an update on one returns an error.
    EXPECT_EQ(ethernet_is_up(9), 0u);
    EXPECT_EQ(ethernet_update_status(0), ETH_API_ERR_LINK);
}

// ---- statistics -------------------------------------------------------------------------------

TEST_F(EthCtlTest, StatisticsComeFromTheControllersCounters)
{
    g_ctl_rec.events.clear();
    start([] {
        g_ctl_sock = ethfx::open_socket(1, kTestType, g_ctl_rec);
        for (int i = 0; i < 3; i++)
            vsockTx(g_ctl_sock, ethfx::tx_frame(ethfx::frame(ethfx::kBroadcast, 1, kTestType, 100, 1)), 0);
        ethfx::pump([] { return g_ctl_rec.count(VSOCK_NOTIF_TXCOMPLETE) == 3; });
    });
    ASSERT_EQ(vsx::finished, 1) << kfx::log_dump();
    wire_rx(0, ethfx::frame(ethfx::mac(1), 5, kTestType, 200, 1));
    // The last argument spoils the FCS. The frame still counts as received, giving 2 frames with 1
    // CRC error.
    wire_rx(0, ethfx::frame(ethfx::mac(1), 5, kTestType, 200, 1), true);
    QZIP_ETH_STATS s{};
    ETH_HW_STATS hw{};
    // The statistics are written through this pointer, so s shows the result of the latest call.
    hw.ipEthStats = &s;
    ASSERT_EQ(ethernet_get_stats(1, &hw, 0), 0u);
    EXPECT_EQ(s.comm.tx.frames, 3u);
    // 100 octets of frame and 4 of FCS, three times: 312.
    EXPECT_EQ(s.comm.tx.bytes, 3u * 104);
    EXPECT_EQ(s.txBroadcast, 3u);
    EXPECT_EQ(s.comm.rx.frames, 2u);
    EXPECT_EQ(s.rxCRCErrors, 1u);
    // A query reports which fields the controller counts, not their values: all ones for a counter
    // it has, 0 for one it lacks.
    ASSERT_EQ(ethernet_get_stats(1, &hw, ETH_STATS_QUERY), 0u);
    EXPECT_EQ(s.txBroadcast, 0xFFFFFFFFu);
    EXPECT_EQ(s.txQueueOverruns, 0u);   // not a controller counter
    // A read with the flag at 1 clears the counters, which the next plain read shows.
    ASSERT_EQ(ethernet_get_stats(1, &hw, 1), 0u);
    ASSERT_EQ(ethernet_get_stats(1, &hw, 0), 0u);
    EXPECT_EQ(s.comm.tx.frames, 0u);
    EXPECT_EQ(s.rxCRCErrors, 0u);
    ASSERT_EQ(ethernet_get_stats(3, &hw, 0), 0u);
    EXPECT_EQ(s.comm.tx.frames, 0u);
}

// ---- PHY library ------------------------------------------------------------------------------

struct AuxCase {
    // Result 0 means a mode was found, 1 that the register names no usable one, and 2 that
    // negotiation has not finished. Speed and duplex are compared for result 0 only.
    UINT16 aux;
    UINT32 result, speed;
    bool full;
};

// The last row carries the same mode bits as 0x8700 but lacks the top bit and gives 2, so
// completion decides before the mode does.
const AuxCase kBroadcom[] = {
    {0x8100, 0, ETH_PHY_SPEED_10, false},   {0x8200, 0, ETH_PHY_SPEED_10, true},
    {0x8300, 0, ETH_PHY_SPEED_100, false},  {0x8500, 0, ETH_PHY_SPEED_100, true},
    {0x8600, 0, ETH_PHY_SPEED_1000, false}, {0x8700, 0, ETH_PHY_SPEED_1000, true},
    {0x8400, 1, 0, false},   // 100BASE-T4
    {0x8000, 1, 0, false},   // no resolved mode
    {0x0700, 2, 0, false},   // auto-negotiation not complete
};

TEST_F(EthCtlTest, ThePhyLibraryReadsIdentityAndResolvedMode)
{
    UINT32 map = eth_mii_map();
    EXPECT_EQ(ethPhyGetId(map, 1), ETH_PHY_ID_BCM5461S);
    for (const AuxCase &c : kBroadcom) {
        SCOPED_TRACE(c.aux);
        plat_phy_poke(1, 25, c.aux);
        // Starts with the opposite of the expected duplex, so the library must really set or clear
        // the bit; a status left untouched fails the check.
        UINT32 speed = 0, status = c.full ? 0 : ETH_STATUS_FULL;
        EXPECT_EQ(ethPhyGetInfo(map, 1, &speed, &status), c.result);
        if (c.result == 0) {
            EXPECT_EQ(speed, c.speed);
            EXPECT_EQ((status & ETH_STATUS_FULL) != 0, c.full);
        }
    }
    // a Marvell identity: speed bits 3 are not a speed
    plat_phy_poke(4, 2, 0x0141);
    // Registers 2 and 3 are the standard PHY identifier pair, so both are set before the identity
    // is read again.
    plat_phy_poke(4, 3, 0x0C00);
    EXPECT_EQ(ethPhyGetId(map, 4), ETH_PHY_ID_MARVELL);
    // The top two bits hold the speed: 0xE800 gives 3, which is refused with result 1 and logged,
    // and 0xA800 below gives 2, which is 1000. Bit 13 is set in both.
    plat_phy_poke(4, 17, 0xE800);
    UINT32 speed = 0, status = 0;
    EXPECT_EQ(ethPhyGetInfo(map, 4, &speed, &status), 1u);
    EXPECT_EQ(kfx::log_count("unknown speed [0x3] read from PHY", "ethPhyGetSpeed"), 1);
    plat_phy_poke(4, 17, 0xA800);
    EXPECT_EQ(ethPhyGetInfo(map, 4, &speed, &status), 0u);
    EXPECT_EQ(speed, ETH_PHY_SPEED_1000);
    EXPECT_EQ(status & ETH_STATUS_FULL, ETH_STATUS_FULL);
    // the DP83848K is not the library's
    EXPECT_EQ(ethPhyGetInfo(map, 3, &speed, &status), 0u);
    // An identity the library does not know is logged but still returns 0.
    EXPECT_EQ(kfx::log_count("Unknown ID 0x80017", "ethPhyGetSpeed"), 1);
    // register access and reset
    ethPhyWrite(map, 1, 4, 0x01E1);
    // Reads back the value just written, so both directions of the management access are checked.
    EXPECT_EQ(ethPhyRead(map, 1, 4), 0x01E1u);
    EXPECT_EQ(ethPhyReset(map, 1), 0u);
    // a management block that never finishes: the read times out, logged, not stale data
    plat_mii_set_busy(1);
    EXPECT_EQ(ethPhyRead(map, 1, 4), ETH_MII_TIMEOUT);
    EXPECT_GE(kfx::log_count("MII busy before reading PHY 1 register 4", "ethPhyRead"), 1);
    // Put back so that later accesses to the management block finish again.
    plat_mii_set_busy(0);
}

}  // namespace
