/* Memory congestion: the free share of the SAP's region and pool moves the layer's level one
 * step per check by the general configuration's onset and abatement thresholds; a change is told
 * to the user SAP and raised as alarm 34. A SAP reports the higher of that level and its
 * queue's. */
#include "si_sup.h"

namespace {

/* the user SAP that hears of a change: the SAP itself, else the one of its variant */
SiCb *userOf(SiCb *cb)
{
    for (U16 i = 0; siSapLstPtr != nullptr && i < siCp.genCfg.nmbSaps; i++)
        if (siSapLstPtr[i] == cb)
            return cb;
    return siGetCbPtr(cb->cbCfg.swtch);
}

U8 nextLevel(U8 level, U16 pct)
{
    const U16 *m = siCp.genCfg.mCong; /* onset 1, abatement 1, onset 2, abatement 2, ... */
    switch (level) {
    case 0: return pct < m[0] ? 1 : 0;
    case 1: return pct < m[2] ? 2 : pct > m[1] ? 0 : 1;
    case 2: return pct < m[4] ? 3 : pct > m[3] ? 1 : 2;
    default: return pct > m[5] ? 2 : 3;
    }
}

} // namespace

S16 siChkRes(SiCb *cb)
{
    U32 units = 0, perUnit = 0;
    U16 pct = 0;
    QLen q = 0;
    if (SChkResExt(cb->pst.region, cb->pst.pool, &units, &perUnit, &pct, &q) == ROK) {
        U8 level = nextLevel(siCp.memCongLevel, pct);
        if (level != siCp.memCongLevel) {
            siCp.memCongLevel = level;
            SiCb *u = userOf(cb);
            if (u != nullptr && u->state == 1)
                SiUiSitCongInd(&u->pst, u->suId, u->spId, level);
            siGenAlarm(level, 34);
        }
    }
    cb->memoryLevel = siCp.memCongLevel;
    cb->congLevel = cb->queueLevel > siCp.memCongLevel ? cb->queueLevel : siCp.memCongLevel;
    return cb->congLevel;
}
