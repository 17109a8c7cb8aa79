// "$mailbox": owner of resource type 16 and its one resource "MailBox". Frames never pass
// through this task; the resource only counts enables, refuses to go away, and completes a
// sender's transmission in the sender's task once the receiver took the frame.
#include <string.h>

#include "plat/ram.h"
#include "rko/gpmem.h"
#include "rko/klog.h"
#include "rko/mailbox.h"
#include "rko/mrg.h"
#include "rko/rkoctx.h"
#include "rko/svcq.h"
#include "rko/vsock.h"

// Sets up the mailbox resource once and then serves the task's queue, while the resource
// operations are called through the pointers that mailCreate installs. The operations let
// checkResource validate the handle and state first, and report their result through the status
// argument. The main work is in mailRxComplete, which takes a delivered or refused frame off the
// sending socket's pending list and gives the descriptor back to its owner. This pointer and
// rkoctx.rkomailinfo name the same information block, which also holds the resource and socket
// lists. A startup step that fails is logged and puts the task on hold.
MAILINFO *pMailInfo;

namespace {

// Offset of the link by which a descriptor hangs on its socket's txPending list; del_elem needs it
// to find that link inside the descriptor.
const UINT32 kTxPending = offsetof(RXTXD, vsockTxPending);

void hold_self(void)
{
    rko_task_hold(nullptr, nullptr);
}

}  // namespace

// The operations are installed before the private area is allocated, so a failed allocation
// returns an error with pResPrivate not yet set.
extern "C" UINT32 mailCreate(void *res, void *param)
{
    RESCTX *r = static_cast<RESCTX *>(res);
    r->resTx = mailTx;
    r->resAttach = mailAttach;
    r->resDetach = mailDetach;
    r->resEnable = mailEnable;
    r->resDisable = mailDisable;
    r->resDestroy = mailDestroy;
    r->resEnableVSock = mailEnableVSock;
    r->resDisableVSock = mailDisableVSock;
    r->resCmpltVSock = mailCmpltVSock;
    r->maskCmpltVSock = MAIL_CMPLT_MASK;
    r->resInfo = infoResourceUnsupported;
    MAILPRIV *p = static_cast<MAILPRIV *>(mem_alloc_z(sizeof(MAILPRIV), MEM_TYPE_GENERAL));
    if (p == nullptr) {
        vsockSystemError(0, MAIL_ERR_NO_MEMORY, "mailCreate", "Private Area Memory Alloc Failure");
        return MAIL_ERR_NO_MEMORY;
    }
    if (param != nullptr)
        p->mailCfg = *static_cast<MAILCFG *>(param);
    r->pResPrivate = p;
    return 0;
}

// Does nothing with the frame: an active resource accepts it with status 0, otherwise
// checkResource has the last word on the status.
extern "C" void mailTx(UINT32 hResource, RXTXD *pRxtxd, UINT32 *status)
{
    if (checkResource("mailTx", hResource, RES_STATE_ACTIVE, RES_LOWER_ANY, status) != nullptr)
        *status = 0;
}

extern "C" void mailAttach(UINT32 hResource, char *resName, RESADDR *pAddr, UINT32 *hAttach,
                           UINT32 *status)
{
    RESCTX *r = checkResource("mailAttach", hResource, RES_STATE_CREATED, RES_LOWER_ANY, status);
    if (r == nullptr)
        return;
    if (hAttach != nullptr)
        *hAttach = 0;
    r->state = RES_STATE_DISABLE;
    *status = 0;
    // Enables that came before the attach were only counted. With the state now at disabled, this
    // call activates the resource without counting again: two early enables leave enaCount at 2.
    if (r->enaCount != 0) {
        mailEnable(hResource, status);
        if (*status != 0)
            vsockSystemError(0, *status, "mailAttach", "Enable Resource Failure");
    }
}

extern "C" void mailEnable(UINT32 hResource, UINT32 *status)
{
    RESCTX *r = checkResource("mailEnable", hResource, RES_STATE_ANY, RES_LOWER_ANY, status);
    if (r == nullptr)
        return;
    // The enable that takes the resource from disabled to active is not counted; those in the
    // created or active state are. After startup the resource is therefore active with enaCount 0,
    // and two further enables make it 2.
    switch (r->state) {
    case RES_STATE_CREATED:
    case RES_STATE_ACTIVE:
        r->enaCount++;
        *status = 0;
        break;
    case RES_STATE_DISABLE:
        r->state = RES_STATE_ACTIVE;
        *status = 0;
        break;
    default:
        vsockSystemError(0, MAIL_ERR_STATE, "mailEnable", "Invalid State");
        *status = MAIL_ERR_STATE;
        break;
    }
}

extern "C" void mailDisable(UINT32 hResource, UINT32 *status)
{
    RESCTX *r = checkResource("mailDisable", hResource, RES_STATE_ACTIVE, RES_LOWER_ANY, status);
    if (r == nullptr)
        return;
    // Refused at zero because the decrement would otherwise wrap the unsigned count.
    if (r->enaCount == 0) {
        vsockSystemError(0, MAIL_ERR_STATE, "mailDisable", "enable count already zero");
        *status = MAIL_ERR_STATE;
        return;
    }
    // Lowers the count only. The resource stays active even when the count reaches zero, so later
    // sockets need no new activation.
    r->enaCount--;
    *status = 0;
}

// With a valid handle the answer is MAIL_ERR_STATE whatever the state is, and nothing in the
// resource changes; mailDestroy follows the same rule.
extern "C" void mailDetach(UINT32 hResource, UINT32 hAttach, UINT32 *status)
{
    if (checkResource("mailDetach", hResource, RES_STATE_ANY, RES_LOWER_ANY, status) == nullptr)
        return;
    vsockSystemError(0, MAIL_ERR_STATE, "mailDetach", "Mailbox Resource can never be detached");
    *status = MAIL_ERR_STATE;
}

extern "C" void mailDestroy(UINT32 hResource, UINT32 *status)
{
    if (checkResource("mailDestroy", hResource, RES_STATE_ANY, RES_LOWER_ANY, status) == nullptr)
        return;
    vsockSystemError(0, MAIL_ERR_STATE, "mailDestroy", "Mailbox Resource can never be destroyed");
    *status = MAIL_ERR_STATE;
}

extern "C" void mailEnableVSock(UINT32 hResource, UINT32 hVSock, UINT32 *status)
{
    if (checkResource("mailEnableVSock", hResource, RES_STATE_ANY, RES_LOWER_ANY, status) != nullptr)
        *status = 0;
}

extern "C" void mailDisableVSock(UINT32 hResource, UINT32 hVSock, UINT32 *status)
{
    if (checkResource("mailDisableVSock", hResource, RES_STATE_ANY, RES_LOWER_ANY, status) !=
        nullptr)
        *status = 0;
}

// For a taken frame, userkey is the handle of the sender's descriptor. Another completion type is
// logged and leaves the descriptor as it was.
extern "C" void mailCmpltVSock(UINT32 hResource, UINT32 hVSock, UINT32 typeCmplt, UINT32 userkey,
                               UINT32 status)
{
    if (typeCmplt == RES_CMPLT_RXTAKEN) {
        mailRxComplete(hResource, rxtxd_from_handle(userkey), status);
        return;
    }
    rko_log("mailCmpltVSock", "unknown completed type [0x%08X] [VSOCK 0x%08X]", typeCmplt, hVSock);
}

extern "C" void mailRxComplete(UINT32 hResource, RXTXD *pRxtxd, UINT32 status)
{
    static const char fn[] = "mailRxComplete";
    // The id words of descriptor and socket are checked before anything is changed, since both are
    // reached through handles.
    if (pRxtxd == nullptr || pRxtxd->txdId != RXTXD_TXD_ID) {
        rko_log(fn, "Error: RXTXD 0x%08X Invalid", rxtxd_handle(pRxtxd));
        return;
    }
    VSOCKCTX *s = vsock_from_handle(pRxtxd->hVSock);
    if (s == nullptr || s->vsockId != VSOCK_ID) {
        rko_log(fn, "Error: VSOCK 0x%08X Invalid", pRxtxd->hVSock);
        return;
    }
    if (status == 0) {
        s->txFrames++;
        // origLen has to be read here, as it is cleared further down.
        s->txBytes += pRxtxd->origLen;
    } else {
        s->lastError = status;
        s->txFail++;
    }
    // The pending list and the callback belong to the socket's owner. A call from another task
    // stops here, before it can touch either.
    TCB *me = rko_task_getcurr();
    if (me != s->ownerTCB) {
        rko_log(fn, "Error: TCB [0x%08X] is not VSOCK [0x%08X] owner", plat_ram_addr(me),
                vsock_handle(s));
        return;
    }
    // Unlinks the descriptor only if it is found on this list; removing one that is not there
    // would damage the links and the count.
    for (RXTXD *p = static_cast<RXTXD *>(s->txPending.head); p != nullptr;
         p = static_cast<RXTXD *>(p->vsockTxPending.flink)) {
        if (p == pRxtxd) {
            del_elem(pRxtxd, &s->txPending, kTxPending);
            break;
        }
    }
    rxtxd_txpending(pRxtxd, 0, RXTXD_TXP_NONE);
    rxtxd_issue_txnotif(pRxtxd, status);
    // the payload now belongs to the receiver: the data window must not point into it any more
    pRxtxd->hVSock = 0;
    pRxtxd->pOrigData = nullptr;
    pRxtxd->origLen = 0;
    // From here the descriptor has a new owner or is gone: it is freed if the sender asked for
    // that or has no callback, otherwise the callback receives it and has to free or reuse it. It
    // must not be used below.
    if ((pRxtxd->flags & RXTXD_FLAG_FREE_ON_TX) || s->userNotif == nullptr) {
        rxtxd_deallocate(pRxtxd);
    } else {
        s->userNotif(s->attachKey, VSOCK_NOTIF_TXCOMPLETE, pRxtxd, status);
    }
    // A disable that had to wait for outstanding frames finishes with the last of them. Coming
    // after the frame's own notification, it lets the owner hear TXCOMPLETE before DISABLED.
    if (s->state == VSOCK_PEND_TXDISABLE && s->txPending.lcount == 0) {
        s->state = VSOCK_DISABLED;
        if (s->userNotif != nullptr)
            s->userNotif(s->attachKey, VSOCK_NOTIF_DISABLED, nullptr, 0);
    }
}

extern "C" void tsk_mail(void)
{
    static const char fn[] = "tsk_mail";
    TCB *me = rko_task_getcurr();
    MAILINFO *info = static_cast<MAILINFO *>(mem_alloc_z(sizeof(MAILINFO), MEM_TYPE_GENERAL));
    if (info == nullptr) {
        rko_log(fn, "Allocating MAIL Info Structure: 0x%08X", MAIL_ERR_NO_MEMORY);
        hold_self();
        return;
    }
    // The id is written before the block is published, because the console commands take a block
    // without it for a task that is not running.
    memcpy(info->mailInfoID, MAIL_INFO_ID, sizeof info->mailInfoID);
    rkoctx.rkomailinfo = info;
    pMailInfo = info;

    // The pool hangs on the socket layer's root block, so that layer has to be initialized first;
    // a missing root takes the same error path as a failed pool.
    RCSCTX *root = pResourceCtx;
    UINT32 st = root != nullptr ? rxtxd_pool_create(&root->mailboxRxtxdPool, 0, nullptr,
                                                    const_cast<char *>(MAIL_POOL_NAME))
                                : VSOCK_ERR_NO_MEMORY;
    if (st != 0) {
        rko_log(fn, "Error: 0x%08X creating Mailbox Rxtxd Pool", st);
        hold_self();
        return;
    }
    // Has to precede createResource, which finds mailCreate by the resource type. The two lists
    // live in the information block, so that block must stay allocated.
    st = registerResource(RESTYPE_MAILBOX, mailCreate, nullptr, me, &info->mailResList,
                          &info->mailVsockList);
    if (st != 0) {
        rko_log(fn, "Register MAIL Resource Failed");
        rko_log(fn, "Register MAIL Resources Error: 0x%08X", st);
        hold_self();
        return;
    }
    MAILCFG cfg = {};
    UINT32 h = 0;
    st = createResource(const_cast<char *>(MAIL_RES_NAME), RESTYPE_MAILBOX, &cfg, &h);
    if (st != 0) {
        rko_log(fn, "Create MAIL HW Resource Failed");
        hold_self();
        return;
    }
    RESCTX *r = res_from_handle(h);
    UINT32 hAttach = 0;
    // With no enable counted yet, the attach leaves the resource disabled, and the resEnable after
    // it makes it active.
    mailAttach(h, const_cast<char *>(""), nullptr, &hAttach, &st);
    if (st == 0)
        r->resEnable(h, &st);
    if (st != 0) {
        rko_log(fn, "Attach MAIL Resource to Level 1 Failed");
        rko_log(fn, "Start MAIL Resources Error: 0x%08X", st);
        hold_self();
        return;
    }
    // The console set is added only once the resource is up, so a failed start leaves no "mail"
    // commands.
    mail_cmds();
    for (;;)
        rko_svcq_rcvd(rko_svcq_read());
}
