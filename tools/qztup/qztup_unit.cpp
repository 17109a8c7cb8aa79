#include "qztup_unit.h"

#include "qztup_args.h"

#include <cstdio>

namespace qztup {

namespace {

// The general configuration's scalar fields by name, with their range.
struct GenField {
    const char *name;
    uint64_t max;
    void (*set)(TupGenParms *g, uint64_t v);
    uint64_t (*get)(const TupGenParms &g);
};

#define TUP_GEN_FIELD(f, max, T)                                                                   \
    {#f, max, [](TupGenParms *g, uint64_t v) { g->f = static_cast<T>(v); },                       \
     [](const TupGenParms &g) { return static_cast<uint64_t>(static_cast<std::make_unsigned_t<T>>(g.f)); }}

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

const GenField *FindGen(const std::string &name)
{
    for (const GenField &f : kGenFields)
        if (name == f.name)
            return &f;
    return nullptr;
}

Bytes Unit() { return Bytes(TUP_MDU_WIRE_LEN, 0); }

} // namespace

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
    TupMduFields f{TUP_EV_MDU, TUP_MDU_TAG, 0, 0, sapId, groupId, circId, circCnt, evntType, entType};
    tupMduEncode(&f, w.data());
    return w;
}

Bytes GenRequest(const TupGenParms &g)
{
    Bytes w = Request(TUP_OP_DEFINE, TUP_EL_GEN);
    tupGenEncode(&g, w.data() + TUP_MDU_WIRE(TUP_MDU_DATA));
    return w;
}

Bytes TraceRequest(uint32_t mask, bool on)
{
    Bytes w = Request(TUP_OP_TRACE, TUP_EL_GEN);
    TupMduFields f{};
    tupMduDecode(w.data(), &f);
    f.rvalu = mask;
    tupMduEncode(&f, w.data());
    TupCntrl c{static_cast<U8>(on ? 1 : 2), 4, mask};
    tupCntrlEncode(&c, w.data() + TUP_MDU_WIRE(TUP_MDU_DATA));
    return w;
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
        snprintf(t, sizeof t, hex ? " %s 0x%llX" : " %s %llu", f.name, static_cast<unsigned long long>(v));
        s += t;
    }
    return s.substr(1);
}

} // namespace qztup
