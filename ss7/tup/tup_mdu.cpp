// TupMdu codec: each layout described once, by offset, and walked in either direction, so what
// is written is what is read back.

#include "tup_mdu.h"

#include "tup_walk.h"

namespace {

using tupcodec::Walk;

// Each call names its own offset, so their order carries no meaning. The two fill octets at record
// offset 34 are never walked, and encoding leaves them as they were. ccode, at record offset 32,
// lands at wire index 8.
void walkFields(Walk &w, TupMduFields &f)
{
    w.u8(TUP_MDU_WIRE(TUP_MDU_EVENT), f.event);
    w.u32(TUP_MDU_WIRE(TUP_MDU_ID), f.id);
    w.s16(TUP_MDU_WIRE(TUP_MDU_CCODE), f.ccode);
    w.u32(TUP_MDU_WIRE(TUP_MDU_RVALU), f.rvalu);
    w.u16(TUP_MDU_WIRE(TUP_MDU_SAPID), f.sapId);
    w.u16(TUP_MDU_WIRE(TUP_MDU_GROUPID), f.groupId);
    w.u32(TUP_MDU_WIRE(TUP_MDU_CIRCID), f.circId);
    w.u16(TUP_MDU_WIRE(TUP_MDU_CIRCCNT), f.circCnt);
    w.u8(TUP_MDU_WIRE(TUP_MDU_EVNTTYPE), f.evntType);
    w.u8(TUP_MDU_WIRE(TUP_MDU_ENTTYPE), f.entType);
}

// TUPGrpCfg at `off`: the timers t20 ... t24, t26 ... t41 from its octet 24.
void walkGrp(Walk &w, U32 off, TupGrpCfg &g)
{
    w.u32(off, g.altOpc);
    w.u32(off + 4, g.dpc);
    w.u16(off + 8, g.cic);
    w.u32(off + 12, g.circId);
    w.u16(off + 16, g.groupId);
    w.u8(off + 18, g.range);
    w.u16(off + 20, g.count);
    // Each timer takes 4 octets, so 21 of them from octet 24 end at 24 + 84 = 108, which is
    // TUP_GRPCFG_LEN.
    for (U32 i = 0; i < TUP_GRP_TIMERS; i++)
        w.tmr(off + 24 + 4 * i, g.tmr[i]);
}

// Describes 14 octets; walkGen leaves 16 for the record (136 to 152), so the last two are neither
// read nor written.
void walkPDesc(Walk &w, U32 off, TupPDesc &p)
{
    w.u16(off, p.dstProcId);
    w.u16(off + 2, p.srcProcId);
    w.u8(off + 4, p.dstEnt);
    w.u8(off + 5, p.dstInst);
    w.u8(off + 6, p.srcEnt);
    w.u8(off + 7, p.srcInst);
    w.u8(off + 8, p.prior);
    w.u8(off + 9, p.route);
    w.u8(off + 10, p.event);
    w.u8(off + 11, p.region);
    w.u8(off + 12, p.pool);
    w.u8(off + 13, p.selector);
}

// Offsets count from the unit's data area, not from the event octet, so they take no TUP_MDU_WIRE.
// The nested group record fills 28 to 135.
void walkGen(Walk &w, TupGenParms &g)
{
    w.u16(0, g.maxSaps);
    w.u16(2, g.maxNetSaps);
    w.u32(4, g.maxCircuits);
    w.u32(8, g.qzmonTimeout);
    w.u16(12, g.maxCircGrp);
    w.u16(14, g.maxOpcs);
    w.u16(16, g.maxDpcs);
    w.u16(18, g.maxRoutes);
    w.u16(20, g.alarmLevel);
    w.s16(22, g.poolUpper);
    w.s16(24, g.poolLower);
    w.s16(26, g.timerRes);
    walkGrp(w, 28, g.dfltGrpCfg);
    walkPDesc(w, 136, g.stkMgr);
    w.u32(152, g.traceFlags);
    w.u8(156, g.chkptType);
    w.u8(TUP_GEN_HASTATE, g.haState);
    w.u8(TUP_GEN_MCSTATE, g.mcState);
    w.tmr(160, g.mtpPauseTmr);
}

// TUPCntrl: the date and time (8 octets), action, subAction, two spares, cirId.
void walkCntrl(Walk &w, TupCntrl &c)
{
    w.u8(8, c.action);
    w.u8(9, c.subAction);
    w.u32(12, c.cirId);
}

} // namespace

extern "C" {

// Reading sets all ten fields, so f may come in uninitialised.
void tupMduDecode(const U8 *wire, TupMduFields *f)
{
    Walk w{{const_cast<U8 *>(wire), true}};
    walkFields(w, *f);
}

// The walk takes its record by non-const reference even when writing, so it gets a copy and the
// caller's record can stay const.
void tupMduEncode(const TupMduFields *f, U8 *wire)
{
    Walk w{{wire, false}};
    TupMduFields c = *f;
    walkFields(w, c);
}

void tupGenDecode(const U8 *data, TupGenParms *g)
{
    Walk w{{const_cast<U8 *>(data), true}};
    walkGen(w, *g);
}

void tupGenEncode(const TupGenParms *g, U8 *data)
{
    Walk w{{data, false}};
    TupGenParms c = *g;
    walkGen(w, c);
}

void tupGrpCfgDecode(const U8 *data, TupGrpCfg *g)
{
    Walk w{{const_cast<U8 *>(data), true}};
    walkGrp(w, 0, *g);
}

void tupGrpCfgEncode(const TupGrpCfg *g, U8 *data)
{
    Walk w{{data, false}};
    TupGrpCfg c = *g;
    walkGrp(w, 0, c);
}

void tupCntrlDecode(const U8 *data, TupCntrl *c)
{
    Walk w{{const_cast<U8 *>(data), true}};
    walkCntrl(w, *c);
}

void tupCntrlEncode(const TupCntrl *c, U8 *data)
{
    Walk w{{data, false}};
    TupCntrl k = *c;
    walkCntrl(w, k);
}

// The cast back to S16 restores the sign: TUP_CC_REFUSED travels as 0xFFFF and reads as -1.
S16 tupMduCcode(const U8 *wire) { return static_cast<S16>(cmImgGetU16(wire, TUP_MDU_WIRE(TUP_MDU_CCODE))); }

void tupMduSetCcode(U8 *wire, S16 ccode)
{
    cmImgSetU16(wire, TUP_MDU_WIRE(TUP_MDU_CCODE), static_cast<U16>(ccode));
}

} // extern "C"
