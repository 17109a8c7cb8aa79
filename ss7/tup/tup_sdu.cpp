// TupSdu codec and the SAP and circuit records of the management unit: each layout described
// once and walked in either direction.

#include "tup_sdu.h"

#include "tup_walk.h"

namespace {

using tupcodec::Walk;

// Each walk function names every field once with its wire place, and the Walk's flag decides
// whether the octets fill the struct or the struct fills the octets. A field added here therefore
// appears in both directions at once, and decoding sets every member of TupSduFields.
void walkSdu(Walk &w, TupSduFields &f)
{
    w.u8(TUP_MDU_WIRE(TUP_MDU_EVENT), f.event);
    w.u32(TUP_MDU_WIRE(TUP_MDU_ID), f.id);
    w.s16(TUP_MDU_WIRE(TUP_MDU_CCODE), f.ccode);
    w.u16(TUP_MDU_WIRE(TUP_SDU_SPID), f.spId);
    w.u16(TUP_MDU_WIRE(TUP_SDU_SUID), f.suId);
    w.u32(TUP_MDU_WIRE(TUP_SDU_SPINSTID), f.spInstId);
    w.u32(TUP_MDU_WIRE(TUP_SDU_SUINSTID), f.suInstId);
    w.u32(TUP_MDU_WIRE(TUP_SDU_CIRCID), f.circId);
    w.u8(TUP_MDU_WIRE(TUP_SDU_EVNTTYPE), f.evntType);
    w.u8(TUP_MDU_WIRE(TUP_SDU_SUBTYPE), f.subType);
}

// The code sits 4 octets into the element, after two octets the walk skips, so encoding leaves
// those two as the buffer held them.
void walkErr(Walk &w, TupErrInfo &e)
{
    w.u8(TUP_MDU_WIRE(TUP_SDU_ERRINFO), e.origIndType);
    w.u8(TUP_MDU_WIRE(TUP_SDU_ERRINFO) + 1, e.origEvntType);
    w.u32(TUP_MDU_WIRE(TUP_SDU_ERRINFO) + 4, e.errorCode);
}

void walkSta(Walk &w, TupStaFields &s)
{
    w.u8(TUP_MDU_WIRE(TUP_STA_PC_PRES), s.pcPres);
    w.u32(TUP_MDU_WIRE(TUP_STA_PC), s.pointCode);
    w.u8(TUP_MDU_WIRE(TUP_STA_MTPCONG), s.mtpCongestionLvl);
    w.u8(TUP_MDU_WIRE(TUP_STA_TASKCONG), s.tupTaskcongestionLvl);
}

void walkNSap(Walk &w, TupNSapCfg &c)
{
    w.s16(0, c.spId);
    w.s16(2, c.mtpSpId);
    w.s16(4, c.switchType);
    w.u8(6, c.ssf);
    w.u8(7, c.priority);
    w.u32(8, c.orgPointCode);
    w.u8(12, c.traceInd);
}

// The three level pairs end at octet 13: for l = 2 the onset is at 10 and the abatement at 12.
// Octets 14 and 15 are skipped, and the eight table entries fill 16 to 47.
void walkUSap(Walk &w, TupUSapCfg &c)
{
    w.s16(0, c.switchType);
    for (int l = 0; l < 3; l++) {
        w.s16(2 + 4 * l, c.qCongOnset[l]);
        w.s16(4 + 4 * l, c.qCongAbate[l]);
    }
    for (int i = 0; i < 8; i++) {
        w.s16(16 + 4 * i, c.userQTble[i].onset);
        w.s16(18 + 4 * i, c.userQTble[i].abatement);
    }
    w.u8(48, c.userQueue);
    w.u8(49, c.userQcongLvl);
    w.u8(50, c.currInbCongLvl);
    w.u8(51, c.currOutbCongLvl);
}

// Octets 6 and 7 after the cic are skipped. The timers start at 24 and take 4 octets each, so 20
// of them end at 104, which is TUP_CIRCCFG_LEN.
void walkCirc(Walk &w, TupCircCfg &c)
{
    w.u32(0, c.circuitId);
    w.u16(4, c.cic);
    w.u32(8, c.altOrgPointCode);
    w.u32(12, c.dstPointCode);
    w.u16(16, c.groupId);
    w.u16(18, c.numCircs);
    w.s16(20, c.switchType);
    w.u16(22, c.nsapId);
    for (int i = 0; i < TUP_CIR_TIMERS; i++)
        w.tmr(24 + 4 * i, c.tmr[i]);
}

// Walk holds one non-const pointer for both directions, hence the cast; the true flag makes it
// read, so the caller's octets are not written.
template <typename T, void (*F)(Walk &, T &)> void decode(const U8 *b, T *v)
{
    Walk w{{const_cast<U8 *>(b), true}};
    F(w, *v);
}

// The walk takes its fields by non-const reference, so a const source is copied first and the copy
// is walked.
template <typename T, void (*F)(Walk &, T &)> void encode(const T *v, U8 *b)
{
    Walk w{{b, false}};
    T c = *v;
    F(w, c);
}

} // namespace

extern "C" {

void tupSduDecode(const U8 *wire, TupSduFields *f) { decode<TupSduFields, walkSdu>(wire, f); }
void tupSduEncode(const TupSduFields *f, U8 *wire) { encode<TupSduFields, walkSdu>(f, wire); }
void tupErrDecode(const U8 *wire, TupErrInfo *e) { decode<TupErrInfo, walkErr>(wire, e); }
void tupErrEncode(const TupErrInfo *e, U8 *wire) { encode<TupErrInfo, walkErr>(e, wire); }
void tupStaDecode(const U8 *wire, TupStaFields *s) { decode<TupStaFields, walkSta>(wire, s); }
void tupStaEncode(const TupStaFields *s, U8 *wire) { encode<TupStaFields, walkSta>(s, wire); }
// The record functions count from the start of the data area, so their callers pass that address
// and not the start of the unit.
void tupNSapDecode(const U8 *data, TupNSapCfg *c) { decode<TupNSapCfg, walkNSap>(data, c); }
void tupNSapEncode(const TupNSapCfg *c, U8 *data) { encode<TupNSapCfg, walkNSap>(c, data); }
void tupUSapDecode(const U8 *data, TupUSapCfg *c) { decode<TupUSapCfg, walkUSap>(data, c); }
void tupUSapEncode(const TupUSapCfg *c, U8 *data) { encode<TupUSapCfg, walkUSap>(c, data); }
void tupCircDecode(const U8 *data, TupCircCfg *c) { decode<TupCircCfg, walkCirc>(data, c); }
void tupCircEncode(const TupCircCfg *c, U8 *data) { encode<TupCircCfg, walkCirc>(c, data); }

} // extern "C"
