// The root of the socket layer and its boot step, the resource-type registry, resource creation,
// checking and destruction, and the kernel side of system-call service 8, which alone changes
// the global lists of resources and sockets.
#include <stddef.h>
#include <string.h>

#include "plat/ram.h"
#include "rko/cmd.h"
#include "rko/gpmem.h"
#include "rko/klog.h"
#include "rko/led.h"
#include "rko/mrg.h"
#include "rko/rkoctx.h"
#include "rko/svcq.h"
#include "rko/trap.h"
#include "vsock_int.h"

// Holds the one pointer from which the registry rows and the global lists are reached; until
// vsock_init sets it, lookups find nothing and registration fails. A type is registered first,
// with an owner task, and that task then creates resources of it. Each resource is linked twice:
// in its type's queue, changed directly by the owner, and in the global list, changed by a trap
// through list_call. Handles are RAM addresses of the contexts, so checkResource verifies the id
// stored there before a resource is used.
RCSCTX *pResourceCtx;

namespace {

const UINT32 kAllResLinks = offsetof(RESCTX, allResLinks);
const UINT32 kResList = offsetof(RESCTX, resList);
const UINT32 kAllVSockLinks = offsetof(VSOCKCTX, allVSockLinks);

// One packet layout serves all four list functions, for resources and sockets alike, although each
// handler reads it through its own packet type. This works only while those types keep the object
// pointer in the same place.
UINT32 list_call(UINT32 function, void *object)
{
    VSOCK_ADDRES_PKT pkt;
    trap_pkt_init(&pkt, sizeof pkt, TRAP_SVC_VSOCK, function);
    pkt.pResource = static_cast<RESCTX *>(object);
    rko_trap(&pkt);
    return pkt.hdr.ccode;
}

bool same_name(const char *a, const char *b)
{
    return strncmp(a, b, RES_NAME_LEN) == 0;
}

struct ListedCheck {
    UINT32 handle;
    bool found;
};

// Compares addresses without following the handle, so any number may be passed. It runs through
// critical_function, as the list is changed by the trap handlers.
void listed_in_kernel(void *param)
{
    ListedCheck *c = static_cast<ListedCheck *>(param);
    RCSCTX *root = pResourceCtx;
    if (root == nullptr)
        return;
    for (VSOCKCTX *s = static_cast<VSOCKCTX *>(root->allVSocks.head); s != nullptr;
         s = static_cast<VSOCKCTX *>(s->allVSockLinks.flink)) {
        if (plat_ram_addr(s) == c->handle) {
            c->found = true;
            return;
        }
    }
}

}  // namespace

namespace vsk {

RCSCTX *root()
{
    return pResourceCtx;
}

// Row 0 exists in the table but is never handed out. Null also covers the time before vsock_init,
// so callers need no separate test for the root.
RESTYPE *type_row(UINT32 resType)
{
    RCSCTX *r = pResourceCtx;
    if (r == nullptr || resType == 0 || resType >= RES_MAX_TYPES)
        return nullptr;
    return &r->resources[resType];
}

bool is_listed_vsock(UINT32 hVSock)
{
    ListedCheck c = {hVSock, false};
    if (hVSock == 0)
        return false;
    critical_function(listed_in_kernel, &c);
    return c.found;
}

}  // namespace vsk

extern "C" UINT32 res_handle(const RESCTX *pResource)
{
    return pResource != nullptr ? plat_ram_addr(pResource) : 0;
}

// Checks only that a whole RESCTX at this address lies in RAM, not that a resource lives there.
// Callers that need that must use checkResource, which also tests resId.
extern "C" RESCTX *res_from_handle(UINT32 hResource)
{
    if (hResource == 0 || !plat_ram_contains(hResource, sizeof(RESCTX)))
        return nullptr;
    return static_cast<RESCTX *>(plat_ram_ptr(hResource));
}

// ---- boot step -------------------------------------------------------------------------------

namespace {

const SUBSVC kVsockTraps[TRAP_NUM_FUNCTIONS] = {
    {nullptr}, {vsock_addres_trap}, {vsock_delres_trap}, {vsock_addvs_trap}, {vsock_delvs_trap},
};

}  // namespace

// Handlers are installed before the root exists, which is why the trap handlers test pResourceCtx.
// A failed allocation leaves that pointer null and returns an error to the boot sequence.
extern "C" UINT32 vsock_init(void)
{
    rko_svcq_set_handler(SVCQ_VSOCK, vsock_msghandler);
    trap_set_service(TRAP_SVC_VSOCK, kVsockTraps);
    rko_led_log(2, 12);
    RCSCTX *root = static_cast<RCSCTX *>(mem_alloc_z(sizeof(RCSCTX), MEM_TYPE_GENERAL));
    if (root == nullptr) {
        // without the root no socket can exist: stop the boot rather than run without
        rko_log("vsock_init", "Allocating VSOCK Control Context failed");
        return VSOCK_ERR_NO_MEMORY;
    }
    rko_led_log(2, 13);
    // The id is written before the root is published through rkoctx and pResourceCtx, so nobody
    // can find a root without it.
    root->rcsId = RCS_ID;
    rkoctx.rkovsock = root;
    pResourceCtx = root;
    rko_led_log(2, 14);
    vsock_cmds();
    rko_led_log(2, 15);
    return 0;
}

// ---- service 8 (kernel side) -------------------------------------------------------------------

extern "C" void vsock_addres_trap(TRAP_PKT *pkt)
{
    VSOCK_ADDRES_PKT *p = reinterpret_cast<VSOCK_ADDRES_PKT *>(pkt);
    if (pResourceCtx != nullptr && p->pResource != nullptr)
        ins_tail(p->pResource, &pResourceCtx->allResources, kAllResLinks);
    pkt->ccode = 0;
}

// Unlinks only and frees nothing. The resource's memory must still be valid here, so
// destroyResource makes this call before free_mem. The result is 0 even if there was nothing to
// unlink.
extern "C" void vsock_delres_trap(TRAP_PKT *pkt)
{
    VSOCK_DELRES_PKT *p = reinterpret_cast<VSOCK_DELRES_PKT *>(pkt);
    if (pResourceCtx != nullptr && p->pResource != nullptr)
        del_elem(p->pResource, &pResourceCtx->allResources, kAllResLinks);
    pkt->ccode = 0;
}

extern "C" void vsock_addvs_trap(TRAP_PKT *pkt)
{
    VSOCK_ADDVS_PKT *p = reinterpret_cast<VSOCK_ADDVS_PKT *>(pkt);
    if (pResourceCtx != nullptr && p->pVSock != nullptr)
        ins_tail(p->pVSock, &pResourceCtx->allVSocks, kAllVSockLinks);
    pkt->ccode = 0;
}

extern "C" void vsock_delvs_trap(TRAP_PKT *pkt)
{
    VSOCK_DELVS_PKT *p = reinterpret_cast<VSOCK_DELVS_PKT *>(pkt);
    if (pResourceCtx != nullptr && p->pVSock != nullptr)
        del_elem(p->pVSock, &pResourceCtx->allVSocks, kAllVSockLinks);
    pkt->ccode = 0;
}

UINT32 vsk::list_add(VSOCKCTX *s)
{
    return list_call(VSOCK_FN_ADDVS, s);
}

UINT32 vsk::list_del(VSOCKCTX *s)
{
    return list_call(VSOCK_FN_DELVS, s);
}

// ---- registry ----------------------------------------------------------------------------------

extern "C" UINT32 registerResource(UINT32 resType, RESOURCE_CREATE resCreateFunc,
                                   RESOURCE_REQUEST resRequestFunc, TCB *ownerTCB, GPLQ *resQue,
                                   GPLQ *vsockQue)
{
    static const char fn[] = "registerResource";
    RESTYPE *row = vsk::type_row(resType);
    if (row == nullptr) {
        vsockSystemError(0, RES_ERR_TYPE, fn, "Resource type 0x%X invalid", resType);
        return RES_ERR_TYPE;
    }
    // A non-null create function marks the row as taken. The first registration stays untouched,
    // and the error depends on the new call: RES_ERR_DUPLICATE with a create function,
    // RES_ERR_NO_CREATE without one.
    if (row->resCreateFunc != nullptr) {
        if (resCreateFunc != nullptr) {
            rko_log(fn, "Duplicate ResType (resType=%u)", resType);
            return RES_ERR_DUPLICATE;
        }
        rko_log(fn, "NULL create function provided (resType=%u)", resType);
        return RES_ERR_NO_CREATE;
    }
    if (resCreateFunc == nullptr) {
        rko_log(fn, "NULL create function provided (resType=%u)", resType);
        return RES_ERR_NO_CREATE;
    }
    if (ownerTCB == nullptr || resQue == nullptr || vsockQue == nullptr) {
        // a row without owner or queues would be taken for registered and then fault
        rko_log(fn, "NULL owner or queue provided (resType=%u)", resType);
        return RES_ERR_TYPE;
    }
    // The row keeps the caller's queue pointers, so the queues must remain valid as long as the
    // type is in use. All checks are done by now, so a refused call never leaves a half-filled
    // row.
    row->resCreateFunc = resCreateFunc;
    row->resRequestFunc = resRequestFunc;
    row->resourceQue = resQue;
    row->vsockQue = vsockQue;
    row->ownerTCB = ownerTCB;
    return 0;
}

// An unregistered type has no queue yet and gives null, just like an unknown name. The walk
// follows resList, the links of the type's queue, and not allResLinks.
extern "C" RESCTX *findResourceByName(UINT32 resType, const char *resName)
{
    RESTYPE *row = vsk::type_row(resType);
    if (row == nullptr || row->resourceQue == nullptr || resName == nullptr)
        return nullptr;
    for (RESCTX *r = static_cast<RESCTX *>(row->resourceQue->head); r != nullptr;
         r = static_cast<RESCTX *>(r->resList.flink)) {
        if (same_name(r->resName, resName))
            return r;
    }
    return nullptr;
}

extern "C" RESCTX *findResourceByType(UINT32 resType)
{
    RESTYPE *row = vsk::type_row(resType);
    if (row == nullptr || row->resourceQue == nullptr)
        return nullptr;
    // createResource adds at the tail, so this is the oldest resource of the type that still
    // exists, or null for an empty queue.
    return static_cast<RESCTX *>(row->resourceQue->head);
}

extern "C" UINT32 createResource(char *resName, UINT32 resType, void *param, UINT32 *hResource)
{
    static const char fn[] = "createResource";
    RESTYPE *row = vsk::type_row(resType);
    if (row == nullptr) {
        vsockSystemError(0, RES_ERR_TYPE, fn, "Resource type 0x%X invalid", resType);
        return RES_ERR_TYPE;
    }
    TCB *me = rko_task_getcurr();
    // Only the owner may change the type's queue, which has no other protection. A type nobody
    // registered has a null owner in the zeroed root, so a task asking for it is turned away here
    // with RES_ERR_STATE.
    if (me != row->ownerTCB) {
        rko_log(fn, "currTCB (0x%08X) != res[%u] owner TCB (0x%08X)", plat_ram_addr(me), resType,
                plat_ram_addr(row->ownerTCB));
        return RES_ERR_STATE;
    }
    const char *name = resName != nullptr ? resName : "";
    if (findResourceByName(resType, name) != nullptr) {
        vsockSystemError(0, RES_ERR_DUPLICATE, fn, "Duplicate Resource Name");
        return RES_ERR_DUPLICATE;
    }
    if (row->resCreateFunc == nullptr) {
        rko_log(fn, "NULL create function");
        return RES_ERR_NO_CREATE;
    }
    RESCTX *r = static_cast<RESCTX *>(mem_alloc_z(sizeof(RESCTX), MEM_TYPE_GENERAL));
    if (r == nullptr) {
        rko_log(fn, "unable to allocate resource context");
        return RES_ERR_NO_MEMORY;
    }
    r->resId = RES_ID;
    // The zeroed context keeps its last byte 0, so a name cut to RES_NAME_LEN - 1 characters is
    // still terminated.
    strncpy(r->resName, name, RES_NAME_LEN - 1);
    r->resType = resType;
    // Runs before the resource is in any list, so a failure needs no unlinking. Only the context
    // is freed then; whatever the create function allocated it must release itself, as loopCreate
    // does with its private block.
    UINT32 st = row->resCreateFunc(r, param);
    if (st != 0) {
        r->resId = 0;
        free_mem(r);
        return st;
    }
    r->state = RES_STATE_CREATED;
    ins_tail(r, row->resourceQue, kResList);
    list_call(VSOCK_FN_ADDRES, r);
    if (hResource != nullptr)
        *hResource = res_handle(r);
    return 0;
}

// Has no status to return: a wrong state, type or task is only logged and the resource stays. The
// type's own destroy function has to free pResPrivate beforehand, because only the context is
// released here.
extern "C" void destroyResource(UINT32 resType, UINT32 hResource)
{
    static const char fn[] = "destroyResource";
    RESCTX *r = checkResource(fn, hResource, RES_STATE_CREATED, RES_LOWER_ANY, nullptr);
    if (r == nullptr)
        return;
    if (r->resType != resType) {
        rko_log(fn, "Resource [0x%08X] - type [0x%08X] mismatch", hResource, resType);
        return;
    }
    RESTYPE *row = vsk::type_row(resType);
    TCB *me = rko_task_getcurr();
    if (row == nullptr || me != row->ownerTCB) {
        rko_log(fn, "Resource [0x%08X] - currTCB [0x%08X] not owner", hResource, plat_ram_addr(me));
        return;
    }
    // Both lists must let go of the resource before its memory is freed, or a later walk would
    // follow links into a freed block.
    del_elem(r, row->resourceQue, kResList);
    list_call(VSOCK_FN_DELRES, r);
    // Clearing the id makes checkResource refuse an old handle for as long as the block is not
    // reused.
    r->resId = 0;
    free_mem(r);
}

// Tests id, state and lower key in that order and reports the first mismatch: an Active resource
// checked for Disable yields RES_ERR_STATE whatever its key is. For lowerKey, 1 means any non-zero
// key, 0 a clear one and RES_LOWER_ANY skips the test. On success *status is not written, so the
// caller has to set it.
extern "C" RESCTX *checkResource(const char *func_name, UINT32 hResource, UINT32 state,
                                 UINT32 lowerKey, UINT32 *status)
{
    const char *fn = func_name != nullptr ? func_name : "checkResource";
    RESCTX *r = res_from_handle(hResource);
    UINT32 st = 0;
    if (r == nullptr || r->resId != RES_ID) {
        rko_log(fn, "invalid resource handle [0x%08X] provided", hResource);
        st = RES_ERR_HANDLE;
    } else if (state != RES_STATE_ANY && state != r->state) {
        rko_log(fn, "invalid resource state [0x%08X] (expecting 0x%08X)", r->state, state);
        st = RES_ERR_STATE;
    } else if (lowerKey == 1 && r->lowerKey == 0) {
        rko_log(fn, "LowerKey CLR when expecting SET (resource [0x%08X])", hResource);
        st = RES_ERR_LOWERKEY;
    } else if (lowerKey == 0 && r->lowerKey != 0) {
        rko_log(fn, "LowerKey SET [0x%08X] when expecting CLR (resource [0x%08X])", r->lowerKey,
                hResource);
        st = RES_ERR_LOWERKEY;
    } else if (lowerKey != 0 && lowerKey != 1 && lowerKey != RES_LOWER_ANY) {
        rko_log(fn, "unknown LowerKey value [0x%08X]", lowerKey);
        st = RES_ERR_LOWERKEY;
    }
    if (st == 0)
        return r;
    if (status != nullptr)
        *status = st;
    return nullptr;
}

// Stands in as resInfo for types that offer no information. Clearing *pInfo keeps a caller that
// ignores the status from using an old pointer.
extern "C" void infoResourceUnsupported(UINT32 hResource, void **pInfo, UINT32 *status)
{
    if (pInfo != nullptr)
        *pInfo = nullptr;
    if (status != nullptr)
        *status = RES_ERR_UNSUPPORTED;
    vsockSystemError(0, RES_ERR_UNSUPPORTED, "infoResourceUnsupported", "Unsupported function");
}

extern "C" const char *res_state_name(UINT32 state)
{
    static const char *const names[] = {"Created", "Disable", "Active ", "Stoping", "Stalled"};
    // The state is the index, so the table must follow the numbering of the states. 4 gives
    // "Stalled", and 5 or more gives "Unknown".
    return state < 5 ? names[state] : "Unknown";
}

// Unlike res_state_name this returns null for a type without a name, so callers must test the
// result. Of the 20 entries, 2 gives "IP Router" and 19 the last name, while 0 and 20 give null.
extern "C" const char *res_type_name(UINT32 resType)
{
    static const char *const names[] = {
        nullptr,     "IP/Eth   ", "IP Router", "UDP      ", "UDPv6    ", "82551 Eth", "GT260 Eth",
        "IPv6/Eth ", "IPv6     ", "ICMPv6   ", "IPv6 Loop", "HBus     ", "M8260 MCC", "MCC Chan ",
        "HDLC/MCC ", "Serial   ", "MailBox  ", "ICMP     ", "SS7 HW IF", "MTP1     "};
    if (resType < sizeof names / sizeof names[0] && names[resType] != nullptr)
        return names[resType];
    return nullptr;
}
