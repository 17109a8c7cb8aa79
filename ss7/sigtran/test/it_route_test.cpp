// The module's local routes from the IP stack's messages, the SCT user's destinations, and the
// reduced library services.
#include "sb_fixture.h"

#include "rko/sysip.h"

#include <cstring>

using namespace sbtest;
using namespace sigtran;

namespace {

using RouteTest = SbTest;

// Builds one route record and hands it over as the IP stack would. Only the address must be given
// beyond type and status; the mask defaults to kMask and the gateway to none.
void update(U32 type, U32 status, U32 addr, U32 mask = kMask, U32 gw = 0)
{
    Bytes r = routeRecord(type, status, addr, mask, gw);
    itRouteUpdate(r.data(), static_cast<U32>(r.size()));
}

TEST_F(RouteTest, InterfaceUpThenDownLeavesOneEntryAndTakesItsGatewaysDown)
{
    update(QZIP_ROUTE_INTERFACE, QZIP_ROUTE_USABLE, kIf0);
    update(QZIP_ROUTE_GATEWAY, QZIP_ROUTE_USABLE, 0x0B000000, 0xFF000000, 0x0A000101);
    EXPECT_EQ(prints("Local IP 10.0.1.2:  State now ACTIVE"), 1);
    ASSERT_EQ(g_srcAddrLst.nmb, 2);
    EXPECT_EQ(g_srcAddrLst.nAddr[1].routeType, 2);
    EXPECT_EQ(g_srcAddrLst.nAddr[1].g, 0x0A000101u);
    // Status 0 means down, not removed: both entries stay in the table and only their states
    // change.
    update(QZIP_ROUTE_INTERFACE, 0, kIf0);
    EXPECT_EQ(prints("Local IP 10.0.1.2:  State now INACTIVE"), 1);
    ASSERT_EQ(g_srcAddrLst.nmb, 2);
    // Just bit 0 is tested for the interface, while the gateway's whole state must be 0.
    EXPECT_EQ(g_srcAddrLst.nAddr[0].state & 1, 0);
    EXPECT_EQ(g_srcAddrLst.nAddr[1].state, 0); // the gateway through that subnet
}

TEST_F(RouteTest, InterfaceDownMarksItsPathsInactive)
{
    cfgGen();
    cfgSctSap();
    interfacesUp();
    adapterReady();
    cfgTSap();
    // The association and its one path are built by hand, so no set-up exchange is needed; the
    // layer must be configured first because the path borrows localAddrCb[1].
    SbSctAssocCb *as = nullptr;
    SbAddrCb *p = nullptr;
    ASSERT_TRUE(sbAlloc(reinterpret_cast<void **>(&as), sizeof *as));
    ASSERT_TRUE(sbAlloc(reinterpret_cast<void **>(&p), sizeof *p));
    cmInitTimers(&as->timer, 1);
    cmInitTimers(&p->t3rtx, 1);
    cmInitTimers(&p->hBeatTmr, 1);
    p->localConn = sbGlobalCb.localAddrCb[1];
    p->active = TRUE;
    // The list entry points back to its path, so that a walk over addrLst can get from the entry
    // to the path.
    p->lstEntry.node = reinterpret_cast<PTR>(p);
    cmLListAdd2Tail(&as->addrLst, &p->lstEntry);
    sbGlobalCb.assocCb[0] = as;
    // kIf0 is not the path's local address, so its loss must leave the path active.
    update(QZIP_ROUTE_INTERFACE, 0, kIf0);
    EXPECT_TRUE(p->active);
    update(QZIP_ROUTE_INTERFACE, 0, kIf1);
    EXPECT_FALSE(p->active);
    update(QZIP_ROUTE_INTERFACE, QZIP_ROUTE_USABLE, kIf1);
    EXPECT_EQ(g_srcAddrLst.nAddr[1].state & 1, 1);
}

TEST_F(RouteTest, RemovalOfTheSecondOfThree)
{
    for (U32 a : {0x0A000102u, 0x0A010102u, 0x0A020102u})
        update(QZIP_ROUTE_INTERFACE, QZIP_ROUTE_USABLE, a);
    update(QZIP_ROUTE_INTERFACE, QZIP_ROUTE_REMOVED, 0x0A010102);
    EXPECT_EQ(prints("Local IP 10.1.1.2:  DELETED"), 1);
    ASSERT_EQ(g_srcAddrLst.nmb, 2);
    EXPECT_EQ(g_srcAddrLst.nAddr[0].u, 0x0A000102u);
    EXPECT_EQ(g_srcAddrLst.nAddr[1].u, 0x0A020102u);
    update(QZIP_ROUTE_INTERFACE, QZIP_ROUTE_USABLE, 0xFFFFFFFF); // ignored
    EXPECT_EQ(g_srcAddrLst.nmb, 2);
}

TEST_F(RouteTest, ANinthRouteIsNotStored)
{
    for (U32 i = 0; i < 9; i++)
        update(QZIP_ROUTE_INTERFACE, QZIP_ROUTE_USABLE, 0x0A000002 + (i << 8));
    EXPECT_EQ(g_srcAddrLst.nmb, 8);
    EXPECT_EQ(alarms(0x4B02, "local route table full"), 1);
    EXPECT_EQ(g_srcAddrLst.nAddr[7].u, 0x0A000702u);
}

TEST_F(RouteTest, MessagesOfTheRouteService)
{
    struct {
        U32 type, status;
        const char *alarm;
    } cases[] = {
        {kIpRouteRegResult, 0x1C000002, "IP ROUTE REG FAIL [0x1C000002]"},
        {kIpRouteDeregResult, 5, "IP ROUTE DEREG FAIL"},
        {0x10001099, 0, "IP ROUTE NOTIF unknown message type [0x10001099]"},
    };
    for (auto c : cases) {
        // Cleared for each case, so that the count of one below belongs to this message alone.
        ssfake::board().alarms.clear();
        RXTXD *f = ssfake::rxFrame({});
        f->protSpec.protType = RXTXD_PROT_TYPE_MBOX;
        f->protSpec.prot.mbox.apiMsgType = c.type;
        f->protSpec.prot.mbox.apiStatus = c.status;
        // The handler returns ROK for failed results and unknown types too; the alarm is the only
        // sign of them.
        EXPECT_EQ(itIpRoute(f), static_cast<U32>(ROK));
        EXPECT_EQ(alarms(0x4000, c.alarm), 1) << c.alarm;
        ssfake::freeFrame(f);
    }
    ssfake::board().alarms.clear();
    Bytes rec = routeRecord(QZIP_ROUTE_INTERFACE, QZIP_ROUTE_USABLE, kIf0, kMask);
    // A valid record is brought to 100 octets, so the length alone is what gets it refused.
    rec.resize(100);
    RXTXD *f = ssfake::rxFrame(rec);
    f->protSpec.prot.mbox.apiMsgType = kIpRouteUpdate;
    itIpRoute(f);
    EXPECT_EQ(alarms(0x4000, "IP ROUTE UPDATE invalid length [100]"), 1);
    ssfake::freeFrame(f);
}

TEST_F(RouteTest, InterfaceUpStartsTheClientAssociationsOfItsSubnet)
{
    ItPspCb psp[3]{};
    for (ItPspCb &p : psp) {
        // Type 2 makes the PSP a client without clientSide being set, as WhoOpensTheAssociation
        // shows.
        p.pspCfg.pspType = 2;
        p.assoc[0].assocSta.hlSt = 1;
        cmInitTimers(&p.assoc[0].tmrPrim, 1);
        p.pspCfg.assocCfg.priDstAddr = {4, {0x0A000109}};
    }
    psp[2].pspCfg.assocCfg.priDstAddr = {4, {0x0C000109}}; // another subnet
    itUser.psp[1] = &psp[1];
    itUser.psp[2] = &psp[2];
    itUser.maxNmbPsp = 3;
    itUser.sctSapHlSt = 5;
    update(QZIP_ROUTE_INTERFACE, QZIP_ROUTE_USABLE, kIf0);
    EXPECT_EQ(itUser.established, 1u);
    EXPECT_EQ(prints("IFace Up: Creating association with 10.0.1.9"), 1);
}

TEST_F(RouteTest, DestinationsOfAPsp)
{
    ItPspCb p{};
    p.pspCfg.assocCfg.priDstAddr = {4, {0x0A000109}};
    itUser.psp[1] = &p;
    itAddDestAddr(1, 0x0A000109); // the primary
    itAddDestAddr(128 + 1, 0x0A00010A);
    itAddDestAddr(1, 0x0A00010A); // again
    // The primary is not put into the list and the repeated address is held once, so three calls
    // leave one entry.
    EXPECT_EQ(p.pspCfg.assocCfg.dstAddrLst.nmb, 1u);
    for (U32 i = 0; i < 8; i++)
        itAddDestAddr(1, 0x0B000001 + i);
    EXPECT_EQ(p.pspCfg.assocCfg.dstAddrLst.nmb, 8u);
    EXPECT_EQ(alarms(0x4B02, "Destination address list of the PSP full"), 1);
    itAddDestAddr(5, 0x0A00010A);
    EXPECT_EQ(prints("Received destination address (10.0.1.10) for unknown psp (5)"), 1);
}

TEST_F(RouteTest, WhoOpensTheAssociation)
{
    // Type 2 opens whatever clientSide says, type 3 only with clientSide set, and type 1 does not
    // open even with it. The disabled flag counts only when check is true: the same disabled PSP
    // gives false with it and true without.
    struct {
        U8 type, client, disabled;
        bool check, want;
    } cases[] = {
        {2, 0, 0, true, true}, {3, 1, 0, true, true}, {3, 0, 0, true, false},
        {2, 0, 1, true, false}, {2, 0, 1, false, true}, {1, 1, 0, false, false},
    };
    for (auto c : cases) {
        ItPspCb p{};
        p.pspCfg.pspType = c.type;
        p.pspCfg.assocCfg.clientSide = c.client;
        p.pspCfg.assocCfg.disabled = c.disabled;
        EXPECT_EQ(checkIfClient(&p, c.check) != 0, c.want);
    }
    EXPECT_FALSE(checkIfClient(nullptr, FALSE));
    EXPECT_EQ(prints("NULL pspCb passed to checkIfClient"), 1);
}

TEST_F(RouteTest, ReducedServices)
{
    Buffer *m = nullptr;
    ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
    Bytes b(13, 0xEE);
    SAddPstMsgMult(b.data(), 13, m);
    // Three octets are added behind the 13, which makes 16, and they must read as zero.
    ASSERT_EQ(::SGetPstMsgMult(3, m), ROK);
    MsgLen len = 0;
    SFndLenMsg(m, &len);
    EXPECT_EQ(len, 16);
    for (MsgLen i = 13; i < 16; i++) {
        // Preset to 1, so that a read which leaves it untouched fails the test.
        Data d = 1;
        SExamMsg(&d, m, i);
        EXPECT_EQ(d, 0);
    }
    // Asks for as many octets as bufLen while 16 are already in use, so the request must be
    // refused.
    EXPECT_EQ(::SGetPstMsgMult(static_cast<MsgLen>(m->bufferHdr.bufLen), m), RFAILED);
    SPutMsg(m);
    char buf[16];
    EXPECT_STREQ(u32ToIp(0xC0A80A01, buf), "192.168.10.1");
    EXPECT_STREQ(sgErrorText(0), "M3UA Internal Error [%d]\n");
    EXPECT_EQ(sgErrorText(4), nullptr);
    // The octets not listed are zero. With 18 octets the dump needs a second row, which starts at
    // offset 0010 and holds the last two.
    const U8 hex[18] = {'A', 'b', 0, 0x7F};
    showHex(hex, sizeof hex);
    EXPECT_EQ(prints("0000| 41 62 00 7F"), 1);
    EXPECT_EQ(prints("0010| 00 00 "), 1);
}

} // namespace
