/*
 * Temporary destinations: a member of a cluster route that a peer's TFP, TFR or TFC names gets
 * a route of its own, a copy of the cluster route over copies of its link sets under a
 * temporary combined link set (0xFF00 to 0xFFFD), until all those link sets are allowed again.
 * The blocks come from an allocation that fails back: a full table means the message is
 * handled as if the destination had no route, never a held task.
 */
#ifndef MTP3_SN_TMP_H
#define MTP3_SN_TMP_H

#include "mtp3/sn.h"

#define SN_TMP_FIRST 0xFF00
#define SN_TMP_IDS 254
#define SN_TMP_NONE 0xFFFF

void snInitTmpClsIDs(void);
/* The lowest free number, marked in use; SN_TMP_NONE when all are. */
U16 snGetTmpClsID(void);
/* Frees a number of 0xFF00 .. 0xFFFD; other values change nothing. */
void snFreeTmpClsID(U16 clsId);
/* A combined link set of a temporary destination (0xFF00 .. 0xFFFE). */
Bool snIsTmpCls(U16 cmbLnkSetId);

/* The cluster route of `dpc` by the configured masks in order, then the DPC-0 route. */
void snFindPartialRoute(SnRteCp *cp, SnRteCb **ppRteCb, Dpc dpc, Dpc opc, U8 dir);
/* The temporary destination for `dpc` made from the cluster route; null through ppNewRteCb
 * when it cannot be made (the reason printed). */
void snCreateTempDest(SnRteCp *cp, SnLnkSetCp *scp, SnRteCb *pRteCb, SnRteCb **ppNewRteCb,
                      Dpc dpc);
/* Removes a temporary destination with its link-set copies (nothing for null). */
void snDelTempDest(SnRteCp *cp, SnLnkSetCp *scp, SnRteCb *pRteCb);
/* No link set of the combined link set has a TFP or TFR flag. */
Bool snAllLnkSetsAllowed(SnLnkSetCp *scp, U16 cmbLnkSetId);

#endif /* MTP3_SN_TMP_H */
