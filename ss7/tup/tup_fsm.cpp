// The machine engine: the classes and types, creation, dispatch over the range-encoded row
// tables, and destruction. Deliveries nest (an action may deliver to any machine); a machine
// destroyed by an action is not touched again by the deliveries under way on it.

#include "tup.h"
#include "tup_call.h"

#include <string.h>

namespace tup {

namespace {

constexpr U32 kHeaderBit = 0x80000000u;

// The deliveries under way, innermost first: fsmdestroy marks those of the machine it frees.
struct Frame {
    FSMCNTXT *m;
    bool dead;
    Frame *up;
};
Frame *frames;

struct FrameGuard {
    Frame f;
    explicit FrameGuard(FSMCNTXT *m) : f{m, false, frames} { frames = &f; }
    ~FrameGuard() { frames = f.up; }
};

// Each area starts aligned for any record it may hold.
constexpr U32 aligned(U32 n) { return (n + 7u) & ~7u; }
U32 blockSize(const FSMCNTXT *m)
{
    return aligned(sizeof(FSMCNTXT)) + aligned(m->confsize) + aligned(m->statsize) + m->privsize;
}

// The row of event `e` in a state's table, or none: the headers' ranges in turn, each serving
// the events strictly between its bounds, up to the terminator (a row without bit 31).
const EVN_ENTITY *rowOf(const EVN_ENTITY *t, U32 e)
{
    U32 h = 0;
    for (;;) {
        U32 lo = t[h].nextState_skipInd >> 16 & 0x7FFF, hi = t[h].nextState_skipInd & 0x7FFF;
        if (lo < e && e < hi)
            return &t[h + 1 + (e - lo)];
        U32 next = h + 1 + (hi > lo ? hi - lo : 0);
        if ((t[next].nextState_skipInd & kHeaderBit) == 0)
            return nullptr;
        h = next;
    }
}

} // namespace

// Class rows: type, trace bit, tag, context size, initial state, state table (the classes whose
// procedures are not built yet have none, so none of their machines can be made).
const DEDEF enttbl_[kClasses] = {
    {0, 1, tag("!lvd"), 0, LVD_UNCONFIGURED, &lvdStates},
    {1, 4, tag("!cir"), 0, CIR_CREATED, &cirStates},
    {2, 5, tag("!cni"), 0, 0x300, &cniStates},
    {3, 6, tag("!cno"), 0, 0x400, &cnoStates},
    {4, 7, tag("!grp"), 0, GRP_CREATED, &grpStates},
    {5, 7, tag("!gmi"), 0, 0x900, &gmiStates},
    {6, 7, tag("!gmo"), 0, 0xC00, &gmoStates},
    {7, 7, tag("!ghi"), 0, 0xA00, &ghiStates},
    {8, 7, tag("!gho"), 0, 0xD00, &ghoStates},
    {9, 7, tag("!gsi"), 0, 0xB00, &gsiStates},
    {10, 7, tag("!gso"), 0, 0xE00, &gsoStates},
    {11, 7, tag("!gri"), 0, 0xF00, &griStates},
    {12, 7, tag("!gro"), 0, 0x1000, &groStates},
    {13, 9, tag("!uls"), 0, ULS_CREATED, &ulsStates},
    {14, 10, tag("!dpc"), 0, 0x800, nullptr},
    {15, 8, tag("!lls"), 0, LLS_CREATED, &llsStates},
};

// Types: class, type, initial event, configuration, statistics and private sizes (a
// configuration kept decoded takes its record's room). The groups' private areas come with
// their procedures.
const FSMDEF fsmtable[kClasses + 1] = {
    {&enttbl_[0], 0, LVD_EV_CREATE, TUP_GEN_LEN, 0, sizeof(LVDPRIV), 0, tag("!dpc")},
    {&enttbl_[1], 0, CIR_EV_INIT, sizeof(TupCircCfg), TUP_CIRCSTS_LEN, sizeof(CIRPRIV), 0, 0},
    {&enttbl_[2], 0, 0x300, 0, 0, 0, 0, 0},
    {&enttbl_[3], 0, 0x400, 0, 0, 0, 0, 0},
    {&enttbl_[4], 0, GRP_EV_INIT, sizeof(TupGrpCfg), TUP_GRPSTS_LEN, sizeof(GRPPRIV), 0, 0},
    {&enttbl_[5], 0, 0x900, 0, 0, 0, 0, 0},
    {&enttbl_[6], 0, 0xC00, 0, 0, 0, 0, 0},
    {&enttbl_[7], 0, 0xA00, 0, 0, 0, 0, 0},
    {&enttbl_[8], 0, 0xD00, 0, 0, 0, 0, 0},
    {&enttbl_[9], 0, 0xB00, 0, 0, 0, 0, 0},
    {&enttbl_[10], 0, 0xE00, 0, 0, 0, 0, 0},
    {&enttbl_[11], 0, 0xF00, 0, 0, 0, 0, 0},
    {&enttbl_[12], 0, 0x1000, 0, 0, 0, 0, 0},
    {&enttbl_[13], 0, ULS_EV_INIT, sizeof(TupUSapCfg), TUP_USAPSTS_LEN, sizeof(ULSPRIV), 0, 0},
    {&enttbl_[14], 0, 0x800, 0, 0, 0, 0, 0},
    {&enttbl_[15], 1, LLS_EV_INIT, sizeof(TupNSapCfg), TUP_NSAPSTS_LEN, sizeof(LLSPRIV), 0, tag("!cir")},
    {nullptr, 0, 0, 0, 0, 0, 0, 0},
};

U32 fsmNoop(U32, FsmPair *) { return 0; }

Buffer *fsmTake(FsmPair *pair)
{
    Buffer *m = pair->msg;
    pair->msg = nullptr;
    return m;
}

const FSMDEF *fsmType(U32 typeTag)
{
    for (const FSMDEF *d = fsmtable; d->tcdef != nullptr; d++)
        if (d->tcdef->id == typeTag)
            return d;
    return nullptr;
}

FSMCNTXT *fsmcreate(FSMCNTXT *parent, U32 typeTag, const char *name, Buffer *initMsg, void *initRec)
{
    const FSMDEF *d = fsmType(typeTag);
    if (d == nullptr || d->tcdef->semtable == nullptr)
        return nullptr;
    Size size = aligned(sizeof(FSMCNTXT)) + aligned(d->confsize) + aligned(d->statsize) + d->privsize;
    Data *block = nullptr;
    if (SGetSBuf(0, 0, &block, size) != ROK || block == nullptr)
        return nullptr;
    memset(block, 0, size);
    FSMCNTXT *m = reinterpret_cast<FSMCNTXT *>(block);
    m->confsize = d->confsize;
    m->statsize = d->statsize;
    m->privsize = d->privsize;
    Data *area = block + aligned(sizeof(FSMCNTXT));
    m->conf = d->confsize ? area : nullptr;
    area += aligned(d->confsize);
    m->stat = d->statsize ? area : nullptr;
    area += aligned(d->statsize);
    m->priv = d->privsize ? area : nullptr;
    m->contype = static_cast<U16>(d->tcdef->type);
    m->staset = d->tcdef->semtable;
    m->stastate = d->tcdef->initstate;
    m->condirptr = parent;
    if (name != nullptr)
        strncpy(m->name, name, sizeof m->name - 1);
    {
        FrameGuard g(m);
        FsmPair p{m, initMsg, initRec}; /* the initial message stays the caller's */
        fsmDeliver(d->initevent, &p);
        if (g.f.dead) /* its initial event ended it */
            return nullptr;
    }
    m->contrcflags = 4;
    if (parent != nullptr) {
        m->conopts = parent->conopts;
        m->almLvl = parent->almLvl;
    }
    return m;
}

U32 fsmDeliver(U32 event, FsmPair *pair)
{
    FSMCNTXT *m = pair->machine;
    if (m == nullptr)
        return 0;
    const FSM_STATE_TBL *st = m->staset;
    if (st == nullptr || m->stastate < st->minState || m->stastate > st->maxState)
        return 0;
    const EVN_ENTITY *t = st->states[m->stastate - st->minState];
    if (traceFlags & kTrcProgress)
        tupAlarm(0, AL_TRACE, "%s (%p)  %04x %04x", m->name, static_cast<void *>(m), m->stastate,
                 static_cast<unsigned>(event));
    const EVN_ENTITY *row = t != nullptr ? rowOf(t, event) : nullptr;
    if (row == nullptr)
        return 0;
    FrameGuard g(m);
    U32 ret = 0;
    for (FsmAction a : {row->action1, row->action2, row->action3}) {
        if (a == nullptr)
            continue;
        ret = a(0, pair);
        if (g.f.dead || ret == kFsmHold)
            return ret;
    }
    U32 next = row->nextState_skipInd;
    if (next != kStay) {
        if (traceFlags & kTrcProgress)
            tupAlarm(0, AL_TRACE, "%s (%p) %04x --> %04x", m->name, static_cast<void *>(m),
                     m->stastate, static_cast<unsigned>(next));
        U16 from = m->stastate;
        m->stastate = static_cast<U16>(next);
        if (st->moved != nullptr && from != next)
            st->moved(m, from, event);
    }
    return ret;
}

U32 fsmEvent(U32 event, Buffer *m, FSMCNTXT *machine)
{
    FsmPair p{machine, m, nullptr};
    U32 r = fsmDeliver(event, &p);
    if (p.msg != nullptr) /* no action took it */
        SPutMsg(p.msg);
    return r;
}

U32 fsmEventRec(U32 event, void *rec, FSMCNTXT *machine)
{
    FsmPair p{machine, nullptr, rec};
    return fsmDeliver(event, &p);
}

void fsmMove(FSMCNTXT *machine, U16 state, U32 event)
{
    U16 from = machine->stastate;
    if (from == state)
        return;
    if (traceFlags & kTrcProgress)
        tupAlarm(0, AL_TRACE, "%s (%p) %04x --> %04x", machine->name, static_cast<void *>(machine), from, state);
    machine->stastate = state;
    if (machine->staset != nullptr && machine->staset->moved != nullptr)
        machine->staset->moved(machine, from, event);
}

void fsmdestroy(FSMCNTXT *machine)
{
    if (machine == nullptr)
        return;
    for (Frame *f = frames; f != nullptr; f = f->up)
        if (f->m == machine)
            f->dead = true;
    SPutSBuf(0, 0, reinterpret_cast<Data *>(machine), blockSize(machine));
}

} // namespace tup
