// The step decision: where a task stepped at pc stops next, from the instruction word by its
// primary opcode. Branches (16 bc, 18 b, 19 bclr/bcctr) stop at their target and, where the
// branch may fall through or returns there, at pc + 4; a call stepped over (s) stops only at
// pc + 4; a call stepped into (si) stops in the callee only inside the task's own code, so that no
// breakpoint lands in code every task shares. Everything else stops at pc + 4.
#include "rko/debug.h"

namespace {

const UINT32 kOpBc = 16, kOpB = 18, kOpXl = 19;
const UINT32 kXoBclr = 16, kXoBcctr = 528;

UINT32 primary(UINT32 w) { return w >> 26; }
bool aa(UINT32 w) { return (w & 2u) != 0; }
bool lk(UINT32 w) { return (w & 1u) != 0; }
UINT32 bo(UINT32 w) { return (w >> 21) & 0x1Fu; }
// BO 1z1zz: the branch is taken whatever the counter and the condition
bool always(UINT32 w) { return (bo(w) & 0x14u) == 0x14u; }

INT32 sext(UINT32 v, int bits)
{
    UINT32 m = 1u << (bits - 1);
    return (INT32)((v ^ m) - m);
}

bool own(const DBG_STEP_INFO *i, UINT32 a)
{
    return !i->kernel_task && a > i->code_start && a < i->code_end;
}

void one(DBG_STEP_PLAN *p, UINT32 a)
{
    p->count = 1;
    p->stop[0] = a;
}

// Two stops; a pair of one conditional step removes its other half when either is hit.
void two(DBG_STEP_PLAN *p, UINT32 a, UINT32 b, bool dual)
{
    if (a == b) {
        one(p, a);
        return;
    }
    p->count = 2;
    p->stop[0] = a;
    p->stop[1] = b;
    p->dual = dual ? 1 : 0;
}

void plan_b(UINT32 w, UINT32 pc, const DBG_STEP_INFO *i, DBG_STEP_PLAN *p)
{
    INT32 disp = sext(w & 0x03FFFFFCu, 26);
    UINT32 target = aa(w) ? (UINT32)disp : pc + (UINT32)disp;
    if (!i->into) {
        one(p, lk(w) ? pc + 4 : target);  // a call is stepped over; ba stops at its target
        return;
    }
    if (aa(w)) {
        one(p, target);
        return;
    }
    if (i->kernel_trap != nullptr && i->kernel_trap(w, pc)) {
        p->note = DBG_NOTE_TRAP;
        one(p, pc + 4);
        return;
    }
    if (own(i, pc)) {
        two(p, target, pc + 4, false);  // the callee, and the return later
        return;
    }
    p->note = DBG_NOTE_COMMON;
    one(p, pc + 4);
}

void plan_bc(UINT32 w, UINT32 pc, DBG_STEP_PLAN *p)
{
    INT32 disp = sext(w & 0xFFFCu, 16);
    UINT32 target = aa(w) ? (UINT32)disp : pc + (UINT32)disp;
    two(p, target, pc + 4, true);
}

// bclr and bcctr: the target is in the saved LR or CTR.
void plan_xl_branch(UINT32 w, UINT32 pc, UINT32 target, const DBG_STEP_INFO *i,
                    DBG_STEP_PLAN *p)
{
    target &= ~3u;
    if (lk(w)) {
        if (!i->into) {
            one(p, pc + 4);
        } else if (own(i, target)) {
            two(p, target, pc + 4, false);
        } else {
            p->note = DBG_NOTE_COMMON;
            one(p, pc + 4);
        }
        return;
    }
    if (always(w))
        one(p, target);
    else
        two(p, target, pc + 4, true);
}

}  // namespace

extern "C" void dbg_step_plan(UINT32 word, UINT32 pc, const DBG_STEP_INFO *info,
                              DBG_STEP_PLAN *plan)
{
    *plan = DBG_STEP_PLAN{};
    switch (primary(word)) {
    case kOpB:
        plan_b(word, pc, info, plan);
        return;
    case kOpBc:
        plan_bc(word, pc, plan);
        return;
    case kOpXl: {
        UINT32 xo = (word >> 1) & 0x3FFu;
        if (xo == kXoBclr)
            plan_xl_branch(word, pc, info->lr, info, plan);
        else if (xo == kXoBcctr)
            plan_xl_branch(word, pc, info->ctr, info, plan);
        else
            one(plan, pc + 4);  // the condition-register operations and isync fall through
        return;
    }
    default:
        one(plan, pc + 4);
        return;
    }
}
