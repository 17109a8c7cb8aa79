/*
 * MTP3's procedures wired together at start-up: link activation with its link test and its
 * connection messages, link availability and route control, the management and test message
 * entries, and the timer expiries.
 */
#ifndef MTP3_SN_PROC_H
#define MTP3_SN_PROC_H

#include "mtp3/sn.h"

void snProcInstall(void);
/* The connection messages of link activation (CSS, CNS, CNP, DLC) routed toward the link's
 * adjacent point with its SLC: ROK when routed. */
S16 snSendConMsg(SnLnkCb *lnk, U8 code);

#endif /* MTP3_SN_PROC_H */
