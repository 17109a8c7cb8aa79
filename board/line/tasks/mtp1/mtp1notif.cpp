// The notification entry points of level 1 and the hardware resource: each finds the port's
// channel record and calls the owner's callback with it. A notification nobody can take (no
// owner, no record, no callback) frees its descriptor instead of losing it, and says so once.
#include <stddef.h>

#include "mtp1_int.h"
#include "mtp1comm.h"
#include "rko/gpmem.h"
#include "rko/klog.h"

MTP1_NOTIF_STATS mtp1NotifStats;

namespace {

MTP1_CHAN *chan_of(UINT32 port)
{
    if (mtp1CommCtl == nullptr || port >= MTP1_NUM_CHAN_SLOTS)
        return nullptr;
    return mtp1CommCtl->chanTable[port];
}

// A descriptor that has no taker: a received one goes back to its pool (free_mem knows the
// pool of a descriptor), a transmitted one is freed as the owner would have freed it.
void orphan(const char *fn, UINT32 port, RXTXD *rxtxd, UINT32 *count)
{
    if (rxtxd != nullptr)
        free_mem(rxtxd);
    if ((*count)++ == 0)
        rko_log(fn, "no MTP1 channel to notify for port %u: descriptor freed", port);
}

}  // namespace

extern "C" void mtp1CommSuermNotif(UINT32 port)
{
    MTP1_CHAN *c = chan_of(port);
    if (c == nullptr || mtp1CommCtl->attachCtl.suermNotif == nullptr) {
        orphan("mtp1CommSuermNotif", port, nullptr, &mtp1NotifStats.lostMonitor);
        return;
    }
    mtp1CommCtl->attachCtl.suermNotif(c, c->ownerKey);
}

extern "C" void mtp1CommAermNotif(UINT32 port)
{
    MTP1_CHAN *c = chan_of(port);
    if (c == nullptr || mtp1CommCtl->attachCtl.aermNotif == nullptr) {
        orphan("mtp1CommAermNotif", port, nullptr, &mtp1NotifStats.lostMonitor);
        return;
    }
    mtp1CommCtl->attachCtl.aermNotif(c, c->ownerKey);
}

extern "C" void mtp1CommRxNotif(UINT32 port, RXTXD *rxtxd, UINT32 status)
{
    MTP1_CHAN *c = chan_of(port);
    if (c == nullptr || mtp1CommCtl->attachCtl.rxNotif == nullptr) {
        orphan("mtp1CommRxNotif", port, rxtxd, &mtp1NotifStats.lostRx);
        return;
    }
    mtp1CommCtl->attachCtl.rxNotif(c, c->ownerKey, rxtxd, status);
}

extern "C" void mtp1CommTxNotif(UINT32 port, RXTXD *rxtxd, UINT32 status)
{
    MTP1_CHAN *c = chan_of(port);
    if (c == nullptr || mtp1CommCtl->attachCtl.txNotif == nullptr) {
        orphan("mtp1CommTxNotif", port, rxtxd, &mtp1NotifStats.lostTx);
        return;
    }
    mtp1CommCtl->attachCtl.txNotif(c, c->ownerKey, rxtxd, status);
}
