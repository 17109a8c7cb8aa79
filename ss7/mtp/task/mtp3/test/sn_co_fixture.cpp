// The changeover world: a fake MTP2 under a link set, a bound user above it.

#include "sn_co_fixture.h"

#include "mtp3/sn_rt.h"
#include "mtp3/sn_sdt.h"
#include "mtp3/sn_snm.h"
#include "mtp3/sn_tmrev.h"
#include "mtp3/sn_ui.h"

namespace sntest {

// Supplies the recorder behind the fake MTP2 and the fixture that builds, drives and inspects the
// changeover world. The fakes are plain functions without a context argument, so they share this
// one static object, which SetUp empties. Traffic enters through user() or receive(), passes
// through MTP3, and ends in the fakes as requests or sent messages. codes() and payloads() then
// decode those by link.
CoWorld &coWorld()
{
    static CoWorld w;
    return w;
}

namespace {

S16 dBnd(Pst *, SuId, SpId) { return ROK; }
S16 dUbnd(Pst *, SpId, Reason) { return ROK; }
S16 dCon(Pst *, SpId s, U8 mode)
{
    coWorld().reqs.push_back({'c', s, 0, mode});
    return ROK;
}
S16 dDisc(Pst *, SpId s, Reason r)
{
    coWorld().reqs.push_back({'d', s, 0, static_cast<U32>(r)});
    return ROK;
}
S16 dDiscRsp(Pst *, SpId) { return ROK; }
// The content is copied before SPutMsg releases the buffer, because the fake is the message's last
// holder.
S16 dDat(Pst *, SpId s, Buffer *m)
{
    coWorld().sent.push_back({s, sstest::content(m)});
    SPutMsg(m);
    return ROK;
}
S16 dFlc(Pst *, SpId, S16, U8) { return ROK; }
S16 dSta(Pst *, SpId s, S16 action, U32 status)
{
    coWorld().reqs.push_back({'s', s, action, status});
    return ROK;
}
S16 dStaRsp(Pst *, SpId, U32) { return ROK; }
// Entries are matched by position, so their order must follow SnSdtDirect. dFlc fills two
// neighbouring slots.
const SnSdtDirect kDirect = {dBnd, dUbnd, dCon, dDisc, dDiscRsp, dDat, dFlc, dFlc, dSta, dStaRsp};

} // namespace

void SnCoTest::SetUp()
{
    SnTest::SetUp();
    ASSERT_EQ(SRegTsk(ENTSN, 1, 0x101, 0, snActvTskNew), ROK);
    coWorld() = CoWorld{};
    snSdtInstall(&kDirect);
    snUiInstall();
    // Saved before the installs below, so that TearDown can put the earlier handlers back.
    savedLnk = snTmrEvnt[SN_TQ_LNK];
    savedRte = snTmrEvnt[SN_TQ_RTE];
    snCoOps = SnCoOps{};
    snTmrEvInstall();
    snCoInstall();
}

void SnCoTest::TearDown()
{
    // Messages may still be held on a link when a test ends, so the three queues are flushed
    // before the base TearDown. Unconfigured links are skipped.
    for (U16 i = 0; snLnkLstPtr != nullptr && i < snCp.spCfg.nmbDLSap; i++)
        if (SnLnkCb *l = snLnkLstPtr[i]) {
            SFlushQueue(&l->tq);
            SFlushQueue(&l->rtq);
            SFlushQueue(&l->cntrlReroute);
        }
    snTmrEvnt[SN_TQ_LNK] = savedLnk;
    snTmrEvnt[SN_TQ_RTE] = savedRte;
    snCoOps = SnCoOps{};
    snTrafOps = SnTrafOps{};
    SnTest::TearDown();
}

// A failing ASSERT here leaves build() only; the calling test still runs on.
void SnCoTest::build(int n, U8 type)
{
    // decode() parses with this type, so it must match the links configured below.
    lnkType = type;
    ASSERT_EQ(cfg(gen()), SN_OK);
    ASSERT_EQ(cfg(lnkset(1, {{10, 0}, {20, 0}}, 0x1001)), SN_OK);
    for (Dpc d : {Dpc{0x2002}, Dpc{0x3003}}) {
        SnMngmt r = rout(d, d == 0x2002 ? 10 : 20);
        r.t.cfg.rout.swtchType = type;
        ASSERT_EQ(cfg(r), SN_OK);
    }
    ASSERT_EQ(cfg(rout(0x1001, 0, SN_DIR_LOCAL)), SN_OK);
    for (int i = 0; i < n; i++) {
        SnMngmt d = dlsap(static_cast<S16>(i), 1, 0, type);
        SnDLSapCfg &c = d.t.cfg.dlSap;
        c.opc = 0x1001;
        // With timers expiring one tick late, T2, T4 and T5 run out on the 11th tick and T31 on
        // the 21st.
        c.tmr.t2 = {1, 0, 10};
        c.tmr.t4 = {1, 0, 10};
        c.tmr.t5 = {1, 0, 10};
        c.tmr.t31 = {1, 0, 20};
        c.tmr.t33 = {1, 0, 5};
        c.p0QLen = 10;
        c.p1QLen = 20;
        c.p2QLen = 30;
        c.p3QLen = 40;
        ASSERT_EQ(cfg(d), SN_OK);
        // Links, link sets and routes are put in service by hand, as no alignment runs over the
        // fake. The active link counts must therefore be set to agree.
        lnk(i)->state = LNK_ACTIVE;
        lnk(i)->emerg = 0;
    }
    for (U16 cmb : {10, 20}) {
        SnLnkSetCb *s = nullptr;
        snFindLnkSet(&snLnkSetCp, &s, cmb, 0, 1, 0, SN_KS_SETIN);
        ASSERT_NE(s, nullptr);
        s->state = 0;
        s->nmbActLnks = static_cast<U16>(n);
    }
    for (Dpc d : {Dpc{0x2002}, Dpc{0x3003}}) {
        SnRteCb *r = nullptr;
        snFindRte(&snRteCp, &r, d, 0, SN_DIR_REMOTE, 0, SN_KS_DPC);
        ASSERT_NE(r, nullptr);
        r->state = 1;
        r->nmbActvLnkSets = 1;
    }
    ASSERT_EQ(cfg(nsap(0, type)), SN_OK);
    Pst p{};
    p.srcEnt = 20;
    p.srcInst = 1;
    SnUiSntBndReq(&p, 11, 0, 0x85);
    rec.posts.clear();
    // Drops what configuration and binding caused, so a test sees its own traffic.
    clear();
}

S16 SnCoTest::user(U8 sls, U8 seq)
{
    Buffer *m = nullptr;
    EXPECT_EQ(SGetMsg(0, 0, &m), ROK);
    // SLS and sequence become the last two octets, where payloads() finds them: user(3, 2) reads
    // back as {3, 2}.
    SAddPstMsg(sls, m);
    SAddPstMsg(seq, m);
    return snRouteMsg(snSapLstPtr[0], 0x1001, 0x3003, 5, 2, 0, sls, 0, m, SN_RT_USER);
}

bool SnCoTest::decode(const Bytes &msu, PduHdr *h, AllPdus *p) const
{
    SnCodecLnk c{lnkType, SN_DPC14, 0, 0};
    if (snParseHdr(msu.data(), static_cast<U16>(msu.size()), lnkType, SN_DPC14, h) != ROK)
        return false;
    // User messages succeed on the header alone and leave *p untouched; only management bodies are
    // parsed.
    return h->si != SN_SI_SNM ||
           snParsePdu(msu.data(), static_cast<U16>(msu.size()), &c, h, p) == ROK;
}

std::vector<U8> SnCoTest::codes(SpId spId) const
{
    std::vector<U8> v;
    for (const Sent &s : coWorld().sent) {
        PduHdr h{};
        AllPdus p{};
        if (s.spId == spId && decode(s.msu, &h, &p) && h.si == SN_SI_SNM)
            v.push_back(h.msgType);
    }
    return v;
}

std::vector<std::pair<U8, U8>> SnCoTest::payloads(SpId spId) const
{
    std::vector<std::pair<U8, U8>> v;
    for (const Sent &s : coWorld().sent) {
        PduHdr h{};
        AllPdus p{};
        if (s.spId == spId && decode(s.msu, &h, &p) && h.si == 5)
            v.push_back({s.msu[s.msu.size() - 2], s.msu.back()});
    }
    return v;
}

void SnCoTest::receive(int rcv, U8 type, U8 sls, const AllPdus &p)
{
    // encoded as the far end sends it, into the management dispatch
    Buffer *m = snEncPdu(0x2002, 0x1001, SN_SI_SNM, 2, 3, sls, type, lnk(rcv), &p);
    ASSERT_NE(m, nullptr);
    snRtrDatInd(lnk(rcv), m);
}

// Advances the link and route queues together, but not the one behind snTqTickSp.
void SnCoTest::tick(int n) const
{
    for (int i = 0; i < n; i++) {
        snTqTickLnk();
        snTqTickRte();
    }
}

} // namespace sntest
