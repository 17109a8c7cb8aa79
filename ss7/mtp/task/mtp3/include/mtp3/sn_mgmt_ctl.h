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

/* Control subactions. */
#define SN_SA_ELMNT 1
#define SN_SA_USTA 3
#define SN_SA_TRC 4

/* Control actions. */
enum {
    SN_AC_ENA = 1, SN_AC_DIS = 2, SN_AC_SRT = 5, SN_AC_RMV = 7, SN_AC_INH = 8, SN_AC_UNINH = 9,
    SN_AC_RST = 10, SN_AC_LSACT = 11, SN_AC_LSDEACT = 12, SN_AC_FLCON = 14, SN_AC_FLCOFF = 15,
    SN_AC_BIND = 21, SN_AC_EMERG = 25, SN_AC_EMERGEND = 26, SN_AC_LPO = 27, SN_AC_LPR = 28
};

/* Link checkpoint property of the disabled mark (the others: mtp3/sn_lm.h users). */
#define SN_CHK_DIS 7

S16 SnMiLsnCntrlReq(Pst *pst, SnMngmt *m);
S16 SnMiLsnStaReq(Pst *pst, SnMngmt *m);
/* action 0 reads and clears, 1 reads only; above 1 is reported and taken as 1 */
S16 SnMiLsnStsReq(Pst *pst, Action action, SnMngmt *m);

#endif /* MTP3_SN_MGMT_CTL_H */
