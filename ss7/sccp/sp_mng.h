/*
 * SCCP management as the lower interface, the timers and the configuration see it: messages
 * received, MTP3's news about remote signalling points, and the tests of remote subsystems.
 */
#ifndef SP_MNG_H
#define SP_MNG_H

#include "sp_cl.h"

/* The data part of a management message, decoded. */
struct SpMngtData {
    U8 format, aSsn, smi;
    U32 aPc;
};

/* 0, or 255 when m does not hold a management message (dlen: 3-octet point codes). */
S16 spDecMngtData(U8 dlen, SpMngtData *d, Buffer *m);
/* A class-0 UDT or XUDT between management subsystems (SSN 1); m is its data part. */
void spLiHndlMngt(SpUdCb *ucb, Buffer *m);
/* Subsystem ssn (1: the SCCP) at apc is allowed; opc sent the news. */
void spHndlSSA(SpNSapCb *nSap, U32 opc, U32 apc, U8 ssn);
/* MTP3: apc inaccessible, accessible, its SCCP unavailable, congested at prior (0 ended),
 * through own point code opc. */
void spMngtPause(SpNSapCb *nSap, U32 apc, U32 opc);
void spMngtResume(SpNSapCb *nSap, U32 apc, U32 opc);
void spMngtUnavail(SpNSapCb *nSap, U32 apc);
void spMngtCong(SpNSapCb *nSap, U32 apc, U32 opc, U8 prior);
/* The point is accessible again; its subsystems are tested. */
void spResumeSS(SpRteCb *r);
/* wheel expiries: a remote subsystem's tests, a user SAP's timer */
void spSsnCbTmrEvnt(PTR cb, S16 evnt);
void spSapCbTmrEvnt(PTR cb, S16 evnt);
void spStartSapTmr(SpSapCb *sap, U16 val);
/* A remote subsystem's status test started (a new primary tests what it was told is
 * prohibited) or stopped (a backup tests nothing). */
void spStartSst(SpSsnCb *s);
void spStopSst(SpSsnCb *s);
/* Before a route goes: its tests leave the wheel. */
void spStopRteTmrs(SpRteCb *r);

#endif /* SP_MNG_H */
