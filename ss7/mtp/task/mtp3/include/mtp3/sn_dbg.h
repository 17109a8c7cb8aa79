/*
 * Debug displays of MTP3's tables, printed on the console; nothing in the system calls them,
 * they are for use from the board's debugger.
 */
#ifndef MTP3_SN_DBG_H
#define MTP3_SN_DBG_H

#include "mtp3/sn.h"

void DisplayPstStructure(Pst *pst);
void DisplayAllRoutes(void);
void DisplayLinkSetInfo(U16 cmbId);
void DisplayLinkInfo(S16 link);
void DisplayAllRteInst(Dpc dpc);
void DisplaySLSAssignments(SnRteCb *rte);

#endif /* MTP3_SN_DBG_H */
