#include "tup_fixture.h"

#include <cstring>

namespace tuptest {

Unit::Unit(U8 op, U8 el)
{
    TupMduFields fl{};
    fl.event = TUP_EV_MDU;
    fl.id = TUP_MDU_TAG;
    fl.evntType = op;
    fl.entType = el;
    tupMduEncode(&fl, w);
}

// Returns a decoded copy; a change reaches the wire only through set().
TupMduFields Unit::f() const
{
    TupMduFields fl{};
    tupMduDecode(w, &fl);
    return fl;
}

TupGenParms defaultGen()
{
    TupGenParms g{};
    g.maxSaps = 1;
    g.maxNetSaps = 1;
    g.maxCircuits = 96;
    g.qzmonTimeout = 3000;
    g.maxCircGrp = 32;
    g.maxOpcs = 16;
    g.maxDpcs = 16;
    g.maxRoutes = 16;
    g.alarmLevel = 1;
    g.timerRes = 10;
    g.traceFlags = 16;
    g.mtpPauseTmr = {1, 2};
    return g;
}

Unit genUnit(const TupGenParms &g)
{
    Unit u(TUP_OP_DEFINE, TUP_EL_GEN);
    tupGenEncode(&g, u.data());
    return u;
}

Unit traceUnit(U32 mask, bool on, U16 sapId)
{
    Unit u(TUP_OP_TRACE, TUP_EL_GEN);
    TupMduFields f = u.f();
    f.rvalu = mask;
    f.sapId = sapId;
    u.set(f);
    // The mask travels twice, in rvalu and in the data area, where 1 switches on and 2 switches
    // off.
    TupCntrl c{static_cast<U8>(on ? 1 : 2), 4, mask};
    tupCntrlEncode(&c, u.data());
    return u;
}

void TupTest::SetUp()
{
    ssfake::wipe();
    io = *ssfake::io();
    ssRtStart(&io, &brd);
    ssfake::enableAll();
}

void TupTest::TearDown()
{
    // Answers, layer and runtime may still hold frames, so all three are emptied before the count;
    // otherwise they would show up as leaks.
    answers();
    tup::tupReset();
    ssfake::drainRuntime();
    EXPECT_EQ(ssfake::board().liveFrames, 0) << "frames leaked";
    ssRtReset();
    ssfake::wipe();
}

void TupTest::send(const Bytes &wire, Ent from)
{
    ASSERT_TRUE(ssfake::hostRequest("HBUS_29", tup::kEntTup, kBoard, from, wire));
}

void TupTest::event(U8 ev, const Bytes &content, bool withMsg)
{
    Pst p{};
    p.event = ev;
    p.srcEnt = kLm;
    p.dstEnt = tup::kEntTup;
    p.dstInst = kBoard;
    Buffer *m = nullptr;
    // Without content or withMsg the layer gets a null message.
    if (withMsg || !content.empty()) {
        ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
        if (!content.empty())
            SAddPstMsgMult(content.data(), static_cast<MsgLen>(content.size()), m);
    }
    tup::siActvTskNew(&p, m);
}

std::vector<Answer> TupTest::answers()
{
    std::vector<Answer> out;
    for (const ssfake::HostAnswer &h : ssfake::hostAnswers("HBUS_29")) {
        Answer a;
        a.start = h.start;
        a.end = h.end;
        // A start outside the data leaves wire empty, and ccode() then gives 0x7FFF.
        if (a.start >= 0 && static_cast<size_t>(a.start) <= h.data.size())
            a.wire.assign(h.data.begin() + a.start, h.data.end());
        a.dstDemux = h.dstDemux;
        out.push_back(a);
    }
    return out;
}

Answer TupTest::ask(const Unit &u)
{
    send(u);
    std::vector<Answer> a = answers();
    EXPECT_EQ(a.size(), 1u);
    // The failure is already recorded; returning here keeps a[0] from being read on an empty
    // vector.
    if (a.empty())
        return Answer{};
    EXPECT_EQ(a[0].start, 0);
    EXPECT_EQ(a[0].end, TUP_MDU_WIRE_LEN);
    EXPECT_EQ(a[0].dstDemux, static_cast<U32>(kLm));
    EXPECT_EQ(a[0].wire.size(), static_cast<size_t>(TUP_MDU_WIRE_LEN));
    if (!a[0].wire.empty()) {
        EXPECT_EQ(a[0].wire[0], TUP_EV_MDU);
    }
    return a[0];
}

void TupTest::configure(const TupGenParms &g)
{
    EXPECT_EQ(cc(genUnit(g)), TUP_CC_OK);
    clearAlarms();
}

int TupTest::alarms(U32 number, const std::string &part) const
{
    int n = 0;
    // The default empty part is found in every text, so it counts by number alone.
    for (const ssfake::Alarm &a : ssfake::board().alarms)
        n += a.number == number && a.text.find(part) != std::string::npos;
    return n;
}

// SPrint's lines reach the host as the runtime's print alarms.
int TupTest::prints(const std::string &part) const { return alarms(SS_AL_PRINT, part); }

} // namespace tuptest
