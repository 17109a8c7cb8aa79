// The set-up's association machine: states by events, one action per cell.
#include "sb_asm.h"

namespace sigtran {

namespace {

void down(SbAsm *a, U8 status, U8 cause)
{
    a->ops->stopTimer(a);
    a->state = SB_ST_CLOSED;
    a->released = true;
    a->ops->termInd(a, status, cause);
}

// The path after the one last sent to: resends alternate over the paths.
U8 nextPath(SbAsm *a)
{
    U8 n = a->nmbPaths > 0 ? a->nmbPaths : 1;
    a->lastSent = static_cast<U8>((a->lastSent + 1) % n);
    return a->lastSent;
}

U32 priRto(const SbAsm *a) { return a->path[a->pri].rto; }

void aIgnore(SbAsm *) {}

void aSendInit(SbAsm *a)
{
    a->rtxCnt = 0;
    a->lastSent = a->pri;
    if (!a->ops->sendInit(a, a->pri, 0)) {
        down(a, kSctStatusDown, kSctCauseInitFailed);
        return;
    }
    a->state = SB_ST_COOKIE_WAIT;
    a->ops->startTimer(a, SB_TMR_INIT, a->rtoInitial);
}

void aInitCollision(SbAsm *a) { a->ops->sendInitAck(a, false); }
void aInitRestart(SbAsm *a) { a->ops->sendInitAck(a, true); }

void aSdownAck(SbAsm *a)
{
    if (a->ops->sendSdownAck(a))
        a->rtxCnt++;
}

void aRcvInitAck(SbAsm *a)
{
    a->ops->stopTimer(a);
    a->lastSent = a->pri;
    if (!a->ops->sendCookie(a, a->pri)) {
        down(a, kSctStatusDown, kSctCauseInitFailed);
        return;
    }
    a->state = SB_ST_COOKIE_SENT;
    a->rtxCnt = 0;
    a->ops->startTimer(a, SB_TMR_COOKIE, priRto(a));
    a->ops->assocCfm(a); // the confirm goes as the COOKIE ECHO leaves
}

void aCookieAck(SbAsm *a) { a->ops->sendCookieAck(a); }

void aEstablish(SbAsm *a)
{
    a->ops->stopTimer(a);
    a->state = SB_ST_ESTABLISHED;
    a->rtxCnt = 0;
    a->ops->staInd(a, kSctStatusCommUp, kSctCauseNone);
}

void aCookieEstablish(SbAsm *a)
{
    a->ops->sendCookieAck(a);
    aEstablish(a);
}

void aRestart(SbAsm *a)
{
    a->ops->stopTimer(a);
    a->ops->restart(a);
    a->state = SB_ST_ESTABLISHED;
    a->rtxCnt = 0;
    a->ops->sendCookieAck(a);
}

// A resend of the INIT or COOKIE ECHO: the limit, the back-off, the next path. The attempt
// counts and the timer restarts even when the send fails, so the limit still ends it.
void resend(SbAsm *a, bool init)
{
    if (a->maxInitReTx != 0 && a->rtxCnt >= a->maxInitReTx) {
        down(a, kSctStatusInitFailed, kSctCauseInitFailed);
        return;
    }
    sbPathBackOff(&a->path[a->pri], a->rtoMax);
    U8 to = nextPath(a);
    if (init)
        a->ops->sendInit(a, to, 0);
    else
        a->ops->sendCookie(a, to);
    a->rtxCnt++;
    a->ops->startTimer(a, init ? SB_TMR_INIT : SB_TMR_COOKIE, priRto(a));
}

void aInitTimeout(SbAsm *a) { resend(a, true); }
void aCookieTimeout(SbAsm *a) { resend(a, false); }

// Stale Cookie: a new INIT asking for the staleness and a second more.
void aStale(SbAsm *a)
{
    a->rtxCnt++;
    if (a->maxInitReTx != 0 && a->rtxCnt > a->maxInitReTx) {
        a->ops->sendAbort(a, false);
        down(a, kSctStatusDown, kSctCauseInitFailed);
        return;
    }
    a->ops->stopTimer(a);
    a->lastSent = a->pri;
    a->ops->sendInit(a, a->pri, a->staleUs / 1000 + 1000);
    a->state = SB_ST_COOKIE_WAIT;
    a->rtxCnt = 1;
    a->ops->startTimer(a, SB_TMR_INIT, priRto(a));
}

void aPeerAbort(SbAsm *a) { down(a, kSctStatusDown, kSctCauseNone); }

void aUserAbort(SbAsm *a)
{
    a->ops->stopTimer(a);
    a->ops->sendAbort(a, true);
    a->state = SB_ST_CLOSED;
    a->released = true;
}

struct Action {
    void (*fn)(SbAsm *);
    const char *name;
};
#define A(f) {f, #f}
constexpr Action kIgn = A(aIgnore), kReq = A(aSendInit), kColl = A(aInitCollision),
                 kRst = A(aInitRestart), kSda = A(aSdownAck), kIack = A(aRcvInitAck),
                 kCack = A(aCookieAck), kEst = A(aEstablish), kCest = A(aCookieEstablish),
                 kRestart = A(aRestart), kT1i = A(aInitTimeout), kT1c = A(aCookieTimeout),
                 kStale = A(aStale), kPab = A(aPeerAbort), kUab = A(aUserAbort);
#undef A

// rows: the states in the order of kStateOf; columns: the events in their order
const Action kTable[kSbAsmStates][SB_EV_COUNT] = {
    // ASSOC_REQ INIT  INITACK COOKIE_DUP COOKIE_COLL COOKIE_RESTART COOKIEACK T1_INIT T1_COOKIE
    // STALE ABORT USER_ABORT
    /* CLOSED */ {kReq, kRst, kIgn, kCack, kCack, kRestart, kIgn, kIgn, kIgn, kIgn, kPab, kUab},
    /* COOKIE_WAIT */ {kIgn, kColl, kIack, kCest, kCest, kIgn, kIgn, kT1i, kIgn, kIgn, kPab, kUab},
    /* ESTABLISHED */
    {kIgn, kRst, kIgn, kCack, kCack, kRestart, kIgn, kIgn, kIgn, kIgn, kPab, kUab},
    /* COOKIE_SENT */ {kIgn, kColl, kIgn, kCest, kCest, kIgn, kEst, kIgn, kT1c, kStale, kPab, kUab},
    /* SDOWN_PEND */ {kIgn, kRst, kIgn, kCack, kCack, kRestart, kIgn, kIgn, kIgn, kIgn, kPab, kUab},
    /* SDOWN_SENT */ {kIgn, kRst, kIgn, kCack, kCack, kRestart, kIgn, kIgn, kIgn, kIgn, kPab, kUab},
    /* SDOWN_RCVD */ {kIgn, kRst, kIgn, kCack, kCack, kRestart, kIgn, kIgn, kIgn, kIgn, kPab, kUab},
    /* SDOWNACK_SENT */ {kIgn, kSda, kIgn, kSda, kSda, kSda, kIgn, kIgn, kIgn, kIgn, kPab, kUab},
    /* AWTDNS_RSP_COKIE */ {kIgn, kColl, kIgn, kIgn, kIgn, kIgn, kIgn, kIgn, kIgn, kIgn, kPab, kUab},
    /* AWTDNS_RSP_COOKIEACK */
    {kIgn, kRst, kIgn, kIgn, kIgn, kIgn, kIgn, kIgn, kIgn, kIgn, kPab, kUab},
};

constexpr U8 kStateOf[kSbAsmStates] = {
    SB_ST_CLOSED,     SB_ST_COOKIE_WAIT, SB_ST_ESTABLISHED,  SB_ST_COOKIE_SENT,
    SB_ST_SDOWN_PEND, SB_ST_SDOWN_SENT,  SB_ST_SDOWN_RCVD,   SB_ST_SDOWNACK_SENT,
    SB_ST_AWTDNS_RSP_COKIE, SB_ST_AWTDNS_RSP_COOKIEACK};

int rowOf(U8 state)
{
    for (int i = 0; i < kSbAsmStates; i++)
        if (kStateOf[i] == state)
            return i;
    return -1;
}

} // namespace

const char *sbAsmEventName(SbAsmEvent e)
{
    static const char *const kNames[SB_EV_COUNT] = {
        "SB_EV_ASSOC_REQ", "SB_EV_INIT",      "SB_EV_INITACK",   "SB_EV_COOKIE_DUP",
        "SB_EV_COOKIE_COLL", "SB_EV_COOKIE_RESTART", "SB_EV_COOKIEACK", "SB_EV_T1_INIT",
        "SB_EV_T1_COOKIE", "SB_EV_STALE",     "SB_EV_ABORT",     "SB_EV_USER_ABORT"};
    return e < SB_EV_COUNT ? kNames[e] : "?";
}

const char *sbAsmStateName(U8 state)
{
    static const char *const kNames[kSbAsmStates] = {
        "SB_ST_CLOSED",     "SB_ST_COOKIE_WAIT", "SB_ST_ESTABLISHED", "SB_ST_COOKIE_SENT",
        "SB_ST_SDOWN_PEND", "SB_ST_SDOWN_SENT",  "SB_ST_SDOWN_RCVD",  "SB_ST_SDOWNACK_SENT",
        "SB_ST_AWTDNS_RSP_COKIE", "SB_ST_AWTDNS_RSP_COOKIEACK"};
    int r = rowOf(state);
    return r < 0 ? nullptr : kNames[r];
}

const char *sbAsmCell(U8 state, SbAsmEvent e)
{
    int r = rowOf(state);
    return r < 0 || e >= SB_EV_COUNT ? nullptr : kTable[r][e].name;
}

const char *sbAsmRun(SbAsm *a, SbAsmEvent e)
{
    int r = rowOf(a->state);
    if (r < 0 || e >= SB_EV_COUNT) // a state no block can have: left alone
        return nullptr;
    const Action &act = kTable[r][e];
    act.fn(a);
    return act.name;
}

} // namespace sigtran
