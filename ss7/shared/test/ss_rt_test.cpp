// The runtime against a stand-in board: registration and ports, host and mailbox framing,
// destination queues and congestion, the pump, flow control between boards, management,
// the health-monitor link and the system services.

#include "../ss_rtint.h"
#include "ss_fakeio.h"
#include "ss7/ss_hframe_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using Bytes = std::vector<U8>;
using ssfake::board;

namespace {

// Run from rkowrap_init, so a test puts its SRegTsk calls here. While it is empty a start
// registers no layer, which NamedRegionIsTheMemoryKindsObject relies on.
std::function<void()> initHook;
// Handed out by rkowrap_emsg for error code 0 alone. For other codes the wrapper returns null and
// the runtime has to find a text itself.
const char *emsgText = nullptr;

// One delivery to the layer, kept as copies, because recordAct gives the buffer away before the
// test gets to look at it.
struct Got {
    Pst pst;
    Bytes content;
    // Tells a null message from an empty one, since content is empty in both cases.
    bool hadBuf;
};
std::vector<Got> got;
bool echoOn = false;

// Reads the octets from start up to end without consuming them, so the caller still owns the
// buffer afterwards.
Bytes contentOf(Buffer *m)
{
    Bytes b;
    for (S16 i = m->start; i < m->end; i++)
        b.push_back(m->buffer[i]);
    return b;
}

// The activation function most tests register. It owns the buffer it is given and must pass it on
// exactly once: to SPstTsk when echoing, otherwise to SPutMsg. A null message returns before
// either, so echo mode does not answer events that carry no buffer.
S16 recordAct(Pst *pst, Buffer *m)
{
    got.push_back({*pst, m != nullptr ? contentOf(m) : Bytes{}, m != nullptr});
    if (m == nullptr)
        return ROK;
    if (echoOn) {
        // answer to the host channel the request came from
        Pst r;
        // Zeroing leaves dstProcId and dstInst at 0, and that is what sends the answer out through
        // the host socket and not a mailbox or the mate port.
        memset(&r, 0, sizeof r);
        r.srcEnt = pst->dstEnt;
        r.dstEnt = pst->srcEnt;
        // The answer's event is one above the request's, so 0x31 comes back as 0x32.
        r.event = static_cast<Event>(pst->event + 1);
        SPstTsk(&r, m);
        return ROK;
    }
    SPutMsg(m);
    return ROK;
}

} // namespace

extern "C" S16 rkowrap_init(U32, U32)
{
    if (initHook)
        initHook();
    return ROK;
}

extern "C" const char *rkowrap_emsg(U32 errcode, Reason)
{
    return errcode == 0 ? emsgText : nullptr;
}

namespace {

// Each test starts the runtime itself, after it has adjusted brd and the fake board. SetUp and
// TearDown clear the globals above, which would otherwise carry over from one test to the next.
class RtTest : public ::testing::Test {
protected:
    // Its address goes to ssRtStart, so changes to options, links or Ethernet ports belong before
    // start() or startOne().
    SsBoard brd = ssfake::defaultBoard();

    void SetUp() override
    {
        ssfake::wipe();
        got.clear();
        echoOn = false;
        emsgText = nullptr;
        initHook = nullptr;
    }
    void TearDown() override
    {
        // Frames the runtime still holds have to be drained before the count is read, so that what
        // remains is a real leak. The reset and the wipe follow the check.
        ssfake::drainRuntime();
        EXPECT_EQ(board().liveFrames, 0) << "frames leaked";
        ssRtReset();
        ssfake::wipe();
        initHook = nullptr;
    }

    void start(std::function<void()> hook)
    {
        initHook = std::move(hook);
        ssRtStart(ssfake::io(), &brd);
    }
    void startOne(Ent ent = 20, U32 ttype = 0)
    {
        // Captured by value because initHook keeps the lambda after this function has returned;
        // references to ent and ttype would dangle.
        start([=] { SRegTsk(ent, 0, ttype, 0, recordAct); });
    }

    // The buffer passes to whoever gets it next. Tests do not release it after SPstTsk, even when
    // that returns RFAILED, so the leak check in TearDown also proves that a refused post frees
    // its message.
    Buffer *msg(const Bytes &b)
    {
        Buffer *m = nullptr;
        EXPECT_EQ(SGetMsg(0, 0, &m), ROK);
        SAddPstMsgMult(b.data(), static_cast<MsgLen>(b.size()), m);
        return m;
    }

    // A host frame: S16 start, S16 end, the array up to end (content from start, event first).
    static Bytes hostFrame(const Bytes &content, S16 start = 10)
    {
        // The array octets in front of start are filled with 0xCC. With start 10 those are array
        // octets 0 to 9, so code that ignored start would deliver visible garbage in place of the
        // event.
        Bytes f = ss7hf::Frame(content, static_cast<size_t>(start));
        std::fill(f.begin() + SS_HF_IDX, f.begin() + SS_HF_IDX + start, 0xCC);
        return f;
    }

    void hostRx(const std::string &sock, const Bytes &frame, Ent ent = 20)
    {
        // A fatal assertion in a helper leaves the helper and not the test, so after a missing
        // socket the test goes on without the frame having been delivered.
        ssfake::Sock *s = board().byName(sock);
        ASSERT_NE(s, nullptr);
        RXTXD *f = ssfake::rxFrame(frame);
        f->dstDemux = ent;
        // The addressing that HostFrameReachesLayerAndAnswerComesBack expects in the Pst: srcDemux
        // 0x40 becomes srcEnt, dstDemux becomes dstEnt and dstDevice 3 becomes dstInst.
        f->srcDemux = 0x40;
        f->srcDevice = 0;
        f->dstDevice = 3;
        ssPortNotif(s->key, SS_NT_RX, f, 0);
    }
};

// ---- registration

TEST_F(RtTest, RegistrationGivesThreePorts)
{
    // Two layers are registered in descending order of entity, so the check on the list head shows
    // that the order of registration counts and not the number.
    start([] {
        SRegTsk(22, 0, 0x101, 0, recordAct);
        SRegTsk(21, 0, 0x101, 0, recordAct);
    });
    struct Row {
        const char *sock;
        U32 type;
        const char *res;
        U32 demux; // 0: the socket's own handle
    } rows[] = {{"HBUS_21", 11, "HBUS", 21},
                {"MAILBOX_21", 16, "MailBox", 0},
                {"IBC_UDP_2021", 3, "UDP", 2021},
                {"HBUS_22", 11, "HBUS", 22}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.sock);
        ssfake::Sock *s = board().byName(r.sock);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->resType, r.type);
        EXPECT_EQ(s->resName, r.res);
        EXPECT_EQ(s->demux, r.demux != 0 ? r.demux : s->h);
    }
    EXPECT_EQ(board().byName("HBUS_21")->limit, 256u);
    EXPECT_TRUE(board().byName("IBC_UDP_2022")->rxPool);
    EXPECT_EQ(board().byName("IBC_UDP_2022")->rxParm.bufcnt, 2048u);
    // layer registered last is first; the flow-control timer started once
    EXPECT_EQ(static_cast<LCB *>(ssRt.lcbs.head)->entId, 21);
    // Picks out the flow-control timer by its 100 ms period. Two layers are registered, yet one
    // such timer must exist for the whole module.
    int flcTimers = 0;
    for (auto &t : board().timers)
        flcTimers += t.ms == 100;
    EXPECT_EQ(flcTimers, 1);
    // Both registrations have 0x100 set in their type, the bit that asks for the health monitor,
    // and each of them is counted.
    EXPECT_EQ(ssRt.useQzmon, 2u);
}

TEST_F(RtTest, ModuleWithoutLayersOnlyServes)
{
    start([] {});
    ssRtServePass();
    EXPECT_EQ(ssRt.lcbs.lcount, 0u);
    EXPECT_EQ(ssRt.runState, (U32)SS_RS_STARTED);
    EXPECT_TRUE(board().socks.empty());
    // the message pool is the module's descriptors from now on
    Buffer *m = msg({1});
    EXPECT_EQ(board().liveFrames, 1);
    SPutMsg(m);
}

TEST_F(RtTest, HostSendLimitFollowsLinksWithoutOption)
{
    // The limit is then derived from the number of links. Tests below get 12 sends from 6 links
    // and 6 from 3, so 0 links leave no sends at all. Without an Ethernet port the layer gets no
    // mate socket either.
    brd.taskOpts = 0;
    brd.numSs7Links = 0;
    brd.ethCount = 0;
    startOne();
    EXPECT_EQ(board().byName("HBUS_20")->limit, 0u);
    EXPECT_EQ(board().byName("IBC_UDP_2020"), nullptr);
    ssfake::enableAll();
    // with no room on the socket the frame stays queued
    Pst p{};
    p.srcEnt = 20;
    p.dstEnt = 20;
    EXPECT_EQ(SPstTsk(&p, msg({1})), ROK);
    EXPECT_TRUE(board().byName("HBUS_20")->sent.empty());
    // The post carries route 0 and so lands in the port's default queue.
    EXPECT_EQ(ssRt.dstQueues[ssFindLcb(20)->hbusContext.dfltQId]->queue.lcount, 1u);
}

TEST_F(RtTest, FailedSocketHoldsTheTask)
{
    // The host socket has been created by the time the mailbox fails, so the registration has
    // something to undo: no layer may stay in the list and no memory may stay allocated.
    board().failCreateName = "MAILBOX_";
    startOne();
    EXPECT_EQ(ssRt.lcbs.lcount, 0u);
    EXPECT_EQ(board().alarmsWith("Internal Error 1261 creating Mailbox Vsock MAILBOX_20"), 1);
    EXPECT_EQ(board().alarmsWith("SRegTsk failed"), 1);
    EXPECT_GE(board().holds, 1);
    EXPECT_EQ(board().liveMem, 0); // LCB and the host default queue given back
}

// ---- host path

TEST_F(RtTest, HostFrameReachesLayerAndAnswerComesBack)
{
    startOne();
    ssfake::enableAll();
    echoOn = true;
    // The array holds ten filler octets and then four of content, so start is 10 and end 14. The
    // runtime takes the first content octet, 0x31, as the event and hands the layer the other
    // three.
    hostRx("HBUS_20", hostFrame({0x31, 0xA1, 0xA2, 0xA3}));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].pst.event, 0x31);
    EXPECT_EQ(got[0].content, (Bytes{0xA1, 0xA2, 0xA3}));
    EXPECT_EQ(got[0].pst.dstEnt, 20);
    EXPECT_EQ(got[0].pst.srcEnt, 0x40);
    EXPECT_EQ(got[0].pst.dstInst, 3);
    ssfake::Sock *s = board().byName("HBUS_20");
    ASSERT_EQ(s->sent.size(), 1u);
    RXTXD *f = s->sent[0];
    // start/end big-endian, then the array up to end; the event octet first in the content
    Bytes w = ssfake::window(f);
    ASSERT_GE(w.size(), 4u);
    // The start offset of an outgoing frame is the runtime's choice, so the test reads it from the
    // frame instead of assuming a value.
    S16 st = static_cast<S16>(w[0] << 8 | w[1]), en = static_cast<S16>(w[2] << 8 | w[3]);
    EXPECT_EQ(w.size(), 4u + static_cast<size_t>(en));
    EXPECT_EQ(Bytes(w.begin() + 4 + st, w.end()), (Bytes{0x32, 0xA1, 0xA2, 0xA3}));
    EXPECT_EQ(f->srcDemux, 20u);
    EXPECT_EQ(f->dstDemux, 0x40u);
    // recordAct sets no instance in the answer, so the 3 here does not come from the answer's Pst.
    EXPECT_EQ(f->srcDevice, 3u);
    ssfake::complete(*s);
    EXPECT_EQ(ssFindLcb(20)->hbusContext.stats.tx, 1u);
    EXPECT_EQ(ssFindLcb(20)->hbusContext.stats.rx, 1u);
}

TEST_F(RtTest, BadHostFramesAreRefused)
{
    startOne();
    ssfake::enableAll();
    // Builds the index alone, with no array behind it. A start of -1 is written as 0xFFFF and has
    // to be read back as a signed value to be recognised as negative.
    auto idx = [](S16 s, S16 e) {
        Bytes b(SS_HF_IDX);
        ssHfPut(b.data(), U16(s), U16(e));
        return b;
    };
    struct Row {
        const char *name;
        Bytes frame;
    } rows[] = {
        {"empty", {}},
        {"only start", {0, 1}},
        {"no content", idx(0, 0)},
        {"negative start", idx(-1, 2)},
        {"start after end", idx(3, 2)},
        {"end past the array", idx(1598, 1601)},
        {"end past the frame",
         [&] {
             // The index promises 8 octets and one follows, so end has to be checked against the
             // length really received as well as against the size of the array.
             Bytes b = idx(0, 8);
             b.push_back(7);
             return b;
         }()},
    };
    U32 bad = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        hostRx("HBUS_20", r.frame);
        EXPECT_TRUE(got.empty());
        // The count must rise by exactly one for each row, which shows that a frame is neither
        // missed nor counted twice.
        EXPECT_EQ(ssFindLcb(20)->hbusContext.stats.rxbad, ++bad);
    }
    EXPECT_EQ(board().liveFrames, 0);
}

TEST_F(RtTest, PostWithoutLayerIsRefusedAndCounted)
{
    startOne();
    Pst p{};
    // No layer 77 is registered, so there is no port to charge the failure to and the module-wide
    // wrpStats count it. The destination picks the counter: instance 0 is the host, another
    // instance a mailbox, and PROCIDMATE the mate board.
    p.srcEnt = 77;
    EXPECT_EQ(SPstTsk(&p, msg({1})), RFAILED);
    EXPECT_EQ(ssRt.wrpStats.txerr, 1u);
    p.dstInst = 3;
    EXPECT_EQ(SPstTsk(&p, msg({1})), RFAILED);
    EXPECT_EQ(ssRt.wrpStats.mbox_txerr, 1u);
    EXPECT_EQ(board().alarmsWith("Internal Error 1331"), 1);
    p.dstProcId = PROCIDMATE;
    // Back to instance 0 to show that the mate processor id decides before the instance is looked
    // at; otherwise this post would count as a host error.
    p.dstInst = 0;
    EXPECT_EQ(SPstTsk(&p, msg({1})), RFAILED);
    EXPECT_EQ(ssRt.wrpStats.ibc_txerr, 1u);
}

TEST_F(RtTest, MateWithoutEthernetIsRefused)
{
    brd.ethCount = 0;
    startOne();
    Pst p{};
    p.dstProcId = PROCIDMATE;
    p.dstInst = 5;
    EXPECT_EQ(SPstTsk(&p, msg({1})), RFAILED);
    EXPECT_EQ(ssRt.wrpStats.ibc_txerr, 1u);
}

// ---- mailbox path: two layers exchange primitives

TEST_F(RtTest, LayersExchangeThroughMailboxes)
{
    start([] {
        SRegTsk(20, 0, 0, 0, recordAct);
        SRegTsk(30, 0, 0, 0, recordAct);
    });
    ssfake::enableAll();
    Pst p{};
    p.srcEnt = 20;
    p.dstEnt = 30;
    // A non-zero instance with dstProcId left at 0 selects the mailbox path.
    p.dstInst = 3;
    p.event = 0x44;
    p.selector = 2;
    EXPECT_EQ(SPstTsk(&p, msg({9, 8, 7})), ROK);
    ssfake::Sock *from = board().byName("MAILBOX_20");
    ssfake::Sock *to = board().byName("MAILBOX_30");
    // The fake board does not carry frames between sockets. The test takes the sent frame from one
    // mailbox and notifies the other one itself.
    ASSERT_EQ(from->sent.size(), 1u);
    RXTXD *f = from->sent[0];
    EXPECT_EQ(f->dstDevice, to->h);
    EXPECT_EQ(f->srcDevice, from->h);
    Bytes w = ssfake::window(f);
    ASSERT_GE(w.size(), kMboxHdr);
    EXPECT_EQ(w[4], 30);    // dstEnt
    EXPECT_EQ(w[6], 20);    // srcEnt
    EXPECT_EQ(w[10], 0x44); // event
    // the mailbox hands the receiver a copy of the frame
    RXTXD *rx = ssfake::rxFrame(w);
    rx->srcDevice = from->h;
    ssPortNotif(to->key, SS_NT_RX, rx, 0);
    ssfake::complete(*from);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].pst.event, 0x44);
    EXPECT_EQ(got[0].pst.selector, 2);
    EXPECT_EQ(got[0].pst.srcEnt, 20);
    EXPECT_EQ(got[0].content, (Bytes{9, 8, 7}));
    EXPECT_EQ(ssFindLcb(20)->mboxContext.stats.tx, 1u);
}

TEST_F(RtTest, ShortMailboxFramesAreBad)
{
    startOne();
    ssfake::enableAll();
    ssfake::Sock *s = board().byName("MAILBOX_20");
    // Cuts at different depths: nothing at all, part of the Pst, one octet short of the index, and
    // an index broken off after start with end missing. The index takes four octets from kMboxMin
    // on.
    for (U32 n : {0u, 10u, kMboxMin - 1, kMboxMin + 2}) {
        SCOPED_TRACE(n);
        ssPortNotif(s->key, SS_NT_RX, ssfake::rxFrame(Bytes(n, 0)), 0);
    }
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(ssFindLcb(20)->mboxContext.stats.rxbad, 4u);
}

TEST_F(RtTest, UnknownMailboxRefused)
{
    startOne();
    Pst p{};
    p.srcEnt = 20;
    p.dstInst = 3;
    p.dstEnt = 99;
    EXPECT_EQ(SPstTsk(&p, msg({1})), RFAILED);
    EXPECT_EQ(board().alarmsWith("Internal Error 1379"), 1);
    // Entity 99 could exist but has no mailbox, while 200 is no entity number at all, so the two
    // refusals raise different alarms.
    p.dstEnt = 200;
    EXPECT_EQ(SPstTsk(&p, msg({1})), RFAILED);
    EXPECT_EQ(board().alarmsWith("Internal Error 1365"), 1);
}

TEST_F(RtTest, BadMateFramesAreRefused)
{
    startOne();
    ssfake::enableAll();
    Pst p{};
    p.srcEnt = 20;
    p.dstProcId = PROCIDMATE;
    p.dstEnt = 21;
    p.dstInst = 3;
    // Flow control towards the mate works per destination entity, so a queue for entity 21 has to
    // exist before there is an indication to send it.
    ASSERT_EQ(SCreatePDQueue(&p, 0, nullptr, nullptr), ROK);
    ssfake::Sock *s = board().byName("IBC_UDP_2020");
    VPC &v = ssFindLcb(20)->ibcContext;
    // entity 21 is paused by our receive pool: its indication waits to be repeated
    ssFlcPoolCb(nullptr, s->rxParm.userkey, 2);
    // Finishes the first send of the indication, so the socket is empty and a repeat caused by one
    // of the frames below can be seen.
    ssfake::complete(*s);
    // Fills in only the parts that fit into n octets. With n 10 not even the 16-octet Pst fits;
    // with n 20 the Pst is complete but there is no index.
    auto frame = [](Ent src, U32 n, S16 st, S16 en) {
        Pst q{};
        q.srcEnt = src;
        q.dstEnt = 20;
        q.event = 0x33;
        Bytes f(n, 0);
        if (n >= kPstSz)
            ssPutPst(f.data(), &q);
        if (n >= kMboxHdr) {
            ssHfPut(&f[kMboxMin], U16(st), U16(en));
        }
        return f;
    };
    struct Row {
        const char *name;
        Bytes f;
        bool flcRepeated; // took part in the flow-control bookkeeping
    } rows[] = {
        {"shorter than a Pst", frame(21, 10, 0, 0), false},
        {"Pst only", frame(21, 20, 0, 0), true},
        {"end past the frame", frame(21, kMboxHdr + 4, 0, 9), true},
        {"start after end", frame(21, kMboxHdr + 4, 3, 2), true},
        {"end past the array", frame(21, kMboxHdr + 4, 0, 1601), true},
    };
    U32 bad = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ssPortNotif(s->key, SS_NT_RX, ssfake::mateFrame(r.f, 21), 0);
        EXPECT_EQ(v.stats.rxbad, ++bad);
        // Once the Pst is complete its source entity is known and the pending indication is
        // repeated, even though the frame is then refused for its index. The send is completed
        // after each row so that the next one starts from an empty socket.
        EXPECT_EQ(s->sent.size(), r.flcRepeated ? 1u : 0u);
        if (!s->sent.empty())
            ssfake::complete(*s);
    }
    EXPECT_TRUE(got.empty());
    // a good frame is delivered
    ssPortNotif(s->key, SS_NT_RX, ssfake::mateFrame(frame(21, kMboxHdr + 4, 2, 4), 21), 0);
    // Start 2 and end 4 leave two zero octets of content, which shows that the refusals before it
    // did not disturb the port.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].pst.event, 0x33);
    EXPECT_EQ(got[0].content, (Bytes{0, 0}));
}

TEST_F(RtTest, MatePortTakesOnlyTheMatesLayers)
{
    startOne();
    ssfake::enableAll();
    Pst p{};
    p.srcEnt = 20;
    p.dstProcId = PROCIDMATE;
    p.dstEnt = 21;
    p.dstInst = 3;
    ASSERT_EQ(SCreatePDQueue(&p, 0, nullptr, nullptr), ROK);
    // The queue towards entity 21. Its paused flag shows whether a stop indication was accepted.
    DSTQ *q = ssRt.dstQueues[p.route];
    ssfake::Sock *s = board().byName("IBC_UDP_2020");
    VPC &v = ssFindLcb(20)->ibcContext;
    // a primitive from entity `src` (a flow-control stop when `flc`)
    auto frame = [](Ent src, bool flc) {
        // A stop consists of the Pst alone, with the new pool state in route. A data frame goes on
        // with the chain octets, the index and four octets of array.
        Pst h{};
        h.srcEnt = src;
        h.dstEnt = 20;
        h.event = flc ? EVTSSPOOL : 0x33;
        h.route = 1;
        Bytes f(flc ? kPstSz : kMboxHdr + 4, 0);
        ssPutPst(f.data(), &h);
        if (!flc)
            f[kMboxMin + 3] = 2; // start 0, end 2
        return f;
    };
    struct Row {
        const char *name;
        // Mate frames are known by address 0x0A000002 and by a source port of 2000 plus the
        // sending entity, so entity 21 sends from 2021. Each row breaks one part of that rule.
        U32 addr, port;
        Ent src;
    } rows[] = {
        {"another address", 0x0A000003, 2021, 21},
        {"no address", 0, 2021, 21},
        {"a port no layer sends from", 0x0A000002, 5060, 21},
        {"another layer's port than the Pst names", 0x0A000002, 2022, 21},
        {"a Pst naming no entity", 0x0A000002, 2000 + 200, 200},
    };
    U32 bad = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Data and flow control are tried from each source, since a stop taken from a stranger
        // would halt the queue without the layer noticing. Five rows of two frames make ten
        // refusals and ten alarms.
        for (bool flc : {false, true}) {
            RXTXD *f = ssfake::rxFrame(frame(r.src, flc));
            f->srcDevice = r.addr;
            f->srcDemux = r.port;
            ssPortNotif(s->key, SS_NT_RX, f, 0);
            EXPECT_EQ(v.stats.rxbad, ++bad);
        }
        EXPECT_TRUE(got.empty());
        EXPECT_EQ(q->paused, 0u); // the stranger's stop was not taken
    }
    EXPECT_EQ(board().alarmsWith("Internal Error 2140 IBC received not from the mate board"),
              static_cast<int>(bad));
    EXPECT_EQ(board().liveFrames, 0);
    // the mate's layers, whichever of them sends, are heard
    for (Ent src : {Ent(21), Ent(22)})
        ssPortNotif(s->key, SS_NT_RX, ssfake::mateFrame(frame(src, false), src), 0);
    // Entity 22 has no queue towards it here and is still heard, so receiving does not depend on
    // having a queue to the sender.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].pst.srcEnt, 22);
    ssPortNotif(s->key, SS_NT_RX, ssfake::mateFrame(frame(21, true), 21), 0);
    // The same kind of stop that was refused above takes effect when it comes from the mate's
    // address and port, and the count of bad frames stays where it was.
    EXPECT_EQ(q->paused, SS_PAUSE_MATE);
    EXPECT_EQ(v.stats.rxbad, bad);
}

TEST_F(RtTest, FlowControlTimerRepeatsTheResume)
{
    startOne();
    ssfake::enableAll();
    Pst p{};
    p.srcEnt = 20;
    p.dstProcId = PROCIDMATE;
    p.dstEnt = 21;
    p.dstInst = 3;
    ASSERT_EQ(SCreatePDQueue(&p, 0, nullptr, nullptr), ROK);
    ssfake::Sock *s = board().byName("IBC_UDP_2020");
    ssFlcPoolCb(nullptr, s->rxParm.userkey, 0);
    ssfake::complete(*s);
    // The first timer on the board is the flow-control timer, started with the first registration.
    // The fake board does not run timers, so the test calls the function itself.
    ssfake::Timer flc = board().timers[0];
    ASSERT_EQ(flc.ms, 100u);
    flc.fn(flc.arg);
    ASSERT_EQ(s->sent.size(), 1u);
    // Octet 9 of the Pst image is the route, which carries the pool state; 0 tells the mate to
    // resume.
    EXPECT_EQ(ssfake::window(s->sent[0])[9], 0);
    ssfake::complete(*s);
    EXPECT_EQ(ssFindLcb(20)->ibcContext.stats.txflc, 2u);
}

TEST_F(RtTest, QueueIdsGoRoundAndDestroyFreesFrames)
{
    startOne();
    Pst p{};
    p.srcEnt = 20;
    // SCreatePDQueue writes the new queue id into route, so each queue gets its own copy of the
    // Pst.
    Pst a = p, b = p;
    ASSERT_EQ(SCreatePDQueue(&a, 0, nullptr, nullptr), ROK);
    ASSERT_EQ(SDestroyPDQueue(a.route), ROK);
    ASSERT_EQ(SCreatePDQueue(&b, 0, nullptr, nullptr), ROK);
    EXPECT_EQ(b.route, a.route + 1); // the search starts after the last id given
    // The port has not been enabled, so both posts stay queued: one is taken out by hand below and
    // the other is left for SDestroyPDQueue to free.
    SPstTsk(&b, msg({5, 6}));
    SPstTsk(&b, msg({7}));
    Buffer *m = nullptr;
    ASSERT_EQ(SDeQueue(b.route, &m), ROK);
    EXPECT_EQ(contentOf(m), (Bytes{0, 5, 6})); // the event octet of a host post, then the content
    SPutMsg(m);
    EXPECT_EQ(SDestroyPDQueue(b.route), ROK); // its waiting frame goes with it
    EXPECT_EQ(SDestroyPDQueue(b.route), RFAILED);
    EXPECT_EQ(SPausePDQueue(0), RFAILED);
    EXPECT_EQ(SDeQueue(96, &m), RFAILED);
    EXPECT_EQ(board().liveFrames, 0);
}

// ---- destination queues

TEST_F(RtTest, CongestionFollowsTheTable)
{
    startOne();
    // port not enabled: every post stays queued
    QTABLE t{};
    // Each row pairs the onset of one level with the abatement of the level below it. Level 1
    // starts at 10 waiting frames and level 2 at 20; level 2 ends at 15 and level 1 at 5. The
    // second value of the first row and the first value of the last have no level to serve.
    t.threshold[0] = {10, static_cast<S16>(0xFFFF)};
    t.threshold[1] = {20, 5};
    t.threshold[2] = {0, 15};
    Pst p{};
    p.srcEnt = 20;
    p.dstEnt = 20;
    ASSERT_EQ(SCreatePDQueue(&p, 0xABCD, &t, reinterpret_cast<const U8 *>("q1")), ROK);
    ASSERT_NE(p.route, 0);
    for (int i = 0; i < 20; i++)
        SPstTsk(&p, msg({U8(i)}));
    ssRtServePass();
    DSTQ *q = ssRt.dstQueues[p.route];
    EXPECT_EQ(q->stats.state, 2u);
    // let it drain one frame at a time
    ssfake::enableAll();
    ssfake::Sock *s = board().byName("HBUS_20");
    // Each completion lets the pump send more, so the queue shrinks past 15 and then 5. Together
    // with the rise through 10 and 20 that gives the levels 1, 2, 1, 0.
    while (!s->sent.empty())
        ssfake::complete(*s);
    ssRtServePass();
    std::vector<int> levels;
    for (const Got &g : got) {
        EXPECT_EQ(g.pst.event, EVTSSCONG);
        // Four octets of the caller's value from SCreatePDQueue, big-endian, then the queue id and
        // the new level.
        ASSERT_EQ(g.content.size(), 6u);
        EXPECT_EQ(g.content[0] << 24 | g.content[1] << 16 | g.content[2] << 8 | g.content[3],
                  0xABCD);
        EXPECT_EQ(g.content[4], p.route);
        levels.push_back(g.content[5]);
    }
    EXPECT_EQ(levels, (std::vector<int>{1, 2, 1, 0}));
}

TEST_F(RtTest, BadTablesAreRefused)
{
    startOne();
    struct Row {
        const char *name;
        QTABLE t;
    } rows[3] = {};
    rows[0].name = "second onset not above the first";
    rows[0].t.threshold[0] = {10, 0};
    rows[0].t.threshold[1] = {10, 5};
    rows[1].name = "abatement not below onset";
    rows[1].t.threshold[0] = {10, 0};
    // Level 1 would end at 12 waiting frames although it starts at 10, so a queue of 11 would be
    // congested and relieved at once.
    rows[1].t.threshold[1] = {20, 12};
    rows[2].name = "abatement above its onset";
    rows[2].t.threshold[0] = {10, 0};
    rows[2].t.threshold[1] = {20, 25};
    for (auto &r : rows) {
        SCOPED_TRACE(r.name);
        Pst p{};
        p.srcEnt = 20;
        EXPECT_EQ(SCreatePDQueue(&p, 0, &r.t, nullptr), RFAILED);
        EXPECT_EQ(p.route, 0);
    }
    // The port's default queue is the one left, so a refused table leaves no half-made queue
    // behind.
    EXPECT_EQ(ssFindLcb(20)->hbusContext.queues.lcount, 1u);
}

TEST_F(RtTest, HostQueuesShareThePortsSends)
{
    brd.taskOpts = 0;
    brd.numSs7Links = 6; // port maxSends 12
    startOne();
    Pst p{};
    p.srcEnt = 20;
    Pst a = p, b = p;
    ASSERT_EQ(SCreatePDQueue(&a, 0, nullptr, nullptr), ROK);
    ASSERT_EQ(SCreatePDQueue(&b, 0, nullptr, nullptr), ROK);
    VPC &v = ssFindLcb(20)->hbusContext;
    // Three queues share the port's 12 sends, which gives the default queue 4. The two created
    // queues get 6 each, which is 12 divided between the two of them.
    EXPECT_EQ(ssRt.dstQueues[v.dfltQId]->maxSends, 4u);
    EXPECT_EQ(ssRt.dstQueues[a.route]->maxSends, 6u);
    EXPECT_EQ(ssRt.dstQueues[b.route]->maxSends, 6u);
}

TEST_F(RtTest, PumpServesRoundRobinKeepingTwoSends)
{
    brd.taskOpts = 0;
    brd.numSs7Links = 3; // port maxSends 6: four data sends at once
    startOne();
    Pst p{};
    p.srcEnt = 20;
    Pst a = p, b = p;
    ASSERT_EQ(SCreatePDQueue(&a, 0, nullptr, nullptr), ROK);
    ASSERT_EQ(SCreatePDQueue(&b, 0, nullptr, nullptr), ROK);
    for (int i = 0; i < 3; i++) {
        SPstTsk(&a, msg({U8(0xA0 + i)}));
        SPstTsk(&b, msg({U8(0xB0 + i)}));
    }
    // Enabling comes after the posts, so the pump finds both queues filled and the order of
    // sending is its own choice.
    ssfake::enableAll();
    ssfake::Sock *s = board().byName("HBUS_20");
    // Two of the port's six sends are held back from data. The four that remain alternate between
    // the queues, and the last octet of each frame tells which post it was.
    ASSERT_EQ(s->sent.size(), 4u);
    std::vector<int> order;
    for (RXTXD *f : s->sent)
        order.push_back(ssfake::window(f).back());
    EXPECT_EQ(order, (std::vector<int>{0xA0, 0xB0, 0xA1, 0xB1}));
}

TEST_F(RtTest, FullTransmitterKeepsTheFrameFirst)
{
    startOne();
    Pst p{};
    p.srcEnt = 20;
    SPstTsk(&p, msg({1}));
    SPstTsk(&p, msg({2}));
    // A full transmitter is a passing state: the frame that was refused must go back to the head
    // of its queue, or the order of messages would change.
    board().txStatus = SS_TX_FULL;
    ssfake::enableAll();
    VPC &v = ssFindLcb(20)->hbusContext;
    EXPECT_EQ(ssRt.dstQueues[v.dfltQId]->queue.lcount, 2u);
    board().txStatus = 0;
    // The queue was not paused. The call is used here to make the pump try again, now that the
    // transmitter accepts frames.
    SResumePDQueue(static_cast<QueueId>(v.dfltQId));
    ssfake::Sock *s = board().byName("HBUS_20");
    ASSERT_EQ(s->sent.size(), 2u);
    EXPECT_EQ(ssfake::window(s->sent[0]).back(), 1);
}

TEST_F(RtTest, OtherTransmitErrorLosesTheFrame)
{
    startOne();
    ssfake::enableAll();
    // Unlike SS_TX_FULL, other status codes are not retried: the frame is freed, the error counted
    // and the code kept in lasterror.
    board().txStatus = 0x0C000077;
    Pst p{};
    p.srcEnt = 20;
    SPstTsk(&p, msg({1}));
    VPC &v = ssFindLcb(20)->hbusContext;
    EXPECT_EQ(v.stats.txerr, 1u);
    EXPECT_EQ(v.stats.lasterror, 0x0C000077);
    EXPECT_EQ(board().liveFrames, 0);
}

TEST_F(RtTest, PausedQueueWaitsAndMatePauseOutlivesResume)
{
    startOne();
    ssfake::enableAll();
    Pst p{};
    p.srcEnt = 20;
    p.dstProcId = PROCIDMATE;
    p.dstEnt = 21;
    p.dstInst = 3;
    ASSERT_EQ(SCreatePDQueue(&p, 0, nullptr, nullptr), ROK);
    DSTQ *q = ssRt.dstQueues[p.route];
    // the mate says stop for entity 21
    VPC &v = ssFindLcb(20)->ibcContext;
    Pst flc{};
    flc.event = EVTSSPOOL;
    flc.srcEnt = 21;
    flc.route = 1;
    ssFlcIndication(&v, &flc);
    EXPECT_EQ(q->paused, SS_PAUSE_MATE);
    // The local pause and the mate's pause are separate bits. Resuming clears the local one and
    // must leave the mate's, or data would go to a board that has asked for silence.
    SPausePDQueue(p.route);
    SResumePDQueue(p.route);
    EXPECT_EQ(q->paused, SS_PAUSE_MATE);
    SPstTsk(&p, msg({1}));
    EXPECT_TRUE(board().byName("IBC_UDP_2020")->sent.empty());
    flc.route = 0;
    ssFlcIndication(&v, &flc);
    SResumePDQueue(p.route);
    EXPECT_EQ(board().byName("IBC_UDP_2020")->sent.size(), 1u);
    // Both the stop and the resume were received, and both count.
    EXPECT_EQ(q->stats.rxflc, 2u);
}

TEST_F(RtTest, ReceivePoolStateSendsFlowControlFirst)
{
    startOne();
    ssfake::enableAll();
    Pst p{};
    p.srcEnt = 20;
    p.dstProcId = PROCIDMATE;
    p.dstEnt = 21;
    p.dstInst = 3;
    ASSERT_EQ(SCreatePDQueue(&p, 0, nullptr, nullptr), ROK);
    ssfake::Sock *s = board().byName("IBC_UDP_2020");
    ssFlcPoolCb(nullptr, s->rxParm.userkey, 1);
    ASSERT_EQ(s->sent.size(), 1u);
    Bytes w = ssfake::window(s->sent[0]);
    ASSERT_EQ(w.size(), 16u);
    EXPECT_EQ(w[10], EVTSSPOOL);
    EXPECT_EQ(w[9], 1);  // route: the new state
    EXPECT_EQ(w[4], 21); // to the queue's entity
    // The indication goes out in a higher class of service than default traffic and from a queue
    // of its own, prioQueue, so waiting data cannot hold it up.
    EXPECT_EQ(s->sent[0]->classofservice, 6u);
    ssfake::complete(*s);
    // back to normal: the old indication goes, a new one for state 0 is sent
    ssFlcPoolCb(nullptr, s->rxParm.userkey, 0);
    ASSERT_EQ(s->sent.size(), 1u);
    EXPECT_EQ(ssfake::window(s->sent[0])[9], 0);
    ssfake::complete(*s);
    // data from entity 21 ends the resume indication
    VPC &v = ssFindLcb(20)->ibcContext;
    // Data from the entity proves that it has understood the resume, so the indication is taken
    // out of prioQueue and the timer has nothing left to repeat.
    ssFlcOnData(&v, 21);
    EXPECT_EQ(v.prioQueue.lcount, 0u);
    EXPECT_EQ(v.stats.txflc, 2u);
}

// ---- management

TEST_F(RtTest, ManagementReportsPortsAndQueues)
{
    startOne();
    ssfake::enableAll();
    // Wraps a 1232-octet request behind the event octet and three more, sends it through the host
    // port and returns the content of the answer. The answer is completed before returning, so the
    // next request again finds exactly one frame on the socket.
    auto request = [&](U8 type, U8 id, U8 reset) {
        Bytes c = {EVTSSMGT, 0, 0, 0};
        Bytes m(1232, 0);
        m[2] = type;
        m[8] = id;
        m[9] = reset;
        c.insert(c.end(), m.begin(), m.end());
        hostRx("HBUS_20", hostFrame(c));
        ssfake::Sock *s = board().byName("HBUS_20");
        EXPECT_EQ(s->sent.size(), 1u);
        Bytes w = ssfake::window(s->sent.back());
        S16 st = static_cast<S16>(w[0] << 8 | w[1]);
        Bytes out(w.begin() + 4 + st, w.end());
        ssfake::complete(*s);
        return out;
    };
    Bytes r = request(2, SS_ID_HOST, 0);
    ASSERT_EQ(r.size(), 4u + 1232u);
    EXPECT_EQ(r[0], EVTSSMGT);
    const U8 *o = &r[4];
    // The reply type is the request type plus 128, so 2 comes back as 130 and 3 as 131.
    EXPECT_EQ(o[2], 130);
    EXPECT_EQ(o[6] << 8 | o[7], 0);
    EXPECT_EQ(o[8], SS_ID_HOST);
    EXPECT_EQ(o[32 + 3], 1); // numRx: this request
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(o + 60)), "HBUS");
    // The queue list starts at octet 80 with 36 octets per entry and the queue id first. Id 0 is
    // not given to a queue and so can mark the end.
    EXPECT_EQ(o[80], ssFindLcb(20)->hbusContext.dfltQId);
    EXPECT_EQ(o[80 + 36], 0); // end of the list
    // Status 3 stands for an id that cannot exist, such as port 7 or queue 96; status 1 for a
    // valid queue id that is not in use, here 90; status 0 for success.
    struct Row {
        U8 type, id;
        int status, reply;
    } rows[] = {{2, 7, 3, 130},
                {3, 96, 3, 131},
                {3, 90, 1, 131},
                {3, static_cast<U8>(ssFindLcb(20)->mboxContext.dfltQId), 0, 131}};
    for (const Row &w : rows) {
        SCOPED_TRACE(int(w.id));
        Bytes x = request(w.type, w.id, 0);
        ASSERT_EQ(x.size(), 1236u);
        EXPECT_EQ(x[4 + 2], w.reply);
        EXPECT_EQ(x[4 + 6] << 8 | x[4 + 7], w.status);
    }
    // trace on all three ports
    Bytes c = {EVTSSMGT, 0, 0, 0};
    Bytes m(1232, 0);
    m[2] = 4;
    m[8] = SS_ID_ALL;
    m[15] = 3;
    m[16] = 1;
    c.insert(c.end(), m.begin(), m.end());
    hostRx("HBUS_20", hostFrame(c));
    EXPECT_EQ(ssFindLcb(20)->mboxContext.traceFlags, 3u);
    EXPECT_EQ(ssFindLcb(20)->ibcContext.traceFlags, 3u);
    EXPECT_TRUE(got.empty()); // the layer never sees 0x92
}

TEST_F(RtTest, PortListShowsAtMost32Queues)
{
    startOne();
    Pst p{};
    p.srcEnt = 20;
    p.dstInst = 3;
    p.dstEnt = 20;
    // With the default queue these make 40. The reply has room for (1232 - 80) / 36 = 32 entries,
    // so the list stops there while numQueues still gives the true count.
    for (int i = 0; i < 39; i++) {
        Pst q = p;
        ASSERT_EQ(SCreatePDQueue(&q, 0, nullptr, nullptr), ROK);
    }
    ssfake::enableAll();
    Bytes c = {EVTSSMGT, 0, 0, 0};
    Bytes m(1232, 0);
    m[2] = 2;
    m[8] = SS_ID_MBOX;
    c.insert(c.end(), m.begin(), m.end());
    hostRx("HBUS_20", hostFrame(c));
    ssfake::Sock *s = board().byName("HBUS_20");
    ASSERT_EQ(s->sent.size(), 1u);
    Bytes w = ssfake::window(s->sent[0]);
    // Skips the four index octets, the array up to start, and the four octets in front of the
    // reply body.
    const U8 *o = &w[4 + (w[0] << 8 | w[1]) + 4];
    EXPECT_EQ(o[55], 40); // numQueues
    for (int i = 0; i < 32; i++)
        EXPECT_NE(o[80 + 36 * i], 0) << i;
}

// ---- health monitor

TEST_F(RtTest, NoMonitorGoesStandalone)
{
    start([] {
        SRegTsk(20, 0, 0x100, 0, recordAct);
        SRegTsk(30, 0, 0, 0, recordAct);
    });
    EXPECT_EQ(ssRt.runState, (U32)SS_RS_STANDALONE);
    // No MAILBOX_25 exists on this board, so the layer that set 0x100 is told by an event without
    // a buffer that it runs alone.
    ASSERT_EQ(got.size(), 1u); // only the layer that asked
    EXPECT_EQ(got[0].pst.event, 0xD4);
    EXPECT_EQ(got[0].pst.dstEnt, 20);
    EXPECT_EQ(got[0].pst.srcEnt, ENTHM);
    EXPECT_FALSE(got[0].hadBuf);
}

TEST_F(RtTest, LayersWithoutMonitorStayStarted)
{
    startOne();
    EXPECT_EQ(ssRt.runState, (U32)SS_RS_STARTED);
    EXPECT_EQ(ssRt.lnkState, (U32)SS_LS_ISOLATED);
    EXPECT_TRUE(got.empty());
}

// Adds a health monitor to the fixture: a mailbox of entity 25 with a known handle, and helpers
// that play the monitor's side of the link.
class HmTest : public RtTest {
protected:
    U32 hm = 0x999;
    void SetUp() override
    {
        RtTest::SetUp();
        // Has to be in place before the layer registers, because a start that finds no monitor
        // mailbox goes standalone.
        board().mailboxes["MAILBOX_25"] = hm;
        startOne(20, 0x100);
        ssfake::enableAll();
    }
    Bytes lastToMonitor()
    {
        ssfake::Sock *s = board().byName("MAILBOX_20");
        if (s->sent.empty())
            return {};
        Bytes w = ssfake::window(s->sent.back());
        // The index follows the 16-octet Pst and the chain octets. Its start value is added to
        // kMboxHdr to reach the body.
        return Bytes(w.begin() + kMboxHdr + (w[16 + kChainSz] << 8 | w[17 + kChainSz]), w.end());
    }
    // Builds a complete mailbox frame: Pst, zeroed chain octets, then the index and the body at
    // start 8. By default it comes from the monitor's socket and entity; a test passes other
    // values to play an impostor.
    void fromMonitor(U8 event, const Bytes &body, U32 srcSock = 0, Ent srcEnt = ENTHM)
    {
        Pst p{};
        p.event = event;
        p.srcEnt = srcEnt;
        p.dstEnt = 20;
        Bytes f(kPstSz, 0);
        ssPutPst(f.data(), &p);
        f.resize(kPstSz + kChainSz, 0);
        Bytes hf = ss7hf::Frame(body, 8);
        f.insert(f.end(), hf.begin(), hf.end());
        RXTXD *fr = ssfake::rxFrame(f);
        fr->srcDevice = srcSock != 0 ? srcSock : hm;
        ssPortNotif(board().byName("MAILBOX_20")->key, SS_NT_RX, fr, 0);
    }
};

TEST_F(HmTest, HeartbeatEvery200ms)
{
    EXPECT_EQ(ssRt.runState, (U32)SS_RS_STARTED);
    Bytes hb = lastToMonitor();
    ASSERT_EQ(hb.size(), 20u);
    EXPECT_EQ(hb[0], 0xE5);
    EXPECT_EQ(hb[1], 1);
    EXPECT_EQ(hb[8], 20);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&hb[9]), 4), "echo");
    EXPECT_EQ(hb[17], SS_RS_STARTED);
    // The flow-control timer comes first and the heartbeat timer second.
    ASSERT_EQ(board().timers.size(), 2u);
    EXPECT_EQ(board().timers[1].ms, 200u);
    EXPECT_EQ(board().byName("MAILBOX_20")->sent[0]->dstDevice, hm);
}

TEST_F(HmTest, RunStateFromMonitor)
{
    // Octet 2 is the sequence number that later heartbeats must echo, and octet 8 is the new run
    // state.
    Bytes st = {0xE0, 1, 0x37, 0, 0, 0, 0, 0, SS_RS_PRIMARY, 0, 0, 0};
    fromMonitor(EVTHMSTCHNG, st);
    fromMonitor(EVTHMSTCHNG, st); // same state: one event
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].pst.event, 0xD3);
    EXPECT_EQ(ssRt.runState, (U32)SS_RS_PRIMARY);
    // States the monitor may not command. Each raises an alarm and leaves both the run state and
    // the layer alone.
    for (U8 bad : {U8(1), U8(6), U8(0)}) {
        st[8] = bad;
        fromMonitor(EVTHMSTCHNG, st);
    }
    EXPECT_EQ(got.size(), 1u);
    EXPECT_EQ(board().alarmsWith("Internal Error 2416"), 3);
    EXPECT_EQ(ssRt.runState, (U32)SS_RS_PRIMARY);
    // the heartbeat echoes the monitor's sequence number; timeouts up to 1000 go as 0
    send_heartbeat(1500);
    Bytes hb = lastToMonitor();
    EXPECT_EQ(hb[2], 0x37);
    EXPECT_EQ(hb[18] << 8 | hb[19], 1500);
    send_heartbeat(1000);
    hb = lastToMonitor();
    EXPECT_EQ(hb[18] << 8 | hb[19], 0);
}

TEST_F(HmTest, LinkStateFromMonitor)
{
    Bytes ls(28, 0);
    ls[8] = SS_LS_CONNECTED;
    fromMonitor(EVTHMLNKST, ls);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].pst.event, 0xD9);
    ls[8] = 3;
    fromMonitor(EVTHMLNKST, ls);
    EXPECT_EQ(board().alarmsWith("Internal Error 2501"), 1);
    fromMonitor(EVTHMLNKST, Bytes(5, 0)); // too short
    EXPECT_EQ(board().alarmsWith("- bad length"), 1);
    // Neither the unknown state 3 nor the short message may overwrite the last good link state.
    EXPECT_EQ(ssRt.lnkState, (U32)SS_LS_CONNECTED);
}

TEST_F(HmTest, StateOnlyFromTheMonitorsMailbox)
{
    Bytes st = {0xE0, 1, 0, 0, 0, 0, 0, 0, SS_RS_SHUTDOWN, 0, 0, 0};
    // Right entity but wrong socket, then right socket but wrong entity. Both have to match, or
    // another layer could shut this one down.
    fromMonitor(EVTHMSTCHNG, st, 0x555);
    fromMonitor(EVTHMSTCHNG, st, 0, 30);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(ssRt.runState, (U32)SS_RS_STARTED);
}

TEST_F(HmTest, NetStateGoesToMonitor)
{
    EXPECT_EQ(SSetNetState(2), 0);
    Bytes ns = lastToMonitor();
    ASSERT_EQ(ns.size(), 18u);
    EXPECT_EQ(ns[0], 0xEA);
    EXPECT_EQ(ns[8], 2);
    EXPECT_EQ(ns[9], 20);
}

// ---- system services

int tmrTicks;
S16 tmrTick()
{
    tmrTicks++;
    return ROK;
}
// A second function, so that a timer can be told apart by function as well as by entity, instance
// and period.
S16 tmrOther() { return ROK; }

TEST_F(RtTest, TimersRunAtTheirPeriod)
{
    tmrTicks = 0;
    startOne();
    ASSERT_EQ(SRegTmr(0, 0, 2, tmrTick), ROK);
    ssfake::Timer t = board().timers.back();
    // The period counts tenths of a second, so 2 gives 200 ms.
    EXPECT_EQ(t.ms, 200u);
    t.fn(t.arg);
    t.fn(t.arg);
    EXPECT_EQ(tmrTicks, 2);
}

TEST_F(RtTest, DeregisteringStopsOnlyThatTimer)
{
    startOne();
    size_t before = board().timers.size();
    ASSERT_EQ(SRegTmr(3, 0, 2, tmrTick), ROK);
    ASSERT_EQ(SRegTmr(3, 0, 5, tmrTick), ROK);
    ASSERT_EQ(SRegTmr(3, 1, 2, tmrOther), ROK);
    ASSERT_EQ(board().timers.size(), before + 3);
    // what was never registered: nothing stops
    struct {
        Ent ent;
        Inst inst;
        S16 period;
        PFS16 fn;
    } unknown[] = {{3, 0, 2, nullptr}, {4, 0, 2, tmrTick}, {3, 0, 3, tmrTick}, {3, 1, 2, tmrTick}};
    // Each row misses a registered timer by one part of its key: the function, the entity, the
    // period, or the function registered for instance 1. A match on fewer parts would stop
    // somebody else's timer.
    for (auto &u : unknown)
        EXPECT_EQ(SDeregTmr(u.ent, u.inst, u.period, u.fn), RFAILED);
    EXPECT_EQ(board().timers.size(), before + 3);
    int live = board().liveMem;
    EXPECT_EQ(SDeregTmr(3, 0, 5, tmrTick), ROK);
    ASSERT_EQ(board().timers.size(), before + 2);
    // Both timers left run at 200 ms, so the one that went was the 500 ms timer.
    EXPECT_EQ(board().timers[before].ms, 200u);
    EXPECT_EQ(board().timers[before + 1].ms, 200u);
    EXPECT_EQ(board().liveMem, live - 1);
    EXPECT_EQ(SDeregTmr(3, 0, 5, tmrTick), RFAILED); // once only
    EXPECT_EQ(SDeregTmr(3, 0, 2, tmrTick), ROK);
    EXPECT_EQ(SDeregTmr(3, 1, 2, tmrOther), ROK);
    EXPECT_EQ(board().timers.size(), before);
    EXPECT_EQ(board().holds, 0);
}

TEST_F(RtTest, FailedTimerRegistrationFails)
{
    startOne();
    board().failTimer = true;
    int live = board().liveMem;
    EXPECT_EQ(SRegTmr(0, 0, 2, tmrTick), RFAILED);
    EXPECT_EQ(board().alarmsWith("timer_create failed"), 1);
    // A failed timer is reported to the caller and does not hold the task, unlike a failed socket
    // in SRegTsk. Its memory must be given back as well.
    EXPECT_EQ(board().holds, 0);
    EXPECT_EQ(board().liveMem, live);
    EXPECT_EQ(SDeregTmr(0, 0, 2, tmrTick), RFAILED);
    EXPECT_EQ(SRegTmr(0, 0, 0, tmrTick), RFAILED);
    EXPECT_EQ(SRegTmr(0, 0, 2, nullptr), RFAILED);
}

TEST_F(RtTest, ErrorsAndPrints)
{
    startOne();
    emsgText = "M3UA Internal Error [%d]\n";
    // Three sources of text are tried: 6201 has one in the runtime, 0 gets the board wrapper's,
    // and 4711 has neither and falls back to the general form.
    SError(6201, 1600);
    SError(0, 7);
    SError(4711, 9);
    SLogError(1, 33, 4, "desc");
    SPrint("hello");
    ASSERT_EQ(board().alarms.size(), 5u);
    EXPECT_EQ(board().alarms[0].text,
              "Error appending octet to message - buffer overflow [1600]\n");
    EXPECT_EQ(board().alarms[0].number, (U32)SS_AL_SERROR);
    EXPECT_EQ(board().alarms[1].text, "M3UA Internal Error [7]\n");
    EXPECT_EQ(board().alarms[2].text, "Internal Error 4711 [9]\n");
    EXPECT_EQ(board().alarms[3].text, "desc [4][err33]");
    EXPECT_EQ(board().alarms[3].number, (U32)SS_AL_LOGERR);
    EXPECT_EQ(board().alarms[4].number, (U32)SS_AL_PRINT);
    EXPECT_EQ(board().alarms[4].severity, 0u);
}

TEST_F(RtTest, PointCodeTexts)
{
    // The value 0x3FFF has 14 bits set, so the text shows how they are split: 3, 8 and 3 bits give
    // 7.255.7, while 5, 4 and 5 bits give 31.15.31. The 24-bit codes split into three octets, and
    // the last row is printed in hex alone.
    struct Row {
        U32 pc;
        U8 len, fmt;
        const char *text;
    } rows[] = {{0x3FFF, 0, 1, "7.255.7 (0x3fff)"},
                {0x010203, 1, 0, "1.2.3 (0x10203)"},
                {0x010203, 255, 0, "1.2.3 (0x10203)"},
                {0x3FFF, 2, 2, "31.15.31 (0x3fff)"},
                {0x1234, 2, 0, "0x1234"}};
    for (const Row &r : rows)
        EXPECT_STREQ(SFmtPc(r.pc, r.len, r.fmt), r.text);
}

TEST_F(RtTest, StaticBuffersAndPools)
{
    startOne();
    // Starts out non-null so that the check below can prove that a failed call clears the pointer.
    Data *d = reinterpret_cast<Data *>(1);
    EXPECT_EQ(SGetSBuf(0, 32, &d, 10), RFAILED);
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(SGetSBuf(0, 5, &d, 10), RFAILED);
    Pool id = 0;
    // One buffer of 64 octets: a request for 65 is too large, the first for 64 empties the pool
    // and the second finds nothing. The new pool gets id 1, as 0 is already in use.
    ASSERT_EQ(SCreatePool(20, 64, 1, nullptr, nullptr, &id, 0, nullptr), ROK);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(SGetSBuf(0, id, &d, 65), RFAILED);
    ASSERT_EQ(SGetSBuf(0, id, &d, 64), ROK);
    EXPECT_EQ(SGetSBuf(0, id, &d, 64), RFAILED); // empty
    Data *z;
    ASSERT_EQ(SGetSBuf(0, 0, &z, 16), ROK);
    SPutSBuf(0, 0, z, 16);
    Status s;
    EXPECT_EQ(SChkRes(0, 0, &s), ROK);
    EXPECT_EQ(s, 5);
}

} // namespace

namespace {
int namedRegionObject;
// Answers for kind 2 alone, so a lookup under another kind would find nothing. It passes name
// straight to strcmp, so the runtime has to refuse a null name before it gets here.
void *findNamed(U32 kind, const char *name)
{
    return kind == 2 && strcmp(name, "ITU97") == 0 ? &namedRegionObject : nullptr;
}
} // namespace

TEST_F(RtTest, NamedRegionIsTheMemoryKindsObject)
{
    // A copy, so that the added function does not stay in the fake board's shared table.
    SsIo io = *ssfake::io();
    io.namedFind = findNamed;
    ssRtStart(&io, &brd);
    EXPECT_EQ(SGetNamedRegion("ITU97"), &namedRegionObject);
    EXPECT_EQ(SGetNamedRegion("ANSI95"), nullptr);
    EXPECT_EQ(SGetNamedRegion(nullptr), nullptr);
    ssRtReset();
    ssRtStart(ssfake::io(), &brd); // a board without named objects
    EXPECT_EQ(SGetNamedRegion("ITU97"), nullptr);
}

namespace {
std::vector<U8> portsSeen;
S16 portAct(Pst *, Buffer *m)
{
    // Asked from inside the delivery, since the port is known only while the layer's function
    // runs; after it returns SFndRxPort gives 0.
    portsSeen.push_back(SFndRxPort());
    if (m != nullptr)
        SPutMsg(m);
    return ROK;
}
} // namespace

TEST_F(RtTest, LayerLearnsWhichPortDeliveredTheMessage)
{
    portsSeen.clear();
    start([] { SRegTsk(20, 0, 0, 0, portAct); });
    ssfake::enableAll();
    hostRx("HBUS_20", hostFrame({0x31, 1}));
    Pst p{};
    p.event = 0x33;
    p.srcEnt = 30;
    p.dstEnt = 20;
    Bytes f(kPstSz, 0);
    ssPutPst(f.data(), &p);
    f.resize(kPstSz + kChainSz, 0);
    // Start 8 and end 9 over nine array octets leave one octet of content. The same image serves
    // for the mailbox and the mate port, because both use the same layout.
    f.insert(f.end(), {0, 8, 0, 9});
    f.resize(f.size() + 9, 0);
    RXTXD *fr = ssfake::rxFrame(f);
    fr->srcDevice = 0x99;
    ssPortNotif(board().byName("MAILBOX_20")->key, SS_NT_RX, fr, 0);
    // The sender given to mateFrame has to be the 30 named in the Pst, or the mate port would
    // refuse the frame.
    ssPortNotif(board().byName("IBC_UDP_2020")->key, SS_NT_RX, ssfake::mateFrame(f, 30), 0);
    EXPECT_EQ(portsSeen, (std::vector<U8>{SS_VP_HOST, SS_VP_MBOX, SS_VP_IBC}));
    EXPECT_EQ(SFndRxPort(), 0); // outside a delivery
}
