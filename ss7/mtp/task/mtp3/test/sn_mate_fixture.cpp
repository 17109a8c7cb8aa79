// The mate pair's board fixture: the module (MTP3, the monitor stand-in, a user), its board
// services, and the scripted mate on the loopback "UDP".

#include "sn_mate_fixture.h"
#include "ss7/ss_hframe_host.h"

#include "mtp3/sn_codec.h"
#include "mtp3/sn_sdt.h"
#include "mtp3/sn_ui.h"
#include "ss_rtint.h"

#include "rko/mailbox.h"
#include "rko/rkoctx.h"
#include "rko/sysinfo.h"
#include "rko/task.h"
#include "vsock_loopback.h"

#include <cstdio>
#include <cstring>

namespace matetest {

// These four accessors hand out references to process-wide vectors, so what they hold outlives a
// fixture object and SetUp has to clear them.
std::vector<std::string> &prints()
{
    static std::vector<std::string> v;
    return v;
}
std::vector<Alarm> &alarms()
{
    static std::vector<Alarm> v;
    return v;
}
std::vector<UserSeen> &user()
{
    static std::vector<UserSeen> v;
    return v;
}
std::vector<std::pair<Event, S16>> &results()
{
    static std::vector<std::pair<Event, S16>> v;
    return v;
}

namespace {

// Events written by the test over the loopback "HBUS" to ENTHM; monitorAct tells them apart and
// takes other events as heartbeats.
constexpr Event kRunReq = 0x30, kLinkReq = 0x31, kJob = 0x40;

std::function<void()> g_job;
bool g_jobRan;
U8 g_seq;
ActvTsk g_mtp3; // MTP3's own activation, behind the recording one

// ---- the module's board services: the kernel's, with prints and alarms kept
SsIo g_io;
void keepPrint(const char *t)
{
    // Trailing line ends are cut here because printsText adds its own.
    std::string s(t);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    prints().push_back(s);
}
void keepAlarm(const char *t, U32, U32 number) { alarms().push_back({t, number}); }
void keepTrace(const char *t) { keepPrint(t); }

// ---- MTP2 behind the direct calls: every request accepted
S16 dBnd(Pst *, SuId, SpId) { return ROK; }
S16 dUbnd(Pst *, SpId, Reason) { return ROK; }
S16 dCon(Pst *, SpId, U8) { return ROK; }
S16 dDisc(Pst *, SpId, Reason) { return ROK; }
S16 dDiscRsp(Pst *, SpId) { return ROK; }
S16 dDat(Pst *, SpId, Buffer *m)
{
    // Accepting the data means owning the buffer, so it has to be released here or each message
    // sent would leak.
    SPutMsg(m);
    return ROK;
}
S16 dFlc(Pst *, SpId, S16, U8) { return ROK; }
S16 dSta(Pst *, SpId, S16, U32) { return ROK; }
S16 dStaRsp(Pst *, SpId, U32) { return ROK; }
const SnSdtDirect kDirect = {dBnd, dUbnd, dCon, dDisc, dDiscRsp, dDat, dFlc, dFlc, dSta, dStaRsp};

// MTP3's answer to each message the runtime gives it is kept.
S16 mtp3Act(Pst *p, Buffer *m)
{
    // The event is read before the call, and afterwards `m` is only compared with null, never
    // read, since MTP3 may have released it by then.
    Event e = p->event;
    S16 r = g_mtp3(p, m);
    if (m != nullptr)
        results().push_back({e, r});
    return r;
}

// The monitor stand-in: run and link states become the monitor's state messages to MTP3 (its
// runtime checks they come from the monitor's mailbox); a job runs the test's step here.
S16 postToMtp3(Event ev, const U8 *body, MsgLen len)
{
    Buffer *m = nullptr;
    if (SGetMsg(0, 0, &m) != ROK)
        return RFAILED;
    if (SAddPstMsgMult(body, len, m) != ROK) {
        // Nothing has been posted yet, so the buffer still belongs to this function.
        SPutMsg(m);
        return RFAILED;
    }
    Pst p;
    memset(&p, 0, sizeof p);
    p.srcEnt = ENTHM;
    p.srcInst = kBoard;
    p.dstEnt = ENTSN;
    p.dstInst = kBoard;
    p.event = ev;
    return SPstTsk(&p, m);
}

S16 monitorAct(Pst *pst, Buffer *m)
{
    if (m == nullptr)
        return ROK;
    Data state = 0;
    (void)SExamMsg(&state, m, 0);
    // Event and state are copied out before the buffer is released, so a job runs with no message
    // held.
    Event ev = pst->event;
    SPutMsg(m);
    if (ev == kJob) {
        if (g_job)
            g_job();
        // Set only after the job returns, which is how inModule knows that the step ran to its
        // end.
        g_jobRan = true;
        return ROK;
    }
    if (ev != kRunReq && ev != kLinkReq)
        return ROK; // heartbeats
    U8 body[28] = {};
    body[1] = 1;
    // SetUp zeroes the counter and it is raised before use, so the first state message of a test
    // carries 1.
    body[2] = ++g_seq;
    body[8] = state;
    if (ev == kRunReq) {
        body[0] = EVTHMSTCHNG;
        return postToMtp3(EVTHMSTCHNG, body, 12);
    }
    body[0] = EVTHMLNKST;
    // The address lies in octets 14 to 17, high octet first: 0x0A000002 gives 0x0A and 0x02.
    // Octets 15 and 16 stay zero, which holds only while the middle octets of kMateAddr are zero.
    body[14] = U8(kMateAddr >> 24);
    body[17] = U8(kMateAddr);
    return postToMtp3(EVTHMLNKST, body, 28);
}

S16 userAct(Pst *pst, Buffer *m)
{
    if (m == nullptr)
        return ROK;
    Bytes b = ss7hf::Take(m);
    user().push_back({pst->event, b});
    return ROK;
}

// Most significant octet first, so 0x3003 is stored as 00 00 30 03; get32 is the inverse.
void put32(U8 *p, U32 v)
{
    p[0] = U8(v >> 24);
    p[1] = U8(v >> 16);
    p[2] = U8(v >> 8);
    p[3] = U8(v);
}
U32 get32(const U8 *p) { return U32(p[0]) << 24 | U32(p[1]) << 16 | U32(p[2]) << 8 | p[3]; }

} // namespace

std::string show(const Item &i)
{
    char b[96];
    // Number, DPC and OPC are in hex and the value in decimal, as in (1,1,3003,0,0,1001). The
    // longest text has 47 characters, so it is not cut.
    snprintf(b, sizeof b, "(%u,%u,%x,%u,%x,%x)", i.type, i.prop, unsigned(i.number),
             unsigned(i.value), unsigned(i.dpc), unsigned(i.opc));
    return b;
}
std::string show(const std::vector<Item> &v)
{
    std::string s;
    for (const Item &i : v)
        s += show(i) + " ";
    return s;
}

void MateTest::SetUp()
{
    vsx::LayerTest::SetUp();
    prints().clear();
    alarms().clear();
    user().clear();
    results().clear();
    g_job = nullptr;
    g_seq = 0;
    if (sysinfoGet() == nullptr) {
        ASSERT_EQ(sysi_init(), 0u);
    }
    sysinfoGet()->general.eth_count = 1;
    sysinfoGet()->general.cpnum = kBoard;
    sysinfoGet()->general.num_ss7_links = 8;
    sysinfoGet()->ip.mateIpAddr = QZIP_ADDR{0x44444444, {kMateAddr}};
    kfx::spawn("$mailbox", tsk_mail, 3);
    // Both loopback endpoints are created inside this task, and inLoop sends every later inject or
    // take to it.
    loopTask = kfx::spawn_fn("loop", 4, [this] {
        vsx::task_setup();
        ASSERT_EQ(loopback_register(SS_RES_HBUS), 0u);
        ASSERT_EQ(loopback_create(SS_RES_HBUS, "HBUS", nullptr, &hHbus), 0u);
        ASSERT_EQ(loopback_register(SS_RES_UDP), 0u);
        // what MTP3 sends to its mate waits for the scripted mate to take it
        const LOOPCFG mate = {0, 1, 0};
        ASSERT_EQ(loopback_create(SS_RES_UDP, "UDP", &mate, &hUdp), 0u);
    });
    kfx::spawn_fn("ss7mod", 10, [] {
        SsBoard b;
        ssKernelBoard(&b);
        g_io = *ssKernelIo();
        // The table is a copy of the kernel's with three entries replaced, so every other service
        // stays the kernel's own.
        g_io.print = keepPrint;
        g_io.alarm = keepAlarm;
        g_io.trace = keepTrace;
        ssRtStart(&g_io, &b);
        ssRtServe();
    })->cmd_options = SS_OPT_HOST256;
    kfx::run();
    // The configuration travels through the HBUS endpoint to monitorAct, so it can run only after
    // the tasks above have started.
    inModule(configure);
    // Start-up texts would otherwise satisfy a test's printed(). results() and user() are not
    // cleared again, so a test comparing them whole clears them first.
    prints().clear();
    alarms().clear();
}

void MateTest::TearDown() { vsx::LayerTest::TearDown(); }

void MateTest::inLoop(std::function<void()> f)
{
    bool done = false;
    // `done` is captured by reference, so the job has to finish within the kfx::run below, before
    // this frame goes away; the last assertion checks that it did.
    auto *job = new std::function<void()>([&done, f] {
        f();
        done = true;
    });
    ASSERT_EQ(rko_send_msg(loopTask, SQE_PRIO_STANDARD, SVCQ_USER, job), 0u);
    kfx::run();
    ASSERT_TRUE(done);
}

void MateTest::hostWrite(Ent to, const Bytes &content)
{
    // start and end, six octets of room, the event and its data
    Bytes f = {0, 6, U8((6 + content.size()) >> 8), U8(6 + content.size())};
    // The start index counts from behind the four index octets, so it skips this filler. For the
    // two octets {kJob, 0} the indices are 6 and 8 and the frame has 12 octets.
    f.insert(f.end(), 6, 'x');
    f.insert(f.end(), content.begin(), content.end());
    inLoop([this, to, f] {
        EXPECT_EQ(loopback_inject(hHbus, to, 0x40, f.data(), static_cast<UINT32>(f.size()), 0, 0),
                  0u);
    });
}

// The step has finished when this returns, so callers may capture their locals by reference;
// clearing g_job drops those references.
void MateTest::inModule(const std::function<void()> &f)
{
    g_job = f;
    g_jobRan = false;
    hostWrite(ENTHM, {kJob, 0});
    EXPECT_TRUE(g_jobRan);
    g_job = nullptr;
}

void MateTest::runState(U8 state) { hostWrite(ENTHM, {kRunReq, state}); }
void MateTest::mateLink(U8 state) { hostWrite(ENTHM, {kLinkReq, state}); }
void MateTest::advance(U32 ms) { kfx::advance_ms(ms); }
bool MateTest::advanceUntil(const std::function<bool()> &done, U32 maxMs)
{
    // The condition is tested before the clock moves and once more after the last step. A limit
    // that is no multiple of 50 is rounded up: 120 allows 150 ms.
    for (U32 t = 0; !done(); t += 50) {
        if (t >= maxMs)
            return false;
        kfx::advance_ms(50);
    }
    return true;
}

Bytes MateTest::frameOf(const Item &i)
{
    Pst p;
    memset(&p, 0, sizeof p);
    p.dstProcId = PROCIDMATE;
    p.dstEnt = p.srcEnt = ENTSN;
    p.dstInst = p.srcInst = kBoard;
    p.event = EVTSNCHKPT;
    // Zero filled, so the chain header's image and the item's octet 2 stay zero.
    Bytes f(kMboxHdr + CHKPT_LEN, 0);
    ssPutPst(f.data(), &p);
    U8 *x = &f[kMboxMin];
    x[3] = CHKPT_LEN; // start 0, end 20
    // The item's 20 octets: type, property, a zero, the version, then four 32-bit words. takeItems
    // reads them back at kMboxHdr.
    U8 *c = x + kIdxSz;
    c[0] = i.type;
    c[1] = i.prop;
    c[3] = CHKPT_VERSION;
    put32(c + 4, i.number);
    put32(c + 8, i.value);
    put32(c + 12, i.dpc);
    put32(c + 16, i.opc);
    return f;
}

std::vector<Bytes> MateTest::takeFrames()
{
    std::vector<Bytes> out;
    for (;;) {
        // each frame taken completes, which lets the runtime send what waits behind it
        size_t before = out.size();
        inLoop([this, &out] {
            U8 b[2048];
            UINT32 n = 0, demux = 0;
            while (loopback_take(hUdp, b, sizeof b, &n, &demux) == 0) {
                EXPECT_EQ(demux, U32(SS_IBC_PORT_BASE + ENTSN));
                out.emplace_back(b, b + (n < sizeof b ? n : sizeof b));
            }
        });
        // Only a pass that yields nothing ends the loop. If the runtime releases one frame per
        // pass, three frames take four passes.
        if (out.size() == before)
            return out;
    }
}

std::vector<Item> MateTest::takeItems()
{
    std::vector<Item> v;
    for (Bytes &f : takeFrames()) {
        // A frame of another size is reported and skipped, as the fixed offsets below could read
        // past its end.
        if (f.size() != kMboxHdr + CHKPT_LEN) {
            ADD_FAILURE() << "a frame of " << f.size() << " octets";
            continue;
        }
        const U8 *c = &f[kMboxHdr];
        Item i{c[0], c[1], get32(c + 4), get32(c + 8), get32(c + 12), get32(c + 16)};
        // byte for byte what the mate's MTP3 sends for the same item, but the chain image
        Bytes want = frameOf(i);
        // The received chain image is copied into the expected frame, so the comparison covers the
        // Pst, the indices and the item but not those octets.
        std::copy(f.begin() + kPstSz, f.begin() + kMboxMin, want.begin() + kPstSz);
        EXPECT_EQ(f, want) << show(i);
        v.push_back(i);
    }
    return v;
}

void MateTest::mateSends(const Bytes &frame, U32 from, U32 srcDemux)
{
    // Zero stands for the mate's own MTP3 port; another value lets a test send from a different
    // layer's port.
    U32 src = srcDemux != 0 ? srcDemux : U32(SS_IBC_PORT_BASE + ENTSN);
    inLoop([this, frame, from, src] {
        EXPECT_EQ(loopback_inject_from(hUdp, from, SS_IBC_PORT_BASE + ENTSN, src, frame.data(),
                                       static_cast<UINT32>(frame.size())),
                  0u);
    });
}

// Both lists are searched, so a test waiting for a repeated text has to clear both first.
bool MateTest::printed(const std::string &part) const
{
    // (the runtime's prints go out as the board's alarm texts)
    for (auto &p : prints())
        if (p.find(part) != std::string::npos)
            return true;
    for (auto &a : alarms())
        if (a.text.find(part) != std::string::npos)
            return true;
    return false;
}

std::string MateTest::printsText()
{
    // Prints come first and then alarms, so the order between the two kinds is not shown.
    std::string s;
    for (auto &p : prints())
        s += p + "\n";
    for (auto &a : alarms())
        s += "alarm " + std::to_string(a.number) + ": " + a.text + "\n";
    return s;
}

int MateTest::alarmed(U32 number) const
{
    int n = 0;
    for (auto &a : alarms())
        n += a.number == number;
    return n;
}

} // namespace matetest

using matetest::kUser;

extern "C" S16 rkowrap_init(U32 board, U32)
{
    const Inst inst = static_cast<Inst>(board);
    snSetMemOps(snKernelMem());
    snRegister(inst);
    snSdtInstall(&matetest::kDirect);
    // The entry is looked up after snRegister has made it. MTP3's function is saved before it is
    // replaced, or mtp3Act would call itself.
    LCB *l = ssFindLcb(ENTSN);
    if (l != nullptr) {
        matetest::g_mtp3 = l->actFunc;
        l->actFunc = matetest::mtp3Act;
    }
    SRegTsk(ENTHM, inst, 0, 0, matetest::monitorAct);
    SRegTsk(kUser, inst, 0, 0, matetest::userAct);
    snReady();
    return ROK;
}

extern "C" const char *rkowrap_emsg(U32 errcode, Reason) { return snEmsg(errcode); }
