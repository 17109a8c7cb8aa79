// The stand-in MTP1 and the runtime fixture of the mtp module's tests.

#include "mtp_fixture.h"
#include "mtp_linkcfg.h"

#include "ss_rtint.h"

#include <algorithm>
#include <cstring>

namespace mtptest {

namespace {

Mtp1 *theMtp1;
// start() fills this in and rkowrap_init() runs it, which places the module's start-up inside the
// runtime's own start. It is null until start() is called, and rkowrap_init() then just answers
// ROK.
std::function<void()> initHook;
int sbufsLeft = -1;

Chan *chanOf(void *h) { return static_cast<Chan *>(h); }

UINT32 attach(MTP1_ATTACH_CTL *c)
{
    // The call is recorded before the result is decided, so a refused attach shows in the list
    // too.
    mtp1().calls.push_back("attach");
    if (mtp1().attachResult != 0)
        return mtp1().attachResult;
    if (mtp1().attached)
        return MTP1_ERR_OWNED;
    mtp1().attached = true;
    // A copy, because mtpStart passes a control block that lives on its own stack.
    mtp1().ctl = *c;
    return 0;
}
void *createChan(void *key, UINT32 port)
{
    mtp1().calls.push_back("create " + std::to_string(port));
    if (port >= MTP1_NUM_CHAN_SLOTS || mtp1().byPort(port) != nullptr)
        return nullptr; // the kernel keeps one record per port for the board's run
    auto c = std::make_unique<Chan>();
    c->port = port;
    c->key = key;
    Chan *p = c.get();
    mtp1().chans[port] = std::move(c);
    return p;
}
// The state rule shared by the channel calls: a null handle gives MTP1_ERR_INVALID, a channel in
// another state MTP1_ERR_STATE, and 0 means go on.
UINT32 need(void *h, int state)
{
    if (h == nullptr)
        return MTP1_ERR_INVALID;
    return chanOf(h)->state == state ? 0 : MTP1_ERR_STATE;
}
// Accepted in state 1 only, so an enabled channel has to be disabled before it takes a new
// configuration. Refused calls do not raise configs.
UINT32 configChan(void *h, MTP1CFG *cfg)
{
    mtp1().calls.push_back("config");
    if (UINT32 st = need(h, 1))
        return st;
    chanOf(h)->cfg = *cfg;
    chanOf(h)->configs++;
    return 0;
}
UINT32 enableChan(void *h)
{
    mtp1().calls.push_back("enable");
    if (UINT32 st = need(h, 1))
        return st;
    // The state check comes first, so a forced result is seen only for a channel that could have
    // been enabled. The channel then stays in state 1.
    if (mtp1().enableResult != 0)
        return mtp1().enableResult;
    chanOf(h)->state = 2;
    return 0;
}
// Changes the state alone: frames already in sent stay there.
UINT32 disableChan(void *h)
{
    mtp1().calls.push_back("disable");
    if (UINT32 st = need(h, 2))
        return st;
    chanOf(h)->state = 1;
    return 0;
}
// Checks the state but keeps the record in chans, so creating the same port again within a test is
// refused.
UINT32 destroyChan(void *h)
{
    mtp1().calls.push_back("destroy");
    return need(h, 1);
}
UINT32 tx(void *h, RXTXD *fr)
{
    if (UINT32 st = need(h, 2))
        return st;
    if (mtp1().txResult != 0)
        return mtp1().txResult;
    Mtp1 &l1 = mtp1();
    UINT32 port = chanOf(h)->port;
    // The limit counts this port's frames only. With ring 2 and two frames of port 1 in sent, a
    // third for port 1 is refused as full while port 2 is still served.
    if (l1.ring != 0 &&
        size_t(std::count_if(l1.sent.begin(), l1.sent.end(), [&](RXTXD *f) { return f->ifNum == port; })) >=
            l1.ring)
        return MTP1_ERR_TX_FULL;
    // The port stamped here is how the ring count and txAbort later tell whose frame it is.
    fr->ifNum = port;
    l1.sent.push_back(fr);
    return 0;
}
// For calls that need an enabled channel: records the name, then answers by state, so a refused
// call is in the list as well.
UINT32 on2(void *h, const char *what)
{
    mtp1().calls.push_back(what);
    return need(h, 2);
}
UINT32 txAbort(void *h)
{
    UINT32 st = on2(h, "txabort");
    if (st != 0 || !mtp1().abortGivesBack)
        return st;
    Chan *c = chanOf(h);
    std::vector<RXTXD *> back, keep;
    for (RXTXD *f : mtp1().sent)
        (f->ifNum == c->port ? back : keep).push_back(f);
    // sent is replaced before the callbacks run. A frame transmitted from inside txNotif then
    // joins the new list and is not lost, and the loop below walks a vector nobody else touches.
    mtp1().sent = keep;
    for (RXTXD *f : back)
        mtp1().ctl.txNotif(c, c->key, f, MTP1_ERR_ABORTED);
    return 0;
}
UINT32 rxClr(void *h) { return on2(h, "rxclr"); }
UINT32 startAerm(void *h, UINT32 t) { return on2(h, ("aerm " + std::to_string(t)).c_str()); }
UINT32 stopAerm(void *h) { return on2(h, "aerm stop"); }
UINT32 startSuerm(void *h) { return on2(h, "suerm"); }
UINT32 stopSuerm(void *h) { return on2(h, "suerm stop"); }
UINT32 checkSuerm(void *h) { return on2(h, "suerm check"); }
int poolToken;
// Pools share one dummy key; what is kept is the number created and not yet destroyed.
UINT32 poolCreate(void **key, UINT32, UINT32, void *, const char *)
{
    mtp1().pools++;
    *key = &poolToken;
    return 0;
}
UINT32 poolDestroy(void *)
{
    mtp1().pools--;
    return 0;
}
UINT32 addHeader(RXTXD *f, UINT32 n) { return ssfake::io()->addHeader(f, n); }
UINT32 removeHeader(RXTXD *f, UINT32 n) { return ssfake::io()->removeHeader(f, n); }
UINT32 dealloc(RXTXD *f) { return ssfake::io()->dealloc(f); }
void alarm(const char *text, UINT32 sev, UINT32 num) { ssfake::board().alarms.push_back({text, sev, num}); }

// Filled by position, so the entries must follow the member order of SeKernelOps.
const SeKernelOps kFake = {attach,     createChan, configChan, enableChan, disableChan,
                           destroyChan, tx,        txAbort,    rxClr,      startAerm,
                           stopAerm,   startSuerm, stopSuerm,  checkSuerm, poolCreate,
                           poolDestroy, addHeader, removeHeader, dealloc,  alarm};

// static memory that runs out after sbufsLeft more blocks (negative: never)
S16 getSBuf(Region r, Pool p, Data **out, Size size)
{
    if (sbufsLeft == 0)
        return RFAILED;
    if (sbufsLeft > 0)
        sbufsLeft--;
    return sstest::recGetSBuf(r, p, out, size);
}

// The recorder's functions except for getSBuf, which puts the block limit in front of the
// recorder's own.
const SsRtOps kRecOps = {sstest::recPost,  sstest::recError, sstest::recLog,    sstest::recPrint,
                         sstest::recTrace, getSBuf,          sstest::recPutSBuf};

} // namespace

Mtp1 &mtp1() { return *theMtp1; }
void limitSBufs(int n) { sbufsLeft = n; }
const SeKernelOps *fakeKernel() { return &kFake; }

RXTXD *rxFrame(const Bytes &su) { return ssfake::rxFrame(su); }

// Returns null when no message can be had; otherwise the caller owns the message.
Buffer *suMsg(const Bytes &su)
{
    Buffer *m = nullptr;
    if (SGetMsg(0, 0, &m) != ROK)
        return nullptr;
    SAddPstMsgMult(su.data(), static_cast<MsgLen>(su.size()), m);
    return m;
}

void MtpTest::SetUp()
{
    ssfake::wipe();
    theMtp1 = new Mtp1();
    sstest::recorder() = &rec;
    initHook = nullptr;
    sbufsLeft = -1;
    brd.board = board;
}

// The order matters: level 1's frames and the layers' state are released first, then the leak
// counts are read, and the runtime, kernel operations and recorder go last because the earlier
// steps may still use them.
void MtpTest::TearDown()
{
    // what level 1 still holds goes back as a disable would hand it back
    for (RXTXD *f : mtp1().sent)
        ssfake::freeFrame(f);
    sdResetLayer();
    seResetGlue();
    EXPECT_EQ(rec.sbufs, 0) << "static buffers leaked";
    LCB *l;
    // Messages still queued on the runtime's tasks are released before the frame count below, or
    // they could pass for leaks.
    while ((l = static_cast<LCB *>(del_head(&ssRt.lcbs, 0))) != nullptr) {
        Buffer *m;
        while (SDequeueFirst(&m, &l->eventQ) == ROK)
            SPutMsg(m);
    }
    EXPECT_EQ(ssfake::board().liveFrames, 0) << "frames leaked";
    ssRtReset();
    ssfake::wipe();
    seSetKernelOps(nullptr);
    sstest::recorder() = nullptr;
    delete theMtp1;
    theMtp1 = nullptr;
}

// The kernel operations go in before the runtime starts, since mtpStart attaches through them. The
// recording runtime operations are set inside the hook, just ahead of mtpStart, so its prints and
// errors are caught.
void MtpTest::start(U32 links)
{
    brd.numSs7Links = links;
    seSetKernelOps(&kFake);
    initHook = [] {
        SSetRtOps(&kRecOps);
        mtpStart(ssBoardInst(), 0);
    };
    ssRtStart(ssfake::io(), &brd);
}

SdMngmt MtpTest::hdr(U8 type, S16 elmnt, S16 inst1) const
{
    SdMngmt m;
    memset(&m, 0, sizeof m);
    m.hdr.msgLen = SD_MNGMT_LEN;
    m.hdr.msgType = type;
    m.hdr.ent = ENTSD;
    m.hdr.inst = board;
    m.hdr.elmnt = elmnt;
    m.hdr.elmntInst1 = inst1;
    return m;
}

SdMngmt MtpTest::linkCfg(S16 link, U8 port) const
{
    SdMngmt m = hdr(SD_TCFG, SD_STDLSAP, link);
    stdLinkCfg(m.t.cfg.s.sap, link, port);
    return m;
}

// Sends one request straight into the activation and looks for its answer among the posts. A
// status request travels as the shorter frame that carries action; for other events action is
// unused and the full image is sent.
LmAnswer MtpTest::request(Event evnt, const SdMngmt &m, S16 action)
{
    Buffer *b = nullptr;
    EXPECT_EQ(SGetMsg(0, 0, &b), ROK);
    const U8 pre[3] = {0, 0, 0};
    SAddPstMsgMult(pre, 3, b);
    if (evnt == EVTLSDSTSREQ) {
        U8 f[SD_STS_FRAME_LEN];
        sdStsPack(&m, action, f);
        SAddPstMsgMult(f, SD_STS_FRAME_LEN, b);
    } else {
        U8 img[SD_MNGMT_LEN];
        sdMngmtPack(&m, img);
        SAddPstMsgMult(img, SD_MNGMT_LEN, b);
    }
    Pst pst;
    memset(&pst, 0, sizeof pst);
    pst.event = evnt;
    pst.srcEnt = 22; // host channel 22
    pst.dstEnt = ENTSD;
    pst.dstInst = board;
    // Posts from earlier requests are skipped by starting the search here.
    size_t before = rec.posts.size();
    sdActvTskNew(&pst, b);
    LmAnswer a;
    const sstest::Posted *cfm = nullptr;
    // A confirmation carries the request's event number plus one.
    for (size_t i = before; i < rec.posts.size(); i++)
        if (rec.posts[i].pst.event == evnt + 1) {
            EXPECT_EQ(cfm, nullptr) << "one confirmation";
            cfm = &rec.posts[i];
        }
    if (cfm == nullptr)
        return a;
    const sstest::Posted &p = *cfm;
    a.event = p.pst.event;
    EXPECT_EQ(p.pst.dstInst, 0) << "to the host";
    EXPECT_EQ(p.pst.dstEnt, 22) << "to the requesting channel";
    if (evnt == EVTLSDSTSREQ) {
        // Without a confirmation, or with one of the wrong length, ok stays false; in the second
        // case event is already set.
        if (p.content.size() != 3 + SD_STS_FRAME_LEN)
            return a;
        S16 ignored;
        sdStsUnpack(p.content.data() + 3, &a.m, &ignored);
    } else {
        if (p.content.size() != 3 + SD_MNGMT_LEN)
            return a;
        sdMngmtUnpack(p.content.data() + 3, &a.m);
    }
    a.ok = a.event == evnt + 1;
    return a;
}

S16 MtpTest::cntrl(S16 link, U8 action, U8 sub)
{
    SdMngmt m = hdr(SD_TCNTRL, SD_STDLSAP, link);
    m.t.cntrl.action = action;
    m.t.cntrl.subAction = sub;
    return request(EVTLSDCNTRLREQ, m).m.hdr.elmntInst2;
}

bool MtpTest::printed(const std::string &part) const
{
    for (const std::string &p : rec.prints)
        if (p.find(part) != std::string::npos)
            return true;
    return false;
}

bool MtpTest::logged(ErrCode code) const
{
    for (const sstest::LoggedError &l : rec.logged)
        if (l.code == code)
            return true;
    return false;
}

std::vector<sstest::Posted> MtpTest::postsWith(Event evnt) const
{
    std::vector<sstest::Posted> out;
    for (const sstest::Posted &p : rec.posts)
        if (p.pst.event == evnt)
            out.push_back(p);
    return out;
}

} // namespace mtptest

extern "C" S16 rkowrap_init(U32, U32)
{
    if (mtptest::initHook)
        mtptest::initHook();
    return ROK;
}

extern "C" const char *rkowrap_emsg(U32, Reason) { return nullptr; }
