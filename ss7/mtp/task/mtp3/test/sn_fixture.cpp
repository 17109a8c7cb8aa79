// The MTP3 test world.

#include "sn_fixture.h"

#include <cstring>

// Gives each test a freshly started MTP3 whose memory, binds, alarms and hand-overs are recorded
// in one shared World. SetUp starts the runtime, empties the World, installs the allocator and the
// hooks, and only then initialises the layer, so that nothing it does goes unrecorded. TearDown
// releases what the layer still holds and clears the tables that pointed to it. The request
// builders all start from req() and fill one configuration area, which cfg() hands straight to the
// layer.
extern "C" S16 rkowrap_init(U32, U32) { return ROK; }
extern "C" const char *rkowrap_emsg(U32 errcode, Reason) { return snEmsg(errcode); }

namespace sntest {

World &world()
{
    static World w;
    return w;
}

namespace {

void *tAlloc(Size size)
{
    World &w = world();
    // The count reaches 0 and stays there: with failAllocAfter = 2 two calls succeed and the third
    // and later ones return null. At -1 neither test applies and nothing is counted.
    if (w.failAllocAfter == 0)
        return nullptr;
    if (w.failAllocAfter > 0)
        w.failAllocAfter--;
    void *p = calloc(1, size);
    w.blocks[p] = size;
    return p;
}

void tFree(void *p, Size size)
{
    World &w = world();
    auto it = w.blocks.find(p);
    EXPECT_TRUE(it != w.blocks.end()) << "freeing a block never handed out";
    // EXPECT_TRUE does not end the function, so this return keeps an unknown pointer away from
    // erase() and free().
    if (it == w.blocks.end())
        return;
    EXPECT_EQ(it->second, size) << "block freed with another size";
    w.blocks.erase(it);
    free(p);
}

const SnMemOps kMem = {tAlloc, tFree};

S16 tBind(Pst *pst, SuId suId, SpId spId)
{
    // Stores a copy of the Pst, so that a test can read it after the call has returned.
    world().binds.push_back({*pst, suId, spId});
    return world().bindResult;
}
void tSta(Pst *, SnMngmt *m) { world().stas.push_back(*m); }
void tTrc(Pst *, SnMngmt *m) { world().trcs.push_back(*m); }
void tChk(U8 e) { world().checkpointEvents.push_back(e); }
void tDeact(SnLnkCb *l) { world().deactivated.push_back(l); }
void tPrimary() { world().primaryChecks++; }

} // namespace

void SnTest::SetUp()
{
    ssfake::wipe();
    ssRtStart(ssfake::io(), &brd);
    sstest::SsTest::SetUp();
    // The assignment drops the block map without freeing its blocks; TearDown has to have done
    // that before.
    world() = World{};
    snSetMemOps(&kMem);
    // Hooks set by an earlier test must not carry over; those not named below stay empty, which
    // some tests rely on.
    snHooks = SnHooks{};
    snHooks.sdtBndReq = tBind;
    snHooks.deactivateLnk = tDeact;
    snHooks.manageCheckpoint = tChk;
    snHooks.checkOnPrimary = tPrimary;
    snHooks.staInd = tSta;
    snHooks.trcInd = tTrc;
    snTaskOpts = 0;
    memset(&snCp, 0, sizeof snCp);
    snActvInit(ENTSN, 1, 0, 1);
    snReady();
    rec.prints.clear();
}

void SnTest::TearDown()
{
    // Uses free() directly, because tFree erases the entry and would invalidate the loop's
    // iterator. Blocks still held at this point are normal and are not reported.
    for (auto &kv : world().blocks)
        free(kv.first);
    world().blocks.clear();
    // The tables lived in the blocks just freed, so the pointers and control points are cleared
    // before anything can follow them.
    snLnkLstPtr = nullptr;
    snSapLstPtr = nullptr;
    memset(&snLnkCp, 0, sizeof snLnkCp);
    memset(&snLnkSetCp, 0, sizeof snLnkSetCp);
    memset(&snRteCp, 0, sizeof snRteCp);
    memset(&snRteInstCp, 0, sizeof snRteInstCp);
    snSetMemOps(nullptr);
    snHooks = SnHooks{};
    sstest::SsTest::TearDown();
    ssRtReset();
    ssfake::wipe();
}

SnMngmt SnTest::req(S16 elmnt, S16 inst1, S16 inst3)
{
    SnMngmt m;
    memset(&m, 0, sizeof m);
    m.hdr.msgType = TCFG;
    m.hdr.entId.ent = ENTSN;
    m.hdr.entId.inst = 1;
    m.hdr.elmId.elmnt = elmnt;
    m.hdr.elmId.elmntInst1 = inst1;
    m.hdr.elmId.elmntInst3 = inst3;
    return m;
}

SnMngmt SnTest::gen(U16 nmbDLSap, U16 nmbNSap)
{
    SnMngmt m = req(STGEN);
    SnGenCfg &c = m.t.cfg.sp;
    c.spCode1 = 0x1001;
    c.spCode2 = 0x020304;
    // These set the valid range: with nmbNSap at 4, SAPs 0 to 3 can be configured and a request
    // for SAP 9 is refused.
    c.nmbDLSap = nmbDLSap;
    c.nmbNSap = nmbNSap;
    c.nmbRouts = 16;
    c.nmbLnkSets = 8;
    c.nmbRteInst = 64;
    c.cbTimeRes = c.icbTimeRes = c.spTimeRes = c.rteTimeRes = 1;
    c.tmr.t15 = {1, 0, 30};
    c.tmr.tRteInst = {1, 0, 600};
    c.sm.dstProcId = 0;
    c.sm.selector = 0;
    return m;
}

SnMngmt SnTest::nsap(S16 n, U8 lnkType)
{
    SnMngmt m = req(STNSAP, n);
    SnNSapCfg &c = m.t.cfg.nSap;
    c.p0QLen = 10;
    c.p1QLen = 20;
    c.p2QLen = 30;
    c.p3QLen = 40;
    c.lnkType = lnkType;
    c.dpcLen = 0;
    c.prior = 1;
    c.route = 2;
    c.opc = 0x1001;
    return m;
}

SnMngmt SnTest::dlsap(S16 n, U16 lnkSetId, U8 prior, U8 lnkType)
{
    SnMngmt m = req(STDLSAP, n);
    SnDLSapCfg &c = m.t.cfg.dlSap;
    c.lnkSetId = lnkSetId;
    c.adjDpc = 0x2002;
    c.lnkPrior = prior;
    c.msgSize = 272;
    c.lnkType = lnkType;
    c.maxSLTtry = 2;
    c.p0QLen = 2;
    c.p1QLen = 4;
    c.p2QLen = 6;
    c.p3QLen = 8;
    c.tstLen = 4;
    c.tst[0] = 0xA5;
    c.tmr.t40 = {1, 0, 50};
    c.tmr.t41 = {1, 0, 50};
    c.tmr.t1 = {1, 0, 8};
    c.dstProcId = 0;
    c.dstEnt = ENTSD;
    c.dstInst = 1;
    c.selector = 2;
    c.spId = n;
    c.lnkTstSLC = static_cast<U8>(n);
    return m;
}

SnMngmt SnTest::lnkset(U16 setId, std::vector<SnCmbLnkSet> cmb, Dpc opc)
{
    SnMngmt m = req(STLNKSET, static_cast<S16>(setId));
    SnLnkSetCfg &c = m.t.cfg.lnkSet;
    c.lnkSetId = setId;
    c.opc = opc;
    c.adjDpc = 0x2002;
    c.minNmbActLnk = 1;
    c.nmbCmbLnkSet = static_cast<U16>(cmb.size());
    for (size_t i = 0; i < cmb.size(); i++)
        c.cmbLnkSet[i] = cmb[i];
    return m;
}

SnMngmt SnTest::rout(Dpc dpc, U16 cmb, U8 dir, Dpc opc)
{
    SnMngmt m = req(STROUT);
    SnRoutCfg &c = m.t.cfg.rout;
    c.dpc = dpc;
    c.opc = opc;
    // Matches the default lnkType of nsap(); a route of another variant is not reported to such a
    // user.
    c.swtchType = 2;
    c.cmbLnkSetId = cmb;
    c.dir = dir;
    c.tmr.t8 = {1, 0, 12};
    return m;
}

// Takes the request by value, so the caller's copy stays as built and can be sent again; cfgBack()
// takes a reference because the layer writes its answer there.
S16 SnTest::cfg(SnMngmt m)
{
    Pst p{};
    return SnMiLsnCfgReq(&p, &m);
}

S16 SnTest::cfgBack(SnMngmt &m)
{
    m.hdr.elmId.elmntInst3 = 1;
    Pst p{};
    return SnMiLsnCfgReq(&p, &m);
}

bool SnTest::printed(const std::string &text) const
{
    for (auto &p : rec.prints)
        if (p.find(text) != std::string::npos)
            return true;
    return false;
}

int SnTest::logged(ErrCode code) const
{
    int n = 0;
    // A code counts in either of the recorder's two lists.
    for (auto &l : rec.logged)
        n += l.code == code;
    for (auto &e : rec.errors)
        n += static_cast<ErrCode>(e.first) == code;
    return n;
}

int SnTest::alarms(U16 event) const
{
    int n = 0;
    for (auto &s : world().stas)
        n += s.t.usta.evnt == event;
    return n;
}

} // namespace sntest
