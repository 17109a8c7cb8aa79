/*
 * MTP3's unsolicited status and trace indications toward its layer manager, chosen by the
 * post's selector: 0 packed for the host (events 66 and 72), 2 the board's local stack manager
 * (status as alarm texts numbered 0x4700 + event, traces as the raw record); and the numeric
 * management entry that drives the layer's requests from a plain buffer.
 */
#ifndef MTP3_SN_LMIND_H
#define MTP3_SN_LMIND_H

#include "mtp3/sn.h"

#define SN_ALRM_BASE 0x4700
#define SN_LOCAL_TRC_LEN (3 + SN_MGMT_LEN) /* reserved octets, then the whole record */

S16 SnMiLsnStaInd(Pst *pst, SnMngmt *usta);
S16 SnMiLsnTrcInd(Pst *pst, SnMngmt *trc);
/* The local stack manager's share. */
S16 SmMiLsnStaInd(Pst *pst, SnMngmt *usta);
S16 SmMiLsnTrcInd(Pst *pst, SnMngmt *trc);
/* The alarm text of a status record (what SmMiLsnStaInd raises); `out` of `size` octets. */
void snAlarmText(const SnMngmt *usta, char *out, U32 size);

/* Numeric management: request type 1, 3, 5, 10, 33 configure from the buffer, 101 to 155 the
 * control, status and statistics of the table; the request's result, 3 for an unknown type. */
S16 rkowrap_nmg(U16 elemId, U8 rqstType, Buffer *pBuf, U16 *pLen, U32 *pRvalu, U8 board);

/* The indications as MTP3's status and trace hooks. */
void snLmIndInstall(void);

#endif /* MTP3_SN_LMIND_H */
