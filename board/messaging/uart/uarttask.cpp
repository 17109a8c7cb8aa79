// "$serial": owner of resource type 15, its resource "Serial" attached to UART 0, and the
// console set "uart". The port is enabled by the first socket enable.
#include <string.h>

#include "plat/ram.h"
#include "rko/cmd.h"
#include "rko/gpmem.h"
#include "rko/klog.h"
#include "rko/rkoctx.h"
#include "rko/svcq.h"
#include "rko/task.h"
#include "rko/vsock.h"
#include "uart.h"

namespace {

// Brings up the serial task and gives the console its "uart" commands. The task allocates the info
// block, stamps its id, publishes it, registers resources, creates the serial resource, attaches
// it, adds the commands and then serves its queue forever. A step that fails logs and enters
// hold_and_serve, which does not return, so each later step can rely on the earlier ones. The
// commands reach the same block through rkoctx and the cmdGetMem accessors, and give back what
// they obtained with cmdGetDone.
[[noreturn]] void hold_and_serve(void)
{
    rko_task_hold(nullptr, nullptr);
    for (;;)
        rko_svcq_rcvd(rko_svcq_read());
}

/* The serial information block as the accessors give it (also from a snapshot). */
SERIALINFO *info_for_cmd(void)
{
    RKOCTX *ctx = (RKOCTX *)cmdGetRkoctx();
    if (!ctx)
        return nullptr;
    // The pointer is copied out first because ctx must not be touched after cmdGetDone.
    void *where = ctx->rkoserialinfo;
    cmdGetDone(ctx);
    SERIALINFO *si = where ? (SERIALINFO *)cmdGetMem(where, sizeof(SERIALINFO)) : nullptr;
    // The null test comes first so memcmp never sees a null block. A block with the wrong id is
    // released here, so a caller owes cmdGetDone only when it gets a non-null result.
    if (!si || memcmp(si->serialInfoID, SERIALINFO_ID, 8) != 0) {
        if (si)
            cmdGetDone(si);
        cmdPrintf("UART Task is not running");
        return nullptr;
    }
    return si;
}

void cmd_info(void *)
{
    SERIALINFO *si = info_for_cmd();
    if (!si)
        return;
    // pSerialL1 has to be read while si is still held; after the release below only u is in use.
    UARTCTX *u = si->pSerialL1 ? (UARTCTX *)cmdGetMem(si->pSerialL1, sizeof(UARTCTX)) : nullptr;
    cmdGetDone(si);
    cmdPrintf("UART Info Block");
    cmdBanner('-');
    // A null level 1 pointer, a failed load and a wrong id all end in the same message, and only
    // the last of them has something to release.
    if (!u || u->id != UARTCTX_ID) {
        if (u)
            cmdGetDone(u);
        cmdPrintf("UART level 1 is not defined");
        return;
    }
    cmdPrintf("UART Configuration Info");
    cmdPrintf("uart no:    %u", u->uartNum);
    cmdPrintf("Timers enabled:  %s     FIFO enabled:   %s", u->enableTimer ? "TRUE" : "FALSE",
              u->enableFIFO ? "TRUE" : "FALSE");
    cmdBanner('-');
    cmdPrintf("UART Statistics Info");
    cmdPrintf("txFrames:   %d      rxFrames:       %d", (int)u->txFrames, (int)u->rxFrames);
    cmdGetDone(u);
}

/* Shows one resource or socket after checking its address and id word. */
template <typename T>
bool show_one(CMDLINE *cl, UINT32 id, const char *expect, const char *invalid,
              void (*show)(const T *, UINT32))
{
    // False means that no address was typed, which sends cmd_res and cmd_vsock on to list
    // everything. A bad token, a failed load or a wrong id prints its message and returns true, so
    // no list follows an error.
    if (cl->tok_cnt < 2)
        return false;
    if (cl->curr[1].type != CMD_TOK_NUMBER) {
        cmdPrintf("%s", expect);
        return true;
    }
    UINT32 addr = cl->curr[1].value;
    T *p = (T *)cmdGetMem(cmdAddrPtr(addr), sizeof(T));
    if (!p) {
        cmdPrintf("Unable to load memory from address 0x%08X", addr);
        return true;
    }
    // The id is taken from the first 32-bit word of the record, so a type shown through this
    // template must keep its id there. The text in invalid is itself the format and must take
    // exactly one address.
    if (*(const UINT32 *)p != id)
        cmdPrintf(invalid, addr);
    else
        show(p, addr);
    cmdGetDone(p);
    return true;
}

void show_res(const RESCTX *r, UINT32 addr)
{
    cmdPrintf("Resource 0x%08X [%s]", addr, r->resName);
    cmdPrintf("  state %s  sockets %u  enables %u", res_state_name(r->state), r->useCount,
              r->enaCount);
    cmdPrintf("  rxFrames %u  rxBytes %u  rxDrop %u (last 0x%08X)", r->rxFrames, r->rxBytes,
              r->rxDrop, r->rxDropLastReason);
    cmdPrintf("  txFrames %u  txBytes %u  txFail %u (last 0x%08X)", r->txFrames, r->txBytes,
              r->txFail, r->txFailLastReason);
}

void show_vsock(const VSOCKCTX *v, UINT32 addr)
{
    cmdPrintf("VSock 0x%08X [%s]", addr, v->vsockName);
    cmdPrintf("  state %s  rxFrames %u  txFrames %u  txFail %u", vsock_state_name(v->state),
              v->rxFrames, v->txFrames, v->txFail);
}

void cmd_res(void *cmd)
{
    CMDLINE *cl = (CMDLINE *)cmd;
    if (show_one<RESCTX>(cl, RES_ID, "Expecting resource address",
                         "Invalid Resource Address 0x%08X", show_res))
        return;
    SERIALINFO *si = info_for_cmd();
    if (!si)
        return;
    void *next = si->serialResList.head;
    cmdGetDone(si);
    // At most 16 records are shown, so a list that loops back on itself still ends.
    for (UINT32 n = 0; next && n < 16; n++) {
        RESCTX *r = (RESCTX *)cmdGetMem(next, sizeof(RESCTX));
        if (!r) {
            cmdPrintf("Unable to load memory from address 0x%08X", cmdResolveAddr(next));
            return;
        }
        show_res(r, cmdResolveAddr(r));
        // l points inside r, so the next link has to be fetched before r is released.
        GPLQLINKS *l = &r->resList;
        next = l->flink;  // links point at the next record itself
        cmdGetDone(r);
    }
}

void cmd_vsock(void *cmd)
{
    CMDLINE *cl = (CMDLINE *)cmd;
    if (show_one<VSOCKCTX>(cl, VSOCK_ID, "Expecting Vsock address", "Invalid VSock Address 0x%08X",
                           show_vsock))
        return;
    SERIALINFO *si = info_for_cmd();
    if (!si)
        return;
    void *next = si->serialVsockList.head;
    cmdGetDone(si);
    // Same limit of 16 and same order as in cmd_res: show, fetch the link, release.
    for (UINT32 n = 0; next && n < 16; n++) {
        VSOCKCTX *v = (VSOCKCTX *)cmdGetMem(next, sizeof(VSOCKCTX));
        if (!v) {
            cmdPrintf("Unable to load memory from address 0x%08X", cmdResolveAddr(next));
            return;
        }
        show_vsock(v, cmdResolveAddr(v));
        GPLQLINKS *l = &v->taskVsockList;
        next = l->flink;
        cmdGetDone(v);
    }
}

// The KW_END row closes the table, so new commands belong above it.
CMD_KEYWORD g_uart_set[] = {
    {"uart", nullptr, KW_SET, 0, 0, nullptr, "UART Commands", nullptr},
    {"info", nullptr, KW_CMD, 0, 0, cmd_info, "Displays UARTInfo data structure contents",
     nullptr},
    {"res", "<res address>", KW_CMD, 0, 0, cmd_res, "Displays List of Resources", nullptr},
    {"vsock", "<vsock address>", KW_CMD, 0, 0, cmd_vsock, "Display vsock information", nullptr},
    {nullptr, nullptr, KW_END, 0, 0, nullptr, nullptr, nullptr},
};

}  // namespace

extern "C" UINT32 serial_cmds(void)
{
    cmdAddSet(g_uart_set);
    return 0;
}

extern "C" void tsk_serial(void)
{
    TCB *self = rko_task_getcurr();
    SERIALINFO *si = (SERIALINFO *)mem_alloc_z(sizeof(SERIALINFO), MEM_TYPE_GENERAL);
    if (!si) {
        rko_log("tsk_serial", "Allocating Serial Info Structure: 0x%08X", SERIAL_ERR_NO_MEMORY);
        hold_and_serve();
    }
    // info_for_cmd compares these 8 bytes, so they are written before the block is published;
    // otherwise a command could find the block and report the task as not running.
    memcpy(si->serialInfoID, SERIALINFO_ID, 8);
    si->serialTask = self;
    pSerialInfo = si;
    rkoctx.rkoserialinfo = si;
    UINT32 st = registerSerialResources(self);
    if (st != 0) {
        rko_log("tsk_serial", "Register Serial Resources Error: 0x%08X", st);
        hold_and_serve();
    }
    // The array gives createResource a writable copy of the name, which a string literal would not
    // be.
    char name[] = SERIAL_RES_NAME;
    UINT32 hres = 0;
    st = createResource(name, SERIAL_RES_TYPE, nullptr, &hres);
    if (st != 0) {
        rko_log("tsk_serial", "Create Serial HW Resource Failed");
        rko_log("tsk_serial", "Start Serial Resources Error: 0x%08X", st);
        hold_and_serve();
    }
    RESCTX *r = res_from_handle(hres);
    UINT32 hattach = 0;
    char empty[] = "";
    // Preset to an error so that a handle without a resource, or a resource without resAttach,
    // takes the failure path below. resAttach reports through &st, so a successful attach has to
    // store 0 there.
    st = UART_ERR_HANDLE;
    if (r && r->resAttach)
        r->resAttach(hres, empty, nullptr, &hattach, &st);
    if (st != 0) {
        rko_log("tsk_serial", "Attach Serial Resource to Level 1 Failed");
        rko_log("tsk_serial", "Start Serial Resources Error: 0x%08X", st);
        hold_and_serve();
    }
    // Reached only after the attach succeeded, so a failed start does not add the command set from
    // here.
    serial_cmds();
    for (;;)
        rko_svcq_rcvd(rko_svcq_read());
}
