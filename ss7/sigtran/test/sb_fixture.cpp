/*
 * Starts the sigtran layers on a fake board before a test, plays the host's layer manager against
 * them, and checks afterwards that nothing is left behind. A request helper fills a record into a
 * Req image, request() sends that through the host port behind a 4-octet event header, and the
 * answers come back decoded as Cfm. Packets, routes and timer ticks bypass the host port: they are
 * built here or handed straight to the layer. The layers keep their state in globals, so TearDown
 * has to shut down, drain and clear in order before the next test can start.
 */
#include "sb_fixture.h"

#include "rko/sysip.h"

#include <cstring>

namespace sbtest {

// Writes just the header; the caller adds the record to the same image afterwards. Entity 22 and
// instance kBoard are also what request() addresses the message to.
Req::Req(S16 elmnt, S16 inst3)
{
    SbHead h{};
    h.hdr.elmId.elmnt = elmnt;
    h.hdr.elmId.elmntInst3 = inst3;
    h.hdr.entId.ent = 22;
    h.hdr.entId.inst = kBoard;
    h.hdr.transId = 0x1234;
    sbImgSetHead(&m, &h);
}

SbGenCfg defaultGen()
{
    SbGenCfg g{};
    g.serviceType = 9;
    g.maxNmbSctSaps = 2;
    g.maxNmbTSaps = 2;
    g.maxNmbEndp = 4;
    g.maxNmbAssoc = 8;
    g.maxNmbDstAddr = 16;
    g.maxNmbSrcAddr = 8;
    g.maxNmbTxChunks = 1000;
    g.maxNmbRxChunks = 1000;
    g.maxNmbInStrms = 4;
    g.maxNmbOutStrms = 4;
    g.initARwnd = 32768;
    g.mtuInitial = 1500;
    g.mtuMinInitial = 576;
    g.mtuMaxInitial = 1500;
    g.timeRes = 1;
    g.smPst.dstEnt = 14;
    // The values are positional, so a member inserted into the record's reConfig part would shift
    // those after it.
    g.reConfig = {8, 10, 5, 0, 60000, 12, 25, 0};
    return g;
}

SbSctSapCfg defaultSctSap(S16 spId)
{
    SbSctSapCfg c{};
    c.swtch = 1;
    c.spId = spId;
    c.sel = 1;
    c.reConfig.maxAckDelayTm = 200;
    c.reConfig.maxAckDelayDg = 2;
    // The three timeouts keep minimum, initial and maximum in rising order: 1000, 3000, 60000.
    c.reConfig.rtoInitial = 3000;
    c.reConfig.rtoMin = 1000;
    c.reConfig.rtoMax = 60000;
    c.reConfig.cookieLife = 60000;
    c.reConfig.intervalTm = 30000;
    c.reConfig.maxBurst = 4;
    c.reConfig.maxHbBurst = 1;
    c.reConfig.t5SdownGrdTm = 15000;
    // The lower threshold stays below the upper one.
    c.reConfig.flcUpThr = 800;
    c.reConfig.flcLowThr = 100;
    return c;
}

SbTSapCfg defaultTSap(S16 suId, U8 sel)
{
    SbTSapCfg c{};
    c.swtch = 1;
    c.suId = suId;
    c.sel = sel;
    c.ent = 0x7F;
    c.reConfig.spId = 0;
    c.reConfig.maxBndRetry = 3;
    c.reConfig.tIntTmr = 1000;
    return c;
}

Bytes routeRecord(U32 type, U32 status, U32 addr, U32 mask, U32 gw)
{
    QZIP_ROUTE r;
    // The record is copied out as raw memory below, so unset members and padding are zeroed first;
    // otherwise stack leftovers would travel with it.
    memset(&r, 0, sizeof r);
    r.routeType = type;
    r.routeStatus = status;
    r.ipAddr.addrType = QZIP_ADDR_IPV4;
    r.ipAddr.u[0] = addr;
    r.mask.addrType = QZIP_ADDR_IPV4;
    r.mask.u[0] = mask;
    r.u.gw.addr.addrType = QZIP_ADDR_IPV4;
    r.u.gw.addr.u[0] = gw;
    const U8 *p = reinterpret_cast<const U8 *>(&r);
    return Bytes(p, p + sizeof r);
}

// The fake board is wiped before its io is copied, and the runtime is started before the board is
// registered on it. The key is fixed, so nothing here varies from run to run.
void SbTest::SetUp()
{
    ssfake::wipe();
    io = *ssfake::io();
    brd.mateIpAddr = 0x0A090909;
    ssRtStart(&io, &brd);
    U8 key[sigtran::kRandomKeyLen] = {1, 2, 3};
    sigtran::sgRegister(kBoard, key);
    ssfake::enableAll();
    // Cleared last, so that the counts in logged, alarms and prints leave out whatever starting up
    // reported.
    ssfake::board().alarms.clear();
}

void SbTest::TearDown()
{
    // A test may end without a general configuration, and then there is no layer to shut down.
    if (sigtran::sbGlobalCb.sbInit.cfgDone)
        sigtran::sbLmShutdown();
    if (ssfake::Sock *s = adapterSock()) { // the kernel gives back what it was sending
        while (!s->sent.empty()) {
            RXTXD *f = s->sent.front();
            // The frame leaves the list before it is freed, so the list never holds a freed
            // pointer.
            s->sent.erase(s->sent.begin());
            ssfake::freeFrame(f);
        }
    }
    // Called for its effect: answers the test did not collect are taken here and discarded.
    ssfake::hostAnswers("HBUS_22");
    ssfake::drainRuntime();
    // The leak checks come after the shutdown, the return of sent frames and the drain; any
    // earlier, frames still on their way would count as leaked.
    EXPECT_EQ(ssfake::board().liveFrames, 0) << "frames leaked";
    EXPECT_EQ(sigtran::sbGlobalCb.genSta.memAlloc, 0u) << "layer memory left";
    // These globals outlive the fixture object and would carry addresses, users and counts into
    // the next test.
    memset(&sigtran::g_srcAddrLst, 0, sizeof sigtran::g_srcAddrLst);
    memset(&sigtran::itUser, 0, sizeof sigtran::itUser);
    memset(&sigtran::sbRxCounts, 0, sizeof sigtran::sbRxCounts);
    ssRtReset();
    ssfake::wipe();
}

std::vector<Cfm> SbTest::request(U8 event, const SbMgmt &m)
{
    // The event number fills the first octet of a 4-octet header; the other three stay zero and
    // the image follows.
    Bytes wire{event, 0, 0, 0};
    wire.insert(wire.end(), m.img, m.img + LSB_MGMT_LEN);
    EXPECT_TRUE(ssfake::hostRequest("HBUS_22", 22, kBoard, 14, wire));
    std::vector<Cfm> out;
    for (const ssfake::HostAnswer &a : ssfake::hostAnswers("HBUS_22")) {
        Cfm c;
        EXPECT_EQ(a.end - a.start, LSB_CFM_LEN);
        EXPECT_EQ(a.dstDemux, 14u);
        // The length check above does not stop the test, so the size is tested again before the
        // header is read and before 4 is subtracted from it.
        if (a.end - a.start >= 4) {
            c.event = a.data[a.start];
            size_t n = static_cast<size_t>(a.end - a.start - 4);
            // A longer answer is cut to the image's size, so it cannot overrun m; a shorter one
            // leaves the rest of m zero.
            memcpy(c.m.img, a.data.data() + a.start + 4, n < LSB_MGMT_LEN ? n : LSB_MGMT_LEN);
            sbImgGetHead(&c.m, &c.h);
        }
        // An answer too short to decode is still added, with event 0, so the number of answers
        // stays true.
        out.push_back(c);
    }
    return out;
}

Cfm SbTest::one(U8 event, const SbMgmt &m)
{
    std::vector<Cfm> c = request(event, m);
    EXPECT_EQ(c.size(), 1u);
    // With no answer an empty Cfm is returned, so the test fails on its checks and does not crash.
    return c.empty() ? Cfm{} : c.back();
}

Cfm SbTest::cfgGen(const SbGenCfg &g)
{
    Req r(STSBGEN);
    sbImgSetGenCfg(&r.m, &g);
    return one(EVTLSBCFGREQ, r.m);
}

Cfm SbTest::cfgSctSap(const SbSctSapCfg &c)
{
    Req r(STSBSCTSAP);
    sbImgSetSctSapCfg(&r.m, &c);
    return one(EVTLSBCFGREQ, r.m);
}

std::vector<Cfm> SbTest::cfgTSap(const SbTSapCfg &c)
{
    Req r(STSBTSAP);
    sbImgSetTSapCfg(&r.m, &c);
    // Returns the whole list and not the result of one(), because more than one answer is
    // acceptable here.
    return request(EVTLSBCFGREQ, r.m);
}

Cfm SbTest::cntrl(S16 elmnt, U16 action, U16 subAction, S16 sapId, U32 dbgMask)
{
    Req r(elmnt);
    SbCntrl c{};
    c.action = action;
    c.subAction = subAction;
    c.sapId = sapId;
    c.dbgMask = dbgMask;
    sbImgSetCntrl(&r.m, &c);
    std::vector<Cfm> all = request(EVTLSBCNTRLREQ, r.m);
    EXPECT_FALSE(all.empty());
    // Several answers are allowed, unlike in one(), and the last is returned; earlier ones are
    // dropped unseen.
    return all.empty() ? Cfm{} : all.back();
}

Cfm SbTest::sta(S16 elmnt, S16 sapId)
{
    Req r(elmnt);
    SbSsta s{};
    s.sapId = sapId;
    // The element goes to the setter as well as into the header, since it decides which layout the
    // record takes.
    sbImgSetSsta(&r.m, elmnt, &s);
    return one(EVTLSBSTAREQ, r.m);
}

Cfm SbTest::sts(S16 elmnt, S16 sapId, U16 action)
{
    Req r(elmnt);
    SbSts s{};
    s.sapId = sapId;
    s.action = action;
    sbImgSetSts(&r.m, elmnt, &s);
    return one(EVTLSBSTSREQ, r.m);
}

void SbTest::interfacesUp()
{
    for (U32 a : {kIf0, kIf1}) {
        Bytes r = routeRecord(QZIP_ROUTE_INTERFACE, QZIP_ROUTE_USABLE, a, kMask);
        sigtran::itRouteUpdate(r.data(), static_cast<U32>(r.size()));
    }
}

void SbTest::tick(int n)
{
    for (int i = 0; i < n; i++)
        sigtran::sbActvTmr();
}

// The closing bracket keeps numbers apart: a search for [err12] does not find [err123].
int SbTest::logged(U32 err) const { return alarms(SS_AL_LOGERR, "[err" + std::to_string(err) + "]"); }

int SbTest::alarms(U32 number, const std::string &part) const
{
    int n = 0;
    for (const ssfake::Alarm &a : ssfake::board().alarms)
        n += a.number == number && a.text.find(part) != std::string::npos;
    return n;
}

int SbTest::prints(const std::string &part) const { return alarms(SS_AL_PRINT, part); }

// The result points into the board's own table and is null while no socket of that name exists.
ssfake::Sock *SbTest::adapterSock()
{
    for (auto &kv : ssfake::board().socks)
        if (kv.second.resName == "IP_Router")
            return &kv.second;
    return nullptr;
}

U32 SbTest::adapterKey() { return adapterSock() != nullptr ? adapterSock()->key : 0; }

void SbTest::adapterReady()
{
    sigtran::vsockif_notif(adapterKey(), 4, nullptr, 0);
    sigtran::vsockif_notif(adapterKey(), 2, nullptr, 0);
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(sigtran::sgAdapter.vsock->state, sigtran::SG_VS_READY);
}

// The addresses go into the descriptor and not in front of the bytes. The frame counts as live
// until it is freed, so one that is never consumed fails the leak check in TearDown.
RXTXD *SbTest::packet(const Bytes &bytes, U32 src, U32 dst)
{
    RXTXD *f = ssfake::rxFrame(bytes);
    f->srcDevice = src;
    f->dstDevice = dst;
    f->protSpec.protType = RXTXD_PROT_TYPE_IP;
    // 132 is SCTP's protocol number in IP.
    f->protSpec.prot.ip.protocol = 132;
    f->protSpec.prot.ip.ttl = 64;
    return f;
}

Bytes sctpPacket(U32 tag, U16 sport, U16 dport, const Bytes &chunks, bool goodCrc)
{
    // The 12-octet SCTP header, high octet first: port 5000 becomes 13 88. The chunks are appended
    // as given, so the caller pads them.
    Bytes p{static_cast<U8>(sport >> 8), static_cast<U8>(sport), static_cast<U8>(dport >> 8), static_cast<U8>(dport),
            static_cast<U8>(tag >> 24), static_cast<U8>(tag >> 16), static_cast<U8>(tag >> 8), static_cast<U8>(tag),
            0, 0, 0, 0};
    p.insert(p.end(), chunks.begin(), chunks.end());
    // The checksum is taken while its field is still zero and then stored at octet 8. Flipping one
    // bit guarantees a wrong value.
    U32 crc = sigtran::sbPacketCrc(p.data(), static_cast<U32>(p.size()));
    if (!goodCrc)
        crc ^= 1;
    cmImgSetU32(p.data(), 8, crc);
    return p;
}

} // namespace sbtest
