// SCCP management as received: management messages from the fake MTP3, MTP3's news of remote
// signalling points, the subsystem tests on their wheel, and what the fake user is told.
#include "sp_cl_fixture.h"
#include "sp_img.h"
#include "sp_mng.h"
#include "sp_pcap.h"

#include <unistd.h>

#include <functional>

namespace sptest {
namespace {

constexpr U8 kSsa = 1, kSsp = 2, kSst = 3, kSor = 4, kSog = 5;
using Msgs = std::vector<std::pair<U32, Bytes>>; // {destination, data}

class SpMng : public SpCl {
protected:
    // The connectionless world, the user SAP's first row (0x101) concerned by kPeer, the test
    // timers three ticks, the ignore time two.
    void begin()
    {
        start();
        SpSapCb *s = spCb.sapList[0];
        s->opc[0].nmbConPc = 1;
        s->opc[0].conPc[0] = kPeer;
        gen(SP_GEN_DEFSSTTMR + 2, 3);
        gen(SP_GEN_DEFIGNTMR + 2, 2);
    }
    // A value of the accepted general configuration changed in place.
    static void gen(U32 off, U16 v) { cmImgSetU16(spCb.spCfg, off - SP_REC_OFF, v); }
    // A management message from opc's management to dpc's.
    void mgmt(const Bytes &data, U32 opc = kPeer, U32 dpc = kUser)
    {
        SpUDatEvnt ev = event(ssnAddr(dpc, 1));
        ev.cgAddr = ssnAddr(opc, 1);
        fromNet(SP_MSG_UDT, ev, data, opc, dpc);
    }
    // The management messages sent: {destination, data}.
    std::vector<std::pair<U32, Bytes>> mgmtSent()
    {
        std::vector<std::pair<U32, Bytes>> out;
        for (const Sent &s : sent()) {
            Dec d = decode(s.msg);
            EXPECT_EQ(d.cd.ssn, 1);
            EXPECT_EQ(d.cg.ssn, 1);
            out.push_back({s.dpc, d.data});
        }
        return out;
    }
    // The events the user was sent.
    Bytes userEvents()
    {
        Bytes e;
        for (const Answer &a : answers())
            e.push_back(a.event);
        return e;
    }
    static SpSsnCb &peerSsn() { return spFindRte(kPeer, 0)->ssn[0]; }
    static void ssnTick(int n) { tick(SP_TQ_SSN, spSsnCbTmrEvnt, n); }
};

// The data of a management message with a 14-bit point code.
Bytes msg(U8 fmt, U8 ssn, U32 pc, U8 smi) { return {fmt, ssn, U8(pc), U8((pc >> 8) & 0x3F), smi}; }

TEST_F(SpMng, ReceivedMessagesAreAnsweredAndActedOn)
{
    using Set = std::function<void()>;
    SpSapCb *sap = nullptr;
    const struct {
        const char *name;
        Set before;
        Bytes data;
        U32 opc, dpc;
        std::vector<std::pair<U32, Bytes>> answer;
        Bytes user; // the events the user gets
        U8 peerStatus;
    } cases[] = {
        {"SST for SSN 1 answered without a SAP", [] {}, msg(kSst, 1, kUser, 0), kPeer, kUser,
         {{kPeer, msg(kSsa, 1, kUser, 1)}}, {}, 0x01},
        {"SST for SSN 1 on an ANSI network needs a SAP", [] { spCb.nSapList[0]->swtch = 2; },
         msg(kSst, 1, kUser, 0), kPeer, kUser, {}, {}, 0x01},
        {"SST for the user's SSN, in service", [] {}, msg(kSst, 8, kUser, 0), kPeer, kUser,
         {{kPeer, msg(kSsa, 8, kUser, 1)}}, {}, 0x01},
        {"SST with a backup point code: SMI 2", [&] { sap->bpcInd = 1; }, msg(kSst, 8, kUser, 0),
         kPeer, kUser, {{kPeer, msg(kSsa, 8, kUser, 2)}}, {}, 0x01},
        {"SST in the ignore time", [&] { sap->sapStatus |= 0x20; }, msg(kSst, 8, kUser, 0), kPeer,
         kUser, {}, {}, 0x01},
        {"SST while prohibited", [&] { sap->sapStatus |= 0x40; }, msg(kSst, 8, kUser, 0), kPeer,
         kUser, {}, {}, 0x01},
        {"SST for an SSN nobody serves", [] {}, msg(kSst, 9, kUser, 0), kPeer, kUser, {}, {}, 0x01},
        {"SSP: prohibited, the user told", [] {}, msg(kSsp, 8, kPeer, 0), kPeer, kUser, {},
         {spui::SP_EV_STEIND}, 0x00},
        {"SSP about an unknown SSN", [] {}, msg(kSsp, 9, kPeer, 0), kPeer, kUser, {}, {}, 0x01},
        {"SSA while allowed changes nothing", [] {}, msg(kSsa, 8, kPeer, 0), kPeer, kUser, {}, {},
         0x01},
        {"SSA after a prohibition", [] { peerSsn().status &= 0xFE; }, msg(kSsa, 8, kPeer, 0),
         kPeer, kUser, {}, {spui::SP_EV_STEIND}, 0x01},
        {"unknown format", [] {}, msg(7, 8, kPeer, 0), kPeer, kUser, {}, {}, 0x01},
        {"SMI above 2", [] {}, msg(kSsp, 8, kPeer, 3), kPeer, kUser, {}, {}, 0x01},
        {"cut after the point code", [] {}, Bytes{kSsp, 8, 0x22}, kPeer, kUser, {}, {}, 0x01},
        {"SOR above the threshold", [] { gen(SP_GEN_SOGTHRESH, 0xFFFF); },
         msg(kSor, 8, kUser, 0), kPeer, kUser, {}, {spui::SP_EV_CORDIND}, 0x01},
        {"SOR at or below the threshold", [] { gen(SP_GEN_SOGTHRESH, 10); },
         msg(kSor, 8, kUser, 0), kPeer, kUser, {}, {}, 0x01},
        {"SOG with no request pending", [] {}, msg(kSog, 8, kUser, 0), kPeer, kUser, {}, {}, 0x01},
        {"SOG granting the pending request", [&] { sap->sapStatus |= 0x10; },
         msg(kSog, 8, kUser, 0), kPeer, kUser, {}, {spui::SP_EV_CORDCFM}, 0x01},
        {"SBR on an ITU network", [] {}, msg(0xFD, 8, kPeer, 0), kPeer, kUser, {}, {}, 0x01},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        begin();
        sap = spCb.sapList[0];
        c.before();
        U32 free0 = ssDefPoolFree();
        mgmt(c.data, c.opc, c.dpc);
        EXPECT_EQ(mgmtSent(), c.answer);
        EXPECT_EQ(userEvents(), c.user);
        EXPECT_EQ(peerSsn().status & 0x01, c.peerStatus);
        EXPECT_EQ(ssDefPoolFree(), free0);
        TearDown();
        SetUp();
    }
}

TEST_F(SpMng, DecodingRefusesWhatIsNoManagementMessage)
{
    const struct {
        Bytes in;
        U8 dlen;
        S16 rc;
        U32 pc;
    } cases[] = {
        {{1, 8, 0x22, 0xE2, 2}, 0, 0, 0x2222}, // the top two bits of a 14-bit code dropped
        {{0xFF, 8, 0x03, 0x02, 0x01, 0}, 1, 0, 0x010203},
        {{0, 8, 1, 1, 0}, 0, 255, 0},
        {{6, 8, 1, 1, 0}, 0, 255, 0},
        {{0xFC, 8, 1, 1, 0}, 0, 255, 0},
        {{1, 8, 1, 1, 3}, 0, 255, 0},
        {{1, 8, 1}, 0, 255, 0},
        {{1}, 0, 255, 0},
        {{}, 0, 255, 0},
    };
    for (const auto &c : cases) {
        Buffer *m = buf(c.in);
        SpMngtData d{};
        EXPECT_EQ(spDecMngtData(c.dlen, &d, m), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(d.aPc, c.pc);
        }
        SPutMsg(m);
    }
}

TEST_F(SpMng, StatusTestRepeatsUntilTheSubsystemIsAllowed)
{
    begin();
    mgmt(msg(kSsp, 8, kPeer, 0));
    ASSERT_EQ(peerSsn().ssFlgs & 0x01, 1);
    userEvents();
    // a second SSP changes nothing
    mgmt(msg(kSsp, 8, kPeer, 0));
    EXPECT_TRUE(userEvents().empty());
    ssnTick(2);
    EXPECT_TRUE(mgmtSent().empty());
    for (int round = 0; round < 2; round++) {
        ssnTick(3); // SST from the point code that heard the SSP
        EXPECT_EQ(mgmtSent(), (Msgs{{kPeer, msg(kSst, 8, kPeer, 1)}}));
    }
    mgmt(msg(kSsa, 8, kPeer, 0));
    EXPECT_EQ(peerSsn().status & 0x01, 1);
    EXPECT_EQ(peerSsn().ssFlgs, 0);
    EXPECT_EQ(userEvents(), Bytes{spui::SP_EV_STEIND});
    ssnTick(8);
    EXPECT_TRUE(mgmtSent().empty());
    // a route deleted with its test running leaves nothing on the wheel
    mgmt(msg(kSsp, 8, kPeer, 0));
    userEvents();
    Image del = rteImage(kPeer, 0, STDELROUT);
    EXPECT_EQ(cfg(del), SCCP_SUCCESS);
    ssnTick(8);
    EXPECT_TRUE(mgmtSent().empty());
}

TEST_F(SpMng, UnavailableRemoteSccpIsTakenBackAfterTwoQuietExpiries)
{
    begin();
    Pst p = spCb.spInit.lmPst;
    SpLiSntStaInd(&p, 0, kPeer, kOwn, 4, 0);
    SpRteCb *r = spFindRte(kPeer, 0);
    EXPECT_EQ(r->opc[0].status & 0x01, 0);
    EXPECT_EQ(peerSsn().status & 0x01, 0);
    EXPECT_EQ(userEvents(), (Bytes{spui::SP_EV_STEIND, spui::SP_EV_PCSTEIND}));
    EXPECT_EQ(alarms(0x4800 + 14), 1);
    ssnTick(4); // a timer runs its value and one tick more; the report was new: one SST for SSN 1
    EXPECT_EQ(mgmtSent(), (Msgs{{kPeer, msg(kSst, 1, kPeer, 1)}}));
    ssnTick(4); // quiet since: the point is resumed and its subsystem tested
    EXPECT_EQ(r->opc[0].status & 0x01, 1);
    EXPECT_EQ(r->sccpMngt.ssFlgs, 0);
    EXPECT_EQ(peerSsn().ssFlgs & 0x01, 1);
    EXPECT_TRUE(mgmtSent().empty());
    ssnTick(4);
    EXPECT_EQ(mgmtSent(), (Msgs{{kPeer, msg(kSst, 8, kPeer, 1)}}));
}

TEST_F(SpMng, PauseResumeAndCongestionReachTheUser)
{
    begin();
    Pst p = spCb.spInit.lmPst;
    SpRteCb *r = spFindRte(kPeer, 0);
    const struct {
        const char *name;
        S16 status;
        U8 prior;
        Bytes user;
        U8 pcState; // the state in the last point-code indication
        U8 row0;    // route row 0 status afterwards
        int lmSta;  // status alarms of this number, so far
        U32 lmNum;
    } steps[] = {
        {"congestion level 2", 3, 2, {spui::SP_EV_PCSTEIND}, 17, 0x03, 1, 0x4805},
        {"level 2 again", 3, 2, {}, 0, 0x03, 1, 0x4805},
        {"congestion ends", 7, 0, {spui::SP_EV_PCSTEIND}, 7, 0x01, 1, 0x4806},
        {"paused", 1, 0, {spui::SP_EV_STEIND, spui::SP_EV_PCSTEIND}, 1, 0x00, 1, 0x4803},
        {"resumed: the subsystem in service again", 2, 0, {spui::SP_EV_STEIND, spui::SP_EV_PCSTEIND}, 0, 0x01, 1,
         0x4804},
        {"resumed again", 2, 0, {}, 0, 0x01, 1, 0x4804},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.name);
        SpLiSntStaInd(&p, 0, kPeer, kOwn, s.status, s.prior);
        std::vector<Answer> a = answers();
        Bytes ev;
        for (const Answer &x : a)
            ev.push_back(x.event);
        EXPECT_EQ(ev, s.user);
        if (!a.empty() && a.back().event == spui::SP_EV_PCSTEIND) {
            const Answer &x = a.back();
            EXPECT_EQ(be32(x.data, size_t(x.start) + 3), kPeer);
            EXPECT_EQ(x.data[size_t(x.start) + 7], s.pcState);
        }
        EXPECT_EQ(r->opc[0].status, s.row0);
        EXPECT_EQ(alarms(s.lmNum), s.lmSta);
    }
    // the subsystem lost with its point (without SSN_SNR) came back with it
    EXPECT_EQ(peerSsn().status & 0x01, 1);
    EXPECT_EQ(peerSsn().ssFlgs & 0x01, 0);
    EXPECT_EQ(alarms(0x4807), 1); // "Now Allowed"
    // with SSN_SNR it is tested over the resume, and the SSA answering the test allows it
    SpLiSntStaInd(&p, 0, kPeer, kOwn, 1, 0);
    peerSsn().status |= 0x10;
    answers();
    SpLiSntStaInd(&p, 0, kPeer, kOwn, 2, 0);
    EXPECT_EQ(peerSsn().status & 0x01, 0);
    EXPECT_EQ(peerSsn().ssFlgs & 0x01, 1);
    ssnTick(4);
    EXPECT_EQ(mgmtSent(), (Msgs{{kPeer, msg(kSst, 8, kPeer, 1)}}));
    mgmt(msg(kSsa, 8, kPeer, 0));
    EXPECT_EQ(peerSsn().status & 0x01, 1);
    EXPECT_EQ(peerSsn().ssFlgs & 0x01, 0);
    answers();
    // with SSN_SNR and up-on-resume it is allowed at once
    SpLiSntStaInd(&p, 0, kPeer, kOwn, 1, 0);
    peerSsn().status |= 0x10;
    peerSsn().upOnResume = 1;
    answers();
    SpLiSntStaInd(&p, 0, kPeer, kOwn, 2, 0);
    EXPECT_EQ(peerSsn().status & 0x01, 1);
    EXPECT_EQ(userEvents(), (Bytes{spui::SP_EV_STEIND, spui::SP_EV_PCSTEIND}));
}

TEST_F(SpMng, IgnoreTimeAfterTheGrantEnds)
{
    begin();
    SpSapCb *sap = spCb.sapList[0];
    sap->sapStatus |= 0x10;
    mgmt(msg(kSog, 8, kUser, 0));
    EXPECT_EQ(sap->sapStatus & 0x30, 0x20);
    mgmt(msg(kSst, 8, kUser, 0));
    EXPECT_TRUE(mgmtSent().empty());
    tick(SP_TQ_SAP, spSapCbTmrEvnt, 3);
    EXPECT_EQ(sap->sapStatus & 0x20, 0);
    mgmt(msg(kSst, 8, kUser, 0));
    EXPECT_EQ(mgmtSent().size(), 1u);
}

// The user's side of the coordinated state change, through the task: the request sends SOR to
// the backup point code and waits for the grant under its timer; the response sends SOG. Without
// a backup, unbound, cut short or out of range nothing is sent and nothing is waited for.
TEST_F(SpMng, CoordinatedRequestAndResponseGoToTheBackup)
{
    const struct {
        const char *name;
        U8 event;
        Bytes fields;
        bool backup, bound;
        std::vector<std::pair<U32, Bytes>> sent;
        S16 grantAwaited;
        U32 granted; // ssOOSReqGr
    } cases[] = {
        {"request: SOR, the grant awaited", 0xA4, {0, 0, 8}, true, true, {{kPeer, msg(kSor, 8, kOwn, 2)}}, 0x10, 0},
        {"request without a backup", 0xA4, {0, 0, 8}, false, true, {}, 0, 0},
        {"request of an unbound SAP", 0xA4, {0, 0, 8}, true, false, {}, 0, 0},
        {"request for an unknown SAP", 0xA4, {0, 5, 8}, true, true, {}, 0, 0},
        {"request cut short", 0xA4, {0, 0}, true, true, {}, 0, 0},
        {"response: SOG", 0xA5, {0, 0, 8}, true, true, {{kPeer, msg(kSog, 8, kOwn, 2)}}, 0, 1},
        {"response without a backup", 0xA5, {0, 0, 8}, false, true, {}, 0, 0},
        {"response for a negative SAP", 0xA5, {0xFF, 0xFF, 8}, true, true, {}, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        begin();
        SpSapCb *sap = spCb.sapList[0];
        sap->bpcInd = c.backup;
        sap->bpc = kPeer;
        if (!c.bound)
            sap->sapStatus &= S16(~0x01);
        gen(SP_GEN_DEFCRDTMR + 2, 2);
        U32 free0 = ssDefPoolFree();
        Pst p = userPst();
        p.event = c.event;
        spActvTsk(&p, buf(c.fields));
        EXPECT_EQ(mgmtSent(), c.sent);
        EXPECT_EQ(sap->sapStatus & 0x10, c.grantAwaited);
        EXPECT_EQ(sap->sts.c[SP_SSTS_OOSREQGR], c.granted);
        EXPECT_TRUE(userEvents().empty());
        EXPECT_EQ(ssDefPoolFree(), free0);
        if (c.grantAwaited) {
            // the grant from the backup: the confirm, then the ignore time
            mgmt(msg(kSog, 8, kPeer, 2));
            EXPECT_EQ(sap->sapStatus & 0x30, 0x20);
            EXPECT_EQ(userEvents(), (Bytes{spui::SP_EV_CORDCFM}));
            EXPECT_TRUE(mgmtSent().empty()); // the peer's subsystem has no concerned point codes
            // a second request in the ignore time: the wait replaces it (the SAP's one timer),
            // and with no grant the timer ends the wait; an ITU user hears nothing
            spActvTsk(&p, buf(c.fields));
            EXPECT_EQ(mgmtSent().size(), 1u);
            EXPECT_EQ(sap->sapStatus & 0x30, 0x10);
            tick(SP_TQ_SAP, spSapCbTmrEvnt, 3);
            EXPECT_EQ(sap->sapStatus & 0x30, 0);
            EXPECT_TRUE(userEvents().empty());
        }
        TearDown();
        SetUp();
    }
}

TEST_F(SpMng, SentManagementMessagesDecodeInTshark)
{
    begin();
    mgmt(msg(kSst, 1, kUser, 0)); // answered with SSA
    mgmt(msg(kSsp, 8, kPeer, 0));
    ssnTick(4); // the SST that follows the SSP
    std::vector<Sent> s = sent();
    ASSERT_EQ(s.size(), 2u);
    std::vector<tshark::Bytes> frames;
    for (const Sent &x : s)
        frames.push_back(tshark::mtp3(1, x.msg, x.sls));
    std::string pcap = ::testing::TempDir() + "sccp_mgmt_" + std::to_string(getpid()) + ".pcap";
    ASSERT_TRUE(tshark::writePcap(pcap, frames));
    std::vector<std::string> pk = tshark::packets(pcap, "");
    if (!getenv("SP_KEEP_PCAP"))
        std::remove(pcap.c_str());
    ASSERT_EQ(pk.size(), 2u);
    const char *type[] = {"Message Type: SubSystem Allowed (0x01)",
                          "Message Type: Subsystem Status Test (0x03)"};
    for (size_t i = 0; i < pk.size(); i++) {
        size_t at = pk[i].find("<proto name=\"sccpmg\"");
        ASSERT_NE(at, std::string::npos) << pk[i].substr(0, 3000);
        EXPECT_NE(pk[i].find(type[i], at), std::string::npos) << pk[i].substr(at, 1500);
        EXPECT_EQ(pk[i].find("_ws.malformed"), std::string::npos);
    }
}

// Each format leaves at its MTP priority and is counted in the network SAP's sent counters; an
// unknown one is error 19214 and leaves at priority 0, counted nowhere.
TEST_F(SpMng, ManagementMessagesLeaveAtTheirPriorityAndAreCounted)
{
    struct Case {
        const char *name;
        U8 frmt, prior;
        int counter; // the network SAP's sent counter, -1 none
    };
    const Case cases[] = {
        {"SSA", kSsa, 3, 0}, {"SSP", kSsp, 3, 3}, {"SST", kSst, 2, 4},  {"SOR", kSor, 1, 2},
        {"SOG", kSog, 1, 1}, {"SBR", 0xFD, 0, -1}, {"SNR", 0xFE, 0, -1}, {"SRT", 0xFF, 0, -1},
        {"unknown", 9, 0, -1},
    };
    begin();
    SpNSapCb *n = spCb.nSapList[0];
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SpNSAPSts was = n->sts;
        int errs = errors(19214);
        SpMngtCb m{n, kPeer, kPeer, kUser, 8, 0, c.frmt};
        spSendMngtMsg(&m);
        std::vector<Sent> s = sent();
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].prior, c.prior);
        for (int i = 0; i < 10; i++)
            EXPECT_EQ(n->sts.c[i], was.c[i] + (i == c.counter ? 1u : 0u)) << "counter " << i;
        EXPECT_EQ(errors(19214), errs + (c.frmt == 9 ? 1 : 0));
    }
}

TEST_F(SpMng, AnsiBackupRoutingFollowsSbrSnrAndSrt)
{
    begin();
    spCb.nSapList[0]->swtch = 2;
    SpRteCb *r = spFindRte(kPeer, 0);
    r->swtch = 2;
    SpSapCb *sap = spCb.sapList[0];
    sap->swtch = 5;
    SpSsnCb &peer = peerSsn(); // its backup is this node
    peer.bpcInd = 1;
    peer.bpc = kOwn;
    gen(SP_GEN_DEFSRTTMR + 2, 3);
    // the data part closes the UDT: its last five octets
    auto tails = [&] {
        std::vector<Bytes> out;
        for (const Sent &x : sent())
            out.push_back(Bytes(x.msg.end() - 5, x.msg.end()));
        return out;
    };
    const struct {
        const char *name;
        Bytes in;
        std::vector<Bytes> out;
        S16 backup; // the SAP's backup routing bit afterwards
        U8 srt;     // the peer subsystem's routing test
    } steps[] = {
        {"SRT outside backup routing: SNR", msg(0xFF, 8, kPeer, 1), {msg(0xFE, 8, kPeer, 1)}, 0, 0},
        {"SBR: backup routing, the routing test starts", msg(0xFD, 8, kPeer, 2), {}, 0x08, 0x02},
        {"SRT in backup routing: no answer", msg(0xFF, 8, kPeer, 1), {}, 0x08, 0x02},
        {"SNR: normal routing again", msg(0xFE, 8, kPeer, 2), {}, 0, 0},
        {"SBR for an SSN without a route", msg(0xFD, 9, kPeer, 2), {}, 0, 0},
    };
    for (const auto &st : steps) {
        SCOPED_TRACE(st.name);
        mgmt(st.in);
        EXPECT_EQ(tails(), st.out);
        EXPECT_EQ(sap->sapStatus & 0x08, st.backup);
        EXPECT_EQ(peer.ssFlgs & 0x02, st.srt);
        if (st.srt) { // the test repeats toward the sender
            ssnTick(4);
            EXPECT_EQ(tails(), std::vector<Bytes>{msg(0xFF, 8, kPeer, 2)}); // SMI 2: a backup
        }
    }
}

// A user's own change of state on an ANSI network: its adjacent backup hears SSP then SBR, SSA
// then SNR (about the network SAP's point code), before the concerned point code (here the same
// node) hears the state of the SAP's row alone; a backup that is not adjacent, no backup, or an
// ITU network hear the state only.
TEST_F(SpMng, AnsiUserStateChangeGoesFirstToAnAdjacentBackup)
{
    const struct {
        const char *name;
        bool ansi, backup;
        S16 rowStatus; // the backup's route, row 0
        Msgs out, back;
    } cases[] = {
        {"adjacent backup", true, true, 0x09,
         {{kPeer, msg(kSsp, 8, kOwn, 2)}, {kPeer, msg(0xFD, 8, kOwn, 2)}, {kPeer, msg(kSsp, 8, kUser, 2)}},
         {{kPeer, msg(kSsa, 8, kOwn, 2)}, {kPeer, msg(0xFE, 8, kOwn, 2)}, {kPeer, msg(kSsa, 8, kUser, 2)}}},
        {"backup not adjacent", true, true, 0x01, {{kPeer, msg(kSsp, 8, kUser, 2)}}, {{kPeer, msg(kSsa, 8, kUser, 2)}}},
        {"no backup", true, false, 0x09, {{kPeer, msg(kSsp, 8, kUser, 1)}}, {{kPeer, msg(kSsa, 8, kUser, 1)}}},
        {"ITU network", false, true, 0x09, {{kPeer, msg(kSsp, 8, kUser, 2)}}, {{kPeer, msg(kSsa, 8, kUser, 2)}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        begin();
        SpSapCb *sap = spCb.sapList[0];
        if (c.ansi) {
            spCb.nSapList[0]->swtch = 2;
            spFindRte(kPeer, 0)->swtch = 2;
            sap->swtch = 5;
        }
        sap->bpcInd = c.backup;
        sap->bpc = kPeer;
        spFindRte(kPeer, 0)->opc[0].status = c.rowStatus;
        Pst p = userPst();
        SpUiSptSteReq(&p, 0, 8, 3);
        EXPECT_EQ(mgmtSent(), c.out);
        SpUiSptSteReq(&p, 0, 8, 3); // already out of service: nothing
        EXPECT_TRUE(mgmtSent().empty());
        SpUiSptSteReq(&p, 0, 8, 4);
        EXPECT_EQ(mgmtSent(), c.back);
        EXPECT_TRUE(userEvents().empty());
        TearDown();
        SetUp();
    }
}

// An ANSI user that unbinds: backup routing starts and its adjacent backup hears SBR then SSP
// before the concerned point code hears SSP; on an ITU network only the SSP goes.
TEST_F(SpMng, AnsiUnbindLeavesTheTrafficToAnAdjacentBackup)
{
    for (bool ansi : {true, false}) {
        SCOPED_TRACE(ansi ? "ANSI" : "ITU");
        begin();
        SpSapCb *sap = spCb.sapList[0];
        if (ansi) {
            spCb.nSapList[0]->swtch = 2;
            spFindRte(kPeer, 0)->swtch = 2;
            sap->swtch = 5;
        }
        sap->bpcInd = 1;
        sap->bpc = kPeer;
        spFindRte(kPeer, 0)->opc[0].status = 0x09;
        Pst p = userPst();
        SpUiSptUbndReq(&p, 0, 0);
        Msgs want = {{kPeer, msg(0xFD, 8, kOwn, 2)}, {kPeer, msg(kSsp, 8, kOwn, 2)}, {kPeer, msg(kSsp, 8, kUser, 2)}};
        if (!ansi)
            want.erase(want.begin(), want.begin() + 2);
        EXPECT_EQ(mgmtSent(), want);
        EXPECT_EQ(sap->sapStatus & 0x49, ansi ? 0x48 : 0x40);
        TearDown();
        SetUp();
    }
}

// On an ANSI network, with and without the national indicator and with either point-code
// length, the management addresses this node writes (SSN 1, routed on SSN) read back as SSN 1:
// an SRT built as a peer board builds it is answered with SNR, and the SNR's own addresses and
// data decode on the same network SAP.
TEST_F(SpMng, AnsiManagementReadsBackWithOrWithoutTheNationalIndicator)
{
    for (U8 ni : {0, 1})
        for (U8 dpcLen : {0, 1}) {
            SCOPED_TRACE(std::string("niInd ") + char('0' + ni) + ", dpcLen " + char('0' + dpcLen));
            begin();
            SpNSapCb *n = spCb.nSapList[0];
            n->swtch = 2, n->niInd = ni, n->dpcLen = dpcLen;
            spFindRte(kPeer, 0)->swtch = 2;
            spCb.sapList[0]->swtch = 5;
            auto data = [&](U8 fmt, U8 smi) {
                Bytes d{fmt, 8, U8(kPeer), U8(kPeer >> 8)};
                if (dpcLen)
                    d.push_back(U8(kPeer >> 16));
                else
                    d.back() &= 0x3F;
                d.push_back(smi);
                return d;
            };
            auto mgmtAddr = [&](U32 pc) {
                SpAddr a = ssnAddr(pc, 1);
                a.sw = 2, a.niInd = ni;
                return a;
            };
            SpUDatEvnt ev = event(mgmtAddr(kUser));
            ev.cgAddr = mgmtAddr(kPeer);
            fromNet(SP_MSG_UDT, ev, data(0xFF, 1), kPeer, kUser);
            std::vector<Sent> s = sent();
            ASSERT_EQ(s.size(), 1u) << "the SRT was not taken as management";
            Buffer *m = buf(s[0].msg);
            SpPduHdr h{};
            static SpAllPdus u;
            std::memset(&u, 0, sizeof u);
            MfMsgCtl c;
            mfInitMsgCtl(&c, &n->mfProf, 2);
            c.mp = m;
            ASSERT_EQ(mfDecPduHdr(&c, &h), MFROK);
            ASSERT_EQ(mfDecPdu(&c, &u), MFROK);
            SPutMsg(m);
            ASSERT_EQ(h.msgType.val, SP_MSG_UDT);
            ASSERT_NE(c.sccpInfo.data, nullptr);
            EXPECT_EQ(bytesOf(c.sccpInfo.data), data(0xFE, 1));
            SPutMsg(c.sccpInfo.data);
            c.sccpInfo.data = nullptr;
            SpAddr cd{}, cg{};
            ASSERT_EQ(spTknStrToSpAddr(&u.uData.cdAddr.spAddr, &cd, 2, dpcLen), ROK);
            ASSERT_EQ(spTknStrToSpAddr(&u.uData.cgAddr.spAddr, &cg, 2, dpcLen), ROK);
            EXPECT_EQ(cd.niInd, ni);
            EXPECT_TRUE(cd.ssnInd && cd.pcInd && cg.ssnInd && cg.pcInd);
            EXPECT_EQ(cd.ssn, 1);
            EXPECT_EQ(cg.ssn, 1);
            EXPECT_EQ(cd.pc, kPeer);
            EXPECT_EQ(cg.pc, kPeer);
            TearDown();
            SetUp();
        }
}

TEST_F(SpMng, PauseOfOneRowLeavesTheSubsystemsAllowed)
{
    begin();
    Pst p = spCb.spInit.lmPst;
    SpRteCb *r = spFindRte(kPeer, 0);
    r->nmbRteOpc = 2;
    r->opc[1] = {kUser, 0x01, 0};
    SpLiSntStaInd(&p, 0, kPeer, kUser, 1, 1); // under OPC routing, through row 1 only
    EXPECT_EQ(r->opc[0].status & 0x01, 1);
    EXPECT_EQ(r->opc[1].status & 0x01, 0);
    EXPECT_EQ(peerSsn().status & 0x01, 1);
    EXPECT_EQ(alarms(0x4803), 1);
    EXPECT_EQ(userEvents(), Bytes{spui::SP_EV_PCSTEIND}); // the user's row of point code kUser
    SpLiSntStaInd(&p, 0, kPeer, kOwn, 1, 1); // the last row: the subsystem goes with it
    EXPECT_EQ(peerSsn().status & 0x01, 0);
    SpLiSntStaInd(&p, 0, kPeer, 0x999, 2, 1); // no row for that point code: nothing
    EXPECT_EQ(r->opc[0].status & 0x01, 0);
    EXPECT_EQ(alarms(0x4804), 0);
}

} // namespace
} // namespace sptest
