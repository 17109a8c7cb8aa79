/*
 * Turns command-line values into the layer's wire units and the layer's answers back into one line
 * of text. Each request builder starts from a zeroed unit of TUP_MDU_WIRE_LEN octets, encodes a
 * header and, where the request carries a record, encodes that into the data part of the same
 * buffer. The describing functions go the other way: those for headers and indications take the
 * start of the unit, the others the start of its data. The general configuration's fields sit in
 * one constant table that serves both setting and printing, and no state is kept between calls.
 */
#include "qztup_unit.h"

#include "qzcli/qzcli.h"
#include "ss7/cm_img.h"
#include "tup_msg.h"

#include <cstdio>

namespace qztup {

namespace {

// The general configuration's scalar fields by name, with their range.
struct GenField {
    const char *name;
    // The largest value accepted, inclusive; it must fit the member's width, because the setter
    // narrows without checking again.
    uint64_t max;
    void (*set)(TupGenParms *g, uint64_t v);
    uint64_t (*get)(const TupGenParms &g);
};

// The name is the member's own spelling, so text and struct cannot drift apart. Reading goes
// through the unsigned type of the same width: an S16 holding -1 prints as 65535, where a direct
// cast to uint64_t would extend its sign to a 20-digit number.
#define TUP_GEN_FIELD(f, max, T)                                                                   \
    {#f, max, [](TupGenParms *g, uint64_t v) { g->f = static_cast<T>(v); },                       \
     [](const TupGenParms &g) { return static_cast<uint64_t>(static_cast<std::make_unsigned_t<T>>(g.f)); }}

// The order here is the order in which DescribeGen prints. mtpPauseTmr is written out by hand
// because it is an enable flag with a value: 0 switches the timer off, any other number switches
// it on with that value, and only the value is read back.
const GenField kGenFields[] = {
    TUP_GEN_FIELD(maxSaps, 0xFFFF, U16),
    TUP_GEN_FIELD(maxNetSaps, 0xFFFF, U16),
    TUP_GEN_FIELD(maxCircuits, 0xFFFFFFFF, U32),
    TUP_GEN_FIELD(qzmonTimeout, 0xFFFFFFFF, U32),
    TUP_GEN_FIELD(maxCircGrp, 0xFFFF, U16),
    TUP_GEN_FIELD(maxOpcs, 0xFFFF, U16),
    TUP_GEN_FIELD(maxDpcs, 0xFFFF, U16),
    TUP_GEN_FIELD(maxRoutes, 0xFFFF, U16),
    TUP_GEN_FIELD(alarmLevel, 0xFFFF, U16),
    TUP_GEN_FIELD(poolUpper, 0xFFFF, S16),
    TUP_GEN_FIELD(poolLower, 0xFFFF, S16),
    TUP_GEN_FIELD(timerRes, 0xFFFF, S16),
    TUP_GEN_FIELD(traceFlags, 0xFFFFFFFF, U32),
    TUP_GEN_FIELD(chkptType, 0xFF, U8),
    TUP_GEN_FIELD(haState, 0xFF, U8),
    TUP_GEN_FIELD(mcState, 0xFF, U8),
    {"mtpPauseTmr", 0xFFFF,
     [](TupGenParms *g, uint64_t v) { g->mtpPauseTmr = {static_cast<U8>(v != 0), static_cast<U16>(v)}; },
     [](const TupGenParms &g) { return static_cast<uint64_t>(g.mtpPauseTmr.value); }},
};

// The match is exact, including case. The result points into the constant table, so it stays valid
// and must not be freed.
const GenField *FindGen(const std::string &name)
{
    for (const GenField &f : kGenFields)
        if (name == f.name)
            return &f;
    return nullptr;
}

// Starting from zeros means that octets which no encoder writes go out as 0.
Bytes Unit() { return Bytes(TUP_MDU_WIRE_LEN, 0); }

} // namespace

// The parser works on signed 64-bit numbers, so `max` must not exceed INT64_MAX; the table's
// largest is 0xFFFFFFFF. `out` is written only on success.
bool Number(const std::string &text, uint64_t max, uint64_t *out)
{
    int64_t v = 0;
    if (!qzcli::ParseNum(text, 0, static_cast<int64_t>(max), &v))
        return false;
    *out = static_cast<uint64_t>(v);
    return true;
}

// The timer numbers skip t25, which belongs to the circuit record: index 4 is t24, index 5 is t26
// and index 20 is t41.
void InitGrpCfg(TupGrpCfg *g, uint16_t count)
{
    *g = TupGrpCfg{};
    g->count = count;
    g->range = 0;
    // t20 ... t24, t26 ... t41
    const uint16_t secs[TUP_GRP_TIMERS] = {5, 15, 60, 5, 5, 15, 60, 15, 60, 5, 5,
                                           15, 60, 15, 60, 5, 5, 15, 60, 15, 60};
    for (int i = 0; i < TUP_GRP_TIMERS; i++)
        g->tmr[i] = {1, secs[i]};
}

// The struct is cleared first, so fields without a line here, such as poolUpper, haState and
// mcState, start at 0.
void InitGenCfg(TupGenParms *g)
{
    *g = TupGenParms{};
    g->maxSaps = 1;
    g->maxNetSaps = 1;
    g->maxCircuits = 96;
    g->qzmonTimeout = 3000;
    g->maxCircGrp = 32;
    g->maxOpcs = 16;
    g->maxDpcs = 16;
    g->maxRoutes = 16;
    g->alarmLevel = 1;
    g->timerRes = 10;
    InitGrpCfg(&g->dfltGrpCfg, 0);
    g->traceFlags = 16;
    g->chkptType = 0;
    g->mtpPauseTmr = {1, 2};
}

bool IsGenField(const std::string &name) { return FindGen(name) != nullptr; }

// The value is checked before the setter runs, so on failure `g` keeps its old contents. `err` is
// written only on failure.
bool SetGenField(TupGenParms *g, const std::string &name, const std::string &value, std::string *err)
{
    const GenField *f = FindGen(name);
    if (f == nullptr) {
        *err = "no general configuration field '" + name + "'";
        return false;
    }
    uint64_t v = 0;
    if (!Number(value, f->max, &v)) {
        *err = name + " '" + value + "' is not a number of 0 to " + std::to_string(f->max);
        return false;
    }
    f->set(g, v);
    return true;
}

Bytes Request(uint8_t evntType, uint8_t entType, uint16_t sapId, uint16_t groupId, uint32_t circId,
              uint16_t circCnt)
{
    Bytes w = Unit();
    // Positional values: event, tag, then result code and rvalu, both 0 in a request, then the
    // addressing fields. Changing the struct's member order would silently move them.
    TupMduFields f{TUP_EV_MDU, TUP_MDU_TAG, 0, 0, sapId, groupId, circId, circCnt, evntType, entType};
    tupMduEncode(&f, w.data());
    return w;
}

Bytes GenRequest(const TupGenParms &g)
{
    Bytes w = Request(TUP_OP_DEFINE, TUP_EL_GEN);
    // The record goes behind the header that Request has already encoded, in the same buffer.
    tupGenEncode(&g, w.data() + TUP_MDU_WIRE(TUP_MDU_DATA));
    return w;
}

Bytes TraceRequest(uint32_t mask, bool on)
{
    Bytes w = Request(TUP_OP_TRACE, TUP_EL_GEN);
    TupMduFields f{};
    // Request takes no rvalu, so the finished header is decoded, changed and encoded again; this
    // keeps its other fields.
    tupMduDecode(w.data(), &f);
    f.rvalu = mask;
    tupMduEncode(&f, w.data());
    // Action 1 switches on and 2 switches off. The mask travels twice, in the header's rvalu and
    // in this record.
    TupCntrl c{static_cast<U8>(on ? 1 : 2), 4, mask};
    tupCntrlEncode(&c, w.data() + TUP_MDU_WIRE(TUP_MDU_DATA));
    return w;
}

// Index 0 to 18 holds t1 to t19 and index 19 holds t25, so t10 is tmr[9] with 180 seconds.
// SetCircuitTimer relies on this layout.
void InitCircCfg(TupCircCfg *c)
{
    *c = TupCircCfg{};
    c->switchType = 1;
    // t1 ... t19, t25
    const uint16_t secs[TUP_CIR_TIMERS] = {15, 30, 15, 15, 60, 15, 60, 2,  10, 180,
                                           300, 15, 60, 60, 15, 60, 60, 15, 60, 300};
    for (int i = 0; i < TUP_CIR_TIMERS; i++)
        c->tmr[i] = {1, secs[i]};
}

Bytes NsapRequest(uint16_t sap, int16_t mtpSap, uint32_t opc, int16_t switchType)
{
    Bytes w = Request(TUP_OP_DEFINE, TUP_EL_NSAP, sap);
    // The SAP number is given both in the header and as the record's spId, so the two agree.
    TupNSapCfg c{static_cast<S16>(sap), mtpSap, switchType, 2, 1, opc, 0};
    tupNSapEncode(&c, w.data() + TUP_MDU_WIRE(TUP_MDU_DATA));
    return w;
}

Bytes UsapRequest(uint16_t sap, int16_t switchType)
{
    Bytes w = Request(TUP_OP_DEFINE, TUP_EL_USAP, sap);
    TupUSapCfg c{};
    c.switchType = switchType;
    // Each abate value lies 16 below its onset and above the onset of the level before, so 64
    // pairs with 48, which is still over 32.
    const S16 onset[3] = {32, 64, 96}, abate[3] = {16, 48, 80};
    for (int i = 0; i < 3; i++) {
        c.qCongOnset[i] = onset[i];
        c.qCongAbate[i] = abate[i];
    }
    tupUSapEncode(&c, w.data() + TUP_MDU_WIRE(TUP_MDU_DATA));
    return w;
}

Bytes CircuitRequest(uint32_t id, uint16_t cic, uint32_t opc, uint32_t dpc, uint16_t count, uint16_t sap,
                     uint16_t group)
{
    // Identity, count, SAP and group are repeated in header and record; both are filled from the
    // same arguments to keep them equal.
    Bytes w = Request(TUP_OP_DEFINE, TUP_EL_CIRCUIT, sap, group, id, count);
    TupCircCfg c;
    InitCircCfg(&c);
    c.circuitId = id;
    c.cic = cic;
    c.altOrgPointCode = opc;
    c.dstPointCode = dpc;
    c.groupId = group;
    c.numCircs = count;
    c.nsapId = sap;
    tupCircEncode(&c, w.data() + TUP_MDU_WIRE(TUP_MDU_DATA));
    return w;
}

// The unit must already hold a circuit record, as CircuitRequest builds it, because that record is
// decoded, changed and written back. A number without a slot, such as 0 or 20, leaves the unit as
// it was.
void SetCircuitTimer(Bytes *unit, unsigned n, uint16_t secs)
{
    uint8_t *d = unit->data() + TUP_MDU_WIRE(TUP_MDU_DATA);
    TupCircCfg c{};
    tupCircDecode(d, &c);
    if (n == 0 || (n > 19 && n != 25)) /* t1 ... t19, t25 */
        return;
    // t12 goes to index 11 and t25 to index 19. The flag is set to 1 as well, so the timer ends up
    // enabled.
    c.tmr[n == 25 ? 19 : n - 1] = {1, secs};
    tupCircEncode(&c, d);
}

void SetCircuitOpc(Bytes *unit, uint32_t opc)
{
    uint8_t *d = unit->data() + TUP_MDU_WIRE(TUP_MDU_DATA);
    TupCircCfg c{};
    tupCircDecode(d, &c);
    c.altOrgPointCode = opc;
    tupCircEncode(&c, d);
}

Bytes SapTraceRequest(uint16_t sap, bool on)
{
    Bytes w = Request(TUP_OP_TRACE, TUP_EL_NSAP, sap);
    TupMduFields f{};
    tupMduDecode(w.data(), &f);
    f.rvalu = 8; /* the message trace */
    tupMduEncode(&f, w.data());
    // Unlike TraceRequest, the mask stands only in the header; this record carries just the
    // action.
    TupCntrl c{static_cast<U8>(on ? 1 : 2), 0, 0};
    tupCntrlEncode(&c, w.data() + TUP_MDU_WIRE(TUP_MDU_DATA));
    return w;
}

// `data` must point at the record, not at the start of the unit. An element type without a branch
// here gives an empty string.
std::string DescribeRecord(uint8_t entType, const uint8_t *data)
{
    char t[256];
    if (entType == TUP_EL_NSAP) {
        TupNSapCfg c{};
        tupNSapDecode(data, &c);
        snprintf(t, sizeof t, "spId %d mtpSpId %d switchType %d ssf %u priority %u orgPointCode 0x%X traceInd %u",
                 c.spId, c.mtpSpId, c.switchType, c.ssf, c.priority, c.orgPointCode, c.traceInd);
    } else if (entType == TUP_EL_USAP) {
        TupUSapCfg c{};
        tupUSapDecode(data, &c);
        snprintf(t, sizeof t, "switchType %d qCongOnset %d %d %d qCongAbate %d %d %d userQueue %u", c.switchType,
                 c.qCongOnset[0], c.qCongOnset[1], c.qCongOnset[2], c.qCongAbate[0], c.qCongAbate[1],
                 c.qCongAbate[2], c.userQueue);
    } else if (entType == TUP_EL_CIRCUIT) {
        TupCircCfg c{};
        tupCircDecode(data, &c);
        snprintf(t, sizeof t,
                 "circuitId %u cic %u altOrgPointCode 0x%X dstPointCode 0x%X groupId %u numCircs %u switchType %d "
                 "nsapId %u",
                 c.circuitId, c.cic, c.altOrgPointCode, c.dstPointCode, c.groupId, c.numCircs, c.switchType,
                 c.nsapId);
    } else if (entType == TUP_EL_GROUP) {
        TupGrpCfg c{};
        tupGrpCfgDecode(data, &c);
        snprintf(t, sizeof t, "groupId %u altOpc 0x%X dpc 0x%X cic %u range %u count %u circId %u", c.groupId,
                 c.altOpc, c.dpc, c.cic, c.range, c.count, c.circId);
    } else {
        return "";
    }
    return t;
}

std::string DescribeGroupStatus(const uint8_t *data)
{
    char t[128];
    snprintf(t, sizeof t, "altOpc 0x%X dpc 0x%X cic %u range %u count %u", cmImgGetU32(data, TUP_GRPSTA_ALTOPC),
             cmImgGetU32(data, TUP_GRPSTA_DPC), cmImgGetU16(data, TUP_GRPSTA_CIC), data[TUP_GRPSTA_RANGE],
             cmImgGetU16(data, TUP_GRPSTA_COUNT));
    return t;
}

std::string DescribeGroupStats(const uint8_t *data)
{
    // The names must stay in the order of the counters' indexes, since `k` picks both the name and
    // the counter.
    static const char *const kKinds[TUP_GS_KINDS] = {"HGB", "HBA", "HGU", "HUA", "SGB", "SBA", "SGU",
                                                     "SUA", "MGB", "MBA", "MGU", "MUA", "GRS", "GRA"};
    std::string out;
    for (int dir = 0; dir < 2; dir++)
        for (int k = 0; k < TUP_GS_KINDS; k++) {
            uint32_t v = cmImgGetU32(data, dir == 0 ? TUP_GRPSTS_RX(k) : TUP_GRPSTS_TX(k));
            if (v != 0)
                out += std::string(out.empty() ? "" : " ") + kKinds[k] + (dir == 0 ? "Rx " : "Tx ") + std::to_string(v);
        }
    return out.empty() ? "no messages" : out;
}

std::string DescribeCircuitStatus(const uint8_t *data)
{
    char t[64];
    // High octet first: 0x02 and 0x01 give 0x201.
    snprintf(t, sizeof t, "cirState 0x%X callState 0x%X", data[TUP_CIRCSTA_CIRSTATE] << 8 | data[TUP_CIRCSTA_CIRSTATE + 1],
             data[TUP_CIRCSTA_CALLSTATE] << 8 | data[TUP_CIRCSTA_CALLSTATE + 1]);
    return t;
}

Bytes BindRequest(uint16_t suId, uint16_t spId)
{
    Bytes w = Unit();
    // The struct takes spId before suId, the reverse of this function's parameters. The primitive
    // stands both as the leading event and as evntType.
    TupSduFields f{TUP_PRIM_BNDREQ, TUP_SDU_TAG, 0, spId, suId, 0, 0, 0, TUP_PRIM_BNDREQ, 0};
    tupSduEncode(&f, w.data());
    return w;
}

std::string DescribeIndication(const uint8_t *wire)
{
    TupSduFields f{};
    tupSduDecode(wire, &f);
    char t[200];
    snprintf(t, sizeof t, "event %u subType %u circId %u spInstId %u suInstId %u ccode %d", f.evntType, f.subType,
             f.circId, f.spInstId, f.suInstId, f.ccode);
    std::string s = t;
    // Errors and status changes share one event, so subType decides which layout the elements are
    // read with.
    if (f.evntType == TUP_PRIM_STAIND && f.subType == TUP_ST_ERROR) {
        TupErrInfo e{};
        tupErrDecode(wire, &e);
        snprintf(t, sizeof t, "; error %u of event %u subType %u", e.errorCode, e.origIndType, e.origEvntType);
        s += t;
    } else if (f.evntType == TUP_PRIM_STAIND) {
        TupStaFields st{};
        tupStaDecode(wire, &st);
        if (st.pcPres != 0) {
            snprintf(t, sizeof t, "; pointCode 0x%X mtpCongestionLvl %u tupTaskcongestionLvl %u", st.pointCode,
                     st.mtpCongestionLvl, st.tupTaskcongestionLvl);
            s += t;
        }
        TupStaCallFields g{};
        tupStaCallDecode(wire, &g);
        if ((f.subType >= 13 && f.subType <= 19) || f.subType == 27) { /* a group's range and entries */
            if (g.range.pres != 0) {
                snprintf(t, sizeof t, "; range %u entries ", g.range.val);
                s += t;
                // The range counts the circuits after the first, hence the inclusive bound: range
                // 7 prints eight digits.
                for (unsigned p = 0; p <= g.range.val; p++)
                    s += g.statusMap[p] != 0 ? "1" : "0";
            }
        }
    }
    return s;
}

std::string DescribeTrace(const uint8_t *d)
{
    unsigned evnt = d[TUP_TRC_EVNT] << 8 | d[TUP_TRC_EVNT + 1];
    // The top octet is widened before the shift, since 0x80 or more shifted by 24 would not fit a
    // signed int.
    uint32_t pc = static_cast<uint32_t>(d[TUP_TRC_DPC]) << 24 | d[TUP_TRC_DPC + 1] << 16 | d[TUP_TRC_DPC + 2] << 8 |
                  d[TUP_TRC_DPC + 3];
    int len = static_cast<int16_t>(d[TUP_TRC_LENGTH] << 8 | d[TUP_TRC_LENGTH + 1]);
    // The length is signed, so 0xFFFF reads as -1 and becomes 2, the size of the heading read
    // below; the upper bound keeps the loop inside the parameter area.
    if (len < 2 || len > TUP_TRC_PARM_LEN)
        len = len < 2 ? 2 : TUP_TRC_PARM_LEN;
    const uint8_t *p = d + TUP_TRC_PARM;
    char t[64];
    // The CIC has 12 bits: the low half of the first octet is its top, the second octet its rest.
    // Octets 0x00 0x11 give 17.
    snprintf(t, sizeof t, "%s %s 0x%X cic %u:", evnt == 11 ? "out" : evnt == 12 ? "in" : "?",
             evnt == 11 ? "dpc" : "opc", pc, (p[0] & 0x0F) << 8 | p[1]);
    std::string s = t;
    for (int i = 2; i < len; i++) {
        snprintf(t, sizeof t, " %02X", p[i]);
        s += t;
    }
    return s;
}

std::string DescribeHeader(const uint8_t *wire)
{
    TupMduFields f{};
    tupMduDecode(wire, &f);
    char t[200];
    snprintf(t, sizeof t, "ccode %d rvalu 0x%X sapId %u groupId %u circId %u circCnt %u evntType %u entType %u",
             f.ccode, f.rvalu, f.sapId, f.groupId, f.circId, f.circCnt, f.evntType, f.entType);
    return t;
}

std::string DescribeGen(const uint8_t *data)
{
    TupGenParms g{};
    tupGenDecode(data, &g);
    std::string s;
    for (const GenField &f : kGenFields) {
        char t[64];
        uint64_t v = f.get(g);
        bool hex = std::string(f.name) == "traceFlags";
        // uint64_t differs in its underlying type between platforms, so the value is cast to match
        // %ll.
        snprintf(t, sizeof t, hex ? " %s 0x%llX" : " %s %llu", f.name, static_cast<unsigned long long>(v));
        s += t;
    }
    // Each field starts with a space; this drops the first one. The table is not empty, so there
    // is one to drop.
    return s.substr(1);
}

} // namespace qztup
