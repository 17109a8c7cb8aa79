/* SiMngmt records between the image's big-endian octets and the layer's structs. */
#include "si_img.h"

#include "ss7/cm_imgwalk.h"

#include <string.h>

// Carries configuration records between big-endian octets and native structs, and reads or writes
// single 16- and 32-bit words of an image. Each record kind has one walk function that pairs every
// field with its wire offset. The get and put wrappers run that same walk and differ only in the
// direction flag, so decoding and encoding cannot disagree on a layout. Offsets count from the
// start of the record, not of the image. The wrappers take no length, so the caller must supply
// octets for the whole record.
U16 siImgU16(const U8 *img, U32 off) { return cmImgGetU16(img, off); }
U32 siImgU32(const U8 *img, U32 off) { return cmImgGetU32(img, off); }
void siImgSetU16(U8 *img, U32 off, U16 v) { cmImgSetU16(img, off, v); }
void siImgSetU32(U8 *img, U32 off, U32 v) { cmImgSetU32(img, off, v); }

namespace {

/* One direction of a record (`get`: the octets into the struct); ISUP's compound fields. */
struct Io : CmImgWalk {
    // Fills 24 octets whatever the length octet says: the length at 0, spare at 1 to 3, the string
    // at 4 to 23. Spare octets are carried too, so a decoded record encodes back unchanged.
    void addrs(U32 off, SiAddrs &a)
    {
        u8(off, a.length);
        raw(off + 1, a.spare, 3);
        raw(off + 4, a.strg, 20);
    }
    void tmr(U32 off, SiTmrCfg &t)
    {
        u8(off, t.enb);
        u8(off + 1, t.spare1);
        u16(off + 2, t.val);
    }
    void mem(U32 off, SiMemId &m)
    {
        u8(off, m.region);
        u8(off + 1, m.pool);
        u16(off + 2, m.spare);
    }
};

void genCfg(Io io, SiGenCfg &c)
{
    io.u16(0, c.nmbSaps);
    io.u16(2, c.nmbNSaps);
    io.u16(4, c.nmbCirGrp);
    io.u16(6, c.nmbRouts);
    io.u32(8, c.nmbCir);
    io.u32(12, c.nmbCalRef);
    io.u32(16, c.opc);
    io.u8(20, c.sccpSup);
    io.u8(21, c.ituUCICs);
    io.s16(22, c.poolTrUpper);
    io.s16(24, c.poolTrLower);
    io.s16(26, c.timeRes);
    for (U32 i = 0; i < 6; i++)
        io.u16(28 + 2 * i, c.qCong[i]);
    for (U32 i = 0; i < 6; i++)
        io.u16(40 + 2 * i, c.mCong[i]);
    io.addrs(52, c.clli);
    // Nine timers of 4 octets: the last starts at 76 + 4 * 8 = 108 and ends at 111, just before
    // the next field at 112.
    for (U32 i = 0; i < 9; i++)
        io.tmr(76 + 4 * i, c.cirGrTmr[i]);
    io.pst(112, c.sm);
    io.u32(128, c.traceFlags);
    io.u32(132, c.qzmonTimeout);
    // The array order is the wire order. A swapped pair would still compile and survive a put
    // followed by a get, yet the host would read the wrong flags.
    U8 *flags[12] = {&c.igPassAlng, &c.extElmts,        &c.rawMsgs,     &c.oneCGB,
                     &c.rmtUsrUnavl, &c.grpResetEvent,  &c.slsFromCICs, &c.spare1,
                     &c.dsblRmtUsrUnavl, &c.restartT7,  &c.disableACL,  &c.spare2};
    for (U32 i = 0; i < 12; i++)
        io.u8(136 + i, *flags[i]);
}

void sapCfg(Io io, SiSAPCfg &c)
{
    io.s16(0, c.swtch);
    io.u16(2, c.fill1);
    io.raw(4, c.database, 36);
    // Octets pass unchanged here; turning the mask from its sent form into its stored form is not
    // part of the walk.
    io.raw(40, c.wcMask, 24);
    io.u8(64, c.wcRout);
    io.u8(65, c.sidIns);
    io.u8(66, c.sidVer);
    io.u8(67, c.fill2);
    io.addrs(68, c.sid);
    U8 *oct[8] = {&c.natAddrInd,    &c.sidNPlan,   &c.sidPresInd, &c.maxLenU2U,
                  &c.incSidPresRes, &c.sidPresRes, &c.reqOpt,     &c.allCallMod};
    for (U32 i = 0; i < 8; i++)
        io.u8(92 + i, *oct[i]);
    // Timer 16 lies at 100 + 64 = 164, so the seventeen end where the octet at 168 begins.
    for (U32 i = 0; i < 17; i++)
        io.tmr(100 + 4 * i, c.tmr[i]);
    io.u8(168, c.prior);
    io.u8(169, c.route);
    io.u8(170, c.selector);
    io.u8(171, c.fill3);
    io.mem(172, c.mem);
}

void nsapCfg(Io io, SiNSAPCfg &c)
{
    io.s16(0, c.swtch);
    io.s16(2, c.spId);
    io.raw(4, c.database, 36);
    io.u8(40, c.ssf);
    io.u8(41, c.dstEnt);
    io.u8(42, c.dstInst);
    io.u8(43, c.prior);
    io.u16(44, c.dstProcId);
    io.s16(46, c.sapType);
    io.u8(48, c.route);
    io.u8(49, c.numResInd);
    io.u8(50, c.selector);
    io.u8(51, c.fill1);
    io.mem(52, c.mem);
}

void cirCfg(Io io, SiCirCfg &c)
{
    io.u32(0, c.cirId);
    io.u32(4, c.cic);
    io.s16(8, c.swtch);
    io.u16(10, c.fill);
    io.u32(12, c.altOpc);
    io.u32(16, c.dpc);
    U8 *oct[8] = {&c.typeCntrl, &c.cirType,   &c.bearProf, &c.groupChars,
                  &c.contReq,   &c.nonSS7Con, &c.ssf,      &c.fill2};
    for (U32 i = 0; i < 8; i++)
        io.u8(20 + i, *oct[i]);
    io.addrs(28, c.outTrkGrpN);
    io.addrs(52, c.clli);
    for (U32 i = 0; i < 8; i++)
        io.tmr(76 + 4 * i, c.cirTmr[i]);
}

void routCfg(Io io, SiRoutCfg &c)
{
    io.addrs(0, c.addr);
    io.u8(24, c.loadShar);
    io.u8(25, c.fill1);
    io.s16(26, c.nmbDpc);
    // All ten slots are carried whatever nmbDpc holds, since the record has a fixed size: slot 9
    // starts at 28 + 72 = 100 and ends at 107.
    for (U32 i = 0; i < 10; i++) {
        io.u32(28 + 8 * i, c.dst[i].dpc);
        io.u8(32 + 8 * i, c.dst[i].isupAv);
        io.u8(33 + 8 * i, c.dst[i].priority);
        io.u16(34 + 8 * i, c.dst[i].fill);
    }
}

} // namespace

void siGetGenCfg(const U8 *rec, SiGenCfg *c) { genCfg(Io{{const_cast<U8 *>(rec), true}}, *c); }
// The shared walk takes a non-const struct because decoding writes to it. Dropping const relies on
// the walk only reading the struct when the flag is false.
void siPutGenCfg(const SiGenCfg *c, U8 *rec) { genCfg(Io{{rec, false}}, *const_cast<SiGenCfg *>(c)); }
void siGetSAPCfg(const U8 *rec, SiSAPCfg *c) { sapCfg(Io{{const_cast<U8 *>(rec), true}}, *c); }
void siPutSAPCfg(const SiSAPCfg *c, U8 *rec) { sapCfg(Io{{rec, false}}, *const_cast<SiSAPCfg *>(c)); }
void siGetNSAPCfg(const U8 *rec, SiNSAPCfg *c) { nsapCfg(Io{{const_cast<U8 *>(rec), true}}, *c); }
void siPutNSAPCfg(const SiNSAPCfg *c, U8 *rec)
{
    nsapCfg(Io{{rec, false}}, *const_cast<SiNSAPCfg *>(c));
}
void siGetCirCfg(const U8 *rec, SiCirCfg *c) { cirCfg(Io{{const_cast<U8 *>(rec), true}}, *c); }
void siPutCirCfg(const SiCirCfg *c, U8 *rec) { cirCfg(Io{{rec, false}}, *const_cast<SiCirCfg *>(c)); }
void siGetRoutCfg(const U8 *rec, SiRoutCfg *c) { routCfg(Io{{const_cast<U8 *>(rec), true}}, *c); }
void siPutRoutCfg(const SiRoutCfg *c, U8 *rec)
{
    routCfg(Io{{rec, false}}, *const_cast<SiRoutCfg *>(c));
}
