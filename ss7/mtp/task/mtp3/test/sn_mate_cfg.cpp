// The configuration of the MTP3 under test, the same whichever side of the pair it plays.

#include "sn_mate_fixture.h"

#include "mtp3/sn_codec.h"
#include "mtp3/sn_ui.h"

#include <cstring>

namespace matetest {

namespace {

// Starts every configuration record. Fields a caller doesn't set stay zero because the whole
// record is cleared first.
SnMngmt req(S16 elmnt, S16 inst1 = 0)
{
    SnMngmt m;
    memset(&m, 0, sizeof m);
    m.hdr.msgType = TCFG;
    m.hdr.entId.ent = ENTSN;
    m.hdr.entId.inst = kBoard;
    m.hdr.elmId.elmnt = elmnt;
    m.hdr.elmId.elmntInst1 = inst1;
    return m;
}

// The record is taken by value, so callers can pass a temporary. A refused element is reported by
// number and the setup goes on.
void cfg(SnMngmt m)
{
    Pst p{};
    EXPECT_EQ(SnMiLsnCfgReq(&p, &m), SN_OK) << "element " << m.hdr.elmId.elmnt;
}

// The combined link set number ties a route to the links that carry it. The local route passes 0,
// having none.
SnMngmt rout(Dpc dpc, U16 cmb, U8 dir)
{
    SnMngmt m = req(STROUT);
    SnRoutCfg &c = m.t.cfg.rout;
    c.dpc = dpc;
    c.swtchType = SN_LT_ITU;
    c.cmbLnkSetId = cmb;
    c.dir = dir;
    c.tmr.t8 = {1, 0, 12};
    return m;
}

} // namespace

// Configures the elements first, then writes the in-service states by hand, since no link test
// runs here. The user binds last, when its SAP exists.
void configure()
{
    SnMngmt g = req(STGEN);
    SnGenCfg &gc = g.t.cfg.sp;
    gc.spCode1 = 0x1001;
    gc.nmbDLSap = 4;
    gc.nmbNSap = 2;
    gc.nmbRouts = 16;
    gc.nmbLnkSets = 4;
    gc.nmbRteInst = 64;
    gc.cbTimeRes = gc.icbTimeRes = gc.spTimeRes = gc.rteTimeRes = 1;
    gc.tmr.t15 = {1, 0, 30};
    gc.tmr.tRteInst = {1, 0, 600};
    gc.sm.selector = 2; // status indications as the board's alarm texts
    cfg(g);
    SnMngmt s = req(STLNKSET, 1);
    SnLnkSetCfg &sc = s.t.cfg.lnkSet;
    sc.lnkSetId = 1;
    sc.opc = 0x1001;
    sc.adjDpc = 0x2002;
    sc.minNmbActLnk = 2; // both links in service
    sc.nmbCmbLnkSet = 2;
    // The one link set belongs to two combined link sets: 10 carries the route to 0x2002 and 20
    // the one to 0x3003.
    sc.cmbLnkSet[0] = {10, 0};
    sc.cmbLnkSet[1] = {20, 0};
    cfg(s);
    cfg(rout(0x2002, 10, SN_DIR_REMOTE));
    cfg(rout(0x3003, 20, SN_DIR_REMOTE));
    cfg(rout(0x1001, 0, SN_DIR_LOCAL));
    // The loop number serves as link number, spId and SLC, so the two links stay distinct in all
    // three.
    for (S16 n = 0; n < 2; n++) {
        SnMngmt d = req(STDLSAP, n);
        SnDLSapCfg &c = d.t.cfg.dlSap;
        c.lnkSetId = 1;
        c.opc = 0x1001;
        c.adjDpc = 0x2002;
        c.msgSize = 272;
        c.lnkType = SN_LT_ITU;
        c.maxSLTtry = 2;
        c.p0QLen = 10;
        c.p1QLen = 20;
        c.p2QLen = 30;
        c.p3QLen = 40;
        c.tstLen = 4;
        c.tst[0] = 0xA5;
        c.tmr.t1 = {1, 0, 8};
        c.tmr.t2 = {1, 0, 10};
        c.tmr.t4 = {1, 0, 10};
        c.tmr.t5 = {1, 0, 10};
        c.tmr.t40 = {1, 0, 50};
        c.tmr.t41 = {1, 0, 50};
        c.dstEnt = ENTSD;
        c.dstInst = kBoard;
        c.selector = 2; // MTP2 through the direct calls
        c.spId = n;
        c.lnkTstSLC = static_cast<U8>(n);
        cfg(d);
        snLnkLstPtr[n]->state = LNK_ACTIVE;
    }
    // in service: both blocks of the link set available, both routes accessible
    for (U16 cmb : {10, 20}) {
        SnLnkSetCb *b = nullptr;
        snFindLnkSet(&snLnkSetCp, &b, cmb, 0, 1, 0, SN_KS_SETIN);
        // A failed ASSERT_NE returns from configure only, so the caller must check for a fatal
        // failure itself.
        ASSERT_NE(b, nullptr);
        b->state = 0;
        // Has to agree with the two links set active above, and just meets minNmbActLnk.
        b->nmbActLnks = 2;
    }
    for (Dpc d : {Dpc{0x2002}, Dpc{0x3003}}) {
        SnRteCb *r = nullptr;
        snFindRte(&snRteCp, &r, d, 0, SN_DIR_REMOTE, 0, SN_KS_DPC);
        ASSERT_NE(r, nullptr);
        r->state = 1;
        // One is right for both, as each route uses a single combined link set.
        r->nmbActvLnkSets = 1;
    }
    SnMngmt n = req(STNSAP, 0);
    SnNSapCfg &nc = n.t.cfg.nSap;
    nc.p0QLen = 10;
    nc.p1QLen = 20;
    nc.p2QLen = 30;
    nc.p3QLen = 40;
    nc.lnkType = SN_LT_ITU;
    nc.prior = 1;
    nc.route = 2;
    nc.opc = 0x1001;
    cfg(n);
    Pst p{};
    p.srcEnt = kUser;
    p.srcInst = kBoard;
    SnUiSntBndReq(&p, 11, 0, 0x85);
}

} // namespace matetest
