// The machine engine: dispatch over range-encoded tables (its edge cases on a table of the
// test's own), nested deliveries, die rows, creation, the entry traces, and a checker of every
// class's tables against the encoding and the cells they were written from.
#include "tup_fixture.h"
#include "tup_call.h"

#include <cstring>

namespace tuptest {
namespace {

using tup::EVN_ENTITY;
using tup::FSMCNTXT;
using tup::FsmPair;

std::vector<std::string> ran; // the actions run, in order

U32 actA(U32, FsmPair *) { ran.push_back("A"); return 1; }
U32 actB(U32, FsmPair *) { ran.push_back("B"); return 2; }
U32 actC(U32, FsmPair *) { ran.push_back("C"); return 3; }
U32 actD(U32, FsmPair *) { ran.push_back("D"); return 4; }
// delivers 0x12 to its own machine first: that row's next state is then overridden by this one's
U32 nested(U32, FsmPair *p) { ran.push_back("N"); tup::fsmDeliver(0x12, p); return 5; }
U32 die(U32, FsmPair *p) { ran.push_back("die"); tup::fsmdestroy(p->machine); return 6; }

constexpr EVN_ENTITY hdr(U32 lo, U32 hi, bool first) { return tup::rangeRow(lo, hi, first); }
constexpr EVN_ENTITY row(tup::FsmAction a, tup::FsmAction b, tup::FsmAction c, U32 next) { return {a, b, c, next}; }
constexpr EVN_ENTITY kNoop = {tup::fsmNoop, nullptr, nullptr, 0};

// state 0x40: (0x10, 0x13) serves 0x11, 0x12; (0x12, 0x16) serves 0x13 .. 0x15
const EVN_ENTITY kRanges[] = {
    hdr(0x10, 0x13, true), kNoop,
    row(actA, nullptr, nullptr, 0),          /* 0x11 */
    row(actB, actC, actD, 0x41),             /* 0x12: three actions in order, then 0x41 */
    hdr(0x12, 0x16, false), kNoop,
    row(actC, nullptr, nullptr, 0),          /* 0x13: hi of the first range */
    row(nested, nullptr, nullptr, 0x42),     /* 0x14 */
    row(actA, die, actB, 0x41),              /* 0x15: dies; B never runs, no state written */
    kNoop,                                   /* terminator */
};
// state 0x41: a (0, 0) header, which ignores everything
const EVN_ENTITY kDead[] = {hdr(0, 0, true), kNoop};
// state 0x42: its only action null; a terminator with a stray word that is no header
const EVN_ENTITY kQuiet[] = {hdr(0x20, 0x22, true), kNoop, row(nullptr, nullptr, nullptr, 0x40), kNoop};
const EVN_ENTITY *const kStates[] = {kRanges, kDead, kQuiet};
const tup::FSM_STATE_TBL kTable = {0x40, 0x42, kStates};

class FsmTest : public TupTest {
protected:
    FSMCNTXT *m = nullptr;
    void SetUp() override
    {
        TupTest::SetUp();
        ran.clear();
        Data *p = nullptr;
        ASSERT_EQ(SGetSBuf(0, 0, &p, sizeof(FSMCNTXT)), ROK);
        memset(p, 0, sizeof(FSMCNTXT));
        m = reinterpret_cast<FSMCNTXT *>(p);
        m->staset = &kTable;
        m->stastate = 0x40;
        strcpy(m->name, "test");
    }
    void TearDown() override
    {
        tup::fsmdestroy(m);
        TupTest::TearDown();
    }
};

TEST_F(FsmTest, EachEventServedByTheFirstRangeStrictlyAroundIt)
{
    struct Case {
        U32 event;
        std::vector<std::string> actions;
        U16 state;
        U32 ret;
    } cases[] = {
        {0x10, {}, 0x40, 0},             // lo of the first range: not served, no later range has it
        {0x11, {"A"}, 0x40, 1},
        {0x13, {"C"}, 0x40, 3},          // hi of the first range: served by the next one
        {0x16, {}, 0x40, 0},             // hi of the last: the terminator, ignored
        {0x0F, {}, 0x40, 0},
        {0x12, {"B", "C", "D"}, 0x41, 4}, // up to three actions in order, the last one's value
    };
    for (const Case &c : cases) {
        m->stastate = 0x40;
        ran.clear();
        EXPECT_EQ(tup::fsmEvent(c.event, nullptr, m), c.ret) << std::hex << c.event;
        EXPECT_EQ(ran, c.actions) << std::hex << c.event;
        EXPECT_EQ(m->stastate, c.state) << std::hex << c.event;
    }
}

TEST_F(FsmTest, ZeroZeroHeaderIgnoresEveryEvent)
{
    m->stastate = 0x41;
    for (U32 e : {0u, 1u, 0x11u, 0x12u, 0x7FFEu})
        EXPECT_EQ(tup::fsmEvent(e, nullptr, m), 0u);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(m->stastate, 0x41);
}

TEST_F(FsmTest, NestedDeliveryChangesTheStateAndTheRowsNextStateWins)
{
    EXPECT_EQ(tup::fsmEvent(0x14, nullptr, m), 5u);
    EXPECT_EQ(ran, (std::vector<std::string>{"N", "B", "C", "D"}));
    EXPECT_EQ(m->stastate, 0x42); // the nested row wrote 0x41, this row's 0x42 is written last
}

TEST_F(FsmTest, RowWithoutActionsStillMovesTheState)
{
    m->stastate = 0x42;
    EXPECT_EQ(tup::fsmEvent(0x21, nullptr, m), 0u);
    EXPECT_EQ(m->stastate, 0x40);
}

TEST_F(FsmTest, DieRowWithNextStateTouchesNothingAfterwards)
{
    tup::traceFlags = tup::kTrcProgress; // the state-change trace would read the freed name
    FSMCNTXT *dying = m;
    m = nullptr; // freed by its row (the sanitizers prove nothing writes to it afterwards)
    EXPECT_EQ(tup::fsmEvent(0x15, nullptr, dying), 6u);
    EXPECT_EQ(ran, (std::vector<std::string>{"A", "die"}));
    EXPECT_EQ(alarms(tup::AL_TRACE, "-->"), 0);
}

TEST_F(FsmTest, EntryAndStateChangeTracesWithFlag4Only)
{
    tup::fsmEvent(0x12, nullptr, m);
    EXPECT_EQ(alarms(tup::AL_TRACE), 0);
    m->stastate = 0x40;
    tup::traceFlags = tup::kTrcProgress;
    tup::fsmEvent(0x12, nullptr, m);
    tup::fsmEvent(0x99, nullptr, m); // ignored: the entry trace only
    EXPECT_EQ(alarms(tup::AL_TRACE, "test ("), 3);
    EXPECT_EQ(alarms(tup::AL_TRACE, ")  0040 0012"), 1);
    EXPECT_EQ(alarms(tup::AL_TRACE, ") 0040 --> 0041"), 1);
    EXPECT_EQ(alarms(tup::AL_TRACE, ")  0041 0099"), 1);
}

TEST_F(FsmTest, MessageNoActionTookIsFreed)
{
    Buffer *b = nullptr;
    ASSERT_EQ(SGetMsg(0, 0, &b), ROK);
    int before = ssfake::board().liveFrames;
    tup::fsmEvent(0x10, b, m); // ignored
    EXPECT_EQ(ssfake::board().liveFrames, before - 1);
}

TEST_F(FsmTest, CreationRefusesUnknownTagsAndClassesWithoutTables)
{
    EXPECT_EQ(tup::fsmcreate(nullptr, tup::tag("!xyz"), "x", nullptr), nullptr);
    EXPECT_EQ(tup::fsmcreate(nullptr, tup::tag("!dpc"), "x", nullptr), nullptr);
    tup::fsmdestroy(nullptr); // ignored
}

TEST_F(FsmTest, CreationLaysOutTheAreasAndRunsTheInitialEvent)
{
    tup::FSMCNTXT *lvd = tup::fsmcreate(nullptr, tup::tag("!lvd"), "a name longer than fifteen", nullptr);
    ASSERT_NE(lvd, nullptr);
    EXPECT_STREQ(lvd->name, "a name longer t");
    EXPECT_EQ(lvd->contype, 0);
    EXPECT_EQ(lvd->contrcflags, 4);
    EXPECT_EQ(lvd->stastate, tup::LVD_UNCONFIGURED);
    // the areas follow the record in one block, each aligned
    U8 *conf = static_cast<U8 *>(lvd->conf), *priv = static_cast<U8 *>(lvd->priv);
    EXPECT_GE(conf, reinterpret_cast<U8 *>(lvd) + sizeof(tup::FSMCNTXT));
    EXPECT_LT(conf, reinterpret_cast<U8 *>(lvd) + sizeof(tup::FSMCNTXT) + 8);
    EXPECT_EQ(lvd->stat, nullptr);
    EXPECT_GE(priv, conf + TUP_GEN_LEN);
    EXPECT_LT(priv, conf + TUP_GEN_LEN + 8);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(priv) % 8, 0u);
    EXPECT_EQ(tup::lvdptr_, lvd);  // mounted by its initial event
    EXPECT_EQ(lvd->almLvl, 1);     // set by the mount, kept without a parent
    EXPECT_EQ(alarms(tup::AL_TRACE, "TUP: Ready"), 1);
}

TEST(FsmClasses, SixteenClassesAndTheirTypesAsTheLayerDefinesThem)
{
    const char *tags[] = {"!lvd", "!cir", "!cni", "!cno", "!grp", "!gmi", "!gmo", "!ghi",
                          "!gho", "!gsi", "!gso", "!gri", "!gro", "!uls", "!dpc", "!lls"};
    const U16 init[] = {0x100, 0x200, 0x300, 0x400, 0x500, 0x900, 0xC00, 0xA00,
                        0xD00, 0xB00, 0xE00, 0xF00, 0x1000, 0x700, 0x800, 0x600};
    const U16 initEvent[] = {0x501, 0x200, 0x300, 0x400, 0x500, 0x900, 0xC00, 0xA00,
                             0xD00, 0xB00, 0xE00, 0xF00, 0x1000, 0x700, 0x800, 0x600};
    for (size_t i = 0; i < tup::kClasses; i++) {
        const char(&t)[5] = *reinterpret_cast<const char(*)[5]>(tags[i]);
        EXPECT_EQ(tup::enttbl_[i].type, i);
        EXPECT_EQ(tup::enttbl_[i].id, tup::tag(t)) << tags[i];
        EXPECT_EQ(tup::enttbl_[i].initstate, init[i]) << tags[i];
        const tup::FSMDEF *d = tup::fsmType(tup::tag(t));
        ASSERT_NE(d, nullptr) << tags[i];
        EXPECT_EQ(d->initevent, initEvent[i]) << tags[i];
        EXPECT_EQ(d->type, i == 15 ? 1 : 0) << tags[i];
    }
    EXPECT_EQ(tup::fsmtable[tup::kClasses].tcdef, nullptr);
}

// Every class's tables: the first row a header without bit 31, each later header with it,
// the rows of a range and the terminator where the encoding puts them; and each state maps
// exactly its cells' events to their actions and next states.
TEST(FsmClasses, EveryTableFollowsTheRangeEncodingAndItsCells)
{
    struct Written {
        const tup::FSM_STATE_TBL *tbl;
        const tup::StateCells *cells;
        size_t n;
    } classes[] = {{&tup::lvdStates, tup::lvdCells, tup::lvdCellCount},
                   {&tup::llsStates, tup::llsCells, tup::llsCellCount},
                   {&tup::ulsStates, tup::ulsCells, tup::ulsCellCount},
                   {&tup::cirStates, tup::cirCells, tup::cirCellCount},
                   {&tup::cniStates, tup::cniCells, tup::cniCellCount},
                   {&tup::cnoStates, tup::cnoCells, tup::cnoCellCount},
                   {&tup::grpStates, tup::grpCells, tup::grpCellCount},
                   {&tup::gmiStates, tup::gmiCells, tup::gxiCellCount},
                   {&tup::ghiStates, tup::ghiCells, tup::gxiCellCount},
                   {&tup::gsiStates, tup::gsiCells, tup::gxiCellCount},
                   {&tup::gmoStates, tup::gmoCells, tup::gxoCellCount},
                   {&tup::ghoStates, tup::ghoCells, tup::gxoCellCount},
                   {&tup::gsoStates, tup::gsoCells, tup::gxoCellCount},
                   {&tup::griStates, tup::griCells, tup::griCellCount},
                   {&tup::groStates, tup::groCells, tup::groCellCount}};
    for (size_t c = 0; c < tup::kClasses; c++) {
        bool known = tup::enttbl_[c].semtable == nullptr;
        for (const Written &w : classes)
            known = known || tup::enttbl_[c].semtable == w.tbl;
        EXPECT_TRUE(known) << "class " << c << " unchecked";
    }
    static const tup::Cell kNone[1] = {};
    for (const Written &w : classes) {
        for (U32 st = w.tbl->minState; st <= w.tbl->maxState; st++) {
            // a state without written cells serves nothing (the dead state and those to come)
            tup::StateCells sc{static_cast<U16>(st), kNone, 0};
            for (size_t k = 0; k < w.n; k++)
                if (w.cells[k].state == st)
                    sc = w.cells[k];
            const EVN_ENTITY *t = w.tbl->states[st - w.tbl->minState];
            ASSERT_NE(t, nullptr);
            // the encoding's layout
            size_t h = 0;
            bool first = true;
            for (;;) {
                U32 word = t[h].nextState_skipInd;
                ASSERT_EQ(t[h].action1, nullptr);
                ASSERT_EQ((word & 0x80000000u) != 0, !first) << "state " << sc.state << " row " << h;
                U32 lo = word >> 16 & 0x7FFF, hi = word & 0x7FFF;
                ASSERT_LE(lo, hi);
                EXPECT_EQ(t[h + 1].action1, tup::fsmNoop); // the row of lo itself: never used
                h += 1 + (hi - lo);
                first = false;
                if ((t[h].nextState_skipInd & 0x80000000u) == 0)
                    break;
            }
            EXPECT_EQ(t[h].nextState_skipInd, 0u);
            EXPECT_EQ(t[h].action1, tup::fsmNoop);
            // what it dispatches: each cell's event its row, every other event nothing
            for (U32 e = 0; e < 0x2000; e++) {
                const tup::Cell *cell = nullptr;
                for (size_t k = 0; k < sc.n; k++)
                    if (sc.cells[k].event == e)
                        cell = &sc.cells[k];
                const EVN_ENTITY *r = nullptr;
                for (size_t hh = 0;;) {
                    U32 lo = t[hh].nextState_skipInd >> 16 & 0x7FFF, hi = t[hh].nextState_skipInd & 0x7FFF;
                    if (lo < e && e < hi) {
                        r = &t[hh + 1 + (e - lo)];
                        break;
                    }
                    hh += 1 + (hi - lo);
                    if ((t[hh].nextState_skipInd & 0x80000000u) == 0)
                        break;
                }
                if (cell == nullptr) {
                    EXPECT_TRUE(r == nullptr || (r->action1 == tup::fsmNoop && r->nextState_skipInd == 0))
                        << "state " << sc.state << " event " << e;
                    continue;
                }
                ASSERT_NE(r, nullptr) << "state " << sc.state << " event " << e;
                EXPECT_EQ(r->action1, cell->a1);
                EXPECT_EQ(r->action2, cell->a2);
                EXPECT_EQ(r->action3, cell->a3);
                EXPECT_EQ(r->nextState_skipInd, cell->next);
            }
        }
    }
}

} // namespace
} // namespace tuptest
