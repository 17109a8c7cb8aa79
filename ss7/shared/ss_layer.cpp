// Layer registration: the layer control block and its three ports (host, mailbox, mate board),
// each a socket whose notifications find the port again through a 32-bit attach key.

#include "ss_rtint.h"

#include "rko/fmt.h"

#include <stdio.h>
#include <string.h>

namespace {

// Sets up a layer's host, mailbox and inter-board ports and routes what their sockets report.
// SRegTsk runs add_task, which builds a control block, opens each port's socket through openSocket
// and links the finished block into ssRt.lcbs. Keys are table positions plus one, so key 0 never
// names a port. After that control arrives through ssPortNotif: an attach notification enables the
// socket, the enable notification marks the port usable and starts ssPump, and received or sent
// frames go to ssRecv and ssTxDone. SRegIpRoute has to run before SRegTsk, because add_task copies
// the upcall into the new mailbox port.
VPC *portOfKey(U32 key)
{
    if (key == 0 || key > ssRt.numPorts)
        return nullptr;
    return ssRt.ports[key - 1];
}

// The key is the count after the increment: the first port lands in slot 0 and gets key 1, which
// portOfKey turns back into slot 0. A full table refuses the port and leaves its key untouched.
bool keepPort(VPC *vpc)
{
    if (ssRt.numPorts >= SS_MAX_PORTS)
        return false;
    ssRt.ports[ssRt.numPorts++] = vpc;
    vpc->attachKey = ssRt.numPorts;
    return true;
}

// Fills in what differs by port type before a socket exists. Mailbox and inter-board ports have
// their own get-queue-id routine, but the inter-board port shares the host's routine for saving
// one.
void initPort(VPC *v, LCB *lcb, U32 type, const char *name)
{
    v->vportType = type;
    v->lcb = lcb;
    ssCopyName(v->name, name, sizeof v->name);
    if (type == SS_VP_MBOX) {
        v->saveQueueId = ssMboxSaveQ;
        v->getQueueId = ssMboxGetQ;
    } else if (type == SS_VP_IBC) {
        v->saveQueueId = ssHostSaveQ;
        v->getQueueId = ssIbcGetQ;
    } else {
        v->saveQueueId = ssHostSaveQ;
        v->getQueueId = ssHostGetQ;
    }
}

// Error numbers for the steps of openSocket, in the order they can fail. A port opened without a
// send limit passes 0 for prop, since that step is skipped.
struct PortErr {
    int create, prop, mem, attach;
};

// Creates and attaches a port's socket; on failure the port keeps hVsock 0.
void openSocket(VPC *v, const char *sockName, U32 resType, const char *resName, U32 demux,
                const PortErr &err, bool setLimit)
{
    const SsIo *io = ssRt.io;
    U32 h = 0;
    U32 st = io->sockCreate(&h, sockName);
    // A zero handle counts as failure even with a good status, because add_task reads hVsock 0 as
    // "no socket".
    if (st != 0 || h == 0) {
        // The error number also selects the text: 857 is the host port, 1261 the mailbox, and
        // anything else is reported as inter-board.
        ssInternal(err.create,
                   err.create == 857    ? "creating HBUS Vsock"
                   : err.create == 1261 ? "creating Mailbox Vsock"
                                        : "creating IBC Vsock",
                   sockName, static_cast<long>(st));
        return;
    }
    if (setLimit && (st = io->sockSetTxLimit(h, v->maxSends)) != 0) {
        ssInternal(err.prop, "Setting HBUS Vsock Property", sockName, static_cast<long>(st));
        io->sockDestroy(h);
        return;
    }
    // The port must be in the table before the pool and the attach below, since both are given the
    // key that keepPort assigns.
    if (!keepPort(v)) {
        ssInternal(err.mem, "Cannot allocate memory", sockName, 0);
        io->sockDestroy(h);
        return;
    }
    // Stored before the attach, because ssPortNotif enables the socket through this field when the
    // attach notification arrives.
    v->hVsock = h;
    if (resType == SS_RES_MAILBOX)
        demux = h; // a mailbox socket is addressed by its own handle
    if (resType == SS_RES_UDP) {
        // the receive pool drives the flow control between boards; without it only that is lost
        POOLPARM parm;
        memset(&parm, 0, sizeof parm);
        parm.bufcnt = 2048;
        // The pool callback gets the 32-bit key widened to a pointer, not the address of the port.
        parm.userkey = reinterpret_cast<void *>(static_cast<uintptr_t>(v->attachKey));
        parm.ptable.event[0] = {65535, 1024};
        parm.ptable.event[1] = {1536, 512};
        parm.ptable.event[2] = {682, 65535};
        parm.callback = ssFlcPoolCb;
        parm.hastable = 1;
        char pname[48];
        rko_snformat(pname, sizeof pname, "%.8s inter-board", ssRt.brd.taskName);
        U32 ps = io->sockRxPool(h, 1600, pname, 32, &parm);
        if (ps != 0)
            ssInternal(1864, "creatingng IBC Pool", sockName, static_cast<long>(ps));
    }
    st = io->sockAttach(h, resType, resName, demux, v->attachKey, ssPortNotif);
    if (st != 0) {
        ssInternal(err.attach,
                   err.attach == 900    ? "Attaching HBUS Vsock"
                   : err.attach == 1291 ? "Attaching Mailbox Vsock"
                                        : "Attaching IBC Vsock",
                   sockName, static_cast<long>(st));
        // Clearing the handle after destroying the socket is what tells add_task that the port did
        // not open.
        io->sockDestroy(h);
        v->hVsock = 0;
    }
}

// Builds one layer in the order host, mailbox, inter-board; each port needs its socket before its
// queue. The control block joins ssRt.lcbs only at the end, so a layer that failed halfway is
// never found there.
S16 add_task(Ent ent, Inst, ActvTsk act, U32 ttype)
{
    const SsIo *io = ssRt.io;
    LCB *lcb = static_cast<LCB *>(io->memAlloc(sizeof(LCB)));
    if (lcb == nullptr) {
        ssAlarm(SS_AL_FATAL, 3, "rkowrap:add_task:cannot alloc lcb");
        ssHold();
        return -1;
    }
    // The type word is split in two: 0x0102 gives flags 0x0100 and task type 2.
    lcb->flags = ttype & 0xFF00;
    lcb->lid = SS_LCB_ID;
    lcb->actFunc = act;
    lcb->tasktype = ttype & 0xFF;
    lcb->entId = ent;
    char name[32];

    VPC *h = &lcb->hbusContext;
    initPort(h, lcb, SS_VP_HOST, "HBUS");
    // The host port's send limit follows the link count unless the board option fixes it: 4 links
    // give 8 sends, the option gives 256. This is the only port whose limit is also set on the
    // socket.
    h->maxSends = (ssRt.brd.taskOpts & SS_OPT_HOST256) ? 256 : 2 * ssRt.brd.numSs7Links;
    rko_snformat(name, sizeof name, "HBUS_%d", ent);
    openSocket(h, name, SS_RES_HBUS, "HBUS", ent, {857, 874, 884, 900}, true);
    // A null queue covers both failures, a socket that did not open and a queue that could not be
    // made, so one test is enough.
    DSTQ *hq = h->hVsock != 0 ? ssCreateDstq(h, h->name, true) : nullptr;
    if (hq == nullptr) {
        io->memFree(lcb);
        return -1;
    }

    VPC *m = &lcb->mboxContext;
    initPort(m, lcb, SS_VP_MBOX, "MBOX");
    m->maxSends = 16;
    m->ipRouteUpcall = ssRt.gIpRouteUpcall;
    rko_snformat(name, sizeof name, "MAILBOX_%d", ent);
    // The demux of 0 is a placeholder; openSocket replaces it with the socket's own handle.
    openSocket(m, name, SS_RES_MAILBOX, "MailBox", 0, {1261, 0, 1275, 1291}, false);
    DSTQ *mq = m->hVsock != 0 ? ssCreateDstq(m, m->name, true) : nullptr;
    if (mq == nullptr) {
        ssDestroyDstq(hq);
        io->memFree(lcb);
        return -1;
    }

    VPC *b = &lcb->ibcContext;
    initPort(b, lcb, SS_VP_IBC, "IBC");
    // Without Ethernet the inter-board port gets no socket and keeps no send limit from here, but
    // its queue is still created below.
    if (ssRt.brd.ethCount != 0) {
        b->maxSends = 16;
        rko_snformat(name, sizeof name, "IBC_UDP_%d", SS_IBC_PORT_BASE + ent);
        // The UDP port is the base plus the entity number, so layers with different entities on a
        // board do not share one.
        openSocket(b, name, SS_RES_UDP, "UDP", SS_IBC_PORT_BASE + ent, {1824, 0, 1832, 1877},
                   false);
        if (b->hVsock == 0) {
            ssDestroyDstq(hq);
            ssDestroyDstq(mq);
            io->memFree(lcb);
            return -1;
        }
        // One timer serves all layers. The flag is set only when the start succeeds, so after a
        // failure the next layer with an inter-board socket tries again.
        if (!ssRt.flcTimer) {
            if (io->timerStart(100, ssFlcTimer, nullptr, nullptr) == 0)
                ssRt.flcTimer = true;
            else
                ssInternal(1898, "unable to start flow control timer", "", 0);
        }
    }
    if (ssCreateDstq(b, b->name, true) == nullptr) {
        ssDestroyDstq(hq);
        ssDestroyDstq(mq);
        io->memFree(lcb);
        return -1;
    }
    ins_head(lcb, &ssRt.lcbs, 0);
    // Counts the layers that asked for this flag, not just whether one did.
    if (lcb->flags & SS_TT_QZMON)
        ssRt.useQzmon++;
    return ROK;
}

const char *notifPrefix(const VPC *v)
{
    return v->vportType == SS_VP_HOST   ? "hbus_notif"
           : v->vportType == SS_VP_MBOX ? "mbox_notif"
                                        : "ibc_notif";
}

U32 notifAlarm(const VPC *v)
{
    return v->vportType == SS_VP_HOST   ? SS_AL_HBUS
           : v->vportType == SS_VP_MBOX ? SS_AL_MBOX
                                        : SS_AL_IBC;
}

} // namespace

// Entry for the notifications of all three port types; the key alone tells which port is meant.
// The usual sequence is attached, then enabled, then receive and send-done events.
void ssPortNotif(U32 attachKey, U32 notifType, RXTXD *fr, U32 status)
{
    VPC *v = portOfKey(attachKey);
    if (v == nullptr) {
        // not one of ours: nothing to hand it to
        if (fr != nullptr)
            ssFreeFrame(fr);
        return;
    }
    const char *pfx = notifPrefix(v);
    U32 al = notifAlarm(v);
    switch (notifType) {
    case SS_NT_RX:
        ssRecv(v, fr, status);
        return;
    case SS_NT_TXDONE:
        ssTxDone(v, fr, status);
        return;
    case SS_NT_ATTACHED:
        if (status != 0) {
            ssAlarm(al, 3, "%s:Error: 0x%lX, Attach Notification", pfx,
                    static_cast<unsigned long>(status));
            ssHold();
            return;
        }
        // Attaching does not open the port for traffic; that waits for the enabled notification
        // which this call leads to.
        if (ssRt.io->sockEnable(v->hVsock) != 0)
            ssAlarm(al, 3, "%s:Error: 0x%lX, Enabling VSOCK", pfx,
                    static_cast<unsigned long>(status));
        return;
    case SS_NT_ENABLED:
        if (status != 0) {
            ssAlarm(al, 3, "%s:Error: 0x%lX, Enable Notification", pfx,
                    static_cast<unsigned long>(status));
            ssHold();
        }
        v->vsockState = 1;
        // Only a mailbox port whose layer was registered with an upcall in place asks for IP
        // routing, and only now that its socket has been enabled.
        if (v->vportType == SS_VP_MBOX && v->ipRouteUpcall != nullptr) {
            U32 st = ssRt.io->ipRouteReg(v->hVsock, v->attachKey);
            if (st != 0)
                ssAlarm(SS_AL_FATAL, 3, "Initialization error: (0x%08X) returned from SRegIpRoute",
                        static_cast<unsigned>(st));
        }
        ssPump(v);
        return;
    case SS_NT_DISABLED:
        if (status != 0)
            ssAlarm(al, 3, "%s:Error: 0x%lX, Disable Notification", pfx,
                    static_cast<unsigned long>(status));
        return;
    case SS_NT_DETACHED:
        if (status != 0)
            ssAlarm(al, 3, "%s:Error: 0x%lX, Detach Notification", pfx,
                    static_cast<unsigned long>(status));
        return;
    default:
        if (v->vportType == SS_VP_MBOX)
            ssAlarm(al, 3, "mbox_notif:Error: Unrecognized Notificaiton: 0x%lX",
                    static_cast<unsigned long>(notifType));
        else
            ssAlarm(al, 3, "%s:Unrecognized Notificaiton: 0x%lX", pfx,
                    static_cast<unsigned long>(notifType));
        // No handler takes over the frame of an unknown notification, so it is released here.
        if (fr != nullptr)
            ssFreeFrame(fr);
        return;
    }
}

VPC *ssPortOfKey(U32 key) { return portOfKey(key); }

extern "C" {

// Calls the layer's initialisation function directly, before returning; a null function is skipped
// and still gives ROK.
S16 SRegInit(Ent ent, Inst inst, ActvInit initFnct)
{
    if (initFnct != nullptr)
        initFnct(ent, inst, 0, 1);
    return ROK;
}

// The outcome of add_task goes to the alarm and ssHold, not to the caller, who gets ROK in either
// case.
S16 SRegTsk(Ent ent, Inst inst, U32 ttype, U16, ActvTsk actvFnct)
{
    S16 r = add_task(ent, inst, actvFnct, ttype);
    if (r != ROK) {
        ssAlarm(SS_AL_FATAL, 3, "SRegTsk failed, status=%d", r);
        ssHold();
    }
    return ROK;
}

S16 SRegIpRoute(TEMPPIPROUTE ipRouteFnct)
{
    ssRt.gIpRouteUpcall = ipRouteFnct;
    return ROK;
}

} // extern "C"
