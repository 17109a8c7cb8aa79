// The mtp module's hash-list search and insert over the family's lists, and its timer wheel.

#include "mtpcm/cm_mtp.h"

#include "cmfam/cm_fam.h"

inline namespace cmmtp {

U8 *cmHshLstSrch(HshLstCp *hLstCp, U16 len, const U8 *id, U16 idx)
{
    if (len == 0) {
        SError(ECMMTP_SRCH, 0);
        return nullptr;
    }
    if (id == nullptr)
        return nullptr;
    return cmfam::cmHshLstSrch(hLstCp, len, id, idx);
}

S16 cmHshLstInsert(HshLstCp *hLstCp, U8 *member)
{
    HshLstEnt *e = cmHshLstEntOf(hLstCp, member);
    if (e->len == 0 || hLstCp->hl == nullptr || hLstCp->size == 0) {
        SError(ECMMTP_INSERT, 0);
        return RFAILED;
    }
    return cmfam::cmHshLstInsertFresh(hLstCp, member);
}

/* the wheel reports nothing here */
void cmPlcCbTq(CmTmrArg *arg) { cmfam::tqbin::cmPlcCbTq(arg, nullptr); }
void cmRmvCbTq(CmTmrArg *arg) { cmfam::tqbin::cmRmvCbTq(arg, nullptr); }
void cmPrcTmr(CmTqCp *tqCp, CmTqType *tq, CmTqFunc func) { cmfam::tqbin::cmPrcTmr(tqCp, tq, func, nullptr); }

} // namespace cmmtp
