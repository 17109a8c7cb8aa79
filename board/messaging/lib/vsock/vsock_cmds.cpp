// The console set "vsock": the layer's root and type registry, every socket and resource with
// their counters, a socket's pending transmissions, any memory shown as a descriptor, socket or
// resource; and the resource and socket displays that owners' command sets use. Every read goes
// through the console's memory accessors, so the commands also work on a snapshot.
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "rko/cmd.h"
#include "rko/rkoctx.h"
#include "vsock_int.h"

namespace {

// In these maps the 0xFFFFFFFF entry holds the format for values with no name, and the null text
// ends the map, since 0 is a real value. The texts are padded to equal width: an unknown state 9
// prints as [0x009], seven characters like Created.
const CMD_VALUEMAP resState[] = {{0xFFFFFFFFu, "[0x%03X]"}, {0, "Created"}, {1, "Disable"},
                                 {2, "Active "},            {3, "Stoping"}, {4, "Stalled"},
                                 {0, nullptr}};
const CMD_VALUEMAP resType[] = {
    {0xFFFFFFFFu, "[0x%05X]"}, {1, "IP/Eth   "}, {2, "IP Router"}, {3, "UDP      "},
    {4, "UDPv6    "},          {5, "82551 Eth"}, {6, "GT260 Eth"}, {7, "IPv6/Eth "},
    {8, "IPv6     "},          {9, "ICMPv6   "}, {10, "IPv6 Loop"}, {11, "HBus     "},
    {12, "M8260 MCC"},         {13, "MCC Chan "}, {14, "HDLC/MCC "}, {15, "Serial   "},
    {16, "MailBox  "},         {17, "ICMP     "}, {18, "SS7 HW IF"}, {19, "MTP1     "},
    {0, nullptr}};
// Four-character names for the one-line rows of "vsocks" and "ress". A new resource type needs an
// entry here, in resType and in resTxPending, or it shows as a number.
const CMD_VALUEMAP resTypeTiny[] = {
    {0xFFFFFFFFu, "[x%1X]"}, {3, "UDP "},  {4, "UDP6"},  {17, "ICMP"}, {9, "ICM6"}, {1, "IPE "},
    {7, "IPE6"},             {2, "IPR "},  {8, "IPR6"},  {10, "ILP6"}, {5, "8EHW"}, {6, "GEHW"},
    {11, "HBUS"},            {12, "MCCH"}, {13, "MCCC"}, {14, "HDLC"}, {15, "SERL"}, {16, "MBOX"},
    {18, "SS7 "},            {19, "MTP1"}, {0, nullptr}};
// These texts are separate from those of vsock_state_name, so a new socket state has to be added
// in both places.
const CMD_VALUEMAP vsockState[] = {
    {0xFFFFFFFFu, "[0x%07X]"}, {0, "Created    "}, {1, "Pend Attach"}, {2, "Disabled   "},
    {3, "Pend Enable"},        {4, "Active     "}, {5, "PendDisable"}, {6, "Pend Detach"},
    {7, "TX Disable "},        {8, "Stalled    "}, {0, nullptr}};
// Uses the type numbers of resType, except that 0 here marks a frame that is not being sent, the
// value unpend writes.
const CMD_VALUEMAP resTxPending[] = {
    {0xFFFFFFFFu, "[0x%08X]"}, {0, "(NOT A TX)  "}, {1, "IP/Eth      "}, {2, "IP Router   "},
    {3, "UDP         "},       {4, "UDPv6       "}, {5, "82551 Eth   "}, {6, "GT260 Eth   "},
    {7, "IPv6/Eth    "},       {8, "IPv6        "}, {9, "ICMPv6      "}, {10, "IPv6 Loop   "},
    {11, "HBus        "},      {12, "M8260 MCC   "}, {13, "MCC Chan    "}, {14, "HDLC/MCC    "},
    {15, "Serial      "},      {16, "MailBox     "}, {17, "ICMP        "}, {18, "SS7 HW IF   "},
    {19, "MTP1        "},      {0, nullptr}};
const CMD_VALUEMAP stateTxPending[] = {
    {0xFFFFFFFFu, "[0x%06X]"}, {0, "(NOT A TX)"}, {1, "SOON TO BE"}, {2, "RES_TX    "},
    {3, "RES_BEGIN "},         {4, "RES_FAILED"}, {5, "HW_IFACE  "}, {6, "QUEUED    "},
    {7, "NOTIF     "},         {8, "SQ_READ   "}, {9, "ERROR     "}, {0, nullptr}};

// Lines are formatted here (field precisions included) and handed to the console as text.
void out(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Text longer than CMD_WORK_CHARS is cut. Passing the finished line through %s keeps a percent
// sign in a socket or resource name from being taken as a format.
void out(const char *format, ...)
{
    char line[CMD_WORK_CHARS];
    va_list ap;
    va_start(ap, format);
    vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    cmdPrintf("%s", line);
}

// cmdValueName answers in one buffer: each name is copied before the next is looked up.
struct Name {
    char text[40];
    Name(UINT32 value, const CMD_VALUEMAP *map)
    {
        snprintf(text, sizeof text, "%s", cmdValueName(value, map));
    }
};

// A non-null result has to be handed back with cmdGetDone. NULL comes back for a null address as
// well as for memory the console cannot read, so callers need one test for both.
template <typename T>
T *fetch(const void *addr)
{
    return addr != nullptr ? static_cast<T *>(cmdGetMem(const_cast<void *>(addr), sizeof(T)))
                           : nullptr;
}

UINT32 board(const void *p)
{
    return cmdResolveAddr(const_cast<void *>(p));
}

// Gives exactly eight characters and a terminator, so columns line up: NET becomes NET and five
// blanks. An unreadable task gives eight blanks. The stored name may fill its field without a
// terminator, hence the bound on strnlen.
void task_name(const TCB *tcb, char out[9])
{
    memset(out, ' ', 8);
    out[8] = '\0';
    const TCB *t = fetch<TCB>(tcb);
    if (t == nullptr)
        return;
    size_t n = strnlen(t->taskname, 8);
    memcpy(out, t->taskname, n);
    cmdGetDone(const_cast<TCB *>(t));
}

// The root as the console reads it (and where it lives), or NULL with the message.
RCSCTX *fetch_root(void **where = nullptr)
{
    RKOCTX *ctx = static_cast<RKOCTX *>(cmdGetRkoctx());
    // The root's address is copied out of the context before the context is released; the root
    // itself is a separate read.
    void *at = ctx != nullptr ? ctx->rkovsock : nullptr;
    cmdGetDone(ctx);
    RCSCTX *root = fetch<RCSCTX>(at);
    if (root == nullptr)
        out("Unable to access vsock control context!");
    // The address is handed out even when the root could not be read. A caller has to release a
    // non-null root with cmdGetDone.
    if (where != nullptr)
        *where = at;
    return root;
}

// The option of "vsocks" and "ress": 1 to zero, 0 to show only, -1 refused.
int zero_option(CMDLINE *cl)
{
    // The command word counts as the first token, so fewer than two means that no option was
    // typed.
    if (cl->tok_cnt < 2)
        return 0;
    if (strcmp(cl->curr[1].name, "zero") != 0) {
        out("Error: unknown command option (%s).", cl->curr[1].name);
        return -1;
    }
    // Zeroing writes to live structures, which a snapshot does not have.
    if (cmdIsSnapshot(0)) {
        out("Error: cannot zero stats when analyzing snapshot.");
        return -1;
    }
    return 1;
}

// The address argument of a command, or false with the message.
bool address_arg(CMDLINE *cl, const char *expect, UINT32 *addr)
{
    if (cl->tok_cnt < 2 || cl->curr[1].type != CMD_TOK_NUMBER) {
        out("%s", expect);
        return false;
    }
    *addr = cl->curr[1].value;
    return true;
}

// The counterpart of fetch for an address typed by the user: a failed read is reported here. The
// result needs cmdGetDone as well.
template <typename T>
T *load_at(UINT32 addr)
{
    T *p = static_cast<T *>(cmdGetMem(cmdAddrPtr(addr), sizeof(T)));
    if (p == nullptr)
        out("Unable to load memory from address 0x%08X", addr);
    return p;
}

// ---- commands ---------------------------------------------------------------------------------

void cmd_info(void *arg)
{
    void *at = nullptr;
    RCSCTX *root = fetch_root(&at);
    if (root == nullptr)
        return;
    char id[8] = {};
    cmdIdToAscii(root->rcsId, id);
    out("----- VSOCK Control: 0x%08X [%s] -----", board(at), id);
    out("    vsockMsgPool: 0x%08X", board(root->vsockMsgPool));
    out("mailboxRxtxdPool: 0x%08X", board(root->mailboxRxtxdPool));
    out("                   |      Defined Resources      |       Attached VSOCKs");
    out("Res Type  Owner    | Head       Tail       Count | Head       Tail       Count");
    // The index is the resource type number itself, which is why it can be looked up in resType.
    // Types without an owner task get no row.
    for (UINT32 t = 0; t < RES_MAX_TYPES; t++) {
        const RESTYPE *row = &root->resources[t];
        if (row->ownerTCB == nullptr)
            continue;
        Name type(t, resType);
        GPLQ *rq = fetch<GPLQ>(row->resourceQue);
        GPLQ *vq = fetch<GPLQ>(row->vsockQue);
        TCB *owner = fetch<TCB>(row->ownerTCB);
        // If one of the three reads fails, the raw pointers are printed to show which one is bad,
        // and the loop goes on to the next type.
        if (rq == nullptr || vq == nullptr || owner == nullptr) {
            out("Unable to access resource %s", type.text);
            out("...(tcb=0x%08X, resourceQue=0x%08X, vsockQue=0x%08X)", board(row->ownerTCB),
                      board(row->resourceQue), board(row->vsockQue));
        } else {
            char name[9];
            task_name(row->ownerTCB, name);
            out("%s %s | 0x%08X 0x%08X %5u | 0x%08X 0x%08X %5u", type.text, name,
                      board(rq->head), board(rq->tail), rq->lcount, board(vq->head),
                      board(vq->tail), vq->lcount);
        }
        // Reached from both branches, so these calls may be given the NULL of a read that failed.
        cmdGetDone(rq);
        cmdGetDone(vq);
        cmdGetDone(owner);
    }
    cmdGetDone(root);
}

void cmd_vsocks(void *arg)
{
    CMDLINE *cl = static_cast<CMDLINE *>(arg);
    int zero = zero_option(cl);
    if (zero < 0)
        return;
    RCSCTX *root = fetch_root();
    if (root == nullptr)
        return;
    for (void *p = root->allVSocks.head; p != nullptr;) {
        VSOCKCTX *s = fetch<VSOCKCTX>(p);
        if (s == nullptr)
            break;
        // Taken while the fetched socket is still held; after cmdGetDone its fields must not be
        // read.
        void *next = s->allVSockLinks.flink;
        // Sockets with no resource, such as freshly created ones, get no row, but "zero" still
        // clears their counters below.
        if (s->ownerTCB != nullptr && s->pResource != nullptr) {
            char owner[9];
            TCB *t = fetch<TCB>(s->ownerTCB);
            RESCTX *r = fetch<RESCTX>(s->pResource);
            // An unreadable task or resource ends the walk. Each of these exits releases what this
            // round holds before the break, and the root is released after the loop.
            if (t == nullptr) {
                out("Unable to access owner TCB [0x%08X] of %s vsock!", board(s->ownerTCB),
                          s->vsockName);
                cmdGetDone(r);
                cmdGetDone(s);
                break;
            }
            if (r == nullptr) {
                out("Unable to access vsock resource [0x%08X] of %s vsock!",
                          board(s->pResource), s->vsockName);
                cmdGetDone(t);
                cmdGetDone(s);
                break;
            }
            task_name(s->ownerTCB, owner);
            Name tiny(r->resType, resTypeTiny);
            out("0x%08X %s %s %3u %6u %5u %6u %5u 0x%08X %5u %5u", board(p), owner, tiny.text,
                      s->txPending.lcount, s->txFrames, s->txFail, s->rxFrames, s->rxFails,
                      s->lastError, s->maxTxTime, s->maxRxTime);
            cmdGetDone(t);
            cmdGetDone(r);
        }
        cmdGetDone(s);
        // The writes go through p, the socket's own address in the list, and not through the
        // fetched view. zero_option has ruled out a snapshot by now. The row was printed first, so
        // the user sees the values being cleared.
        if (zero > 0) {
            VSOCKCTX *live = static_cast<VSOCKCTX *>(p);
            live->lastError = 0;
            live->txFrames = live->txBytes = live->txFail = 0;
            live->rxFrames = live->rxBytes = live->rxFails = 0;
            live->maxTxTime = live->maxRxTime = 0;
        }
        p = next;
    }
    cmdGetDone(root);
}

void cmd_ress(void *arg)
{
    CMDLINE *cl = static_cast<CMDLINE *>(arg);
    int zero = zero_option(cl);
    if (zero < 0)
        return;
    RCSCTX *root = fetch_root();
    if (root == nullptr)
        return;
    for (void *p = root->allResources.head; p != nullptr;) {
        RESCTX *r = fetch<RESCTX>(p);
        if (r == nullptr)
            break;
        void *next = r->allResLinks.flink;
        Name tiny(r->resType, resTypeTiny);
        char name[18];
        // Width and precision are both 17, so a short name is padded and a long one cut, and the
        // number columns stay aligned.
        snprintf(name, sizeof name, "%-17.17s", r->resName);
        out("%s 0x%08X %s %10u %10u %10u %10u", tiny.text, board(p), name, r->txFrames,
                  r->txFail, r->rxFrames, r->rxDrop);
        cmdGetDone(r);
        // The last drop and failure reasons go with their counts, so a reason shown later belongs
        // to an event after the reset. Use counts and queues are left alone.
        if (zero > 0) {
            RESCTX *live = static_cast<RESCTX *>(p);
            live->txFrames = live->txBytes = live->rxFrames = live->rxBytes = 0;
            live->rxDrop = live->rxDropLastReason = live->rxDropLastParam = 0;
            live->txFail = live->txFailLastReason = live->txFailLastParam = 0;
            live->lastError = live->maxTxTime = live->maxRxTime = 0;
        }
        p = next;
    }
    cmdGetDone(root);
}

void cmd_txpend(void *arg)
{
    CMDLINE *cl = static_cast<CMDLINE *>(arg);
    UINT32 addr;
    if (!address_arg(cl, "Expecting VSOCK address", &addr))
        return;
    VSOCKCTX *s = load_at<VSOCKCTX>(addr);
    if (s == nullptr)
        return;
    // Any readable address loads, so the id is what tells a socket from a mistyped number.
    if (s->vsockId != VSOCK_ID) {
        out("Invalid VSock Address 0x%08X", addr);
    } else if (s->flags & VSOCK_FLAG_SYNCHRONOUS) {
        out("VSOCK (0x%08X) is synchronous... pending transmits not tracked", addr);
    } else if (s->txPending.head == nullptr) {
        out("VSOCK (0x%08X) has no pending transmits", addr);
    } else {
        for (void *p = s->txPending.head; p != nullptr;) {
            RXTXD *r = fetch<RXTXD>(p);
            if (r == nullptr)
                break;
            Name st(r->stateTxPending, stateTxPending), ty(r->resTxPending, resTxPending);
            out("0x%08X    %s %s", board(p), st.text, ty.text);
            // The link is read before the frame is released.
            p = r->vsockTxPending.flink;
            cmdGetDone(r);
        }
    }
    cmdGetDone(s);
}

// A wrong id does not stop the display. It is printed as text in the heading, and the reader
// judges whether the memory holds a descriptor.
void cmd_rxtxd(void *arg)
{
    CMDLINE *cl = static_cast<CMDLINE *>(arg);
    UINT32 addr;
    if (!address_arg(cl, "Expecting RXTXD address", &addr))
        return;
    RXTXD *r = load_at<RXTXD>(addr);
    if (r == nullptr)
        return;
    char id[8] = {};
    cmdIdToAscii(r->txdId, id);
    out("----- RX TX Descriptor: 0x%08X [%s] -----", addr, id);
    out("hVSock: 0x%08X  flags: 0x%08X  ifNum: %u", r->hVSock, r->flags, r->ifNum);
    // pData and length describe the frame as it stands now; pOrigData and origLen, further down,
    // are what vsockTx saved when the frame was first bound to a socket.
    out("pData: 0x%08X  length: %u  pDataTop: 0x%08X  bufSize: %u", board(r->pData), r->length,
        board(r->pDataTop), r->bufSize);
    out("pOrigData: 0x%08X  origLen: %u  available: 0x%08X 0x%08X", board(r->pOrigData),
        r->origLen, r->available, r->available2);
    out("srcDemux: 0x%08X  dstDemux: 0x%08X", r->srcDemux, r->dstDemux);
    out("srcDevice: 0x%08X  dstDevice: 0x%08X", r->srcDevice, r->dstDevice);
    out("classofservice: %u  rxack_key1: 0x%08X  rxack_key2: 0x%08X", r->classofservice,
        r->rxack_key1, r->rxack_key2);
    out("rxack_tcb: 0x%08X", board(r->rxack_tcb));
    for (UINT32 i = 0; i < RXTXD_USER_WORDS; i++)
        out("userArea[%u]: 0x%08X", i, r->userArea[i]);
    out("timestampStart: %u  timestampEnd: %u", r->timestampStart, r->timestampEnd);
    out("resLinksOwner: 0x%08X  userLinksOwner: 0x%08X", r->resLinksOwner, r->userLinksOwner);
    // Both names are kept at once, which works because each Name holds its own copy.
    Name st(r->stateTxPending, stateTxPending), ty(r->resTxPending, resTxPending);
    out("resTxPending: %s  stateTxPending: %s", ty.text, st.text);
    out("protType: %u", r->protSpec.protType);
    cmdGetDone(r);
}

// The flags are printed next to each value because a value of 0 can be a real one; the
// DEMUX_VALUE_USED bit tells whether the slot is in use.
void show_demux(const RESADDR *a)
{
    out("demuxAddr flags: 0x%08X", a->flags);
    for (UINT32 i = 0; i < RES_NUM_DEMUX; i++)
        out("  [%u] value: 0x%08X  flags: 0x%08X", i, a->demuxAddr[i].demuxValue,
                  a->demuxAddr[i].flags);
}

// Unlike "txpend", this shows the memory even if the id is wrong, so a damaged or destroyed socket
// can still be examined.
void cmd_vsockctx(void *arg)
{
    CMDLINE *cl = static_cast<CMDLINE *>(arg);
    UINT32 addr;
    if (!address_arg(cl, "Expecting VSOCK address", &addr))
        return;
    VSOCKCTX *s = load_at<VSOCKCTX>(addr);
    if (s == nullptr)
        return;
    char id[8] = {};
    cmdIdToAscii(s->vsockId, id);
    Name state(s->state, vsockState);
    out("----- VSOCK Context: 0x%08X [%s] -----", addr, id);
    // The precision bounds the read, since arbitrary memory may hold no terminator.
    out("name: %.63s", s->vsockName);
    out("state: %s  flags: 0x%08X", state.text, s->flags);
    out("ownerTCB: 0x%08X  pResource: 0x%08X", board(s->ownerTCB), board(s->pResource));
    out("extraPtr: 0x%08X  attachKey: 0x%08X", board(s->extraPtr), s->attachKey);
    out("TX frames: %u  bytes: %u  fail: %u  lastError: 0x%08X", s->txFrames, s->txBytes,
              s->txFail, s->lastError);
    out("RX frames: %u  bytes: %u  fails: %u", s->rxFrames, s->rxBytes, s->rxFails);
    show_demux(&s->demuxAddr);
    // Each pair is the forward link, then the backward one. The three pairs belong to the list of
    // all sockets, the resource's queue and the type's queue, which helps to trace a broken chain.
    out("allVSockLinks: 0x%08X 0x%08X  vsockList: 0x%08X 0x%08X",
        board(s->allVSockLinks.flink), board(s->allVSockLinks.blink), board(s->vsockList.flink),
        board(s->vsockList.blink));
    out("taskVsockList: 0x%08X 0x%08X", board(s->taskVsockList.flink),
        board(s->taskVsockList.blink));
    // Head, tail and count of the unfinished frames; vsockTx answers VSOCK_ERR_TX_FULL once the
    // count reaches maxTxout.
    out("txPending: 0x%08X 0x%08X %u  maxTxout: %u", board(s->txPending.head),
        board(s->txPending.tail), s->txPending.lcount, s->maxTxout);
    out("rxPool: 0x%08X  maxheld: %u", board(s->rxPool), s->maxheld);
    out("maxTxTime: %u  maxRxTime: %u", s->maxTxTime, s->maxRxTime);
    cmdGetDone(s);
}

// As with the other memory displays, the id is shown and not checked.
void cmd_resctx(void *arg)
{
    CMDLINE *cl = static_cast<CMDLINE *>(arg);
    UINT32 addr;
    if (!address_arg(cl, "Expecting resource address", &addr))
        return;
    RESCTX *r = load_at<RESCTX>(addr);
    if (r == nullptr)
        return;
    char id[8] = {};
    cmdIdToAscii(r->resId, id);
    Name state(r->state, resState), type(r->resType, resType);
    out("----- Resource Context: 0x%08X [%s] -----", addr, id);
    out("name: %.63s", r->resName);
    out("state: %s  type: %s", state.text, type.text);
    out("lowerKey: 0x%08X  pResPrivate: 0x%08X  pSharedAlloc: 0x%08X", r->lowerKey,
              board(r->pResPrivate), board(r->pSharedAlloc));
    out("useCount: %u  enaCount: %u  maxTxout: %u  vsockQue: 0x%08X 0x%08X %u", r->useCount,
              r->enaCount, r->maxTxout, board(r->vsockQue.head), board(r->vsockQue.tail),
              r->vsockQue.lcount);
    out("TX frames: %u  bytes: %u  RX frames: %u  bytes: %u", r->txFrames, r->txBytes,
              r->rxFrames, r->rxBytes);
    // The brackets hold the reason and parameter of the latest drop or failure, while the number
    // before them is the running count.
    out("rxDrop: %u (0x%08X, 0x%08X)  txFail: %u (0x%08X, 0x%08X)", r->rxDrop,
        r->rxDropLastReason, r->rxDropLastParam, r->txFail, r->txFailLastReason,
        r->txFailLastParam);
    out("lastError: 0x%08X", r->lastError);
    // The position here sets the printed number: operation 1 is resTx and operation 10 is resInfo.
    // An entry added to the array needs the loop bound of 10 raised too. A zero address means that
    // the resource has no such callback, which the enable and disable steps treat as success.
    const void *ops[] = {(const void *)r->resTx,           (const void *)r->resAttach,
                         (const void *)r->resDetach,       (const void *)r->resEnable,
                         (const void *)r->resDisable,      (const void *)r->resDestroy,
                         (const void *)r->resEnableVSock,  (const void *)r->resDisableVSock,
                         (const void *)r->resCmpltVSock,   (const void *)r->resInfo};
    for (UINT32 i = 0; i < 10; i++)
        out("operation %2u: 0x%08X", i + 1, board(ops[i]));
    out("maskCmpltVSock: 0x%08X  maxTxTime: %u  maxRxTime: %u", r->maskCmpltVSock,
              r->maxTxTime, r->maxRxTime);
    cmdGetDone(r);
}

// The first row names the set and the KW_END row closes it, so new commands go between the two.
CMD_KEYWORD vsock_cmd_set[] = {
    {"vsock", nullptr, KW_SET, 0, 0, nullptr, "VSock Commands", nullptr},
    {"info", nullptr, KW_CMD, 0, 0, cmd_info, "Display VSOCK top-level information", nullptr},
    {"vsocks", "[zero]", KW_CMD, 0, 0, cmd_vsocks, "Display VSOCK summary information", nullptr},
    {"ress", "[zero]", KW_CMD, 0, 0, cmd_ress, "Display Resource summary information", nullptr},
    {"txpend", "<VSOCK address>", KW_CMD, 1, 0, cmd_txpend,
     "Display all TXs currently pending for given VSOCK", nullptr},
    {"rxtxd", "<RXTXD address>", KW_CMD, 1, 0, cmd_rxtxd,
     "Display a memory area as a RX/TX descriptor (RXTXD).", nullptr},
    {"vsockctx", "<VSOCK address>", KW_CMD, 1, 0, cmd_vsockctx,
     "Display a memory area as a VSOCK control context (VSOCKCTX).", nullptr},
    {"resctx", "<resource address>", KW_CMD, 1, 0, cmd_resctx,
     "Display a memory area as a resource context (RESCTX).", nullptr},
    {nullptr, nullptr, KW_END, 0, 0, nullptr, nullptr, nullptr},
};

// p is the address to print and r the fetched view of the same resource; they are passed
// separately because r need not lie at the board address.
void res_row(const void *p, const RESCTX *r)
{
    Name state(r->state, resState), type(r->resType, resType);
    out("0x%08X %-32.32s %-7s %-9s %8u %8u", board(p), r->resName, state.text, type.text,
              r->useCount, r->enaCount);
}

}  // namespace

// With no resource given, this lists resList one row each; with one given, resList is ignored and
// the resource is shown with its sockets and counters.
extern "C" void res_display(GPLQ *resList, RESCTX *pResource)
{
    out("Context    Resource Name                    State   Type      Reg VSKs Ena VSKs");
    if (pResource == nullptr) {
        GPLQ *q = fetch<GPLQ>(resList);
        for (void *p = q != nullptr ? q->head : nullptr; p != nullptr;) {
            RESCTX *r = fetch<RESCTX>(p);
            if (r == nullptr)
                break;
            res_row(p, r);
            // The walk follows the resList links, so the queue passed in must be chained through
            // that field, not through allResLinks as the root's list is.
            p = r->resList.flink;
            cmdGetDone(r);
        }
        cmdGetDone(q);
        return;
    }
    RESCTX *r = fetch<RESCTX>(pResource);
    if (r == nullptr)
        return;
    res_row(pResource, r);
    out("Context    Virtual Socket Name                  State       Addr 1     Addr 2-4");
    // Sockets of one resource are chained through vsockList, the field attach_step uses for this
    // queue.
    for (void *p = r->vsockQue.head; p != nullptr;) {
        VSOCKCTX *s = fetch<VSOCKCTX>(p);
        if (s == nullptr)
            break;
        Name state(s->state, vsockState);
        bool more = false;
        // The first address has its own column; the other three share one word. If just the third
        // is in use, the column reads VALID.
        for (int k = 1; k <= 3; k++)
            more = more || (s->demuxAddr.demuxAddr[k].flags & DEMUX_VALUE_USED) != 0;
        out("0x%08X %-36.36s %s 0x%08X %s", board(p), s->vsockName, state.text,
            s->demuxAddr.demuxAddr[0].demuxValue, more ? "VALID" : "NOT USED");
        p = s->vsockList.flink;
        cmdGetDone(s);
    }
    out("Statistics");
    out("TX Pkts: %10u   TX Bytes: %10u   RX Pkts: %10u   RX Bytes: %10u", r->txFrames,
              r->txBytes, r->rxFrames, r->rxBytes);
    out("TX Fail: %10u   Fail Reason: 0x%08X  Fail Param: 0x%08X", r->txFail,
              r->txFailLastReason, r->txFailLastParam);
    out("RX Drop: %10u   Drop Reason: 0x%08X  Drop Param: 0x%08X", r->rxDrop,
              r->rxDropLastReason, r->rxDropLastParam);
    out("LastErr: 0x%08X", r->lastError);
    cmdGetDone(r);
}

// Works like res_display: a list when no socket is given, else one socket in full. Both paths read
// through fetch and release what they took.
extern "C" void vsock_display(GPLQ *vsockList, VSOCKCTX *pVSock)
{
    if (pVSock == nullptr) {
        out("Context    Virtual Socket Name            Curr TX Pkts    RX Pkts    RXTX Fails");
        GPLQ *q = fetch<GPLQ>(vsockList);
        for (void *p = q != nullptr ? q->head : nullptr; p != nullptr;) {
            VSOCKCTX *s = fetch<VSOCKCTX>(p);
            if (s == nullptr)
                break;
            // The last column adds transmit and receive failures: 2 failed sends and 3 failed
            // receives show as 5.
            out("0x%08X %-30.30s %4u %10u %10u %10u", board(p), s->vsockName,
                      s->txPending.lcount, s->txFrames, s->rxFrames, s->txFail + s->rxFails);
            // Follows taskVsockList, so the list has to be a type's socket queue; a resource's
            // queue is linked through another field.
            p = s->taskVsockList.flink;
            cmdGetDone(s);
        }
        cmdGetDone(q);
        return;
    }
    VSOCKCTX *s = fetch<VSOCKCTX>(pVSock);
    if (s == nullptr)
        return;
    char owner[9];
    task_name(s->ownerTCB, owner);
    Name state(s->state, vsockState);
    // The three texts take 12, 14 and 13 characters, 39 in all plus the terminator. Another flag
    // name must still fit in 64, as strcat does not check.
    char flags[64] = {};
    if (s->flags & VSOCK_FLAG_SYNCHRONOUS)
        strcat(flags, "SYNCHRONOUS ");
    if (s->flags & VSOCK_FLAG_NOTX_COMPLETE)
        strcat(flags, "NOTX_COMPLETE ");
    if (s->flags & VSOCK_FLAG_MAILBOX_TYPE)
        strcat(flags, "MAILBOX_TYPE ");
    out("VSOCK 0x%08X: %.63s", board(pVSock), s->vsockName);
    out("Resource: 0x%08X  Owner: %s  State: %s", board(s->pResource), owner, state.text);
    // Flags without a text above are not shown, so a socket that has just VSOCK_FLAG_LOG set
    // prints NONE.
    out("Flags: %s", flags[0] ? flags : "NONE");
    for (int k = 0; k < 4; k++)
        out("Addr %d: 0x%08X  flags: 0x%08X", k + 1, s->demuxAddr.demuxAddr[k].demuxValue,
                  s->demuxAddr.demuxAddr[k].flags);
    out("RX Pool: 0x%08X  Attach Key: 0x%08X  Notif: 0x%08X", board(s->rxPool), s->attachKey,
        board((const void *)s->userNotif));
    out("Extra: 0x%08X  LastErr: 0x%08X", board(s->extraPtr), s->lastError);
    out("     Pending  Window    Packets      Bytes     Errors  MaxTime");
    out("TX %9u %7u %10u %10u %10u %8u", s->txPending.lcount, s->maxTxout, s->txFrames,
              s->txBytes, s->txFail, s->maxTxTime);
    // The empty strings keep their widths, so the receive figures stay under the right headings;
    // pending and window exist for transmit alone.
    out("RX %9s %7s %10u %10u %10u %8u", "", "", s->rxFrames, s->rxBytes, s->rxFails,
              s->maxRxTime);
    cmdGetDone(s);
}

// The commands become available once this has run. The table is handed over by address and has
// static storage, so it stays valid afterwards.
extern "C" UINT32 vsock_cmds(void)
{
    cmdAddSet(vsock_cmd_set);
    return 0;
}
