/*
 * The association machine of the set-up: a table of the association states by the set-up
 * events, one action per cell. The actions change the association's state, counters and paths
 * and ask for everything else (packets, timers, the SCT user) through a table of functions, so
 * that the machine is the same on the board and in a test. A received COOKIE ECHO becomes one of
 * three events by its tags (RFC 4960 5.2.4): both tags those of the association (a duplicate:
 * COOKIE ACK, nothing restarted), only the own tag (a collision), or the tie tags (the peer
 * restarted); a cookie fitting none is dropped before the machine.
 */
#ifndef SIGTRAN_SB_ASM_H
#define SIGTRAN_SB_ASM_H

#include "sb_path.h"

namespace sigtran {

enum SbAsmEvent : U8 {
    SB_EV_ASSOC_REQ = 0, /* the user asks for an association */
    SB_EV_INIT,          /* an INIT from the peer of this association */
    SB_EV_INITACK,
    SB_EV_COOKIE_DUP,    /* a valid cookie with both tags of the association */
    SB_EV_COOKIE_COLL,   /* a valid cookie with the own tag only */
    SB_EV_COOKIE_RESTART,/* a valid cookie with the association's tie tags */
    SB_EV_COOKIEACK,
    SB_EV_T1_INIT,
    SB_EV_T1_COOKIE,
    SB_EV_STALE,         /* a Stale Cookie ERROR */
    SB_EV_ABORT,         /* an ABORT from the peer */
    SB_EV_USER_ABORT,    /* the user's termination request with its abort flag */
    SB_EV_COUNT
};
constexpr U8 kSbAsmStates = 10;
const char *sbAsmEventName(SbAsmEvent e);
const char *sbAsmStateName(U8 state); /* "SB_ST_CLOSED" ...; null for no state */

/* SCT status and causes the machine gives the user. */
constexpr U8 kSctStatusDown = 8, kSctStatusInitFailed = 11; /* termination indications */
constexpr U8 kSctStatusCommUp = 1;                            /* status indication */
constexpr U8 kSctCauseNone = 0, kSctCauseInitFailed = 6;

struct SbAsm;
/* What the actions ask for; each may fail (false), which the action then handles. */
struct SbAsmOps {
    bool (*sendInit)(SbAsm *a, U8 path, U32 cookiePreserve); /* the INIT (stored copy) */
    bool (*sendInitAck)(SbAsm *a, bool restart);             /* own tag, or a new one, tie tags */
    bool (*sendCookie)(SbAsm *a, U8 path);                   /* the COOKIE ECHO (stored copy) */
    bool (*sendCookieAck)(SbAsm *a);
    bool (*sendAbort)(SbAsm *a, bool user);                  /* user: cause 12, reason 0 */
    bool (*sendSdownAck)(SbAsm *a);
    void (*startTimer)(SbAsm *a, S16 evnt, U32 ms);
    void (*stopTimer)(SbAsm *a);
    void (*assocCfm)(SbAsm *a);                              /* as the COOKIE ECHO leaves */
    void (*staInd)(SbAsm *a, U8 status, U8 cause);
    void (*termInd)(SbAsm *a, U8 status, U8 cause);
    void (*restart)(SbAsm *a);                               /* the peer restarted: made anew */
};

struct SbAsm {
    U8 state;
    U32 rtxCnt;        /* sends of the current INIT or COOKIE ECHO beyond the first */
    U8 maxInitReTx;    /* 0: no limit */
    U16 rtoInitial, rtoMax; /* milliseconds */
    U32 staleUs;       /* SB_EV_STALE: the measure of staleness */
    U8 nmbPaths, pri, lastSent; /* the paths, the primary, where the last INIT went */
    SbPath path[SB_MAX_NET_ADDRS];
    const SbAsmOps *ops;
    void *user;
    bool released;     /* the action ended the association: the caller releases the block */
};

/* Runs the cell of the association's state and the event; returns the action's name. */
const char *sbAsmRun(SbAsm *a, SbAsmEvent e);
/* The action's name of a cell (for the tests: every cell is driven). */
const char *sbAsmCell(U8 state, SbAsmEvent e);

} // namespace sigtran

#endif /* SIGTRAN_SB_ASM_H */
