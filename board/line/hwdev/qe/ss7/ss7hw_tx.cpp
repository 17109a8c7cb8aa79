// The hardware resource's transmit path: the software queue of up to 65 units in front of the
// level-1 rings (one queue per MCC, so a full ring holds back later units of every channel in
// order) and the completion that hands a unit back to the owner and drains the queue.
#include <stddef.h>

#include "rko/mtp1info.h"
#include "plat/ram.h"
#include "rko/klog.h"
#include "rko/ss7hw.h"
#include "rko/ss7lev1.h"
#include "rko/vsock.h"

namespace {

const UINT32 kOwner = RKO_ID('S', 'S', '7', 'H');

void count_fail(RESCTX *r, UINT32 status, UINT32 param)
{
    r->txFail++;
    r->txFailLastReason = status;
    r->txFailLastParam = param;
}

SS7CTX *ctx_of(RESCTX *r)
{
    return static_cast<SS7CTX *>(plat_ram_ptr(r->lowerKey));
}

}  // namespace

extern "C" void ss7hwTx(UINT32 h, RXTXD *rxtxd, UINT32 *status)
{
    RESCTX *r = checkResource("ss7hwTx", h, RES_STATE_ACTIVE, 1, status);
    if (r == nullptr)
        return;
    SS7HWPRIV *p = static_cast<SS7HWPRIV *>(r->pResPrivate);
    GPLQ *q = &p->rxtxdQue.queue;
    if (q->lcount != 0) {
        // queued units keep their order behind what is on the rings
        if (q->lcount >= SS7HW_TXQ_MAX) {
            // met and handled by the owner, who holds the unit until the ring drains: counted
            SS7CPORT *cp = ss7Lev1CPort(rxtxd->ifNum);
            if (cp != nullptr)
                cp->txFull++;
            count_fail(r, MTP1_ERR_TX_FULL, q->lcount);
            *status = MTP1_ERR_TX_FULL;
            return;
        }
        ins_tail_own(rxtxd, &p->rxtxdQue, kOwner);
        *status = 0;
        return;
    }
    UINT32 st = ss7Lev1Tx(ctx_of(r), rxtxd);
    if (st == MTP1_ERR_TX_FULL) {
        ins_tail_own(rxtxd, &p->rxtxdQue, kOwner);
        st = 0;
    } else if (st != 0) {
        count_fail(r, st, rxtxd_handle(rxtxd));
    }
    *status = st;
}

extern "C" void ss7hwTxComplete(RESCTX *r, RXTXD *rxtxd, UINT32 status)
{
    SS7HWPRIV *p = static_cast<SS7HWPRIV *>(r->pResPrivate);
    if (status == 0) {
        r->txFrames++;
        r->txBytes += rxtxd->length;
    } else {
        count_fail(r, status, rxtxd_handle(rxtxd));
    }
    mtp1CommTxNotif(rxtxd->ifNum, rxtxd, status);
    if (r->lowerKey == 0)
        return;
    // the freed ring slot takes the queue's head, and more while the ring has room
    RXTXD *next;
    while ((next = static_cast<RXTXD *>(del_head_own(&p->rxtxdQue, kOwner))) != nullptr) {
        UINT32 st = ss7Lev1Tx(ctx_of(r), next);
        if (st == 0)
            continue;
        if (st == MTP1_ERR_TX_FULL) {
            ins_head_own(next, &p->rxtxdQue, kOwner);
            break;
        }
        rko_log("ss7hwTxComplete", "Sending Queue'd RXTXD [0x%08X]", st);
        count_fail(r, st, rxtxd_handle(next));
        mtp1CommTxNotif(next->ifNum, next, st);
        break;
    }
}
