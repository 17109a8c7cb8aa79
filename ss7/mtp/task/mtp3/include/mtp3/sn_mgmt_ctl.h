/*
 * The layer manager's control, status and statistics requests at MTP3. Each returns the result
 * the confirmation carries in elmntInst2 (0, or the refusal's number) and fills the status or
 * statistics area of `m`.
 */
#ifndef MTP3_SN_MGMT_CTL_H
#define MTP3_SN_MGMT_CTL_H

#include "mtp3/sn.h"

/* Results beside those of configuration (mtp3/sn_mgmt.h). */
#define SN_BAD_LNKNUM 33
#define SN_BAD_SUBACTION 34
#define SN_SRT_RUNNING 36

/* Control subactions and actions: SN_SA_*, SN_AC_* (mtp3/sn_mgmt.h). */

/* Link checkpoint property of the disabled mark (the others: mtp3/sn_lm.h users). */
#define SN_CHK_DIS 7

S16 SnMiLsnCntrlReq(Pst *pst, SnMngmt *m);
S16 SnMiLsnStaReq(Pst *pst, SnMngmt *m);
/* action 0 reads and clears, 1 reads only; above 1 is reported and taken as 1 */
S16 SnMiLsnStsReq(Pst *pst, Action action, SnMngmt *m);

#endif /* MTP3_SN_MGMT_CTL_H */
