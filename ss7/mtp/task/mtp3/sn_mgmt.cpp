// SnMngmt codec: each layout is described once, by offset, and walked in either direction, so
// what is written is what is read back.

#include "mtp3/sn_mgmt.h"

#include "ss7/cm_imgwalk.h"

#include <string.h>

namespace {

// Each accessor takes an image offset and a reference to the field, and the flag given at
// construction decides which way the value is copied. The layouts below therefore hold no branch
// on direction, and a field added once is both written and read.
struct Walk : CmImgWalk {
    // An entry takes four bytes: enb at off and val at off + 2. The byte between them is not
    // walked and stays zero in a written image.
    void tmr(U32 off, TmrCfg &t)
    {
        u8(off, t.enb);
        u16(off + 2, t.val);
    }
    // Walks n timers as an array starting at the first one, four bytes apart: from offset 36 the
    // third lies at 44. The caller passes the address of the first member of a timer structure.
    void tmrs(U32 off, TmrCfg *t, U32 n)
    {
        for (U32 i = 0; i < n; i++)
            tmr(off + 4 * i, t[i]);
    }
    void mem(U32 off, Mem &m)
    {
        u8(off, m.region);
        u8(off + 1, m.pool);
    }
};

// The walk runs from the first member of each structure across all the others, which works only if
// the structure holds exactly that many four-byte timers. Another kind of member would stop the
// build here instead of shifting the image.
static_assert(sizeof(SnGenTmrCfg) == 4 * SN_GEN_TMRS, "timer table packed");
static_assert(sizeof(SnDLSapTmrCfg) == 4 * SN_LNK_TMRS, "timer table packed");
static_assert(sizeof(SnRteTmrCfg) == 4 * SN_RTE_TMRS, "timer table packed");

void gen(Walk &w, SnGenCfg &c)
{
    w.u32(20, c.spCode1);
    w.u32(24, c.spCode2);
    w.u8(28, c.typeSP);
    w.u8(29, c.disableUPU);
    w.u8(30, c.ssfValid);
    w.u8(31, c.rstReq);
    w.u16(32, c.nmbDLSap);
    w.u16(34, c.nmbNSap);
    w.u16(36, c.nmbRouts);
    w.u16(38, c.nmbLnkSets);
    w.u16(40, c.nmbRteInst);
    w.u8(42, c.nmbMasks);
    w.u8(43, c.pcDispFmt);
    // All SN_MAX_MASKS slots travel, whatever nmbMasks says. Offsets 44 to 75 hold eight masks; a
    // ninth would land on cbTimeRes at 76.
    for (U32 i = 0; i < SN_MAX_MASKS; i++)
        w.u32(44 + 4 * i, c.masks[i]);
    w.s16(76, c.cbTimeRes);
    w.s16(78, c.icbTimeRes);
    w.s16(80, c.spTimeRes);
    w.s16(82, c.rteTimeRes);
    // There is room for eleven timers here, (128 - 84) / 4, before the post structure at 128.
    w.tmrs(84, &c.tmr.t15, SN_GEN_TMRS);
    w.pst(128, c.sm);
    w.u8(144, c.traceData);
    w.u8(145, c.opcRouting);
    w.u8(146, c.transparentMode);
    w.u8(147, c.spare2);
}

// Offsets 30, 31, 34, 35 and 39 belong to no field: they are zero when written and ignored when
// read.
void nsap(Walk &w, SnNSapCfg &c)
{
    w.s16(20, c.p0QLen);
    w.s16(22, c.p1QLen);
    w.s16(24, c.p2QLen);
    w.s16(26, c.p3QLen);
    w.u8(28, c.lnkType);
    w.u8(29, c.selector);
    w.mem(32, c.mem);
    w.u8(36, c.dpcLen);
    w.u8(37, c.prior);
    w.u8(38, c.route);
    w.u32(40, c.opc);
}

void dlsap(Walk &w, SnDLSapCfg &c)
{
    w.u16(20, c.lnkSetId);
    w.u16(22, c.lnkId);
    w.u32(24, c.opc);
    w.u32(28, c.adjDpc);
    w.u8(32, c.lnkPrior);
    w.u8(33, c.usePrior);
    w.s16(34, c.msgSize);
    w.u8(36, c.msgPrior);
    w.u8(37, c.lnkType);
    w.u8(38, c.maxSLTtry);
    w.u8(39, c.hsBits);
    w.s16(40, c.p0QLen);
    w.s16(42, c.p1QLen);
    w.s16(44, c.p2QLen);
    w.s16(46, c.p3QLen);
    w.u8(48, c.discPrior);
    w.u8(49, c.ssf);
    w.u8(50, c.lnkTstSLC);
    w.u8(51, c.tstLen);
    // The pattern area runs from 52 to 67, sixteen bytes, and is moved whole; tstLen tells how
    // much of it counts.
    for (U32 i = 0; i < SN_TST_LEN; i++)
        w.u8(52 + i, c.tst[i]);
    // Twenty-four timers fit before dstProcId, (164 - 68) / 4. A longer table needs every later
    // offset moved.
    w.tmrs(68, &c.tmr.t1, SN_LNK_TMRS);
    w.u16(164, c.dstProcId);
    w.u8(166, c.dstEnt);
    w.u8(167, c.dstInst);
    w.u8(168, c.prior);
    w.u8(169, c.route);
    w.u8(170, c.selector);
    w.mem(172, c.mem);
    w.u8(176, c.dpcLen);
    w.u8(177, c.lnkIndex);
    w.s16(178, c.spId);
    w.u8(180, c.dis);
    w.u8(181, c.portType);
    w.u8(182, c.traceData);
}

void lnkset(Walk &w, SnLnkSetCfg &c)
{
    w.u16(20, c.lnkSetId);
    w.u32(24, c.opc);
    w.u32(28, c.adjDpc);
    w.u16(32, c.minNmbActLnk);
    w.u16(34, c.nmbCmbLnkSet);
    // Entries are four bytes apart, with the last byte unused: entry 2 has its identifier at 44
    // and its priority at 46.
    for (U32 i = 0; i < SN_MAX_CMBLNKSET; i++) {
        w.u16(36 + 4 * i, c.cmbLnkSet[i].cmbLnkSetId);
        w.u8(38 + 4 * i, c.cmbLnkSet[i].lnkSetPrior);
    }
}

void rout(Walk &w, SnRoutCfg &c)
{
    w.u32(20, c.dpc);
    w.u32(24, c.opc);
    w.u8(28, c.spType);
    w.u8(29, c.swtchType);
    w.u16(30, c.cmbLnkSetId);
    w.u8(32, c.dir);
    w.u8(33, c.rteToAdjSp);
    w.u8(34, c.rteToCluster);
    w.u8(35, c.ssf);
    w.tmrs(36, &c.tmr.t8, SN_RTE_TMRS);
}

// The order of this table is the order in the image, one byte each, so it must not be rearranged
// to suit the structure.
void dateTime(Walk &w, U32 off, DateTime &d)
{
    U8 *f[] = {&d.month, &d.day, &d.year, &d.hour, &d.min, &d.sec, &d.tenths, &d.fill};
    for (U32 i = 0; i < 8; i++)
        w.u8(off + i, *f[i]);
}

void cntrl(Walk &w, SnCntrl &c)
{
    dateTime(w, 20, c.dt);
    w.u8(28, c.action);
    w.u8(29, c.subAction);
    // All 32 bits are carried, because a route test request keeps its choice of link in the bits
    // above the point code.
    w.u32(32, c.dpc);
}

// The element picks the union member, so writer and reader must agree on it; an element not listed
// here moves the date and time alone.
void ssta(Walk &w, S16 elmnt, SnSsta &s)
{
    dateTime(w, 20, s.dt);
    switch (elmnt) {
    case STNSAP:
        w.u8(28, s.s.sap.sapState);
        w.u8(29, s.s.sap.flcSt);
        w.u32(32, s.s.sap.congDiscard);
        break;
    case STDLSAP: {
        SnDLSAPSta &d = s.s.dlSap;
        U8 *f[] = {&d.state,    &d.flcSt,    &d.blkd,    &d.locBlkd, &d.remBlkd, &d.inhbt,
                   &d.locInhbt, &d.rmtInhbt, &d.uninhbt, &d.cong,    &d.emerg};
        for (U32 i = 0; i < 11; i++)
            w.u8(28 + i, *f[i]);
        break;
    }
    case STLNKSET:
        w.u8(28, s.s.lnkSet.cfgFlg);
        w.u16(30, s.s.lnkSet.nmbActLnks);
        w.u16(32, s.s.lnkSet.nmbCongLnks);
        w.u8(34, s.s.lnkSet.cong);
        w.u8(35, s.s.lnkSet.state);
        break;
    case STROUT:
        // dpc and opc also serve as input: a status request names its route through them.
        w.u32(28, s.s.rout.dpc);
        w.u32(32, s.s.rout.opc);
        w.u16(36, s.s.rout.nmbActvLnkSets);
        w.u16(38, s.s.rout.nmbCongLnkSets);
        w.u8(40, s.s.rout.state);
        w.u8(41, s.s.rout.cong);
        w.u8(42, s.s.rout.rstFlg);
        break;
    case STGEN:
        w.u8(28, s.s.sp.spRst);
        w.u8(29, s.s.sp.haState);
        break;
    default:
        break;
    }
}

void sts(Walk &w, S16 elmnt, SnSts &s)
{
    dateTime(w, 20, s.dt);
    U8 *d[] = {&s.dura.days, &s.dura.hours, &s.dura.mins, &s.dura.secs, &s.dura.tenths};
    // The duration fills 28 to 32, and the counters start at the next round offset, 36.
    for (U32 i = 0; i < 5; i++)
        w.u8(28 + i, *d[i]);
    switch (elmnt) {
    case STGEN: {
        SnGenSts &g = s.s.gen;
        U32 *f[] = {&g.usrUnavailRx, &g.usrUnavailTx, &g.traTx, &g.traRx,
                    &g.trwTx,        &g.trwRx,        &g.msuDropRteErr};
        for (U32 i = 0; i < 7; i++)
            w.u32(36 + 4 * i, *f[i]);
        break;
    }
    case STDLSAP: {
        SnDLSts &l = s.s.dlSap;
        for (U32 i = 0; i < SN_DLSTS_CNT; i++)
            w.u32(36 + 4 * i, l.cnt[i]);
        // The queue and duration fields follow the counters directly, so a change of SN_DLSTS_CNT
        // moves them all.
        U32 q = 36 + 4 * SN_DLSTS_CNT;
        w.u16(q, l.tqCnt);
        w.u16(q + 2, l.rtqCnt);
        w.u16(q + 4, l.hiTqCnt);
        w.u16(q + 6, l.hiRtqCnt);
        w.u32(q + 8, l.durLnkUnav);
        w.u32(q + 12, l.durLnkCong);
        break;
    }
    case STROUT:
        // As in the status layout, these two name the route in a request; the counters follow from
        // 44.
        w.u32(36, s.s.rout.dpc);
        w.u32(40, s.s.rout.opc);
        for (U32 i = 0; i < SN_RTSTS_CNT; i++)
            w.u32(44 + 4 * i, s.s.rout.cnt[i]);
        break;
    case STLNKSET:
        w.u32(36, s.s.lnkSet.strtLnkSetFail);
        w.u32(40, s.s.lnkSet.stopLnkSetFail);
        w.u32(44, s.s.lnkSet.durLnkSetUnav);
        break;
    default:
        break;
    }
}

void walk(Walk &w, SnMngmt &m)
{
    // The header must be walked first: when reading, it fills the message type and element that
    // the branches below test.
    w.header(m.hdr);
    if (m.hdr.msgType == TCNTRL)
        cntrl(w, m.t.cntrl);
    else if (m.hdr.msgType == TSSTA)
        ssta(w, m.hdr.elmId.elmnt, m.t.ssta);
    else if (m.hdr.msgType == TSTS)
        sts(w, m.hdr.elmId.elmnt, m.t.sts);
    if (m.hdr.msgType != TCFG)
        return;
    switch (m.hdr.elmId.elmnt) {
    case STGEN:
        gen(w, m.t.cfg.sp);
        break;
    case STNSAP:
        nsap(w, m.t.cfg.nSap);
        break;
    // The three link elements share one layout.
    case STDLSAP:
    case STDLSAP_ACT:
    case STDLSAP_ALT:
        dlsap(w, m.t.cfg.dlSap);
        break;
    case STLNKSET:
        lnkset(w, m.t.cfg.lnkSet);
        break;
    case STROUT:
        rout(w, m.t.cfg.rout);
        break;
    default:
        break;
    }
}

} // namespace

extern "C" void snMngmtToImg(const SnMngmt *m, U8 img[SN_MGMT_LEN])
{
    // The walk writes only described fields, so clearing first keeps gaps and unused tail bytes at
    // zero.
    memset(img, 0, SN_MGMT_LEN);
    SnMngmt copy = *m; // the walk takes references in both directions
    Walk w{{img, false}};
    walk(w, copy);
}

extern "C" void snMngmtFromImg(const U8 img[SN_MGMT_LEN], SnMngmt *m)
{
    // Whatever the chosen layout does not describe is left at zero instead of holding old
    // contents.
    memset(m, 0, sizeof *m);
    Walk w{{const_cast<U8 *>(img), true}};
    w.header(m->hdr); // the header says which layout follows
    walk(w, *m);
}

// The frame is the event byte, a zero prefix of SN_MGMT_PFX bytes, then the image. Only the first
// two are cleared here, since snMngmtToImg clears its own part.
extern "C" void snMngmtFrame(Event evnt, const SnMngmt *m, U8 out[SN_MGMT_MSG + 1])
{
    memset(out, 0, 1 + SN_MGMT_PFX);
    out[0] = evnt;
    snMngmtToImg(m, out + 1 + SN_MGMT_PFX);
}

// Splits the image after SN_STS_HEAD bytes to fit in a four-byte action field: high byte, low
// byte, two zeros. Action 1 gives 00 01 00 00. No event byte leads this frame, unlike that of
// snMngmtFrame.
extern "C" void snStsFrame(const SnMngmt *m, Action action, U8 out[SN_STS_MSG])
{
    U8 img[SN_MGMT_LEN];
    snMngmtToImg(m, img);
    memset(out, 0, SN_STS_MSG);
    U8 *a = out + SN_MGMT_PFX + SN_STS_HEAD;
    memcpy(out + SN_MGMT_PFX, img, SN_STS_HEAD);
    a[0] = static_cast<U8>(static_cast<U16>(action) >> 8);
    a[1] = static_cast<U8>(action);
    memcpy(a + 4, img + SN_STS_HEAD, SN_STS_AREA);
}

extern "C" void snStsUnframe(const U8 in[SN_STS_MSG], SnMngmt *m, Action *action)
{
    // Zeroed because the frame supplies just the head and the area; any image bytes past them must
    // decode as zero.
    U8 img[SN_MGMT_LEN] = {};
    const U8 *a = in + SN_MGMT_PFX + SN_STS_HEAD;
    memcpy(img, in + SN_MGMT_PFX, SN_STS_HEAD);
    memcpy(img + SN_STS_HEAD, a + 4, SN_STS_AREA); // the request fields of the area (a route)
    snMngmtFromImg(img, m);
    *action = static_cast<Action>((a[0] << 8) | a[1]);
}

// A null or short buffer is refused before *evnt or *m is touched. A longer one is accepted and
// its extra bytes are ignored.
extern "C" S16 snMngmtUnframe(const U8 *in, U32 len, Event *evnt, SnMngmt *m)
{
    if (in == nullptr || len < 1u + SN_MGMT_MSG)
        return RFAILED;
    *evnt = in[0];
    snMngmtFromImg(in + 1 + SN_MGMT_PFX, m);
    return ROK;
}
