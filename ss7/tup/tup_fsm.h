/*
 * TUP's machine engine: every TUP procedure is an instance of one of 16 classes, a state number
 * and a table of rows per state. A row names up to three actions and a next state.
 *
 * The row tables have the layout the engine walks: per state a list of range headers, each
 * followed by the rows of the events strictly between its bounds, and a terminator. They are
 * written as named cells {state, event, actions, next} and encoded at compile time (tupEncode),
 * so a class reads as its state-by-event matrix and dispatches as the engine expects.
 */
#ifndef TUP_FSM_H
#define TUP_FSM_H

#include "ss7/ssi.h"

#include <array>
#include <stddef.h>

namespace tup {

struct FSMCNTXT;

/* What an action is called with: the machine and the event's message. An action that keeps or
 * passes on the message takes it (fsmTake), so what is left is freed by whoever delivered it. */
struct FsmPair {
    FSMCNTXT *machine;
    Buffer *msg;
    void *rec; /* a record of the task's own memory the event carries (a message, a timer), or none */
};
typedef U32 (*FsmAction)(U32 zero, FsmPair *pair);

/* A row: a range header (no action; lo in bits 16-30, hi in bits 0-14, bit 31 on every header
 * but a table's first) or an event's row (the next state, 0 to stay). */
struct EVN_ENTITY {
    FsmAction action1, action2, action3;
    U32 nextState_skipInd;
};

/* Called after a row moved a machine to another state (a class's checkpoints). */
typedef void (*FsmMoved)(FSMCNTXT *machine, U16 from, U32 event);

struct FSM_STATE_TBL {
    U16 minState, maxState;
    const EVN_ENTITY *const *states; /* one row table per state, minState first */
    FsmMoved moved;                  /* or none */
};

/* A class. */
struct DEDEF {
    U32 type;
    U32 tracebit;
    U32 id; /* four-character tag */
    U16 ctxsize;
    U16 initstate;
    const FSM_STATE_TBL *semtable; /* none: no machine of the class can be made */
};

/* A machine type: its class and the areas an instance carries. */
struct FSMDEF {
    const DEDEF *tcdef;
    S16 type;
    U16 initevent;
    U16 confsize, statsize, privsize, fill16;
    U32 childid;
};

/* A machine; its areas follow it in the same block (configuration, statistics, private). */
struct FSMCNTXT {
    U32 strid;
    FSMCNTXT *strfptr, *strbptr; /* keyed-list links of the tables that hold machines */
    char strname[16];
    U16 stastate;
    U16 staerent;
    const FSM_STATE_TBL *staset;
    U32 stacurrstate;
    U16 consize, constatus, conbflags;
    U8 contrcflags, contrcopts;
    FSMCNTXT *condirptr; /* parent */
    U32 conidbit, contrcfunc;
    char name[16];
    U16 contype;
    U32 conopts;
    U8 almLvl;
    U8 fill8;
    U16 privsize, confsize, statsize;
    void *priv, *conf, *stat;
    U8 channel, avail;
};

constexpr U32 tag(const char (&s)[5])
{
    return U32(U8(s[0])) << 24 | U32(U8(s[1])) << 16 | U32(U8(s[2])) << 8 | U32(U8(s[3]));
}

constexpr size_t kClasses = 16;
extern const DEDEF enttbl_[kClasses];
extern const FSMDEF fsmtable[kClasses + 1]; /* ends with a null class */

FSMCNTXT *fsmcreate(FSMCNTXT *parent, U32 typeTag, const char *name, Buffer *initMsg,
                    void *initRec = nullptr);
U32 fsmEvent(U32 event, Buffer *m, FSMCNTXT *machine);
/* An event with a record of the caller's and no message. */
U32 fsmEventRec(U32 event, void *rec, FSMCNTXT *machine);
/* fsmEvent with the caller's pair: the message an action did not take stays in it. */
U32 fsmDeliver(U32 event, FsmPair *pair);
void fsmdestroy(FSMCNTXT *machine);
/* An action's own move to `state` (where the next state depends on what the action found);
 * the class hears of it as of a row's. */
void fsmMove(FSMCNTXT *machine, U16 state, U32 event);
Buffer *fsmTake(FsmPair *pair);
U32 fsmNoop(U32, FsmPair *);
/* What an action returns to end its row there: the later actions and the next state are left
 * out (a step that could not be carried out keeps the machine where it was). */
constexpr U32 kFsmHold = 0x484F4C44u; /* "HOLD" */
/* The type of a class tag, or none. */
const FSMDEF *fsmType(U32 typeTag);

/* --- row tables as named cells ------------------------------------------------------------ */

constexpr U32 kStay = 0;

struct Cell {
    U16 event;
    FsmAction a1, a2, a3;
    U32 next;
};

constexpr EVN_ENTITY rangeRow(U32 lo, U32 hi, bool first)
{
    return EVN_ENTITY{nullptr, nullptr, nullptr, (first ? 0u : 0x80000000u) | lo << 16 | hi};
}

/* Rows of a state's table: per run of consecutive events a header and (run + 1) rows, then the
 * terminator. Cells are given in ascending event order. */
template <size_t N> constexpr size_t tupRows(const std::array<Cell, N> &c)
{
    size_t rows = 1;
    for (size_t i = 0; i < N; i++) {
        bool starts = i == 0 || c[i].event != c[i - 1].event + 1;
        rows += starts ? 3 : 1; /* header, the unused row of lo, the event; or one more event */
    }
    return N == 0 ? 2 : rows;
}

/* A state without cells: one (0, 0) header that ignores every event. */
template <size_t M, size_t N> constexpr std::array<EVN_ENTITY, M> tupEncode(const std::array<Cell, N> &c)
{
    std::array<EVN_ENTITY, M> t{};
    size_t at = 0;
    if (N == 0) {
        t[at++] = rangeRow(0, 0, true);
        t[at++] = EVN_ENTITY{fsmNoop, nullptr, nullptr, 0};
        return t;
    }
    for (size_t i = 0; i < N;) {
        size_t j = i;
        while (j + 1 < N && c[j + 1].event == c[j].event + 1)
            j++;
        U32 lo = c[i].event - 1u, hi = c[j].event + 1u;
        t[at++] = rangeRow(lo, hi, i == 0);
        t[at++] = EVN_ENTITY{fsmNoop, nullptr, nullptr, 0}; /* event lo: never dispatched */
        for (size_t k = i; k <= j; k++)
            t[at++] = EVN_ENTITY{c[k].a1, c[k].a2, c[k].a3, c[k].next};
        i = j + 1;
    }
    t[at++] = EVN_ENTITY{fsmNoop, nullptr, nullptr, 0};
    return t;
}

} // namespace tup

/* One state's row table from its cells. */
#define TUP_STATE_TABLE(name, ...)                                                                 \
    constexpr auto name##Cells = std::to_array<::tup::Cell>({__VA_ARGS__});                       \
    constexpr auto name = ::tup::tupEncode<::tup::tupRows(name##Cells)>(name##Cells)
/* A state that serves no event (a dead state). */
#define TUP_EMPTY_STATE(name)                                                                      \
    constexpr std::array<::tup::Cell, 0> name##Cells{};                                           \
    constexpr auto name = ::tup::tupEncode<2>(name##Cells)

#endif /* TUP_FSM_H */
